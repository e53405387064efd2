// The virtual keyboard at the level of feature reports: reports are built by
// hand, handed to the platform on the firmware interface, and the answers and
// the memory are checked against bytes worked out by hand.
#include "device/virtual/VirtualHidPlatform.h"
#include "SaveTargets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Report = std::array<uint8_t, kHidReportSize>;
using Bytes = std::vector<uint8_t>;

// This flag is ORed into the command byte to ask for a read. The answer echoes the flagged
// command, so reading command 1 comes back as 0x81.
constexpr uint8_t kRead = 0x80;

// Offset at bytes 1-4, length at 5-6, command at 7, index at 8, data from 9.
Report Frame(uint8_t command, uint8_t index, uint32_t offset, uint16_t length, const Bytes& data = {}) {
    Report report{};
    // The offset is written low byte first into bytes 1-4, so offset 10 becomes 0A 00 00 00. The
    // length is written the same way into bytes 5-6, so 90 becomes 5A 00.
    for (int i = 0; i < 4; ++i) report[1 + i] = static_cast<uint8_t>(offset >> (8 * i));
    report[5] = static_cast<uint8_t>(length);
    report[6] = static_cast<uint8_t>(length >> 8);
    report[7] = command;
    report[8] = index;
    // The data starts at byte 9, so callers must keep it within the rest of the report. The
    // longest data sent here is 432 bytes.
    std::copy(data.begin(), data.end(), report.begin() + 9);
    return report;
}

// These are the report ID and the frame header (offset, length, command and index), which an
// answer has to echo.
Bytes Header(const Report& report) { return Bytes(report.begin(), report.begin() + 9); }

// This returns the first interface whose path contains mi_03, or an empty path when no interface
// is listed, for example while unplugged.
std::wstring FirmwarePath(VirtualHidPlatform& platform) {
    for (const std::wstring& path : platform.EnumerateInterfaces()) {
        if (path.find(L"mi_03") != std::wstring::npos) return path;
    }
    return {};
}

// A platform with a write and a read handle on the firmware interface.
struct Keyboard {
    // Both handles are opened on the firmware interface when the keyboard is built. Tests that
    // unplug it must open new ones, as RecordsEveryReportInOrderOnlyWhenAsked does.
    explicit Keyboard(VirtualHidOptions options = {}) : platform(std::move(options)) {
        writer = platform.Open(FirmwarePath(platform), HidAccess::Write, nullptr);
        reader = platform.Open(FirmwarePath(platform), HidAccess::Read, nullptr);
    }

    bool Send(const Report& report) { return platform.SetFeature(writer, report.data(), report.size()); }
    // This returns nothing when GetFeature fails, for example when no request is pending or the
    // handle is dead.
    std::optional<Report> Fetch() {
        Report answer{};
        if (!platform.GetFeature(reader, answer.data(), answer.size())) return std::nullopt;
        return answer;
    }
    // The read flag is added here, so callers pass the plain command. The fetched answer belongs
    // to the request just sent.
    std::optional<Report> Request(uint8_t command, uint8_t index, uint32_t offset, uint16_t length) {
        if (!Send(Frame(command | kRead, index, offset, length))) return std::nullopt;
        return Fetch();
    }
    // The data of a read whose answer must echo the request exactly.
    Bytes Read(uint8_t command, uint8_t index, uint16_t length, uint32_t offset = 0) {
        const std::optional<Report> answer = Request(command, index, offset, length);
        if (!answer) {
            ADD_FAILURE() << "no answer to command " << int(command) << " index " << int(index);
            return {};
        }
        // This compares the answer's header with a freshly built frame of the same request, read
        // flag included.
        EXPECT_EQ(Header(*answer), Header(Frame(command | kRead, index, offset, length)));
        // Only the first length data bytes after the 9-byte header are returned. The rest of the
        // report is not checked here.
        return Bytes(answer->begin() + 9, answer->begin() + 9 + length);
    }
    bool Write(uint8_t command, uint8_t index, uint32_t offset, const Bytes& data) {
        // The frame's length field is taken from the data size.
        return Send(Frame(command, index, offset, static_cast<uint16_t>(data.size()), data));
    }

    VirtualHidPlatform platform;
    // These are public so that a test can reopen them after an unplug and replug.
    HidHandle writer;
    HidHandle reader;
};

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    // Byte i is seed + 7 × i modulo 256, so seed 3 gives 3, 10, 17, and so on. Because 7 and 256
    // share no factor, any 256 consecutive bytes are all different, so a shifted or misplaced copy
    // shows up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

bool Readable(int descriptor) {
    pollfd watch{descriptor, POLLIN, 0};
    // A zero timeout makes poll answer at once. The result is true only when the descriptor is
    // readable now.
    return ::poll(&watch, 1, 0) == 1;
}

// Each TestFolder is a unique folder made by mkdtemp, created in the constructor and removed with
// everything in it by the destructor. It throws if the folder cannot be made.
class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "keylume-virtual-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~TestFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Counts only direct entries. The state-file tests use it to show that no temporary file is
    // left beside keyboard.xml.
    size_t Entries() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::filesystem::path path_;
};

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // The file is read in binary mode, so the bytes come back unchanged. A file that cannot be
    // opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The file is created or truncated, and a missing folder makes the write silently do nothing.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ---- Factory keyboard and the commands ----

TEST(VirtualKeyboardFactory, OffersEveryModeAttributeAndAPleasantStart) {
    const VirtualKeyboardState factory = FactoryKeyboardState();
    ASSERT_EQ(factory.ModeCount(), 12u);
    ASSERT_EQ(factory.ProfileCount(), 3u);
    uint16_t allFlags = 0;
    std::vector<uint16_t> flags;
    for (const firmware::ModeAttributes& mode : factory.modeAttributes) {
        // The first two bytes of each attribute record form a little-endian flag word. Bytes 2
        // onward hold the name, and byte 61, the last of the 62, must stay 0 so the name ends
        // inside its field.
        flags.push_back(static_cast<uint16_t>(mode[0] | mode[1] << 8));
        allFlags |= flags.back();
        EXPECT_NE(mode[2], 0) << "every mode has a name";
        EXPECT_EQ(mode[61], 0) << "every name ends inside its field";
    }
    // 0x07FE means that bits 1 through 10 each appear in at least one mode and bit 0 in none. The
    // next lines require exactly one mode with no flags at all.
    EXPECT_EQ(allFlags, 0x07FE);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), 1);
    // The per-key mode also takes a colour, so that keys can be painted.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 0x0014), 1);
    EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](uint16_t f) { return (f & 0x0010) != 0; }), 1);
    EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](uint16_t f) { return (f & 0x0400) != 0; }), 1);
    ASSERT_EQ(factory.customSlots.size(), 4u);
    for (const firmware::KeyColours& slot : factory.customSlots) {
        // 108 keys of 4 bytes fill the 432-byte slot, as read in
        // KeyColoursAreWrittenToTheCurrentSlotAndReadBySlot. The fourth byte of every key is 0xFF
        // in all four slots.
        for (size_t key = 0; key < 108; ++key) EXPECT_EQ(slot[key * 4 + 3], 0xFF);
    }
    EXPECT_EQ(factory.keyCodes, firmware::KeyCodes{});
    EXPECT_EQ(factory.macros, std::vector<firmware::MacroRecord>(16));
    // An empty problem text means the factory state passes the same consistency check that the
    // state file loader applies.
    EXPECT_TRUE(KeyboardStateProblem(factory).empty());
}

