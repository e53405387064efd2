// The key table: each lookup finds the first matching row, keys that appear
// twice resolve to the row the program relies on, and anything unknown gets
// the default entry.
#include "macro/KeyTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyTable, LookupsFindTheFirstMatchingRowOrTheDefault) {
    struct Case {
        const char* what;
        const KeyEntry* key;
        std::wstring name;
        int32_t keyCode;
        uint16_t vkCode;
        uint16_t deviceCode;
    };
    const Case cases[] = {
        {"extended Ctrl code", &FindKeyByCode(0x11D), L"CtrlRight", 0x11D, 0xA3, 0xE4},
        {"Ctrl code finds the left-hand row, not the generic one", &FindKeyByCode(0x1D), L"CtrlLeft", 0x1D, 0xA2, 0xE0},
        {"pad code finds the pad row, not the Num Lock off one", &FindKeyByCode(0x52), L"Pad 0", 0x52, 0x60, 0x62},
        {"extended pad code", &FindKeyByCode(0x152), L"Insert", 0x152, 0x2D, 0x49},
        {"mouse button code", &FindKeyByCode(0x1FE), L"mouse left lick", 0x1FE, 0xFE, 0xA5},
        {"code 0x200", &FindKeyByCode(0x200), L"", 0, 0, 0},
        {"code 0x21D is not cut down to a smaller one", &FindKeyByCode(0x21D), L"", 0, 0, 0},
        {"negative code", &FindKeyByCode(-0xE3), L"", 0, 0, 0},
        {"generic Ctrl event", &FindKeyByEvent(0x11, 0), L"CtrlLeft", 0x1D, 0x11, 0xE0},
        {"generic Ctrl event, extended", &FindKeyByEvent(0x11, 1), L"", 0, 0, 0},
        {"only bit 0 of the flags counts", &FindKeyByEvent(0x2D, 0x81), L"Insert", 0x152, 0x2D, 0x49},
        {"Num Lock off event", &FindKeyByEvent(0x2D, 0), L"Insert/Pad 0", 0x52, 0x2D, 0x62},
        {"unknown virtual-key code", &FindKeyByEvent(0x07, 0), L"", 0, 0, 0},
        {"virtual-key code beyond 16 bits", &FindKeyByEvent(0x1001B, 0), L"", 0, 0, 0},
        {"device code of Esc", &FindKeyByDeviceCode(0x29), L"Esc", 0x01, 0x1B, 0x29},
        {"device code of a mouse button", &FindKeyByDeviceCode(0xA5), L"mouse left lick", 0x1FE, 0xFE, 0xA5},
        {"device code shared with a Num Lock off row", &FindKeyByDeviceCode(0x62), L"Pad 0", 0x52, 0x60, 0x62},
        {"device code 0", &FindKeyByDeviceCode(0), L"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.key->name, nullptr);
        EXPECT_EQ(std::wstring(c.key->name), c.name);
        EXPECT_EQ(KeyCodeOf(*c.key), c.keyCode);
        EXPECT_EQ(c.key->vkCode, c.vkCode);
        EXPECT_EQ(c.key->deviceCode, c.deviceCode);
    }
}

// Every row is found again through its own codes. The only rows that share a
// key code and device code with an earlier one are the Num Lock off pad keys
// and the generic Shift and Ctrl; those resolve to the ordinary key whose name
// ends theirs. A row moved or mistyped breaks one of these.
TEST(KeyTable, EveryRowIsFoundThroughItsCodes) {
    const auto keys = KeyTableEntries();
    ASSERT_EQ(keys.size(), 123u);
    for (size_t row = 0; row < keys.size(); ++row) {
        SCOPED_TRACE(row);
        const KeyEntry& key = keys[row];
        ASSERT_NE(key.name, nullptr);
        const std::wstring name = key.name;
        EXPECT_FALSE(name.empty());
        EXPECT_LE(key.extended, 1);
        EXPECT_EQ(&FindKeyByEvent(key.vkCode, key.extended), &key);

        const KeyEntry& byCode = FindKeyByCode(KeyCodeOf(key));
        EXPECT_EQ(&FindKeyByDeviceCode(static_cast<uint8_t>(key.deviceCode)), &byCode);
        const bool alternate = (row >= 105 && row <= 115) || row == 118 || row == 119;
        if (!alternate) {
            EXPECT_EQ(&byCode, &key);
            continue;
        }
        EXPECT_LT(&byCode, &key);
        EXPECT_TRUE(name.ends_with(byCode.name)) << "resolves to " << std::wstring(byCode.name);
    }
}

}  // namespace
