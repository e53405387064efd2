#include "EmulatedKernel.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

// Where the layout below comes from:
// - USB names: a device is "BUS-PORT[.PORT...]" (one port per hub on the way,
//   "1-4.2" is port 2 of the hub on root port 4), its interface
//   "DEVICE:CONFIG.INTERFACE" ("1-4.2:1.3"), the root hub "usbBUS" below its
//   PCI host controller: the linux-usb FAQ on /sys/bus/usb/devices and Linux
//   Device Drivers (3rd edition), chapter 13.2 "USB and sysfs". The
//   attributes' formats, bNumInterfaces "%2d" among them: drivers/usb/core/
//   sysfs.c.
// - A HID device is named "%04X:%04X:%04X.%04X" of bus, vendor, product and a
//   counter that grows with every HID device the kernel adds (hid_add_device
//   in drivers/hid/hid-core.c); bus 0003 is USB, 0005 Bluetooth
//   (include/uapi/linux/input.h). Its uevent holds HID_ID=%04X:%08X:%08X,
//   HID_NAME, HID_PHYS and MODALIAS (hid_uevent, same file). On USB it is the
//   child of the interface it belongs to.
// - The hidraw node is a class device below it, ".../0003:VVVV:PPPP.NNNN/
//   hidraw/hidrawN", with "dev" MAJOR:MINOR, the uevent's DEVNAME and the node
//   /dev/hidrawN (Documentation/hid/hidraw.rst). Real trees in public bug
//   reports: "/devices/pci0000:00/0000:00:14.0/usb1/1-5/1-5.1/1-5.1.1/
//   1-5.1.1:1.3/0003:046D:0A66.0017/hidraw/hidraw2" with bInterfaceNumber "03",
//   bInterfaceClass "03" and the drivers usbhid and hid-generic (a headset
//   behind two hubs, Solaar issue 641); ".../usb1/1-4/1-4.4/1-4.4.1/
//   1-4.4.1.3/1-4.4.1.3:1.2/0003:04D9:0167.002D/hidraw/hidraw2" with dev
//   "244:2", MAJOR, MINOR and DEVNAME=hidraw2 (ddcutil issue 11); the HID
//   device ".../usb1/1-6/1-6:1.0/0003:044F:B677.0019" directly below a root
//   port (t150_driver issue 56); a USB device's DEVTYPE=usb_device,
//   PRODUCT=vvvv/pppp/rrrr in lower-case hex without leading zeros, BUSNUM and
//   DEVNUM (android-udev-rules pull request 328); an interface's
//   DEVTYPE=usb_interface, DRIVER=usbhid, INTERFACE=class/subclass/protocol
//   and the root hub's interface "1-0:1.0" driven by "hub" (iio-sensor-proxy
//   issue 77).
// - A Bluetooth HID device is made by BlueZ through uhid and has no USB
//   parent at all: "/devices/virtual/misc/uhid/0005:046D:B042.0003/hidraw/
//   hidraw2" (juhradial-mx issue 19).
// - HIDIOCSFEATURE(len) and HIDIOCGFEATURE(len) are _IOC(_IOC_WRITE|_IOC_READ,
//   'H', 0x06/0x07, len) (include/uapi/linux/hidraw.h); byte 0 of the buffer
//   is the report number, 0 for a device without numbered reports, and stays
//   byte 0 of what a get returns (hidraw.rst). hidraw refuses a length below 2
//   or above HID_MAX_BUFFER_SIZE with EINVAL, answers ENODEV once its device
//   is gone and ENOTTY to a request it does not know (hidraw_ioctl,
//   hidraw_send_report, hidraw_get_report in drivers/hid/hidraw.c). Both
//   return the bytes moved, the report number included: usbhid strips byte 0
//   of an unnumbered report before the control transfer and adds 1 to what it
//   moved (usbhid_set_raw_report, usbhid_get_raw_report in
//   drivers/hid/usbhid/hid-core.c), so a short transfer returns less than len.

