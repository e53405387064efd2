// The Windows side of VirtualStateFile. The file's identity is its volume
// and file index, with its size and write time. No file stays open: an open
// file cannot be replaced under every Windows (Wine refuses to move a file
// over one that is open), and every program that shares the keyboard
// replaces it. A save closes its temporary file before moving it over the
// old one (MoveFileExW), which the open without shared deletion needs.
#include "device/virtual/VirtualStateFile.h"

#include "config/FileLocations.h"
#include "config/SavingFiles.h"
#include "config/WindowsPaths.h"

#include <windows.h>

#include <io.h>

#include <filesystem>
#include <utility>

namespace {

std::string TooLarge() { return "it is larger than " + std::to_string(VirtualStateFile::kMaxSize >> 20) + " MB"; }

std::string ReasonOfSystemError(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return "permission denied";
    if (error == ERROR_SHARING_VIOLATION) return "another program has it open";
    return "system error " + std::to_string(error);
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool StampOf(HANDLE file, VirtualStateFile::Stamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    const uint64_t written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;  // 100 ns steps
    stamp = {info.dwVolumeSerialNumber,
             (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
             static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
             static_cast<int64_t>(written / 10000000), static_cast<int64_t>(written % 10000000) * 100};
    return true;
}

HANDLE OpenShared(const std::string& path) {
    return ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

VirtualStateFile::VirtualStateFile(std::string path) : path_(std::move(path)) {}

VirtualStateFile::~VirtualStateFile() = default;

void VirtualStateFile::Forget() { seen_.reset(); }

void VirtualStateFile::Remember(const Stamp& stamp, int descriptor) {
    Forget();
    seen_ = stamp;
    seenDescriptor_ = descriptor;
}

VirtualStateFile::Outcome VirtualStateFile::ReadIfChanged(std::string& contents, std::string& reason) {
    contents.clear();
    reason.clear();
    const DWORD attributes = ::GetFileAttributesW(WidePath(path_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) {
            Forget();
            return Outcome::Missing;
        }
        reason = ReasonOfSystemError(error);
        return Outcome::Refused;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        reason = "it is a folder";
        return Outcome::Refused;
    }
    const HANDLE file = OpenShared(path_);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (IsMissing(error)) return Outcome::Missing;
        reason = ReasonOfSystemError(error);
        return Outcome::Refused;
    }
    Stamp stamp{};
    if (!StampOf(file, stamp)) {
        reason = ReasonOfSystemError(::GetLastError());
        ::CloseHandle(file);
        return Outcome::Refused;
    }
    if (seen_ == stamp) {
        ::CloseHandle(file);
        return Outcome::Unchanged;
    }
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        reason = "it is not a regular file";
    } else if (static_cast<uint64_t>(stamp.size) > kMaxSize) {
        reason = TooLarge();
    }
    if (!reason.empty()) {
        // Said once: the same file is not looked at again until it changes.
        Remember(stamp, -1);
        ::CloseHandle(file);
        return Outcome::Refused;
    }
    contents.reserve(static_cast<size_t>(stamp.size));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            reason = ReasonOfSystemError(::GetLastError());
            break;
        }
        if (got == 0) break;
        contents.append(buffer, got);
        if (contents.size() > kMaxSize) {
            reason = TooLarge();
            break;
        }
    }
    ::CloseHandle(file);
    if (!reason.empty()) {
        contents.clear();
        return Outcome::Refused;
    }
    Remember(stamp, -1);
    return Outcome::Read;
}

bool VirtualStateFile::Replace(std::string_view contents) {
    failureReason_.clear();
    if (ReplaceSteps(contents)) return true;
    if (failureReason_.empty()) failureReason_ = ReasonOfSystemError(::GetLastError());
    return false;
}

bool VirtualStateFile::ReplaceSteps(std::string_view contents) {
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (!folder.empty() && !CreatePrivateFolders(folder)) return false;
    const SaveTarget target = FindSaveTarget(path_);
    failureReason_ = target.refusal;
    if (!failureReason_.empty()) return false;
    RemoveAbandonedTemporaries(path_);

    std::string temporary = TemporaryTemplateFor(path_);
    const int descriptor = CreateTemporaryFile(temporary);
    if (descriptor < 0 || !LockTemporary(descriptor)) return false;
    const HANDLE written = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    const bool complete = WriteWhole(descriptor, contents) && ::FlushFileBuffers(written);
    // Moving needs the temporary file closed: it was opened without shared deletion.
    const bool closed = ::_close(descriptor) == 0;
    if (complete && closed) failureReason_ = RefusalBeforeRename(target);
    if (!complete || !closed || !failureReason_.empty() ||
        !::MoveFileExW(WidePath(temporary).c_str(), WidePath(path_).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(WidePath(temporary).c_str());
        return false;
    }
    // The file as it is now named is this run's own write.
    const HANDLE file = OpenShared(path_);
    Stamp stamp{};
    const bool stamped = file != INVALID_HANDLE_VALUE && StampOf(file, stamp);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (stamped)
        Remember(stamp, -1);
    else
        Forget();
    return true;
}
