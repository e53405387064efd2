/*
 * Implements the tray icon control. Layout attributes are collected while the window loads,
 * OnCreated then shows the chosen icon with its tooltip, and clicks on the tray icon go to the
 * main window that holds the control. Icons are image data taken from the application's ICON
 * resources.
 */
#include "app/ShellNotifyIcon.h"

#include "ui/SApp.h"
#include "ui/SHostWnd.h"

#include <QPixmap>

using namespace SOUI;

namespace {

constexpr qsizetype kTipLength = 127;
constexpr qsizetype kBalloonTextLength = 255;
constexpr qsizetype kBalloonTitleLength = 63;

// An icon resource by name (type "ICON"), at size pixels when size is not 0.
std::optional<QIcon> LoadIcon(const QString& name, int size) {
    const SApplication* app = SApplication::getSingletonPtr();
    // No icon results when there is no application object, when the resource is missing, or when
    // it is not an image.
    const std::optional<QByteArray> bytes = app ? app->LoadResource(QStringLiteral("ICON"), name) : std::nullopt;
    if (!bytes) return std::nullopt;
    QPixmap picture;
    if (!picture.loadFromData(*bytes)) return std::nullopt;
    // A size of 0 keeps the picture's own size; any other size scales the picture to fit a square
    // of that size, keeping its aspect ratio.
    if (size > 0) picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QIcon(picture);
}

}  // namespace

SShellNotifyIcon::SShellNotifyIcon() {
    // The control itself takes no mouse input in the layout; clicks arrive through the tray icon's
    // handlers set below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_.SetPrimaryClickHandler([this](const QPoint&) { OnPrimaryClick(); });
    icon_.SetContextClickHandler([this](const QPoint& cursor) { OnContextClick(cursor); });
}

SShellNotifyIcon::~SShellNotifyIcon() {
    icon_.Hide();
    icons_.clear();
}

bool SShellNotifyIcon::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (lowerName == "ico") {
        icons_.clear();
        for (const QString& part : value.split(';', Qt::SkipEmptyParts)) {
            const QString name = part.section(':', 0, 0);
            // For a:16;b the first icon loads at 16 pixels and the second at its own size, because
            // a missing size section converts to 0.
            if (std::optional<QIcon> icon = LoadIcon(name, part.section(':', 1, 1).toInt())) icons_.push_back(*icon);
        }
    } else if (lowerName == "tip") {
        const QString tip = app ? app->ResolveString(value) : value;
        // A tip that resolves to empty keeps the previous tip, and a longer one is cut to 127
        // characters.
        if (!tip.isEmpty()) tip_ = tip.left(kTipLength);
    } else if (lowerName == "menu") {
        menuKind_ = LoadMenuKind(value);
        // The resource name is kept only for a menu kind other than None, which is what
        // OnContextClick checks.
        menuResource_ = menuKind_ == MenuKind::None ? QString() : value;
    } else if (lowerName == "deficoidx") {
        defaultIconIndex_ = ParseInt(value);
    } else if (lowerName == "startframe") {
        startFrame_ = ParseInt(value);
    } else if (lowerName == "duration") {
        frameDuration_ = ParseInt(value);
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

void SShellNotifyIcon::OnCreated() {
    // An index outside the loaded icons falls back to 0: with two icons, deficoidx 3 shows the
    // first icon.
    if (defaultIconIndex_ < 0 || static_cast<size_t>(defaultIconIndex_) >= icons_.size()) defaultIconIndex_ = 0;
    QIcon shown;
    if (!icons_.empty()) {
        shown = icons_[static_cast<size_t>(defaultIconIndex_)];
    } else if (std::optional<QIcon> logo = LoadIcon(QStringLiteral("ICON_LOGO"), 16)) {
        shown = *logo;
    }
    icon_.SetIcon(shown);
    icon_.SetToolTip(SApplication::getSingletonPtr() ? SApplication::getSingletonPtr()->Tr(tip_) : tip_);
    icon_.Show();
}

void SShellNotifyIcon::ShowBalloon(const QString& text, const QString& title, int timeoutMs) {
    icon_.ShowBalloon(Translate(text).left(kBalloonTextLength), Translate(title).left(kBalloonTitleLength), timeoutMs);
}

void SShellNotifyIcon::OnPrimaryClick() {
    SHostWnd* host = SHostWnd::FromWidget(this);
    if (!host) return;
    if (host->IsWindowVisible()) {
        host->ShowWindow(SW_HIDE);
    } else {
        host->ShowWindow(SW_SHOW);
        host->SetForegroundWindow();
    }
}

void SShellNotifyIcon::OnContextClick(const QPoint& cursor) {
    SHostWnd* host = SHostWnd::FromWidget(this);
    if (!host || menuKind_ == MenuKind::None) return;
    SMenu menu;
    if (!menu.LoadMenu(menuResource_)) return;
    // The host is brought to the front before the menu is tracked, and the host is passed as the
    // menu's owner.
    host->SetForegroundWindow();
    menu.TrackPopupMenu(cursor, host);
}
