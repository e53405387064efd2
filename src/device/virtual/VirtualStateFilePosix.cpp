// The POSIX side of VirtualStateFile.
#include "device/virtual/VirtualStateFile.h"

#include "config/FileLocations.h"
#include "config/SavingFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

std::string TooLarge() { return "it is larger than " + std::to_string(VirtualStateFile::kMaxSize >> 20) + " MB"; }

VirtualStateFile::Stamp StampOf(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

// Empty when the opened file may be read.
std::string RefusalOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    if (static_cast<uint64_t>(info.st_size) > VirtualStateFile::kMaxSize) return TooLarge();
    return {};
}

}  // namespace

VirtualStateFile::VirtualStateFile(std::string path) : path_(std::move(path)) {}

VirtualStateFile::~VirtualStateFile() {
    if (seenDescriptor_ >= 0) ::close(seenDescriptor_);
}

void VirtualStateFile::Forget() {
    if (seenDescriptor_ >= 0) ::close(seenDescriptor_);
    seenDescriptor_ = -1;
    seen_.reset();
}

void VirtualStateFile::Remember(const Stamp& stamp, int descriptor) {
    Forget();
    seen_ = stamp;
    seenDescriptor_ = descriptor;
}

VirtualStateFile::Outcome VirtualStateFile::ReadIfChanged(std::string& contents, std::string& reason) {
    contents.clear();
    reason.clear();
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            Forget();
            return Outcome::Missing;
        }
        reason = ReasonOfError(errno);
        return Outcome::Refused;
    }
    if (seen_ == StampOf(named)) return Outcome::Unchanged;

    // Not waiting for a writer keeps a FIFO from blocking; what was opened is
    // then looked at before a byte is read.
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return Outcome::Missing;
        reason = ReasonOfError(errno);
        return Outcome::Refused;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        reason = ReasonOfError(errno);
    } else {
        reason = RefusalOf(opened);
    }
    if (!reason.empty()) {
        // Said once: the same file is not looked at again until it changes.
        Remember(StampOf(opened), -1);
        ::close(descriptor);
        return Outcome::Refused;
    }
    // Stamped before reading: a change while it is read shows as a change next time.
    const Stamp stamp = StampOf(opened);
    contents.reserve(static_cast<size_t>(opened.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reason = ReasonOfError(errno);
        if (got <= 0) break;
        contents.append(buffer, static_cast<size_t>(got));
        if (contents.size() > kMaxSize) {
            reason = TooLarge();
            break;
        }
    }
    if (!reason.empty()) {
        contents.clear();
        ::close(descriptor);
        return Outcome::Refused;
    }
    Remember(stamp, descriptor);
    return Outcome::Read;
}

bool VirtualStateFile::Replace(std::string_view contents) {
    errno = 0;
    failureReason_.clear();
    if (ReplaceSteps(contents)) return true;
    if (failureReason_.empty()) failureReason_ = errno != 0 ? ReasonOfError(errno) : "it could not be written";
    return false;
}

bool VirtualStateFile::ReplaceSteps(std::string_view contents) {
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !CreatePrivateFolders(folder)) return false;
    const SaveTarget target = FindSaveTarget(path_);
    failureReason_ = target.refusal;
    if (!failureReason_.empty()) return false;
    RemoveAbandonedTemporaries(target.path);
    const mode_t mode = target.exists ? target.mode : 0600;

    std::string temporary = TemporaryTemplateFor(target.path);
    const int descriptor = CreateTemporaryFile(temporary);
    if (descriptor < 0 || !LockTemporary(descriptor)) return false;
    // Written while only its owner may read it; the final owner (first: it
    // clears the set-user-ID bits) and permissions once it is complete.
    KeepOwner(descriptor, target);
    struct stat written {};
    const bool complete = WriteWhole(descriptor, contents) && ::fchmod(descriptor, mode) == 0 &&
                          ::fstat(descriptor, &written) == 0;
    if (complete) failureReason_ = RefusalBeforeRename(target);
    if (!complete || !failureReason_.empty() || std::rename(temporary.c_str(), target.path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(descriptor);
        return false;
    }
    // Renaming keeps size and modification time: the file as it is now named
    // is this run's own write.
    ::flock(descriptor, LOCK_UN);
    Remember(StampOf(written), descriptor);
    return true;
}
