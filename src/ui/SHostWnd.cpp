/*
 * Implements the frameless top-level host windows that are built from an XML layout, together with
 * their modal dialog form. Messages follow a send and post model: SendMessage offers a message to
 * OnMessage, then to DefMessage; PostMessageTo finds a live host by handle under a global lock and
 * queues a HostMessageEvent, which event() turns back into SendMessage. Create registers the host
 * and sends WM_CREATE, and DestroyWindow unregisters it, sends WM_DESTROY and stops the frame
 * timer. One application-wide filter turns mouse input into SMessage records for each host's
 * message filters and drives dragging by the caption rectangle. While the window is visible, a 10
 * ms timer calls the registered timeline handlers.
 */
#include "ui/SHostWnd.h"

#include "shape/ShapeBase.h"
#include "ui/SApp.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace SOUI {

// Compile-time check that the shape change message has this number.
static_assert(WM_USER + 0x1000 == kShapeChangeMessage, "the change message is the first user message plus 0x1000");

namespace {

const QColor kHostBackground(0x1b, 0x1d, 0x23);
const QColor kCaptionBand(255, 255, 255, 10);
const QColor kHostBorder(0x34, 0x37, 0x41);
// The timeline timer interval, so at most about 100 frames a second.
constexpr int kFrameMilliseconds = 10;

// The hosts that take messages. PostMessageTo posts under the lock, so a host
// cannot leave the list (and then be destroyed) while a message is handed to
// its queue.
std::mutex& LiveHostsLock() {
    static std::mutex lock;
    return lock;
}
std::vector<SHostWnd*>& LiveHosts() {
    static std::vector<SHostWnd*> hosts;
    return hosts;
}

// Erasing first keeps each host in the list at most once; passing false only removes it.
void SetLive(SHostWnd* host, bool live) {
    std::lock_guard guard(LiveHostsLock());
    std::vector<SHostWnd*>& hosts = LiveHosts();
    std::erase(hosts, host);
    if (live) hosts.push_back(host);
}

// A posted message. The record of a change message belongs to the event
// until the host takes it, so a message that is never handled frees it.
class HostMessageEvent : public QEvent {
public:
    static QEvent::Type EventType() {
        // Registered on the first call; every HostMessageEvent shares the type.
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    HostMessageEvent(unsigned message, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}
    ~HostMessageEvent() override {
        // Frees the record only if TakeLParam has not already handed it out, since taking it sets
        // lParam_ to 0.
        if (message_ == kShapeChangeMessage && lParam_ != 0) delete reinterpret_cast<PostedChange*>(lParam_);
    }
    unsigned Message() const { return message_; }
    uintptr_t WParam() const { return wParam_; }
    // Hands lParam (and with it the ownership of a record) to the caller.
    intptr_t TakeLParam() { return std::exchange(lParam_, 0); }

private:
    unsigned message_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

// One coordinate of a rectangle: from the near edge, or (negative, "-0")
// from the far edge.
int EdgeCoordinate(const QString& text, int farEdge) {
    const QString trimmed = text.trimmed();
    // Example on a 480-pixel width: "-0" gives 480, "-30" gives 450, and "10" gives 10.
    if (trimmed.startsWith('-')) return farEdge - ParseInt(trimmed.mid(1));
    return ParseInt(trimmed);
}

void InstallDarkToolTips(const QPalette& palette) {
    // The first host's palette becomes the application's tooltip palette; later calls change
    // nothing.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QToolTip::setPalette(palette);
}

// Every host sets this palette on itself in its constructor.
QPalette DarkPalette() {
    QPalette palette;
    const QColor text(0xe6, 0xe7, 0xea);
    palette.setColor(QPalette::Window, kHostBackground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x15, 0x17, 0x1c));
    palette.setColor(QPalette::AlternateBase, QColor(0x20, 0x22, 0x29));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x2a, 0x2d, 0x35));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7e, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2d, 0x35));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8e, 0x99));
    return palette;
}

bool IsCaptionBackground(QWidget* target, SHostWnd* host) {
    // A drag starts only on the host itself or on a plain window, "text" or "img" control, so
    // other controls keep their clicks.
    if (target == host) return true;
    const auto* window = dynamic_cast<SWindow*>(target);
    if (!window) return false;
    const QString kind = window->GetObjectClass();
    return kind == SWindow::GetClassName() || kind == QLatin1String("text") || kind == QLatin1String("img");
}

}  // namespace

