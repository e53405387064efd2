// The status icon: clicks reach their handlers by kind, and a tray that
// comes back is noticed once.
#include "ui/SNotifyIcon.h"

#include <gtest/gtest.h>

#include <QCursor>

namespace {

using namespace SOUI;

// Five activations go in. Trigger and DoubleClick both reach the primary handler, Context reaches
// the context handler, and MiddleClick reaches neither, which leaves three records. Each record
// holds the cursor position read when the handler runs.
TEST(NotifyIconTest, ClicksReachTheirHandlersWithTheCursor) {
    SNotifyIcon icon;
    std::vector<std::pair<char, QPoint>> clicks;
    icon.SetPrimaryClickHandler([&](const QPoint& at) { clicks.emplace_back('p', at); });
    icon.SetContextClickHandler([&](const QPoint& at) { clicks.emplace_back('c', at); });
    for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                              QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Trigger})
        emit icon.TrayIcon().activated(reason);
    const QPoint cursor = QCursor::pos();
    EXPECT_EQ(clicks, (std::vector<std::pair<char, QPoint>>{{'p', cursor}, {'c', cursor}, {'p', cursor}}));
}

// The probe decides whether a tray is present. The returned handler must fire once for each change
// from absent to present while the icon is shown, and not at all while the icon is present the
// whole time.
TEST(NotifyIconTest, TrayThatComesBackIsNoticedWhileShown) {
    SNotifyIcon icon;
    bool present = false;
    icon.SetTrayProbe([&] { return present; });
    int returns = 0;
    icon.SetTrayReturnedHandler([&] { ++returns; });
    icon.Show();
    // The first check sees no tray, so the next check, which sees one, counts as a return; the
    // third check sees no change and adds nothing.
    icon.CheckTray();
    present = true;
    icon.CheckTray();
    icon.CheckTray();
    EXPECT_EQ(returns, 1);
    present = false;
    icon.CheckTray();
    present = true;
    icon.CheckTray();
    EXPECT_EQ(returns, 2) << "the tray went away and came back again";

    // After Hide, an absent-then-present change no longer counts, so the count stays at 2.
    icon.Hide();
    present = false;
    icon.CheckTray();
    present = true;
    icon.CheckTray();
    EXPECT_EQ(returns, 2) << "a hidden icon has nothing to show again";
}

}  // namespace