namespace {

namespace fs = std::filesystem;

constexpr size_t kHidMaxBufferSize = 16384;
constexpr const char* kRootHub = "/devices/pci0000:00/0000:00:14.0/usb1";
constexpr const char* kUhid = "/devices/virtual/misc/uhid";
constexpr int kHidrawMajor = 244;

// The host controller, its root hub with the hub interface, and the uhid
// misc device, which is there whenever its module is loaded.
constexpr const char* kMachine = R"(P: /devices/pci0000:00/0000:00:14.0
E: SUBSYSTEM=pci
E: DRIVER=xhci_hcd

P: /devices/pci0000:00/0000:00:14.0/usb1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: DRIVER=usb
E: PRODUCT=1d6b/2/601
E: TYPE=9/0/1
E: BUSNUM=001
E: DEVNUM=001
A: idVendor=1d6b
A: idProduct=0002
A: bDeviceClass=09
A: busnum=1
A: devnum=1

P: /devices/pci0000:00/0000:00:14.0/usb1/1-0:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
E: DRIVER=hub
E: INTERFACE=9/0/0
A: bInterfaceNumber=00
A: bInterfaceClass=09

P: /devices/virtual/misc/uhid
E: SUBSYSTEM=misc
E: DEVNAME=/dev/uhid
)";

// One USB device as the kernel shows it.
struct UsbDevice {
    std::string parent;  // the hub's device path
    std::string name;    // "1-4.2"
    int devnum;
    uint16_t vendor;
    uint16_t product;
    std::vector<int> hidInterfaces;  // the interfaces usbhid drives
    int firstHidraw;                 // N of its hidraw node
};

