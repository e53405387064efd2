/*
 * Holds keylumectl's fixed texts: a constexpr table pairing each command name with its help, the
 * short usage, and the full tool help. CommandHelpText scans the table for an exact name.
 * IsKnownCommand builds on that, so a command is known exactly when it has an entry with non-empty
 * text. Adding a command means adding a table entry and extending the lists in UsageText and
 * ToolHelpText by hand; nothing checks that they agree.
 */
#include "cli/CliText.h"

#include <iterator>
#include <string_view>

namespace {

// Both views refer to string literals with static storage, so the table can be constexpr and the
// views never dangle.
struct CommandHelp {
    std::string_view name;
    std::string_view text;
};

// Lookup goes in table order and takes the first match, so a duplicate name would hide the later
// entry. Every text ends with a newline, and none may be empty, or IsKnownCommand would treat that
// command as unknown. The shapes that the backup and restore entries describe follow RunBackup,
// RunRestore, ChangeText and LeftOutText in CliSetup.cpp, so a change there needs a matching
// change here.
constexpr CommandHelp kCommands[] = {
    {"info",
     "usage: keylumectl [--json] info\n"
     "Shows the connection state, the macro slot capacity, the profiles with the active one, the lighting\n"
     "modes (position, name, flags) with the active profile's selected one, that mode's settings and the\n"
     "custom slot.\n"},
    {"profile",
     "usage: keylumectl profile N\n"
     "Makes profile N (0 and up) the active profile.\n"},
    {"mode",
     "usage: keylumectl mode N|NAME\n"
     "Selects lighting mode N (its position) or the mode called NAME (letter case does not count) in the\n"
     "active profile.\n"},
    {"slot",
     "usage: keylumectl slot N\n"
     "Selects custom slot N (0-255) for the per-key colours.\n"},
    {"set",
     "usage: keylumectl set FIELD=VALUE ...\n"
     "Edits the selected mode of the active profile. Fields:\n"
     "  speed=0-15  fg-brightness=0-255  bg-brightness=0-255  direction=right|left|top|bottom\n"
     "  color=RRGGBB|random  bg-color=RRGGBB\n"
     "\"color=random\" needs a mode that offers a random colour.\n"},
    {"paint",
     "usage: keylumectl paint KEYS RRGGBB\n"
     "Colours keys of the selected custom slot. KEYS: \"all\", or a comma list of key positions (0-107)\n"
     "and key names as \"keylumectl keys\" shows them, for example 1,2,Esc,\"Pad 0\".\n"},
    {"keys",
     "usage: keylumectl [--json] keys\n"
     "Lists the 109 key positions: name, the raw key word and what is assigned (own function, direct\n"
     "code, or macro slot).\n"},
    {"assign",
     "usage: keylumectl assign POSITION (--key NAME | --function NAME | --combo NAME |\n"
     "                                   --macro GROUP [--play-mode N] | --default)\n"
     "Assigns to the key at POSITION (0-108):\n"
     "  --key NAME        a single key of the key table (\"A\", \"Esc\", \"Pad 0\", ...)\n"
     "  --function NAME   a function key of config.xml, by name\n"
     "  --combo NAME      a key combination of config.xml, by name\n"
     "  --macro GROUP     a macro of the library, by id or name; --play-mode N (0-13, default 1)\n"
     "                    play mode 0 is sent as type 1, which the keyboard stores as a direct code\n"
     "                    without the macro; 1 is type 3, N from 2 on is type N + 2 without repeat\n"
     "  --default         the key's own function again\n"
     "A group is sent as it is or not at all: one holding what the keyboard cannot take (a repeat\n"
     "outside 0-255, a delay outside 0-32767, a state other than 1 or 0, a key outside the key table,\n"
     "more than 109 events, a name of more than 37 characters) is refused with the reason (exit 2).\n"},
    {"macros",
     "usage: keylumectl [--json] macros [--export FILE [NAME...] | --import FILE]\n"
     "Lists the macro library (macro.xml, see \"keylumectl paths\"): id, name, repeat and events.\n"
     "  --export FILE [NAME...]  writes the groups called NAME (every group without a NAME) to FILE, a\n"
     "                           group file in macro.xml's own format, whose group elements can also be\n"
     "                           pasted into a macro.xml by hand\n"
     "  --import FILE            adds the groups of FILE (a group file or a whole macro.xml) at the end\n"
     "                           of the library; a name already taken becomes the first free one of\n"
     "                           \"NAME (2)\", \"NAME (3)\", ... (a \"Copy (2)\" that is taken becomes\n"
     "                           \"Copy (3)\")\n"
     "Groups in a group file, and groups just imported, hold no macro slot (id -1). A file that is not\n"
     "one well-formed group file, is larger than 16 MB, or holds a value the keyboard cannot take (see\n"
     "assign --help) is refused with the reason and nothing is imported (exit 2). With --json, --export\n"
     "and --import print the groups written or imported as macros prints the library. FILE \"-\" is the\n"
     "standard output of --export (the file's text and nothing else) and the standard input of --import.\n"},
    {"names",
     "usage: keylumectl names positions|keys|functions|combos|macros\n"
     "Prints names that other commands accept, one a line, without the keyboard (for scripts and the\n"
     "shell's completion):\n"
     "  positions  the key positions' names that paint accepts, as keys shows them (\",\" goes by its\n"
     "             number in paint's comma list)\n"
     "  keys       the keys of the key table, for assign --key\n"
     "  functions  the function keys of config.xml, for assign --function\n"
     "  combos     the key combinations of config.xml, for assign --combo\n"
     "  macros     the macro library's groups, for assign --macro\n"},
    {"backup",
     "usage: keylumectl [--json] backup FILE\n"
     "Reads the whole keyboard and saves its setup to FILE (a keyboard setup, .keylume.xml): every\n"
     "profile's mode settings and selected mode, the active profile, every custom slot's colours and the\n"
     "selected one, every key's assignment and the macros the keys play, written out in full. FILE \"-\"\n"
     "writes the setup to the standard output, and nothing else.\n"},
    {"restore",
     "usage: keylumectl [--json] restore FILE [--dry-run]\n"
     "Writes the keyboard setup in FILE to the keyboard, as the program's own changes are written, and\n"
     "reads it back. Only what differs is written. Macros go into free macro slots; a slot that a key\n"
     "not in FILE plays is kept. Profiles, modes and custom slots the keyboard does not have, and macros\n"
     "beyond its free slots, are left out and listed (such a key gets its own function). The library gains\n"
     "the restored macros. On the way the keyboard switches to each profile and mode it changes, and the\n"
     "keys briefly have no assignment while the key table is rewritten: do not type meanwhile.\n"
     "--dry-run lists the changes and writes nothing at all: not the keyboard, not the macro library. A\n"
     "file that is damaged, not a setup or of a newer format changes nothing (exit 2). FILE \"-\" reads\n"
     "the setup from the standard input.\n"},
    {"reset",
     "usage: keylumectl reset --yes\n"
     "Returns the keyboard to its factory settings. --yes is required.\n"},
    {"watch",
     "usage: keylumectl [--json] watch\n"
     "Stays connected and prints every change the keyboard logic publishes (connection state, modes,\n"
     "profiles, mode settings, custom slot, key codes) until interrupted (Ctrl-C).\n"},
    {"paths",
     "usage: keylumectl [--json] paths\n"
     "Shows whether keylume runs portable (everything in the program folder) or installed, and where\n"
     "each file is: the data and resource folders, the config.xml read and the user's own, the macro\n"
     "folder and macro.xml, the virtual keyboard's default state file, the updater and the udev rule.\n"
     "Opens no keyboard.\n"},
};

}  // namespace

