// The Windows side of FileLocations: the facts of the running process, the
// creation of folders and the permission advice. Installed, every file of the
// user lives under %APPDATA%\keylume: the three user folders of the decision
// all name %APPDATA%. Paths are kept in the ANSI code page, as the C and C++
// libraries take narrow file names there.
#include "config/FileLocations.h"
#include "config/WindowsPaths.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::string Environment(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return NarrowPath(value);
}

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// A folder's permissions are not in its attributes on Windows (Program
// Files is read-only by its access list), so a file is made there and removed.
bool CanWriteIn(const std::string& folder) {
    const std::wstring probe = std::filesystem::path(folder).wstring() + L"\\keylume-write-test-" +
                               std::to_wstring(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

}  // namespace

LocationFacts ProcessLocationFacts(const std::string& programFolder) {
    LocationFacts facts;
    facts.programFolder = programFolder;
    if (facts.programFolder.empty()) {
        const std::wstring executable = ExecutablePath();
        if (!executable.empty())
            facts.programFolder = NarrowPath(std::filesystem::path(executable).parent_path().wstring());
    }
    facts.programFolderWritable = !facts.programFolder.empty() && CanWriteIn(facts.programFolder);
    facts.programSuffix = ".exe";
    facts.home = Environment(L"USERPROFILE");
    const std::string appData = Environment(L"APPDATA");
    facts.xdgConfigHome = appData;
    facts.xdgDataHome = appData;
    facts.xdgStateHome = appData;
    return facts;
}

bool CreatePrivateFolders(const std::string& folder) {
    if (folder.empty()) return false;
    // Folders under the user's profile are the user's own by their access list.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return std::filesystem::is_directory(folder, error);
}

// Windows has no udev: access is refused when another program opened the
// keyboard for itself, or by the system's policy.
std::string PermissionFixText(const FileLocations& /*where*/) {
    return "Windows refused access to the keyboard; close the keyboard's other software, unplug the keyboard, "
           "plug it in again and try again";
}
