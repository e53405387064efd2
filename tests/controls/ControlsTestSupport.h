// What the extended controls' tests share: skins whose states are solid,
// distinct colours and the colour a widget shows at a point; with them the
// mouse, the keyboard and the event loop of UiTestInput.h.
#pragma once

#include "../ui/UiTestInput.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <ostream>

inline void PrintTo(const QColor& color, std::ostream* out) { *out << color.name(QColor::HexArgb).toStdString(); }

namespace controls_test {

// The colour of state of the skin tagged tag (tags and states below 10).
inline QColor SkinColor(int tag, int state) { return QColor(20 + tag * 23, 30 + state * 22, 200); }

// A skin of states frames of size in the application's pool, frame i filled
// with SkinColor(tag, i).
inline void AddSolidSkin(const QString& name, int tag, int states, QSize size) {
    QImage strip(size.width() * states, size.height(), QImage::Format_ARGB32);
    for (int state = 0; state < states; ++state) {
        for (int x = 0; x < size.width(); ++x)
            for (int y = 0; y < size.height(); ++y)
                strip.setPixelColor(state * size.width() + x, y, SkinColor(tag, state));
    }
    auto skin = std::make_unique<SOUI::SSkinImgList>(strip, states, false);
    skin->SetName(name);
    SOUI::SApplication::getSingletonPtr()->Skins().AddSkin(std::move(skin));
}

inline QColor PixelAt(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

}  // namespace controls_test
