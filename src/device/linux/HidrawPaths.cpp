/*
 * Holds the hidraw backend's string and number mappings: a sysfs device path to a node path,
 * system text widened byte by byte, and udev actions and open errno values to the transport's
 * types. None of them touches the file system, so each can be checked without a device.
 */
#include "device/linux/HidrawPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hidraw {

namespace {

constexpr std::wstring_view kNodePrefix = L"hidraw";

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

std::optional<std::string> HidrawNodeFromDevicePath(std::wstring_view devicePath, std::string_view deviceFolder) {
    if (devicePath.find(L'\0') != std::wstring_view::npos || devicePath.find(L"..") != std::wstring_view::npos)
        return std::nullopt;
    const size_t slash = devicePath.rfind(L'/');
    // A path without any slash is taken whole as its last element: L"hidraw3" gives "hidraw3", the
    // digits "3", and with the default folder the node "/dev/hidraw3".
    const std::wstring_view last = slash == std::wstring_view::npos ? devicePath : devicePath.substr(slash + 1);
    if (!last.starts_with(kNodePrefix)) return std::nullopt;
    const std::wstring_view number = last.substr(kNodePrefix.size());
    if (number.empty() || !std::all_of(number.begin(), number.end(), IsAsciiDigit)) return std::nullopt;

    std::string node(deviceFolder);
    node += "/hidraw";
    // Each digit is known to be ASCII here, so narrowing it to char keeps its value.
    for (const wchar_t digit : number) node += static_cast<char>(digit);
    return node;
}

std::wstring WidenDevicePath(std::string_view devicePath) {
    std::wstring wide;
    wide.reserve(devicePath.size());
    // Going through unsigned char stops bytes above 0x7F from sign-extending into negative wide
    // values.
    for (const char c : devicePath) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

std::optional<HidNoticeKind> HidNoticeKindFromUdevAction(const char* action) {
    if (action == nullptr) return std::nullopt;
    if (std::strcmp(action, "add") == 0) return HidNoticeKind::Arrival;
    if (std::strcmp(action, "remove") == 0) return HidNoticeKind::Removal;
    return std::nullopt;
}

HidOpenError HidOpenErrorFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return HidOpenError::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return HidOpenError::NotFound;
    default:
        return HidOpenError::Failed;
    }
}

}  // namespace hidraw
