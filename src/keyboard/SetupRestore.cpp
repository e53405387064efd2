/*
 * Plans and carries out restoring a saved KeyboardSetup onto the connected keyboard.
 * PlanSetupRestore compares the setup with what the keyboard holds and produces an ordered list of
 * changes, plus what cannot fit: lighting changes first, then direct key assignments, then macro
 * placements. Restore checks the connection and read state, reads the keyboard, plans, and then
 * sends each change through Apply. Apply moves the profile, mode or slot selection through the
 * shared state and waits after each notification until the logic has delivered it. Before the
 * first macro placement, Restore releases the keys' old slots and frees library slots that no key
 * plays; afterwards it reads back, imports and compares.
 */
#include "keyboard/SetupRestore.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using KeyWords = std::array<macro_code_t, kKeyCodeCount>;

// Narrows a container size to the 32-bit counters used for profile, mode and slot numbers.
uint32_t Count(size_t size) { return static_cast<uint32_t>(size); }

// The key holds the setup's macro already, with the same type.
bool PlaysSameMacro(const KeyboardSetup& file, const SetupKey& wanted, const KeyboardSetup& now, const SetupKey& held) {
    // Both keys must play a macro of the same type, both must name a macro in their own setup, and
    // the two macro records must compare equal; a key with no macro on either side never matches.
    return held.word.IsMacro() && held.word.Type() == wanted.word.Type() && held.macro && wanted.macro &&
           now.macros[*held.macro] == file.macros[*wanted.macro];
}

// Emits Register, SelectedMode and ActiveProfile changes per profile, then SlotColours and
// CustomSlot changes, and collects the numbers the keyboard lacks. It tracks where each emitted
// change leaves the selection, since writing a register or slot selects it, so a final selection
// change is emitted only when that differs from the target.
void PlanLighting(const KeyboardSetup& file, const KeyboardSetup& now, SetupOutcome& outcome,
                  std::set<uint32_t>& profilesOut, std::set<uint32_t>& modesOut, std::set<uint32_t>& slotsOut) {
    const uint32_t profiles = Count(now.profiles.size());
    // active and selected follow the selection as Apply will move it: each register write selects
    // its mode and activates its profile.
    uint32_t active = now.activeProfile.value_or(0);
    for (uint32_t p = 0; p < file.profiles.size(); ++p) {
        if (p >= profiles) {
            profilesOut.insert(p);
            continue;
        }
        const SetupProfile& wanted = file.profiles[p];
        const SetupProfile& held = now.profiles[p];
        uint32_t selected = held.selectedMode;
        for (uint32_t m = 0; m < wanted.registers.size(); ++m) {
            if (m >= held.registers.size()) {
                modesOut.insert(m);
            } else if (!(wanted.registers[m] == held.registers[m])) {
                outcome.changes.push_back({.kind = SetupChange::Kind::Register, .profile = p, .mode = m});
                active = p;
                selected = m;
            }
        }
        // A selected mode the keyboard does not have leaves the profile's own.
        uint32_t targetMode = held.selectedMode;
        if (wanted.selectedMode >= held.registers.size())
            modesOut.insert(wanted.selectedMode);
        else
            targetMode = wanted.selectedMode;
        // Example: the held selected mode is 0, mode 2's register differs, and the setup selects
        // 0. The write leaves mode 2 selected, so SelectedMode 0 follows to put it back.
        if (targetMode != selected) {
            outcome.changes.push_back({.kind = SetupChange::Kind::SelectedMode, .profile = p, .mode = targetMode});
            active = p;
        }
    }
    // An active profile beyond the keyboard's profiles is left out, and the keyboard's own active
    // profile stays the target.
    uint32_t targetProfile = now.activeProfile.value_or(0);
    if (file.activeProfile && *file.activeProfile >= profiles)
        profilesOut.insert(*file.activeProfile);
    else if (file.activeProfile)
        targetProfile = *file.activeProfile;
    // Emitted after every profile's changes, so the active profile ends where the setup or the
    // keyboard had it, whichever profiles the writes visited.
    if (active != targetProfile)
        outcome.changes.push_back({.kind = SetupChange::Kind::ActiveProfile, .profile = targetProfile});

    const uint32_t slots = Count(now.customSlots.size());
    // slot follows the custom slot selection as SlotColours writes move it, in the same way active
    // does for profiles.
    uint32_t slot = now.customSlot.value_or(0);
    for (uint32_t s = 0; s < file.customSlots.size(); ++s) {
        if (s >= slots) {
            slotsOut.insert(s);
            continue;
        }
        // Counts the keys whose colour differs; a slot with none is skipped, so unchanged slots
        // are neither written nor selected.
        uint32_t differing = 0;
        for (uint32_t k = 0; k < kKeyColourCount; ++k)
            differing += file.customSlots[s][k] == now.customSlots[s][k] ? 0 : 1;
        if (differing == 0) continue;
        outcome.changes.push_back({.kind = SetupChange::Kind::SlotColours, .slot = s, .keys = differing});
        slot = s;
    }
    uint32_t targetSlot = now.customSlot.value_or(0);
    if (file.customSlot && *file.customSlot >= slots)
        slotsOut.insert(*file.customSlot);
    else if (file.customSlot)
        targetSlot = *file.customSlot;
    if (slot != targetSlot) outcome.changes.push_back({.kind = SetupChange::Kind::CustomSlot, .slot = targetSlot});
}

