// Finding and opening the keyboard's configuration interface.
//
//   HidDeviceList found = EnumerateHidDevices(&kKeyboardProductId, 1);
//   HidDevice device;
//   { std::lock_guard guard(device.DeviceLock()); if (found) device.Open(found->path.c_str()); }
//
// HidDevice is the connection: a read handle (for getting feature reports) and
// a write handle (for setting them), a device lock held around opening (by the
// caller) and closing (by Close itself), and a transfer lock held around each
// single driver call (FeatureTransfer.h). Open and Close also take the
// transfer lock while they replace or release a handle, so a transfer never
// uses a handle after it has been closed. Lock order: device lock, then
// transfer lock; transfers never take the device lock.
//
// Diagnostic lines ("got classs: ...", "enum interface: ...", "open dev: ...")
// go to standard output.
#pragma once

#include "device/HidPlatform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

inline constexpr int32_t kKeyboardVendorId = 0x1A2C;
inline constexpr int32_t kKeyboardProductId = 0x1512;
// Product ID under which a keyboard with older firmware shows up.
inline constexpr int32_t kOldFirmwareProductId = 0x1111;
// The keyboard's configuration interface.
inline constexpr int32_t kKeyboardConfigInterface = 3;

// One matching interface, in a singly linked list in enumeration order.
struct HidDeviceInfo {
    HidDeviceInfo* next = nullptr;  // owned by the list
    std::wstring path;
    int32_t vid = -1;
    int32_t pid = -1;
    int32_t interface = -1;
    int32_t collection = -1;  // -1 when the path names none (always on Linux)
};

// Frees every record of a list with one call.
struct HidDeviceInfoDeleter {
    void operator()(HidDeviceInfo* head) const;
};
using HidDeviceList = std::unique_ptr<HidDeviceInfo, HidDeviceInfoDeleter>;

// Reads vid, pid, revision, interface and collection from a device-interface
// path; each out-parameter may be null and gets -1 for an element the path
// does not carry. Two forms are understood:
// - Windows: "...hid#vid_1a2c&pid_1512&mi_03&col02#..." in any letter case.
//   The revision, interface and collection elements keep only their last
//   character, read as hex (&mi_13 gives 3, &rev_0110 gives 0).
// - Linux sysfs device path: ".../1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3";
//   vid and pid from the HID element, the interface from the USB interface
//   element before it (the number after its last dot); revision and
//   collection -1. Only USB devices (bus 0003) have an interface.
// False for a null path or one that carries neither form.
bool ParseHidDevicePath(const wchar_t* path, int32_t* vid, int32_t* pid, int32_t* revision, int32_t* interface,
                        int32_t* collection);

// The present interfaces of the keyboard's vendor whose pid is one of pids and
// whose interface is the configuration interface; null when none.
HidDeviceList EnumerateHidDevices(const int32_t* pids, size_t count);

// Registers window for arrival and removal notices of device interfaces.
// Returns the waitable that the window's thread watches (then it takes the
// notices with CurrentHidPlatform().TakeNotices()), or kNoHidWaitable for a
// null window or when the platform cannot watch.
HidWaitable RegisterHidNotification(void* window);

class HidDevice {
public:
    // Talks to platform (the one installed at start-up unless a test names another).
    explicit HidDevice(HidPlatform& platform = CurrentHidPlatform());
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Opens path for writing and for reading, replacing handles held before.
    // Returns the number of handles opened (0, 1 or 2); any nonzero count is a
    // connection. The caller holds DeviceLock().
    int Open(const wchar_t* path);

    // Cancels pending I/O and closes both handles; a handle whose close fails
    // stays. Takes the device lock itself.
    void Close();

    std::mutex& DeviceLock() { return deviceLock_; }
    std::mutex& TransferLock() { return transferLock_; }
    // Held from a read request to its answer, and around each written chunk,
    // so that transfers from two threads never take each other's answers.
    std::recursive_mutex& ExchangeLock() { return exchangeLock_; }

    // Read while holding the transfer lock (transfers) or the device lock.
    HidHandle ReadHandle() const { return readHandle_; }
    HidHandle WriteHandle() const { return writeHandle_; }

    // Not both handles null or invalid.
    bool IsConnected() const;

    // Why the last Open got fewer than two handles (None when it got both).
    HidOpenError LastOpenError() const { return lastOpenError_; }

    HidPlatform& Platform() { return platform_; }

    // The path of the last Open, empty before any.
    std::wstring Path() const;

private:
    HidHandle OpenOne(const wchar_t* path, HidAccess access, HidHandle& slot);
    void CloseOne(HidHandle& slot);

    HidPlatform& platform_;
    std::mutex deviceLock_;
    mutable std::mutex transferLock_;
    std::recursive_mutex exchangeLock_;
    HidHandle readHandle_ = 0;
    HidHandle writeHandle_ = 0;
    HidOpenError lastOpenError_ = HidOpenError::None;
    // Guarded by the transfer lock: the delivery thread reads it while the
    // window's thread may open the device again.
    std::wstring path_;
};