// Watches the mouse input of every host's tree for the message filters and
// the caption drag. Installed on the application once; a mouse event that a
// widget ignores goes on to its parent as a copy, and such copies are told
// apart so that each user action is seen once.
class HostInputWatcher : public QObject {
public:
    using QObject::QObject;

    static void Ensure() {
        static QPointer<HostInputWatcher> watcher;
        // The QPointer clears if the watcher is destroyed, so a later call can install a new one;
        // without an application object, nothing is installed.
        if (watcher || !QCoreApplication::instance()) return;
        watcher = new HostInputWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Leave) {
            // Only a Leave sent to the host itself becomes WM_MOUSELEAVE, using the current cursor
            // position.
            if (auto* host = dynamic_cast<SHostWnd*>(object); host && host->IsCreated() && !host->IsDestroyed())
                host->OfferToFilters({WM_MOUSELEAVE, host->mapFromGlobal(QCursor::pos()), QCursor::pos()});
            return false;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
            return false;
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        SHostWnd* host = SHostWnd::FromWidget(widget);
        // Widgets whose top-level window is not a live, created host are ignored.
        if (!host || !host->IsCreated() || host->IsDestroyed()) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Copies are skipped, so a click that a child ignores is offered to the filters only once.
        if (IsPropagatedCopy(widget, *mouse)) return false;

        // Filters get the point in host coordinates as well as on the screen.
        const QPoint point = widget->mapTo(host, mouse->position().toPoint());
        const QPoint screenPoint = mouse->globalPosition().toPoint();
        unsigned message = 0;
        if (type == QEvent::MouseMove) {
            message = WM_MOUSEMOVE;
            // Moving with the left button held continues a caption drag, if one is under way.
            if (mouse->buttons() & Qt::LeftButton) host->ContinueCaptionDrag(screenPoint, false);
        } else if (mouse->button() == Qt::LeftButton) {
            // A double click is not a release, so it counts as WM_LBUTTONDOWN and may also start a
            // drag.
            message = type == QEvent::MouseButtonRelease ? WM_LBUTTONUP : WM_LBUTTONDOWN;
            if (message == WM_LBUTTONDOWN)
                host->BeginCaptionDrag(widget, point, screenPoint);
            else
                host->ContinueCaptionDrag(screenPoint, true);
        } else if (mouse->button() == Qt::RightButton) {
            // Other buttons produce no message.
            message = type == QEvent::MouseButtonRelease ? WM_RBUTTONUP : WM_RBUTTONDOWN;
        }
        if (message != 0) host->OfferToFilters({message, point, screenPoint});
        if (message == WM_MOUSEMOVE) FollowToolTip(widget, host, screenPoint);
        // Never consumes: the widgets still receive every event.
        return false;
    }

private:
    // A control may change its tip while the mouse moves over it (a key
    // map names the key under the mouse); a tip on show follows it.
    static void FollowToolTip(QWidget* widget, SHostWnd* host, const QPoint& screenPoint) {
        if (!QToolTip::isVisible()) return;
        QWidget* owner = widget;
        while (owner != host && owner->toolTip().isEmpty()) owner = owner->parentWidget();
        const QString tip = owner->toolTip();
        // The same text already shown needs no update.
        if (tip == QToolTip::text()) return;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(screenPoint, tip, owner);
    }

    struct Seen {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        QPointF screen;
        quint64 timestamp;
        QPointer<QWidget> receiver;
    };

    // A copy carries the original's type, buttons, screen position and time
    // and goes to an ancestor of the widget that had the event before.
    bool IsPropagatedCopy(QWidget* widget, const QMouseEvent& mouse) {
        // The previous event is replaced every time, so as a copy climbs parent by parent, each
        // step is compared with the child that had it just before.
        const Seen seen{mouse.type(), mouse.button(), mouse.buttons(), mouse.globalPosition(), mouse.timestamp(),
                        widget};
        const bool copy = last_ && last_->receiver && last_->receiver != widget && last_->type == seen.type &&
                          last_->button == seen.button && last_->buttons == seen.buttons &&
                          last_->screen == seen.screen && last_->timestamp == seen.timestamp &&
                          widget->isAncestorOf(last_->receiver);
        last_ = seen;
        return copy;
    }

    std::optional<Seen> last_;
};

