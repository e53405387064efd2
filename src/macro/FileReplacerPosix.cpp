#include "macro/FileReplacer.h"

#include "config/SavingFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// A fresh temporary file that a cleaning save removed before it was locked is
// made again; after this many tries the save gives up.
constexpr int kTemporaryTries = 3;

FileReadResult Failed(std::string reason) { return {FileReadResult::Outcome::Failed, std::move(reason)}; }

// The folder part of path with its trailing slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FileReadResult FileReplacer::Read(const std::string& path, std::string& contents, uint64_t largest) {
    contents.clear();
    const int descriptor = OpenToRead(path);
    if (descriptor < 0) {
        const int error = errno;
        return error == ENOENT ? FileReadResult{FileReadResult::Outcome::Missing, {}} : Failed(ReasonOfError(error));
    }
    FileReadResult result{FileReadResult::Outcome::Read, {}};
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        result = Failed(ReasonOfError(errno));
    } else if (S_ISDIR(info.st_mode)) {
        result = Failed("it is a folder");
    } else if (!S_ISREG(info.st_mode)) {
        result = Failed("it is not a regular file");
    } else if (static_cast<uint64_t>(info.st_size) > largest) {
        result = Failed(TooLargeReason(largest));
    } else if (std::string failure = ReadToEnd(descriptor, contents, static_cast<uint64_t>(info.st_size), largest);
               !failure.empty()) {
        result = Failed(std::move(failure));
    }
    ::close(descriptor);
    if (!result) contents.clear();
    return result;
}

bool FileReplacer::ReplaceSteps(const std::string& path, std::string_view contents, Permissions permissions) {
    const SaveTarget found = FindSaveTarget(path);
    if (!found.refusal.empty()) {
        failureReason_ = found.refusal;
        return false;
    }
    const std::string& target = found.path;
    RemoveAbandonedTemporaries(target);
    // A private file is the running user's own, whoever had the old one.
    const bool keep = found.exists && permissions == Permissions::KeepOld;
    const mode_t mode = keep ? found.mode : 0600;

    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kTemporaryTries && descriptor < 0; ++attempt) {
        temporary = TemporaryTemplateFor(target);
        descriptor = CreateTemporary(temporary);
        if (descriptor < 0) return false;
        if (!LockTemporary(descriptor)) descriptor = -1;
    }
    if (descriptor < 0) return false;

    // The file is written while only its owner may read it, and gets its
    // final permissions once it is complete.
    // The owner goes first: a change of owner clears the set-user-ID bits.
    if (keep) KeepOwner(descriptor, found);
    bool written = WriteAll(descriptor, contents) && Flush(descriptor) && ::fchmod(descriptor, mode) == 0;
    // A second descriptor holds the lock until the rename is done.
    const int lock = written ? ::dup(descriptor) : -1;
    written = Close(descriptor) && written && lock >= 0;
    if (written) failureReason_ = RefusalBeforeRename(found);
    const bool replaced = written && failureReason_.empty() && Rename(temporary, target);
    if (!replaced) ::unlink(temporary.c_str());
    if (lock >= 0) ::close(lock);
    if (!replaced) return false;

    // Make the rename itself durable; the file is already complete either way.
    const std::string folder = FolderOf(target);
    const int folderDescriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
        ::fsync(folderDescriptor);
        ::close(folderDescriptor);
    }
    return true;
}

int FileReplacer::OpenToRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

int FileReplacer::CreateTemporary(std::string& pathTemplate) { return CreateTemporaryFile(pathTemplate); }

bool FileReplacer::WriteAll(int descriptor, std::string_view contents) { return WriteWhole(descriptor, contents); }

bool FileReplacer::Flush(int descriptor) { return ::fsync(descriptor) == 0; }

bool FileReplacer::Close(int descriptor) { return ::close(descriptor) == 0; }

bool FileReplacer::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
