// The POSIX side of VirtualStateFile.
#include "device/virtual/VirtualStateFile.h"

#include "config/FileLocations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr char kTemporaryMark[] = ".saving-";
constexpr size_t kTemporaryLetters = 6;  // mkstemp's XXXXXX

std::string ReasonOf(int error) {
    if (error == EACCES || error == EPERM) return "permission denied";
    if (error == EISDIR) return "it is a folder";
    std::string text = std::generic_category().message(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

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

bool WriteAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t count = ::write(descriptor, contents.data(), contents.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A save keeps its temporary file locked until it has been renamed, so an
// unlocked one was left by a save that was killed.
void RemoveAbandonedTemporaries(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = path.filename().string() + kTemporaryMark;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator entry(folder, error); !error && entry != end; entry.increment(error)) {
        if (!IsTemporaryOf(entry->path().filename().string(), prefix)) continue;
        const std::string name = entry->path().string();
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
        reason = ReasonOf(errno);
        return Outcome::Refused;
    }
    if (seen_ == StampOf(named)) return Outcome::Unchanged;

    // Not waiting for a writer keeps a FIFO from blocking; what was opened is
    // then looked at before a byte is read.
    const int descriptor = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return Outcome::Missing;
        reason = ReasonOf(errno);
        return Outcome::Refused;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        reason = ReasonOf(errno);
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
        if (got < 0) reason = ReasonOf(errno);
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
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !CreatePrivateFolders(folder)) return false;
    RemoveAbandonedTemporaries(path_);
    struct stat old {};
    const bool replacing = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = replacing ? (old.st_mode & 07777) : 0600;

    std::string temporary = path_ + kTemporaryMark + std::string(kTemporaryLetters, 'X');
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Written while only its owner may read it; the final permissions once it is complete.
    struct stat written {};
    const bool complete = WriteAll(descriptor, contents) && ::fchmod(descriptor, mode) == 0 &&
                          ::fstat(descriptor, &written) == 0;
    if (!complete || std::rename(temporary.c_str(), path_.c_str()) != 0) {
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