std::string Hex(unsigned value, int digits, bool upper) {
    char text[16];
    std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

void AddHidraw(EmulatedDeviceTree& tree, const std::string& hidPath, int minor) {
    const std::string node = "hidraw" + std::to_string(minor);
    const std::string path = hidPath + "/hidraw/" + node;
    tree.record += "P: " + path + "\nN: " + node + "=00\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + node +
                   "\nE: MAJOR=" + std::to_string(kHidrawMajor) + "\nE: MINOR=" + std::to_string(minor) +
                   "\nA: dev=" + std::to_string(kHidrawMajor) + ":" + std::to_string(minor) + "\n\n";
    tree.paths.push_back(path);
    tree.nodes.push_back("/dev/" + node);
}

void AddHid(EmulatedDeviceTree& tree, const std::string& parent, unsigned bus, uint16_t vendor, uint16_t product,
            int number, const std::string& phys, int minor) {
    const std::string path = parent + "/" + Hex(bus, 4, true) + ":" + Hex(vendor, 4, true) + ":" +
                             Hex(product, 4, true) + "." + Hex(static_cast<unsigned>(number), 4, true);
    tree.record += "P: " + path + "\nE: SUBSYSTEM=hid\nE: DRIVER=hid-generic\nE: HID_ID=" + Hex(bus, 4, true) + ":" +
                   Hex(vendor, 8, true) + ":" + Hex(product, 8, true) + "\nE: HID_NAME=Emulated " +
                   Hex(vendor, 4, false) + ":" + Hex(product, 4, false) + "\nE: HID_PHYS=" + phys +
                   "\nE: MODALIAS=hid:b" + Hex(bus, 4, true) + "g0001v" + Hex(vendor, 8, true) + "p" +
                   Hex(product, 8, true) + "\nA: country=00\n\n";
    tree.paths.push_back(path);
    AddHidraw(tree, path, minor);
}

void AddUsbDevice(EmulatedDeviceTree& tree, const UsbDevice& device, int& hidDevicesAdded) {
    const std::string path = device.parent + "/" + device.name;
    char product[32];
    std::snprintf(product, sizeof product, "%x/%x/100", device.vendor, device.product);
    tree.record += "P: " + path + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=" +
                   product + "\nE: TYPE=0/0/0\nE: BUSNUM=001\nE: DEVNUM=" +
                   Hex(static_cast<unsigned>(device.devnum), 3, false) +
                   "\nA: idVendor=" + Hex(device.vendor, 4, false) + "\nA: idProduct=" + Hex(device.product, 4, false) +
                   "\nA: bDeviceClass=00\nA: bNumInterfaces= " + std::to_string(device.hidInterfaces.back() + 1) +
                   "\nA: busnum=1\nA: devnum=" + std::to_string(device.devnum) + "\n\n";
    tree.paths.push_back(path);
    // The USB port on the root hub and below it, as usbhid puts it in HID_PHYS.
    const std::string port = device.name.substr(device.name.find('-') + 1);
    for (size_t i = 0; i < device.hidInterfaces.size(); ++i) {
        const int interface = device.hidInterfaces[i];
        const std::string interfacePath = path + "/" + device.name + ":1." + std::to_string(interface);
        tree.record += "P: " + interfacePath + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n" +
                       "E: INTERFACE=3/0/0\nE: PRODUCT=" + product + "\nA: bInterfaceNumber=" +
                       Hex(static_cast<unsigned>(interface), 2, false) +
                       "\nA: bInterfaceClass=03\nA: bInterfaceSubClass=00\nA: bInterfaceProtocol=00\n\n";
        tree.paths.push_back(interfacePath);
        const int nth = static_cast<int>(i);
        AddHid(tree, interfacePath, 0x0003, device.vendor, device.product, ++hidDevicesAdded,
               "usb-0000:00:14.0-" + port + "/input" + std::to_string(interface), device.firstHidraw + nth);
        if (interface == 3) {
            tree.configurationPath = tree.paths.back();
            tree.configurationNode = tree.nodes.back();
        }
    }
}

UsbDevice Keyboard(std::string parent, std::string name, int devnum, uint16_t product, int firstHidraw) {
    return {std::move(parent), std::move(name), devnum, 0x1A2C, product, {0, 1, 2, 3}, firstHidraw};
}

// The tree of device as the kernel adds it after hidDevicesAdded HID devices.
EmulatedDeviceTree TreeOf(EmulatedDevice device, int& hidDevicesAdded) {
    EmulatedDeviceTree tree;
    const std::string rootHub = kRootHub;
    switch (device) {
    case EmulatedDevice::Keyboard:
        AddUsbDevice(tree, Keyboard(rootHub, "1-1", 4, 0x1512, 0), hidDevicesAdded);
        break;
    case EmulatedDevice::KeyboardBehindHub: {
        const std::string hub = rootHub + "/1-4";
        tree.record += "P: " + hub +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=5e3/608/6060\n"
                       "E: TYPE=9/0/1\nE: BUSNUM=001\nE: DEVNUM=006\nA: idVendor=05e3\nA: idProduct=0608\n"
                       "A: bDeviceClass=09\nA: busnum=1\nA: devnum=6\n\n"
                       "P: " + hub + "/1-4:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=hub\n"
                       "E: INTERFACE=9/0/0\nA: bInterfaceNumber=00\nA: bInterfaceClass=09\n\n";
        tree.paths = {hub, hub + "/1-4:1.0"};
        AddUsbDevice(tree, Keyboard(hub, "1-4.2", 7, 0x1512, 7), hidDevicesAdded);
        break;
    }
    case EmulatedDevice::OlderFirmwareKeyboard:
        AddUsbDevice(tree, Keyboard(rootHub, "1-3", 5, 0x1111, 11), hidDevicesAdded);
        break;
    case EmulatedDevice::OtherVendor:
        AddUsbDevice(tree, {rootHub, "1-5", 3, 0x046D, 0x0A66, {3}, 4}, hidDevicesAdded);
        break;
    case EmulatedDevice::Bluetooth:
        AddHid(tree, kUhid, 0x0005, 0x1A2C, 0x1512, ++hidDevicesAdded, "00:1a:7d:da:71:13", 15);
        tree.configurationPath = tree.paths.back();
        break;
    }
    return tree;
}

// The caller's buffer that the request's argument points to, copied into this
// process; what is changed in it goes back when the request completes.
uint8_t* ResolveBuffer(UMockdevIoctlClient* client, size_t size) {
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(argument, 0, size, &error);
    if (buffer == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    return buffer->data;
}

}  // namespace

EmulatedFirmware::EmulatedFirmware() : keyboard_(FactoryKeyboardState()) {
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedFirmware::OnIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&EmulatedFirmware::OnClientConnected), this);
}

EmulatedFirmware::~EmulatedFirmware() { g_object_unref(handler_); }

