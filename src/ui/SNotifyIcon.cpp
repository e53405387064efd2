/*
 * Wraps a QSystemTrayIcon, routes its activations to the stored handlers and, while shown, polls a
 * tray probe every three seconds. Show, SetTrayProbe and CheckTray share trayPresent_, so a tray's
 * return is noticed only as a change from absent to present.
 */
#include "ui/SNotifyIcon.h"

#include <QCursor>

namespace SOUI {

namespace {

constexpr int kTrayWatchMilliseconds = 3000;

}  // namespace

SNotifyIcon::SNotifyIcon() : probe_(&SNotifyIcon::IsTrayAvailable) {
    // The connection's context is tray_, so the connection ends with the icon; reasons other than
    // Trigger and Context reach no handler.
    QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_, [this](QSystemTrayIcon::ActivationReason reason) {
        // A copy: the handler may replace itself.
        ClickHandler handler;
        if (reason == QSystemTrayIcon::Trigger) handler = primary_;
        if (reason == QSystemTrayIcon::Context) handler = context_;
        if (handler) handler(QCursor::pos());
    });
    watch_.setInterval(kTrayWatchMilliseconds);
    QObject::connect(&watch_, &QTimer::timeout, &tray_, [this] { CheckTray(); });
}

SNotifyIcon::~SNotifyIcon() { tray_.hide(); }

bool SNotifyIcon::IsTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SNotifyIcon::SetIcon(const QIcon& icon) { tray_.setIcon(icon); }

void SNotifyIcon::SetToolTip(const QString& tip) { tray_.setToolTip(tip); }

void SNotifyIcon::Show() {
    shown_ = true;
    trayPresent_ = probe_();
    // Without a tray there is nowhere to show it; the watch shows it when a
    // tray appears.
    if (trayPresent_ && !tray_.icon().isNull()) tray_.show();
    // The watch starts even with no tray present, which is how a later tray gets noticed.
    watch_.start();
}

void SNotifyIcon::Hide() {
    shown_ = false;
    watch_.stop();
    tray_.hide();
}

void SNotifyIcon::ShowBalloon(const QString& text, const QString& title, int timeoutMs) {
    balloonText_ = text;
    tray_.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

void SNotifyIcon::SetTrayProbe(std::function<bool()> probe) {
    probe_ = probe ? std::move(probe) : std::function<bool()>(&SNotifyIcon::IsTrayAvailable);
    // Re-reading presence with the new probe keeps the next CheckTray from seeing a return that
    // did not happen.
    trayPresent_ = probe_();
}

void SNotifyIcon::CheckTray() {
    const bool present = probe_();
    const bool cameBack = present && !trayPresent_;
    trayPresent_ = present;
    if (!cameBack || !shown_) return;
    if (!tray_.icon().isNull()) {
        // Hiding and then showing puts the icon into the tray that has appeared.
        tray_.hide();
        tray_.show();
    }
    if (returned_) returned_();
}

}  // namespace SOUI
