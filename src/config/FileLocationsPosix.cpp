// The POSIX side of FileLocations: the facts of the running process and the
// creation of private folders, and what to do when the keyboard cannot be
// opened (the udev rule).
#include "config/FileLocations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// An unset variable and one set to an empty value both come back as an empty string, so callers
// cannot tell the two apart.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string PasswordHome() {
    // sysconf returns -1 when the system sets no limit, and a 16384-byte buffer is used then; on
    // ERANGE the buffer doubles (16384, 32768, …) and stops growing once it reaches 1 MiB (1u <<
    // 20).
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // Empty when the user has no password entry, the lookup failed, or the buffer never grew large
    // enough.
    return found && found->pw_dir ? found->pw_dir : "";
}

}  // namespace

LocationFacts ProcessLocationFacts(const std::string& programFolder) {
    LocationFacts facts;
    facts.programFolder = programFolder;
    // Only an empty argument makes the process look up its own executable; if /proc/self/exe
    // cannot be read, the folder stays empty and programFolderWritable is false.
    if (facts.programFolder.empty()) {
        std::error_code error;
        const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) facts.programFolder = executable.parent_path().string();
    }
    facts.programFolderWritable = !facts.programFolder.empty() && ::access(facts.programFolder.c_str(), W_OK) == 0;
    facts.home = Environment("HOME");
    facts.xdgConfigHome = Environment("XDG_CONFIG_HOME");
    facts.xdgDataHome = Environment("XDG_DATA_HOME");
    facts.xdgStateHome = Environment("XDG_STATE_HOME");
    // This is taken from the password database, independently of HOME, so the two can differ.
    facts.passwordHome = PasswordHome();
    return facts;
}

bool CreatePrivateFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::filesystem::path partial;
    // Each prefix is made in turn: "/a/b" gives "/", "/a", "/a/b". EEXIST is accepted at every
    // step, and a folder that already exists keeps its mode, so 0700 (less the umask) applies only
    // to folders made here.
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    // mkdir also reports EEXIST when a plain file has a name on the way, so only this final stat
    // tells whether a folder is really there; stat follows links, so a link to a folder also
    // counts.
    if (::stat(folder.c_str(), &info) != 0) return false;
    // What a caller reports when another file has the folder's name.
    if (!S_ISDIR(info.st_mode)) errno = ENOTDIR;
    return S_ISDIR(info.st_mode);
}

std::string PermissionFixText(const FileLocations& where) {
    // The wording depends on whether the rule's location is one udev reads; either way it is
    // followed by each command from UdevRuleCommands on its own indented line.
    std::string text = where.udevReadsRule ? "the udev rule that comes with keylume is installed as " + where.udevRule +
                                                 "; have udev read the rules again, then plug the keyboard in again:"
                                           : "install the udev rule that comes with keylume, then plug the keyboard "
                                             "in again:";
    for (const std::string& command : UdevRuleCommands(where)) text += "\n  " + command;
    return text;
}
