/*
 * Decides where keylume's files are from a LocationFacts record and a few existence checks beside
 * the program. Portable or installed mode is settled first, then the data folder, udev rule and
 * updater that both modes share. Portable returns early, and installed mode derives the user
 * folders from the XDG variables or the home folder.
 */
#include "config/FileLocations.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kRuleName[] = "70-keylume.rules";
constexpr char kReloadCommand[] = "sudo udevadm control --reload-rules && sudo udevadm trigger";

std::string Join(const std::string& folder, const std::string& name) {
    // lexically_normal resolves "..", so /opt/k/bin joined with ../share/keylume gives
    // /opt/k/share/keylume without touching the disk.
    return (fs::path(folder) / name).lexically_normal().string();
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && fs::path(path).is_absolute(); }

// The XDG base folder from its variable, else home/fallback; empty when
// neither gives an absolute path.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* fallback) {
    // A relative value such as "cfg" is ignored, and the result is home joined with fallback, for
    // example /home/u/.config, or empty without a home.
    if (IsAbsolute(variable)) return fs::path(variable).lexically_normal().string();
    return home.empty() ? std::string() : Join(home, fallback);
}

// An empty base stays empty, so a missing home gives an empty path rather than a relative one.
std::string KeylumeFolderIn(const std::string& base) { return base.empty() ? base : Join(base, "keylume"); }

bool ReadByUdev(const std::string& rule) {
    const std::string folder = fs::path(rule).parent_path().string();
    return folder == "/usr/lib/udev/rules.d" || folder == "/lib/udev/rules.d" || folder == "/etc/udev/rules.d";
}

// Single quotes unless every character is one the shell takes as it is.
std::string ShellQuoted(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "/._-+=:,@%") == std::string::npos)
        return text;
    std::string quoted = "'";
    // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

FileLocations DecideFileLocations(const LocationFacts& facts) {
    FileLocations where;
    where.programFolder = facts.programFolder;
    const std::string besideResources = Join(facts.programFolder, "uires");
    const bool resourcesBeside = IsFolder(besideResources);
    const std::string configBeside = Join(facts.programFolder, "config.xml");
    const bool configIsBeside = IsFile(configBeside);
    // A folder holding the user's macros stays theirs when it becomes read-only.
    const bool macrosBeside = IsFile(Join(facts.programFolder, "macro.xml"));
    where.mode = (resourcesBeside || configIsBeside) && (facts.programFolderWritable || macrosBeside)
                     ? RunMode::Portable
                     : RunMode::Installed;
    // uires/ beside an installed program still makes the program folder the data folder and the
    // udev rule's folder.
    const bool dataBeside = where.mode == RunMode::Portable || resourcesBeside;
    where.dataFolder = dataBeside ? facts.programFolder : Join(facts.programFolder, "../share/keylume");
    where.resourceFolder = Join(where.dataFolder, "uires");
    where.udevRule = Join(dataBeside ? facts.programFolder : Join(facts.programFolder, "../lib/udev/rules.d"), kRuleName);
    where.udevReadsRule = ReadByUdev(where.udevRule);
    // The first existing name wins; programSuffix adds ".exe" on Windows.
    for (const char* updater : {"update", "../libexec/keylume/update"}) {
        const std::string path = Join(facts.programFolder, updater + facts.programSuffix);
        if (IsFile(path)) {
            where.updater = path;
            break;
        }
    }

    if (where.mode == RunMode::Portable) {
        where.configFile = where.userConfigFile = configBeside;
        if (!facts.programFolderWritable) where.saveBlockedReason = "the program folder is read-only";
        where.macroFolder = facts.programFolder;
        where.stateFile = Join(facts.programFolder, "virtual-keyboard.xml");
        return where;
    }
    // $HOME is preferred when absolute, then the password database's home; with neither, every
    // user path below is empty.
    const std::string home = IsAbsolute(facts.home)           ? facts.home
                             : IsAbsolute(facts.passwordHome) ? facts.passwordHome
                                                              : std::string();
    const std::string configFolder = KeylumeFolderIn(BaseFolder(facts.xdgConfigHome, home, ".config"));
    where.userConfigFile = configFolder.empty() ? configFolder : Join(configFolder, "config.xml");
    where.configFile = IsFile(where.userConfigFile) ? where.userConfigFile
                       : configIsBeside               ? configBeside
                                                      : Join(where.dataFolder, "config.xml");
    where.macroFolder = KeylumeFolderIn(BaseFolder(facts.xdgDataHome, home, ".local/share"));
    const std::string stateFolder = KeylumeFolderIn(BaseFolder(facts.xdgStateHome, home, ".local/state"));
    where.stateFile = stateFolder.empty() ? stateFolder : Join(stateFolder, "virtual-keyboard.xml");
    return where;
}

FileLocations FindFileLocations(const std::string& programFolder) {
    return DecideFileLocations(ProcessLocationFacts(programFolder));
}

std::vector<std::string> UdevRuleCommands(const FileLocations& where) {
    std::vector<std::string> commands;
    // The copy is listed only when the rule lies outside udev's folders; the reload and trigger
    // are always listed.
    if (!where.udevReadsRule) commands.push_back("sudo cp " + ShellQuoted(where.udevRule) + " /etc/udev/rules.d/");
    commands.push_back(kReloadCommand);
    return commands;
}

const char* RunModeName(RunMode mode) { return mode == RunMode::Portable ? "portable" : "installed"; }

std::vector<OwnFile> OwnFilesOf(const FileLocations& where, const std::string& stateFile) {
    const std::string stateReason = "it is the virtual keyboard's state file";
    std::vector<OwnFile> own{{where.configFile, "it is keylume's config.xml"},
                             {where.userConfigFile, "it is keylume's config.xml"},
                             {where.stateFile, stateReason},
                             {stateFile, stateReason}};
    // Joining onto an empty folder would give the bare relative name macro.xml, so it is left out
    // then.
    if (!where.macroFolder.empty()) own.push_back({Join(where.macroFolder, "macro.xml"), "it is keylume's macro library"});
    return own;
}
