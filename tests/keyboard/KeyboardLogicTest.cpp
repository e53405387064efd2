// The keyboard logic end to end against the virtual keyboard: the full read at
// connection, hot plug, every change handler's command, key assignment, macro
// import, and faults of the keyboard.
#include "keyboard/KeyboardLogic.h"
#include "keyboard/KeyboardPeerMembers.h"
#include "keyboard/CodePage.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "macro/MacroLibrary.h"

#include "MacroTestFolder.h"
#include "ThreadCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <thread>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One report the host set, decoded.
struct Sent {
    // Command as sent; bit 0x80 marks a read request.
    uint8_t command;
    uint8_t index;
    uint32_t offset;
    uint16_t length;
    std::vector<uint8_t> data;
};

// Decodes every recorded SetFeature report, in the order it was sent, and skips GetFeature
// answers. Bytes 1-4 hold the offset and bytes 5-6 the length, both little-endian; byte 7 is the
// command, byte 8 the index, and the data starts at byte 9.
std::vector<Sent> SetReports(const VirtualHidPlatform& platform) {
    std::vector<Sent> sent;
    for (const RecordedReport& recorded : platform.Record()) {
        if (recorded.direction != RecordedReport::Direction::SetFeature) continue;
        const std::vector<uint8_t>& r = recorded.report;
        const uint16_t length = static_cast<uint16_t>(r[5] | r[6] << 8);
        // The data is cut to at most 512 bytes, so a length field never takes bytes past the
        // frame. For example, length 218 takes report bytes 9 through 226.
        sent.push_back(Sent{r[7], r[8], static_cast<uint32_t>(r[1] | r[2] << 8 | r[3] << 16 | r[4] << 24), length,
                            std::vector<uint8_t>(r.begin() + 9, r.begin() + 9 + std::min<size_t>(length, 512))});
    }
    return sent;
}

using Address = std::pair<int, int>;  // command, index

// A read request is a SetFeature frame whose command has bit 0x80 set. It is listed by its command
// without that bit, together with its index, so a request for command 0x85 with index 24 appears
// as (5, 24).
std::vector<Address> Reads(const VirtualHidPlatform& platform) {
    std::vector<Address> reads;
    for (const Sent& s : SetReports(platform))
        if (s.command & 0x80) reads.emplace_back(s.command & 0x7F, s.index);
    return reads;
}

// Writes are the frames without bit 0x80; they are kept whole so tests can check length and data.
std::vector<Sent> Writes(const VirtualHidPlatform& platform) {
    std::vector<Sent> writes;
    for (const Sent& s : SetReports(platform))
        if (!(s.command & 0x80)) writes.push_back(s);
    return writes;
}

// The members a keyboard page holds, attached to the logic's groups.
using Page = KeyboardPeerMembers;

// The factory keyboard with a distinct register everywhere (its first byte is
// its register number) and modes modes.
VirtualKeyboardState Keyboard(size_t modes = 12) {
    // Growing the list copies the last mode's attributes into each new mode. There is one register
    // per profile and mode, numbered profile × modes + mode.
    VirtualKeyboardState state = FactoryKeyboardState();
    state.modeAttributes.resize(modes, state.modeAttributes.back());
    state.modeRegisters.resize(state.ProfileCount() * modes);
    // The register number goes into the byte that tests read back as fgBrightness. With 3 profiles
    // and 12 modes, profile 1 mode 5 holds 17. The numbers must stay below 256 to fit the byte.
    for (size_t r = 0; r < state.modeRegisters.size(); ++r) state.modeRegisters[r][0] = static_cast<uint8_t>(r);
    // Each profile's selected mode is reduced modulo the mode count, so it stays in range when
    // fewer modes are asked for.
    for (uint8_t& selected : state.selectedModes) selected = static_cast<uint8_t>(selected % modes);
    return state;
}

void SetKeyWord(VirtualKeyboardState& state, size_t key, uint16_t word) {
    // The key's 16-bit word is stored little-endian at byte 2 × key.
    state.keyCodes[2 * key] = static_cast<uint8_t>(word);
    state.keyCodes[2 * key + 1] = static_cast<uint8_t>(word >> 8);
}

