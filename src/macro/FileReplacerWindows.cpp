// The Windows side of FileReplacer. The temporary file is flushed
// (FlushFileBuffers), closed, and moved over the old file with MoveFileExW,
// which replaces an existing file, unlike a plain rename there. Windows has
// no permission bits: files under the user's profile are the user's own by
// their access list, so Permissions changes nothing here.
#include "macro/FileReplacer.h"

#include "config/SavingFiles.h"
#include "config/WindowsPaths.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace {

// A temporary file that a cleaning save removed before it was held is made
// again; after this many tries the save gives up.
constexpr int kTemporaryTries = 3;

FileReadResult Failed(std::string reason) { return {FileReadResult::Outcome::Failed, std::move(reason)}; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

FileReadResult FileReplacer::Read(const std::string& path, std::string& contents, uint64_t largest) {
    contents.clear();
    // Opening a folder fails without saying that it is one.
    if (IsFolder(path)) return Failed("it is a folder");
    const int descriptor = OpenToRead(path);
    if (descriptor < 0) {
        const int error = errno;
        return error == ENOENT ? FileReadResult{FileReadResult::Outcome::Missing, {}} : Failed(ReasonOfError(error));
    }
    FileReadResult result{FileReadResult::Outcome::Read, {}};
    struct _stat64 info {};
    if (::_fstat64(descriptor, &info) != 0) {
        result = Failed(ReasonOfError(errno));
    } else if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        result = Failed("it is not a regular file");
    } else if (static_cast<uint64_t>(info.st_size) > largest) {
        result = Failed(TooLargeReason(largest));
    } else if (std::string failure = ReadToEnd(descriptor, contents, static_cast<uint64_t>(info.st_size), largest);
               !failure.empty()) {
        result = Failed(std::move(failure));
    }
    ::_close(descriptor);
    if (!result) contents.clear();
    return result;
}

bool FileReplacer::ReplaceSteps(const std::string& path, std::string_view contents, Permissions /*permissions*/) {
    const SaveTarget found = FindSaveTarget(path);
    failureReason_ = found.refusal;
    if (!failureReason_.empty()) return false;
    RemoveAbandonedTemporaries(path);

    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < kTemporaryTries && descriptor < 0; ++attempt) {
        temporary = TemporaryTemplateFor(path);
        descriptor = CreateTemporary(temporary);
        if (descriptor < 0) return false;
        if (!LockTemporary(descriptor)) descriptor = -1;
    }
    if (descriptor < 0) return false;

    bool written = WriteAll(descriptor, contents) && Flush(descriptor);
    // The file must be closed before it can be moved: it was opened without
    // sharing its deletion.
    written = Close(descriptor) && written;
    if (written) failureReason_ = RefusalBeforeRename(found);
    const bool replaced = written && failureReason_.empty() && Rename(temporary, path);
    if (!replaced) ::DeleteFileW(WidePath(temporary).c_str());
    return replaced;
}

int FileReplacer::OpenToRead(const std::string& path) {
    return ::_wopen(WidePath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int FileReplacer::CreateTemporary(std::string& pathTemplate) { return CreateTemporaryFile(pathTemplate); }

bool FileReplacer::WriteAll(int descriptor, std::string_view contents) { return WriteWhole(descriptor, contents); }

bool FileReplacer::Flush(int descriptor) {
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    return file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file);
}

bool FileReplacer::Close(int descriptor) { return ::_close(descriptor) == 0; }

bool FileReplacer::Rename(const std::string& from, const std::string& to) {
    return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
