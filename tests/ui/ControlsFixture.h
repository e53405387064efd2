// What the standard controls' tests share: a host root that records every
// event reaching it and skins whose states have distinct colours; with them
// the mouse, the keyboard and the event loop of UiTestInput.h.
#pragma once

#include "UiTestInput.h"

#include "ui/SApp.h"
#include "ui/SEvents.h"
#include "ui/SSkin.h"
#include "ui/SStdCtrls.h"
#include "ui/SWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

inline void PrintTo(const QColor& color, std::ostream* out) { *out << color.name(QColor::HexArgb).toStdString(); }

namespace controls_test {

using namespace SOUI;

// One event as the host saw it; value is the event's payload (selection,
// position, new state, notification code; 0 for a command).
struct SeenEvent {
    int id;
    QString name;
    int value;
    uint32_t oldState = 0;
    bool operator==(const SeenEvent& other) const {
        return id == other.id && name == other.name && value == other.value && oldState == other.oldState;
    }
};

inline void PrintTo(const SeenEvent& seen, std::ostream* out) {
    *out << "{" << seen.id << ", " << seen.name.toStdString() << ", " << seen.value << ", old " << seen.oldState
         << "}";
}

class HostRoot : public SWindow {
public:
    bool OnHostEvent(EventArgs* args) override {
        SeenEvent seen{args->GetID(), args->nameFrom, 0};
        if (auto* combo = dynamic_cast<EventCBSelChange*>(args)) seen.value = combo->nCurSel;
        if (auto* slider = dynamic_cast<EventSliderPos*>(args)) seen.value = slider->nPos;
        if (auto* edit = dynamic_cast<EventRENotify*>(args)) seen.value = edit->iNotify;
        if (auto* state = dynamic_cast<EventSwndStateChanged*>(args)) {
            seen.value = static_cast<int>(state->dwNewState);
            seen.oldState = state->dwOldState;
        }
        seen_.push_back(seen);
        return false;
    }
    // The events seen since the last call.
    std::vector<SeenEvent> Take() { return std::exchange(seen_, {}); }

private:
    std::vector<SeenEvent> seen_;
};

inline QColor StateColor(int state) { return QColor::fromHsv(state * 40 % 360, 255, 255).toRgb(); }

// A skin of states frames of size, frame i filled with StateColor(first +
// i), in the application's skin pool under name.
inline void AddStateSkin(const QString& name, int states, QSize size, int first = 0) {
    QImage strip(size.width() * states, size.height(), QImage::Format_ARGB32);
    for (int state = 0; state < states; ++state) {
        for (int x = 0; x < size.width(); ++x)
            for (int y = 0; y < size.height(); ++y)
                strip.setPixelColor(state * size.width() + x, y, StateColor(first + state));
    }
    auto skin = std::make_unique<SSkinImgList>(strip, states, false);
    skin->SetName(name);
    SApplication::getSingletonPtr()->Skins().AddSkin(std::move(skin));
}

inline QColor PixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

}  // namespace controls_test
