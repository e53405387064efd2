// The POSIX side of CrossProcessLock: a lock file per key in the user's
// runtime folder, held with flock.
#include "device/CrossProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(5);

// Keys are paths and other text; the file name carries a hash of the key, so
// it is short and holds no character a file name cannot.
std::string FileNameOf(const std::string& key) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "lock-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// A folder only this user can enter, made when missing; empty (with the
// reason in failure) when folder cannot be made or trusted.
std::string PrivateFolder(const std::string& folder, std::string& failure) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        failure = folder + ": " + std::strerror(errno);
        return {};
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 0077) != 0) {
        failure = folder + ": not a private folder of this user";
        return {};
    }
    return folder;
}

// $XDG_RUNTIME_DIR/keylume, or /tmp/keylume-UID when there is no usable
// runtime folder.
std::string LockFolder(std::string& failure) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        const std::string folder = PrivateFolder(std::string(runtime) + "/keylume", failure);
        if (!folder.empty()) return folder;
    }
    return PrivateFolder("/tmp/keylume-" + std::to_string(::getuid()), failure);
}

// Without a lock file the change still goes ahead, as it would with one
// program alone; the user hears once why programs are not kept apart.
void WarnUnlocked(const std::string& failure) {
    static std::once_flag warned;
    std::call_once(warned, [&] {
        std::fprintf(stderr, "keylume: programs changing the keyboard at once are not kept apart: %s\n",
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
    const std::string folder = LockFolder(unusable);
    const std::string path = folder + "/" + FileNameOf(key);
    if (!folder.empty()) descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        WarnUnlocked(folder.empty() ? unusable : path + ": " + std::strerror(errno));
        held_ = true;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            WarnUnlocked(path + ": " + std::strerror(errno));
            held_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            failure_ = "another program is changing the keyboard";
            return;
        }
        std::this_thread::sleep_for(kRetryStep);
    }
}

CrossProcessLock::CrossProcessLock(CrossProcessLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      held_(std::exchange(other.held_, false)),
      failure_(std::move(other.failure_)) {}

CrossProcessLock::~CrossProcessLock() {
    // Closing the file gives the lock back.
    if (descriptor_ >= 0) ::close(descriptor_);
}
