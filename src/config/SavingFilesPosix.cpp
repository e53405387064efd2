// The POSIX side of SavingFiles.
#include "config/SavingFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kTemporaryMark[] = ".saving-";
constexpr size_t kTemporaryLetters = 6;  // mkstemp's XXXXXX

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kTemporaryLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

std::string TemporaryTemplateFor(const std::string& target) {
    return target + kTemporaryMark + std::string(kTemporaryLetters, 'X');
}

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
    const std::filesystem::path path(target);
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

bool WriteWhole(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string ReasonOfError(int error) {
    if (error == EACCES || error == EPERM) return "permission denied";
    if (error == EISDIR) return "it is a folder";
    std::string text = std::generic_category().message(error);
    if (text.empty()) return "it cannot be read";
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}
