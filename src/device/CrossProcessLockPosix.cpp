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

// A folder only this user can enter: $XDG_RUNTIME_DIR/keylume, or
// /tmp/keylume-UID when there is no runtime folder. Empty (with the reason in
// failure) when no such folder can be made or trusted.
std::string LockFolder(std::string& failure) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime == '/' ? std::string(runtime) + "/keylume"
                                                          : "/tmp/keylume-" + std::to_string(::getuid());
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

}  // namespace

CrossProcessLock::CrossProcessLock(const std::string& key, std::chrono::milliseconds wait) {
    if (key.empty()) {
        held_ = true;
        return;
    }
    const std::string folder = LockFolder(failure_);
    if (folder.empty()) return;
    const std::string path = folder + "/" + FileNameOf(key);
    descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        failure_ = path + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            failure_ = "another program is changing the keyboard";
            return;
        }
        std::this_thread::sleep_for(kRetryStep);
    }
    failure_ = path + ": " + std::strerror(errno);
}

CrossProcessLock::CrossProcessLock(CrossProcessLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      held_(std::exchange(other.held_, false)),
      failure_(std::move(other.failure_)) {}

CrossProcessLock::~CrossProcessLock() {
    // Closing the file gives the lock back.
    if (descriptor_ >= 0) ::close(descriptor_);
}
