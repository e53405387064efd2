// The Windows side of VirtualNoticeWatch: one manual-reset event, set by
// Signal and by the completion of an overlapped ReadDirectoryChangesW on the
// state file's folder, so the watcher waits on a single handle.
#include "device/virtual/VirtualNoticeWatch.h"

#include <windows.h>

struct VirtualNoticeWatch::Parts {
    HANDLE event = nullptr;
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED pending{};
    // What ReadDirectoryChangesW fills; only that a change came is used.
    alignas(DWORD) char changes[4096];

    // Asks for the next change; false when the folder cannot be watched.
    bool Listen() {
        pending = OVERLAPPED{};
        pending.hEvent = event;
        return ::ReadDirectoryChangesW(folder, changes, sizeof changes, FALSE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                           FILE_NOTIFY_CHANGE_SIZE,
                                       nullptr, &pending, nullptr);
    }

    void StopListening() {
        if (folder == INVALID_HANDLE_VALUE) return;
        if (::CancelIoEx(folder, &pending) || ::GetLastError() != ERROR_NOT_FOUND) {
            DWORD ignored = 0;
            ::GetOverlappedResult(folder, &pending, &ignored, TRUE);
        }
        ::CloseHandle(folder);
        folder = INVALID_HANDLE_VALUE;
    }
};

VirtualNoticeWatch::VirtualNoticeWatch() : parts_(std::make_unique<Parts>()) {}

VirtualNoticeWatch::~VirtualNoticeWatch() {
    parts_->StopListening();
    if (parts_->event) ::CloseHandle(parts_->event);
}

HidWaitable VirtualNoticeWatch::Start(const std::string& folder) {
    if (parts_->event) return parts_->event;
    parts_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!parts_->event) return kNoHidWaitable;
    if (!folder.empty()) {
        // The file is replaced by moving, so its folder is watched, not the file.
        parts_->folder = ::CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        if (parts_->folder != INVALID_HANDLE_VALUE && !parts_->Listen()) {
            ::CloseHandle(parts_->folder);
            parts_->folder = INVALID_HANDLE_VALUE;
        }
    }
    return parts_->event;
}

bool VirtualNoticeWatch::Started() const { return parts_->event != nullptr; }

void VirtualNoticeWatch::Signal() {
    if (parts_->event) ::SetEvent(parts_->event);
}

bool VirtualNoticeWatch::TakeFolderChanges() {
    if (parts_->folder == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    if (::GetOverlappedResult(parts_->folder, &parts_->pending, &got, FALSE) && !parts_->Listen()) {
        ::CloseHandle(parts_->folder);
        parts_->folder = INVALID_HANDLE_VALUE;
    }
    return true;
}

void VirtualNoticeWatch::Clear() {
    if (!parts_->event) return;
    ::ResetEvent(parts_->event);
    // A change that came after TakeFolderChanges listened again keeps the
    // watcher awake.
    if (parts_->folder != INVALID_HANDLE_VALUE && HasOverlappedIoCompleted(&parts_->pending))
        ::SetEvent(parts_->event);
}
