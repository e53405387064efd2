// Keyboard setups end to end on the virtual keyboard: backup, factory reset
// and restore through the logic; keyboards with other counts; a file with
// more macros than slots; idempotence; and the setup file's reader.
#include "keyboard/KeyboardSetup.h"
#include "keyboard/SetupRestore.h"
#include "device/virtual/VirtualHidPlatform.h"

#include "MacroTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Key words are stored little-endian, two bytes per key position, so key k occupies keyCodes[2k]
// and keyCodes[2k+1].
void SetKeyWord(VirtualKeyboardState& state, size_t key, uint16_t word) {
    state.keyCodes[2 * key] = static_cast<uint8_t>(word);
    state.keyCodes[2 * key + 1] = static_cast<uint8_t>(word >> 8);
}

// Each code becomes a press then a release, so count grows by two per code. Because delay is
// raised before use, press delays climb 40, 60, 80, and every release waits 5. The name is cut one
// byte short of the field so its last byte stays free.
macro_record_t Macro(const char* name, uint8_t repeat, std::initializer_list<uint8_t> codes) {
    macro_record_t record;
    std::strncpy(record.name, name, sizeof record.name - 1);
    record.repeat = repeat;
    uint32_t delay = 20;
    for (uint8_t code : codes) {
        record.events[record.count++] = macro_record_t::Event::Make(code, delay += 20, true);
        record.events[record.count++] = macro_record_t::Event::Make(code, 5, false);
    }
    return record;
}

