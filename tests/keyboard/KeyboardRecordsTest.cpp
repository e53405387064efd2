// The keyboard records byte for byte, their equality rules, and the named
// state both sides build.
#include "keyboard/KeyboardRecords.h"
#include "keyboard/KeyboardStateSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the record's whole object representation, sizeof bytes, so the tests check field order,
// offsets and the absence of padding, not just values read through accessors.
template <class Record>
std::vector<uint8_t> BytesOf(const Record& record) {
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// The register is nine bytes: the two brightness bytes, the control byte, then fg at bytes 3 to 5
// and bg at 6 to 8, as fg[0] landing at byte 3 and bg[2] at byte 8 show. Speed, direction and the
// random flag share the control byte 0xB9.
TEST(KeyboardRecords, RegisterBytesAndEquality) {
    _reg_mode_t reg;
    reg.fgBrightness = 0xC8;
    reg.bgBrightness = 0x10;
    reg.SetSpeed(9);
    reg.SetDirection(3);
    reg.SetRandom(true);
    reg.fg[0] = 0xFF;
    reg.bg[2] = 0x80;
    EXPECT_EQ(BytesOf(reg), (std::vector<uint8_t>{0xC8, 0x10, 0xB9, 0xFF, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(reg.Speed(), 9);
    EXPECT_EQ(reg.Direction(), 3);
    EXPECT_TRUE(reg.Random());

    _reg_mode_t kept = reg;
    kept.control |= _reg_mode_t::kKeptBit;  // the keyboard's own bit takes no part
    EXPECT_EQ(kept, reg);
    // Unlike the kept bit, each of these control bits takes part in equality: flipping any one of
    // them makes the copy unequal.
    for (uint8_t bit : {0x01, 0x10, 0x80}) {
        _reg_mode_t other = reg;
        other.control ^= bit;
        EXPECT_NE(other, reg) << int(bit);
    }
    // Starting from 0xB9 with the kept bit added, speed 2 leaves the bits above the speed field
    // (0xF0) as they were and replaces only the speed value.
    kept.SetSpeed(2);
    EXPECT_EQ(kept.control, 0xF2);  // speed changes only its bits
}

// Names compare as strings bounded by their field, so bytes after a terminator are ignored, while
// the flags are compared too.
TEST(KeyboardRecords, ModeAndProfileNamesCompareWithinTheirField) {
    _mode_attr_t a, b;
    a.flags = b.flags = kModeForeground | kModeSpeed;
    std::memcpy(a.name, "Wave\0junk", 9);
    std::memcpy(b.name, "Wave\0other", 10);
    EXPECT_EQ(a, b);
    // The flags byte sits at offset 0 and the name starts at offset 2.
    EXPECT_EQ(BytesOf(a)[0], 0x24);
    EXPECT_EQ(BytesOf(a)[2], 'W');
    b.flags = kModeForeground;
    EXPECT_NE(a, b);

    _profile_attr_t full, fullToo, shorter;
    std::memset(full.name, 'x', sizeof full.name);  // no terminator: the field's end ends it
    std::memset(fullToo.name, 'x', sizeof fullToo.name);
    // Only 59 bytes are filled, so shorter compares unequal to a name that runs to the field's
    // end.
    std::memset(shorter.name, 'x', 59);
    EXPECT_EQ(full, fullToo);
    EXPECT_NE(full, shorter);
}

// In these cases the type is the word's top four bits, the value its low twelve, and Reassigned is
// true exactly when the type is not zero, so 0x0FFF, the largest value, is still not reassigned.
TEST(KeyboardRecords, KeyCodeWords) {
    struct Case {
        uint16_t word;
        uint16_t type, value;
        bool reassigned;
    };
    for (const Case& c : {Case{0x3005, 3, 5, true}, Case{0x1000, 1, 0, true}, Case{0x0000, 0, 0, false},
                          Case{0x0FFF, 0, 0xFFF, false}}) {
        const macro_code_t code{c.word};
        EXPECT_EQ(code.Type(), c.type) << c.word;
        EXPECT_EQ(code.Value(), c.value) << c.word;
        EXPECT_EQ(code.Reassigned(), c.reassigned) << c.word;
    }
}

// The name fills bytes 0 to 37 with byte 37 zero, repeat and count follow at 38 and 39, and each
// event takes three bytes: code, delay low byte, then delay high byte with the pressed flag in its
// top bit. 0x1234 pressed gives 0x34, 0x92; 40000 released is cut to 0x7FFF and gives 0xFF, 0x7F.
TEST(KeyboardRecords, MacroRecordBytes) {
    macro_record_t record;
    std::memcpy(record.name, "Combo", 5);
    record.repeat = 3;
    record.count = 2;
    record.events[0] = macro_record_t::Event::Make(0x04, 0x1234, true);
    record.events[1] = macro_record_t::Event::Make(0x04, 40000, false);  // capped at 32767
    const std::vector<uint8_t> bytes = BytesOf(record);
    EXPECT_EQ(bytes[0], 'C');
    EXPECT_EQ(bytes[37], 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.begin() + 46),
              (std::vector<uint8_t>{3, 2, 0x04, 0x34, 0x92, 0x04, 0xFF, 0x7F}));
    EXPECT_EQ(record.events[0].Delay(), 0x1234);
    EXPECT_TRUE(record.events[0].Pressed());
    EXPECT_EQ(record.events[1].Delay(), kMaxMacroDelay);
    EXPECT_FALSE(record.events[1].Pressed());
    // The record's last byte belongs to an event that was never filled, which stays zero.
    EXPECT_EQ(bytes[366], 0);
}

// Equality ignores seq and index but compares the rest of the button, such as checked.
TEST(KeyboardRecords, KeyButtonsCompareWithoutPositionAndIndex) {
    CoordButtonInfo a, b;
    a.seq = 4;
    b.index = 17;
    EXPECT_EQ(a, b);
    b.checked = true;
    EXPECT_NE(a, b);
}

// A set built with true starts its own empty groups, with one entry already in selectingKeys and
// ledSel. A set built with false shares the owner's group content and values but keeps its own
// selection index. A later owner starts over empty.
TEST(KeyboardStateSet, OwnerStartsOwnContentAndAnAttachedSetTakesTheGroupsButNotItsSelections) {
    KeyboardStateSet logic(true);
    EXPECT_EQ(logic.modeAttr.Count(), 0u);
    EXPECT_EQ(logic.profileIndex.Count(), 0u);
    EXPECT_EQ(logic.selectingKeys.Count(), 1u);
    EXPECT_EQ(logic.ledSel.Count(), 1u);
    EXPECT_EQ(logic.recordEnable.Current(), 0);

    _mode_attr_t mode;
    for (char c : {'A', 'B'}) {
        mode.name[0] = c;
        logic.modeAttr.Append(mode);
    }
    // Moving the owner's selection to 1 must not move the page's, which stays at 0.
    logic.modeAttr.GetSelection().index = 1;
    logic.factoryReset.Current() = 7;

    KeyboardStateSet page(false);
    EXPECT_EQ(page.modeAttr.Count(), 2u);
    EXPECT_EQ(page.modeAttr.At(1).name[0], 'B');
    EXPECT_EQ(page.modeAttr.SelectionIndex(), 0u);
    EXPECT_EQ(page.factoryReset.Current(), 7);

    KeyboardStateSet secondOwner(true);
    EXPECT_EQ(secondOwner.modeAttr.Count(), 0u);
    EXPECT_EQ(secondOwner.factoryReset.Current(), 0);
}

}  // namespace
