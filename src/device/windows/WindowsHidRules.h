// WindowsHidRules: the parts of the Windows HID backend that are decisions
// rather than system calls, kept apart so they are tested on their own.
//
//   HidOpenError why = HidOpenErrorFromWindowsError(::GetLastError());
//   std::optional<HidNotice> notice = HidNoticeFromInterfaceAction(action, symbolicLink);
//
// The numbers are those of the Win32 API (system error codes, the
// configuration manager's notification actions), so this file needs no
// system header.
#pragma once

#include "device/HidPlatform.h"

#include <cstdint>
#include <optional>
#include <string>

// Why CreateFile failed on an interface path. A sharing violation (another
// program opened the keyboard without sharing it, the usual cause on
// Windows) is told apart from missing access rights.
HidOpenError HidOpenErrorFromWindowsError(uint32_t error);

// The notice for a device-interface notification of the HID class: arrivals
// and removals with a path; every other action (query-remove, custom events)
// and a notification without a path gives none.
std::optional<HidNotice> HidNoticeFromInterfaceAction(uint32_t action, const wchar_t* symbolicLink);

// The cross-process lock key of an interface path: the path without regard
// to case, as Windows names one interface in either case.
std::string HidLockKeyOfWindowsPath(const std::wstring& path);