// A stored macro: name, repeat, and events of (device code, delay, pressed).
firmware::MacroRecord MacroBytes(const char* name, uint8_t repeat,
                                 const std::vector<std::tuple<uint8_t, uint16_t, bool>>& events,
                                 int reportedCount = -1) {
    // The record is filled field by field, then its raw bytes are copied into the keyboard's
    // storage form. Events beyond kMacroEventCapacity are dropped.
    firmware::MacroRecord bytes{};
    macro_record_t record;
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.repeat = repeat;
    // A negative reportedCount stores the number of events given; any other value is stored as the
    // count even if it disagrees with the events.
    record.count = static_cast<uint8_t>(reportedCount >= 0 ? reportedCount : static_cast<int>(events.size()));
    for (size_t e = 0; e < events.size() && e < kMacroEventCapacity; ++e)
        record.events[e] = macro_record_t::Event::Make(std::get<0>(events[e]), std::get<1>(events[e]),
                                                       std::get<2>(events[e]));
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

class KeyboardLogicTest : public ::testing::Test {
protected:
    // Every test starts here once its options are set. Transfer recording is always turned on
    // because the checks read the record.
    void Start(VirtualHidOptions options = {}) {
        // A thread checker starts a helper thread of its own with the first
        // thread the process makes: make one first, so the count below has it.
        std::thread([] {}).join();
        // Taken after the extra thread, so later counts compare against a baseline that already
        // includes the checker's helper.
        threadsBefore_ = ThreadCount();
        options.recordTransfers = true;
        platform_ = std::make_unique<VirtualHidPlatform>(std::move(options));
        // The platform must be installed before the device and the logic are built, so that they
        // talk to the virtual keyboard.
        SetHidPlatform(platform_.get());
        device_ = std::make_unique<HidDevice>();
        page_ = std::make_unique<Page>();
        // The listener records every value published for the connection, in order. It is attached
        // before the logic exists, so the publication at the first connection is caught.
        page_->connection.SetListener(this, [this](int32_t, const int* data, uint32_t, uint32_t, uint32_t, uint32_t,
                                                   int32_t) { published_.push_back(*data); }, false);
        // Building the logic connects to a keyboard that is present and starts its full read.
        // Settle then waits until every change has been delivered, so a test sees the read's
        // results.
        logic_ = std::make_unique<KeyboardLogic>(device_.get());
        Settle();
    }

    void Settle() { WaitUntilChangesDelivered(); }

    // The logic goes first so that its workers stop. Its last changes are delivered before the
    // page and the device it refers to are destroyed, and the platform is uninstalled last.
    void TearDown() override {
        logic_.reset();
        Settle();
        page_.reset();
        device_.reset();
        SetHidPlatform(nullptr);
    }

    // Drops what was recorded so far, to look at what follows alone.
    void Forget() { platform_->ClearRecord(); }

    // The macro editor asks for a key assignment.
    void Request(const macrokey_pack_t& request) {
        page_->request.Current() = request;
        // Settle lets the assignment's writes and read-back finish before the caller looks at the
        // record.
        page_->request.NotifyPeers(0, true);
        Settle();
    }

    // Returns the enumerated path containing "&mi_03", or an empty string if no such path is
    // found.
    std::wstring KeyboardPath() const {
        for (const std::wstring& path : platform_->EnumerateInterfaces())
            if (path.find(L"&mi_03") != std::wstring::npos) return path;
        return {};
    }

    // Thread count before the platform, the device and the logic exist; connected tests expect
    // four more.
    size_t threadsBefore_ = 0;
    std::vector<int> published_;
    std::unique_ptr<VirtualHidPlatform> platform_;
    std::unique_ptr<HidDevice> device_;
    std::unique_ptr<Page> page_;
    std::unique_ptr<KeyboardLogic> logic_;
};

// The order of the reads at connection: device information (1,0), then each mode's attributes
// (3,m), then (8,0). After that comes each profile's registers (5,r), with r running on across
// profiles, followed by that profile (4,p). The read ends with (6,0), (9,0) and the custom slot's
// colours (7,slot). For 3 profiles of 12 modes this gives 1 + 12 + 1 + 3 × 13 + 3 = 56 reads.
std::vector<Address> FullReadOf(size_t profiles, size_t modes, int customSlot) {
    std::vector<Address> reads{{1, 0}};
    for (size_t m = 0; m < modes; ++m) reads.emplace_back(3, int(m));
    reads.emplace_back(8, 0);
    for (size_t p = 0, r = 0; p < profiles; ++p) {
        for (size_t m = 0; m < modes; ++m, ++r) reads.emplace_back(5, int(r));
        reads.emplace_back(4, int(p));
    }
    reads.emplace_back(6, 0);
    reads.emplace_back(9, 0);
    reads.emplace_back(7, customSlot);
    return reads;
}

TEST_F(KeyboardLogicTest, ConnectingReadsTheWholeKeyboardInOrderAndPublishesIt) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    options.factoryState.activeProfile = 1;
    // One selected mode per profile; with profile 1 active, the mode selection expected on the
    // page is 5.
    options.factoryState.selectedModes = {0, 5, 2};
    options.factoryState.customSlot = 2;
    Start(options);

    // The first connection, made while the logic is built, publishes 2; a later arrival publishes
    // 1.
    EXPECT_EQ(published_, std::vector<int>{2});
    EXPECT_EQ(Reads(*platform_), FullReadOf(3, 12, 2));
    EXPECT_TRUE(Writes(*platform_).empty());
    EXPECT_EQ(ThreadCount(), threadsBefore_ + 4);  // both workers run while connected

    const KeyboardStateSet& state = page_->state;
    ASSERT_EQ(state.modeAttr.Count(), 12u);
    EXPECT_EQ(state.modeAttr.SelectionIndex(), 5u);
    ASSERT_EQ(state.profileIndex.Count(), 3u);
    EXPECT_STREQ(state.profileIndex.At(2).name, "P2");
    EXPECT_EQ(state.profileIndex.SelectionIndex(), 1u);
    EXPECT_EQ(state.selectingKeys.Current().fgBrightness, 12 + 5);  // profile 1, mode 5
    EXPECT_EQ(page_->slot.Current(), 2);
    // The page's colours are the raw bytes of the slot the keyboard reports as current.
    const firmware::KeyColours slotTwo = platform_->Memory().customSlots[2];
    EXPECT_EQ(std::memcmp(page_->colours.Data(), slotTwo.data(), slotTwo.size()), 0);
    EXPECT_EQ(logic_->MacroSlotCapacity(), 16);
}

