// FileLocations: where keylume's files are, decided in one place for keylume
// and keylumectl alike.
//
//   const FileLocations where = FindFileLocations();   // this process
//   LoadConfig(config, where.configFile);
//   MacroLibrary library(where.macroFolder);
//
// Portable: the program folder (the folder of the executable) holds uires/ or
// config.xml, as a build folder or an unpacked archive does, and is writable
// or holds the user's macro.xml. Everything then lives in the program folder,
// as it always did. A portable folder that became read-only keeps using its
// own files, and nothing can be saved there (saveBlockedReason).
//
// Installed: anything else. The data (resource folder, key maps, default
// config.xml) comes from <program folder>/../share/keylume unless uires/ is
// beside the program; a config.xml beside the program is the default one, as
// the data folder's is; config.xml from $XDG_CONFIG_HOME/keylume/ when the
// user has one there, else the default one; macro.xml in $XDG_DATA_HOME/keylume/;
// the virtual keyboard's default state file in $XDG_STATE_HOME/keylume/.
// An XDG variable that is unset, empty or not an absolute path is ignored
// (the XDG base directory rules), and its default under the home folder is
// used: $HOME, else the home folder of the password database. Nothing is
// ever written under the program folder in this mode. On Windows the three
// user folders are all %APPDATA%, so the user's files live in
// %APPDATA%\keylume.
//
// The updater is the program folder's "update", else
// <program folder>/../libexec/keylume/update; when neither exists there is
// none. On Windows both names end in ".exe". The udev rule that comes with
// keylume is beside the program (portable, or uires/ beside it), else
// <program folder>/../lib/udev/rules.d/.
#pragma once

#include "config/SavingFiles.h"

#include <string>
#include <vector>

enum class RunMode { Portable, Installed };

// What the decision rests on, apart from the files it looks for.
struct LocationFacts {
    std::string programFolder;  // absolute, no trailing slash
    bool programFolderWritable = false;
    // The environment's values; empty when unset.
    std::string home;
    std::string xdgConfigHome;
    std::string xdgDataHome;
    std::string xdgStateHome;
    // The user's home folder in the password database; empty when unknown.
    std::string passwordHome;
    // What program files' names end in: ".exe" on Windows.
    std::string programSuffix{};
};

struct FileLocations {
    RunMode mode = RunMode::Portable;
    std::string programFolder;
    std::string dataFolder;      // the key maps, the default config.xml, the resource folder
    std::string resourceFolder;  // <dataFolder>/uires
    std::string configFile;      // the config.xml that is read
    std::string userConfigFile;  // the user's own config.xml, which may not exist
    // macro.xml and macro.xml.bad; created private on the first save. Empty
    // when installed without any home folder: macros cannot be saved then.
    std::string macroFolder;
    // The virtual keyboard's state file when none is named; empty (memory for
    // one run) when installed without any home folder.
    std::string stateFile;
    // Why nothing may be saved in the macro folder ("the program folder is
    // read-only"); empty when saving may be tried.
    std::string saveBlockedReason;
    std::string updater;  // empty when there is none
    std::string udevRule;
    bool udevReadsRule = false;  // the rule is in a folder udev reads its rules from
};

// Looks at the file system only for uires/ and config.xml beside the
// program, the user's config.xml and the updater.
FileLocations DecideFileLocations(const LocationFacts& facts);

// The facts of this process (FileLocationsPosix.cpp, FileLocationsWindows.cpp):
// the executable's folder, or programFolder when one is given.
LocationFacts ProcessLocationFacts(const std::string& programFolder = {});

// DecideFileLocations(ProcessLocationFacts(programFolder)).
FileLocations FindFileLocations(const std::string& programFolder = {});

// The files keylume keeps for itself, which no backup or export may write
// over: macro.xml, both config.xml files, the default state file and
// stateFile (the state file in use; may be empty).
std::vector<OwnFile> OwnFilesOf(const FileLocations& where, const std::string& stateFile);

// Creates folder and its missing parents, each readable by its owner only
// (rwx------); folders that exist are left as they are. True when folder
// is a folder now.
bool CreatePrivateFolders(const std::string& folder);

// The shell commands, one per element, that give the person at the desk
// access to the keyboard once the udev rule is where udev reads it: the copy
// of the rule into /etc/udev/rules.d/ when udev does not read it where it is,
// then the reload of the rules and the trigger of the devices. Paths are
// quoted for the shell when they need it.
std::vector<std::string> UdevRuleCommands(const FileLocations& where);

// What keylumectl says after "permission denied": in English, what to do
// and the commands, each on a line of its own indented by two spaces (on
// Windows, which has no udev rule, only what to do).
std::string PermissionFixText(const FileLocations& where);

// The name of the mode, as keylumectl paths shows it.
const char* RunModeName(RunMode mode);
