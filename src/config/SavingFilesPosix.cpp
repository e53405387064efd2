// The POSIX side of SavingFiles.
#include "config/SavingFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int CreateTemporaryFile(std::string& pathTemplate) { return ::mkstemp(pathTemplate.data()); }

bool LockTemporary(int descriptor) {
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A cleaning save may have found the fresh file unlocked and removed it.
    struct stat created {};
    if (::fstat(descriptor, &created) == 0 && created.st_nlink != 0) return true;
    ::close(descriptor);
    return false;
}

void RemoveAbandonedTemporaries(const std::string& target) {
    for (const std::string& name : TemporariesOf(target)) {
        const int descriptor = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) continue;
        struct stat held {}, named {};
        // Only the file that was locked goes, should the name have changed meanwhile.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &held) == 0 &&
            S_ISREG(held.st_mode) && ::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlink(name.c_str());
        ::close(descriptor);
    }
}

bool WriteWhole(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}
