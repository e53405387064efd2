/*
 * Runs the watch command. It seeds a copy of the key words, sets a listener on each shared member
 * so every publication is printed, and then loops. Each time the waiter wakes for HID notices, the
 * loop passes arrivals and removals to the logic. When the waiter wakes for any other reason, it
 * waits for changes to be delivered and removes the listeners. lastKeys is shared between RunWatch
 * and the key listener, so only positions whose word changed are reported.
 */
#include "cli/CliWatch.h"

#include "cli/WatchWaiter.h"

#include <vector>

namespace {

void ShowPublications(ToolMembers& members, CliOutput& output, std::vector<uint16_t>& lastKeys) {
    // The connection listener is the only one registered with true as its last argument. It, like
    // the others, skips a publication whose count is zero.
    members.connection.SetListener(&members, [&output](int32_t, const int* data, uint32_t count, uint32_t, uint32_t,
                                                       uint32_t, int32_t) { if (count) output.Connection(data[0]); },
                                   true);
    members.state.modeAttr.SetListener(&members, [&output](int32_t, const _mode_attr_t*, uint32_t count, uint32_t,
                                                           uint32_t selection, uint32_t, int32_t) {
        output.Modes(count, selection);
    }, false);
    members.state.profileIndex.SetListener(&members, [&output](int32_t, const _profile_attr_t*, uint32_t count,
                                                               uint32_t, uint32_t selection, uint32_t, int32_t) {
        output.Profiles(count, selection);
    }, false);
    members.state.selectingKeys.SetListener(&members, [&output](int32_t, const _reg_mode_t* data, uint32_t count,
                                                                uint32_t, uint32_t, uint32_t, int32_t) {
        if (count) output.Register(data[0]);
    }, false);
    members.slot.SetListener(&members, [&output](int32_t, const int* data, uint32_t count, uint32_t, uint32_t,
                                                 uint32_t, int32_t) { if (count) output.Slot(data[0]); }, false);
    // output and lastKeys are captured by reference, so both must outlive the listeners; RunWatch
    // removes them before returning.
    members.keyCodes.SetListener(&members, [&output, &lastKeys](int32_t, const macro_code_t* data, uint32_t count,
                                                                uint32_t, uint32_t, uint32_t, int32_t) {
        std::vector<std::pair<uint32_t, uint16_t>> changed;
        // Positions added by resizing start at 0, so a new non-zero word is reported. For example,
        // old {0, 0x3004} and new {0, 0x3005} give changed {(1, 0x3005)}.
        lastKeys.resize(count);
        for (uint32_t k = 0; k < count; ++k) {
            if (data[k].word != lastKeys[k]) changed.emplace_back(k, data[k].word);
            lastKeys[k] = data[k].word;
        }
        if (!changed.empty()) output.KeysChanged(changed);
    }, false);
}

// Clears the same six listeners that ShowPublications sets.
void StopShowing(ToolMembers& members) {
    members.connection.SetListener(nullptr, nullptr, false);
    members.state.modeAttr.SetListener(nullptr, nullptr, false);
    members.state.profileIndex.SetListener(nullptr, nullptr, false);
    members.state.selectingKeys.SetListener(nullptr, nullptr, false);
    members.slot.SetListener(nullptr, nullptr, false);
    members.keyCodes.SetListener(nullptr, nullptr, false);
}

}  // namespace

int RunWatch(CliSession& session, CliOutput& output) {
    WatchWaiter waiter;
    // When the waiter cannot start, the command fails before any listener is set.
    if (!waiter.Ready()) return kExitNotTaken;

    ToolMembers& members = session.Members();
    std::vector<uint16_t> lastKeys;
    // Seeded from what the last read published, so the first key publication reports only
    // differences from it.
    for (uint32_t k = 0; k < members.keyCodes.Count(); ++k) lastKeys.push_back(members.keyCodes.At(k).word);
    ShowPublications(members, output, lastKeys);

    // Any non-null token: the tool has no window, it only needs the waitable.
    const HidWaitable notices = RegisterHidNotification(&session);
    // The loop continues only while woken by notices; any other wake ends the watch.
    while (waiter.Wait(notices) == WatchWaiter::Woken::Notices) {
        for (const HidNotice& notice : CurrentHidPlatform().TakeNotices()) {
            if (notice.kind == HidNoticeKind::Arrival)
                session.Logic().OnHidArrival(notice.path.c_str());
            else
                session.Logic().OnHidRemoval(notice.path.c_str());
        }
    }
    // Changes already under way reach the listeners before StopShowing removes them.
    WaitUntilChangesDelivered();
    StopShowing(members);
    return kExitDone;
}