void EmulatedFirmware::Attach(UMockdevTestbed* testbed, const std::string& node) {
    {
        const std::lock_guard lock(mutex_);
        present_ = true;
        ++connection_;
        keyboard_.PowerCycle();
    }
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_attach_ioctl(testbed, node.c_str(), handler_, &error))
        << (error ? error->message : node);
    g_clear_error(&error);
}

void EmulatedFirmware::Detach(UMockdevTestbed* testbed, const std::string& node) {
    {
        const std::lock_guard lock(mutex_);
        present_ = false;
    }
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_detach_ioctl(testbed, node.c_str(), &error)) << (error ? error->message : node);
    g_clear_error(&error);
}

void EmulatedFirmware::SetFaults(const FirmwareFaults& faults) {
    const std::lock_guard lock(mutex_);
    faults_ = faults;
    served_ = 0;
}

bool EmulatedFirmware::WaitUntilGone() {
    std::unique_lock lock(mutex_);
    return gone_.wait_for(lock, std::chrono::seconds(20),
                          [this] { return faults_.goneAfter && served_ >= *faults_.goneAfter; });
}

VirtualKeyboardState EmulatedFirmware::Memory() const {
    const std::lock_guard lock(mutex_);
    return keyboard_.Memory();
}

std::vector<RecordedReport> EmulatedFirmware::Record() const {
    const std::lock_guard lock(mutex_);
    return record_;
}

void EmulatedFirmware::ClearRecord() {
    const std::lock_guard lock(mutex_);
    record_.clear();
}

uint64_t EmulatedFirmware::BadFeatureRequests() const {
    const std::lock_guard lock(mutex_);
    return badFeatureRequests_;
}

uint64_t EmulatedFirmware::OtherRequests() const {
    const std::lock_guard lock(mutex_);
    return otherRequests_;
}

void EmulatedFirmware::OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto& firmware = *static_cast<EmulatedFirmware*>(self);
    const std::lock_guard lock(firmware.mutex_);
    firmware.clients_[client] = firmware.connection_;
}

int EmulatedFirmware::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    auto& firmware = *static_cast<EmulatedFirmware*>(self);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    const bool set = _IOC_NR(request) == _IOC_NR(HIDIOCSFEATURE(0));
    const bool feature = _IOC_TYPE(request) == 'H' && _IOC_DIR(request) == (_IOC_READ | _IOC_WRITE) &&
                         (set || _IOC_NR(request) == _IOC_NR(HIDIOCGFEATURE(0)));
    const size_t size = _IOC_SIZE(request);
    std::pair<long, int> outcome{-1, ENOTTY};
    {
        std::unique_lock lock(firmware.mutex_);
        const auto connected = firmware.clients_.find(client);
        if (!feature) {
            ++firmware.otherRequests_;
        } else if (!firmware.present_ || connected == firmware.clients_.end() ||
                   connected->second != firmware.connection_) {
            outcome = {-1, ENODEV};
        } else if (size < 2 || size > kHidMaxBufferSize) {
            ++firmware.badFeatureRequests_;
            outcome = {-1, EINVAL};
        } else {
            lock.unlock();
            uint8_t* report = ResolveBuffer(client, size);
            lock.lock();
            outcome = report ? firmware.Serve(set, report, size) : std::pair<long, int>{-1, EFAULT};
        }
    }
    umockdev_ioctl_client_complete(client, outcome.first, outcome.second);
    return TRUE;
}

