// Host windows: the top-level windows of the program. A host is itself the
// root SWindow of its layout; its controls are its SWindow children.
//
// A host is built from a named layout ("LAYOUT:XML_MAINWND") or an XML text:
//   <SOUI title="keylume" width="960" height="600" caption="0,0,-0,40">
//     <root colorBkgnd="#1b1d23"> ...controls... </root>
//   </SOUI>
// The SOUI element sizes the window ("width"/"height" or "size") and names
// its caption area ("x,y,r,b" in host coordinates, negative from the far
// edge), by which the frameless window is dragged; the root element's
// attributes apply to the host and its children become the controls.
//
// Messages: every host has a message handler. SendMessage calls the
// subclass's OnMessage first; unless that handles it, the host's own handling
// runs. PostMessage queues the message on the host's thread and may be called
// from any thread. A host takes messages from Create until DestroyWindow;
// messages still queued then are dropped.
//
// Message kShapeChangeMessage carries a PostedChange of the shared values:
// after InstallShapeMessagePoster, a window route to a host (its GetHwnd())
// posts each change to the host, whose own handling applies it with
// DeliverPostedChange. A record whose message is dropped is freed.
//
// Also per host: a frame timeline that calls registered handlers every
// 10 ms while the host is shown, message filters that see the mouse input of
// the host's tree, and window properties by name.
#pragma once

#include "ui/SWindow.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace SOUI {

// Message numbers. User messages start at WM_USER; the shared values' change
// message is WM_USER + 0x1000.
enum HostMessage : unsigned {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_CLOSE = 0x0010,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_DEVICECHANGE = 0x0219,
    WM_MOUSELEAVE = 0x02A3,
    WM_USER = 0x0400,
};

// wParam of WM_SYSCOMMAND.
enum SystemCommand : unsigned {
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
};

// Commands of ShowWindow.
enum ShowCommand : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// Results of dialogs and message boxes.
enum DialogResult : int {
    IDOK = 1,
    IDCANCEL = 2,
};

// WM_COMMAND's wParam: the command identifier in the low word, the
// notification code (0 for menus) in the high word.
constexpr uintptr_t MakeWParam(unsigned low, unsigned high) {
    return static_cast<uintptr_t>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr unsigned LoWord(uintptr_t value) { return static_cast<unsigned>(value & 0xFFFFu); }
constexpr unsigned HiWord(uintptr_t value) { return static_cast<unsigned>((value >> 16) & 0xFFFFu); }

// Fired by a host when it is destroyed (subscribers, then OnHostEvent).
inline constexpr int kEventExit = 10;
struct EventExit : EventArgs {
    static constexpr int EventID = kEventExit;
    explicit EventExit(SWindow* from) : EventArgs(from, EventID) {}
};

// Called by the host every frame (10 ms) while it is shown.
class ITimelineHandler {
public:
    virtual ~ITimelineHandler() = default;
    virtual void OnNextFrame() = 0;
};

// One mouse message of a host's tree, as a message filter sees it.
struct SMessage {
    // WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE
    // or WM_MOUSELEAVE.
    unsigned message = 0;
    // The cursor in host coordinates and on the screen.
    QPoint pt;
    QPoint screenPt;
};

// Sees the mouse input of a host's tree before the controls do; it can never
// keep it from them.
class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;
    virtual void PreTranslateMessage(const SMessage& message) = 0;
};

class SHostWnd : public SWindow {
    SOUI_CLASS_NAME(SHostWnd, SWindow, "hostwnd")

public:
    // layoutName: the layout resource Create builds from ("LAYOUT:name").
    explicit SHostWnd(const QString& layoutName = QString());
    ~SHostWnd() override;

    // Builds the window from its layout, owned by owner (may be null), and
    // sends it WM_CREATE. False when the layout cannot be loaded or the
    // window was created before.
    bool Create(QWidget* owner = nullptr);
    // The same from a layout document given as text.
    bool CreateFromXml(const QByteArray& xml, QWidget* owner = nullptr);

    // The handle that window routes and PostMessageTo address this host by.
    void* GetHwnd() { return static_cast<void*>(this); }
    // The host of a widget of its tree; null when there is none.
    static SHostWnd* FromWidget(const QWidget* widget);
    bool IsCreated() const { return created_; }
    bool IsDestroyed() const { return destroyed_; }

    // UI thread only: runs the handler at once and gives its result.
    intptr_t SendMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Any thread: queues the message. False when the host does not take
    // messages (not created, destroyed).
    bool PostMessage(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0);
    static bool PostMessageTo(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam);

