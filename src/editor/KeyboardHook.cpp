#include "editor/KeyboardHook.h"

#include "macro/KeyTable.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct EvdevKey {
    uint16_t evdevCode;
    int32_t keyCode;
};

// The evdev codes of the keys of the key table that do not report their own
// number as the scan code: evdev 1 to 88 are the set-1 scan codes, except
// that Right Shift and Num Lock report with the extended flag as the key
// table has them; the navigation block, the right-hand modifiers, the pad's
// Enter and slash, Print Screen, Pause and the Windows and menu keys come
// after 88 in evdev's numbering.
constexpr EvdevKey kMovedKeys[] = {
    {54, 0x136},   // Right Shift
    {69, 0x145},   // Num Lock
    {89, 0x073},   // K56 (Ro)
    {96, 0x11C},   // Pad Enter
    {97, 0x11D},   // Right Ctrl
    {98, 0x135},   // Pad /
    {99, 0x137},   // Print Screen
    {100, 0x138},  // Right Alt
    {102, 0x147},  // Home
    {103, 0x148},  // Arrow Up
    {104, 0x149},  // Page Up
    {105, 0x14B},  // Arrow Left
    {106, 0x14D},  // Arrow Right
    {107, 0x14F},  // End
    {108, 0x150},  // Arrow Down
    {109, 0x151},  // Page Down
    {110, 0x152},  // Insert
    {111, 0x153},  // Delete
    {119, 0x045},  // Pause
    {125, 0x15B},  // Left Windows
    {126, 0x15C},  // Right Windows
    {127, 0x15D},  // Menu
};

// X keycodes are evdev codes plus 8.
constexpr uint32_t kXKeycodeOffset = 8;

struct Listener {
    void* userData;
    KeyListener callback;
};

std::vector<Listener>& Listeners() {
    static std::vector<Listener> listeners;
    return listeners;
}

// Watches the key events of the whole application. A key event that its
// receiver leaves unaccepted goes on to the receiver's parent (and one that a
// window receives, on to the window's focus widget) as the same event object;
// each keystroke is offered to the listeners once, at its first receiver.
class KeyHookFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (IsForwardedCopy(watched, *key)) return false;
        const uint32_t native = key->nativeScanCode();
        // The desktop repeats a held key as release and press pairs; a
        // low-level hook sees the presses only. The windows see the release
        // only when they saw the press.
        if (type == QEvent::KeyRelease && key->isAutoRepeat()) return IsConsumedPress(native);

        const int32_t keyCode = native > kXKeycodeOffset ? KeyCodeOfEvdevCode(native - kXKeycodeOffset) : 0;
        KeyHookRecord record;
        record.scanCode = static_cast<uint32_t>(keyCode & 0xFF);
        record.flags = (keyCode & 0x100) ? LLKHF_EXTENDED : 0;
        record.vkCode = keyCode != 0 ? FindKeyByCode(keyCode).vkCode : 0;
        const bool alt = key->modifiers() & Qt::AltModifier;
        const uint32_t message =
            type == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        const bool consumed = CallKeyListeners(HC_ACTION, message, record);
        if (type == QEvent::KeyPress) RememberPress(native, consumed);
        return consumed;
    }

private:
    bool IsForwardedCopy(QObject* watched, const QKeyEvent& key) {
        const bool copy = lastEvent_ == &key && lastReceiver_ && lastReceiver_ != watched &&
                          lastTimestamp_ == key.timestamp() && Follows(watched, lastReceiver_);
        lastEvent_ = &key;
        lastReceiver_ = watched;
        lastTimestamp_ = key.timestamp();
        return copy;
    }

    // Whether an event that earlier went to previous goes on to receiver.
    static bool Follows(QObject* receiver, QObject* previous) {
        if (!receiver->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(receiver);
        if (previous->isWidgetType()) return widget->isAncestorOf(static_cast<QWidget*>(previous));
        return previous->isWindowType() && widget->window()->windowHandle() == previous;
    }

    void RememberPress(uint32_t native, bool consumed) {
        std::erase(consumedPresses_, native);
        if (consumed) consumedPresses_.push_back(native);
    }
    bool IsConsumedPress(uint32_t native) const {
        return std::find(consumedPresses_.begin(), consumedPresses_.end(), native) != consumedPresses_.end();
    }

    // The keys whose last press a listener consumed.
    std::vector<uint32_t> consumedPresses_;
    const QEvent* lastEvent_ = nullptr;
    QPointer<QObject> lastReceiver_;
    quint64 lastTimestamp_ = 0;
};

QPointer<KeyHookFilter>& InstalledFilter() {
    static QPointer<KeyHookFilter> filter;
    return filter;
}

}  // namespace

int32_t KeyCodeOfEvdevCode(uint32_t evdevCode) {
    const auto moved = std::find_if(std::begin(kMovedKeys), std::end(kMovedKeys),
                                    [&](const EvdevKey& key) { return key.evdevCode == evdevCode; });
    if (moved != std::end(kMovedKeys)) return moved->keyCode;
    if (evdevCode == 0 || evdevCode > 88) return 0;
    // The remaining codes up to 88 are keys of the table with their own number
    // as the scan code; the few codes in that range that name no key of the
    // table (84, 85) give 0.
    const int32_t keyCode = static_cast<int32_t>(evdevCode);
    return FindKeyByCode(keyCode).scanCode != 0 ? keyCode : 0;
}

bool InstallKeyboardHook() {
    QPointer<KeyHookFilter>& filter = InstalledFilter();
    if (filter) return true;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    filter = new KeyHookFilter(application);
    application->installEventFilter(filter);
    return true;
}

bool RemoveKeyboardHook() {
    QPointer<KeyHookFilter>& filter = InstalledFilter();
    if (!filter) return false;
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(filter);
    delete filter.data();
    filter = nullptr;
    return true;
}

bool IsKeyboardHookInstalled() { return !InstalledFilter().isNull(); }

void AddKeyListener(void* userData, KeyListener callback) { Listeners().push_back({userData, callback}); }

bool RemoveKeyListener(KeyListener callback) {
    std::vector<Listener>& listeners = Listeners();
    const auto found = std::find_if(listeners.begin(), listeners.end(),
                                    [&](const Listener& listener) { return listener.callback == callback; });
    if (found == listeners.end()) return false;
    listeners.erase(found);
    return true;
}

bool CallKeyListeners(int code, uint32_t message, KeyHookRecord& record) {
    // A listener may add or remove listeners while it runs: walk a copy.
    const std::vector<Listener> listeners = Listeners();
    for (const Listener& listener : listeners) {
        if (listener.callback(listener.userData, &code, &message, &record) != 0) return true;
    }
    return false;
}