std::pair<long, int> EmulatedFirmware::Serve(bool set, uint8_t* report, size_t size) {
    const std::span<uint8_t> bytes(report, size);
    const auto record = [&](bool succeeded) {
        record_.push_back({set ? RecordedReport::Direction::SetFeature : RecordedReport::Direction::GetFeature,
                           std::vector<uint8_t>(bytes.begin(), bytes.end()), succeeded});
    };
    if (faults_.goneAfter && served_ >= *faults_.goneAfter) return {-1, ENODEV};
    ++served_;
    if (faults_.goneAfter && served_ >= *faults_.goneAfter) gone_.notify_all();
    if (faults_.failWith) {
        record(false);
        return {-1, *faults_.failWith};
    }
    // The keyboard has no numbered reports: any other report number is a
    // request it stalls (EPIPE), and a bug of the host.
    if (bytes[0] != 0) {
        ++badFeatureRequests_;
        record(false);
        return {-1, EPIPE};
    }
    if (size != kHidReportSize) ++badFeatureRequests_;
    const size_t shortBy = (set ? faults_.shortRequestBy : faults_.shortAnswerBy).value_or(0);
    const size_t moved = size - std::min(size - 1, shortBy);
    if (set) {
        // A short transfer is part of a report, which the firmware never takes.
        const bool taken = moved == size && keyboard_.Receive(bytes) != VirtualKeyboard::Outcome::Refused;
        record(taken);
        if (moved < size) return {static_cast<long>(moved), 0};
        return taken ? std::pair<long, int>{static_cast<long>(size), 0} : std::pair<long, int>{-1, EPIPE};
    }
    std::vector<uint8_t> answer(bytes.begin(), bytes.end());
    if (size != kHidReportSize || !keyboard_.Answer(answer)) {
        record(false);
        return {-1, EPIPE};
    }
    // The kernel copies back only the bytes that came.
    std::copy_n(answer.begin(), moved, bytes.begin());
    record(moved == size);
    return {static_cast<long>(moved), 0};
}

EmulatedKernel::EmulatedKernel() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::string_view(preload).find("libumockdev-preload") == std::string_view::npos)
        ADD_FAILURE() << "run this test with libumockdev-preload.so.0 in LD_PRELOAD (umockdev-wrapper)";
    testbed_ = umockdev_testbed_new();
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed_, kMachine, &error)) << (error ? error->message : "");
    g_clear_error(&error);
}

EmulatedKernel::~EmulatedKernel() { g_object_unref(testbed_); }

std::string EmulatedKernel::Plug(EmulatedDevice device) {
    const EmulatedDeviceTree& tree = plugged_[device] = TreeOf(device, hidDevicesAdded_);
    // The firmware answers before the node's "add" uevent goes out: a program
    // that hears it may open the node at once.
    if (!tree.configurationNode.empty() && device != EmulatedDevice::OtherVendor)
        firmware_.Attach(testbed_, tree.configurationNode);
    GError* error = nullptr;
    EXPECT_TRUE(umockdev_testbed_add_from_string(testbed_, tree.record.c_str(), &error))
        << (error ? error->message : tree.record);
    g_clear_error(&error);
    return tree.configurationPath;
}

void EmulatedKernel::Unplug(EmulatedDevice device) {
    const auto found = plugged_.find(device);
    ASSERT_NE(found, plugged_.end());
    const EmulatedDeviceTree tree = found->second;
    plugged_.erase(found);
    if (!tree.configurationNode.empty() && device != EmulatedDevice::OtherVendor)
        firmware_.Detach(testbed_, tree.configurationNode);
    // The kernel removes children before their parents, each with its uevent.
    for (auto path = tree.paths.rbegin(); path != tree.paths.rend(); ++path)
        umockdev_testbed_uevent(testbed_, ("/sys" + *path).c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, ("/sys" + tree.paths.front()).c_str());
    // umockdev 0.17 leaves the bus, class and device-number links of a removed
    // device and the major:minor notes of its nodes behind, and cannot add
    // the device again while they are there.
    const std::string root = Root();
    std::error_code error;
    for (const char* folder : {"/sys/bus", "/sys/class", "/sys/dev"}) {
        for (auto entry = fs::recursive_directory_iterator(root + folder, error);
             entry != fs::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_symlink() && !fs::exists(entry->path(), error)) fs::remove(entry->path(), error);
        }
    }
    for (const std::string& node : tree.nodes)
        fs::remove(root + "/dev/.node/" + fs::path(node).filename().string(), error);
}

std::string EmulatedKernel::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string text = root;
    g_free(root);
    return text;
}

void EmulatedKernel::SetNodeMode(const std::string& node, mode_t mode) {
    // umockdev's preload connects to the node's ioctl socket before it opens
    // the node, and ends the program when it cannot: the socket and the
    // testbed's folder are opened to everyone, the node takes mode.
    const std::string root = Root();
    EXPECT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(::chmod((root + "/ioctl" + node).c_str(), 0777), 0);
    EXPECT_EQ(::chmod((root + node).c_str(), mode), 0);
}