// Turns the record into its raw bytes, the form in which the virtual keyboard holds a macro slot.
firmware::MacroRecord Bytes(const macro_record_t& record) {
    firmware::MacroRecord bytes{};
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The factory keyboard set up everywhere: other registers and selected modes
// in every profile, another active profile and custom slot, other colours in
// every slot, and key words of every type, the macros in slots 0-2 in key order.
VirtualKeyboardState SetUpKeyboard() {
    VirtualKeyboardState state = FactoryKeyboardState();
    // r * 7 + b * 31 + 1, cut to a byte, makes neighbouring registers and bytes differ. A restore
    // that mixed up profiles, modes or offsets would therefore not read back equal.
    for (size_t r = 0; r < state.modeRegisters.size(); ++r)
        for (size_t b = 0; b < state.modeRegisters[r].size(); ++b)
            state.modeRegisters[r][b] = static_cast<uint8_t>(r * 7 + b * 31 + 1);
    for (size_t p = 0; p < state.selectedModes.size(); ++p) state.selectedModes[p] = static_cast<uint8_t>(5 + p);
    state.activeProfile = 2;
    state.customSlot = 3;
    for (size_t s = 0; s < state.customSlots.size(); ++s)
        for (size_t i = 0; i < state.customSlots[s].size(); ++i)
            state.customSlots[s][i] = static_cast<uint8_t>(s * 13 + i);
    SetKeyWord(state, 1, 0x2004);   // a key
    SetKeyWord(state, 2, 0x20E9);   // a function code
    SetKeyWord(state, 3, 0x1000);   // play mode 0
    // Keys 10, 20 and 30 use slots 0, 1 and 2 in that order, the slots the three macros below are
    // written to.
    SetKeyWord(state, 10, 0x3000);  // a macro
    SetKeyWord(state, 20, 0x4001);  // a macro played while held
    SetKeyWord(state, 30, 0x3002);  // a combination
    state.macros[0] = Bytes(Macro("Hello", 2, {0x0B, 0x08, 0x0F}));
    state.macros[1] = Bytes(Macro("Held", 0, {0x2C}));
    state.macros[2] = Bytes(Macro("Ctrl+C", 1, {0xE0, 0x06}));
    return state;
}

class KeyboardSetupTest : public ::testing::Test {
protected:
    // The order matters. The memory goes into the state file before the platform is built, and the
    // platform is installed before the device is created. The logic comes last, through Connect.
    // The factory state is what a factory reset brings back, and recording transfers lets
    // WritesSent count them.
    void Start(VirtualKeyboardState memory, VirtualKeyboardState factory = FactoryKeyboardState()) {
        folder_ = std::make_unique<TestFolder>();
        folder_->Write("keyboard.xml", KeyboardStateToXml(memory));
        VirtualHidOptions options;
        options.factoryState = std::move(factory);
        options.stateFile = folder_->File("keyboard.xml");
        options.recordTransfers = true;
        platform_ = std::make_unique<VirtualHidPlatform>(std::move(options));
        SetHidPlatform(platform_.get());
        device_ = std::make_unique<HidDevice>();
        members_ = std::make_unique<KeyboardPeerMembers>();
        Connect();
    }
    // The old logic is dropped and its pending changes delivered before a new one is built. The
    // wait afterwards lets the new logic finish reading the keyboard before a test looks at it.
    void Connect() {
        logic_.reset();
        WaitUntilChangesDelivered();
        logic_ = std::make_unique<KeyboardLogic>(device_.get());
        WaitUntilChangesDelivered();
    }
    // Teardown releases things in the reverse of Start's order. One test also calls it by hand
    // before starting a second keyboard.
    void TearDown() override {
        logic_.reset();
        WaitUntilChangesDelivered();
        members_.reset();
        device_.reset();
        SetHidPlatform(nullptr);
    }
    // A failed read is recorded as a test failure, but the partly filled setup is still returned.
    KeyboardSetup Backup() {
        KeyboardSetup setup;
        std::string failure;
        EXPECT_TRUE(ReadKeyboardSetup(*logic_, setup, failure)) << failure;
        return setup;
    }
    // Restores without a progress callback and reports a failed restore with its reason.
    SetupOutcome Restore(const KeyboardSetup& setup, bool dryRun = false) {
        SetupRestorer restorer(*logic_, *members_);
        SetupOutcome outcome = restorer.Restore(setup, {.dryRun = dryRun, .progress = {}});
        EXPECT_TRUE(outcome.succeeded) << outcome.failure;
        return outcome;
    }
    // Asks for a factory reset through the peer members and waits for the request to be delivered.
    // It then reconnects, so the logic reads the reset memory afresh rather than keeping its old
    // view.
    void FactoryReset() {
        members_->state.factoryReset.Current() = -1;
        members_->state.factoryReset.NotifyPeers(0, true);
        WaitUntilChangesDelivered();
        Connect();
    }
    // Counts SetFeature reports whose byte 7 has its top bit clear. With the record cleared just
    // before, zero means a restore sent nothing of that kind.
    size_t WritesSent() const {
        size_t writes = 0;
        for (const RecordedReport& report : platform_->Record())
            if (report.direction == RecordedReport::Direction::SetFeature && !(report.report[7] & 0x80)) ++writes;
        return writes;
    }
    // Copies the groups out so they can be compared after the library changes again.
    std::vector<MacroRecordGroup> Library() {
        const auto& groups = members_->library.Current();
        return {groups.begin(), groups.end()};
    }

    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<VirtualHidPlatform> platform_;
    std::unique_ptr<HidDevice> device_;
    std::unique_ptr<KeyboardPeerMembers> members_;
    std::unique_ptr<KeyboardLogic> logic_;
};

// What each command reads back, compared byte for byte.
void ExpectSameMemory(const VirtualKeyboardState& got, const VirtualKeyboardState& wanted) {
    EXPECT_EQ(got.modeRegisters, wanted.modeRegisters);  // command 5
    EXPECT_EQ(got.selectedModes, wanted.selectedModes);  // command 4
    EXPECT_EQ(got.activeProfile, wanted.activeProfile);  // command 6
    EXPECT_EQ(got.customSlots, wanted.customSlots);      // command 7
    EXPECT_EQ(got.customSlot, wanted.customSlot);        // command 8
    EXPECT_EQ(got.keyCodes, wanted.keyCodes);            // command 9
    // Only slots 0 to 2 are compared, the ones SetUpKeyboard fills.
    for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(got.macros[slot], wanted.macros[slot]) << "slot " << slot;
}

TEST_F(KeyboardSetupTest, BackupFactoryResetAndRestoreReadBackEqualAndAgainWriteNothing) {
    const VirtualKeyboardState original = SetUpKeyboard();
    Start(original);
    const std::vector<MacroRecordGroup> library = Library();
    // Right after connecting, the library holds one group per macro the keyboard plays: three.
    ASSERT_EQ(library.size(), 3u);

    const KeyboardSetup backup = Backup();
    const std::optional<KeyboardSetup> file = [&] {
        std::string reason;
        // The backup goes through the file format and back, as it would to and from disk.
        std::optional<KeyboardSetup> read = SetupFromXml(SetupToXml(backup, nullptr), nullptr, reason);
        EXPECT_TRUE(read) << reason;
        return read;
    }();
    ASSERT_TRUE(file);
    // Mode names do not survive the file, so they are dropped from the backup before comparing.
    KeyboardSetup withoutModeNames = backup;
    withoutModeNames.modes.clear();
    EXPECT_EQ(*file, withoutModeNames);

    FactoryReset();
    // This guards the test: if the reset left the keys unchanged, a restore that did nothing would
    // pass.
    ASSERT_NE(platform_->Memory().keyCodes, original.keyCodes);
    std::vector<std::pair<size_t, size_t>> progress;
    SetupRestorer restorer(*logic_, *members_);
    const SetupOutcome outcome = restorer.Restore(
        *file, {.dryRun = false, .progress = [&](size_t done, size_t total) { progress.emplace_back(done, total); }});
    ASSERT_TRUE(outcome.succeeded) << outcome.failure;
    EXPECT_TRUE(outcome.leftOut.empty());
    ExpectSameMemory(platform_->Memory(), original);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);

    // The library holds the same groups, each with its slot again.
    std::vector<MacroRecordGroup> restored = Library();
    EXPECT_EQ(restored, library);

    // Clearing the record makes WritesSent see only the second restore, which must find nothing to
    // change.
    platform_->ClearRecord();
    const SetupOutcome again = Restore(*file);
    EXPECT_TRUE(again.changes.empty());
    EXPECT_EQ(WritesSent(), 0u);
    EXPECT_EQ(Library(), library);
}

