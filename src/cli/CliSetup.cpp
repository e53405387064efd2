/*
 * Runs the backup and restore commands. ReadSetupFile loads a setup from a file or the standard
 * input, bounded by kLargestSharedFile, and parses it with SetupFromXml. RunBackup reads the whole
 * keyboard through the logic, turns it into XML, and writes it either to the standard output or
 * through a FileReplacer, then prints a summary. RunRestore hands the setup to a SetupRestorer and
 * prints every change and left-out part. The unnamed-namespace helpers give each change and
 * left-out part a text form and a JSON form. Results are kExitDone or kExitNotTaken, with the
 * message in error.
 */
#include "cli/CliSetup.h"

#include "cli/StandardOutput.h"
#include "config/SavingFiles.h"
#include "keyboard/SetupRestore.h"
#include "macro/FileReplacer.h"

#include <cstdio>

namespace {

// At least four hex digits with the prefix; for example 0x2c gives "0x002c".
std::string Hex4(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// Imports the macro under a throwaway id of 0 only to read its name; macro must index file.macros.
std::wstring MacroName(const KeyboardSetup& file, uint32_t macro) {
    return ImportedMacroGroup(file.macros[macro], 0).info.Current().name;
}

std::string ChangeText(const SetupChange& c, const KeyboardSetup& file) {
    using Kind = SetupChange::Kind;
    // Built once, because both key cases start with it.
    const std::string key = "key " + std::to_string(c.key);
    switch (c.kind) {
    case Kind::Register:
        return "profile " + std::to_string(c.profile) + " mode " + std::to_string(c.mode) + ": settings";
    case Kind::SelectedMode:
        return "profile " + std::to_string(c.profile) + ": selected mode " + std::to_string(c.mode);
    case Kind::ActiveProfile: return "active profile " + std::to_string(c.profile);
    case Kind::SlotColours:
        return "custom slot " + std::to_string(c.slot) + ": colours of " + std::to_string(c.keys) + " keys";
    case Kind::CustomSlot: return "custom slot " + std::to_string(c.slot) + " selected";
    // A word of 0 means the key's own function; any other word is shown raw, for example "key 12:
    // 0x0105".
    case Kind::Key: return key + ": " + (c.word == 0 ? std::string("own function") : Hex4(c.word));
    case Kind::KeyMacro:
        // The type is the word's top four bits: 0x3004 >> 12 gives 3.
        return key + ": macro \"" + ShownText(MacroName(file, c.macro)) + "\" (type " + std::to_string(c.word >> 12) +
               ")";
    }
    return {};
}

std::string ChangeJson(const SetupChange& c, const KeyboardSetup& file) {
    using Kind = SetupChange::Kind;
    // Each field starts with its own comma, so it can follow the leading "change" field; for
    // example number("slot", 2) gives ,"slot":2.
    const auto number = [](const char* name, uint32_t value) {
        return std::string(",\"") + name + "\":" + std::to_string(value);
    };
    switch (c.kind) {
    case Kind::Register:
        return "{\"change\":\"register\"" + number("profile", c.profile) + number("mode", c.mode) + "}";
    case Kind::SelectedMode:
        return "{\"change\":\"selectedMode\"" + number("profile", c.profile) + number("mode", c.mode) + "}";
    case Kind::ActiveProfile: return "{\"change\":\"activeProfile\"" + number("profile", c.profile) + "}";
    case Kind::SlotColours:
        return "{\"change\":\"slotColours\"" + number("slot", c.slot) + number("keys", c.keys) + "}";
    case Kind::CustomSlot: return "{\"change\":\"customSlot\"" + number("slot", c.slot) + "}";
    case Kind::Key: return "{\"change\":\"key\"" + number("position", c.key) + number("word", c.word) + "}";
    case Kind::KeyMacro:
        return "{\"change\":\"macro\"" + number("position", c.key) +
               ",\"name\":" + JsonQuoted(CodePageText(MacroName(file, c.macro))) + number("type", c.word >> 12u) +
               "}";
    }
    return {};
}

std::string Keys(const std::vector<uint32_t>& keys, const char* separator) {
    std::string text;
    // The separator goes before every element but the first: {3, 7, 9} with ", " gives "3, 7, 9".
    for (size_t i = 0; i < keys.size(); ++i) text += (i ? separator : "") + std::to_string(keys[i]);
    return text;
}

std::string LeftOutText(const SetupLeftOut& part) {
    switch (part.kind) {
    case SetupLeftOut::Kind::Profile:
        return "left out: profile " + std::to_string(part.number) + " (the keyboard has none)";
    case SetupLeftOut::Kind::Mode: return "left out: mode " + std::to_string(part.number) + " (the keyboard has none)";
    case SetupLeftOut::Kind::Slot:
        return "left out: custom slot " + std::to_string(part.number) + " (the keyboard has none)";
    case SetupLeftOut::Kind::Macro:
        // An empty key list means the macro was left out because no key plays it, not for lack of
        // a slot.
        if (part.keys.empty()) return "left out: macro \"" + ShownText(part.name) + "\" (no key plays it)";
        // Singular or plural follows the key count: keys {5} gives "on key 5 ... the key gets its
        // own function".
        return "left out: macro \"" + ShownText(part.name) + "\" on key" + (part.keys.size() > 1 ? "s " : " ") +
               Keys(part.keys, ", ") + " (no free macro slot; the key" +
               (part.keys.size() > 1 ? "s get their" : " gets its") + " own function)";
    }
    return {};
}

std::string LeftOutJson(const SetupLeftOut& part) {
    // Indexed by the enum's value, so this order must match the order of SetupLeftOut::Kind.
    const char* const parts[] = {"profile", "mode", "slot", "macro"};
    std::string json = std::string("{\"part\":\"") + parts[static_cast<int>(part.kind)] + "\"";
    // Profiles, modes and slots carry a number; only a macro carries a name and its key list.
    if (part.kind != SetupLeftOut::Kind::Macro) return json + ",\"number\":" + std::to_string(part.number) + "}";
    return json + ",\"name\":" + JsonQuoted(CodePageText(part.name)) + ",\"keys\":[" + Keys(part.keys, ",") + "]}";
}

}  // namespace

std::optional<KeyboardSetup> ReadSetupFile(const std::string& path, AppConfig& config, std::string& error) {
    std::string contents;
    const bool standardInput = path == kStandardStream;
    const std::string shown = standardInput ? "the standard input" : path;
    std::string reason;
    // Starts as a success, so a successful standard-input read leaves it that way.
    FileReadResult read{FileReadResult::Outcome::Read, {}};
    if (standardInput && !ReadStandardInput(contents, reason, kLargestSharedFile)) read = {FileReadResult::Outcome::Failed, reason};
    if (!standardInput) read = ReadWholeFile(path, contents, kLargestSharedFile);
    if (!read) {
        error = shown +
                " cannot be read: " + (read.outcome == FileReadResult::Outcome::Missing ? "no such file" : read.reason);
        return std::nullopt;
    }
    std::optional<KeyboardSetup> setup = SetupFromXml(contents, &config, reason);
    if (!setup) error = shown + " is not restored: " + reason;
    return setup;
}

int RunBackup(CliSession& session, const CommandRequest& request, CliOutput& output, std::string& error) {
    KeyboardSetup setup;
    std::string failure;
    // The whole setup is read before anything is written, so a failed read leaves the target file
    // untouched.
    if (!ReadKeyboardSetup(session.Logic(), setup, failure)) {
        error = "the keyboard could not be read: " + failure;
        return kExitNotTaken;
    }
    const std::string text = SetupToXml(setup, &session.Config());
    // Standard output carries the file itself, and nothing else.
    if (request.file == kStandardStream) {
        if (output.Write(text)) return kExitDone;
        error = "the standard output could not be written";
        return kExitNotTaken;
    }
    FileReplacer replacer;
    if (!replacer.Replace(request.file, text)) {
        error = request.file + " could not be written: " + replacer.FailureReason();
        return kExitNotTaken;
    }
    size_t keys = 0;
    // Counts only keys that are present and have a non-zero word, so keys left on their own
    // function are not "assigned".
    for (const std::optional<SetupKey>& key : setup.keys) keys += key && key->word.word != 0 ? 1 : 0;
    if (output.Json()) {
        output.Line("{\"file\":" + JsonQuoted(request.file) + ",\"profiles\":" + std::to_string(setup.profiles.size()) +
                    ",\"modes\":" + std::to_string(setup.modes.size()) + ",\"customSlots\":" +
                    std::to_string(setup.customSlots.size()) + ",\"assignedKeys\":" + std::to_string(keys) +
                    ",\"macros\":" + std::to_string(setup.macros.size()) + "}");
    } else {
        output.Line("keyboard setup saved to " + request.file + ": " + std::to_string(setup.profiles.size()) +
                    " profiles, " + std::to_string(setup.modes.size()) + " modes, " +
                    std::to_string(setup.customSlots.size()) + " custom slots, " + std::to_string(keys) +
                    " assigned keys, " + std::to_string(setup.macros.size()) + " macros");
    }
    return kExitDone;
}

int RunRestore(CliSession& session, const KeyboardSetup& file, bool dryRun, CliOutput& output, std::string& error) {
    SetupRestorer restorer(session.Logic(), session.Members());
    const SetupOutcome outcome = restorer.Restore(file, {.dryRun = dryRun, .progress = {}});
    // A failure before any change only reports the error. A failure after some changes still lists
    // them and returns kExitNotTaken below.
    if (!outcome.succeeded && outcome.changes.empty()) {
        error = outcome.failure;
        return kExitNotTaken;
    }
    if (output.Json()) {
        std::string json = std::string("{\"dryRun\":") + (dryRun ? "true" : "false") + ",\"changes\":[";
        for (size_t i = 0; i < outcome.changes.size(); ++i)
            json += (i ? "," : "") + ChangeJson(outcome.changes[i], file);
        json += "],\"leftOut\":[";
        for (size_t i = 0; i < outcome.leftOut.size(); ++i) json += (i ? "," : "") + LeftOutJson(outcome.leftOut[i]);
        output.Line(json + "],\"written\":" + std::to_string(outcome.written) + "}");
    } else {
        for (const SetupChange& change : outcome.changes)
            output.Line((dryRun ? "would change " : "changed ") + ChangeText(change, file));
        for (const SetupLeftOut& part : outcome.leftOut) output.Line(LeftOutText(part));
        // When the restore failed after changes, no summary line is printed; the failure comes
        // through error instead.
        if (outcome.changes.empty())
            output.Line("the keyboard holds this setup already; nothing written");
        else if (dryRun)
            output.Line(std::to_string(outcome.changes.size()) + " changes would be written (dry run)");
        else if (outcome.succeeded)
            output.Line(std::to_string(outcome.written) + " changes written and read back");
    }
    if (outcome.succeeded) return kExitDone;
    error = outcome.failure;
    return kExitNotTaken;
}
