// Argument checks of every command; nothing here needs the keyboard.
#include "cli/CliCommands.h"
#include "cli/CliText.h"
#include "cli/KeyPositions.h"
#include "keyboard/CodePage.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string_view>

namespace {

// The only lists "names" accepts.
constexpr std::string_view kNameLists[] = {"positions", "keys", "functions", "combos", "macros"};
// 13 + 2 = 15, the largest four-bit value.
constexpr int kMaxPlayMode = 13;  // play mode n is sent as type n + 2, which must fit in four bits

// Requires an exact count, e.g. "profile 1 2" fails with "profile takes 1 argument, got 2".
void ExpectArguments(const Invocation& call, size_t count) {
    if (call.arguments.size() != count)
        throw UsageError(call.command + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
                         ", got " + std::to_string(call.arguments.size()));
}

std::array<uint8_t, 3> Colour(const std::string& text, const std::string& what) {
    std::array<uint8_t, 3> rgb{};
    if (!ParseColour(text, rgb.data())) throw UsageError(what + " must be RRGGBB, not \"" + text + "\"");
    return rgb;
}

void ParseSetField(const std::string& argument, RegisterEdit& edit) {
    // Splits at the first '=', so a value may itself contain '='.
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) throw UsageError("expected FIELD=VALUE, got \"" + argument + "\"");
    const std::string field = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    if (field == "speed") {
        edit.speed = static_cast<uint8_t>(ParseNumber(value, 0, 15, "speed"));
    } else if (field == "fg-brightness") {
        edit.fgBrightness = static_cast<uint8_t>(ParseNumber(value, 0, 255, "fg-brightness"));
    } else if (field == "bg-brightness") {
        edit.bgBrightness = static_cast<uint8_t>(ParseNumber(value, 0, 255, "bg-brightness"));
    } else if (field == "direction") {
        const char* const names[] = {"right", "left", "top", "bottom"};
        for (uint8_t d = 0; d < 4; ++d)
            if (value == names[d]) edit.direction = d;
        // The optional stays empty only when no name matched, which is how an unknown direction is
        // detected.
        if (!edit.direction) throw UsageError("direction must be right, left, top or bottom, not \"" + value + "\"");
    } else if (field == "color") {
        // "random" sets randomColour and leaves colour unset. Any other value must be RRGGBB.
        edit.randomColour = value == "random";
        if (!edit.randomColour) edit.colour = Colour(value, "color");
    } else if (field == "bg-color") {
        edit.bgColour = Colour(value, "bg-color");
    } else {
        throw UsageError("unknown field \"" + field + "\"");
    }
}

std::vector<uint32_t> PaintKeys(const std::string& list) {
    std::vector<uint32_t> keys;
    // "all" selects every position from 0 to kKeyColourCount - 1.
    if (list == "all") {
        for (uint32_t k = 0; k < kKeyColourCount; ++k) keys.push_back(k);
        return keys;
    }
    std::stringstream items(list);
    std::string item;
    // Items are split at commas. An all-digit item is a position bounded by kKeyColourCount;
    // anything else, including an empty item as in "1,,2", is looked up as a key name. Repeated
    // keys are kept.
    while (std::getline(items, item, ',')) {
        if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos) {
            keys.push_back(static_cast<uint32_t>(ParseNumber(item, 0, kKeyColourCount - 1, "key position")));
            continue;
        }
        const std::optional<uint32_t> position = FindKeyPosition(CodePageToWide(item.data(), item.size(), 256));
        if (!position || *position >= kKeyColourCount) throw UsageError("unknown key \"" + item + "\"");
        keys.push_back(*position);
    }
    // Reached when the list yields no items at all, e.g. an empty argument.
    if (keys.empty()) throw UsageError("no keys given");
    return keys;
}

void ParseAssign(const Invocation& call, CommandRequest& request) {
    const std::vector<std::string>& a = call.arguments;
    if (a.empty()) throw UsageError("assign needs a key position");
    // The position is bounded by kKeyCodeCount, not by kKeyColourCount as for paint.
    request.number = ParseNumber(a[0], 0, kKeyCodeCount - 1, "key position");
    int choices = 0;
    bool playMode = false;
    for (size_t i = 1; i < a.size(); ++i) {
        const bool takesName = a[i] == "--key" || a[i] == "--function" || a[i] == "--combo" || a[i] == "--macro";
        // This check runs before any a[++i], so taking a value never reads past the end.
        if ((takesName || a[i] == "--play-mode") && i + 1 >= a.size()) throw UsageError(a[i] + " needs a value");
        if (a[i] == "--play-mode") {
            // --play-mode is not counted as a choice, so it may stand before or after --macro.
            request.playMode = ParseNumber(a[++i], 0, kMaxPlayMode, "play mode");
            playMode = true;
            continue;
        }
        if (a[i] == "--default") {
            request.assign = AssignWhat::Default;
        } else if (takesName) {
            request.assign = a[i] == "--key"        ? AssignWhat::Key
                             : a[i] == "--function" ? AssignWhat::Function
                             : a[i] == "--combo"    ? AssignWhat::Combination
                                                    : AssignWhat::Macro;
            request.name = a[++i];
        } else {
            throw UsageError("unexpected argument \"" + a[i] + "\"");
        }
        // Every choice counts, so even a repeat such as "--default --default" fails the
        // exactly-one check.
        ++choices;
    }
    if (choices != 1)
        throw UsageError("assign needs exactly one of --key, --function, --combo, --macro, --default");
    // Checked after the loop, so the relative order of the two options does not matter.
    if (playMode && request.assign != AssignWhat::Macro) throw UsageError("--play-mode goes with --macro");
}