TEST_F(KeyboardLogicTest, WithoutAKeyboardNothingRunsAndTheKeysAreUnassigned) {
    VirtualHidOptions options;
    options.plugged = false;
    options.factoryState = Keyboard();
    // Set on the keyboard but not visible until the keyboard arrives and its key table is read.
    SetKeyWord(options.factoryState, 3, 0x1004);
    Start(options);
    EXPECT_TRUE(published_.empty());  // 0 is what the page holds already: nothing changes for it
    EXPECT_EQ(page_->connection.Current(), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore_);
    // Not a single transfer happens before a keyboard is present.
    EXPECT_TRUE(platform_->Record().empty());
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) EXPECT_EQ(page_->keyCodes.At(k).word, 0) << k;

    // Other interfaces and collections change nothing.
    platform_->Plug();
    // Another interface of the same device, and a collection path under interface 03, are both
    // refused. OnHidArrival and OnHidRemoval return false for them and publish nothing.
    for (const wchar_t* other : {LR"(\\?\hid#vid_1a2c&pid_1512&mi_00#7&1&0&0000#{x})",
                                 LR"(\\?\hid#vid_1a2c&pid_1512&mi_03&col01#7&1&0&0003#{x})"}) {
        EXPECT_FALSE(logic_->OnHidArrival(other));
        EXPECT_FALSE(logic_->OnHidRemoval(other));
    }
    Settle();
    EXPECT_TRUE(published_.empty());

    // The keyboard arrives: opened, published as 1, read whole.
    EXPECT_TRUE(logic_->OnHidArrival(KeyboardPath().c_str()));
    Settle();
    EXPECT_EQ(published_, std::vector<int>{1});
    EXPECT_EQ(page_->keyCodes.At(3).word, 0x1004);
    EXPECT_EQ(ThreadCount(), threadsBefore_ + 4);
}

TEST_F(KeyboardLogicTest, UnplugZeroesTheKeysStopsTheWorkersAndReconnectReadsAgain) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    SetKeyWord(options.factoryState, 7, 0x1005);
    Start(options);
    EXPECT_EQ(page_->keyCodes.At(7).word, 0x1005);
    const std::wstring path = KeyboardPath();

    // The platform loses the keyboard first, then the logic hears of the removal, as it would from
    // a system notice.
    platform_->Unplug();
    EXPECT_TRUE(logic_->OnHidRemoval(path.c_str()));
    Settle();
    EXPECT_EQ(published_, (std::vector<int>{2, 0}));
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) EXPECT_EQ(page_->keyCodes.At(k).word, 0) << k;
    EXPECT_EQ(ThreadCount(), threadsBefore_);
    EXPECT_FALSE(device_->IsConnected());

    platform_->Plug();
    // The record is cleared so that only the reconnection's reads are compared. The factory slot 0
    // gives (7,0) as the last read.
    Forget();
    EXPECT_TRUE(logic_->OnHidArrival(path.c_str()));
    Settle();
    EXPECT_EQ(published_, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(Reads(*platform_), FullReadOf(3, 12, 0));
    EXPECT_EQ(page_->state.profileIndex.Count(), 3u);
    EXPECT_EQ(page_->keyCodes.At(7).word, 0x1005);
}

TEST_F(KeyboardLogicTest, AnActiveProfileBeyondTheProfilesLeavesProfileZero) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    // Profile 7 does not exist among 3, so the selection stays at 0 and profile 0's selected
    // register is published. That register's number equals its mode, selectedModes[0].
    options.factoryState.activeProfile = 7;
    Start(options);
    ASSERT_EQ(page_->state.profileIndex.Count(), 3u);
    EXPECT_EQ(page_->state.profileIndex.SelectionIndex(), 0u);
    EXPECT_EQ(page_->state.selectingKeys.Current().fgBrightness, options.factoryState.selectedModes[0]);
}

TEST_F(KeyboardLogicTest, DestroyingTheLogicClosesTheDeviceAndEndsItsWorkers) {
    Start();
    ASSERT_EQ(ThreadCount(), threadsBefore_ + 4);
    // Only the logic is destroyed; the device it used must end up closed and all four threads
    // gone.
    logic_.reset();
    EXPECT_FALSE(device_->IsConnected());
    EXPECT_EQ(ThreadCount(), threadsBefore_);
}

// The page's edits, each as the keyboard page makes it, and what reaches the keyboard.
TEST_F(KeyboardLogicTest, PageEditsBecomeCommands) {
    VirtualHidOptions options;
    options.factoryState = Keyboard(10);
    options.factoryState.activeProfile = 2;
    options.factoryState.selectedModes = {0, 0, 4};
    Start(options);
    KeyboardStateSet& state = page_->state;

    // Editing mode 4 of profile 2 (of 10 modes) writes register 24.
    Forget();
    state.selectingKeys.Current().fgBrightness = 200;
    state.selectingKeys.NotifyPeers(0, false);
    Settle();
    auto writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].index), std::make_pair(uint8_t{5}, uint8_t{24}));
    // A mode register travels as 9 bytes, and its first byte is fgBrightness.
    EXPECT_EQ(writes[0].length, 9);
    EXPECT_EQ(writes[0].data[0], 200);

    // Selecting mode 7 writes command 4 with index 0 and publishes that mode's register.
    Forget();
    state.modeAttr.Select(7, 0, false, false);
    Settle();
    writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].index), std::make_pair(uint8_t{4}, uint8_t{0}));
    EXPECT_EQ(writes[0].data[0], 7);
    // Register 2 × 10 + 7 = 27, the one for profile 2, mode 7, now appears on the page.
    EXPECT_EQ(state.selectingKeys.Current().fgBrightness, 27);

    // Selecting profile 0 writes command 6 and moves the mode selection to that profile's.
    Forget();
    state.profileIndex.Select(0, 0, false, false);
    Settle();
    writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 1u);
    // Command 6 carries the profile in its first data byte. Profile 0's selected mode is 0, so
    // register 0 is published and fgBrightness becomes 0.
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].data[0]), std::make_pair(uint8_t{6}, uint8_t{0}));
    EXPECT_EQ(state.modeAttr.SelectionIndex(), 0u);
    EXPECT_EQ(state.selectingKeys.Current().fgBrightness, 0);
    EXPECT_EQ(platform_->Memory().activeProfile, 0);
}

