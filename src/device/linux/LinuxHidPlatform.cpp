#include "device/linux/LinuxHidPlatform.h"
#include "device/SystemHidPlatform.h"

#include "device/linux/HidrawPaths.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Releases any libudev object of the enumeration and the received notices.
struct UdevObjectRelease {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

template <class Object>
using UdevObject = std::unique_ptr<Object, UdevObjectRelease>;

// The descriptor a handle stands for, or -1 for "no handle", a failed open
// and anything a descriptor cannot be: none of them may reach a system call
// (0 would be the process's standard input).
int DescriptorOf(HidHandle handle) {
    return handle > 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

// The ioctl request carries the report length in _IOC_SIZEBITS bits.
bool FitsFeatureRequest(const void* report, size_t size) {
    return report != nullptr && size > 0 && size <= _IOC_SIZEMASK;
}

// A feature ioctl answers with the bytes the device moved, the report ID
// included. A device that ends the transfer early leaves a shorter count: the
// rest of the report never went out, or never came, so the transfer failed.
bool MovedWholeReport(int moved, size_t size) { return moved >= 0 && static_cast<size_t>(moved) == size; }

template <class Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// The interface path of a device, when it names a hidraw node: only such a
// path can be opened or matched against an open device.
std::optional<std::wstring> InterfacePath(const char* devpath) {
    if (devpath == nullptr) return std::nullopt;
    std::wstring path = hidraw::WidenDevicePath(devpath);
    if (!hidraw::HidrawNodeFromDevicePath(path)) return std::nullopt;
    return path;
}

HidHandle FailOpen(HidOpenError reason, HidOpenError* error) {
    if (error != nullptr) *error = reason;
    return kInvalidHidHandle;
}

}  // namespace

void LinuxHidPlatform::UdevRelease::operator()(udev* context) const { udev_unref(context); }

void LinuxHidPlatform::UdevRelease::operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }

LinuxHidPlatform::LinuxHidPlatform(std::string deviceFolder) : deviceFolder_(std::move(deviceFolder)) {}

LinuxHidPlatform::~LinuxHidPlatform() = default;

std::vector<std::wstring> LinuxHidPlatform::EnumerateInterfaces() {
    std::vector<std::wstring> paths;
    const UdevObject<udev> context(udev_new());
    if (!context) return paths;
    const UdevObject<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return paths;

    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        // A device unplugged since the scan has no device object any more; it is simply not listed.
        const char* syspath = udev_list_entry_get_name(entry);
        const UdevObject<udev_device> device(udev_device_new_from_syspath(context.get(), syspath));
        if (!device) continue;
        if (std::optional<std::wstring> path = InterfacePath(udev_device_get_devpath(device.get())))
            paths.push_back(std::move(*path));
    }
    return paths;
}

HidHandle LinuxHidPlatform::Open(const std::wstring& path, HidAccess access, HidOpenError* error) {
    const std::optional<std::string> node = hidraw::HidrawNodeFromDevicePath(path, deviceFolder_);
    if (!node) return FailOpen(HidOpenError::NotFound, error);

    const int flags = (access == HidAccess::Write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    int descriptor = RetryOnInterrupt([&] { return ::open(node->c_str(), flags); });
    if (descriptor < 0) return FailOpen(hidraw::HidOpenErrorFromErrno(errno), error);
    if (descriptor == 0) {
        // A process started with its standard input closed gets 0 here, which the transport takes for "no
        // handle": it would never use or close it. Move it to a real number.
        const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 1);
        ::close(descriptor);
        if (moved < 0) return FailOpen(HidOpenError::Failed, error);
        descriptor = moved;
    }
    if (error != nullptr) *error = HidOpenError::None;
    return descriptor;
}

bool LinuxHidPlatform::SetFeature(HidHandle handle, const uint8_t* report, size_t size) {
    const int descriptor = DescriptorOf(handle);
    if (descriptor < 0 || !FitsFeatureRequest(report, size)) return false;
    return MovedWholeReport(RetryOnInterrupt([&] { return ::ioctl(descriptor, HIDIOCSFEATURE(size), report); }), size);
}

bool LinuxHidPlatform::GetFeature(HidHandle handle, uint8_t* report, size_t size) {
    const int descriptor = DescriptorOf(handle);
    if (descriptor < 0 || !FitsFeatureRequest(report, size)) return false;
    // Byte 0 asks for report ID 0. Clearing the rest too means that what a failed or short answer leaves in the
    // buffer is zeros, never an older answer.
    std::memset(report, 0, size);
    return MovedWholeReport(RetryOnInterrupt([&] { return ::ioctl(descriptor, HIDIOCGFEATURE(size), report); }), size);
}

void LinuxHidPlatform::CancelIo(HidHandle) {}

bool LinuxHidPlatform::Close(HidHandle handle) {
    const int descriptor = DescriptorOf(handle);
    if (descriptor < 0) return false;
    // Linux releases the descriptor whatever close reports (EINTR and EIO included), except EBADF, when it was
    // not open. Calling those failures would leave the caller holding a number that the next open may reuse.
    return ::close(descriptor) == 0 || errno != EBADF;
}

HidWaitable LinuxHidPlatform::StartWatching() {
    const std::lock_guard lock(watchLock_);
    if (monitor_) return udev_monitor_get_fd(monitor_.get());

    std::unique_ptr<udev, UdevRelease> context(udev_new());
    if (!context) return -1;
    std::unique_ptr<udev_monitor, UdevRelease> monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0)
        return -1;
    // TakeNotices drains the socket until it is empty, which needs it non-blocking.
    const int descriptor = udev_monitor_get_fd(monitor.get());
    const int flags = descriptor >= 0 ? ::fcntl(descriptor, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) return -1;

    watchContext_ = std::move(context);
    monitor_ = std::move(monitor);
    return descriptor;
}

std::vector<HidNotice> LinuxHidPlatform::TakeNotices() {
    std::vector<HidNotice> notices;
    const std::lock_guard lock(watchLock_);
    if (!monitor_) return notices;
    for (;;) {
        const UdevObject<udev_device> device(udev_monitor_receive_device(monitor_.get()));
        if (!device) return notices;
        const std::optional<HidNoticeKind> kind =
            hidraw::HidNoticeKindFromUdevAction(udev_device_get_action(device.get()));
        std::optional<std::wstring> path = InterfacePath(udev_device_get_devpath(device.get()));
        if (kind && path) notices.push_back({*kind, std::move(*path)});
    }
}

std::string LinuxHidPlatform::UpdateLockKey(const std::wstring& path) {
    std::string key = "hidraw:";
    for (const wchar_t c : path) key += static_cast<char>(c);
    return key;
}

std::unique_ptr<HidPlatform> MakeSystemHidPlatform() { return std::make_unique<LinuxHidPlatform>(); }
