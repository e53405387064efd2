// The hidraw backend against an emulated kernel (EmulatedKernel.h): what
// libudev enumerates and announces, what open(2) and the feature ioctls do,
// and the keyboard logic running its synchronisation through them.
#include "EmulatedKernel.h"

#include "device/HidDevice.h"
#include "device/linux/LinuxHidPlatform.h"
#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardPeerMembers.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::vector<std::wstring> Found(int32_t product) {
    std::vector<std::wstring> paths;
    const HidDeviceList list = EnumerateHidDevices(&product, 1);
    for (const HidDeviceInfo* info = list.get(); info != nullptr; info = info->next) paths.push_back(info->path);
    return paths;
}

// What differs between two records of feature reports; empty when they are
// the same, byte for byte.
std::string RecordDifference(const std::vector<RecordedReport>& got, const std::vector<RecordedReport>& expected) {
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i) {
        if (got[i].direction != expected[i].direction || got[i].succeeded != expected[i].succeeded)
            return "report " + std::to_string(i) + ": direction or outcome";
        if (got[i].report != expected[i].report) return "report " + std::to_string(i) + ": bytes";
    }
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " reports instead of " + std::to_string(expected.size());
    return {};
}

// A read request for the device information, as the transport sends it.
std::array<uint8_t, kHidReportSize> DeviceInformationRequest() {
    std::array<uint8_t, kHidReportSize> report{};
    report[firmware::kFrameLengthAt] = static_cast<uint8_t>(firmware::kDeviceInformationSize);
    report[firmware::kFrameCommandAt] = firmware::kReadFlag | 1;
    return report;
}

// The machine, the real platform on it and, once connected, the keyboard
// logic with a page's members, as keylume holds them.
class LinuxKernelTest : public ::testing::Test {
protected:
    void SetUp() override { SetHidPlatform(&platform_); }
    void TearDown() override {
        Disconnect();
        SetHidPlatform(nullptr);
        // keylume makes no request but the two feature ioctls, and each one as the kernel wants it.
        EXPECT_EQ(kernel_.Firmware().OtherRequests(), 0u);
        EXPECT_EQ(kernel_.Firmware().BadFeatureRequests(), 0u);
    }

    void Connect() {
        device_ = std::make_unique<HidDevice>();
        page_ = std::make_unique<KeyboardPeerMembers>();
        logic_ = std::make_unique<KeyboardLogic>(device_.get());
        WaitUntilChangesDelivered();
    }
    void Disconnect() {
        logic_.reset();
        WaitUntilChangesDelivered();
        page_.reset();
        device_.reset();
    }

    // Hands the watch's notices to the logic as the main window does; what
    // the logic answered, one letter a notice: A/a an arrival it took or
    // not, R/r a removal.
    std::string DeliverNotices(int watch) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) return "no notice";
        std::string answers;
        for (const HidNotice& notice : platform_.TakeNotices()) {
            if (notice.kind == HidNoticeKind::Arrival)
                answers += logic_->OnHidArrival(notice.path.c_str()) ? 'A' : 'a';
            else
                answers += logic_->OnHidRemoval(notice.path.c_str()) ? 'R' : 'r';
        }
        WaitUntilChangesDelivered();
        return answers;
    }

    // An assignment the macro editor asks for: it rewrites the key-code table.
    void AssignKey() {
        macrokey_pack_t request;
        request.type = 2;
        request.keyIndex = 10;
        request.keyCode = 0x4A;
        page_->request.Current() = request;
        page_->request.NotifyPeers(0, true);
        WaitUntilChangesDelivered();
    }

    EmulatedKernel kernel_;
    LinuxHidPlatform platform_;
    std::unique_ptr<HidDevice> device_;
    std::unique_ptr<KeyboardPeerMembers> page_;
    std::unique_ptr<KeyboardLogic> logic_;
};

