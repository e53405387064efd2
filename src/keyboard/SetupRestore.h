// Restoring a keyboard setup (KeyboardSetup.h) through the keyboard logic,
// as the program's own edits reach it: the restore changes a front end's own
// members of the logic's groups and notifies, one change at a time, waits
// until the logic has sent it, and at the end reads the whole keyboard back
// and compares.
//
//   SetupRestorer restorer(logic, members);          // members: the front end's own
//   SetupOutcome outcome = restorer.Restore(file, {.dryRun = true});
//   for (const SetupChange& change : outcome.changes) ...  // what would be written
//
// Only what differs from what the keyboard holds is written, so restoring an
// unchanged setup writes nothing. What does not fit the keyboard (profiles,
// modes, custom slots beyond its own; macros beyond its free slots) is left
// out and listed. A key whose macro finds no free slot gets its own function
// back rather than keep an assignment the setup does not give it.
//
// Macros go into free slots by the logic's own rule; slots that only keys
// being restored used count as free. The library gains each restored macro as
// the import at connection gives it (with its slot).
//
// Runs on any thread but the delivery thread of the shared values; the logic
// must have read the keyboard whole.
#pragma once

#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardPeerMembers.h"
#include "keyboard/KeyboardSetup.h"

#include <functional>
#include <string>
#include <vector>

// One change a restore writes, in the order it writes them.
struct SetupChange {
    enum class Kind {
        Register,       // profile, mode: the mode's settings
        SelectedMode,   // profile, mode: the profile's selected mode
        ActiveProfile,  // profile
        SlotColours,    // slot: its key colours (keys: how many differ)
        CustomSlot,     // slot: the slot selected for editing
        Key,            // key: a direct assignment or the own function, word
        KeyMacro,       // key: plays macro (a position in the setup's macros), word: its type
    };
    Kind kind;
    uint32_t profile = 0;
    uint32_t mode = 0;
    uint32_t slot = 0;
    uint32_t key = 0;
    uint32_t keys = 0;
    uint16_t word = 0;
    uint32_t macro = 0;
};

// Something of the setup that the keyboard cannot take.
struct SetupLeftOut {
    enum class Kind {
        Profile,  // number: a profile the keyboard does not have
        Mode,     // number: a lighting mode the keyboard does not have
        Slot,     // number: a custom slot the keyboard does not have
        Macro,    // name, keys: no free slot for it on these keys; no keys: no key plays it
    };
    Kind kind;
    uint32_t number = 0;
    std::wstring name;
    std::vector<uint32_t> keys;
};

struct SetupOutcome {
    bool succeeded = false;
    // Why the restore stopped, or what the keyboard holds otherwise than
    // restored; empty when it succeeded.
    std::string failure;
    std::vector<SetupChange> changes;
    std::vector<SetupLeftOut> leftOut;
    // How many of the changes were sent (0 in a dry run).
    size_t written = 0;
};

struct SetupRestoreOptions {
    bool dryRun = false;
    // Called after each step with the steps done and the steps in all.
    std::function<void(size_t done, size_t total)> progress;
};

// The changes and left-out parts of restoring file onto a keyboard that holds
// now; nothing is read or written.
SetupOutcome PlanSetupRestore(const KeyboardSetup& file, const KeyboardSetup& now);

class SetupRestorer {
public:
    SetupRestorer(KeyboardLogic& logic, KeyboardPeerMembers& members) : logic_(logic), members_(members) {}

    SetupOutcome Restore(const KeyboardSetup& file, const SetupRestoreOptions& options = {});

private:
    bool Connected() const;
    void Apply(const SetupChange& change, const KeyboardSetup& file, KeyboardSetup& now);
    void FreeUnplayedSlots();
    void ImportRestoredMacros(const SetupOutcome& outcome, const KeyboardSetup& readBack);

    KeyboardLogic& logic_;
    KeyboardPeerMembers& members_;
};
