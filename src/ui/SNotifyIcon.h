// The program's icon in the desktop's status area (the tray): icon, tooltip,
// a transient balloon message, and the user's clicks on it.
//
// A primary click (usually the left button) and a context click (usually
// the right button) reach their handlers with the cursor's screen position.
// Desktops may have no tray, or lose it while the program runs (the panel
// restarts): the icon watches for the tray to come back, shows itself again
// and tells its handler.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

namespace SOUI {

class SNotifyIcon {
public:
    using ClickHandler = std::function<void(const QPoint& cursor)>;

    SNotifyIcon();
    ~SNotifyIcon();
    SNotifyIcon(const SNotifyIcon&) = delete;
    SNotifyIcon& operator=(const SNotifyIcon&) = delete;

    void SetIcon(const QIcon& icon);
    void SetToolTip(const QString& tip);
    QString ToolTip() const { return tray_.toolTip(); }
    void Show();
    void Hide();
    bool IsShown() const { return shown_; }

    // A message beside the icon for timeoutMs milliseconds (the desktop may
    // shorten or lengthen it).
    void ShowBalloon(const QString& text, const QString& title, int timeoutMs);
    // The text of the balloon handed to the desktop last; empty before the first.
    QString BalloonText() const { return balloonText_; }

    void SetPrimaryClickHandler(ClickHandler handler) { primary_ = std::move(handler); }
    void SetContextClickHandler(ClickHandler handler) { context_ = std::move(handler); }
    void SetTrayReturnedHandler(std::function<void()> handler) { returned_ = std::move(handler); }

    // Whether the desktop has a tray now.
    static bool IsTrayAvailable();
    // The test of tray presence the watch uses (IsTrayAvailable unless
    // replaced, as tests do).
    void SetTrayProbe(std::function<bool()> probe);
    // One look at the tray: when it has come back since the last look, the
    // shown icon is shown again and the handler told. The watch runs it every
    // few seconds while the icon is shown.
    void CheckTray();

    // The Qt icon underneath; its activated signal is what the clicks come from.
    QSystemTrayIcon& TrayIcon() { return tray_; }

private:
    QSystemTrayIcon tray_;
    QTimer watch_;
    bool shown_ = false;
    bool trayPresent_ = false;
    QString balloonText_;
    std::function<bool()> probe_;
    ClickHandler primary_;
    ClickHandler context_;
    std::function<void()> returned_;
};

}  // namespace SOUI