// Returns a pointer to a string literal, valid for the whole program; the caller must not free it.
const char* UsageText() {
    // The command list here names the same fifteen commands as kCommands and must be kept in step
    // with it by hand.
    return "usage: keylumectl [--simulate[=FILE]] [--trace] [--json] COMMAND [ARGUMENTS]\n"
           "commands: info, profile, mode, slot, set, paint, keys, assign, macros, names, backup, restore,\n"
           "          reset, watch, paths\n"
           "keylumectl --help, keylumectl COMMAND --help for more.\n";
}

// Returns a pointer to a string literal with static lifetime, like UsageText.
const char* ToolHelpText() {
    // The JSON shapes listed in this text follow the output code. Backup and restore match
    // RunBackup, ChangeJson and LeftOutJson in CliSetup.cpp, and watch matches the listeners in
    // CliWatch.cpp, so a change to any of them needs the matching edit here. The exit codes
    // described must also match what the commands return.
    return "Usage: keylumectl [--simulate[=FILE]] [--trace] [--json] COMMAND [ARGUMENTS]\n"
           "\n"
           "Configures the keyboard from the command line, reading config.xml and macro.xml (see paths).\n"
           "\n"
           "Options:\n"
           "  --simulate[=FILE]  use the virtual keyboard instead of hidraw; its memory kept in FILE, or in\n"
           "                     the default state file (see paths) without FILE\n"
           "  --trace            print every feature transfer to standard error, one line each:\n"
           "                     \"set CC INDEX OFFSET LENGTH\" (read request), \"set CC INDEX OFFSET LENGTH HEX\"\n"
           "                     (write), \"get CC INDEX OFFSET\" (answer) or \"get fail\"; hex lower-case\n"
           "  --json             machine-readable output of info, keys, macros, names, watch, paths, backup\n"
           "                     and restore\n"
           "  -h, --help         this text; COMMAND --help: that command's\n"
           "  --version          the version\n"
           "\n"
           "Commands:\n"
           "  info                          state of the keyboard\n"
           "  profile N                     activate a profile\n"
           "  mode N|NAME                   select a lighting mode\n"
           "  slot N                        select a custom slot\n"
           "  set FIELD=VALUE ...           edit the selected mode\n"
           "  paint KEYS RRGGBB             colour keys of the custom slot\n"
           "  keys                          key assignments\n"
           "  assign POSITION WHAT          assign a key, a function, a combination or a macro\n"
           "  macros                        the macro library; --export FILE [NAME...] writes groups to a\n"
           "                                group file, --import FILE adds a group file's groups to it\n"
           "  names WHAT                    names other commands accept, one a line\n"
           "  backup FILE                   save the keyboard's whole setup to a file\n"
           "  restore FILE [--dry-run]      write a saved setup to the keyboard\n"
           "  reset --yes                   factory reset\n"
           "  watch                         print changes until interrupted\n"
           "  paths                         where keylume's files are\n"
           "\n"
           "Every change is read back from the keyboard afterwards.\n"
           "Exit codes: 0 done; 1 the keyboard could not be read whole, did not take the change, macro.xml\n"
           "cannot be read or a group file cannot be written; 2 usage error, a setup file that cannot be\n"
           "restored, a group file that macros --import refuses, a group that assign --macro cannot send as\n"
           "it is, or a file that must not be written (see below); 3 no keyboard found; 4 a keyboard is there\n"
           "but cannot be opened (the message gives the commands that install the udev rule).\n"
           "A macro.xml that exists but cannot be read (no permission, a folder) is never written: macros and\n"
           "assign --macro stop at once; every other command does its work, says on standard error that macros\n"
           "will not be saved, and exits 1.\n"
           "backup and macros --export write only a regular file or a new name, through a temporary file and\n"
           "a rename; a replaced file keeps its owner, group and mode. A device, a named pipe, a socket, a\n"
           "folder, a symbolic link of another user or to another user's file, and keylume's own macro.xml,\n"
           "config.xml and state file are refused, and nothing is written (exit 2).\n"
           "\n"
           "JSON (--json), one object (shown here with spaces); watch prints one object per line:\n"
           "  info:    {\"connection\":N, \"macroSlots\":N, \"profiles\":[\"P0\", ...], \"activeProfile\":N,\n"
           "           \"modes\":[{\"position\":N, \"name\":S, \"flags\":N}, ...], \"selectedMode\":N,\n"
           "           \"register\":{\"speed\":N, \"fgBrightness\":N, \"bgBrightness\":N, \"direction\":S,\n"
           "           \"color\":\"rrggbb\", \"random\":B, \"bgColor\":\"rrggbb\"}, \"customSlot\":N}\n"
           "  keys:    {\"keys\":[{\"position\":N, \"name\":S, \"word\":N, \"assigned\":S, \"value\":N}, ...]}\n"
           "           assigned: \"own\" (type 0), \"code\" (types 1, 2; value the code), \"macro\" (types\n"
           "           3-15; value the macro slot)\n"
           "  macros:  {\"macros\":[{\"id\":N, \"name\":S, \"repeat\":N,\n"
           "           \"events\":[{\"code\":N, \"key\":S, \"state\":N, \"delay\":N}, ...]}, ...]}; with\n"
           "           --export or --import the groups written or imported\n"
           "  names:   {\"names\":[S, ...]}\n"
           "  backup:  {\"file\":S, \"profiles\":N, \"modes\":N, \"customSlots\":N, \"assignedKeys\":N, \"macros\":N}\n"
           "  restore: {\"dryRun\":B, \"changes\":[C, ...], \"leftOut\":[L, ...], \"written\":N}; C one of\n"
           "           {\"change\":\"register\"|\"selectedMode\", \"profile\":N, \"mode\":N},\n"
           "           {\"change\":\"activeProfile\", \"profile\":N}, {\"change\":\"slotColours\", \"slot\":N, \"keys\":N},\n"
           "           {\"change\":\"customSlot\", \"slot\":N}, {\"change\":\"key\", \"position\":N, \"word\":N},\n"
           "           {\"change\":\"macro\", \"position\":N, \"name\":S, \"type\":N}; L one of\n"
           "           {\"part\":\"profile\"|\"mode\"|\"slot\", \"number\":N}, {\"part\":\"macro\", \"name\":S,\n"
           "           \"keys\":[N, ...]} (no keys: no key plays it)\n"
           "  watch:   {\"event\":\"connection\", \"state\":N} {\"event\":\"modes\", \"count\":N, \"selected\":N}\n"
           "           {\"event\":\"profiles\", \"count\":N, \"active\":N} {\"event\":\"register\", ...as info's}\n"
           "           {\"event\":\"slot\", \"slot\":N}\n"
           "           {\"event\":\"keys\", \"changed\":[{\"position\":N, \"word\":N}, ...]}\n"
           "  paths:   {\"mode\":\"portable\"|\"installed\", \"programFolder\":S, \"dataFolder\":S,\n"
           "           \"resourceFolder\":S, \"config\":S, \"userConfig\":S, \"macroFolder\":S, \"macros\":S,\n"
           "           \"stateFile\":S, \"updater\":S, \"udevRule\":S, \"udevReadsRule\":B}; null for what\n"
           "           there is none of (no updater, no home)\n";
}

// Compares names exactly and case-sensitively, so "Info" finds nothing. It returns a copy of the
// text, or an empty string for an unknown command.
std::string CommandHelpText(const std::string& command) {
    for (const CommandHelp& help : kCommands)
        if (help.name == command) return std::string(help.text);
    return {};
}

// Works only because every entry's text is non-empty; an entry with an empty text would count as
// unknown.
bool IsKnownCommand(const std::string& command) { return !CommandHelpText(command).empty(); }
