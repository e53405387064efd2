// HidPlatform: the least that keylume needs of the system's HID layer, so the
// transport above it is the same on every system and in tests.
//
// One platform is chosen at start-up (the system's backend, hidraw on Linux
// or SetupAPI on Windows, or the virtual keyboard for --simulate and tests)
// and installed with SetHidPlatform; the transport reaches it through
// CurrentHidPlatform. A report handed to SetFeature/GetFeature is always
// kHidReportSize bytes: byte 0 is the report ID (0), the rest the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The size of every feature report, report ID included.
inline constexpr size_t kHidReportSize = 521;

// An open interface. 0 is "no handle"; kInvalidHidHandle is what a failed
// open leaves, and every transfer on it fails.
using HidHandle = intptr_t;
inline constexpr HidHandle kInvalidHidHandle = -1;

enum class HidAccess { Read, Write };

// What a watch for arrivals and removals hands out to be waited on: a file
// descriptor that becomes readable on POSIX, an event HANDLE that becomes
// signalled on Windows. kNoHidWaitable when nothing can be watched.
#ifdef _WIN32
using HidWaitable = void*;
inline constexpr HidWaitable kNoHidWaitable = nullptr;
#else
using HidWaitable = int;
inline constexpr HidWaitable kNoHidWaitable = -1;
#endif

// Why an open failed: permission is told apart, so the user can be told how
// to get access instead of hearing that no keyboard is there. InUse: another
// program holds the keyboard without sharing it (Windows only).
enum class HidOpenError { None, NotFound, PermissionDenied, InUse, Failed };

enum class HidNoticeKind { Arrival, Removal };

// A device interface arrived or went away. path is in the form enumeration
// gives, so it can be matched against the path of an open device.
struct HidNotice {
    HidNoticeKind kind;
    std::wstring path;
};

class HidPlatform {
public:
    virtual ~HidPlatform() = default;

    // The device-interface paths of every present HID interface, in the order
    // the system lists them.
    virtual std::vector<std::wstring> EnumerateInterfaces() = 0;

    // Opens path for one direction. On failure returns kInvalidHidHandle and,
    // when error is not null, says why.
    virtual HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) = 0;

    // One driver call each: hand a whole report to the device, or fill one
    // from it. False when the call failed; report then holds nothing useful.
    virtual bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) = 0;
    virtual bool GetFeature(HidHandle handle, uint8_t* report, size_t size) = 0;

    // Cancels I/O pending on handle (a no-op where transfers are synchronous).
    virtual void CancelIo(HidHandle handle) = 0;

    // False when the handle could not be closed; it then stays valid.
    virtual bool Close(HidHandle handle) = 0;

    // Starts watching for arrivals and removals. Returns a waitable that is
    // ready when notices wait (the caller waits on it on its own thread and
    // then calls TakeNotices), or kNoHidWaitable when nothing can be watched.
    virtual HidWaitable StartWatching() = 0;

    // The notices that arrived since the last call, oldest first.
    virtual std::vector<HidNotice> TakeNotices() = 0;

    // The name under which every process reaching the device at path locks it
    // (CrossProcessLock.h); empty when no other process can reach it.
    virtual std::string UpdateLockKey(const std::wstring& /*path*/) { return {}; }
};

// The platform installed at start-up. Until one is installed, a platform with
// no interfaces at all answers.
HidPlatform& CurrentHidPlatform();

// Installs platform (not owned; it must outlive its use). Null goes back to
// the platform with no interfaces.
void SetHidPlatform(HidPlatform* platform);