TEST_F(KeyboardLogicTest, CustomSlotChangesReadTheSlotsColoursAndWriteOnlyWithTagZero) {
    Start();
    Forget();
    // Tag 1 reads slot 2's colours into the page without telling the keyboard to change slots.
    page_->slot.Current() = 2;
    page_->slot.NotifyPeers(1, false);
    Settle();
    EXPECT_TRUE(Writes(*platform_).empty());
    EXPECT_EQ(Reads(*platform_), (std::vector<Address>{{7, 2}}));
    const auto memory = platform_->Memory();
    EXPECT_EQ(std::memcmp(page_->colours.Data(), memory.customSlots[2].data(), memory.customSlots[2].size()), 0);

    Forget();
    // Tag 0 also writes command 8, with the slot in the first data byte, before reading that
    // slot's colours.
    page_->slot.SetCurrent(3, 0, false, false);
    Settle();
    const auto writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].data[0]), std::make_pair(uint8_t{8}, uint8_t{3}));
    EXPECT_EQ(Reads(*platform_), (std::vector<Address>{{7, 3}}));
    EXPECT_EQ(platform_->Memory().customSlot, 3);

    // Painted keys go to the keyboard whole.
    Forget();
    // Key 5 occupies bytes 4 × 5 = 20 to 23 of the colour table, which is sent whole: 432 bytes, 4
    // per key.
    page_->colours.At(5) = rgba_t{1, 2, 3, 0xFF};
    page_->colours.NotifyPeers(1, false);
    Settle();
    const auto colourWrites = Writes(*platform_);
    ASSERT_EQ(colourWrites.size(), 1u);
    EXPECT_EQ(colourWrites[0].command, 7);
    EXPECT_EQ(colourWrites[0].length, 432);
    EXPECT_EQ(std::vector<uint8_t>(colourWrites[0].data.begin() + 20, colourWrites[0].data.begin() + 24),
              (std::vector<uint8_t>{1, 2, 3, 0xFF}));
}

TEST_F(KeyboardLogicTest, FactoryResetAndNotifyMaskAreControlWrites) {
    Start();
    Forget();
    // -1 in each member ends up as the two data bytes 0xFF 0xFF.
    page_->state.factoryReset.Current() = -1;
    page_->state.factoryReset.NotifyPeers(0, true);
    page_->state.notifyMask.Current() = -1;
    page_->state.notifyMask.NotifyPeers(0, true);
    Settle();
    std::vector<std::vector<uint8_t>> reports;
    for (const RecordedReport& r : platform_->Record())
        if (r.direction == RecordedReport::Direction::SetFeature)
            reports.emplace_back(r.report.begin() + 1, r.report.begin() + 11);
    // Both go out as command 2 with length 2, in the order they were notified. The factory reset
    // uses offset 0x0A and the notify mask offset 0x08, read from report bytes 1-4.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::vector<uint8_t>{0x0A, 0, 0, 0, 0x02, 0, 0x02, 0, 0xFF, 0xFF}));
    EXPECT_EQ(reports[1], (std::vector<uint8_t>{0x08, 0, 0, 0, 0x02, 0, 0x02, 0, 0xFF, 0xFF}));
}

