// The Windows side of CrossProcessLock: one byte per key of a lock file in the
// user's temporary folder, held with LockFileEx. The file's handle is kept as
// a C runtime descriptor, so the lock's state is the same on every system.
#include "device/CrossProcessLock.h"

#include "device/ProgramName.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr auto kRetryStep = std::chrono::milliseconds(5);

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), result.data(), size, nullptr,
                              nullptr);
    return result;
}

std::string ErrorText(DWORD error) { return "system error " + std::to_string(error); }

// %TEMP%\keylume, made when missing: the user's own temporary folder.
std::wstring LockFolder(std::string& failure) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) {
        failure = "no temporary folder: " + ErrorText(::GetLastError());
        return {};
    }
    std::wstring folder = std::wstring(temporary, length) + L"keylume";
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        failure = Utf8(folder) + ": " + ErrorText(::GetLastError());
        return {};
    }
    return folder;
}

// Without a lock file the change still goes ahead, as it would with one
// program alone; the user hears once why programs are not kept apart.
void WarnUnlocked(const std::string& failure) {
    static std::once_flag warned;
    std::call_once(warned, [&] {
        std::fprintf(stderr, "%s: programs changing the keyboard at once are not kept apart: %s\n", ProgramName(),
                     failure.c_str());
    });
}

}  // namespace

CrossProcessLock::CrossProcessLock(const std::string& key, std::chrono::milliseconds wait) {
    if (key.empty()) {
        held_ = true;
        return;
    }
    std::string unusable;
    const std::wstring folder = LockFolder(unusable);
    if (folder.empty()) {
        WarnUnlocked(unusable);
        held_ = true;
        return;
    }
    const std::wstring path = folder + L"\\locks";
    // Each lock opens the file anew: LockFileEx excludes other handles of the
    // same process too, and the system gives the lock back when a process dies.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        WarnUnlocked(Utf8(path) + ": " + ErrorText(::GetLastError()));
        held_ = true;
        return;
    }
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
    if (descriptor < 0) {
        ::CloseHandle(file);
        WarnUnlocked(Utf8(path) + ": no descriptor for the lock file");
        held_ = true;
        return;
    }
    descriptors_.push_back(descriptor);
    const uint64_t offset = OffsetOf(key);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED keyByte{};
        keyByte.Offset = static_cast<DWORD>(offset);
        keyByte.OffsetHigh = static_cast<DWORD>(offset >> 32);
        if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &keyByte)) {
            held_ = true;
            return;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            WarnUnlocked(Utf8(path) + ": " + ErrorText(error));
            held_ = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            failure_ = "another program is changing the keyboard";
            return;
        }
        std::this_thread::sleep_for(kRetryStep);
    }
}

CrossProcessLock::CrossProcessLock(CrossProcessLock&& other) noexcept
    : descriptors_(std::exchange(other.descriptors_, {})),
      held_(std::exchange(other.held_, false)),
      failure_(std::move(other.failure_)) {}

CrossProcessLock::~CrossProcessLock() {
    // Closing the file gives the lock back.
    for (const int descriptor : descriptors_) ::_close(descriptor);
}