// The window is frameless, so the host draws its own border and caption band and moves the window
// itself. Tooltips show even while the window is inactive. The size is 480 by 320 until layout
// attributes change it, and the timer is connected but starts only through UpdateTimeline.
SHostWnd::SHostWnd(const QString& layoutName) : layoutName_(layoutName) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::StrongFocus);
    const QPalette palette = DarkPalette();
    setPalette(palette);
    InstallDarkToolTips(palette);
    resize(480, 320);
    timeline_.setInterval(kFrameMilliseconds);
    timeline_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeline_, &QTimer::timeout, this, [this] { StepTimeline(); });
    HostInputWatcher::Ensure();
}

SHostWnd::~SHostWnd() {
    // Leaving the live list first means PostMessageTo can no longer find this host.
    SetLive(this, false);
    timeline_.stop();
    // The controls go first, while the host they unregister from is whole.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

SHostWnd* SHostWnd::FromWidget(const QWidget* widget) {
    // A null widget, or one inside a different top-level window, gives null.
    return widget ? dynamic_cast<SHostWnd*>(widget->window()) : nullptr;
}

bool SHostWnd::Create(QWidget* owner) {
    const SApplication* app = SApplication::getSingletonPtr();
    // Example: "main" becomes "LAYOUT:main", while a name that already holds ':' is used as given.
    const QString resource = layoutName_.contains(':') ? layoutName_ : QStringLiteral("LAYOUT:") + layoutName_;
    pugi::xml_document layout;
    // The application says on the standard error which layout it cannot load.
    if (layoutName_.isEmpty() || !app || !app->LoadXml(layout, resource)) return false;
    return CreateFromDocument(layout.document_element(), owner);
}

bool SHostWnd::CreateFromXml(const QByteArray& xml, QWidget* owner) {
    pugi::xml_document layout;
    // A parse error fails creation before anything is built.
    if (!layout.load_buffer(xml.constData(), static_cast<size_t>(xml.size()))) return false;
    return CreateFromDocument(layout.document_element(), owner);
}

bool SHostWnd::CreateFromDocument(const pugi::xml_node& top, QWidget* owner) {
    // A host is created at most once; an empty document fails.
    if (created_ || !top) return false;
    pugi::xml_node root;
    for (const pugi::xml_node& child : top.children()) {
        if (child.type() == pugi::node_element &&
            QString::fromUtf8(child.name()).compare("root", Qt::CaseInsensitive) == 0) {
            root = child;
            break;
        }
    }
    // With a "root" child, the top element's attributes are applied first and the root's
    // afterwards, so the root's values win where both set one.
    if (root) {
        for (const pugi::xml_attribute& attribute : top.attributes())
            SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
    } else {
        root = top;
    }
    for (const pugi::xml_attribute& attribute : root.attributes())
        SetAttribute(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()), true);
    if (const SApplication* app = SApplication::getSingletonPtr()) setObjectName(app->GetHostClassName());

    CreateChildren(root);
    // Children and OnCreated run before created_ is set, so messages sent to the host during them
    // are dropped.
    OnCreated();
    created_ = true;
    owner_ = owner;
    if (owner) {
        // winId forces a native window, so windowHandle exists and the dialog can stay above its
        // owner's window.
        winId();
        QWidget* ownerWindow = owner->window();
        if (windowHandle() && ownerWindow->windowHandle())
            windowHandle()->setTransientParent(ownerWindow->windowHandle());
    }
    // The host becomes reachable for posts only once it is fully created, and WM_CREATE is sent
    // after created_ so SendMessage delivers it.
    SetLive(this, true);
    SendMessage(WM_CREATE);
    return true;
}

bool SHostWnd::OnAttribute(const QString& lowerName, const QString& value, bool loading) {
    const SApplication* app = SApplication::getSingletonPtr();
    if (lowerName == "title") {
        setWindowTitle(app ? app->Tr(app->ResolveString(value)) : value);
    } else if (lowerName == "caption") {
        caption_ = value;
    } else if (lowerName == "width") {
        // Width and height are clamped to at least 1 pixel.
        resize(std::max(1, ParseInt(value)), height());
    } else if (lowerName == "height") {
        resize(width(), std::max(1, ParseInt(value)));
    } else if (lowerName == "size") {
        // The list starts from the current size before the value is parsed into it.
        std::vector<int> size{width(), height()};
        ParseIntList(value, size);
        resize(std::max(1, size[0]), std::max(1, size[1]));
    } else {
        return SWindow::OnAttribute(lowerName, value, loading);
    }
    return true;
}