TEST(VirtualKeyboardCommands, DeviceInformationEchoesTheRequestAndCarriesTheCounts) {
    Keyboard keyboard;
    const std::optional<Report> answer = keyboard.Request(1, 0, 0, 90);
    ASSERT_TRUE(answer);
    // The header echoes offset 0, length 90 (0x5A 0x00), command 0x81 and index 0.
    EXPECT_EQ(Header(*answer), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x81, 0x00}));
    const Bytes information(answer->begin() + 9, answer->begin() + 99);
    EXPECT_EQ(std::string(information.begin(), information.begin() + 24), "keylume virtual keyboard");
    // The counts are little-endian 16-bit words: profiles at 78, modes at 80 and macro slots at
    // 84. ReportsChosenCountsAndUnterminatedNames confirms the layout when it reports 2, 300 and
    // 0.
    EXPECT_EQ(Bytes(information.begin() + 78, information.begin() + 86), (Bytes{3, 0, 12, 0, 0, 0, 16, 0}));
    // Nothing past the 90 requested bytes may be filled in.
    EXPECT_TRUE(std::all_of(answer->begin() + 99, answer->end(), [](uint8_t b) { return b == 0; }));
}

TEST(VirtualKeyboardCommands, ModeAttributesAndSelectors) {
    Keyboard keyboard;
    // Mode 4's record is the flag word 0x0464 (bytes 64 04) followed by "Spiral", padded with
    // zeros to the 62-byte record.
    Bytes spiral = {0x64, 0x04, 'S', 'p', 'i', 'r', 'a', 'l'};
    spiral.resize(62);
    EXPECT_EQ(keyboard.Read(3, 4, 62), spiral);
    // Commands 4, 6 and 8 read the selectors. Profile 0 selects mode 0 and profile 2 selects mode
    // 10, while the active profile and the custom slot both start at 0.
    EXPECT_EQ(keyboard.Read(4, 0, 1), Bytes{0});
    EXPECT_EQ(keyboard.Read(4, 2, 1), Bytes{10});
    EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{0});
    EXPECT_EQ(keyboard.Read(8, 0, 1), Bytes{0});
    // A chunk from the middle of an object.
    EXPECT_EQ(keyboard.Read(3, 11, 3, 2), (Bytes{'O', 'f', 'f'}));
}

TEST(VirtualKeyboardCommands, RegisterWriteLandsAtProfileTimesModesPlusMode) {
    Keyboard keyboard;
    const Bytes reg = {0x10, 0x20, 0x93, 0xFF, 0x80, 0x00, 0x01, 0x02, 0x03};
    // The register index is profile × 12 + mode, so profile 2, mode 4 gives 2 × 12 + 4 = 28.
    ASSERT_TRUE(keyboard.Write(5, 2 * 12 + 4, 0, reg));
    EXPECT_EQ(keyboard.Read(5, 28, 9), reg);
    VirtualKeyboardState expected = FactoryKeyboardState();
    std::copy(reg.begin(), reg.end(), expected.modeRegisters[28].begin());
    // Comparing the whole memory with an edited copy of the factory state proves that no other
    // object changed.
    EXPECT_EQ(keyboard.platform.Memory(), expected) << "register 28 changed and nothing else";
}

TEST(VirtualKeyboardCommands, ProfileModeWriteSelectsInTheActiveProfile) {
    Keyboard keyboard;
    // After profile 1 is activated, a selector write with index 0 lands in profile 1's entry. The
    // other profiles keep their factory modes, 0 and 10.
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
    ASSERT_TRUE(keyboard.Write(4, 0, 0, {7}));
    EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{1});
    EXPECT_EQ(keyboard.Read(4, 0, 1), Bytes{0});
    EXPECT_EQ(keyboard.Read(4, 1, 1), Bytes{7});
    EXPECT_EQ(keyboard.Read(4, 2, 1), Bytes{10});
}

TEST(VirtualKeyboardCommands, KeyColoursAreWrittenToTheCurrentSlotAndReadBySlot) {
    Keyboard keyboard;
    const Bytes colours = Pattern(432, 3);
    // Command 8 chooses slot 2, and the index-0 colour write that follows goes to that slot. Reads
    // instead name the slot in their index, so slot 0 still shows the factory colours.
    ASSERT_TRUE(keyboard.Write(8, 0, 0, {2}));
    ASSERT_TRUE(keyboard.Write(7, 0, 0, colours));
    EXPECT_EQ(keyboard.Read(7, 2, 432), colours);
    const firmware::KeyColours slot0 = FactoryKeyboardState().customSlots[0];
    EXPECT_EQ(keyboard.Read(7, 0, 432), Bytes(slot0.begin(), slot0.end()));
    EXPECT_EQ(keyboard.Read(8, 0, 1), Bytes{2});
}

TEST(VirtualKeyboardCommands, MacroRecordAndKeyCodesRoundTrip) {
    Keyboard keyboard;
    Bytes macro = {'C', 'o', 'p', 'y'};
    macro.resize(38);
    // The name fills the first 38 bytes and the event data starts at 38. Byte 39 is the stored
    // event count, as StoresMacroRecordsWithTooManyEvents shows.
    macro.insert(macro.end(), {1, 2, 0x06, 0x32, 0x80, 0x06, 0x10, 0x00});
    macro.resize(367);
    ASSERT_TRUE(keyboard.Write(10, 5, 0, macro));
    EXPECT_EQ(keyboard.Read(10, 5, 367), macro);
    // The neighbouring slot 4 stays all zero, so the write touched only slot 5.
    EXPECT_EQ(keyboard.Read(10, 4, 367), Bytes(367));

    // The key-code table is 218 bytes of two-byte entries, and key k's entry starts at byte 2 × k.
    Bytes codes(218);
    codes[2 * 7] = 0x05;
    codes[2 * 7 + 1] = 0x30;  // key 7: macro in slot 5
    ASSERT_TRUE(keyboard.Write(9, 0, 0, codes));
    EXPECT_EQ(keyboard.Read(9, 0, 218), codes);
    const VirtualKeyboardState memory = keyboard.platform.Memory();
    EXPECT_EQ(Bytes(memory.macros[5].begin(), memory.macros[5].end()), macro);
    EXPECT_EQ(Bytes(memory.keyCodes.begin(), memory.keyCodes.end()), codes);
}

