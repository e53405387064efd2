// The decisions of the hidraw backend that need no device: which node a sysfs
// device path names, what a udev action means, and how a failed open is told
// to the transport. LinuxHidPlatform calls these around its system calls.
//
//   HidrawNodeFromDevicePath(L"/devices/.../0003:1A2C:1512.0007/hidraw/hidraw3")  // "/dev/hidraw3"
//   HidNoticeKindFromUdevAction("remove")                                        // HidNoticeKind::Removal
//   HidOpenErrorFromErrno(EACCES)                                                // PermissionDenied
#pragma once

#include "device/HidPlatform.h"

#include <optional>
#include <string>
#include <string_view>

namespace hidraw {

// The device node that a device path names: deviceFolder + "/" + its last
// element. Nothing when the last element is not "hidraw" followed by ASCII
// digits, or when the path holds ".." or a NUL anywhere, so a path from
// outside can never reach another file.
std::optional<std::string> HidrawNodeFromDevicePath(std::wstring_view devicePath,
                                                    std::string_view deviceFolder = "/dev");

// A device path as the transport sees it: each byte of the system's text
// becomes one wide character (sysfs names are ASCII).
std::wstring WidenDevicePath(std::string_view devicePath);

// "add" is an arrival and "remove" a removal; every other action (change,
// bind, unbind, move, ...) and a missing one mean nothing to the transport.
std::optional<HidNoticeKind> HidNoticeKindFromUdevAction(const char* action);

// Why open(2) failed, from its errno: a missing permission is told apart from
// a missing node.
HidOpenError HidOpenErrorFromErrno(int error);

}  // namespace hidraw
