// The mouse and the keyboard for the tests of the user interface, as the
// window system delivers them: each event goes straight to the widget under
// test, at a point in that widget's coordinates and with the global position
// the widget has on the screen. PumpUntil runs the event loop while a test
// waits for something to happen.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace uitest {

// held are the buttons down after the event: a press adds its own button, a
// move carries no button of its own (only held), and a release keeps its
// button out of held.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton) {
    if (type == QEvent::MouseButtonPress) held |= button;
    if (type == QEvent::MouseMove) button = Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

inline void Click(QWidget* widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, at, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

inline void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

// A press at from, four moves on the way to to with the button held, and the
// release at to: a rubber band sees it grow as a user draws it.
inline void Drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    SendMouse(widget, QEvent::MouseButtonPress, from, button);
    for (int step = 1; step <= 4; ++step)
        SendMouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, button);
    SendMouse(widget, QEvent::MouseButtonRelease, to, button);
}

// The mouse comes onto widget at at.
inline void SendEnter(QWidget* widget, QPointF at = QPointF(1, 1)) {
    QEnterEvent event(at, widget->mapTo(widget->window(), at), widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

inline void SendLeave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// The key pressed and released; text is what it types.
inline void SendKey(QWidget* widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Runs the event loop until done gives true or two seconds pass; false when
// the time ran out.
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 2000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace uitest