TEST(VirtualKeyboardCommands, FactoryResetRestoresTheFactoryStateAndOtherWordsAreOnlyStored) {
    VirtualHidOptions options;
    options.factoryState.activeProfile = 2;  // a varied factory is what a reset restores
    Keyboard keyboard(options);
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
    ASSERT_TRUE(keyboard.Write(5, 3, 0, Pattern(9, 1)));
    ASSERT_TRUE(keyboard.Write(9, 0, 0, Pattern(218, 2)));
    ASSERT_TRUE(keyboard.Write(10, 0, 0, Pattern(367, 3)));
    // Command 2 writes words into a control block. Offsets 8 and 10 simply store what they are
    // given, as the read of 4 bytes at offset 8 shows.
    ASSERT_TRUE(keyboard.Write(2, 0, 8, {0x34, 0x12}));
    ASSERT_TRUE(keyboard.Write(2, 0, 10, {0x01, 0x00}));
    EXPECT_EQ(keyboard.Read(2, 0, 4, 8), (Bytes{0x34, 0x12, 0x01, 0x00}));
    EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{1});

    // Only the value 0xFFFF written at offset 10 acts as a reset.
    const Report reset = Frame(2, 0, 10, 2, {0xFF, 0xFF});
    EXPECT_EQ(Header(reset), (Bytes{0x00, 0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00}));
    ASSERT_TRUE(keyboard.Send(reset));
    // The reset restores the factory state the platform was built with, here with profile 2
    // active, and not the built-in factory.
    EXPECT_EQ(keyboard.platform.Memory(), options.factoryState);
}

// ---- Refusals ----

struct Refusal {
    const char* what;
    Report report;
};

// Sets the report ID byte to 1; the firmware accepts only report ID 0.
Report WithReportId(Report report) {
    report[0] = 1;
    return report;
}

class VirtualKeyboardRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(VirtualKeyboardRefusal, FailsTheCallWithoutChangingAnything) {
    Keyboard keyboard;
    // The pending read shows what a refusal does to a request that came before it.
    ASSERT_TRUE(keyboard.Send(Frame(1 | kRead, 0, 0, 90)));  // pending, and dropped by a refused request
    EXPECT_FALSE(keyboard.Send(GetParam().report));
    EXPECT_EQ(keyboard.platform.Memory(), FactoryKeyboardState());
    // A refused read request replaces and drops the pending request, so nothing can be fetched. A
    // refused write leaves the pending one to be answered.
    const bool readRequest = (GetParam().report[7] & kRead) != 0;
    EXPECT_EQ(keyboard.Fetch().has_value(), !readRequest) << "a refused write leaves the pending request alone";
}

// Every index here is one past the last object, and every range runs past its object. Key codes
// are 218 bytes, so a length of 219 is too long. Offset 0xFFFFFFFF plus 2 wraps around. A macro
// write at 300 + 100 = 400 passes 367. A control write at 10 + 4 = 14 passes the block that a
// 2-byte write at offset 10 still fits.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, VirtualKeyboardRefusal,
    testing::Values(Refusal{"unknown command", Frame(11 | kRead, 0, 0, 1)},
                    Refusal{"command 0", Frame(0, 0, 0, 1, {1})},
                    Refusal{"information index 1", Frame(1 | kRead, 1, 0, 90)},
                    Refusal{"information past its end", Frame(1 | kRead, 0, 1, 90)},
                    Refusal{"mode 12 of 12", Frame(3 | kRead, 12, 0, 62)},
                    Refusal{"profile 3 of 3", Frame(4 | kRead, 3, 0, 1)},
                    Refusal{"register 36 of 36", Frame(5 | kRead, 36, 0, 9)},
                    Refusal{"slot 4 of 4", Frame(7 | kRead, 4, 0, 432)},
                    Refusal{"macro slot 16 of 16", Frame(10 | kRead, 16, 0, 367)},
                    Refusal{"key codes past their end", Frame(9 | kRead, 0, 0, 219)},
                    Refusal{"offset that wraps around", Frame(9 | kRead, 0, 0xFFFFFFFF, 2)},
                    Refusal{"length 0", Frame(6 | kRead, 0, 0, 0)},
                    Refusal{"length 513", Frame(9 | kRead, 0, 0, 513)},
                    Refusal{"report ID 1", WithReportId(Frame(6 | kRead, 0, 0, 1))},
                    Refusal{"write device information", Frame(1, 0, 0, 2, {9, 9})},
                    Refusal{"write mode attributes", Frame(3, 0, 0, 2, {9, 9})},
                    Refusal{"profile mode written with index 1", Frame(4, 1, 0, 1, {1})},
                    Refusal{"mode 12 selected", Frame(4, 0, 0, 1, {12})},
                    Refusal{"profile 3 activated", Frame(6, 0, 0, 1, {3})},
                    Refusal{"slot 4 chosen", Frame(8, 0, 0, 1, {4})},
                    Refusal{"key colours written with index 1", Frame(7, 1, 0, 432, Bytes(432, 1))},
                    Refusal{"register 36 written", Frame(5, 36, 0, 9, Bytes(9, 1))},
                    Refusal{"macro written past its end", Frame(10, 0, 300, 100, Bytes(100, 1))},
                    Refusal{"control written past its end", Frame(2, 0, 10, 4, Bytes(4, 0xFF))}),
    [](const testing::TestParamInfo<Refusal>& refusal) {
        std::string name = refusal.param.what;
        // The value is cast to unsigned char because std::isalnum is undefined for negative char
        // values.
        const auto notAlphanumeric = [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); };
        // Test parameter names may hold only letters, digits and underscores, so "mode 12 of 12"
        // becomes mode_12_of_12.
        std::replace_if(name.begin(), name.end(), notAlphanumeric, '_');
        return name;
    });

// No answer exists before any request, and each request is answered exactly once. A SetFeature one
// byte shorter than a full report is refused.
TEST(VirtualKeyboardRefusal, AnswersEachRequestOnceAndNeverWithoutOne) {
    Keyboard keyboard;
    EXPECT_FALSE(keyboard.Fetch());
    ASSERT_TRUE(keyboard.Send(Frame(8 | kRead, 0, 0, 1)));
    EXPECT_TRUE(keyboard.Fetch());
    EXPECT_FALSE(keyboard.Fetch());
    Report shortReport{};
    EXPECT_FALSE(keyboard.platform.SetFeature(keyboard.writer, shortReport.data(), kHidReportSize - 1));
}

TEST(VirtualKeyboardRefusal, SelectorsOutOfRangeInMemoryAreReportedButNeverWrittenThrough) {
    VirtualHidOptions options;
    // Profile 7 of 3 and slot 9 of 4 are kept in memory and read back as stored. Writes that go
    // through them, a selector into the active profile or colours into the current slot, must fail
    // and leave memory untouched.
    options.factoryState.activeProfile = 7;
    options.factoryState.customSlot = 9;
    Keyboard keyboard(options);
    EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{7});
    EXPECT_EQ(keyboard.Read(8, 0, 1), Bytes{9});
    EXPECT_FALSE(keyboard.Write(4, 0, 0, {1}));
    EXPECT_FALSE(keyboard.Write(7, 0, 0, Bytes(432, 1)));
    EXPECT_EQ(keyboard.platform.Memory(), options.factoryState);
}