TEST_F(KeyboardSetupTest, ADryRunListsTheChangesAndWritesNothing) {
    Start(FactoryKeyboardState());
    KeyboardSetup setup = Backup();
    // A mode that profile 1 has not selected, in a profile that is not active,
    // and a slot that is not selected: each is selected to be written and then
    // selected back.
    const uint32_t mode = (setup.profiles[1].selectedMode + 1) % 12;
    // The chosen mode is the selected one plus 1, wrapping at 12: selected 0 gives mode 1 and
    // selected 11 gives 0, so it differs from the selection.
    setup.profiles[1].registers[mode].fgBrightness ^= 0xFF;
    setup.customSlots[2][7].r ^= 0xFF;
    setup.keys[5] = SetupKey{macro_code_t{0x2004}, std::nullopt};
    platform_->ClearRecord();

    const SetupOutcome outcome = Restore(setup, true);
    EXPECT_EQ(WritesSent(), 0u);
    EXPECT_EQ(outcome.written, 0u);
    using Kind = SetupChange::Kind;
    std::vector<Kind> kinds;
    for (const SetupChange& change : outcome.changes) kinds.push_back(change.kind);
    // There is one change of each kind, in this order. changes[3].keys is 1 because only one key's
    // colour changed in slot 2.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Register, Kind::SelectedMode, Kind::ActiveProfile, Kind::SlotColours,
                                        Kind::CustomSlot, Kind::Key}));
    EXPECT_EQ(outcome.changes[0].profile, 1u);
    EXPECT_EQ(outcome.changes[0].mode, mode);
    EXPECT_EQ(outcome.changes[3].keys, 1u);

    // A real restore of the same setup then reads back as that setup, mode names aside.
    Restore(setup);
    KeyboardSetup restored = Backup();
    restored.modes.clear();
    setup.modes.clear();
    EXPECT_EQ(restored, setup);
}

