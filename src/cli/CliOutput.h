// The output of keylumectl: what the reading commands show, as compact text or
// as JSON (--json; the shapes are listed in the tool's --help), and the lines
// of "watch". Every line is written whole and flushed, so lines printed from
// the delivery thread never mix.
#pragma once

#include "cli/CliSession.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text in the system code page, for showing on a terminal: every control
// character (C0, DEL and C1) as \xHH, so names read from files or from the
// keyboard cannot move the cursor, retitle the window or ring the bell.
std::string ShownText(const std::wstring& text);
// The same for text already in the system code page (names the keyboard
// stores in its fields).
std::string ShownCodePageText(const std::string& text);
// A message for standard error, which may quote names and values from files:
// escaped as ShownCodePageText, but its own line breaks kept.
std::string ShownMessage(const std::string& text);
// Text in the system code page as it is, for JSON strings (JsonQuoted escapes it).
std::string CodePageText(const std::wstring& text);
// text as a JSON string, quotes included.
std::string JsonQuoted(const std::string& text);

class CliOutput {
public:
    CliOutput(FILE* out, bool json) : out_(out), json_(json) {}

    bool Json() const { return json_; }
    void Line(const std::string& text);
    // Bytes as they are: a whole file written to standard output. False when
    // they could not all be written.
    bool Write(std::string_view bytes);

    void Info(ToolMembers& members, int macroSlots);
    void Keys(ToolMembers& members);
    void Macros(const std::list<MacroRecordGroup>& groups);
    // The mode and every file and folder in use; a path that does not apply
    // (no updater, no home folder) shows as "none" (JSON null).
    void Paths(const FileLocations& where);
    // One name a line; with --json {"names":[S,...]}.
    void Names(const std::vector<std::wstring>& names);

    // The publications "watch" shows.
    void Connection(int state);
    void Modes(uint32_t count, uint32_t selected);
    void Profiles(uint32_t count, uint32_t active);
    void Register(const _reg_mode_t& reg);
    void Slot(int slot);
    void KeysChanged(const std::vector<std::pair<uint32_t, uint16_t>>& changed);

private:
    void Emit(const std::string& text);

    FILE* out_;
    bool json_;
    std::mutex lock_;
};