TEST(VirtualKeyboardRefusal, AKeyboardWhoseRegistersDoNotMatchItsModesIsRejected) {
    VirtualHidOptions options;
    // Two profiles' worth of attributes need 3 × 12 = 36 registers. With one popped, 35 remain,
    // and the constructor throws.
    options.factoryState.modeRegisters.pop_back();
    EXPECT_THROW(VirtualHidPlatform{options}, std::invalid_argument);
}

// ---- Interfaces and handles ----

TEST(VirtualHidPlatform, ShowsFourInterfacesOnlyTheThirdOfWhichTalks) {
    // Every interface opens for writing, but only the fourth, mi_03, takes a feature request. On
    // the others SetFeature fails.
    VirtualHidPlatform platform;
    const std::vector<std::wstring> paths = platform.EnumerateInterfaces();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[3], L"\\\\?\\hid#vid_1a2c&pid_1512&mi_03#7&1a2b3c4d&0&0003#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    for (size_t i = 0; i < paths.size(); ++i) {
        // Interface i's path names itself as &mi_0i#.
        EXPECT_NE(paths[i].find(L"&mi_0" + std::to_wstring(i) + L"#"), std::wstring::npos);
        const HidHandle writer = platform.Open(paths[i], HidAccess::Write, nullptr);
        ASSERT_NE(writer, kInvalidHidHandle);
        const Report request = Frame(8 | kRead, 0, 0, 1);
        EXPECT_EQ(platform.SetFeature(writer, request.data(), request.size()), i == 3) << i;
    }
}

TEST(VirtualHidPlatform, VariantsChangeTheProductAndSplitTheFirmwareInterface) {
    VirtualHidOptions options;
    // olderFirmware changes the product to 1111, and splitCollections turns mi_03 into two
    // collections, col01 and col02, for five paths in all.
    options.olderFirmware = true;
    options.splitCollections = true;
    VirtualHidPlatform platform(options);
    const std::vector<std::wstring> paths = platform.EnumerateInterfaces();
    ASSERT_EQ(paths.size(), 5u);
    for (const std::wstring& path : paths) EXPECT_NE(path.find(L"pid_1111"), std::wstring::npos);
    EXPECT_NE(paths[3].find(L"&mi_03&col01#"), std::wstring::npos);
    EXPECT_NE(paths[4].find(L"&mi_03&col02#"), std::wstring::npos);

    // Both collections lead to one firmware: a request on one is answered on the other.
    const HidHandle writer = platform.Open(paths[3], HidAccess::Write, nullptr);
    const HidHandle reader = platform.Open(paths[4], HidAccess::Read, nullptr);
    const Report request = Frame(6 | kRead, 0, 0, 1);
    ASSERT_TRUE(platform.SetFeature(writer, request.data(), request.size()));
    Report answer{};
    EXPECT_TRUE(platform.GetFeature(reader, answer.data(), answer.size()));
    // 0x86 is command 6 with the read flag, answered on the other collection's handle.
    EXPECT_EQ(answer[7], 0x86);
}

TEST(VirtualHidPlatform, HandlesAreFreshPerOpenAndDieWithCloseOrUnplug) {
    VirtualHidPlatform platform;
    std::wstring path = FirmwarePath(platform);
    // Opening works with the path in upper case, so interface paths are matched without regard to
    // case.
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towupper(c));  // as a notification may carry it
    const Report request = Frame(8 | kRead, 0, 0, 1);
    const auto send = [&](HidHandle handle) { return platform.SetFeature(handle, request.data(), request.size()); };

    HidOpenError error = HidOpenError::Failed;
    const HidHandle first = platform.Open(path, HidAccess::Write, &error);
    EXPECT_EQ(error, HidOpenError::None);
    const HidHandle second = platform.Open(path, HidAccess::Write, nullptr);
    const HidHandle reader = platform.Open(path, HidAccess::Read, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(send(first));
    EXPECT_FALSE(send(reader)) << "a read handle does not set features";
    EXPECT_FALSE(send(12345)) << "unknown handle";

    // A closed handle stops working and a second Close fails, while the other write handle is
    // unaffected.
    EXPECT_TRUE(platform.Close(first));
    EXPECT_FALSE(send(first));
    EXPECT_FALSE(platform.Close(first));
    EXPECT_TRUE(send(second));

    // Unplugging kills every open handle, makes opens fail as NotFound and empties the list of
    // interfaces.
    platform.Unplug();
    EXPECT_FALSE(send(second));
    EXPECT_EQ(platform.Open(path, HidAccess::Write, &error), kInvalidHidHandle);
    EXPECT_EQ(error, HidOpenError::NotFound);
    EXPECT_TRUE(platform.EnumerateInterfaces().empty());
    platform.Plug();
    // A handle from before the unplug never comes back to life; only a new Open works.
    EXPECT_FALSE(send(second)) << "a handle of the last connection stays dead";
    EXPECT_TRUE(send(platform.Open(path, HidAccess::Write, nullptr)));
    // The interface mi_04 does not exist, so Open reports NotFound.
    EXPECT_EQ(platform.Open(L"\\\\?\\hid#vid_1a2c&pid_1512&mi_04#x", HidAccess::Write, &error), kInvalidHidHandle);
    EXPECT_EQ(error, HidOpenError::NotFound);
}

TEST(VirtualHidPlatform, PlugAndUnplugAnnounceEveryInterface) {
    VirtualHidOptions options;
    options.plugged = false;
    VirtualHidPlatform platform(options);
    EXPECT_TRUE(platform.EnumerateInterfaces().empty());
    const int watch = platform.StartWatching();
    ASSERT_GE(watch, 0);
    // The watch is made only once: a second StartWatching returns the same descriptor, and it
    // stays unreadable while nothing has happened.
    EXPECT_EQ(platform.StartWatching(), watch);
    EXPECT_FALSE(Readable(watch));

    platform.Plug();
    // Plugging in a keyboard that is already plugged announces nothing more, so four arrivals are
    // queued, not eight.
    platform.Plug();
    const std::vector<std::wstring> paths = platform.EnumerateInterfaces();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_TRUE(Readable(watch));
    std::vector<HidNotice> notices = platform.TakeNotices();
    // Taking the notices drains the watch, so it is no longer readable.
    EXPECT_FALSE(Readable(watch));
    ASSERT_EQ(notices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].kind, HidNoticeKind::Arrival);
        EXPECT_EQ(notices[i].path, paths[i]);
    }

    platform.Unplug();
    EXPECT_TRUE(Readable(watch));
    notices = platform.TakeNotices();
    ASSERT_EQ(notices.size(), 4u);
    // Removals come in the same order as the arrivals and enumeration.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].kind, HidNoticeKind::Removal);
        EXPECT_EQ(notices[i].path, paths[i]);
    }
    EXPECT_TRUE(platform.TakeNotices().empty());
}