    // Hides the window, sends WM_DESTROY and stops taking messages. The
    // object and its controls stay until it is deleted.
    void DestroyWindow();
    // With quit on destroy, destroying the window ends the message loop with
    // code 1 (the program's main window); off by default.
    void SetQuitOnDestroy(bool quit);

    // Centres the window over over (when it is a visible window) or in the
    // work area of its screen.
    void CenterWindow(QWidget* over = nullptr);
    // SW_HIDE, SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_MINIMIZE,
    // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED. Gives whether it was visible.
    bool ShowWindow(int command);
    bool IsWindowVisible() const { return isVisible(); }
    bool IsIconic() const { return isMinimized(); }
    void SetForegroundWindow();

    // Window properties: a value by name; 0 when not set.
    void SetProp(const QString& name, intptr_t value);
    intptr_t GetProp(const QString& name) const;
    void RemoveProp(const QString& name);
    bool HasProp(const QString& name) const { return props_.count(name) > 0; }
    // The live hosts that carry the property, in order of creation.
    static std::vector<SHostWnd*> FindHostsByProp(const QString& name);

    // The area by which the window is dragged, in host coordinates.
    QRect CaptionRect() const;

    // Frame timeline. A handler unregistered during a frame is not called
    // again, even later in the same frame.
    void RegisterTimelineHandler(ITimelineHandler* handler);
    void UnregisterTimelineHandler(ITimelineHandler* handler);
    // Whether handler is called each frame.
    bool IsTimelineHandler(const ITimelineHandler* handler) const;
    // Runs one frame now (the timer does it every 10 ms while shown).
    void StepTimeline();

    void AddMessageFilter(IMessageFilter* filter);
    void RemoveMessageFilter(IMessageFilter* filter);
    // Offers message to every filter; the host's input watcher calls it.
    void OfferToFilters(const SMessage& message);

protected:
    // Sees every message before the host's own handling; sets handled to
    // keep it from that handling.
    virtual intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled);
    // The host's own handling: WM_CLOSE destroys the window, WM_SYSCOMMAND
    // minimises, maximises, restores or closes, kShapeChangeMessage applies
    // the change; everything else gives 0.
    virtual intptr_t DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

    bool OnAttribute(const QString& lowerName, const QString& value, bool loading) override;
    void DrawBackground(QPainter& painter) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class HostInputWatcher;
    bool CreateFromDocument(const pugi::xml_node& top, QWidget* owner);
    void UpdateTimeline();
    // A left press at point (host coordinates) on target: starts dragging
    // the window when it lies in the caption area on no control.
    void BeginCaptionDrag(QWidget* target, const QPoint& point, const QPoint& screenPoint);
    void ContinueCaptionDrag(const QPoint& screenPoint, bool released);

    QString layoutName_;
    QPointer<QWidget> owner_;
    bool created_ = false;
    bool destroying_ = false;
    bool destroyed_ = false;
    bool quitOnDestroy_ = false;
    QString caption_;
    std::map<QString, intptr_t> props_;
    std::vector<ITimelineHandler*> timelineHandlers_;
    QTimer timeline_;
    std::vector<IMessageFilter*> filters_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

// A modal host: DoModal shows it over its owner and returns the code given
// to EndDialog. Closing it ends it with IDCANCEL.
class SHostDialog : public SHostWnd {
    SOUI_CLASS_NAME(SHostDialog, SHostWnd, "hostdialog")

public:
    explicit SHostDialog(const QString& layoutName = QString());

    // Creates the window, sends WM_INITDIALOG, shows it and runs until
    // EndDialog; then destroys the window. One run per object; -1 when the
    // window cannot be created. An EndDialog during WM_INITDIALOG ends it
    // before it is shown.
    int DoModal(QWidget* owner = nullptr);
    void EndDialog(int code);
    bool IsModalRunning() const { return loop_ != nullptr; }

    // Called with every dialog once it is shown and its modal loop runs; for
    // tests that answer dialogs. An empty function removes the hook.
    static void SetOpenedHook(std::function<void(SHostDialog&)> hook);

protected:
    // The window as created, before WM_INITDIALOG; false cancels the run.
    virtual bool CreateDialogWindow(QWidget* owner) { return Create(owner); }
    intptr_t DefMessage(unsigned message, uintptr_t wParam, intptr_t lParam) override;

private:
    QEventLoop* loop_ = nullptr;
    bool ended_ = false;
    int result_ = IDCANCEL;
};

// Installs the poster through which window routes of the shared values
// reach hosts: the window handle is a host's GetHwnd(). Call once at start.
void InstallShapeMessagePoster();

}  // namespace SOUI
