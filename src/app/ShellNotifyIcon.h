// SShellNotifyIcon: keylume's icon in the desktop's tray, an invisible
// control of the main window's layout (tag "shellnotifyicon", found by its
// id 110). A left click hides or shows the main window, a right click opens
// the tray menu at the cursor, and the main window can show a balloon on it.
// The icon comes back when the desktop's tray restarts.
//
// Attributes: "ico" (icon resource names separated by ";", each optionally
// followed by ":size"; names that do not load are skipped), "tip" (text or a
// named string), "menu" (a menu resource; its top element decides classic or
// extended), "deficoidx" (the icon shown), "startframe" and "duration"
// (kept; the icon is never animated).
#pragma once

#include "ui/SMenu.h"
#include "ui/SNotifyIcon.h"
#include "ui/SWindow.h"

#include <QIcon>

#include <memory>
#include <vector>

class SShellNotifyIcon : public SOUI::SWindow {
    SOUI_CLASS_NAME(SShellNotifyIcon, SOUI::SWindow, "shellnotifyicon")

public:
    SShellNotifyIcon();
    ~SShellNotifyIcon() override;

    void OnCreated() override;
    // Shows text beside the icon, translated; at most 255 characters of text
    // and 63 of title are kept.
    void ShowBalloon(const QString& text, const QString& title, int timeoutMs);

    SOUI::SNotifyIcon& Icon() { return icon_; }
    QString Tip() const { return tip_; }
    SOUI::MenuKind GetMenuKind() const { return menuKind_; }
    int DefaultIconIndex() const { return defaultIconIndex_; }
    size_t IconCount() const { return icons_.size(); }

    // What the tray's clicks do, with the cursor's screen position.
    void OnPrimaryClick();
    void OnContextClick(const QPoint& cursor);

protected:
    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void OnPaint(QPainter&) override {}

private:
    SOUI::SNotifyIcon icon_;
    std::vector<QIcon> icons_;
    QString tip_;
    QString menuResource_;
    SOUI::MenuKind menuKind_ = SOUI::MenuKind::None;
    int defaultIconIndex_ = 0;
    int startFrame_ = 1;
    int frameDuration_ = 200;
};