TEST(VirtualHidPlatform, UnplugDropsAPendingRequest) {
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.Send(Frame(8 | kRead, 0, 0, 1)));
    // Unplugging discards the pending request, so a reader opened after the replug has nothing to
    // fetch.
    keyboard.platform.Unplug();
    keyboard.platform.Plug();
    const HidHandle reader = keyboard.platform.Open(FirmwarePath(keyboard.platform), HidAccess::Read, nullptr);
    Report answer{};
    EXPECT_FALSE(keyboard.platform.GetFeature(reader, answer.data(), answer.size()));
}

TEST(VirtualHidPlatform, RecordsEveryReportInOrderOnlyWhenAsked) {
    VirtualHidOptions recorded;
    recorded.recordTransfers = true;
    Keyboard keyboard(recorded);
    const Report request = Frame(8 | kRead, 0, 0, 1);
    const Report write = Frame(8, 0, 0, 1, {3});
    ASSERT_TRUE(keyboard.Send(request));
    const std::optional<Report> answer = keyboard.Fetch();
    ASSERT_TRUE(answer);
    Report untouched{};
    // The buffer given to a GetFeature with no pending request is recorded as it was passed,
    // marker byte included, and marked as failed.
    untouched[100] = 0x5A;
    EXPECT_FALSE(keyboard.platform.GetFeature(keyboard.reader, untouched.data(), untouched.size()));
    ASSERT_TRUE(keyboard.Send(write));

    const std::vector<RecordedReport> record = keyboard.platform.Record();
    using Direction = RecordedReport::Direction;
    // The four entries are the request, its answer, the failed fetch and the write, in the order
    // they happened.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0].direction, Direction::SetFeature);
    EXPECT_EQ(record[0].report, Bytes(request.begin(), request.end()));
    EXPECT_TRUE(record[0].succeeded);
    EXPECT_EQ(record[1].direction, Direction::GetFeature);
    EXPECT_EQ(record[1].report, Bytes(answer->begin(), answer->end()));
    EXPECT_TRUE(record[1].succeeded);
    EXPECT_EQ(record[2].direction, Direction::GetFeature);
    EXPECT_EQ(record[2].report, Bytes(untouched.begin(), untouched.end()));
    EXPECT_FALSE(record[2].succeeded);
    EXPECT_EQ(record[3].report, Bytes(write.begin(), write.end()));

    keyboard.platform.ClearRecord();
    EXPECT_TRUE(keyboard.platform.Record().empty());

    // Unasked, a run that plugs and reads for ever keeps nothing.
    Keyboard unrecorded;
    // Each cycle kills the old handles, so both are reopened before the read.
    for (int cycle = 0; cycle < 3; ++cycle) {
        unrecorded.platform.Unplug();
        unrecorded.platform.Plug();
        unrecorded.writer = unrecorded.platform.Open(FirmwarePath(unrecorded.platform), HidAccess::Write, nullptr);
        unrecorded.reader = unrecorded.platform.Open(FirmwarePath(unrecorded.platform), HidAccess::Read, nullptr);
        EXPECT_EQ(unrecorded.Read(9, 0, 218).size(), 218u);
    }
    EXPECT_TRUE(unrecorded.platform.Record().empty());
}

// ---- Faults ----

TEST(VirtualKeyboardFaults, FailsEveryTransferAfterTheChosenNumber) {
    VirtualHidOptions options;
    // Every SetFeature and GetFeature counts as one call. A Request is two calls and a Write one,
    // so the fourth call and every call after it fail.
    options.failAfterCalls = 3;
    Keyboard keyboard(options);
    EXPECT_TRUE(keyboard.Request(6, 0, 0, 1));   // calls 1 and 2
    EXPECT_TRUE(keyboard.Write(6, 0, 0, {1}));   // call 3
    EXPECT_FALSE(keyboard.Write(6, 0, 0, {2}));  // call 4
    EXPECT_FALSE(keyboard.Request(6, 0, 0, 1));
    // Only the write within the limit reached memory, so the active profile is 1.
    EXPECT_EQ(keyboard.platform.Memory().activeProfile, 1);

    // Removing the limit lets transfers through again.
    keyboard.platform.SetFailAfterCalls(std::nullopt);
    EXPECT_TRUE(keyboard.Write(6, 0, 0, {2}));
}

struct EchoCase {
    VirtualKeyboardFaults::Echo echo;
    // The header is built with the same layout as Frame: report ID, offset (4 bytes), length (2),
    // command, index.
    Bytes header;  // of the answer to a read of command 4, index 1, offset 0, 1 byte
};

class VirtualKeyboardEchoFault : public testing::TestWithParam<EchoCase> {};

