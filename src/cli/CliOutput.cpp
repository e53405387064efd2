/*
 * Formats everything the tool prints. Each public method builds its whole output in one string and
 * hands it to Emit or Line, which write it under the lock and flush, so lines from different
 * threads stay whole. Text meant for a terminal goes through Shown, which turns control characters
 * into \xHH and converts to the system code page within kShownBytes. JSON strings go through
 * JsonString instead. Info and Keys read the tool's members directly, while the watch methods
 * print one event line per call.
 */
#include "cli/CliOutput.h"

#include "cli/KeyPositions.h"
#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"

#include <cstdio>
#include <cwchar>

namespace {

// Indexed by the register's direction. The order matches the names that "set" accepts.
const char* const kDirections[] = {"right", "left", "top", "bottom"};

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        // Only quotes, backslashes and bytes below 0x20 are escaped. Bytes from 0x80 up pass
        // through unchanged, so the JSON carries the code page's bytes.
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + '"';
}

// Keeps only the first FieldTextLength(field, size) bytes of a fixed-size keyboard field.
std::string FieldText(const char* field, size_t size) { return std::string(field, FieldTextLength(field, size)); }

std::string Rgb(const uint8_t* rgb) {
    char text[8];
    // Prints three bytes as six lower-case hex digits, e.g. 255, 128, 0 gives "ff8000", which is
    // the form ParseColour reads.
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

std::string Hex4(uint32_t value) {
    char text[8];
    // Pads to four hex digits, e.g. 10 gives "0x000a".
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The JSON form always prints the fg colour, with "random" as a separate field. The text form
// shows "random" in place of the colour.
std::string RegisterJson(const _reg_mode_t& reg) {
    return "{\"speed\":" + std::to_string(reg.Speed()) + ",\"fgBrightness\":" + std::to_string(reg.fgBrightness) +
           ",\"bgBrightness\":" + std::to_string(reg.bgBrightness) + ",\"direction\":\"" +
           kDirections[reg.Direction()] + "\",\"color\":\"" + Rgb(reg.fg) +
           "\",\"random\":" + (reg.Random() ? "true" : "false") + ",\"bgColor\":\"" + Rgb(reg.bg) + "\"}";
}

std::string RegisterText(const _reg_mode_t& reg) {
    return "speed " + std::to_string(reg.Speed()) + ", fg-brightness " + std::to_string(reg.fgBrightness) +
           ", bg-brightness " + std::to_string(reg.bgBrightness) + ", direction " + kDirections[reg.Direction()] +
           ", color " + (reg.Random() ? "random" : Rgb(reg.fg)) + ", bg-color " + Rgb(reg.bg);
}

// Type 0 keeps the key's own function, types 1 and 2 are a plain code, and type 3 and up is a
// macro. Keys uses the same split for its text rows.
const char* Assigned(const macro_code_t& code) {
    if (code.Type() == 0) return "own";
    return code.Type() < 3 ? "code" : "macro";
}

}  // namespace

namespace {

// The byte cap passed to every code-page conversion here.
constexpr size_t kShownBytes = 4096;

std::string Shown(const std::wstring& text, bool keepLineBreaks) {
    std::wstring shown;
    for (const wchar_t c : text) {
        // Escapes C0 controls, DEL and C1 (0x7F to 0x9F). With keepLineBreaks a newline is left as
        // it is, so multi-line messages keep their lines.
        if ((c < 0x20 && !(keepLineBreaks && c == L'\n')) || (c >= 0x7F && c <= 0x9F)) {
            wchar_t escaped[8];
            // For example, ESC (0x1b) becomes the four characters \x1b.
            std::swprintf(escaped, 8, L"\\x%02x", static_cast<unsigned>(c));
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return WideToCodePage(shown, kShownBytes);
}

}  // namespace

std::string ShownText(const std::wstring& text) { return Shown(text, false); }

std::string ShownCodePageText(const std::string& text) {
    // The bytes are widened first, so control characters are found per character rather than per
    // byte, then narrowed back by Shown.
    return Shown(CodePageToWide(text.data(), text.size(), kShownBytes), false);
}

std::string ShownMessage(const std::string& text) {
    return Shown(CodePageToWide(text.data(), text.size(), kShownBytes), true);
}

std::string CodePageText(const std::wstring& text) { return WideToCodePage(text, kShownBytes); }

std::string JsonQuoted(const std::string& text) { return JsonString(text); }

void CliOutput::Line(const std::string& text) { Emit(text + '\n'); }

bool CliOutput::Write(std::string_view bytes) {
    // Used for whole files. A short fwrite or a failed flush both return false, so a full disk or
    // a closed pipe is reported to the caller.
    std::lock_guard guard(lock_);
    return std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size() && std::fflush(out_) == 0;
}

// Unlike Write, write errors are not reported here.
void CliOutput::Emit(const std::string& text) {
    std::lock_guard guard(lock_);
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

// All values are read first, then printed either as one JSON object ending in a newline or as
// several text lines.
void CliOutput::Info(ToolMembers& members, int macroSlots) {
    KeyboardStateSet& state = members.state;
    const uint32_t active = state.profileIndex.SelectionIndex();
    const uint32_t selected = state.modeAttr.SelectionIndex();
    const _reg_mode_t reg = state.selectingKeys.Current();
    const int connection = members.connection.Current();
    const int slot = members.slot.Current();
    if (json_) {
        std::string text = "{\"connection\":" + std::to_string(connection) + ",\"macroSlots\":" +
                           std::to_string(macroSlots) + ",\"profiles\":[";
        for (uint32_t p = 0; p < state.profileIndex.Count(); ++p) {
            if (p) text += ',';
            // Profile names are read as 60-byte fields.
            text += JsonString(FieldText(state.profileIndex.At(p).name, 60));
        }
        text += "],\"activeProfile\":" + std::to_string(active) + ",\"modes\":[";
        for (uint32_t m = 0; m < state.modeAttr.Count(); ++m) {
            const _mode_attr_t& mode = state.modeAttr.At(m);
            text += std::string(m ? "," : "") + "{\"position\":" + std::to_string(m) + ",\"name\":" +
                    JsonString(FieldText(mode.name, sizeof mode.name)) + ",\"flags\":" + std::to_string(mode.flags) +
                    "}";
        }
        text += "],\"selectedMode\":" + std::to_string(selected) + ",\"register\":" + RegisterJson(reg) +
                ",\"customSlot\":" + std::to_string(slot) + "}\n";
        Emit(text);
        return;
    }
    // A connection state of 0 prints bare; any other value gets "(connected)".
    std::string text = "connection: " + std::to_string(connection) + (connection ? " (connected)" : "") +
                       "\nmacro slots: " + std::to_string(macroSlots) + "\nprofiles:";
    for (uint32_t p = 0; p < state.profileIndex.Count(); ++p)
        text += std::string(p == active ? " *" : " ") +
                ShownCodePageText(FieldText(state.profileIndex.At(p).name, 60));
    text += "\nmodes:\n";
    for (uint32_t m = 0; m < state.modeAttr.Count(); ++m) {
        const _mode_attr_t& mode = state.modeAttr.At(m);
        char row[128];
        // %-24s pads short mode names to 24 columns so the flags line up. The selected mode is
        // marked with *.
        std::snprintf(row, sizeof row, "%s %2u  %-24s flags %s\n", m == selected ? "*" : " ", m,
                      ShownCodePageText(FieldText(mode.name, sizeof mode.name)).c_str(), Hex4(mode.flags).c_str());
        text += row;
    }
    text += "mode " + std::to_string(selected) + ": " + RegisterText(reg) + "\ncustom slot: " + std::to_string(slot) +
            "\n";
    Emit(text);
}

void CliOutput::Keys(ToolMembers& members) {
    std::string text = json_ ? "{\"keys\":[" : "";
    for (uint32_t k = 0; k < members.keyCodes.Count(); ++k) {
        const macro_code_t code = members.keyCodes.At(k);
        // JSON keeps the name as it is, for JsonString to escape. Text escapes control characters
        // through ShownText.
        const std::string name = json_ ? CodePageText(KeyPositionName(k)) : ShownText(KeyPositionName(k));
        if (json_) {
            text += std::string(k ? "," : "") + "{\"position\":" + std::to_string(k) + ",\"name\":" +
                    JsonString(name) + ",\"word\":" + std::to_string(code.word) + ",\"assigned\":\"" +
                    Assigned(code) + "\",\"value\":" + std::to_string(code.Value()) + "}";
            continue;
        }
        std::string what = "own function";
        // For example, type 1 with value 4 prints "code 0x0004". Type 0 keeps "own function".
        if (code.Type() == 1 || code.Type() == 2) what = "code " + Hex4(code.Value());
        if (code.Type() >= 3)
            what = "macro slot " + std::to_string(code.Value()) + " (type " + std::to_string(code.Type()) + ")";
        char row[160];
        // A position with no name shows "-".
        std::snprintf(row, sizeof row, "%3u  %-14s %s  %s\n", k, name.empty() ? "-" : name.c_str(),
                      Hex4(code.word).c_str(), what.c_str());
        text += row;
    }
    // The JSON array and object are closed once, after the loop. Every element but the first is
    // preceded by a comma.
    Emit(json_ ? text + "]}\n" : text);
}

void CliOutput::Names(const std::vector<std::wstring>& names) {
    std::string text = json_ ? "{\"names\":[" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (json_)
            text += (i == 0 ? "" : ",") + JsonString(CodePageText(names[i]));
        else
            text += ShownText(names[i]) + '\n';
    }
    Emit(json_ ? text + "]}\n" : text);
}

void CliOutput::Macros(const std::list<MacroRecordGroup>& groups) {
    std::string text = json_ ? "{\"macros\":[" : "";
    bool first = true;
    for (const MacroRecordGroup& group : groups) {
        const MacroRecordGpInfo& info = group.info.Current();
        const auto& items = group.items.Current();
        if (json_) {
            text += std::string(first ? "" : ",") + "{\"id\":" + std::to_string(info.id) + ",\"name\":" +
                    JsonString(CodePageText(info.name)) + ",\"repeat\":" + std::to_string(info.repeat) + ",\"events\":[";
            bool firstEvent = true;
            for (const MacroRecordGpItem& item : items) {
                text += std::string(firstEvent ? "" : ",") + "{\"code\":" + std::to_string(item.code) + ",\"key\":" +
                        JsonString(CodePageText(item.name)) + ",\"state\":" + std::to_string(item.state) +
                        ",\"delay\":" + std::to_string(item.delay) + "}";
                firstEvent = false;
            }
            text += "]}";
        } else {
            text += std::to_string(info.id) + "  " + ShownText(info.name) + "  repeat " + std::to_string(info.repeat) +
                    ", " + std::to_string(items.size()) + " events:";
            for (const MacroRecordGpItem& item : items) {
                text += ' ';
                text += ShownText(item.name);
                // Each event prints as a space, the key name, then v when state is 1 and ^ for any
                // other state, then the delay, e.g. " Av10".
                text += item.state == 1 ? 'v' : '^';
                text += std::to_string(item.delay);
            }
            text += '\n';
        }
        first = false;
    }
    Emit(json_ ? text + "]}\n" : text);
}

void CliOutput::Paths(const FileLocations& where) {
    // The macro.xml path comes from the macro folder. An empty folder gives an empty path, which
    // prints as none or null.
    const std::string macros = where.macroFolder.empty() ? std::string() : where.macroFolder + "/macro.xml";
    struct Row {
        const char* name;
        const char* label;
        // Rows hold references to the FileLocations strings, so the udev row can be recognised by
        // address below.
        const std::string& path;
    };
    const Row rows[] = {{"programFolder", "program folder", where.programFolder},
                        {"dataFolder", "data folder", where.dataFolder},
                        {"resourceFolder", "resource folder", where.resourceFolder},
                        {"config", "config read", where.configFile},
                        {"userConfig", "user config", where.userConfigFile},
                        {"macroFolder", "macro folder", where.macroFolder},
                        {"macros", "macros", macros},
                        {"stateFile", "state file", where.stateFile},
                        {"updater", "updater", where.updater},
                        {"udevRule", "udev rule", where.udevRule}};
    if (json_) {
        std::string text = std::string("{\"mode\":\"") + RunModeName(where.mode) + '"';
        for (const Row& row : rows)
            text += std::string(",\"") + row.name + "\":" + (row.path.empty() ? std::string("null") : JsonString(row.path));
        Line(text + ",\"udevReadsRule\":" + (where.udevReadsRule ? "true" : "false") + "}");
        return;
    }
    std::string text = "mode             " + std::string(RunModeName(where.mode)) + '\n';
    for (const Row& row : rows) {
        std::string label = row.label;
        // Labels are padded to 17 columns, so every path starts under the mode's value.
        label.resize(17, ' ');
        text += label + (row.path.empty() ? std::string("none") : row.path);
        // Only the udev rule row gets the note saying whether udev reads the rule from there.
        if (&row.path == &where.udevRule)
            text += where.udevReadsRule ? " (udev reads it there)" : " (udev does not read it there)";
        text += '\n';
    }
    Emit(text);
}

void CliOutput::Connection(int state) {
    Line(json_ ? "{\"event\":\"connection\",\"state\":" + std::to_string(state) + "}"
               : "connection " + std::to_string(state));
}

void CliOutput::Modes(uint32_t count, uint32_t selected) {
    Line(json_ ? "{\"event\":\"modes\",\"count\":" + std::to_string(count) + ",\"selected\":" +
                     std::to_string(selected) + "}"
               : "modes " + std::to_string(count) + ", selected " + std::to_string(selected));
}

void CliOutput::Profiles(uint32_t count, uint32_t active) {
    Line(json_ ? "{\"event\":\"profiles\",\"count\":" + std::to_string(count) + ",\"active\":" +
                     std::to_string(active) + "}"
               : "profiles " + std::to_string(count) + ", active " + std::to_string(active));
}

void CliOutput::Register(const _reg_mode_t& reg) {
    if (json_) {
        std::string object = RegisterJson(reg);
        // substr(1) drops the register object's opening brace so its fields join the event object:
        // {"event":"register","speed":...}.
        Line("{\"event\":\"register\"," + object.substr(1));
    } else {
        Line("register: " + RegisterText(reg));
    }
}

void CliOutput::Slot(int slot) {
    Line(json_ ? "{\"event\":\"slot\",\"slot\":" + std::to_string(slot) + "}" : "custom slot " + std::to_string(slot));
}

void CliOutput::KeysChanged(const std::vector<std::pair<uint32_t, uint16_t>>& changed) {
    std::string text = json_ ? "{\"event\":\"keys\",\"changed\":[" : "keys:";
    for (size_t i = 0; i < changed.size(); ++i) {
        if (json_) {
            text += std::string(i ? "," : "") + "{\"position\":" + std::to_string(changed[i].first) + ",\"word\":" +
                    std::to_string(changed[i].second) + "}";
        } else {
            text += ' ';
            text += std::to_string(changed[i].first);
            text += '=';
            text += Hex4(changed[i].second);
        }
    }
    // In text, all changes share one line, e.g. "keys: 5=0x0004 9=0x0000".
    Line(json_ ? text + "]}" : text);
}