intptr_t SHostWnd::SendMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    // Before creation or after destruction, the message returns 0. A change record is freed here
    // because no handler will take it.
    if (!created_ || destroyed_) {
        // No window takes it; a change record given along is freed.
        if (message == kShapeChangeMessage && lParam != 0) delete reinterpret_cast<PostedChange*>(lParam);
        return 0;
    }
    bool handled = false;
    const intptr_t result = OnMessage(message, wParam, lParam, handled);
    // A message that OnMessage leaves unhandled goes to DefMessage.
    return handled ? result : DefMessage(message, wParam, lParam);
}

bool SHostWnd::PostMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    return PostMessageTo(GetHwnd(), message, wParam, lParam);
}

bool SHostWnd::PostMessageTo(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam) {
    // The lock is held across the search and the postEvent, so the host cannot be unregistered in
    // between. The result is false when no live host has this handle.
    std::lock_guard guard(LiveHostsLock());
    const std::vector<SHostWnd*>& hosts = LiveHosts();
    const auto found =
        std::find_if(hosts.begin(), hosts.end(), [&](SHostWnd* host) { return host->GetHwnd() == hwnd; });
    if (found == hosts.end()) return false;
    QCoreApplication::postEvent(*found, new HostMessageEvent(message, wParam, lParam));
    return true;
}

intptr_t SHostWnd::OnMessage(unsigned, uintptr_t, intptr_t, bool& handled) {
    // Handles nothing here; derived hosts override it.
    handled = false;
    return 0;
}

intptr_t SHostWnd::DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    // The default close destroys the window; SHostDialog overrides this to end its loop instead.
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_DESTROY: {
        EventExit exit(this);
        FireEvent(exit);
        // With quitOnDestroy_ set, destroying this window ends the event loop with code 1.
        if (quitOnDestroy_) {
            if (SApplication* app = SApplication::getSingletonPtr())
                app->Quit(1);
            else
                QCoreApplication::exit(1);
        }
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits are masked off, so SC_CLOSE with extra flag bits still matches.
        switch (wParam & 0xFFF0u) {
        case SC_MINIMIZE:
            showMinimized();
            break;
        case SC_MAXIMIZE:
            showMaximized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        case SC_CLOSE:
            SendMessage(WM_CLOSE);
            break;
        default:
            break;
        }
        return 0;
    case kShapeChangeMessage:
        // DeliverPostedChange receives the change record carried in lParam.
        return DeliverPostedChange(reinterpret_cast<PostedChange*>(lParam));
    default:
        return 0;
    }
}

void SHostWnd::DestroyWindow() {
    // The three flags make destruction run only once, also when a WM_DESTROY handler calls back
    // in.
    if (!created_ || destroyed_ || destroying_) return;
    destroying_ = true;
    // Unregistering before WM_DESTROY stops new posts; destroyed_ is set only afterwards, so
    // SendMessage still delivers WM_DESTROY. The widget itself is only hidden, not deleted.
    SetLive(this, false);
    dragging_ = false;
    hide();
    SendMessage(WM_DESTROY);
    destroyed_ = true;
    // With destroyed_ set, this stops the frame timer.
    UpdateTimeline();
}

void SHostWnd::SetQuitOnDestroy(bool quit) {
    quitOnDestroy_ = quit;
    // The loop ends with this window, never because Qt finds no window shown
    // (the main window may hide in the notification area).
    if (quit) QGuiApplication::setQuitOnLastWindowClosed(false);
}

void SHostWnd::CenterWindow(QWidget* over) {
    QRect area;
    // Centres over the owner's window when that window is shown, otherwise on this window's screen
    // or the primary screen.
    if (over && over->window()->isVisible()) {
        area = over->window()->frameGeometry();
    } else {
        QScreen* onScreen = screen() ? screen() : QGuiApplication::primaryScreen();
        if (onScreen) area = onScreen->availableGeometry();
    }
    if (area.isEmpty()) return;
    QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
    if (QScreen* onScreen = QGuiApplication::screenAt(area.center())) {
        const QRect available = onScreen->availableGeometry();
        // Clamped to the screen's available area; the max keeps a window wider or taller than the
        // area at its left or top edge. Example: centre x 960 and width 480 give x 720 before
        // clamping.
        topLeft.setX(
            std::clamp(topLeft.x(), available.left(), std::max(available.left(), available.right() - width())));
        topLeft.setY(
            std::clamp(topLeft.y(), available.top(), std::max(available.top(), available.bottom() - height())));
    }
    move(topLeft);
}