void ParseMacros(const Invocation& call, CommandRequest& request) {
    const std::vector<std::string>& a = call.arguments;
    if (a.empty()) return;
    if (a[0] != "--export" && a[0] != "--import") throw UsageError("unexpected argument \"" + a[0] + "\"");
    // A file starting with "-" is taken as a misplaced option, except "-" itself, which means
    // standard output or input.
    if (a.size() < 2 || a[1].empty() || (a[1].starts_with("-") && a[1] != kStandardStream))
        throw UsageError(a[0] + " needs a file");
    request.groupFile = a[1];
    // Only words after the file are searched; a[0] is already one of the two.
    if (std::ranges::any_of(a.begin() + 2, a.end(),
                            [](const std::string& word) { return word == "--export" || word == "--import"; }))
        throw UsageError("macros takes either --import or --export, not both");
    if (a[0] == "--import") {
        if (a.size() > 2) throw UsageError("--import takes one file, not group names");
        request.macros = MacrosAction::Import;
    } else {
        request.macros = MacrosAction::Export;
        // The remaining words name the groups to export; none means all groups.
        request.groupNames.assign(a.begin() + 2, a.end());
    }
}

}  // namespace

CommandRequest ParseCommand(const Invocation& call) {
    // Unknown commands fail before any of their arguments are looked at.
    if (!IsKnownCommand(call.command)) throw UsageError("unknown command \"" + call.command + "\"");
    CommandRequest request;
    request.command = call.command;
    const std::string& c = call.command;
    if (c == "info" || c == "keys" || c == "watch" || c == "paths") {
        ExpectArguments(call, 0);
    } else if (c == "macros") {
        ParseMacros(call, request);
    } else if (c == "profile" || c == "slot") {
        ExpectArguments(call, 1);
        request.number = ParseNumber(call.arguments[0], 0, 255, c == "slot" ? "slot" : "profile");
    } else if (c == "mode") {
        ExpectArguments(call, 1);
        const std::string& mode = call.arguments[0];
        // An all-digit argument is a mode number. Anything else is kept as a name, which
        // RunCommand resolves.
        if (!mode.empty() && mode.find_first_not_of("0123456789") == std::string::npos)
            request.number = ParseNumber(mode, 0, 255, "mode");
        else
            request.name = mode;
    } else if (c == "set") {
        if (call.arguments.empty()) throw UsageError("set needs at least one FIELD=VALUE");
        for (const std::string& argument : call.arguments) ParseSetField(argument, request.edit);
    } else if (c == "paint") {
        ExpectArguments(call, 2);
        request.keys = PaintKeys(call.arguments[0]);
        const std::array<uint8_t, 3> rgb = Colour(call.arguments[1], "colour");
        // Alpha is always 0xFF.
        request.colour = rgba_t{rgb[0], rgb[1], rgb[2], 0xFF};
    } else if (c == "assign") {
        ParseAssign(call, request);
    } else if (c == "names") {
        ExpectArguments(call, 1);
        request.name = call.arguments[0];
        if (std::ranges::find(kNameLists, request.name) == std::end(kNameLists))
            throw UsageError("names lists positions, keys, functions, combos or macros, not \"" + request.name + "\"");
    } else if (c == "backup") {
        ExpectArguments(call, 1);
        request.file = call.arguments[0];
        if (request.file.empty()) throw UsageError("backup needs a file");
    } else if (c == "restore") {
        // Arguments may come in any order. The first non-dash word, or "-", is the file; a second
        // such word is rejected.
        for (const std::string& argument : call.arguments) {
            if (argument == "--dry-run") request.dryRun = true;
            else if (argument.empty()) throw UsageError("restore needs a setup file");
            else if (request.file.empty() && (argument[0] != '-' || argument == kStandardStream)) request.file = argument;
            else throw UsageError("unexpected argument \"" + argument + "\"");
        }
        if (request.file.empty()) throw UsageError("restore needs a setup file");
    } else if (c == "reset") {
        // Requires exactly one argument, "--yes".
        if (call.arguments != std::vector<std::string>{"--yes"}) throw UsageError("reset needs --yes");
    }
    return request;
}
