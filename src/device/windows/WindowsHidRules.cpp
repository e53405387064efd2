/*
 * Maps Win32 error codes and configuration-manager action values to the HID backend's own
 * outcomes, and builds the cross-process lock key of an interface path. All of it is plain
 * arithmetic on numbers and strings, with no system call.
 */
#include "device/windows/WindowsHidRules.h"

#include <cwctype>

namespace {

// System error codes.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kBadNetworkPath = 53;
constexpr uint32_t kNoSuchDevice = 433;
constexpr uint32_t kDeviceNotConnected = 1167;

// CM_NOTIFY_ACTION values.
constexpr uint32_t kInterfaceArrival = 0;
constexpr uint32_t kInterfaceRemoval = 1;

}  // namespace

// Every code that means the device is gone or unreachable counts as not found.
HidOpenError HidOpenErrorFromWindowsError(uint32_t error) {
    switch (error) {
        case kFileNotFound:
        case kPathNotFound:
        case kBadNetworkPath:
        case kNoSuchDevice:
        case kDeviceNotConnected:
            return HidOpenError::NotFound;
        case kAccessDenied:
            return HidOpenError::PermissionDenied;
        case kSharingViolation:
            return HidOpenError::InUse;
        // Any code not listed, including 0, maps to Failed.
        default:
            return HidOpenError::Failed;
    }
}

std::optional<HidNotice> HidNoticeFromInterfaceAction(uint32_t action, const wchar_t* symbolicLink) {
    // An empty path is treated like no path.
    if (!symbolicLink || *symbolicLink == L'\0') return std::nullopt;
    if (action == kInterfaceArrival) return HidNotice{HidNoticeKind::Arrival, symbolicLink};
    if (action == kInterfaceRemoval) return HidNotice{HidNoticeKind::Removal, symbolicLink};
    return std::nullopt;
}

std::string HidLockKeyOfWindowsPath(const std::wstring& path) {
    std::string key = "hid:";
    for (const wchar_t c : path) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // Paths are ASCII; anything else is kept as its code, never lost.
        key += lower < 0x80 ? std::string(1, static_cast<char>(lower)) : "\\u" + std::to_string(lower);
    }
    return key;
}
