/*
 * Implements the event records and each window's subscriber list. EventArgs snapshots the sender's
 * id and name when the event is built. SEventSet maps event names to numbers, keeps subscribers in
 * subscription order with numeric tokens, and Fire walks them for the event's number until one
 * marks it handled.
 */
#include "ui/SEvents.h"

#include "ui/SWindow.h"

#include <algorithm>

namespace SOUI {

// A null sender gives idFrom 0 and an empty nameFrom.
EventArgs::EventArgs(SWindow* from, int number)
    : id(number), sender(from), idFrom(from ? from->GetID() : 0), nameFrom(from ? from->GetName() : QString()) {}

// Only these names can be used to subscribe by name; kEventKeyEnter has none and can be subscribed
// only by number.
SEventSet::SEventSet() {
    AddEvent(kEventCommand, QStringLiteral("on_command"));
    AddEvent(kEventSliderPos, QStringLiteral("on_slider_pos"));
    AddEvent(kEventComboSelChange, QStringLiteral("on_cb_sel_change"));
    AddEvent(kEventTabSelChanged, QStringLiteral("on_tab_sel_changed"));
    AddEvent(kEventTabItemHover, QStringLiteral("on_tab_item_hover"));
    AddEvent(kEventTabItemLeave, QStringLiteral("on_tab_item_leave"));
    AddEvent(kEventStateChanged, QStringLiteral("on_state_changed"));
    AddEvent(kEventEditNotify, QStringLiteral("on_re_notify"));
}

// Adding a name again replaces its number; several names may share one number.
void SEventSet::AddEvent(int id, const QString& name) { names_[name] = id; }

bool SEventSet::IsEventKnown(int id) const {
    return std::any_of(names_.begin(), names_.end(), [&](const auto& entry) { return entry.second == id; });
}

// The number is not checked against the known events. Tokens start at 1 and only grow, so 0 never
// names a subscription.
int SEventSet::SubscribeEvent(int id, EventHandler handler) {
    const int token = nextToken_++;
    subscribers_.push_back({token, id, std::move(handler)});
    return token;
}

int SEventSet::SubscribeEvent(const QString& name, EventHandler handler) {
    const auto found = names_.find(name);
    // An unknown name subscribes nothing and gives 0.
    return found == names_.end() ? 0 : SubscribeEvent(found->second, std::move(handler));
}

void SEventSet::UnsubscribeEvent(int token) {
    // An unknown token removes nothing.
    std::erase_if(subscribers_, [&](const Subscriber& subscriber) { return subscriber.token == token; });
}

bool SEventSet::Fire(EventArgs& args) {
    // A handler may subscribe or unsubscribe: walk a copy.
    const std::vector<Subscriber> subscribers = subscribers_;
    for (const Subscriber& subscriber : subscribers) {
        if (subscriber.id != args.id) continue;
        // A handler stops the walk either by returning true or by setting args.handled itself.
        if (subscriber.handler(&args)) args.handled = true;
        if (args.handled) return true;
    }
    return false;
}

}  // namespace SOUI
