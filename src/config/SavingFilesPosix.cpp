// The POSIX side of SavingFiles.
#include "config/SavingFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// FindSaveTarget and RefusalBeforeRename use these same texts, so both report a refusal in the
// same words.
constexpr char kFolder[] = "it is a folder";
constexpr char kNotRegular[] = "it is not a regular file";

// The target is taken by value, so the refusal keeps the path reached so far in the link chain.
SaveTarget Refused(SaveTarget target, std::string reason) {
    target.refusal = std::move(reason);
    return target;
}

// The folder part of path with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    // "a/b/link" gives "a/b/", and "link" gives "": a relative link target then resolves against
    // the folder of the link itself.
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsTrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

}  // namespace

// mkstemp replaces the trailing XXXXXX in place, so pathTemplate holds the real name afterwards;
// the file is created with mode 0600.
int CreateTemporaryFile(std::string& pathTemplate) { return ::mkstemp(pathTemplate.data()); }

bool LockTemporary(int descriptor) {
    // Only an interruption is retried; after any other flock failure the link-count check below
    // still decides the result.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A cleaning save may have found the fresh file unlocked and removed it.
    struct stat created {};
    // A link count of 0 means the file was unlinked by a cleaning save before this lock was taken.
    if (::fstat(descriptor, &created) == 0 && created.st_nlink != 0) return true;
    ::close(descriptor);
    return false;
}

void RemoveAbandonedTemporaries(const std::string& target) {
    for (const std::string& name : TemporariesOf(target)) {
        // O_NOFOLLOW keeps a link planted under the name from being opened, and O_NONBLOCK keeps
        // the open from hanging on a named pipe.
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
        // A write of zero bytes counts as failure, because retrying it could loop without
        // progress.
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

long ReadSome(int descriptor, char* buffer, size_t size) {
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

SaveTarget FindSaveTarget(const std::string& name) {
    SaveTarget target;
    target.path = name;
    bool throughLink = false;
    // hop runs from 0 to kMaxLinks, so at most 41 names are looked at; a chain made only of links
    // ends in an ELOOP refusal.
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(target.path.c_str(), &info) != 0) {
            if (errno != ENOENT) return Refused(std::move(target), ReasonOfError(errno));
            // A missing name, whether the first one or the end of a link chain, is where a new
            // file will be made; exists stays false.
            return target;
        }
        if (S_ISDIR(info.st_mode)) return Refused(std::move(target), kFolder);
        if (S_ISLNK(info.st_mode)) {
            if (!IsTrustedOwner(info.st_uid))
                return Refused(std::move(target), "it is a symbolic link that belongs to another user");
            char link[PATH_MAX];
            const ssize_t length = ::readlink(target.path.c_str(), link, sizeof link);
            // A result that fills the whole buffer may have been cut short, so it is refused as a
            // name that is too long.
            if (length <= 0 || static_cast<size_t>(length) == sizeof link)
                return Refused(std::move(target), ReasonOfError(length < 0 ? errno : ENAMETOOLONG));
            const std::string next(link, static_cast<size_t>(length));
            target.path = next.front() == '/' ? next : FolderOf(target.path) + next;
            throughLink = true;
            continue;
        }
        if (!S_ISREG(info.st_mode)) return Refused(std::move(target), kNotRegular);
        // A regular file named directly may belong to anyone; only a file reached through a link
        // must belong to the running user.
        if (throughLink && info.st_uid != ::geteuid())
            return Refused(std::move(target), "it is a symbolic link to a file that belongs to another user");
        target.exists = true;
        target.device = static_cast<uint64_t>(info.st_dev);
        target.inode = static_cast<uint64_t>(info.st_ino);
        target.owner = info.st_uid;
        target.group = info.st_gid;
        // 07777 keeps the setuid, setgid and sticky bits along with the permission bits.
        target.mode = info.st_mode & 07777;
        return target;
    }
    return Refused(std::move(target), ReasonOfError(ELOOP));
}

std::string RefusalBeforeRename(const SaveTarget& target) {
    struct stat info {};
    // A file that vanished since FindSaveTarget is fine, because the rename then makes it.
    if (::lstat(target.path.c_str(), &info) != 0) return errno == ENOENT ? std::string() : ReasonOfError(errno);
    // A link put there meanwhile is replaced itself, never followed.
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) return {};
    return S_ISDIR(info.st_mode) ? kFolder : kNotRegular;
}

bool KeepOwner(int descriptor, const SaveTarget& target) {
    // An unprivileged user can usually still change the owner to themselves with one of their own
    // groups, so this first call succeeds for their own files.
    if (!target.exists || ::fchown(descriptor, target.owner, target.group) == 0) return true;
    // Without the right to give the file away, the group alone may still be
    // one of the user's own.
    return ::fchown(descriptor, static_cast<uid_t>(-1), target.group) == 0 && target.owner == ::geteuid();
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat one {}, other {};
    // stat follows links at both names, and if either name is missing the result is false.
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}