bool SHostWnd::ShowWindow(int command) {
    // Returns the visibility before the call; unknown commands, and calls before creation or after
    // destruction, change nothing.
    const bool wasVisible = isVisible();
    if (!created_ || destroyed_) return wasVisible;
    switch (command) {
    case SW_HIDE:
        hide();
        break;
    case SW_SHOW:
        show();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        showNormal();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    default:
        break;
    }
    return wasVisible;
}

void SHostWnd::SetForegroundWindow() {
    raise();
    activateWindow();
}

void SHostWnd::SetProp(const QString& name, intptr_t value) { props_[name] = value; }

intptr_t SHostWnd::GetProp(const QString& name) const {
    const auto found = props_.find(name);
    // A missing name gives 0, the same as a stored 0.
    return found == props_.end() ? 0 : found->second;
}

void SHostWnd::RemoveProp(const QString& name) { props_.erase(name); }

std::vector<SHostWnd*> SHostWnd::FindHostsByProp(const QString& name) {
    // Only live hosts are searched, under the same lock that posting uses.
    std::lock_guard guard(LiveHostsLock());
    std::vector<SHostWnd*> found;
    for (SHostWnd* host : LiveHosts()) {
        if (host->HasProp(name)) found.push_back(host);
    }
    return found;
}

QRect SHostWnd::CaptionRect() const {
    const QStringList parts = caption_.split(',');
    // The caption is "left,top,right,bottom"; fewer than four parts means no caption area.
    if (parts.size() < 4) return {};
    const int left = EdgeCoordinate(parts[0], width());
    const int top = EdgeCoordinate(parts[1], height());
    const int right = EdgeCoordinate(parts[2], width());
    const int bottom = EdgeCoordinate(parts[3], height());
    // QRect corners are inclusive, hence the -1. Example: "0,0,-0,30" on 480 by 320 gives a 480 by
    // 30 band. normalized swaps reversed edges, and the intersection clips the band to the window.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized().intersected(rect());
}

void SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
    // Null and already registered handlers are ignored.
    if (!handler || std::find(timelineHandlers_.begin(), timelineHandlers_.end(), handler) != timelineHandlers_.end())
        return;
    timelineHandlers_.push_back(handler);
    UpdateTimeline();
}

void SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
    // Removing the last handler stops the timer.
    std::erase(timelineHandlers_, handler);
    UpdateTimeline();
}

bool SHostWnd::IsTimelineHandler(const ITimelineHandler* handler) const {
    return std::find(timelineHandlers_.begin(), timelineHandlers_.end(), handler) != timelineHandlers_.end();
}

void SHostWnd::StepTimeline() {
    const std::vector<ITimelineHandler*> handlers = timelineHandlers_;
    for (ITimelineHandler* handler : handlers) {
        // Walks a copy: a handler removed by an earlier one in the same frame is skipped, and one
        // added during the frame waits for the next.
        if (std::find(timelineHandlers_.begin(), timelineHandlers_.end(), handler) != timelineHandlers_.end())
            handler->OnNextFrame();
    }
}

void SHostWnd::UpdateTimeline() {
    // The timer runs only with at least one handler, a visible window and no destruction.
    const bool run = !timelineHandlers_.empty() && isVisible() && !destroyed_;
    if (run && !timeline_.isActive()) timeline_.start();
    if (!run && timeline_.isActive()) timeline_.stop();
}

void SHostWnd::AddMessageFilter(IMessageFilter* filter) {
    // Null and duplicate filters are ignored.
    if (filter && std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) filters_.push_back(filter);
}

void SHostWnd::RemoveMessageFilter(IMessageFilter* filter) { std::erase(filters_, filter); }

void SHostWnd::OfferToFilters(const SMessage& message) {
    const std::vector<IMessageFilter*> filters = filters_;
    for (IMessageFilter* filter : filters) {
        // Same copy-and-recheck walk as StepTimeline, so filters may add or remove filters while a
        // message is offered.
        if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end()) filter->PreTranslateMessage(message);
    }
}

void SHostWnd::BeginCaptionDrag(QWidget* target, const QPoint& point, const QPoint& screenPoint) {
    // A maximized window does not move, and the press must lie in the caption band on a background
    // widget.
    if (isMaximized() || !CaptionRect().contains(point) || !IsCaptionBackground(target, this)) return;
    // When the platform can move the window itself, it does, and dragging_ stays false.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    // Keeps the cursor's offset from the frame's top-left corner, so the window does not jump
    // while it follows the cursor.
    dragOffset_ = screenPoint - frameGeometry().topLeft();
}

