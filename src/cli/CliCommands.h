// The commands of keylumectl. ParseCommand checks a command's arguments
// without touching anything; RunCommand starts the core, makes the change as
// a keyboard page or the macro editor would (change the tool's own member,
// notify, wait until delivered), verifies it with a fresh read of the
// keyboard, and prints.
//
//   CommandRequest request = ParseCommand(call);            // throws UsageError
//   int exit = RunCommand(request, call.options, FindFileLocations(), output, error);
#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "config/FileLocations.h"
#include "keyboard/KeyboardRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file name that means standard output (backup, macros --export) or
// standard input (restore, macros --import): written or read straight, as
// no file.
inline constexpr char kStandardStream[] = "-";

enum class AssignWhat { Key, Function, Combination, Macro, Default };

// What "macros" does: list the library, write groups to a group file, or add
// a group file's groups to the library.
enum class MacrosAction { List, Export, Import };

// The fields of "set"; unset ones stay as the keyboard has them.
struct RegisterEdit {
    std::optional<uint8_t> speed;
    std::optional<uint8_t> fgBrightness;
    std::optional<uint8_t> bgBrightness;
    std::optional<uint8_t> direction;
    std::optional<std::array<uint8_t, 3>> colour;
    bool randomColour = false;
    std::optional<std::array<uint8_t, 3>> bgColour;
};

struct CommandRequest {
    std::string command;
    int number = -1;       // profile, slot, mode or key position
    std::string name;      // mode name, or the key, function, combination or group to assign
    RegisterEdit edit;
    std::vector<uint32_t> keys;  // positions to paint
    rgba_t colour;
    AssignWhat assign = AssignWhat::Default;
    int playMode = 1;  // play mode 0 is sent as type 1, which the keyboard takes as a plain code
    std::string file;  // the setup file of backup and restore; kStandardStream for standard output or input
    bool dryRun = false;
    MacrosAction macros = MacrosAction::List;
    std::string groupFile;                // the group file of macros --export / --import
    std::vector<std::string> groupNames;  // the groups to export; all when empty
};

CommandRequest ParseCommand(const Invocation& call);

// The exit code; error holds the one-line message of a failure. Throws
// UsageError for a name that only the configuration, the library or the
// keyboard can tell is unknown.
//
// A macro.xml that exists but cannot be read is never written. "macros" and
// "assign --macro", which need its content, then fail at once (exit 1). Every
// other command does its work, says on the standard error that the macros
// (which connecting imports from the keyboard) will not be saved, and exits 1
// where it would have exited 0; error stays empty then.
// "paths" only prints where: it reads no file and opens no keyboard.
// "macros" opens no keyboard either. A group file that cannot be imported
// (unreadable, not a group file) is bad input: exit 2, nothing imported; a
// group file that cannot be written exits 1. A setup or group file that must
// not be written (not a regular file, a link another user planted, or one of
// keylume's own files: macro.xml, config.xml, the state file) is refused
// before anything is read or written: exit 2.
int RunCommand(const CommandRequest& request, const GlobalOptions& options, const FileLocations& where,
               CliOutput& output, std::string& error);