class KeyAssignmentTest : public KeyboardLogicTest {
protected:
    // The keyboard keeps its memory in a state file, which another program can change.
    void StartWithCapacity(size_t capacity) {
        // A fresh folder per test; it holds the keyboard's state file and is removed in TearDown.
        folder_ = MakeTestFolder("keylume-logic-").string();
        VirtualHidOptions options;
        options.factoryState = Keyboard();
        // The number of macro slots the keyboard has, and so the highest slot a macro may use.
        options.factoryState.macros.resize(capacity);
        SetKeyWord(options.factoryState, 5, 0x1004);
        options.stateFile = folder_ + "/keyboard.xml";
        Start(options);
        Forget();
    }
    void TearDown() override {
        KeyboardLogicTest::TearDown();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    // Another program changes the keyboard's memory.
    void ChangeElsewhere(const std::function<void(VirtualKeyboardState&)>& change) {
        // The changed memory is written to a second file and then renamed over the state file, so
        // the keyboard's file is replaced in a single step.
        VirtualKeyboardState memory = platform_->Memory();
        change(memory);
        const std::string temporary = folder_ + "/other.xml";
        std::ofstream(temporary) << KeyboardStateToXml(memory, {});
        std::filesystem::rename(temporary, folder_ + "/keyboard.xml");
    }
    std::string folder_;
    // Each library group whose id is a slot number marks that slot as taken. The record is cleared
    // afterwards, so only the request that follows is seen.
    void HoldSlots(std::initializer_list<int32_t> slots) {
        for (int32_t slot : slots) {
            MacroRecordGroup group;
            group.info.Current().id = slot;
            page_->library.PushBack(group);
        }
        Settle();
        Forget();
    }
};

TEST_F(KeyAssignmentTest, DirectAssignmentsWriteTheTableAndPublishWhatIsReadBack) {
    StartWithCapacity(16);
    struct Case {
        uint16_t type, keyIndex, keyCode;
        uint16_t word;
    };
    // The stored word is type × 0x1000 + key code. Type 0 on key 5 clears the factory 0x1004 to 0,
    // and type 2 with code 0x4A gives 0x204A. Type 1 gives 0x1000, because its key code is 0.
    for (const Case& c : {Case{0, 5, 0, 0x0000}, Case{2, 10, 0x004A, 0x204A}, Case{1, 11, 0, 0x1000}}) {
        SCOPED_TRACE(c.keyIndex);
        Forget();
        macrokey_pack_t request;
        request.type = c.type;
        request.keyIndex = c.keyIndex;
        request.keyCode = c.keyCode;
        Request(request);
        const auto writes = Writes(*platform_);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].command, 9);
        // The whole key table, 2 bytes for each of 109 keys.
        EXPECT_EQ(writes[0].length, 218);
        EXPECT_EQ(writes[0].data[2 * c.keyIndex] | writes[0].data[2 * c.keyIndex + 1] << 8, c.word);
        // The table as the keyboard holds it, then the read-back.
        EXPECT_EQ(Reads(*platform_), (std::vector<Address>{{9, 0}, {9, 0}}));
        EXPECT_EQ(page_->keyCodes.At(c.keyIndex).word, c.word);
    }
    macrokey_pack_t outOfRange;
    // Key 109 is one past the last key, so nothing is sent to the keyboard, not even the read.
    outOfRange.keyIndex = 109;
    Forget();
    Request(outOfRange);
    EXPECT_TRUE(platform_->Record().empty());
}

TEST_F(KeyAssignmentTest, AMacroGoesToTheLowestFreeSlot) {
    StartWithCapacity(8);
    HoldSlots({0, 1});
    macrokey_pack_t request;
    request.type = 3;
    request.keyIndex = 20;
    // The name is converted into the field minus one byte, which leaves room for its terminator.
    const std::string name = WideToCodePage(L"Gr\u00FC\u00DFe", sizeof request.record.name - 1, "UTF-8");
    std::memcpy(request.record.name, name.data(), name.size());
    request.record.repeat = 2;
    request.record.count = 2;
    request.record.events[0] = macro_record_t::Event::Make(0x0B, 40000, true);
    request.record.events[1] = macro_record_t::Event::Make(0x0B, 5, false);
    Request(request);
    const auto writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].index), std::make_pair(uint8_t{10}, uint8_t{2}));
    // The whole record: the 38-byte name, repeat, count, then the events.
    EXPECT_EQ(writes[0].length, 367);
    std::vector<uint8_t> record(sizeof request.record);
    std::memcpy(record.data(), &request.record, record.size());
    EXPECT_EQ(writes[0].data, record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "Gr\xC3\xBC\xC3\x9F" "e");
    // Bytes 38 and 39 are repeat and count, both 2 here. The first event's bytes follow, as Make
    // encoded them.
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 38, record.begin() + 43), (std::vector<uint8_t>{2, 2, 0x0B, 0xFF, 0xFF}));
    EXPECT_EQ(writes[1].command, 9);
    // A macro key's word is 0x3000 plus its slot, here slot 2.
    EXPECT_EQ(page_->keyCodes.At(20).word, 0x3002);
    EXPECT_EQ(platform_->Memory().macros[2], [&] {
        firmware::MacroRecord bytes{};
        std::memcpy(bytes.data(), &request.record, bytes.size());
        return bytes;
    }());
}

TEST_F(KeyAssignmentTest, NoFreeSlotOrNoConnectionChangesNothing) {
    StartWithCapacity(2);
    // With 2 slots, both held by the library, no slot is free: no write is made and key 20 stays
    // unassigned.
    HoldSlots({0, 1});
    macrokey_pack_t request;
    request.type = 3;
    request.keyIndex = 20;
    Request(request);
    EXPECT_TRUE(Writes(*platform_).empty());
    EXPECT_EQ(page_->keyCodes.At(20).word, 0);

    const std::wstring path = KeyboardPath();
    platform_->Unplug();
    logic_->OnHidRemoval(path.c_str());
    Settle();
    Forget();
    request.type = 2;
    // Without a connection, even a direct assignment makes no transfer.
    Request(request);
    EXPECT_TRUE(platform_->Record().empty());
}

TEST_F(KeyAssignmentTest, AMacroNeverGoesIntoASlotAnotherKeyPlays) {
    // Key 30 plays slot 0, which the library does not know of (another
    // program stored it after this connection's import).
    StartWithCapacity(4);
    HoldSlots({1});
    // The key table is changed behind the logic's back, after the connection's import.
    ChangeElsewhere([](VirtualKeyboardState& memory) { SetKeyWord(memory, 30, 0x3000); });
    macrokey_pack_t request;
    request.type = 3;
    request.keyIndex = 20;
    request.record.count = 1;
    Request(request);
    const auto writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 2u);
    // Slot 0 is played by key 30 and slot 1 is held by the library, so the macro takes slot 2. Key
    // 30 keeps 0x3000 because the table is read before it is written.
    EXPECT_EQ(std::make_pair(writes[0].command, writes[0].index), std::make_pair(uint8_t{10}, uint8_t{2}));
    EXPECT_EQ(page_->keyCodes.At(20).word, 0x3002);
    EXPECT_EQ(page_->keyCodes.At(30).word, 0x3000);
}

