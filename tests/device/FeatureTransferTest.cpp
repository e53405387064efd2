// The report frame byte for byte, chunking, the echo check of reads, closed
// devices, and transfers racing open and close.
#include "device/FeatureTransfer.h"
#include "FakeHidPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using Report = FakeHidPlatform::Report;

// Copies count bytes of a recorded report starting at from, so a test can compare one header field
// or the data part on its own; from + count must not pass the report's end.
std::vector<uint8_t> Bytes(const Report& report, size_t from, size_t count) {
    return std::vector<uint8_t>(report.begin() + from, report.begin() + from + count);
}

// Each test of this fixture starts with the device already opened on the fake, with the device
// lock held during Open.
class FeatureTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard guard(device_.DeviceLock());
        device_.Open(L"path");
    }

    // Declared before device_, so the fake is built before the device that is given it and
    // destroyed after it.
    FakeHidPlatform platform_;
    HidDevice device_{platform_};
};

TEST_F(FeatureTransferTest, AWriteOfTwoBytesIsOneReportWithItsHeader) {
    const uint8_t reset[] = {0xFF, 0xFF};
    // After the data come command 2, index 0, offset 10 and length 2. The frame below holds byte 0
    // as zero, then offset 10 in four little-endian bytes (0x0A,0,0,0), length 2 in two (0x02,0),
    // the command, the index, and the data from byte 9.
    EXPECT_EQ(WriteFeature(device_, reset, 2, 0, 10, 2), 2);
    const auto sets = platform_.Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Bytes(sets[0], 0, 11), (std::vector<uint8_t>{0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0xFF, 0xFF}));
    // The rest of the report past the two data bytes stays zero.
    EXPECT_TRUE(std::all_of(sets[0].begin() + 11, sets[0].end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(FeatureTransferTest, AThousandBytesGoInChunksOf512And488) {
    std::vector<uint8_t> block(1000);
    std::iota(block.begin(), block.end(), uint8_t{0});
    // 1000 bytes at offset 100 go out as 512 and then 488. The second frame carries offset 100 +
    // 512 = 612 (0x64,0x02) and length 488 (0xE8,0x01), and its data starts with block[512].
    EXPECT_EQ(WriteFeature(device_, block.data(), 7, 1, 100, 1000), 1000);
    const auto sets = platform_.Sets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Bytes(sets[0], 1, 8), (std::vector<uint8_t>{100, 0, 0, 0, 0x00, 0x02, 7, 1}));
    EXPECT_EQ(Bytes(sets[1], 1, 8), (std::vector<uint8_t>{0x64, 0x02, 0, 0, 0xE8, 0x01, 7, 1}));
    EXPECT_EQ(Bytes(sets[1], 9, 488), std::vector<uint8_t>(block.begin() + 512, block.end()));
}

TEST_F(FeatureTransferTest, AReadSendsARequestAndAcceptsOnlyItsEcho) {
    // Echoes the request header and numbers each data byte by its position, so information[0]
    // comes from byte 9 (value 9) and information[89] from byte 98.
    platform_.answer = [](const Report& request, Report& answer) {
        answer = request;
        for (size_t i = 9; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i);
        return true;
    };
    std::vector<uint8_t> information(90);
    EXPECT_EQ(ReadFeature(device_, 1, 0, information.data(), 90), 90);
    const auto sets = platform_.Sets();
    ASSERT_EQ(sets.size(), 1u);
    // The request asks for length 90 with command 1 plus bit 0x80 (0x81), which marks a read;
    // offset and index are zero.
    EXPECT_EQ(Bytes(sets[0], 0, 9), (std::vector<uint8_t>{0, 0, 0, 0, 0, 90, 0, 0x81, 0}));
    EXPECT_EQ(information[0], 9);
    EXPECT_EQ(information[89], 98);
}

TEST_F(FeatureTransferTest, AWrongEchoOrFailedAnswerEndsTheRead) {
    struct Case {
        const char* what;
        size_t byte;  // the answer byte that is changed
        uint8_t value;
        bool driverFails;
    };
    // Each case spoils one header byte of an otherwise good echo, or makes the driver call fail; a
    // byte of 0 leaves the header as echoed.
    const Case cases[] = {
        {"index 1 for index 0", 8, 1, false},
        {"command without the read bit", 7, 0x07, false},
        {"another offset", 1, 4, false},
        {"driver call fails", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform_.answer = [&c](const Report& request, Report& answer) {
            answer = request;
            // 0xAB in the first data byte would show up in colours if a rejected answer were
            // copied anyway.
            answer[9] = 0xAB;
            if (c.byte) answer[c.byte] = c.value;
            return !c.driverFails;
        };
        std::vector<uint8_t> colours(432, 0x11);
        // A first chunk that fails gives 0 and leaves the caller's buffer untouched, which the
        // 0x11 fill checks.
        EXPECT_EQ(ReadFeature(device_, 7, 0, colours.data(), 432), 0);
        EXPECT_TRUE(std::all_of(colours.begin(), colours.end(), [](uint8_t b) { return b == 0x11; }));
    }
}

TEST_F(FeatureTransferTest, AReadStopsAfterTheLastGoodChunk) {
    platform_.answer = [](const Report& request, Report& answer) {
        answer = request;
        answer[9] = 0x5A;
        // request[2] is the offset's second byte, 0x02 only for the chunk at 512, so that chunk's
        // echo names index 9 instead of 0.
        if (request[2] == 0x02) answer[8] = 9;  // the second chunk (offset 512) answers for another index
        return true;
    };
    std::vector<uint8_t> block(1000, 0);
    // Only the first chunk's 512 bytes are kept and counted, so block[512] keeps its zero.
    EXPECT_EQ(ReadFeature(device_, 10, 0, block.data(), 1000), 512);
    EXPECT_EQ(block[0], 0x5A);
    EXPECT_EQ(block[512], 0);
    const auto sets = platform_.Sets();
    // The second request asked for offset 512, length 488 and command 10 plus the read bit (0x8A).
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(Bytes(sets[1], 1, 8), (std::vector<uint8_t>{0x00, 0x02, 0, 0, 0xE8, 0x01, 0x8A, 0}));
}

// A device that was never opened: both transfers return 0 with nothing set, nothing got and no
// call counted as using a handle that is not open.
TEST(FeatureTransfer, AClosedDeviceFailsAtOnceWithoutTheDriver) {
    FakeHidPlatform platform;
    HidDevice device(platform);
    uint8_t buffer[16] = {};
    EXPECT_EQ(WriteFeature(device, buffer, 2, 0, 8, 2), 0);
    EXPECT_EQ(ReadFeature(device, 1, 0, buffer, 16), 0);
    EXPECT_TRUE(platform.Sets().empty());
    EXPECT_EQ(platform.Gets(), 0);
    EXPECT_EQ(platform.UsesOfClosedHandles(), 0);
}

// One thread transfers in a loop, ignoring results, while the main thread opens and closes the
// device 300 times; the fake counts every driver call made with a handle that is not open, and
// that count must stay zero.
TEST(FeatureTransfer, TransfersNeverUseAHandleAfterClose) {
    FakeHidPlatform platform;
    HidDevice device(platform);
    std::atomic<bool> stop{false};
    std::thread transfers([&] {
        uint8_t buffer[64] = {};
        while (!stop) {
            WriteFeature(device, buffer, 5, 3, 0, 9);
            ReadFeature(device, 5, 3, buffer, 9);
        }
    });
    for (int round = 0; round < 300; ++round) {
        {
            std::lock_guard guard(device.DeviceLock());
            device.Open(L"path");
        }
        device.Close();
    }
    stop = true;
    transfers.join();
    EXPECT_EQ(platform.UsesOfClosedHandles(), 0);
    // The handles of all 300 opens have been closed again, none left over.
    EXPECT_EQ(platform.OpenHandles(), 0u);
}

}  // namespace