TEST_P(VirtualKeyboardEchoFault, AnswersWithTheWrongField) {
    VirtualHidOptions options;
    options.faults.echo = GetParam().echo;
    Keyboard keyboard(options);
    const std::optional<Report> answer = keyboard.Request(4, 1, 0, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(Header(*answer), GetParam().header);
    // Only the echo is wrong: the data byte is still profile 1's selected mode.
    EXPECT_EQ((*answer)[9], 2) << "the data is still that of profile 1";
}

INSTANTIATE_TEST_SUITE_P(EachField, VirtualKeyboardEchoFault,
                         testing::Values(EchoCase{VirtualKeyboardFaults::Echo::Right, {0, 0, 0, 0, 0, 1, 0, 0x84, 1}},
                                         EchoCase{VirtualKeyboardFaults::Echo::WrongCommand,
                                                  {0, 0, 0, 0, 0, 1, 0, 0x85, 1}},
                                         EchoCase{VirtualKeyboardFaults::Echo::WrongOffset,
                                                  {0, 1, 0, 0, 0, 1, 0, 0x84, 1}},
                                         EchoCase{VirtualKeyboardFaults::Echo::WrongIndex,
                                                  {0, 0, 0, 0, 0, 1, 0, 0x84, 2}}));

TEST(VirtualKeyboardFaults, ReportsChosenCountsAndUnterminatedNames) {
    VirtualHidOptions options;
    options.faults.reportedProfiles = 2;
    options.faults.reportedModes = 300;
    options.faults.reportedMacroCapacity = 0;
    options.faults.unterminatedModeNames = true;
    Keyboard keyboard(options);
    const Bytes information = keyboard.Read(1, 0, 90);
    // 300 is 0x012C, reported little-endian as 2C 01, and a macro capacity of 0 clears bytes
    // 84-85.
    EXPECT_EQ(Bytes(information.begin() + 78, information.begin() + 86), (Bytes{2, 0, 0x2C, 0x01, 0, 0, 0, 0}));

    const Bytes mode = keyboard.Read(3, 11, 62);
    // Without a terminator, the 60 name bytes after the flag word are "Off" followed by 57 '*'
    // bytes.
    EXPECT_EQ(std::string(mode.begin() + 2, mode.end()), "Off" + std::string(57, '*'));

    // The firmware itself still has 3 profiles of 12 modes.
    EXPECT_EQ(keyboard.Read(5, 35, 9).size(), 9u);
}

TEST(VirtualKeyboardFaults, StoresMacroRecordsWithTooManyEvents) {
    VirtualHidOptions options;
    options.faults.storedMacroEventCount = 200;
    Keyboard keyboard(options);
    Bytes macro(367);
    macro[0] = 'M';
    // The record is written with 1 at byte 39, and the fault stores 200 there instead. Every other
    // byte is kept.
    macro[39] = 1;
    macro[40] = 0x04;
    ASSERT_TRUE(keyboard.Write(10, 2, 0, macro));
    macro[39] = 200;
    EXPECT_EQ(keyboard.Read(10, 2, 367), macro);
}

TEST(VirtualKeyboardFaults, FaultsAndLatencyCanBeChangedWhileRunning) {
    Keyboard keyboard;
    VirtualKeyboardFaults wrongIndex;
    wrongIndex.echo = VirtualKeyboardFaults::Echo::WrongIndex;
    // Faults set on a running platform apply to the next answer: the index-0 request comes back
    // with index 1.
    keyboard.platform.SetFaults(wrongIndex);
    EXPECT_EQ((*keyboard.Request(6, 0, 0, 1))[8], 1);
    keyboard.platform.SetFaults({});
    keyboard.platform.SetLatency(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ((*keyboard.Request(6, 0, 0, 1))[8], 0);
    // The latency applies to each call, so a Request of two calls takes at least 2 × 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

// ---- State file ----

TEST(VirtualKeyboardStateFile, PlatformsOnOneFileShareTheKeyboard) {
    TestFolder folder;
    VirtualHidOptions options;
    options.stateFile = folder.File("keyboard.xml");
    Keyboard first(options);
    Keyboard second(options);

    // Each write is saved to the shared file and is seen by the other platform's next read.
    ASSERT_TRUE(first.Write(9, 0, 0, Pattern(218, 5)));
    EXPECT_EQ(second.Read(9, 0, 218), Pattern(218, 5));
    ASSERT_TRUE(second.Write(5, 13, 0, Pattern(9, 6)));
    EXPECT_EQ(first.Read(5, 13, 9), Pattern(9, 6));
    EXPECT_EQ(folder.Entries(), 1u) << "no temporary file is left behind";

    // A platform created afterwards loads the saved memory. The file's root element carries format
    // 1.
    Keyboard later(options);
    EXPECT_EQ(later.platform.Memory(), first.platform.Memory());
    EXPECT_NE(ReadText(options.stateFile).find("<keyboard format=\"1\""), std::string::npos);
}

// A file that is not a whole state (someone's notes, a state cut short) is
// refused and left as it is: the factory state never replaces it.
TEST(VirtualKeyboardStateFile, AFileThatIsNotAWholeStateIsRefusedAndLeftAsItIs) {
    const std::string whole = KeyboardStateToXml(FactoryKeyboardState());
    // The three texts are ordinary notes, the first half of a whole state, and an empty keyboard
    // element.
    for (const std::string& text :
         {std::string("my notes\n"), whole.substr(0, whole.size() / 2), std::string("<keyboard format=\"1\"/>")}) {
        SCOPED_TRACE(text.substr(0, 20));
        TestFolder folder;
        VirtualHidOptions options;
        options.stateFile = folder.File("keyboard.xml");
        WriteText(options.stateFile, text);
        // Any exception other than VirtualStateFileError escapes and fails the test.
        try {
            VirtualHidPlatform platform(options);
            ADD_FAILURE() << "the file was taken";
        } catch (const VirtualStateFileError& error) {
            EXPECT_EQ(error.Reason(), "it is not a whole virtual keyboard's state");
        }
        // The refused file must remain byte for byte as it was written.
        EXPECT_EQ(ReadText(options.stateFile), text);
    }
}

// A save that fails is remembered until one succeeds, for the caller to tell.
TEST(VirtualKeyboardStateFile, AFailedSaveIsRememberedUntilOneSucceeds) {
    TestFolder folder;
    VirtualHidOptions options;
    options.stateFile = folder.File("state/keyboard.xml");
    options.saveFailuresOnStandardError = false;
    Keyboard keyboard(options);
    // The first save creates the missing "state" folder, so no failure is remembered.
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {2}));
    EXPECT_EQ(keyboard.platform.StateFileSaveFailure(), "");
    // Its folder cannot be made while a file has its name.
    std::filesystem::remove_all(folder.File("state"));
    WriteText(folder.File("state"), "");
    testing::internal::CaptureStderr();
    // The write itself succeeds and memory changes even though the save fails. CaptureStderr keeps
    // whatever the save prints out of the test output.
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(keyboard.platform.StateFileSaveFailure(), "not a directory");
    std::filesystem::remove(folder.File("state"));
    // Once the blocking file is gone, the next save succeeds, clears the remembered failure and
    // stores profile 0.
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {0}));
    EXPECT_EQ(keyboard.platform.StateFileSaveFailure(), "");
    EXPECT_NE(ReadText(options.stateFile).find("activeProfile=\"0\""), std::string::npos);
}

// Only a regular file of a keyboard's size is read: anything else must never
// hang the run (a FIFO), fill its memory (/dev/zero) or end it (a folder).
TEST(VirtualKeyboardStateFile, OnlyARegularFileOfAKeyboardsSizeIsUsed) {
    struct Kind {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const std::vector<Kind> kinds{
        {"folder", [](const std::string& file) { std::filesystem::create_directory(file); }, "it is a folder"},
        {"FIFO", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"link to /dev/zero", [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); },
         "it is not a regular file"},
        {"too large",
         [](const std::string& file) {
             // The whole state plus kMaxSize spaces is certainly larger than the limit.
             WriteText(file, KeyboardStateToXml(FactoryKeyboardState()) +
                                 std::string(VirtualStateFile::kMaxSize, ' '));
         },
         "it is larger than 4 MB"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TestFolder folder;
        VirtualHidOptions options;
        options.stateFile = folder.File("keyboard.xml");
        kind.make(options.stateFile);
        try {
            VirtualHidPlatform platform(options);
            ADD_FAILURE() << "the file was taken";
        } catch (const VirtualStateFileError& error) {
            EXPECT_EQ(error.Path(), options.stateFile);
            EXPECT_EQ(error.Reason(), kind.reason);
            // what() combines the path and the reason into a single sentence.
            EXPECT_EQ(std::string(error.what()),
                      "the virtual keyboard's state file " + options.stateFile + " cannot be used: " + kind.reason);
        }

        // Becoming one while a run uses it: the memory stays, said once.
        std::filesystem::remove_all(options.stateFile);
        Keyboard keyboard(options);
        ASSERT_TRUE(keyboard.Write(6, 0, 0, {2}));
        std::filesystem::remove(options.stateFile);
        kind.make(options.stateFile);
        testing::internal::CaptureStderr();
        EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{2});
        EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{2});
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "keylume: the virtual keyboard's state file " + options.stateFile + " cannot be used (" +
                      kind.reason + "); keeping the memory as it was\n");
    }
}