// Another program changed the keyboard after this logic read it: a change
// made here starts from what the keyboard holds, so the other one stays.
TEST_F(KeyAssignmentTest, ChangesStartFromWhatTheKeyboardHoldsNow) {
    StartWithCapacity(16);
    const uint8_t slot = platform_->Memory().customSlot;
    ChangeElsewhere([](VirtualKeyboardState& memory) {
        SetKeyWord(memory, 40, 0x2004);
        // Byte 4 × 3 of the current slot is the first colour byte of key 3.
        memory.customSlots[memory.customSlot][4 * 3] = 0x11;
    });

    macrokey_pack_t request;
    request.type = 2;
    request.keyIndex = 10;
    request.keyCode = 0x4A;
    Request(request);
    page_->colours.At(7) = rgba_t{1, 2, 3, 0xFF};
    // Tag 0 sends the colours, which start from the keyboard's current table rather than the
    // page's copy.
    page_->colours.NotifyPeers(0, false);
    Settle();

    const VirtualKeyboardState memory = platform_->Memory();
    EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 40), 0x2004);
    EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 10), 0x204A);
    // Key 5 keeps its factory word although the write came from another key.
    EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 5), 0x1004);
    EXPECT_EQ(memory.customSlots[slot][4 * 3], 0x11);
    EXPECT_EQ(memory.customSlots[slot][4 * 7], 1);
    // The page shows what the keyboard holds.
    EXPECT_EQ(page_->keyCodes.At(40).word, 0x2004);
    EXPECT_EQ(page_->colours.At(3).r, 0x11);
}

class MacroImportTest : public KeyboardLogicTest {
protected:
    // The library lives in a folder of its own and exists before Start, so the import at
    // connection can fill it. Each test calls Start itself.
    void SetUp() override {
        folder_ = MakeTestFolder("keylume-import-").string();
        library_ = std::make_unique<MacroLibrary>(folder_);
    }
    void TearDown() override {
        KeyboardLogicTest::TearDown();
        library_.reset();
        std::filesystem::remove_all(folder_);
    }
    std::vector<std::wstring> GroupNames() {
        std::vector<std::wstring> names;
        for (const MacroRecordGroup& group : page_->library.Current()) names.push_back(group.info.Current().name);
        return names;
    }

    std::string folder_;
    std::unique_ptr<MacroLibrary> library_;
};

TEST_F(MacroImportTest, StoredMacrosFillTheLibraryOnceEach) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    options.factoryState.macros.resize(4);
    options.factoryState.macros[1] = MacroBytes("Hello", 2, {{0x04, 10, true}, {0x04, 300, false}});
    options.factoryState.macros[2] = MacroBytes("Ignored", 1, {{0x05, 1, true}});
    SetKeyWord(options.factoryState, 3, 0x3001);
    // A second key on the same slot must not produce a second group.
    SetKeyWord(options.factoryState, 8, 0x3001);  // the same macro from a second key
    SetKeyWord(options.factoryState, 9, 0x3007);  // slot beyond the capacity
    SetKeyWord(options.factoryState, 10, 0x2003);  // a direct assignment, not a macro
    Start(options);

    std::vector<Address> macroReads;
    for (const Address& read : Reads(*platform_))
        if (read.first == 10) macroReads.push_back(read);
    // Each of the two keys on slot 1 reads it. Slot 2, which no key plays, and slot 7, beyond the
    // 4 slots, are never read.
    EXPECT_EQ(macroReads, (std::vector<Address>{{10, 1}, {10, 1}}));
    ASSERT_EQ(GroupNames(), std::vector<std::wstring>{L"Hello"});
    const MacroRecordGroup& group = page_->library.Current().front();
    EXPECT_EQ(group.info.Current(), (MacroRecordGpInfo{1, 2, L"Hello"}));
    // Each stored event becomes an item with the library's key code, state 1 for pressed and 0 for
    // released, and its delay.
    const std::list<MacroRecordGpItem> expected{{0x1E, 1, 10, L"A"}, {0x1E, 0, 300, L"A"}};
    EXPECT_EQ(group.items.Current(), expected);

    std::string saved;
    // The import is saved in the library's macro.xml, with the slot as the group's id.
    ASSERT_TRUE(ReadWholeFile(folder_ + "/macro.xml", saved));
    EXPECT_NE(saved.find(R"(<group id="1" repeat="2" name="Hello">)"), std::string::npos);
}

TEST_F(MacroImportTest, AnEqualLibraryGroupIsReplacedWithItsSlot) {
    MacroRecordGroup mine;
    mine.info.Current() = MacroRecordGpInfo{7, 2, L"Mine"};
    // Same repeat and events as the keyboard's slot 4, under another name and id.
    mine.items.Current() = {{0x1E, 1, 10, L"A"}, {0x1E, 0, 300, L"A"}};
    MacroRecordGroup other;
    other.info.Current() = MacroRecordGpInfo{1, 1, L"Other"};
    library_->groupList.Current() = {mine, other};

    VirtualHidOptions options;
    options.factoryState = Keyboard();
    options.factoryState.macros[4] = MacroBytes("Keyboard", 2, {{0x04, 10, true}, {0x04, 300, false}});
    SetKeyWord(options.factoryState, 0, 0x3004);
    Start(options);
    // "Mine" is replaced by the keyboard's group, which is added at the end under the keyboard's
    // name. "Other" stays in front.
    EXPECT_EQ(GroupNames(), (std::vector<std::wstring>{L"Other", L"Keyboard"}));
    EXPECT_EQ(page_->library.Current().front().info.Current().id, -1);  // not on the keyboard
    EXPECT_EQ(page_->library.Current().back().info.Current().id, 4);
}