// Keys first get what is no macro (and the keys that will play a new macro
// let go of their slot); then each new macro goes into the lowest slot that no
// key plays, in key order, as the logic chooses it.
void PlanKeys(const KeyboardSetup& file, const KeyboardSetup& now, SetupOutcome& outcome) {
    // words models the key words the keyboard will hold as the plan proceeds; keys the keyboard
    // did not report stay zero.
    KeyWords words{};
    for (uint32_t k = 0; k < kKeyCodeCount; ++k)
        if (now.keys[k]) words[k] = now.keys[k]->word;
    std::vector<uint32_t> macroKeys;
    std::vector<SetupChange> keyChanges;
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) {
        if (!file.keys[k]) continue;
        const SetupKey& wanted = *file.keys[k];
        // A key the keyboard did not report compares as a default SetupKey.
        const SetupKey held = now.keys[k].value_or(SetupKey{});
        if (wanted.word.IsMacro()) {
            if (PlaysSameMacro(file, wanted, now, held)) continue;
            macroKeys.push_back(k);
            // Clearing the word lets the slot this key played count as free for the placements
            // below.
            words[k] = macro_code_t{};
        } else if (!(wanted.word == held.word)) {
            keyChanges.push_back({.kind = SetupChange::Kind::Key, .key = k, .word = wanted.word.word});
            words[k] = wanted.word;
        }
    }

    std::vector<std::vector<uint32_t>> keysLeftOut(file.macros.size());
    std::vector<SetupChange> placed;
    for (uint32_t k : macroKeys) {
        const SetupKey& wanted = *file.keys[k];
        std::optional<uint32_t> free;
        // Scans slots from 0 up to the keyboard's macro slot count for one that no modelled word
        // plays; a key whose setup entry names no macro gets no slot. Example: if words play slots
        // 0 and 2, slot 1 is chosen, and the next macro key gets 3.
        for (uint32_t slot = 0; slot < now.macroSlots && !free && wanted.macro; ++slot) {
            const bool played = std::any_of(words.begin(), words.end(), [slot](const macro_code_t& word) {
                return word.IsMacro() && word.Value() == slot;
            });
            if (!played) free = slot;
        }
        if (free) {
            // Keeps the wanted word's top four bits and puts the chosen slot in the lower bits, so
            // later keys see this slot as played.
            words[k].word = static_cast<uint16_t>((wanted.word.word & 0xF000) | *free);
            placed.push_back(
                {.kind = SetupChange::Kind::KeyMacro, .key = k, .word = wanted.word.word, .macro = *wanted.macro});
            continue;
        }
        // The key keeps no assignment the setup does not give it.
        if (now.keys[k] && now.keys[k]->word.word != 0)
            keyChanges.push_back({.kind = SetupChange::Kind::Key, .key = k, .word = 0});
        // Keys are gathered per macro so the macro is listed once, with all the keys that could
        // not play it.
        if (wanted.macro) {
            keysLeftOut[*wanted.macro].push_back(k);
        } else {
            outcome.leftOut.push_back({.kind = SetupLeftOut::Kind::Macro, .number = 0, .name = {}, .keys = {k}});
        }
    }
    // Key changes are sorted by key and all go before the macro placements, so Restore has sent
    // every direct assignment before it releases slots and places macros.
    std::ranges::sort(keyChanges, {}, &SetupChange::key);
    outcome.changes.insert(outcome.changes.end(), keyChanges.begin(), keyChanges.end());
    outcome.changes.insert(outcome.changes.end(), placed.begin(), placed.end());

    // A macro is listed as left out when no key of the setup plays it, or when some key could not
    // get a slot for it.
    std::vector<bool> played(file.macros.size());
    for (const std::optional<SetupKey>& key : file.keys)
        if (key && key->macro && key->word.IsMacro()) played[*key->macro] = true;
    for (uint32_t i = 0; i < file.macros.size(); ++i) {
        if (played[i] && keysLeftOut[i].empty()) continue;
        const macro_record_t& record = file.macros[i];
        outcome.leftOut.push_back({.kind = SetupLeftOut::Kind::Macro,
                                   .number = i,
                                   .name = ImportedMacroGroup(record, 0).info.Current().name,
                                   .keys = keysLeftOut[i]});
    }
}

}  // namespace

