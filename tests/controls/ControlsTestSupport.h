// What the extended controls' tests share: skins whose states are solid,
// distinct colours, the colour a widget shows at a point, and the mouse and
// keyboard as the window system sends them.
#pragma once

#include "ui/SApp.h"
#include "ui/SSkin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>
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

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void SendEnter(QWidget* widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(widget->mapToGlobal(QPoint(1, 1))));
    QApplication::sendEvent(widget, &event);
}

inline void SendLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

inline void SendKey(QWidget* widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Runs the event loop until done gives true or two seconds pass.
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 2000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace controls_test