TEST(VirtualKeyboardStateFile, TheLargestAddressableKeyboardFits) {
    VirtualKeyboardState largest = FactoryKeyboardState();
    // kMaxObjectsPerCommand modes with a single profile also requires that many registers (modes ×
    // 1 profile), slots and macros.
    largest.modeAttributes.assign(firmware::kMaxObjectsPerCommand, largest.modeAttributes[1]);
    largest.selectedModes.assign(1, 0);
    largest.modeRegisters.assign(firmware::kMaxObjectsPerCommand, largest.modeRegisters[0]);
    largest.customSlots.assign(firmware::kMaxObjectsPerCommand, largest.customSlots[0]);
    largest.macros.assign(firmware::kMaxObjectsPerCommand, firmware::MacroRecord{});
    ASSERT_EQ(KeyboardStateProblem(largest), "");
    TestFolder folder;
    VirtualHidOptions options;
    options.stateFile = folder.File("keyboard.xml");
    // It is written with the socket fields plugged no, access denied and answers no, and it still
    // loads as the same memory.
    WriteText(options.stateFile, KeyboardStateToXml(largest, {false, true, true}));
    EXPECT_EQ(VirtualHidPlatform(options).Memory(), largest);
}

// The file is read again when its inode, size or modification time changed,
// and only then: a content changed behind an unchanged stamp stays unseen.
TEST(VirtualKeyboardStateFile, ReadAgainOnlyWhenItChanged) {
    struct Change {
        const char* name;
        bool renamed;
        long nanoseconds;  // added to the modification time
        bool seen;
    };
    for (const Change& change : {Change{"nothing but the content", false, 0, false},
                                 Change{"the modification time by a nanosecond", false, 1, true},
                                 Change{"the file, by a rename", true, 0, true}}) {
        SCOPED_TRACE(change.name);
        TestFolder folder;
        VirtualHidOptions options;
        options.stateFile = folder.File("keyboard.xml");
        Keyboard keyboard(options);
        ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
        struct stat before {};
        ASSERT_EQ(::stat(options.stateFile.c_str(), &before), 0);

        VirtualKeyboardState other = keyboard.platform.Memory();
        // Profile 1 becomes 2 without changing the text's length, so the file size cannot reveal
        // the change.
        other.activeProfile = 2;  // same length of text
        const std::string written = change.renamed ? folder.File("other.xml") : options.stateFile;
        {
            // Without trunc, in|out opens only an existing file and overwrites it in place,
            // keeping its inode. With trunc, the separate file is created.
            std::fstream file(written, std::ios::in | std::ios::out | std::ios::binary |
                                           (change.renamed ? std::ios::trunc : std::ios::openmode{}));
            file << KeyboardStateToXml(other);
        }
        // Both times are copied from before the change, so only the chosen nanoseconds differ. The
        // modulo keeps tv_nsec below one billion.
        timespec times[2] = {before.st_atim, before.st_mtim};
        times[1].tv_nsec = (times[1].tv_nsec + change.nanoseconds) % 1000000000;
        ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
        // Renaming the new file over the old one gives the state file a new inode.
        if (change.renamed) std::filesystem::rename(written, options.stateFile);
        struct stat after {};
        ASSERT_EQ(::stat(options.stateFile.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);

        // If the change is seen, the reload makes profile 2 active. If not, the memory still says
        // 1.
        EXPECT_EQ(keyboard.Read(6, 0, 1), Bytes{static_cast<uint8_t>(change.seen ? 2 : 1)});
    }
}

// The file holds recorded keystrokes: a new one is its owner's alone, a
// replaced one keeps what its owner allowed; no temporary is left behind.
TEST(VirtualKeyboardStateFile, ANewFileIsPrivateAndAReplacedOneKeepsItsPermissions) {
    // The cases are no file, 0644 and 0660. A new file must come out as 0600, and an existing one
    // keeps its mode.
    for (const std::optional<std::filesystem::perms> before :
         {std::optional<std::filesystem::perms>{}, std::optional(std::filesystem::perms(0644)),
          std::optional(std::filesystem::perms(0660))}) {
        SCOPED_TRACE(before ? static_cast<int>(*before) : -1);
        TestFolder folder;
        VirtualHidOptions options;
        options.stateFile = folder.File("keyboard.xml");
        if (before) {
            WriteText(options.stateFile, KeyboardStateToXml(FactoryKeyboardState()));
            std::filesystem::permissions(options.stateFile, *before);
        }
        // Left by a save that was killed.
        WriteText(options.stateFile + ".saving-Ab12Cd", "half");
        Keyboard keyboard(options);
        ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
        EXPECT_EQ(std::filesystem::status(options.stateFile).permissions(),
                  before.value_or(std::filesystem::perms(0600)));
        // Only keyboard.xml remains, so the stray .saving file was removed by the save.
        EXPECT_EQ(folder.Entries(), 1u);
    }
}

// The state file is saved as every other file is: only onto a regular file
// or a new name, and through a link only when it is safe.
void ExpectStateSavedOnlyWhereAllowed(bool asRoot) {
    ExpectSavesOnlyWhereAllowed(
        asRoot,
        [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "keylume-virtual-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
            return std::filesystem::path(pattern);
        },
        [](const std::string& name, std::string& reason) {
            VirtualStateFile file(name);
            const bool replaced = file.Replace("state");
            reason = file.FailureReason();
            return replaced;
        },
        "state");
}

// The same check is run once as the current user and once as root.
TEST(VirtualKeyboardStateFile, ReplacesOnlyARegularFileOrANewName) { ExpectStateSavedOnlyWhereAllowed(false); }

TEST(VirtualKeyboardStateFile, NeverWritesThroughWhatAnotherUserPlanted) { ExpectStateSavedOnlyWhereAllowed(true); }

// After "sudo keylumectl --simulate=FILE", FILE is still the user's.
TEST(VirtualKeyboardStateFile, AReplacedFileKeepsItsOwnerAndGroup) {
    // Giving the file to another owner needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    TestFolder folder;
    VirtualHidOptions options;
    options.stateFile = folder.File("keyboard.xml");
    WriteText(options.stateFile, KeyboardStateToXml(FactoryKeyboardState()));
    // nobody and its group stand for the user who owns the file.
    ASSERT_EQ(::chown(options.stateFile.c_str(), save_targets::Nobody(), save_targets::NoGroup()), 0);
    ASSERT_EQ(::chmod(options.stateFile.c_str(), 0640), 0);
    Keyboard keyboard(options);
    ASSERT_TRUE(keyboard.Write(6, 0, 0, {1}));
    struct stat kept {};
    ASSERT_EQ(::stat(options.stateFile.c_str(), &kept), 0);
    // The save keeps the owner, the group and the mode 0640 while still writing the new content.
    EXPECT_EQ(kept.st_uid, save_targets::Nobody());
    EXPECT_EQ(kept.st_gid, save_targets::NoGroup());
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_NE(ReadText(options.stateFile).find("activeProfile=\"1\""), std::string::npos);
}

TEST(VirtualKeyboardStateFile, XmlKeepsEveryObjectAndRejectsWhatDoesNotFit) {
    VirtualKeyboardState state = FactoryKeyboardState();
    state.activeProfile = 2;
    state.customSlot = 3;
    // Two profiles need 2 × 12 = 24 registers, which is why the register list is resized to 24.
    state.selectedModes = {1, 5};  // two profiles
    state.modeRegisters.resize(24);
    state.modeRegisters[23].fill(0xAB);
    state.control[9] = 0x12;
    state.keyCodes[217] = 0x30;
    state.macros.resize(3);
    state.macros[2][366] = 0x55;
    state.deviceInformation[89] = 0x77;
    const std::string xml = KeyboardStateToXml(state);
    // Every changed field, down to the last byte of each object, survives the round trip.
    EXPECT_EQ(KeyboardStateFromXml(xml), state);

    const auto without = [&](const std::string& element) {
        std::string text = xml;
        const size_t start = text.find("<" + element + ">");
        // The erase spans from the open tag through the end of the close tag. The close tag is the
        // element name plus 3 characters, so "</register>" is 8 + 3 = 11 characters.
        return text.erase(start, text.find("</" + element + ">", start) + element.size() + 3 - start);
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = xml;
        return text.replace(text.find(from), from.size(), to);
    };
    // Each broken form must be rejected: an empty string, non-XML text, a missing element, format
    // 2, an extra byte, activeProfile 256 which does not fit in a byte, and a non-hex digit.
    for (const std::string& broken : {std::string(), std::string("not xml"), without("register"), without("keyCodes"),
                                      replaced("format=\"1\"", "format=\"2\""), replaced("<keyCodes>", "<keyCodes>00"),
                                      replaced("activeProfile=\"2\"", "activeProfile=\"256\""),
                                      replaced("<control>00", "<control>0g")}) {
        EXPECT_FALSE(KeyboardStateFromXml(broken)) << broken.substr(0, 200);
    }
}

// Another program plugs, unplugs and locks the keyboard through the file; a
// watching platform hears it at once, the others at their next open.
TEST(VirtualKeyboardStateFile, TheSocketTravelsThroughTheFile) {
    const std::string xml = KeyboardStateToXml(FactoryKeyboardState(), {false, true, true});
    // Socket attributes are written only when a socket is passed, here unplugged, access denied
    // and no answers.
    EXPECT_NE(xml.find("plugged=\"no\" access=\"denied\" answers=\"no\""), std::string::npos);
    VirtualSocket socket;
    EXPECT_EQ(KeyboardStateFromXml(xml, &socket), FactoryKeyboardState());
    EXPECT_EQ(socket, (VirtualSocket{false, true, true}));
    const std::string plain = KeyboardStateToXml(FactoryKeyboardState());
    EXPECT_EQ(plain.find("plugged"), std::string::npos);
    EXPECT_EQ(plain.find("access"), std::string::npos);
    // Reading a file without socket attributes resets the socket to its defaults.
    KeyboardStateFromXml(plain, &socket);
    EXPECT_EQ(socket, VirtualSocket{});

    TestFolder folder;
    VirtualHidOptions options;
    options.stateFile = folder.File("keyboard.xml");
    VirtualHidPlatform watcher(options);
    VirtualHidPlatform other(options);
    const std::wstring path = FirmwarePath(watcher);
    const int watch = watcher.StartWatching();
    ASSERT_GE(watch, 0);

    // The watching platform hears the other platform's unplug at once, as four removals. A
    // platform opened afterwards finds the keyboard unplugged.
    other.Unplug();
    EXPECT_TRUE(Readable(watch));
    std::vector<HidNotice> notices = watcher.TakeNotices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[3].kind, HidNoticeKind::Removal);
    EXPECT_TRUE(watcher.EnumerateInterfaces().empty());
    EXPECT_FALSE(VirtualHidPlatform(options).IsPlugged());

    other.Plug();
    // Access denied through the file makes the watcher's next Open fail as PermissionDenied.
    other.SetAccessDenied(true);
    notices = watcher.TakeNotices();
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[3].kind, HidNoticeKind::Arrival);
    HidOpenError error = HidOpenError::None;
    EXPECT_EQ(watcher.Open(path, HidAccess::Write, &error), kInvalidHidHandle);
    EXPECT_EQ(error, HidOpenError::PermissionDenied);

    other.SetAccessDenied(false);
    EXPECT_NE(watcher.Open(path, HidAccess::Write, &error), kInvalidHidHandle);
    // Restoring access announces nothing, so the watch stays quiet.
    EXPECT_TRUE(watcher.TakeNotices().empty());
    EXPECT_FALSE(Readable(watch));
}