TEST_F(MacroImportTest, OddRecordsAreReadWithinTheirFields) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    std::vector<std::tuple<uint8_t, uint16_t, bool>> many(109, {0x29, 1, true});
    // The record claims 200 events while 109 are given; the reader must stop at the record's
    // capacity.
    options.factoryState.macros[0] = MacroBytes("", 1, many, 200);  // more events claimed than a record holds
    // All 38 name bytes are set, so the name has no terminator.
    std::memset(options.factoryState.macros[0].data(), 'n', 38);    // a name without its terminator
    options.factoryState.macros[1] = MacroBytes("Empty", 1, {});
    SetKeyWord(options.factoryState, 0, 0x3000);
    SetKeyWord(options.factoryState, 1, 0x3001);
    Start(options);
    // The name is read to the end of its 38-byte field and no further. The "Empty" record, with no
    // events, adds no group.
    ASSERT_EQ(GroupNames(), std::vector<std::wstring>{std::wstring(38, L'n')});
    const auto& items = page_->library.Current().front().items.Current();
    EXPECT_EQ(items.size(), 109u);
    EXPECT_EQ(items.front().name, L"Esc");
}

class KeyboardFaultTest : public KeyboardLogicTest {};

TEST_F(KeyboardFaultTest, AReadThatFailsMidwayPublishesNothingMoreAndAReconnectRecovers) {
    VirtualHidOptions options;
    // Transfers fail from the 21st on, which falls inside the mode attributes.
    options.failAfterCalls = 20;
    Start(options);
    // The connection is still published, but no modes or profiles are.
    EXPECT_EQ(published_, std::vector<int>{2});
    EXPECT_EQ(page_->state.modeAttr.Count(), 0u);
    EXPECT_EQ(page_->state.profileIndex.Count(), 0u);

    const std::wstring path = KeyboardPath();
    platform_->SetFailAfterCalls(std::nullopt);
    // Removal and arrival with failures turned off give a fresh connection and a whole read.
    logic_->OnHidRemoval(path.c_str());
    logic_->OnHidArrival(path.c_str());
    Settle();
    EXPECT_EQ(page_->state.modeAttr.Count(), 12u);
    EXPECT_EQ(page_->state.profileIndex.Count(), 3u);
}

TEST_F(KeyboardFaultTest, WrongEchoesAndImpossibleCountsStopTheReadAtTheDeviceInformation) {
    struct Case {
        const char* what;
        VirtualKeyboardFaults faults;
    };
    VirtualKeyboardFaults wrongIndex;
    wrongIndex.echo = VirtualKeyboardFaults::Echo::WrongIndex;
    // Counts that a one-byte index cannot address, alone or as registers.
    const auto counts = [](std::optional<uint16_t> profiles, std::optional<uint16_t> modes,
                           std::optional<uint16_t> macroSlots) {
        VirtualKeyboardFaults faults;
        faults.reportedProfiles = profiles;
        faults.reportedModes = modes;
        faults.reportedMacroCapacity = macroSlots;
        return faults;
    };
    // Every case stops after the device information. Either the echo is wrong, or the reported
    // counts cannot be addressed by a one-byte index, such as 3 × 100 = 300 registers, or 300
    // macro slots.
    for (const Case& c : {Case{"wrong index", wrongIndex}, Case{"3 x 100 registers", counts({}, 100, {})},
                          Case{"0 x 65535", counts(0, 65535, {})}, Case{"65535 x 0", counts(65535, 0, {})},
                          Case{"0 x 300", counts(0, 300, {})}, Case{"257 x 1", counts(257, 1, {})},
                          Case{"300 macro slots", counts({}, {}, 300)}}) {
        SCOPED_TRACE(c.what);
        VirtualHidOptions options;
        options.faults = c.faults;
        Start(options);
        EXPECT_EQ(Reads(*platform_), (std::vector<Address>{{1, 0}}));
        EXPECT_TRUE(Writes(*platform_).empty());
        EXPECT_EQ(logic_->MacroSlotCapacity(), 0);
        EXPECT_EQ(page_->state.modeAttr.Count(), 0u);
        EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadIncomplete);
        // Ending each case by hand lets the next Start build a fresh platform, device, page and
        // logic. published_ is cleared because Start does not clear it.
        TearDown();
        published_.clear();
    }
}

// Transfers (a request and its answer each) of the full read of the factory
// keyboard before its key-code table.
constexpr uint64_t kTransfersBeforeKeyCodes = 2 * (1 + 12 + 1 + 3 * (12 + 1) + 1);