// The second keyboard has 2 profiles, 10 modes per profile and 3 custom slots, while the backup
// comes from a larger one. Profile 0 is made to select mode 11, which the smaller keyboard lacks.
TEST_F(KeyboardSetupTest, AKeyboardWithFewerProfilesAndSlotsTakesWhatFitsAndListsTheRest) {
    Start(SetUpKeyboard());
    KeyboardSetup backup = Backup();
    backup.profiles[0].selectedMode = 11;

    VirtualKeyboardState smaller = FactoryKeyboardState();
    smaller.selectedModes.resize(2);
    smaller.modeAttributes.resize(10);
    smaller.modeRegisters.clear();
    // The smaller keyboard's registers are rebuilt as 2 * 10 entries, taken from the start of the
    // factory list.
    for (size_t r = 0; r < 2 * 10; ++r) smaller.modeRegisters.push_back(FactoryKeyboardState().modeRegisters[r]);
    smaller.customSlots.resize(3);
    // The first keyboard is torn down by hand so that Start can build the smaller one with its own
    // factory state.
    TearDown();
    Start(smaller, smaller);

    const SetupOutcome outcome = Restore(backup);
    std::vector<std::pair<SetupLeftOut::Kind, uint32_t>> leftOut;
    for (const SetupLeftOut& part : outcome.leftOut) leftOut.emplace_back(part.kind, part.number);
    const std::vector<std::pair<SetupLeftOut::Kind, uint32_t>> expected{{SetupLeftOut::Kind::Profile, 2},
                                                                        {SetupLeftOut::Kind::Mode, 10},
                                                                        {SetupLeftOut::Kind::Mode, 11},
                                                                        {SetupLeftOut::Kind::Slot, 3}};
    // Every listed number lies beyond what the smaller keyboard has: profiles 0 and 1, modes 0 to
    // 9 and slots 0 to 2.
    EXPECT_EQ(leftOut, expected);

    const VirtualKeyboardState memory = platform_->Memory();
    const VirtualKeyboardState original = SetUpKeyboard();
    for (size_t p = 0; p < 2; ++p)
        for (size_t m = 0; m < 10; ++m) EXPECT_EQ(memory.modeRegisters[p * 10 + m], original.modeRegisters[p * 12 + m]);
    // Mode 11 was selected in profile 0, profile 2 was active and slot 3
    // selected there: here the keyboard keeps its own.
    EXPECT_EQ(memory.selectedModes, (std::vector<uint8_t>{smaller.selectedModes[0], 6}));
    EXPECT_EQ(memory.activeProfile, smaller.activeProfile);
    EXPECT_EQ(memory.customSlot, smaller.customSlot);
    for (size_t s = 0; s < 3; ++s) EXPECT_EQ(memory.customSlots[s], original.customSlots[s]);
    EXPECT_EQ(memory.keyCodes, original.keyCodes);
}

// The file has 200 macros and gives keys 0 to 107 one each. Slot 5 already holds a macro played by
// key 108, which the file leaves alone, so that slot stays taken and only the other slots are
// free.
TEST_F(KeyboardSetupTest, MoreMacrosThanSlotsFillTheFreeSlotsAndTheOtherKeysGetTheirOwnFunction) {
    VirtualKeyboardState keyboard = FactoryKeyboardState();
    SetKeyWord(keyboard, 108, 0x3005);  // a key outside the file keeps its macro in slot 5
    keyboard.macros[5] = Bytes(Macro("Kept", 2, {0x04}));
    SetKeyWord(keyboard, 40, 0x2004);
    Start(keyboard);

    KeyboardSetup setup;
    for (uint32_t i = 0; i < 200; ++i)
        setup.macros.push_back(Macro(("M" + std::to_string(i)).c_str(), 1, {static_cast<uint8_t>(4 + i % 100)}));
    // Each key k plays the macro at index k of setup.macros.
    for (uint32_t k = 0; k < 108; ++k) setup.keys[k] = SetupKey{macro_code_t{0x3000}, k};

    const SetupOutcome outcome = Restore(setup);
    const VirtualKeyboardState memory = platform_->Memory();
    std::vector<uint32_t> slots;
    // The words of keys 0 to 15 are read back little-endian.
    for (uint32_t k = 0; k < 16; ++k) slots.push_back(memory.keyCodes[2 * k] | memory.keyCodes[2 * k + 1] << 8);
    // Slots are handed out in key order, skipping slot 5: keys 0 to 14 get slots 0 to 4 and 6 to
    // 15. Key 15 finds no slot left and gets word 0, its own function.
    EXPECT_EQ(slots, (std::vector<uint32_t>{0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3006, 0x3007, 0x3008, 0x3009,
                                            0x300A, 0x300B, 0x300C, 0x300D, 0x300E, 0x300F, 0}));
    EXPECT_EQ(memory.macros[5], keyboard.macros[5]);
    EXPECT_EQ(memory.keyCodes[2 * 108 + 1], 0x30);
    EXPECT_EQ(memory.keyCodes[2 * 40 + 1], 0x00);  // was a key, its macro found no slot

    size_t unplaced = 0, unplayed = 0;
    for (const SetupLeftOut& part : outcome.leftOut) {
        ASSERT_EQ(part.kind, SetupLeftOut::Kind::Macro);
        (part.keys.empty() ? unplayed : unplaced) += 1;
    }
    // 108 keyed macros minus the 15 placed leaves 93; 200 macros minus the 108 with keys leaves 92
    // that no key plays.
    EXPECT_EQ(unplaced, 108u - 15u);
    EXPECT_EQ(unplayed, 200u - 108u);
    // The library holds one group per filled slot: the 15 placed macros and the kept one.
    EXPECT_EQ(Library().size(), 15u + 1u);

    platform_->ClearRecord();
    // Restoring the same file again changes nothing, even though most of its macros were left out.
    EXPECT_TRUE(Restore(setup).changes.empty());
    EXPECT_EQ(WritesSent(), 0u);
}

