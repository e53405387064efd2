// EmulatedKernel: the kernel's side of the keyboard for tests of the hidraw
// backend without hardware. A umockdev testbed fakes sysfs, the udev database,
// /dev and uevents for the unchanged program; EmulatedFirmware answers the
// feature-report ioctls of the keyboard's configuration node with the virtual
// keyboard's firmware model. So LinuxHidPlatform runs its real libudev calls,
// open(2) and ioctl(2) requests.
//
// The test program must run with libumockdev-preload.so in LD_PRELOAD (CMake
// starts it so). Programs it starts inherit the preload and UMOCKDEV_DIR and
// see the same machine; their ioctls reach this process's firmware.
//
//   EmulatedKernel kernel;                     // a machine with a USB root hub
//   kernel.Plug(EmulatedDevice::Keyboard);     // every device and node, with "add" uevents
//   LinuxHidPlatform platform;                 // finds and opens it as on a real machine
//   kernel.Firmware().Record();                // every feature report it was sent
//   kernel.Unplug(EmulatedDevice::Keyboard);   // "remove" uevents, then the tree goes
#pragma once

#include "device/virtual/VirtualHidPlatform.h"
#include "device/virtual/VirtualKeyboard.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using UMockdevTestbed = struct _UMockdevTestbed;
using UMockdevIoctlBase = struct _UMockdevIoctlBase;
using UMockdevIoctlClient = struct _UMockdevIoctlClient;

// What the firmware does wrong on request.
struct FirmwareFaults {
    // Every feature request fails with this errno.
    std::optional<int> failWith = std::nullopt;
    // Every HIDIOCSFEATURE, or every HIDIOCGFEATURE, moves this many bytes
    // fewer than asked and says so in its result, as a device that ends a
    // control transfer early.
    std::optional<size_t> shortRequestBy = std::nullopt;
    std::optional<size_t> shortAnswerBy = std::nullopt;
    // This many feature requests succeed; then the keyboard is gone: every
    // request fails with ENODEV, as on a hidraw node whose device was unplugged.
    std::optional<uint64_t> goneAfter = std::nullopt;
};

// The keyboard's firmware behind the hidraw node of its configuration
// interface. Thread-safe: umockdev calls the handler on its own thread.
class EmulatedFirmware {
public:
    // The keyboard as it leaves the factory.
    EmulatedFirmware();
    ~EmulatedFirmware();
    EmulatedFirmware(const EmulatedFirmware&) = delete;
    EmulatedFirmware& operator=(const EmulatedFirmware&) = delete;

    // Answers node's ioctls from now on, for a keyboard just plugged in:
    // descriptors opened before are dead, a pending read request is dropped.
    // One keyboard at a time: the one attached last answers.
    void Attach(UMockdevTestbed* testbed, const std::string& node);
    void Detach(UMockdevTestbed* testbed, const std::string& node);

    void SetFaults(const FirmwareFaults& faults);
    // Waits (at most 20 s) until goneAfter has taken effect.
    bool WaitUntilGone();

    VirtualKeyboardState Memory() const;
    // The feature reports as the kernel passed them: a set as it was handed
    // in, a get as it was handed back (or as the caller passed it when it failed).
    std::vector<RecordedReport> Record() const;
    void ClearRecord();
    // Feature requests whose size or report ID the kernel or the device would
    // refuse, and requests that are no feature request at all (ENOTTY).
    uint64_t BadFeatureRequests() const;
    uint64_t OtherRequests() const;

private:
    static int OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    static void OnClientConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    // The result and errno of one feature request on report.
    std::pair<long, int> Serve(bool set, uint8_t* report, size_t size);

    mutable std::mutex mutex_;
    std::condition_variable gone_;
    VirtualKeyboard keyboard_;
    FirmwareFaults faults_;
    std::vector<RecordedReport> record_;
    uint64_t served_ = 0;
    bool present_ = false;
    uint64_t connection_ = 0;
    std::map<const UMockdevIoctlClient*, uint64_t> clients_;
    uint64_t badFeatureRequests_ = 0;
    uint64_t otherRequests_ = 0;
    UMockdevIoctlBase* handler_ = nullptr;
};

// What Plug adds: the umockdev record of the device's tree, every device path
// parents first, its hidraw nodes, and the node keylume must find.
struct EmulatedDeviceTree {
    std::string record;
    std::vector<std::string> paths;
    std::vector<std::string> nodes;
    std::string configurationPath;
    std::string configurationNode;
};

enum class EmulatedDevice {
    Keyboard,               // 1a2c:1512 on root port 1, configuration interface :1.3
    KeyboardBehindHub,      // 1a2c:1512 on port 2 of a hub on root port 4 (1-4.2:1.3)
    OlderFirmwareKeyboard,  // 1a2c:1111 on root port 3
    OtherVendor,            // a headset 046d:0a66 whose HID interface is :1.3 too
    Bluetooth,              // 0005:1A2C:1512 through uhid: no USB interface at all
};

class EmulatedKernel {
public:
    // A testbed with the PCI host controller and its USB root hub. Fails the
    // running test when the process does not run under umockdev's preload.
    EmulatedKernel();
    ~EmulatedKernel();
    EmulatedKernel(const EmulatedKernel&) = delete;
    EmulatedKernel& operator=(const EmulatedKernel&) = delete;

    // Adds device's whole tree, parents first, each with its "add" uevent;
    // a keyboard's configuration node is answered by Firmware(). As in the
    // kernel, every HID device added gets the next number (NNNN), so a device
    // plugged in again has new paths. Returns the device path of the node
    // keylume must find (the :1.3 node; the only node of a device without
    // interfaces).
    std::string Plug(EmulatedDevice device);
    // The "remove" uevents of its hidraw nodes, then its whole tree goes.
    void Unplug(EmulatedDevice device);

    EmulatedFirmware& Firmware() { return firmware_; }
    const EmulatedFirmware& Firmware() const { return firmware_; }
    // The testbed's root folder (sys/, dev/ below it).
    std::string Root() const;
    // Gives node ("/dev/hidraw3") mode: an open by anyone but root that mode
    // does not allow fails with EACCES.
    void SetNodeMode(const std::string& node, mode_t mode);

private:
    UMockdevTestbed* testbed_ = nullptr;
    EmulatedFirmware firmware_;
    int hidDevicesAdded_ = 0;
    std::map<EmulatedDevice, EmulatedDeviceTree> plugged_;
};