void SHostWnd::ContinueCaptionDrag(const QPoint& screenPoint, bool released) {
    if (!dragging_) return;
    if (released) {
        dragging_ = false;
        return;
    }
    move(screenPoint - dragOffset_);
}

void SHostWnd::DrawBackground(QPainter& painter) {
    // Without a background colour or skin, the host's default dark fill is used.
    if (BackgroundColor().isValid() || BackgroundSkin())
        SWindow::DrawBackground(painter);
    else
        painter.fillRect(rect(), kHostBackground);
    // A skin draws everything itself: no caption band or border is added.
    if (BackgroundSkin()) return;
    const QRect caption = CaptionRect();
    if (!caption.isEmpty()) painter.fillRect(caption, kCaptionBand);
    // A maximized window has no border.
    if (!isMaximized()) {
        painter.setPen(QPen(kHostBorder, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

bool SHostWnd::event(QEvent* event) {
    if (event->type() == HostMessageEvent::EventType()) {
        auto* posted = static_cast<HostMessageEvent*>(event);
        // A host that was destroyed meanwhile drops the message (and the
        // event frees a change record it carries).
        if (created_ && !destroyed_ && !destroying_)
            SendMessage(posted->Message(), posted->WParam(), posted->TakeLParam());
        // The posted event counts as handled even when it is dropped.
        return true;
    }
    return SWindow::event(event);
}

void SHostWnd::closeEvent(QCloseEvent* event) {
    // The window goes away through its own handling of WM_CLOSE only.
    event->ignore();
    // In a dialog, WM_CLOSE ends the modal loop with IDCANCEL instead of destroying the window.
    SendMessage(WM_CLOSE);
}

void SHostWnd::showEvent(QShowEvent* event) {
    SWindow::showEvent(event);
    // The timer runs only while the window is shown.
    UpdateTimeline();
}

void SHostWnd::hideEvent(QHideEvent* event) {
    SWindow::hideEvent(event);
    // Hiding stops the timer.
    UpdateTimeline();
}

namespace {

std::function<void(SHostDialog&)>& OpenedHook() {
    // One hook for every dialog in the process; an empty hook means none.
    static std::function<void(SHostDialog&)> hook;
    return hook;
}

}  // namespace

SHostDialog::SHostDialog(const QString& layoutName) : SHostWnd(layoutName) {
    // Replaces the host's window flags with dialog ones, keeping the window frameless.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void SHostDialog::SetOpenedHook(std::function<void(SHostDialog&)> hook) { OpenedHook() = std::move(hook); }

int SHostDialog::DoModal(QWidget* owner) {
    // Returns -1 when the dialog was already created or could not be created.
    if (IsCreated() || !CreateDialogWindow(owner)) return -1;
    SendMessage(WM_INITDIALOG);
    // A WM_INITDIALOG handler that calls EndDialog or destroys the window skips the modal loop
    // entirely.
    if (!ended_ && !IsDestroyed()) {
        setWindowModality(Qt::ApplicationModal);
        CenterWindow(owner);
        show();
        SetForegroundWindow();
        QEventLoop loop;
        loop_ = &loop;
        if (OpenedHook()) {
            // The zero-delay timer calls the hook once the loop is running. Copying the hook first
            // lets it replace itself, and an ended dialog is not hooked.
            QTimer::singleShot(0, this, [this] {
                const std::function<void(SHostDialog&)> hook = OpenedHook();
                if (hook && loop_ && !ended_) hook(*this);
            });
        }
        // Runs until EndDialog exits the loop; the dialog is destroyed only after that.
        loop.exec(QEventLoop::DialogExec);
        loop_ = nullptr;
    }
    DestroyWindow();
    return result_;
}

void SHostDialog::EndDialog(int code) {
    // May also be called before the loop starts: ended_ then keeps DoModal from entering it.
    result_ = code;
    ended_ = true;
    if (loop_) loop_->exit(code);
}

intptr_t SHostDialog::DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_CLOSE) {
        // Closing ends the dialog with IDCANCEL; DoModal destroys the window after the loop
        // returns.
        EndDialog(IDCANCEL);
        return 0;
    }
    return SHostWnd::DefMessage(message, wParam, lParam);
}

void InstallShapeMessagePoster() {
    // Hands PostMessageTo to SetWindowMessagePoster as the posting function, so messages posted
    // through it reach a live host by its handle.
    SetWindowMessagePoster([](void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
        return SHostWnd::PostMessageTo(window, message, wParam, lParam);
    });
}

}  // namespace SOUI
