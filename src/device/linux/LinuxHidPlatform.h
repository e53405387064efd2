// LinuxHidPlatform: the HID layer on Linux, through the kernel's hidraw nodes
// and libudev.
//
//   LinuxHidPlatform platform;
//   SetHidPlatform(&platform);   // for as long as the program runs
//
// An interface path is the sysfs device path of a hidraw node, for example
// "/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3":
// it carries vendor, product and interface, still names the interface in a
// removal notice after the node is gone, and names the node that is opened
// (the device folder + its last element). A handle is a file descriptor; a
// transfer is one synchronous ioctl, so there is no I/O to cancel, and it
// succeeds only when the whole report was moved.
//
// The watch (StartWatching, TakeNotices) may run on another thread than
// enumeration and transfers; it keeps its own udev context under its own lock.
#pragma once

#include "device/HidPlatform.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct udev;
struct udev_monitor;

class LinuxHidPlatform : public HidPlatform {
public:
    // deviceFolder is where the nodes are opened: "/dev" but in tests.
    explicit LinuxHidPlatform(std::string deviceFolder = "/dev");
    ~LinuxHidPlatform() override;

    LinuxHidPlatform(const LinuxHidPlatform&) = delete;
    LinuxHidPlatform& operator=(const LinuxHidPlatform&) = delete;

    std::vector<std::wstring> EnumerateInterfaces() override;
    HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) override;
    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override;
    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override;
    void CancelIo(HidHandle handle) override;
    bool Close(HidHandle handle) override;
    HidWaitable StartWatching() override;
    std::vector<HidNotice> TakeNotices() override;
    // The sysfs path: the same for every process while the keyboard stays plugged in.
    std::string UpdateLockKey(const std::wstring& path) override;

private:
    struct UdevRelease {
        void operator()(udev* context) const;
        void operator()(udev_monitor* monitor) const;
    };

    const std::string deviceFolder_;
    std::mutex watchLock_;
    // The monitor is released before the context it was made from.
    std::unique_ptr<udev, UdevRelease> watchContext_;
    std::unique_ptr<udev_monitor, UdevRelease> monitor_;
};