SetupOutcome PlanSetupRestore(const KeyboardSetup& file, const KeyboardSetup& now) {
    SetupOutcome outcome;
    std::set<uint32_t> profilesOut, modesOut, slotsOut;
    PlanLighting(file, now, outcome, profilesOut, modesOut, slotsOut);
    PlanKeys(file, now, outcome);
    // Left-out profiles, modes and slots come first, each group in ascending order because the
    // sets are ordered, followed by the macros PlanKeys listed.
    std::vector<SetupLeftOut> leftOut;
    for (uint32_t p : profilesOut)
        leftOut.push_back({.kind = SetupLeftOut::Kind::Profile, .number = p, .name = {}, .keys = {}});
    for (uint32_t m : modesOut)
        leftOut.push_back({.kind = SetupLeftOut::Kind::Mode, .number = m, .name = {}, .keys = {}});
    for (uint32_t s : slotsOut)
        leftOut.push_back({.kind = SetupLeftOut::Kind::Slot, .number = s, .name = {}, .keys = {}});
    leftOut.insert(leftOut.end(), outcome.leftOut.begin(), outcome.leftOut.end());
    outcome.leftOut = std::move(leftOut);
    // A plan counts as succeeded; Restore clears this when writing or checking fails.
    outcome.succeeded = true;
    return outcome;
}

bool SetupRestorer::Connected() const {
    std::lock_guard guard(members_.connection.Lock());
    // The connection value must hold exactly one entry, and that entry must be non-zero.
    return members_.connection.Count() == 1 && members_.connection.Current() != 0;
}

