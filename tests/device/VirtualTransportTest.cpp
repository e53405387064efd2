// The transport against the virtual keyboard: enumeration finds exactly its
// configuration interface, reads come back through the frame, and transfers
// racing open, close and unplug stay safe.
#include "device/FeatureTransfer.h"
#include "device/virtual/VirtualHidPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Returns the paths of the devices enumerated for the given products, in list order. The
// diagnostics that enumeration prints are captured and dropped, and the paths are copied out
// before the list goes out of scope.
std::vector<std::wstring> Found(const int32_t* pids, size_t count) {
    std::vector<std::wstring> paths;
    testing::internal::CaptureStdout();
    const HidDeviceList list = EnumerateHidDevices(pids, count);
    testing::internal::GetCapturedStdout();
    for (const HidDeviceInfo* info = list.get(); info; info = info->next) paths.push_back(info->path);
    return paths;
}

// Each test installs a VirtualHidPlatform of its own; TearDown clears the process-wide platform so
// no later test finds it.
class VirtualTransportTest : public ::testing::Test {
protected:
    void TearDown() override { SetHidPlatform(nullptr); }
};

TEST_F(VirtualTransportTest, EnumerationFindsOnlyTheConfigurationInterface) {
    struct Case {
        const char* what;
        VirtualHidOptions options;
        int32_t pid;
        std::vector<std::wstring> suffixes;  // of the paths found, in order
    };
    VirtualHidOptions split;
    split.splitCollections = true;
    VirtualHidOptions older;
    older.olderFirmware = true;
    VirtualHidOptions unplugged;
    unplugged.plugged = false;
    // Older firmware is found only under its own product id, and an unplugged keyboard gives
    // nothing.
    const Case cases[] = {
        {"default", {}, kKeyboardProductId, {L"&mi_03"}},
        {"two collections", split, kKeyboardProductId, {L"&mi_03&col01", L"&mi_03&col02"}},
        {"older firmware, asked for the keyboard", older, kKeyboardProductId, {}},
        {"older firmware, asked for it", older, kOldFirmwareProductId, {L"&mi_03"}},
        {"unplugged", unplugged, kKeyboardProductId, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualHidPlatform platform(c.options);
        SetHidPlatform(&platform);
        const std::vector<std::wstring> paths = Found(&c.pid, 1);
        ASSERT_EQ(paths.size(), c.suffixes.size());
        // Each suffix is searched together with the '#' that ends the interface part, so &mi_03
        // matches only a path with no collection after it.
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_NE(paths[i].find(c.suffixes[i] + L"#"), std::wstring::npos) << paths[i].c_str();
    }
}

TEST_F(VirtualTransportTest, ReadsTheDeviceInformationThroughTheFrame) {
    VirtualHidPlatform platform;
    SetHidPlatform(&platform);
    // at(0) throws if enumeration finds nothing, ending the test rather than indexing an empty
    // vector.
    const std::wstring path = Found(&kKeyboardProductId, 1).at(0);
    HidDevice device;
    {
        std::lock_guard guard(device.DeviceLock());
        testing::internal::CaptureStdout();
        const int opened = device.Open(path.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(opened, 2);
    }
    uint8_t information[90] = {};
    // Command 1, index 0 and 90 bytes fit in one chunk; the bytes checked from 78 to 85 are what
    // the virtual keyboard reports.
    ASSERT_EQ(ReadFeature(device, 1, 0, information, sizeof information), 90);
    EXPECT_EQ(std::vector<uint8_t>(information + 78, information + 86),
              (std::vector<uint8_t>{3, 0, 12, 0, 0, 0, 16, 0}));
    const uint8_t slot = 2;
    // Writes one byte, 2, with command 8 at index 0 and offset 0; reading command 8 back returns
    // it, so the virtual keyboard keeps what was written.
    ASSERT_EQ(WriteFeature(device, &slot, 8, 0, 0, 1), 1);
    uint8_t readBack = 0;
    ASSERT_EQ(ReadFeature(device, 8, 0, &readBack, 1), 1);
    EXPECT_EQ(readBack, 2);
}

TEST_F(VirtualTransportTest, TransfersRacingOpenCloseAndUnplugStaySafe) {
    VirtualHidPlatform platform;
    SetHidPlatform(&platform);
    const std::wstring path = Found(&kKeyboardProductId, 1).at(0);
    // Output is captured for the whole race to hold the diagnostics that each Open prints.
    testing::internal::CaptureStdout();
    HidDevice device;
    std::atomic<bool> stop{false};
    std::atomic<int> goodReads{0};
    // Reads run without pause while the main thread opens, unplugs, replugs and closes; only full
    // 90-byte reads are counted.
    std::thread transfers([&] {
        uint8_t information[90];
        while (!stop) {
            if (ReadFeature(device, 1, 0, information, sizeof information) == 90) ++goodReads;
        }
    });
    for (int round = 0; round < 200; ++round) {
        {
            std::lock_guard guard(device.DeviceLock());
            device.Open(path.c_str());
        }
        std::this_thread::yield();
        // Every tenth round, the first included, the keyboard is unplugged and plugged back while
        // the device is open.
        if (round % 10 == 0) {
            platform.Unplug();
            platform.Plug();
        }
        device.Close();
    }
    {
        // Opened once more so the reading thread can reach the device after the last round.
        std::lock_guard guard(device.DeviceLock());
        device.Open(path.c_str());
    }
    while (goodReads == 0) std::this_thread::yield();  // the device still answers after all that
    stop = true;
    transfers.join();
    testing::internal::GetCapturedStdout();
    // Closed only after the reading thread has joined, so nothing races this last Close.
    device.Close();
    EXPECT_FALSE(device.IsConnected());
}

}  // namespace