TEST_F(LinuxKernelTest, EnumerationFindsOnlyTheConfigurationInterface) {
    using enum EmulatedDevice;
    struct Case {
        std::vector<EmulatedDevice> plugged;
        size_t nodes;
    };
    const Case cases[] = {
        {{Keyboard, OtherVendor, Bluetooth}, 6},
        {{KeyboardBehindHub, OtherVendor, Bluetooth}, 6},
        {{Keyboard, KeyboardBehindHub}, 8},
        {{OtherVendor, Bluetooth, OlderFirmwareKeyboard}, 6},
        {{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugged.size());
        std::vector<std::wstring> keyboards;
        for (const EmulatedDevice device : c.plugged) {
            const std::string path = kernel_.Plug(device);
            if (device == Keyboard || device == KeyboardBehindHub) keyboards.push_back(Wide(path));
        }
        // The platform lists every hidraw node; the keyboard's matching picks the configuration interface.
        EXPECT_EQ(platform_.EnumerateInterfaces().size(), c.nodes);
        std::vector<std::wstring> found = Found(kKeyboardProductId);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, keyboards);
        const HidDeviceList first = EnumerateHidDevices(&kKeyboardProductId, 1);
        if (first) {
            EXPECT_EQ(first->vid, 0x1A2C);
            EXPECT_EQ(first->pid, 0x1512);
            EXPECT_EQ(first->interface, 3);
        }
        for (const EmulatedDevice device : c.plugged) kernel_.Unplug(device);
    }
}

TEST_F(LinuxKernelTest, SynchronisationSendsWhatTheVirtualKeyboardIsSentByteForByte) {
    kernel_.Plug(EmulatedDevice::Keyboard);
    Connect();
    EXPECT_EQ(page_->connection.Current(), 2);
    EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadWhole);
    EXPECT_EQ(page_->state.profileIndex.Count(), 3u);
    AssignKey();
    const std::vector<RecordedReport> throughTheKernel = kernel_.Firmware().Record();
    const VirtualKeyboardState memory = kernel_.Firmware().Memory();
    Disconnect();

    VirtualHidOptions options;
    options.recordTransfers = true;
    VirtualHidPlatform virtualKeyboard(options);
    SetHidPlatform(&virtualKeyboard);
    Connect();
    AssignKey();
    EXPECT_EQ(RecordDifference(throughTheKernel, virtualKeyboard.Record()), "");
    EXPECT_GT(throughTheKernel.size(), 100u);
    EXPECT_TRUE(memory == virtualKeyboard.Memory());
    EXPECT_FALSE(memory == FactoryKeyboardState()) << "the assignment reached the firmware";
    Disconnect();
    SetHidPlatform(&platform_);
}

TEST_F(LinuxKernelTest, HotPlugConnectsReadsAndDisconnects) {
    Connect();
    EXPECT_EQ(page_->connection.Current(), 0);
    const int watch = platform_.StartWatching();
    ASSERT_GE(watch, 0);

    // Another device's nodes come and go: nothing happens.
    kernel_.Plug(EmulatedDevice::OtherVendor);
    EXPECT_EQ(DeliverNotices(watch), "a");
    EXPECT_EQ(page_->connection.Current(), 0);

    // The keyboard's four nodes arrive; the configuration interface connects and is read whole.
    kernel_.Plug(EmulatedDevice::Keyboard);
    EXPECT_EQ(DeliverNotices(watch), "aaaA");
    EXPECT_EQ(page_->connection.Current(), 1);
    EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadWhole);
    EXPECT_EQ(page_->state.profileIndex.Count(), 3u);

    kernel_.Unplug(EmulatedDevice::OtherVendor);
    EXPECT_EQ(DeliverNotices(watch), "r");
    EXPECT_EQ(page_->connection.Current(), 1);

    kernel_.Unplug(EmulatedDevice::Keyboard);
    EXPECT_EQ(DeliverNotices(watch), "Rrrr");
    EXPECT_EQ(page_->connection.Current(), 0);
    EXPECT_FALSE(device_->IsConnected());
}