SetupOutcome SetupRestorer::Restore(const KeyboardSetup& file, const SetupRestoreOptions& options) {
    SetupOutcome failed;
    // Waits first so that the read state and the connection reflect every change already sent.
    WaitUntilChangesDelivered();
    if (!Connected()) {
        failed.failure = "no keyboard is connected";
        return failed;
    }
    // The locked state is checked before the general one so that the caller learns why the
    // keyboard is unreadable.
    if (members_.state.readState.Count() == 1 && members_.state.readState.Current() == kKeyboardReadLocked) {
        failed.failure = "another program is changing the keyboard";
        return failed;
    }
    if (members_.state.readState.Count() != 1 || members_.state.readState.Current() != kKeyboardReadWhole) {
        failed.failure = "the keyboard could not be read whole";
        return failed;
    }
    KeyboardSetup now;
    // now is read fresh from the keyboard; Apply then updates its selections as it moves them.
    if (!ReadKeyboardSetup(logic_, now, failed.failure)) return failed;
    SetupOutcome outcome = PlanSetupRestore(file, now);
    // A dry run or an empty plan returns the plan unwritten, with written at 0.
    if (options.dryRun || outcome.changes.empty()) return outcome;

    // Keys that will play a new macro first let go of the slot they play.
    std::vector<uint32_t> releases;
    // Only keys that hold some assignment now have a slot to release.
    for (const SetupChange& change : outcome.changes)
        if (change.kind == SetupChange::Kind::KeyMacro && now.keys[change.key]->word.word != 0)
            releases.push_back(change.key);
    // The two extra steps are the one reported before any write and the read back. Example: 3
    // changes and one release give a total of 6, and done runs from 1 to 6.
    const size_t total = outcome.changes.size() + releases.size() + 2;
    size_t done = 1;
    const auto step = [&] {
        if (options.progress) options.progress(++done, total);
    };
    if (options.progress) options.progress(done, total);

    bool slotsFreed = false;
    for (const SetupChange& change : outcome.changes) {
        if (!Connected()) {
            outcome.succeeded = false;
            outcome.failure = "the keyboard went away during the restore";
            return outcome;
        }
        // Happens once, just before the first KeyMacro; since the plan puts Key changes first,
        // every direct assignment has been sent by then. Releases count as progress steps but not
        // in written.
        if (change.kind == SetupChange::Kind::KeyMacro && !slotsFreed) {
            for (uint32_t key : releases) {
                Apply({.kind = SetupChange::Kind::Key, .key = key, .word = 0}, file, now);
                step();
            }
            // After the releases, the keys no longer play their old slots, so library groups
            // naming those slots give them up and those slots become free for the new macros.
            FreeUnplayedSlots();
            slotsFreed = true;
        }
        Apply(change, file, now);
        ++outcome.written;
        step();
    }

    KeyboardSetup readBack;
    if (!ReadKeyboardSetup(logic_, readBack, outcome.failure)) {
        outcome.succeeded = false;
        outcome.failure = "the keyboard could not be read back: " + outcome.failure;
        return outcome;
    }
    step();
    // A count of profiles, modes or custom slots different from the one read before writing means
    // another keyboard answered; nothing is compared then.
    if (readBack.profiles.size() != now.profiles.size() || readBack.modes.size() != now.modes.size() ||
        readBack.customSlots.size() != now.customSlots.size()) {
        outcome.succeeded = false;
        outcome.failure = "another keyboard answered when the setup was read back";
        return outcome;
    }
    // Imports before comparing, so the library gains the placed macros even when the comparison
    // then fails.
    ImportRestoredMacros(outcome, readBack);

    std::vector<std::string> differing;
    for (const SetupChange& change : outcome.changes) {
        const std::string key = "key " + std::to_string(change.key);
        switch (change.kind) {
        case SetupChange::Kind::Register:
            if (!(readBack.profiles[change.profile].registers[change.mode] ==
                  file.profiles[change.profile].registers[change.mode]))
                differing.push_back("profile " + std::to_string(change.profile) + " mode " +
                                    std::to_string(change.mode));
            break;
        case SetupChange::Kind::SlotColours:
            if (readBack.customSlots[change.slot] != file.customSlots[change.slot])
                differing.push_back("custom slot " + std::to_string(change.slot));
            break;
        case SetupChange::Kind::Key:
            // Checked against the word that was sent, including the zero sent to a key whose macro
            // found no slot.
            if (!(readBack.keys[change.key]->word.word == change.word)) differing.push_back(key);
            break;
        case SetupChange::Kind::KeyMacro:
            // The read-back setup stands in for now, so the key must play a macro equal to the
            // setup's, of the same type, whichever slot it landed in.
            if (!PlaysSameMacro(file, *file.keys[change.key], readBack, *readBack.keys[change.key]))
                differing.push_back(key);
            break;
        default: break;
        }
    }
    // Selections are compared as they must end, whichever steps moved them.
    if (readBack.activeProfile != now.activeProfile) differing.push_back("the active profile");
    if (readBack.customSlot != now.customSlot) differing.push_back("the custom slot");
    // Apply wrote each selection it moved into now, so now holds where the writes ended; only
    // profiles that both reads have are compared.
    for (uint32_t p = 0; p < readBack.profiles.size() && p < now.profiles.size(); ++p)
        if (readBack.profiles[p].selectedMode != now.profiles[p].selectedMode)
            differing.push_back("the selected mode of profile " + std::to_string(p));
    if (!differing.empty()) {
        outcome.succeeded = false;
        outcome.failure = "the keyboard does not hold what was restored:";
        // The first item follows a space and later ones a comma, giving a message such as
        // "…restored: profile 0 mode 1, key 5".
        for (size_t i = 0; i < differing.size(); ++i) outcome.failure += (i ? ", " : " ") + differing[i];
    }
    return outcome;
}

