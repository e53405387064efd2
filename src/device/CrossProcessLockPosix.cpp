// The POSIX side of CrossProcessLock: one byte per key of a lock file in a
// private folder of the user's, held as an open file description lock.
#include "device/CrossProcessLock.h"

#include "device/ProgramName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(5);
constexpr char kLockFileName[] = "locks";

struct Folder {
    int descriptor;
    std::string path;
};

// The folder when it is a real folder (not a link) of this user's that no one
// else can enter; nothing otherwise.
std::optional<Folder> OpenPrivateFolder(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::getuid() || (status.st_mode & 0077) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return Folder{descriptor, path};
}

// The folder, made when missing, if it is private (OpenPrivateFolder).
std::optional<Folder> MakePrivateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    return OpenPrivateFolder(path);
}

// This user's private folders /tmp/PREFIX*, in name order.
std::vector<Folder> OwnFoldersInTmp(const std::string& prefix) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> tmp(::opendir("/tmp"), ::closedir);
    if (!tmp) return {};
    while (const dirent* entry = ::readdir(tmp.get()))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) names.emplace_back(entry->d_name);
    std::ranges::sort(names);
    std::vector<Folder> folders;
    for (const std::string& name : names)
        if (std::optional<Folder> folder = OpenPrivateFolder("/tmp/" + name)) folders.push_back(std::move(*folder));
    return folders;
}

// The folders to lock in: $XDG_RUNTIME_DIR/keylume, or /tmp/keylume-UID when
// there is no usable runtime folder. Another user can make /tmp/keylume-UID
// first; then every folder /tmp/keylume-UID-XXXXXX of ours, one made when
// there is none. Folders are never removed, and one is made only by a process
// that found none, so the first one made is among those every process finds:
// locking in all of them keeps every process apart. Empty, with the reason in
// failure, when no folder can be had.
std::vector<Folder> LockFolders(std::string& failure) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        if (std::optional<Folder> folder = MakePrivateFolder(std::string(runtime) + "/keylume")) return {*folder};
    }
    const std::string usual = "/tmp/keylume-" + std::to_string(::getuid());
    if (std::optional<Folder> folder = MakePrivateFolder(usual)) return {*folder};
    const std::string prefix = "keylume-" + std::to_string(::getuid()) + "-";
    std::vector<Folder> folders = OwnFoldersInTmp(prefix);
    if (folders.empty()) {
        std::string made = "/tmp/" + prefix + "XXXXXX";
        if (::mkdtemp(made.data()) == nullptr) {
            failure = made + ": " + std::strerror(errno);
            return {};
        }
        folders = OwnFoldersInTmp(prefix);
    }
    if (folders.empty()) failure = usual + " belongs to another user and no private folder could be made instead";
    return folders;
}

// Without a lock file the change still goes ahead, as it would with one
// program alone; the user hears once why programs are not kept apart.
void WarnUnlocked(const std::string& failure) {
    static std::once_flag warned;
    std::call_once(warned, [&] {
        std::fprintf(stderr, "%s: programs changing the keyboard at once are not kept apart: %s\n", ProgramName(),
                     failure.c_str());
    });
}

}  // namespace

CrossProcessLock::CrossProcessLock(const std::string& key, std::chrono::milliseconds wait) {
    if (key.empty()) {
        held_ = true;
        return;
    }
    std::string unusable;
    const std::vector<Folder> folders = LockFolders(unusable);
    std::string lockFile;
    for (const Folder& folder : folders) {
        lockFile = folder.path + "/" + kLockFileName;
        const int file = ::openat(folder.descriptor, kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file >= 0)
            descriptors_.push_back(file);
        else if (unusable.empty())
            unusable = lockFile + ": " + std::strerror(errno);
        ::close(folder.descriptor);
    }
    if (descriptors_.size() != folders.size() || folders.empty()) {
        WarnUnlocked(unusable);
        held_ = true;
        return;
    }
    struct flock byte {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = static_cast<off_t>(OffsetOf(key));
    byte.l_len = 1;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Always in the same order, so two processes never hold one each.
    for (const int file : descriptors_) {
        while (::fcntl(file, F_OFD_SETLK, &byte) != 0) {
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
                WarnUnlocked(lockFile + ": " + std::strerror(errno));
                held_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                failure_ = "another program is changing the keyboard";
                for (const int held : std::exchange(descriptors_, {})) ::close(held);
                return;
            }
            std::this_thread::sleep_for(kRetryStep);
        }
    }
    held_ = true;
}

CrossProcessLock::CrossProcessLock(CrossProcessLock&& other) noexcept
    : descriptors_(std::exchange(other.descriptors_, {})),
      held_(std::exchange(other.held_, false)),
      failure_(std::move(other.failure_)) {}

CrossProcessLock::~CrossProcessLock() {
    // Closing the file gives the lock back.
    for (const int file : descriptors_) ::close(file);
}