// ---- Threads ----

TEST(VirtualHidPlatform, TransfersWhileAnotherThreadPlugsAndReads) {
    VirtualHidOptions recorded;
    recorded.recordTransfers = true;
    VirtualHidPlatform platform(recorded);
    const std::wstring path = FirmwarePath(platform);
    const int watch = platform.StartWatching();
    std::atomic<bool> done = false;
    std::thread host([&] {
        // The handles start invalid, so the first transfer fails and the loop opens them. After
        // any failure, such as one caused by an unplug, both are closed and reopened.
        HidHandle writer = kInvalidHidHandle;
        HidHandle reader = kInvalidHidHandle;
        const Report request = Frame(9 | kRead, 0, 0, 218);
        for (int i = 0; i < 400; ++i) {
            Report answer{};
            if (platform.SetFeature(writer, request.data(), request.size()) &&
                platform.GetFeature(reader, answer.data(), answer.size())) {
                // Any answer that does get through must be the key-code read, 9 with the read
                // flag.
                EXPECT_EQ(answer[7], 0x89);
                continue;
            }
            platform.Close(writer);
            platform.Close(reader);
            writer = platform.Open(path, HidAccess::Write, nullptr);
            reader = platform.Open(path, HidAccess::Read, nullptr);
        }
        done = true;
    });
    // This loop keeps unplugging, replugging, draining notices and reading the record and memory
    // while the host thread transfers, and it stops early once the host is done.
    for (int round = 0; round < 200 && !done; ++round) {
        platform.Unplug();
        platform.Plug();
        if (Readable(watch)) platform.TakeNotices();
        platform.Record();
        platform.Memory();
    }
    host.join();
}

}  // namespace
