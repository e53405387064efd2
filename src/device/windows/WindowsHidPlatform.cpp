/*
 * Implements the HID platform on Windows: it lists HID device interfaces through SetupAPI, opens
 * each path as a file handle, moves feature reports through hid.dll, and turns
 * configuration-manager interface notifications into queued notices. StartWatching registers one
 * callback and hands out an event. The callback runs on a system thread and goes through Notice,
 * which appends under watchLock_ and sets the event. TakeNotices resets the event and swaps the
 * queue out under the same lock. The destructor unregisters before it closes the event, so the
 * callback never touches a closed handle.
 */
#include "device/windows/WindowsHidPlatform.h"

#include "device/SystemHidPlatform.h"
#include "device/windows/WindowsHidRules.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
// MinGW's hidsdi.h declares hid.dll's C functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <climits>
#include <utility>

namespace {

// Open stores the Windows HANDLE inside the HidHandle by reinterpret_cast; this turns it back.
HANDLE HandleOf(HidHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// CM_Register_Notification and CM_Unregister_Notification, as cfgmgr32.dll
// exports them from Windows 8 on.
using RegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
using UnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

// Gives null when cfgmgr32.dll cannot be loaded or lacks the export, and each caller takes that as
// notifications being unavailable.
FARPROC ConfigurationManagerFunction(const char* name) {
    const HMODULE library = ::LoadLibraryW(L"cfgmgr32.dll");
    return library ? ::GetProcAddress(library, name) : nullptr;
}

// Passes the action on as it is. The interface path goes with it only when the event data is at
// least a full CM_NOTIFY_EVENT_DATA of the device-interface filter type; otherwise Notice gets
// null, which yields no notice. It returns success for every event.
DWORD CALLBACK OnInterfaceNotification(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                                       PCM_NOTIFY_EVENT_DATA data, DWORD size) {
    const bool hasLink = data && size >= sizeof(CM_NOTIFY_EVENT_DATA) &&
                         data->FilterType == CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    static_cast<WindowsHidPlatform*>(context)->Notice(static_cast<uint32_t>(action),
                                                       hasLink ? data->u.DeviceInterface.SymbolicLink : nullptr);
    return ERROR_SUCCESS;
}

}  // namespace

WindowsHidPlatform::WindowsHidPlatform() = default;

WindowsHidPlatform::~WindowsHidPlatform() {
    // Unregistering waits for a callback in progress, so none runs after this.
    if (registration_) {
        const auto unregister = reinterpret_cast<UnregisterNotification>(
            reinterpret_cast<void*>(ConfigurationManagerFunction("CM_Unregister_Notification")));
        if (unregister) unregister(static_cast<HCMNOTIFICATION>(registration_));
    }
    // Closed only after unregistering, so a late Notice cannot set a closed handle.
    if (noticeEvent_) ::CloseHandle(noticeEvent_);
}

// Returns an empty list when the device set cannot be built. An interface whose detail cannot be
// sized or read is skipped rather than ending the walk.
std::vector<std::wstring> WindowsHidPlatform::EnumerateInterfaces() {
    std::vector<std::wstring> paths;
    GUID hidClass;
    ::HidD_GetHidGuid(&hidClass);
    const HDEVINFO set = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    // The walk ends at the first index that SetupDiEnumDeviceInterfaces rejects.
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        if (!::SetupDiEnumDeviceInterfaces(set, nullptr, &hidClass, index, &entry)) break;
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
        // The sizing call above fails by design with no buffer and only reports the size. A size
        // too small for the header means it got no size, so the interface is skipped.
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        // The detail is a header followed by the path; DWORD-aligned storage.
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize must be the fixed header size, not the size of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (::SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, nullptr))
            paths.emplace_back(detail->DevicePath);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// Write access opens for writing only, and any other access opens for reading. The share mode lets
// other programs keep the device open. On failure, error (when given) gets the mapped reason.
HidHandle WindowsHidPlatform::Open(const std::wstring& path, HidAccess access, HidOpenError* error) {
    const DWORD rights = access == HidAccess::Write ? GENERIC_WRITE : GENERIC_READ;
    const HANDLE file = ::CreateFileW(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = HidOpenErrorFromWindowsError(::GetLastError());
        return kInvalidHidHandle;
    }
    if (error) *error = HidOpenError::None;
    return reinterpret_cast<HidHandle>(file);
}

bool WindowsHidPlatform::SetFeature(HidHandle handle, const uint8_t* report, size_t size) {
    // Zero counts as no handle too. A size above ULONG_MAX would be cut short by the cast, so it
    // fails instead.
    if (handle == kInvalidHidHandle || handle == 0 || size > ULONG_MAX) return false;
    // HidD_SetFeature only reads the buffer.
    return ::HidD_SetFeature(HandleOf(handle), const_cast<uint8_t*>(report), static_cast<ULONG>(size));
}

bool WindowsHidPlatform::GetFeature(HidHandle handle, uint8_t* report, size_t size) {
    if (handle == kInvalidHidHandle || handle == 0 || size > ULONG_MAX) return false;
    return ::HidD_GetFeature(HandleOf(handle), report, static_cast<ULONG>(size));
}

void WindowsHidPlatform::CancelIo(HidHandle handle) {
    if (handle != kInvalidHidHandle && handle != 0) ::CancelIo(HandleOf(handle));
}

bool WindowsHidPlatform::Close(HidHandle handle) {
    if (handle == kInvalidHidHandle || handle == 0) return false;
    return ::CloseHandle(HandleOf(handle));
}

// A second call returns the same event. It returns kNoHidWaitable when the system lacks
// CM_Register_Notification, when the event cannot be made or when registration fails; noticeEvent_
// stays null then, so a later call tries again.
HidWaitable WindowsHidPlatform::StartWatching() {
    std::lock_guard lock(watchLock_);
    if (noticeEvent_) return noticeEvent_;
    const auto registerNotification = reinterpret_cast<RegisterNotification>(
        reinterpret_cast<void*>(ConfigurationManagerFunction("CM_Register_Notification")));
    if (!registerNotification) return kNoHidWaitable;
    // Manual reset and initially clear: the event stays signalled until TakeNotices resets it, so
    // a waiter that wakes late still sees it.
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return kNoHidWaitable;
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    ::HidD_GetHidGuid(&filter.u.DeviceInterface.ClassGuid);
    // The event is in place before the first callback can come.
    noticeEvent_ = event;
    HCMNOTIFICATION registration = nullptr;
    // The callback casts this context back, so the object must outlive the registration; the
    // destructor ends the registration first.
    if (registerNotification(&filter, this, OnInterfaceNotification, &registration) != CR_SUCCESS) {
        noticeEvent_ = nullptr;
        ::CloseHandle(event);
        return kNoHidWaitable;
    }
    registration_ = registration;
    return noticeEvent_;
}

void WindowsHidPlatform::Notice(uint32_t action, const wchar_t* symbolicLink) {
    std::optional<HidNotice> notice = HidNoticeFromInterfaceAction(action, symbolicLink);
    if (!notice) return;
    std::lock_guard lock(watchLock_);
    notices_.push_back(std::move(*notice));
    ::SetEvent(noticeEvent_);
}

// Reset and swap happen under the lock that Notice takes. A notice therefore either lands in this
// batch or sets the event again afterwards, so none is left without a signal.
std::vector<HidNotice> WindowsHidPlatform::TakeNotices() {
    std::lock_guard lock(watchLock_);
    if (noticeEvent_) ::ResetEvent(noticeEvent_);
    return std::exchange(notices_, {});
}

std::string WindowsHidPlatform::UpdateLockKey(const std::wstring& path) { return HidLockKeyOfWindowsPath(path); }

std::unique_ptr<HidPlatform> MakeSystemHidPlatform() { return std::make_unique<WindowsHidPlatform>(); }