TEST_F(LinuxKernelTest, UnplugInTheMiddleOfTheSynchronisationLeavesTheLogicConsistent) {
    kernel_.Plug(EmulatedDevice::Keyboard);
    kernel_.Firmware().SetFaults({.goneAfter = 40});
    Connect();
    const int watch = platform_.StartWatching();
    ASSERT_GE(watch, 0);
    ASSERT_TRUE(kernel_.Firmware().WaitUntilGone());
    WaitUntilChangesDelivered();
    EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadIncomplete);

    kernel_.Unplug(EmulatedDevice::Keyboard);
    EXPECT_EQ(DeliverNotices(watch), "Rrrr");
    EXPECT_EQ(page_->connection.Current(), 0);
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) ASSERT_EQ(page_->keyCodes.At(k).word, 0) << k;

    // Plugged in again, it is read whole and changes reach it.
    kernel_.Firmware().SetFaults({});
    kernel_.Plug(EmulatedDevice::Keyboard);
    EXPECT_EQ(DeliverNotices(watch), "aaaA");
    EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadWhole);
    AssignKey();
    EXPECT_FALSE(kernel_.Firmware().Memory() == FactoryKeyboardState());
}

// The main window offers the update when a keyboard with the older
// firmware is found and opens; the logic finds no keyboard.
TEST_F(LinuxKernelTest, OlderFirmwareIsFoundForTheUpdateOffer) {
    kernel_.Plug(EmulatedDevice::OtherVendor);
    const std::string older = kernel_.Plug(EmulatedDevice::OlderFirmwareKeyboard);
    EXPECT_TRUE(Found(kKeyboardProductId).empty());
    EXPECT_EQ(Found(kOldFirmwareProductId), std::vector<std::wstring>{Wide(older)});
    HidDevice device;
    const HidDeviceList found = EnumerateHidDevices(&kOldFirmwareProductId, 1);
    ASSERT_TRUE(found);
    const std::lock_guard lock(device.DeviceLock());
    EXPECT_EQ(device.Open(found->path.c_str()), 2);
    EXPECT_EQ(device.LastOpenError(), HidOpenError::None);
}

TEST_F(LinuxKernelTest, ShortOrFailingTransfersFailAndNeverPassOnAnOlderAnswer) {
    const std::wstring path = Wide(kernel_.Plug(EmulatedDevice::Keyboard));
    const HidHandle writer = platform_.Open(path, HidAccess::Write, nullptr);
    const HidHandle reader = platform_.Open(path, HidAccess::Read, nullptr);
    ASSERT_GT(writer, 0);
    ASSERT_GT(reader, 0);
    const std::array<uint8_t, kHidReportSize> request = DeviceInformationRequest();
    std::array<uint8_t, kHidReportSize> answer{};
    ASSERT_TRUE(platform_.SetFeature(writer, request.data(), request.size()));
    ASSERT_TRUE(platform_.GetFeature(reader, answer.data(), answer.size()));
    EXPECT_EQ(answer[firmware::kFrameCommandAt], request[firmware::kFrameCommandAt]);

    constexpr size_t kHeaderOnly = kHidReportSize - firmware::kFrameDataAt;
    struct Case {
        const char* name;
        FirmwareFaults faults;
    };
    const Case cases[] = {
        {"EIO", {.failWith = EIO}},
        {"ENODEV", {.failWith = ENODEV}},
        {"one byte short", {.shortRequestBy = 1, .shortAnswerBy = 1}},
        {"only the report ID and the frame header",
         {.shortRequestBy = kHeaderOnly, .shortAnswerBy = kHeaderOnly}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel_.Firmware().SetFaults(c.faults);
        EXPECT_FALSE(platform_.SetFeature(writer, request.data(), request.size()));
        kernel_.Firmware().SetFaults({});
        ASSERT_TRUE(platform_.SetFeature(writer, request.data(), request.size()));
        kernel_.Firmware().SetFaults(c.faults);
        EXPECT_FALSE(platform_.GetFeature(reader, answer.data(), answer.size()));
    }
    kernel_.Firmware().SetFaults({});
    EXPECT_TRUE(platform_.Close(reader));
    EXPECT_TRUE(platform_.Close(writer));

    // Through the transport: a short answer whose echo is right is no answer.
    Connect();
    kernel_.Firmware().SetFaults({.shortAnswerBy = kHeaderOnly});
    std::array<uint8_t, firmware::kDeviceInformationSize> information;
    information.fill(0xAA);
    EXPECT_EQ(logic_->ReadFeature(1, 0, information.data(), information.size()), 0);
    EXPECT_TRUE(std::all_of(information.begin(), information.end(), [](uint8_t b) { return b == 0xAA; }));
}

}  // namespace