// Each bad file must be refused with a reason that contains the given text. The cases are a
// cut-short file, another root, a missing, unknown or newer format, a bad name, values out of
// range or pointing at nothing, malformed XML, and a file over the size limit.
TEST(SetupFileTest, DamagedForeignAndNewerFilesAreRefusedWithAReason) {
    const std::string good = SetupToXml(KeyboardSetup{}, nullptr);
    const struct {
        std::string xml;
        std::string reason;
    } cases[] = {
        {good.substr(0, good.size() / 2), "damaged or cut short"},
        {"<record><group id=\"1\"/></record>", "not a keyboard setup"},
        {"<keylume-setup/>", "no format version"},
        {"<keylume-setup format=\"0\"/>", "format version \"0\" is not one keylume knows"},
        {"<keylume-setup format=\"x\"/>", "format version \"x\" is not one keylume knows"},
        {"<keylume-setup format=\"1\"><macros><macro id=\"2\" name=\"\xc3\" repeat=\"1\"/></macros></keylume-setup>",
         "the name of macro 2 is not valid UTF-8"},
        {"<keylume-setup format=\"2\"/>", "format 2 by a newer keylume"},
        {"<keylume-setup format=\"1\"><keys><key position=\"109\" word=\"0\"/></keys></keylume-setup>",
         "position \"109\" is not a number from 0 to 108"},
        {"<keylume-setup format=\"1\"><keys><key position=\"1\" macro=\"4\"/></keys></keylume-setup>",
         "plays macro 4, which is not there"},
        {"<keylume-setup format=\"1\"><custom-slots><slot index=\"0\">ff0000ff</slot></custom-slots></keylume-setup>",
         "slot 0 holds 1 colours, not 108"},
        {"<keylume-setup format=\"1\"><profiles><profile index=\"1\" mode=\"0\"/></profiles></keylume-setup>",
         "profile 1 stands where profile 0 belongs"},
        {"<keylume-setup format=\"1\"><macros><macro id=\"0\" repeat=\"1\"><event usage=\"4\" delay=\"40000\" "
         "state=\"press\"/></macro></macros></keylume-setup>",
         "delay \"40000\""},
        {good + "notes", "the file is not well-formed XML: it has text outside its root element"},
        {good + "<keylume-setup format=\"1\"/>", "the file is not well-formed XML: it has a second root element"},
        {"<keylume-setup format=\"1\"><keys><key position=\"1\" position=\"2\" assigned=\"own\"/></keys>"
         "</keylume-setup>",
         "the file is not well-formed XML: element \"key\" has attribute \"position\" twice"},
        {"<keylume-setup format=\"1\"><keys><key position=\"1\" word=\"0x3002\"/></keys></keylume-setup>",
         "key 1: word 0x3002 plays a macro, and the key names none of the file's"},
        {"<keylume-setup format=\"1\">" + std::string(16 * 1024 * 1024, ' ') + "</keylume-setup>",
         "it is larger than 16 MB"},
    };
    // The reason is matched as a substring, so it may carry more context around the given text.
    // Failure output shows only 200 characters because one case is over 16 MB.
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(SetupFromXml(c.xml, nullptr, reason)) << c.xml.substr(0, 200);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// A macro's values follow the rules of macro group files: what the keyboard
// cannot take as it is refuses the file.
TEST(SetupFileTest, MacroValuesTheKeyboardCannotTakeAreRefused) {
    // Builds a one-macro file in which key 1 plays macro 0, so each case varies only the macro's
    // attributes or events.
    const auto file = [](const std::string& macro, const std::string& events) {
        return "<keylume-setup format=\"1\"><keys><key position=\"1\" macro=\"0\"/></keys><macros><macro id=\"0\" " +
               macro + ">" + events + "</macro></macros></keylume-setup>";
    };
    std::string events;
    // 110 events, one more than the 109 a macro may hold.
    for (int e = 0; e < 110; ++e) events += "<event usage=\"4\" delay=\"0\" state=\"press\"/>";
    const struct {
        std::string xml;
        std::string reason;
    } cases[] = {
        {file("repeat=\"256\"", ""), "macro 0: repeat \"256\" is not a number from 0 to 255"},
        {file("repeat=\"-3\"", ""), "macro 0: repeat \"-3\" is not a number from 0 to 255"},
        {file("repeat=\"zz\"", ""), "macro 0: repeat \"zz\" is not a number from 0 to 255"},
        {file("repeat=\"1\" name=\"" + std::string(38, 'n') + "\"", ""),
         "macro 0: the name \"" + std::string(38, 'n') + "\" is longer than 37 characters"},
        {file("repeat=\"1\"", "<event usage=\"4\" delay=\"0\" state=\"7\"/>"),
         "event of macro 0: state must be press or release"},
        {file("repeat=\"1\"", "<event usage=\"-1\" delay=\"0\" state=\"press\"/>"),
         "usage \"-1\" is not a number from 0 to 255"},
        {file("repeat=\"1\"", "<event usage=\"4\" delay=\"-5\" state=\"press\"/>"),
         "delay \"-5\" is not a number from 0 to 32767"},
        {file("repeat=\"1\"", events), "macro 0 has more than 109 events"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(SetupFromXml(c.xml, nullptr, reason)) << c.xml.substr(0, 300);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // The limits themselves are accepted: repeat 255 and a name of exactly 37 characters, which
    // reads back whole.
    std::string reason;
    const std::optional<KeyboardSetup> most =
        SetupFromXml(file("repeat=\"255\" name=\"" + std::string(37, 'n') + "\"", ""), nullptr, reason);
    ASSERT_TRUE(most) << reason;
    EXPECT_EQ(std::string(most->macros[0].name), std::string(37, 'n'));
}

// Sections the file omits stay empty or unset. Hand-written keys resolve to words: key "A" to
// 0x2004, assigned "own" to 0, and macro 9, the file's only macro, to 0x3000. The event's key "B"
// becomes usage 0x05.
TEST(SetupFileTest, HandWrittenKeysByNameAndOmittedSectionsAreRead) {
    std::string reason;
    const std::optional<KeyboardSetup> setup = SetupFromXml(
        "<keylume-setup format=\"1\"><keys><key position=\"3\" key=\"A\"/><key position=\"4\" assigned=\"own\"/>"
        "<key position=\"5\" macro=\"9\"/></keys><macros><macro id=\"9\" name=\"Hi\" repeat=\"1\">"
        "<event key=\"B\" delay=\"10\" state=\"press\"/></macro></macros></keylume-setup>",
        nullptr, reason);
    ASSERT_TRUE(setup) << reason;
    EXPECT_TRUE(setup->profiles.empty());
    EXPECT_TRUE(setup->customSlots.empty());
    EXPECT_FALSE(setup->activeProfile);
    EXPECT_EQ(setup->keys[3]->word.word, 0x2004);
    EXPECT_EQ(setup->keys[4]->word.word, 0);
    EXPECT_EQ(setup->keys[5]->word.word, 0x3000);
    // Key 6 is not in the file, so it holds no entry at all.
    EXPECT_FALSE(setup->keys[6]);
    ASSERT_EQ(setup->macros.size(), 1u);
    EXPECT_STREQ(setup->macros[0].name, "Hi");
    EXPECT_EQ(setup->macros[0].events[0], macro_record_t::Event::Make(0x05, 10, true));
}

}  // namespace
