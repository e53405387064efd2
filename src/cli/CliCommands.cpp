/*
 * Carries out each keylumectl command on the keyboard session and reports the result. RunCommand
 * refuses writes to protected files, opens the session and checks that the macro library can serve
 * the command. It answers "paths", "macros" and "names" without connecting, and builds an
 * assignment or reads a restore file before connecting. It then connects and hands over to
 * RunOnKeyboard. Each change goes out through the members' notify calls. Verify then waits for
 * delivery, sets the checked members to values a fresh read must overwrite, reconnects and
 * compares. Afterwards, failed saves of the library or state file either turn a success into
 * kExitNotTaken or go to standard error.
 */
#include "cli/CliCommands.h"

#include "cli/CliAssign.h"
#include "cli/CliSetup.h"
#include "cli/CliWatch.h"
#include "cli/KeyPositions.h"
#include "cli/StandardOutput.h"
#include "config/SavingFiles.h"
#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"
#include "macro/MacroGroupFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <iterator>

namespace {

// What a verification looks at in the tool's members after the fresh read.
// forget runs before that read and sets the members it checks to values the
// read must overwrite; check returns the message of a mismatch, or nothing.
struct Verification {
    std::function<void(ToolMembers&)> forget;
    std::function<std::string(ToolMembers&)> check;
};

// The order matters. Changes must be delivered before forget runs, and forget must run before
// Reconnect, or a value still left in the members could pass the check. A failed reconnect returns
// its own exit code. Otherwise the result is kExitDone when the check and the state file both
// report nothing, and kExitNotTaken with the message in error when either does.
int Verify(CliSession& session, const Verification& verification, std::string& error) {
    WaitUntilChangesDelivered();
    verification.forget(session.Members());
    const int connected = session.Reconnect(error);
    if (connected != kExitDone) return connected;
    error = verification.check(session.Members());
    // Taken, but a virtual keyboard that cannot keep it has lost it.
    if (error.empty()) error = session.StateFileFailure();
    return error.empty() ? kExitDone : kExitNotTaken;
}

std::string NotTaken(const std::string& what) { return "the keyboard did not take the change: " + what; }

// Flips every bit, so each channel differs from the colour. Written before the fresh read, it
// cannot pass for the colour if the read leaves the key alone. Example: a red of 0x12 becomes
// 0xED.
rgba_t Inverse(const rgba_t& c) {
    return rgba_t{static_cast<uint8_t>(~c.r), static_cast<uint8_t>(~c.g), static_cast<uint8_t>(~c.b),
                  static_cast<uint8_t>(~c.a)};
}

// The same for a whole register, byte by byte: every byte of the result differs from the original.
_reg_mode_t Inverse(const _reg_mode_t& reg) {
    _reg_mode_t inverse;
    const auto* from = reinterpret_cast<const uint8_t*>(&reg);
    auto* to = reinterpret_cast<uint8_t*>(&inverse);
    for (size_t i = 0; i < sizeof reg; ++i) to[i] = static_cast<uint8_t>(~from[i]);
    return inverse;
}

// Compares a fixed-size text field, cut at FieldTextLength, with a name, ignoring ASCII case; the
// lengths must match exactly. Example: a field holding "Wave" matches "wave" but not "wav".
bool SameLetters(const char* field, size_t size, const std::string& name) {
    const size_t length = FieldTextLength(field, size);
    if (length != name.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(field[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The profile comes from the request's number cast to unsigned, so a negative number wraps to a
// large value and is refused by the range check. Nothing is forgotten before the read; the check
// compares the selection index that the reconnect reports.
int SelectProfile(CliSession& session, uint32_t profile, CliOutput& output, std::string& error) {
    auto& profiles = session.Members().state.profileIndex;
    if (profile >= profiles.Count())
        throw UsageError("profile " + std::to_string(profile) + " does not exist; the keyboard has " +
                         std::to_string(profiles.Count()));
    profiles.Select(profile, 0, false, false);
    const int verified = Verify(session, {[](ToolMembers&) {}, [profile](ToolMembers& m) {
        const auto& p = m.state.profileIndex;
        return p.SelectionIndex() == profile ? std::string()
                                             : NotTaken("profile " + std::to_string(p.SelectionIndex()) + " is active");
    }}, error);
    if (verified == kExitDone) output.Line("profile " + std::to_string(profile) + " is active");
    return verified;
}

int SelectMode(CliSession& session, const CommandRequest& request, CliOutput& output, std::string& error) {
    auto& modes = session.Members().state.modeAttr;
    uint32_t mode = static_cast<uint32_t>(request.number);
    // A negative number means the mode was given by name. mode stays at Count() as the not-found
    // mark, and the loop condition stops at the first mode whose name matches, ignoring case.
    if (request.number < 0) {
        mode = modes.Count();
        for (uint32_t m = 0; m < modes.Count() && mode == modes.Count(); ++m)
            if (SameLetters(modes.At(m).name, sizeof modes.At(m).name, request.name)) mode = m;
        if (mode == modes.Count()) throw UsageError("unknown mode \"" + request.name + "\"");
    } else if (mode >= modes.Count()) {
        throw UsageError("mode " + std::to_string(mode) + " does not exist; the keyboard has " +
                         std::to_string(modes.Count()));
    }
    modes.Select(mode, 1, true, false);
    const int verified = Verify(session, {[](ToolMembers&) {}, [mode](ToolMembers& m) {
        const auto& a = m.state.modeAttr;
        return a.SelectionIndex() == mode ? std::string()
                                          : NotTaken("mode " + std::to_string(a.SelectionIndex()) + " is selected");
    }}, error);
    if (verified == kExitDone) output.Line("mode " + std::to_string(mode) + " is selected");
    return verified;
}

// The slot is not range-checked here. Forget sets it to -1, so only a read that reports the slot
// again can pass.
int SelectSlot(CliSession& session, int slot, CliOutput& output, std::string& error) {
    session.Members().slot.SetCurrent(slot, 0, false, false);
    const int verified = Verify(session, {[](ToolMembers& m) { m.slot.Current() = -1; }, [slot](ToolMembers& m) {
        return m.slot.Current() == slot ? std::string()
                                        : NotTaken("custom slot " + std::to_string(m.slot.Current()) + " is selected");
    }}, error);
    if (verified == kExitDone) output.Line("custom slot " + std::to_string(slot) + " is selected");
    return verified;
}

// Starts from the register as last read, changes only the fields that the edit names, and stores
// it back. A random colour is refused when no mode is selected (the index is out of range) or when
// the selected mode lacks the flag. A given colour is applied after the random setting and turns
// it off, so asking for both leaves random off.
int EditRegister(CliSession& session, const RegisterEdit& edit, CliOutput& output, std::string& error) {
    KeyboardStateSet& state = session.Members().state;
    if (edit.randomColour) {
        const uint32_t m = state.modeAttr.SelectionIndex();
        if (m >= state.modeAttr.Count() || !(state.modeAttr.At(m).flags & kModeRandomColour))
            throw UsageError("the selected mode offers no random colour");
    }
    _reg_mode_t reg = state.selectingKeys.Current();
    if (edit.speed) reg.SetSpeed(*edit.speed);
    if (edit.fgBrightness) reg.fgBrightness = *edit.fgBrightness;
    if (edit.bgBrightness) reg.bgBrightness = *edit.bgBrightness;
    if (edit.direction) reg.SetDirection(*edit.direction);
    if (edit.randomColour) reg.SetRandom(true);
    if (edit.colour) {
        reg.SetRandom(false);
        std::copy(edit.colour->begin(), edit.colour->end(), reg.fg);
    }
    if (edit.bgColour) std::copy(edit.bgColour->begin(), edit.bgColour->end(), reg.bg);
    state.selectingKeys.Current() = reg;
    state.selectingKeys.NotifyPeers(0, false);
    // Forget writes the bitwise inverse, so a read that fails to refresh the register cannot match
    // reg.
    const int verified = Verify(session, {[reg](ToolMembers& m) { m.state.selectingKeys.Current() = Inverse(reg); },
                                          [reg](ToolMembers& m) {
        return m.state.selectingKeys.Current() == reg ? std::string() : NotTaken("the mode's settings differ");
    }}, error);
    if (verified == kExitDone) output.Line("mode settings stored");
    return verified;
}

// Each listed key is set to the one colour. A key listed twice is set twice and counted twice in
// the reported number. The check names the first key whose read colour differs.
int Paint(CliSession& session, const CommandRequest& request, CliOutput& output, std::string& error) {
    auto& colours = session.Members().colours;
    for (uint32_t key : request.keys) colours.At(key) = request.colour;
    colours.NotifyPeers(1, false);
    const std::vector<uint32_t> keys = request.keys;
    const rgba_t colour = request.colour;
    const int verified = Verify(session, {[keys, colour](ToolMembers& m) {
        for (uint32_t key : keys) m.colours.At(key) = Inverse(colour);
    }, [keys, colour](ToolMembers& m) {
        for (uint32_t key : keys)
            if (!(m.colours.At(key) == colour)) return NotTaken("key " + std::to_string(key) + " has another colour");
        return std::string();
    }}, error);
    if (verified == kExitDone) output.Line(std::to_string(keys.size()) + " keys painted");
    return verified;
}

// Unlike the other commands, this one first checks the code word that the keyboard published once
// the request was delivered. Its type must equal the low four bits of the request's type, or the
// keyboard refused; for macro types the message asks whether a macro slot is free. Only after that
// does the usual verification run.
int Assign(CliSession& session, const macrokey_pack_t& built, CliOutput& output, std::string& error) {
    ToolMembers& members = session.Members();
    members.request.Current() = built;
    // Forced, so that a request equal to the last one still goes out.
    members.request.NotifyAll(1, true);
    WaitUntilChangesDelivered();
    const uint32_t key = built.keyIndex;
    const uint16_t type = built.type & 0xF;
    const macro_code_t published = members.keyCodes.At(key);
    if (published.Type() != type) {
        error = NotTaken("key " + std::to_string(key) + " holds type " + std::to_string(published.Type()) +
                         (type >= 3 ? " (is a macro slot free?)" : ""));
        return kExitNotTaken;
    }
    // For types below 3 the word is the type in the top four bits over the 12-bit key code; for
    // macro types the word the keyboard chose is taken as it stands. Example: type 2 with key code
    // 0x04 gives 0x2004.
    const uint16_t expected = type < 3 ? static_cast<uint16_t>(type << 12 | (built.keyCode & 0x0FFF)) : published.word;
    const int verified = Verify(session, {[key, expected](ToolMembers& m) {
        m.keyCodes.At(key).word = static_cast<uint16_t>(~expected);
    }, [key, expected](ToolMembers& m) {
        return m.keyCodes.At(key).word == expected ? std::string()
                                                   : NotTaken("key " + std::to_string(key) + " holds another word");
    }}, error);
    if (verified == kExitDone) {
        // "0x" and four hex digits plus the end zero need seven of the eight chars; a 16-bit value
        // never has more digits.
        char word[8];
        std::snprintf(word, sizeof word, "0x%04x", expected);
        output.Line("key " + std::to_string(key) + " assigned: " + word);
    }
    return verified;
}

// Asks for the reset by writing -1 to the member and notifying.
int FactoryReset(CliSession& session, CliOutput& output, std::string& error) {
    auto& reset = session.Members().state.factoryReset;
    reset.Current() = -1;
    reset.NotifyPeers(0, true);
    // What the factory settings are is the keyboard's own business: the check
    // is that it can be read whole again afterwards.
    const int verified = Verify(session, {[](ToolMembers&) {}, [](ToolMembers&) { return std::string(); }}, error);
    if (verified == kExitDone) output.Line("factory settings restored");
    return verified;
}

// The names "names WHAT" prints, in the order the program keeps them; a key
// the table lists twice is named once.
std::vector<std::wstring> NameList(const std::string& what, AppConfig& config,
                                   const std::list<MacroRecordGroup>& groups) {
    // Names are kept in first-seen order by a linear search; empty names and repeats are skipped.
    // Any word other than the four listed falls to the last branch and names the macro groups.
    std::vector<std::wstring> names;
    const auto add = [&names](const std::wstring& name) {
        if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
    };
    if (what == "positions") {
        // paint's list is split at commas, so the comma key goes by its number.
        for (uint32_t position = 0; position < kKeyColourCount; ++position)
            if (KeyPositionName(position).find(L',') == std::wstring::npos) add(KeyPositionName(position));
    } else if (what == "keys") {
        for (const KeyEntry& key : KeyTableEntries()) add(key.name);
    } else if (what == "functions") {
        for (uint32_t i = 0; i < config.funcKeys.Count(); ++i) add(config.funcKeys.At(i).name);
    } else if (what == "combos") {
        for (uint32_t i = 0; i < config.combKeys.Count(); ++i) add(config.combKeys.At(i).name);
    } else {
        for (const MacroRecordGroup& group : groups) add(group.info.Current().name);
    }
    return names;
}

// The groups of the library that names names, in library order; all without
// names.
std::list<MacroRecordGroup> ChosenGroups(const std::list<MacroRecordGroup>& library,
                                         const std::vector<std::string>& names) {
    // Each name must match a group exactly; the first unknown one throws UsageError. The result
    // follows library order, not the order of the names. A name given twice still yields its group
    // once, and every group sharing a matched name is chosen.
    if (names.empty()) return library;
    std::vector<std::wstring> wanted;
    for (const std::string& name : names) {
        const std::wstring wide = CodePageToWide(name.data(), name.size(), 4096);
        const auto named = [&wide](const MacroRecordGroup& group) { return group.info.Current().name == wide; };
        if (std::ranges::none_of(library, named)) throw UsageError("unknown macro group \"" + name + "\"");
        wanted.push_back(wide);
    }
    std::list<MacroRecordGroup> chosen;
    for (const MacroRecordGroup& group : library)
        if (std::ranges::find(wanted, group.info.Current().name) != wanted.end()) chosen.push_back(group);
    return chosen;
}

int ExportGroups(const std::list<MacroRecordGroup>& library, const CommandRequest& request, CliOutput& output,
                 std::string& error) {
    std::list<MacroRecordGroup> chosen = ChosenGroups(library, request.groupNames);
    // Every name given was found, so this can only happen when the library holds no groups at all.
    if (chosen.empty()) {
        error = "the macro library holds no groups to export";
        return kExitNotTaken;
    }
    // kStandardStream sends the file's text to the output instead of a file; nothing else is
    // printed then.
    if (request.groupFile == kStandardStream) {
        if (output.Write(MacroGroupFileText(chosen))) return kExitDone;
        error = "the standard output could not be written";
        return kExitNotTaken;
    }
    std::string reason;
    if (!WriteMacroGroupFile(request.groupFile, chosen, reason)) {
        error = request.groupFile + " cannot be written: " + reason;
        return kExitNotTaken;
    }
    if (output.Json()) {
        // As the file holds them: on no slot.
        for (MacroRecordGroup& group : chosen) group.info.Current().id = -1;
        output.Macros(chosen);
    } else {
        output.Line(std::to_string(chosen.size()) + " macro group" + (chosen.size() == 1 ? "" : "s") +
                    " exported to " + request.groupFile);
    }
    return kExitDone;
}

// The message of the library's last failed save; empty when it is saved.
std::string SaveFailure(const MacroLibrary& library) {
    const std::string reason = library.SaveFailureReason();
    return reason.empty() ? reason : library.FilePath() + " cannot be written: " + reason;
}

// Reads the groups from standard input or from a file; a failed read or parse returns kExitUsage.
// The groups are appended and notified, and the call waits for delivery so that the save has been
// tried before its failure is checked.
int ImportGroups(ShapeList<MacroRecordGroup, 1>& library, const MacroLibrary& saved, const std::string& file,
                 CliOutput& output, std::string& error) {
    std::list<MacroRecordGroup> read;
    std::string reason;
    const bool standardInput = file == kStandardStream;
    const std::string shown = standardInput ? "the standard input" : file;
    std::string bytes;
    // Standard input is read whole, up to kLargestSharedFile, and then parsed; a file is read and
    // parsed in one call.
    if (standardInput ? !ReadStandardInput(bytes, reason, kLargestSharedFile) || !ParseMacroGroupFile(bytes, read, reason)
                      : !ReadMacroGroupFile(file, read, reason)) {
        error = shown + " cannot be imported: " + reason;
        return kExitUsage;
    }
    AppendImportedGroups(library.Current(), read);
    library.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
    error = SaveFailure(saved);
    if (!error.empty()) return kExitNotTaken;
    // The reported groups are the last read.size() groups of the library after the append.
    const std::list<MacroRecordGroup> imported(std::prev(library.Current().end(), static_cast<long>(read.size())),
                                               library.Current().end());
    if (output.Json()) {
        output.Macros(imported);
        return kExitDone;
    }
    std::string names;
    for (const MacroRecordGroup& group : imported)
        names += (names.empty() ? "\"" : ", \"") + ShownText(group.info.Current().name) + '"';
    output.Line(std::to_string(imported.size()) + " macro group" + (imported.size() == 1 ? "" : "s") +
                " imported from " + shown + ": " + names);
    return kExitDone;
}

// Why the command cannot run with the library as it is, given its messages;
// empty when it may. A command that needs what the library holds stops when
// it was not read whole; an import, which adds to what could be read, stops
// when nothing can be saved.
std::string LibraryRefusal(const MacroLibrary& library, const CommandRequest& request, const std::string& blocked,
                           const std::string& damaged) {
    // Example: listing macros from a damaged file returns damaged, while an import from the same
    // file, with saving allowed, may run. When saving is blocked but the file was read, commands
    // that only need the library run; an import is refused whenever saving is blocked.
    const bool importing = request.command == "macros" && request.macros == MacrosAction::Import;
    const bool needsLibrary = (request.command == "macros" && !importing) ||
                              (request.command == "assign" && request.assign == AssignWhat::Macro) ||
                              (request.command == "names" && request.name == "macros");
    if (needsLibrary && !damaged.empty()) return damaged;
    if (needsLibrary && library.SaveBlocked() && !library.ReadButBlocked()) return blocked;
    return importing && library.SaveBlocked() ? blocked : std::string();
}

// The command itself, once the session is connected.
int RunOnKeyboard(CliSession& session, const CommandRequest& request, const macrokey_pack_t& assignment,
                  const std::optional<KeyboardSetup>& setup, CliOutput& output, std::string& error) {
    // Any command name not matched here ends in a factory reset. For "restore", setup must have
    // been filled by the caller.
    const std::string& c = request.command;
    if (c == "backup") return RunBackup(session, request, output, error);
    if (c == "restore") return RunRestore(session, *setup, request.dryRun, output, error);
    if (c == "info") {
        output.Info(session.Members(), session.Logic().MacroSlotCapacity());
        return kExitDone;
    }
    if (c == "keys") {
        output.Keys(session.Members());
        return kExitDone;
    }
    if (c == "watch") return RunWatch(session, output);
    if (c == "profile") return SelectProfile(session, static_cast<uint32_t>(request.number), output, error);
    if (c == "mode") return SelectMode(session, request, output, error);
    if (c == "slot") return SelectSlot(session, request.number, output, error);
    if (c == "set") return EditRegister(session, request.edit, output, error);
    if (c == "paint") return Paint(session, request, output, error);
    if (c == "assign") return Assign(session, assignment, output, error);
    return FactoryReset(session, output, error);
}

}  // namespace

// "paths" needs neither the session nor the library, so it is answered before anything is opened.
int RunCommand(const CommandRequest& request, const GlobalOptions& options, const FileLocations& where,
               CliOutput& output, std::string& error) {
    if (request.command == "paths") {
        output.Paths(where);
        return kExitDone;
    }
    // A file that must not be written is refused before anything is read.
    const std::string written = request.command == "backup" ? request.file
                                 : request.macros == MacrosAction::Export ? request.groupFile
                                                                          : std::string();
    // An empty name, when nothing is written, and the standard stream skip the check. When
    // simulating, the state file counts among the program's own files.
    if (!written.empty() && written != kStandardStream) {
        const std::string refusal =
            SaveRefusal(written, OwnFilesOf(where, options.simulate ? options.stateFile : std::string()));
        if (!refusal.empty()) {
            error = written + " cannot be written: " + refusal;
            return kExitUsage;
        }
    }
    CliSession session(options, where);
    MacroLibrary& library = session.Library();
    // A dry-run restore stops the library's saving before the session connects, so nothing the run
    // does is saved.
    if (request.command == "restore" && request.dryRun) library.StopSaving();
    const std::string path = library.FilePath();
    // The message says "written" when the file was read but cannot be saved, and "read" when it
    // could not be read at all.
    const std::string blocked = !library.SaveBlocked() ? std::string()
                                : library.ReadButBlocked() ? path + " cannot be written: " + library.SaveBlockedReason()
                                                           : path + " cannot be read: " + library.SaveBlockedReason();
    const std::string damaged = library.FileDamaged() ? path + " cannot be read: " + library.DamageReason() : std::string();
    error = LibraryRefusal(library, request, blocked, damaged);
    if (!error.empty()) return kExitNotTaken;
    // A damaged file is kept beside before it is written, so the work goes on;
    // said at once, as watch runs until it is stopped.
    if (!damaged.empty() && !library.SaveBlocked())
        std::fprintf(stderr, "keylumectl: %s; it is kept as %s.bad before it is written\n", damaged.c_str(),
                     path.c_str());
    // Macros and names are served from the library as read from its file, before any connection to
    // the keyboard.
    if (request.command == "macros") {
        auto& groups = session.Members().library;
        if (request.macros == MacrosAction::Export) return ExportGroups(groups.Current(), request, output, error);
        if (request.macros == MacrosAction::Import)
            return ImportGroups(groups, library, request.groupFile, output, error);
        output.Macros(groups.Current());
        return kExitDone;
    }
    if (request.command == "names") {
        output.Names(NameList(request.name, session.Config(), session.Members().library.Current()));
        return kExitDone;
    }
    macrokey_pack_t assignment;
    if (request.command == "assign") {
        // Starts from the request the session holds, so the fields the choice does not set keep
        // their values. A UsageError passes out to the caller; only MacroRefused becomes an exit
        // code here.
        assignment = session.Members().request.Current();
        try {
            BuildAssignment(request, session.Config(), session.Members().library.Current(), assignment);
        } catch (const MacroRefused& refused) {
            error = refused.what();
            return kExitUsage;
        }
    }
    // A file that cannot be restored is refused before the keyboard is touched.
    std::optional<KeyboardSetup> setup;
    if (request.command == "restore") {
        setup = ReadSetupFile(request.file, session.Config(), error);
        if (!setup) return kExitUsage;
    }

    const int connected = session.Connect(error);
    if (connected != kExitDone) return connected;
    // The connection imported the keyboard's macros, which a blocked library
    // does not save; said at once, as watch runs until it is stopped.
    if (library.SaveBlocked())
        std::fprintf(stderr, "keylumectl: macros will not be saved: %s\n", blocked.c_str());
    int exit = RunOnKeyboard(session, request, assignment, setup, output, error);
    // Even a successful command fails overall while saving is blocked, because the macros imported
    // on connecting are not kept.
    if (library.SaveBlocked() && exit == kExitDone) exit = kExitNotTaken;
    // The connection's import or the command itself changed the library, or
    // the virtual keyboard's memory.
    for (const std::string& notSaved : {SaveFailure(library), session.StateFileFailure()}) {
        if (notSaved.empty() || notSaved == error) continue;
        if (exit == kExitDone) {
            error = notSaved;
            exit = kExitNotTaken;
        } else {
            std::fprintf(stderr, "keylumectl: %s\n", notSaved.c_str());
        }
    }
    return exit;
}