// Changes one member and waits until the logic has sent what follows from it.
void SetupRestorer::Apply(const SetupChange& change, const KeyboardSetup& file, KeyboardSetup& now) {
    KeyboardStateSet& state = members_.state;
    // Each selection helper skips the notify when now already shows the target, and records the
    // new selection in now once the logic has delivered it.
    const auto activate = [&](uint32_t profile) {
        if (now.activeProfile == profile) return;
        {
            std::lock_guard guard(state.profileIndex.Lock());
            state.profileIndex.Select(profile, 0, false, true);
        }
        WaitUntilChangesDelivered();
        now.activeProfile = profile;
    };
    const auto selectMode = [&](uint32_t profile, uint32_t mode) {
        // The mode selection applies to the active profile, so the profile is activated first.
        activate(profile);
        if (now.profiles[profile].selectedMode == mode) return;
        {
            std::lock_guard guard(state.modeAttr.Lock());
            state.modeAttr.Select(mode, 0, false, true);
        }
        WaitUntilChangesDelivered();
        now.profiles[profile].selectedMode = mode;
    };
    const auto selectSlot = [&](uint32_t slot) {
        if (now.customSlot == slot) return;
        {
            std::lock_guard guard(members_.slot.Lock());
            members_.slot.SetCurrent(static_cast<int>(slot), 0, false, true);
        }
        WaitUntilChangesDelivered();
        now.customSlot = slot;
    };
    const auto request = [&](const macrokey_pack_t& pack) {
        {
            std::lock_guard guard(members_.request.Lock());
            members_.request.Current() = pack;
            // Forced, so that a request equal to the last one still goes out.
            members_.request.NotifyAll(1, true);
        }
        WaitUntilChangesDelivered();
    };

    switch (change.kind) {
    case SetupChange::Kind::Register: {
        selectMode(change.profile, change.mode);
        // selectingKeys is the edit copy of the selected mode's register, so the mode must be
        // selected before this copy is overwritten.
        std::lock_guard guard(state.selectingKeys.Lock());
        state.selectingKeys.Current() = file.profiles[change.profile].registers[change.mode];
        state.selectingKeys.NotifyPeers(0, false);
        break;
    }
    case SetupChange::Kind::SelectedMode: selectMode(change.profile, change.mode); break;
    case SetupChange::Kind::ActiveProfile: activate(change.profile); break;
    case SetupChange::Kind::SlotColours: {
        selectSlot(change.slot);
        std::lock_guard guard(members_.colours.Lock());
        // The slot is selected first, so the colours written go to that slot.
        members_.colours.Assign(file.customSlots[change.slot].data(), kKeyColourCount, false);
        members_.colours.NotifyPeers(1, false);
        break;
    }
    case SetupChange::Kind::CustomSlot: selectSlot(change.slot); break;
    case SetupChange::Kind::Key: {
        macrokey_pack_t pack;
        // The word's top four bits become the type and the lower twelve the key code. Example:
        // 0x2041 gives type 2 and code 0x041, and word 0 sends type 0 and code 0.
        pack.type = change.word >> 12;
        pack.keyIndex = static_cast<uint16_t>(change.key);
        pack.keyCode = change.word & 0x0FFF;
        request(pack);
        break;
    }
    case SetupChange::Kind::KeyMacro: {
        macrokey_pack_t pack;
        // Only the type comes from the word; the record is the setup's macro, and no slot is sent
        // with it.
        pack.type = change.word >> 12;
        pack.keyIndex = static_cast<uint16_t>(change.key);
        pack.record = file.macros[change.macro];
        request(pack);
        break;
    }
    }
    // A final wait, so the change is delivered before Restore checks the connection or sends the
    // next one.
    WaitUntilChangesDelivered();
}

// Library groups name the slots they were read from at connection, and the
// logic keeps new macros out of them; a slot no key plays any more is free.
void SetupRestorer::FreeUnplayedSlots() {
    // Collects the slot of each key code that plays a macro under the key codes' lock, and
    // releases that lock before taking the library lock.
    std::set<int32_t> played;
    {
        std::lock_guard guard(members_.keyCodes.Lock());
        for (uint32_t k = 0; k < members_.keyCodes.Count(); ++k)
            if (members_.keyCodes.At(k).IsMacro()) played.insert(members_.keyCodes.At(k).Value());
    }
    std::lock_guard guard(members_.library.Lock());
    bool freed = false;
    for (MacroRecordGroup& group : members_.library.Current()) {
        int32_t& id = group.info.Current().id;
        // A group with a non-negative id names a slot; one that no key plays is set to -1, and
        // peers are notified once if any group changed.
        if (id >= 0 && !played.contains(id)) {
            id = -1;
            freed = true;
        }
    }
    if (freed) members_.library.NotifyPeers(0, false);
}

void SetupRestorer::ImportRestoredMacros(const SetupOutcome& outcome, const KeyboardSetup& readBack) {
    std::lock_guard guard(members_.library.Lock());
    bool imported = false;
    for (const SetupChange& change : outcome.changes) {
        if (change.kind != SetupChange::Kind::KeyMacro) continue;
        const SetupKey& key = *readBack.keys[change.key];
        // Skips keys that the read back shows playing no macro or an empty record; each placed
        // macro is merged with the slot it actually landed in.
        if (!key.word.IsMacro() || !key.macro || readBack.macros[*key.macro].count == 0) continue;
        MergeImportedGroup(members_.library.Current(),
                           ImportedMacroGroup(readBack.macros[*key.macro], key.word.Value()));
        imported = true;
    }
    if (imported) members_.library.NotifyPeers(0, false);
}
