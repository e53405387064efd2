// Finding and opening the keyboard: device-interface paths in both forms,
// enumeration by identifiers, and what Open and Close do with the handles.
#include "device/HidDevice.h"
#include "FakeHidPlatform.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// One parse result, the success flag and the five numbers the parser writes out; the defaulted ==
// compares all six, so one check covers every output.
struct Parsed {
    bool ok;
    int32_t vid, pid, revision, interface, collection;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

Parsed Parse(const wchar_t* path) {
    // Each output starts at -9, a value no case below expects from a successful parse, so an
    // output the parser left unwritten shows as -9.
    Parsed parsed{false, -9, -9, -9, -9, -9};
    parsed.ok = ParseHidDevicePath(path, &parsed.vid, &parsed.pid, &parsed.revision, &parsed.interface,
                                   &parsed.collection);
    return parsed;
}

TEST(ParseHidDevicePath, ReadsBothPathForms) {
    struct Case {
        const wchar_t* path;
        Parsed expected;
    };
    // A failed parse must leave all five outputs at -9, so nothing is written even when the vendor
    // was read before a later part turned out bad, as with pid_15g2.
    const Parsed failed{false, -9, -9, -9, -9, -9};
    // Windows paths carry vid_, pid_, optional rev_, mi_ and col parts in hex, in either case;
    // Linux paths carry the interface after the dot of a part like 1-4:1.3 and bus:vendor:product
    // in the part before hidraw. Paths with no interface part, such as uhid or I2C ones, parse
    // with interface -1; revision and collection are -1 where rev_ or col is absent; 2147483647 is
    // accepted as an interface, one more fails.
    const Case cases[] = {
        {LR"(\\?\hid#vid_1a2c&pid_1512&mi_03#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         {true, 0x1A2C, 0x1512, -1, 3, -1}},
        {LR"(\\?\HID#VID_1A2C&PID_1512&MI_03#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})",
         {true, 0x1A2C, 0x1512, -1, 3, -1}},
        {LR"(\\?\hid#vid_1a2c&pid_1512&mi_01&col02#7&2&0&0001#{...})", {true, 0x1A2C, 0x1512, -1, 1, 2}},
        {LR"(\\?\hid#vid_1a2c&pid_1512&mi_13#x)", {true, 0x1A2C, 0x1512, -1, 3, -1}},
        {LR"(\\?\hid#vid_1a2c&pid_1111&rev_0110&mi_03#x)", {true, 0x1A2C, 0x1111, 0, 3, -1}},
        {LR"(\\?\usbstor#disk&ven_acme&prod_stick&rev_1.00#0123&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b})", failed},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3",
         {true, 0x1A2C, 0x1512, -1, 3, -1}},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:1A2C:1512.0004/hidraw/hidraw0",
         {true, 0x1A2C, 0x1512, -1, 0, -1}},
        {L"/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.2/3-1.2:1.3/0003:1A2C:1111.000A/hidraw/hidraw5",
         {true, 0x1A2C, 0x1111, -1, 3, -1}},
        {L"/devices/virtual/misc/uhid/0005:046D:B342.0009/hidraw/hidraw6", {true, 0x046D, 0xB342, -1, -1, -1}},
        {L"/devices/pci0000:00/0000:00:15.1/i2c_designware.1/i2c-2/i2c-ELAN0001:00/0018:04F3:3140.0001/hidraw/hidraw1",
         {true, 0x04F3, 0x3140, -1, -1, -1}},
        {L"/devices/platform/serial8250/tty/ttyS0", failed},
        // Numbers that are not numbers, or too large for an int, make the path unreadable.
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.99999999999/0003:1A2C:1512.0007/hidraw/hidraw3", failed},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2147483648/0003:1A2C:1512.0007/hidraw/hidraw3", failed},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.2147483647/0003:1A2C:1512.0007/hidraw/hidraw3",
         {true, 0x1A2C, 0x1512, -1, 2147483647, -1}},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.000000000000000000003/0003:1A2C:1512.0007/hidraw/hidraw3",
         {true, 0x1A2C, 0x1512, -1, 3, -1}},
        {L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.\x0663/0003:1A2C:1512.0007/hidraw/hidraw3",
         {true, 0x1A2C, 0x1512, -1, -1, -1}},
        {L"/devices/virtual/misc/uhid/0005:1A2C0:1512.0009/hidraw/hidraw6", failed},
        {LR"(\\?\hid#vid_1a2z&pid_1512&mi_03#x)", failed},
        {LR"(\\?\hid#vid_1a2c&pid_15g2&mi_03#x)", failed},
        {LR"(\\?\hid#vid_1a2c&pid_1512&rev_011z&mi_03#x)", failed},
        {LR"(\\?\hid#vid_1a2c&pid_1512&mi_0z#x)", failed},
        {LR"(\\?\hid#vid_1a2c&pid_1512&mi_03&col0x#x)", failed},
        {nullptr, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? std::wstring(c.path) : L"(null)");
        EXPECT_EQ(Parse(c.path), c.expected);
    }
    // Null output pointers are allowed: the parse still succeeds and each null output is skipped.
    EXPECT_TRUE(ParseHidDevicePath(cases[0].path, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// Installs the fake as the process-wide platform, so default-built HidDevice objects and
// EnumerateHidDevices use it, and clears it in TearDown, before the fixture and its fake are
// destroyed.
class HidDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { SetHidPlatform(&platform_); }
    void TearDown() override { SetHidPlatform(nullptr); }

    FakeHidPlatform platform_;
};

TEST_F(HidDeviceTest, EnumerationKeepsTheConfigurationInterfaceOfTheWantedProducts) {
    // Only paths with vendor 0x1A2C, a wanted product and interface 3 are kept, in enumeration
    // order. mi_00, vendor 046d, product 1111 and the unreadable path drop out, while both
    // collections of interface 3 stay as separate entries.
    platform_.paths = {
        LR"(\\?\hid#vid_1a2c&pid_1512&mi_00#a)",
        LR"(\\?\hid#vid_1a2c&pid_1512&mi_03&col01#b)",
        LR"(\\?\hid#vid_1a2c&pid_1512&mi_03&col02#c)",
        LR"(\\?\hid#vid_046d&pid_1512&mi_03#d)",
        LR"(\\?\hid#vid_1a2c&pid_1111&mi_03#e)",
        L"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.3/0003:1A2C:1512.0007/hidraw/hidraw3",
        L"not a hid path",
    };
    // Enumeration prints diagnostics to stdout; they are captured so their exact text can be
    // checked below.
    testing::internal::CaptureStdout();
    const HidDeviceList found = EnumerateHidDevices(&kKeyboardProductId, 1);
    const std::string diagnostics = testing::internal::GetCapturedStdout();
    std::vector<std::wstring> paths;
    std::vector<int32_t> collections;
    for (const HidDeviceInfo* info = found.get(); info; info = info->next) {
        paths.push_back(info->path);
        collections.push_back(info->collection);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{platform_.paths[1], platform_.paths[2], platform_.paths[5]}));
    EXPECT_EQ(collections, (std::vector<int32_t>{1, 2, -1}));
    // Matched exactly as written, so any change to the printed text breaks these checks.
    EXPECT_NE(diagnostics.find("got classs: guid={4d1e55b2-f16f-11cf-88cb001111000030}\n"), std::string::npos);
    EXPECT_NE(diagnostics.find("enum interface: guid={4d1e55b2-f16f-11cf-88cb001111000030} index=6\n"),
              std::string::npos);

    // 0x1234 matches none of the paths, so only paths[4] comes back, as a list of one.
    const int32_t oldFirmware[] = {0x1234, kOldFirmwareProductId};
    const HidDeviceList old = EnumerateHidDevices(oldFirmware, 2);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->path, platform_.paths[4]);
    EXPECT_EQ(old->next, nullptr);

    // With nothing enumerated the list is empty and tests false.
    platform_.paths.clear();
    EXPECT_FALSE(EnumerateHidDevices(&kKeyboardProductId, 1));
}

