// Toolkit events: what a control tells its subscribers and, when none of them
// consumes it, its host window. Every event has a number (the program tells
// events apart by it) and a name (layouts and subscribers may use either).
//
// A control fires an event with SWindow::FireEvent; subscribers are called in
// the order they subscribed until one sets handled, then the host's OnEvent
// gets the event unless it was consumed.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace SOUI {

class SWindow;

enum EventNumber : int {
    kEventCommand = 10000,
    kEventSliderPos = 17000,
    kEventComboSelChange = 19000,
    kEventTabSelChanged = 11001,
    kEventTabItemHover = 11002,
    kEventTabItemLeave = 11003,
    kEventStateChanged = 8106,
    kEventEditNotify = 16000,
    kEventKeyEnter = 10000500,
};

// The notification code of an edit whose text changed (in EventRENotify).
inline constexpr int kEditNotifyChange = 768;

struct EventArgs {
    EventArgs(SWindow* from, int number);
    virtual ~EventArgs() = default;
    int GetID() const { return id; }

    int id;
    SWindow* sender;
    // The sender's id and name at the time it fired.
    int idFrom;
    QString nameFrom;
    // Set by a subscriber that consumes the event.
    bool handled = false;
};

struct EventCmd : EventArgs {
    static constexpr int EventID = kEventCommand;
    explicit EventCmd(SWindow* from) : EventArgs(from, EventID) {}
};

struct EventCBSelChange : EventArgs {
    static constexpr int EventID = kEventComboSelChange;
    EventCBSelChange(SWindow* from, int selection) : EventArgs(from, EventID), nCurSel(selection) {}
    int nCurSel;
};

struct EventSliderPos : EventArgs {
    static constexpr int EventID = kEventSliderPos;
    EventSliderPos(SWindow* from, int position) : EventArgs(from, EventID), nPos(position) {}
    int nPos;
};

struct EventTabSelChanged : EventArgs {
    static constexpr int EventID = kEventTabSelChanged;
    EventTabSelChanged(SWindow* from, int oldSelection, int newSelection)
        : EventArgs(from, EventID), uOldSel(oldSelection), uNewSel(newSelection) {}
    int uOldSel;
    int uNewSel;
};

struct EventTabItemHover : EventArgs {
    static constexpr int EventID = kEventTabItemHover;
    EventTabItemHover(SWindow* from, int item) : EventArgs(from, EventID), iHover(item) {}
    int iHover;
};

struct EventTabItemLeave : EventArgs {
    static constexpr int EventID = kEventTabItemLeave;
    EventTabItemLeave(SWindow* from, int item) : EventArgs(from, EventID), iLeave(item) {}
    int iLeave;
};

// State bits of SWindow (see SWindow::GetState).
struct EventSwndStateChanged : EventArgs {
    static constexpr int EventID = kEventStateChanged;
    EventSwndStateChanged(SWindow* from, uint32_t oldState, uint32_t newState)
        : EventArgs(from, EventID), dwOldState(oldState), dwNewState(newState) {}
    uint32_t dwOldState;
    uint32_t dwNewState;
};

struct EventRENotify : EventArgs {
    static constexpr int EventID = kEventEditNotify;
    EventRENotify(SWindow* from, int code) : EventArgs(from, EventID), iNotify(code) {}
    int iNotify;
};

struct EventKeyEnter : EventArgs {
    static constexpr int EventID = kEventKeyEnter;
    explicit EventKeyEnter(SWindow* from) : EventArgs(from, EventID) {}
};

// Gives true when it consumed the event.
using EventHandler = std::function<bool(EventArgs*)>;

// The events one window offers and their subscribers. Known events have a
// name besides their number; subscribing by a name that is not known fails.
class SEventSet {
public:
    SEventSet();
    void AddEvent(int id, const QString& name);
    bool IsEventKnown(int id) const;
    // Returns a token for UnsubscribeEvent; 0 when the name is unknown.
    int SubscribeEvent(int id, EventHandler handler);
    int SubscribeEvent(const QString& name, EventHandler handler);
    void UnsubscribeEvent(int token);
    // Calls the subscribers of args.id in order until one consumes it.
    bool Fire(EventArgs& args);

private:
    struct Subscriber {
        int token;
        int id;
        EventHandler handler;
    };
    std::map<QString, int> names_;
    std::vector<Subscriber> subscribers_;
    int nextToken_ = 1;
};

}  // namespace SOUI