TEST_F(KeyboardFaultTest, AfterAnIncompleteReadNothingBuiltFromItIsWrittenUntilAReadGoesThrough) {
    struct Case {
        const char* what;
        std::optional<uint64_t> failAfterCalls;
        std::optional<uint16_t> reportedMacroCapacity;
    };
    // Each case fails at a different point of the read. The key-code table's read is the 55th
    // request, since 54 come before it, two transfers each. "stored macro" fails right after the
    // table's request and answer, at the first macro read. The last case refuses the connection
    // because of its reported macro capacity.
    for (const Case& c : {Case{"device information", 1, {}}, Case{"lighting modes", 20, {}},
                          Case{"key codes", kTransfersBeforeKeyCodes, {}},
                          Case{"stored macro", kTransfersBeforeKeyCodes + 2, {}},
                          Case{"macro slots refused", {}, 300}}) {
        SCOPED_TRACE(c.what);
        VirtualHidOptions options;
        options.factoryState = Keyboard();
        SetKeyWord(options.factoryState, 5, 0x1004);
        SetKeyWord(options.factoryState, 6, 0x3001);
        options.factoryState.macros[1] = MacroBytes("M", 1, {{0x04, 10, true}});
        options.failAfterCalls = c.failAfterCalls;
        options.faults.reportedMacroCapacity = c.reportedMacroCapacity;
        Start(options);
        EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadIncomplete);

        // The keyboard answers again: still nothing may be written from the
        // read that stopped early.
        platform_->SetFailAfterCalls(std::nullopt);
        platform_->SetFaults({});
        Forget();
        macrokey_pack_t request;
        request.type = 2;
        request.keyIndex = 10;
        request.keyCode = 0x4A;
        Request(request);
        request.type = 3;
        request.keyIndex = 11;
        Request(request);
        page_->colours.At(7) = rgba_t{1, 2, 3, 0xFF};
        page_->colours.NotifyPeers(0, false);
        page_->state.selectingKeys.Current().fgBrightness = 99;
        page_->state.selectingKeys.NotifyPeers(0, false);
        Settle();
        EXPECT_TRUE(Writes(*platform_).empty());
        // The keyboard still holds exactly its factory memory.
        EXPECT_EQ(platform_->Memory(), options.factoryState);

        // A new connection reads the keyboard whole and starts clean.
        const std::wstring path = KeyboardPath();
        logic_->OnHidRemoval(path.c_str());
        EXPECT_TRUE(logic_->OnHidArrival(path.c_str()));
        Settle();
        EXPECT_EQ(page_->state.readState.Current(), kKeyboardReadWhole);
        EXPECT_EQ(logic_->MacroSlotCapacity(), 16);
        request.type = 2;
        request.keyIndex = 10;
        Request(request);
        const VirtualKeyboardState memory = platform_->Memory();
        EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 10), 0x204A);
        // After a whole read, an assignment to key 10 keeps the direct word of key 5 and the macro
        // word of key 6.
        EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 5), 0x1004);
        EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 6), 0x3001);
        TearDown();
        published_.clear();
    }
}

// The tables a peer publishes may have any size; the keyboard's have one.
TEST_F(KeyboardFaultTest, TablesOfAnotherSizeAreNeverSentNorReadPast) {
    VirtualHidOptions options;
    options.factoryState = Keyboard();
    SetKeyWord(options.factoryState, 5, 0x1004);
    Start(options);
    Forget();
    // The page publishes tables of 20 entries, not the keyboard's sizes.
    page_->keyCodes.Assign(nullptr, 20, false);
    page_->keyCodes.NotifyPeers(0, false);
    page_->colours.Assign(nullptr, 20, false);
    page_->colours.NotifyPeers(0, false);
    Settle();
    EXPECT_TRUE(Writes(*platform_).empty());

    macrokey_pack_t request;
    request.type = 2;
    request.keyIndex = 10;
    request.keyCode = 0x4A;
    Request(request);
    const auto writes = Writes(*platform_);
    ASSERT_EQ(writes.size(), 1u);
    // The assignment starts from the keyboard's full table, not the short one, so key 5 survives.
    // The page then holds all kKeyCodeCount keys again.
    EXPECT_EQ(writes[0].length, 218);
    const VirtualKeyboardState memory = platform_->Memory();
    EXPECT_EQ(firmware::Read16(memory.keyCodes, 2 * 5), 0x1004);
    EXPECT_EQ(page_->keyCodes.Count(), kKeyCodeCount);
}

TEST_F(KeyboardFaultTest, UnterminatedModeNamesStayInTheirField) {
    VirtualHidOptions options;
    options.faults.unterminatedModeNames = true;
    Start(options);
    ASSERT_EQ(page_->state.modeAttr.Count(), 12u);
    const _mode_attr_t& mode = page_->state.modeAttr.At(0);
    // A name that fills its field without a terminator is counted up to the field's size and no
    // further.
    EXPECT_EQ(FieldTextLength(mode.name, sizeof mode.name), sizeof mode.name);
}

TEST_F(KeyboardFaultTest, UnplugDuringTheReadEndsItCleanly) {
    VirtualHidOptions options;
    // The latency slows each transfer. At 1 ms each, a reread of 56 requests with two transfers
    // each takes longer than the 20 ms wait, so the unplug falls in the middle of the read.
    options.latency = std::chrono::milliseconds(1);
    Start(options);  // waits for the read; unplug the next one midway
    const std::wstring path = KeyboardPath();
    Forget();
    logic_->OnHidRemoval(path.c_str());
    logic_->OnHidArrival(path.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform_->Unplug();
    logic_->OnHidRemoval(path.c_str());
    Settle();
    // The interrupted read ends as a disconnection: 0 is published, the keys are cleared and every
    // worker has stopped.
    EXPECT_EQ(published_.back(), 0);
    for (uint32_t k = 0; k < kKeyCodeCount; ++k) EXPECT_EQ(page_->keyCodes.At(k).word, 0) << k;
    EXPECT_EQ(ThreadCount(), threadsBefore_);
}

}  // namespace