TEST_F(HidDeviceTest, OpenCountsTheHandlesItGotAndRemembersWhyOneFailed) {
    struct Case {
        bool failWrite, failRead;
        int opened;
        bool connected;
        HidOpenError error;
    };
    // Open tries a write handle and a read handle and returns how many it got. One is enough to
    // count as connected, and LastOpenError keeps the platform's error when either open failed.
    const Case cases[] = {
        {false, false, 2, true, HidOpenError::None},
        {true, false, 1, true, HidOpenError::PermissionDenied},
        {false, true, 1, true, HidOpenError::PermissionDenied},
        {true, true, 0, false, HidOpenError::PermissionDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        platform_.failWriteOpen = c.failWrite;
        platform_.failReadOpen = c.failRead;
        // A new device per case; the guard is declared after it, so the lock is released before
        // the device is destroyed.
        HidDevice device;
        std::lock_guard guard(device.DeviceLock());
        testing::internal::CaptureStdout();
        EXPECT_EQ(device.Open(L"path"), c.opened);
        const std::string diagnostics = testing::internal::GetCapturedStdout();
        EXPECT_EQ(device.IsConnected(), c.connected);
        EXPECT_EQ(device.LastOpenError(), c.error);
        // The failure line appears in the output exactly when one of the opens failed.
        EXPECT_EQ(diagnostics.find("open dev: ffffffff\n") != std::string::npos, c.failWrite || c.failRead);
    }
    HidDevice device;
    // A null path opens nothing and returns 0.
    EXPECT_EQ(device.Open(nullptr), 0);
}

TEST_F(HidDeviceTest, ReopeningReplacesTheHandlesAndCloseReleasesThem) {
    HidDevice device;
    {
        std::lock_guard guard(device.DeviceLock());
        ASSERT_EQ(device.Open(L"path"), 2);
        // A second Open on an open device gets two new handles and releases the old pair, so the
        // fake counts only two open afterwards.
        ASSERT_EQ(device.Open(L"path"), 2);
    }
    EXPECT_EQ(platform_.OpenHandles(), 2u);
    device.Close();
    EXPECT_EQ(platform_.OpenHandles(), 0u);
    // Close resets both handles to 0 after closing them.
    EXPECT_EQ(device.ReadHandle(), 0);
    EXPECT_EQ(device.WriteHandle(), 0);
    EXPECT_FALSE(device.IsConnected());
    device.Close();  // closing a closed device does nothing

    // A handle that failed to open cannot be closed and stays as it is.
    platform_.failReadOpen = true;
    {
        std::lock_guard guard(device.DeviceLock());
        // The read open fails, leaving the read handle at kInvalidHidHandle while the write handle
        // opens.
        device.Open(L"path");
    }
    device.Close();
    EXPECT_EQ(device.ReadHandle(), kInvalidHidHandle);
    // The write handle, which did open, is closed and reset to 0 as before.
    EXPECT_EQ(device.WriteHandle(), 0);
}

// With no window to register, no waitable is returned.
TEST_F(HidDeviceTest, NotificationsNeedAWindow) { EXPECT_EQ(RegisterHidNotification(nullptr), kNoHidWaitable); }

}  // namespace
