// The Windows side of SavingFiles. A temporary file is created without
// sharing its deletion, so no other save can remove it while it is open: the
// open handle is its lock. Descriptors are the C runtime's, over the handles.
#include "config/SavingFiles.h"
#include "config/WindowsPaths.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <random>

namespace {

constexpr int kNameTries = 100;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The file or device a name leads to, opened for no access at all; a folder
// opens too.
HANDLE OpenToLookAt(const std::string& name) {
    return ::CreateFileW(WidePath(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Empty when name holds no file or a regular one.
std::string RefusalOf(const std::string& name, SaveTarget* found) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "it is a folder";
    // Device names (NUL, CON, COM1) have no attributes of their own but open.
    const HANDLE file = OpenToLookAt(name);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) return {};
        return error == ERROR_ACCESS_DENIED ? "permission denied" : "system error " + std::to_string(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool regular = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!regular) return "it is not a regular file";
    if (found) {
        found->exists = true;
        found->device = info.dwVolumeSerialNumber;
        found->inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return {};
}

}  // namespace

int CreateTemporaryFile(std::string& pathTemplate) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (pathTemplate.size() < kTemporaryLetters) return -1;
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    const size_t start = pathTemplate.size() - kTemporaryLetters;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        for (size_t i = start; i < pathTemplate.size(); ++i) pathTemplate[i] = kLetters[pick(random)];
        // Files under the user's profile are the user's own by their access list.
        const HANDLE file = ::CreateFileA(pathTemplate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS) continue;
            return -1;
        }
        const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            ::CloseHandle(file);
            ::DeleteFileA(pathTemplate.c_str());
        }
        return descriptor;
    }
    return -1;
}

// The file is held by its own open from its creation on.
bool LockTemporary(int /*descriptor*/) { return true; }

void RemoveAbandonedTemporaries(const std::string& target) {
    for (const std::string& temporary : TemporariesOf(target)) {
        // Fails with a sharing violation while a save still has the file open.
        ::DeleteFileA(temporary.c_str());
    }
}

bool WriteWhole(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const unsigned int chunk = contents.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(contents.size());
        const int written = ::_write(descriptor, contents.data(), chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

long ReadSome(int descriptor, char* buffer, size_t size) {
    return ::_read(descriptor, buffer, static_cast<unsigned int>(size));
}

SaveTarget FindSaveTarget(const std::string& name) {
    SaveTarget target;
    target.path = name;
    target.refusal = RefusalOf(name, &target);
    return target;
}

std::string RefusalBeforeRename(const SaveTarget& target) { return RefusalOf(target.path, nullptr); }

// A replaced file's access list stays with its name's folder: nothing to keep.
bool KeepOwner(int /*descriptor*/, const SaveTarget& /*target*/) { return true; }

bool IsSameFile(const std::string& first, const std::string& second) {
    SaveTarget one, other;
    return RefusalOf(first, &one).empty() && RefusalOf(second, &other).empty() && one.exists && other.exists &&
           one.device == other.device && one.inode == other.inode;
}
