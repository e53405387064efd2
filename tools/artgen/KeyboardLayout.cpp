/*
 * Defines the keyboard's key list and converts its grid positions into pixel rectangles. Each
 * entry gives a key's table name, its legend and its column, row, width and height in quarter
 * units; its index in the list is its position number, which the key table check, the picture and
 * the XML maps all use, so reordering entries renumbers keys. KeyRect and PlateRect turn quarters
 * into pixels with one origin and cell size, so the caps and the plate behind them move together.
 */
#include "KeyboardLayout.h"

#include <array>

namespace artgen {

namespace {

// Rows in quarter units: the function row, half a unit of space, five rows.
constexpr int kFunctionRow = 0, kNumberRow = 6, kTopRow = 10, kHomeRow = 14, kBottomRow = 18, kSpaceRow = 22;
// Widths are in quarters too: 4 is a plain key, 6 Tab, 7 Caps Lock, 9 Enter and 25 the space bar.
constexpr int U = 4;  // one key unit

// Grid origin and cell size in pixels; a cap leaves kGap pixels to each neighbour.
constexpr int kOriginX = 20, kOriginY = 26, kQuarter = 8, kGap = 4;

// Columns keep the blocks aligned: Backspace at 52 plus 8 and Enter at 51 plus 9 both end at 60,
// one quarter before the navigation block at 61. K45 fills columns 5 to 9 between the left Shift
// and Z, and Pad + and Pad Enter are two rows tall.
constexpr std::array<KeySpec, kKeyPositions> kKeys{{
    {L"Fn", "Fn", 74, kFunctionRow, U, U},
    {L"Esc", "Esc", 0, kFunctionRow, U, U},
    {L"F1", "F1", 8, kFunctionRow, U, U},
    {L"F2", "F2", 12, kFunctionRow, U, U},
    {L"F3", "F3", 16, kFunctionRow, U, U},
    {L"F4", "F4", 20, kFunctionRow, U, U},
    {L"F5", "F5", 26, kFunctionRow, U, U},
    {L"F6", "F6", 30, kFunctionRow, U, U},
    {L"F7", "F7", 34, kFunctionRow, U, U},
    {L"F8", "F8", 38, kFunctionRow, U, U},
    {L"F9", "F9", 44, kFunctionRow, U, U},
    {L"F10", "F10", 48, kFunctionRow, U, U},
    {L"F11", "F11", 52, kFunctionRow, U, U},
    {L"F12", "F12", 56, kFunctionRow, U, U},
    {L"PrintScreen", "PrtSc", 61, kFunctionRow, U, U},
    {L"ScrollLock", "ScrLk", 65, kFunctionRow, U, U},
    {L"Pause", "Pause", 69, kFunctionRow, U, U},

    {L"~", "~", 0, kNumberRow, U, U},
    {L"1", "1", 4, kNumberRow, U, U},
    {L"2", "2", 8, kNumberRow, U, U},
    {L"3", "3", 12, kNumberRow, U, U},
    {L"4", "4", 16, kNumberRow, U, U},
    {L"5", "5", 20, kNumberRow, U, U},
    {L"6", "6", 24, kNumberRow, U, U},
    {L"7", "7", 28, kNumberRow, U, U},
    {L"8", "8", 32, kNumberRow, U, U},
    {L"9", "9", 36, kNumberRow, U, U},
    {L"0", "0", 40, kNumberRow, U, U},
    {L"-", "-", 44, kNumberRow, U, U},
    {L"=", "=", 48, kNumberRow, U, U},
    {L"Backspace", "Backspace", 52, kNumberRow, 2 * U, U},
    {L"Insert", "Ins", 61, kNumberRow, U, U},
    {L"Home", "Home", 65, kNumberRow, U, U},
    {L"PageUp", "PgUp", 69, kNumberRow, U, U},
    {L"NumLock", "Num", 74, kNumberRow, U, U},
    {L"Pad /", "/", 78, kNumberRow, U, U},
    {L"Pad *", "*", 82, kNumberRow, U, U},
    {L"Pad -", "-", 86, kNumberRow, U, U},

    {L"Tab", "Tab", 0, kTopRow, 6, U},
    {L"Q", "Q", 6, kTopRow, U, U},
    {L"W", "W", 10, kTopRow, U, U},
    {L"E", "E", 14, kTopRow, U, U},
    {L"R", "R", 18, kTopRow, U, U},
    {L"T", "T", 22, kTopRow, U, U},
    {L"Y", "Y", 26, kTopRow, U, U},
    {L"U", "U", 30, kTopRow, U, U},
    {L"I", "I", 34, kTopRow, U, U},
    {L"O", "O", 38, kTopRow, U, U},
    {L"P", "P", 42, kTopRow, U, U},
    {L"[", "[", 46, kTopRow, U, U},
    {L"]", "]", 50, kTopRow, U, U},
    {L"\\", "\\", 54, kTopRow, 6, U},
    {L"Delete", "Del", 61, kTopRow, U, U},
    {L"End", "End", 65, kTopRow, U, U},
    {L"PageDown", "PgDn", 69, kTopRow, U, U},
    {L"Pad 7", "7", 74, kTopRow, U, U},
    {L"Pad 8", "8", 78, kTopRow, U, U},
    {L"Pad 9", "9", 82, kTopRow, U, U},
    {L"Pad +", "+", 86, kTopRow, U, 2 * U},

    {L"CapsLock", "Caps", 0, kHomeRow, 7, U},
    {L"A", "A", 7, kHomeRow, U, U},
    {L"S", "S", 11, kHomeRow, U, U},
    {L"D", "D", 15, kHomeRow, U, U},
    {L"F", "F", 19, kHomeRow, U, U},
    {L"G", "G", 23, kHomeRow, U, U},
    {L"H", "H", 27, kHomeRow, U, U},
    {L"J", "J", 31, kHomeRow, U, U},
    {L"K", "K", 35, kHomeRow, U, U},
    {L"L", "L", 39, kHomeRow, U, U},
    {L";", ";", 43, kHomeRow, U, U},
    {L"\u2018", "'", 47, kHomeRow, U, U},
    {L"Enter", "Enter", 51, kHomeRow, 9, U},
    {L"Pad 4", "4", 74, kHomeRow, U, U},
    {L"Pad 5", "5", 78, kHomeRow, U, U},
    {L"Pad 6", "6", 82, kHomeRow, U, U},

    {L"ShiftLeft", "Shift", 0, kBottomRow, 5, U},
    {L"Z", "Z", 9, kBottomRow, U, U},
    {L"X", "X", 13, kBottomRow, U, U},
    {L"C", "C", 17, kBottomRow, U, U},
    {L"V", "V", 21, kBottomRow, U, U},
    {L"B", "B", 25, kBottomRow, U, U},
    {L"N", "N", 29, kBottomRow, U, U},
    {L"M", "M", 33, kBottomRow, U, U},
    {L",", ",", 37, kBottomRow, U, U},
    {L".", ".", 41, kBottomRow, U, U},
    {L"/", "/", 45, kBottomRow, U, U},
    {L"ShiftRight", "Shift", 53, kBottomRow, 7, U},
    {L"ArrowUp", "\u2191", 65, kBottomRow, U, U},
    {L"Pad 1", "1", 74, kBottomRow, U, U},
    {L"Pad 2", "2", 78, kBottomRow, U, U},
    {L"Pad 3", "3", 82, kBottomRow, U, U},
    {L"Pad Enter", "Ent", 86, kBottomRow, U, 2 * U},

    {L"CtrlLeft", "Ctrl", 0, kSpaceRow, 5, U},
    {L"WinLeft", "Win", 5, kSpaceRow, 5, U},
    {L"AltLeft", "Alt", 10, kSpaceRow, 5, U},
    {L"SpaceBar", "", 15, kSpaceRow, 25, U},
    {L"AltRight", "Alt", 40, kSpaceRow, 5, U},
    {L"WinRight", "Win", 45, kSpaceRow, 5, U},
    {L"App", "Menu", 50, kSpaceRow, 5, U},
    {L"CtrlRight", "Ctrl", 55, kSpaceRow, 5, U},
    {L"ArrowLeft", "\u2190", 61, kSpaceRow, U, U},
    {L"ArrowDown", "\u2193", 65, kSpaceRow, U, U},
    {L"ArrowRight", "\u2192", 69, kSpaceRow, U, U},
    {L"Pad 0", "0", 74, kSpaceRow, 2 * U, U},
    {L"Pad .", ".", 82, kSpaceRow, U, U},

    // The extra keys of international layouts: left of Z and right of "/".
    {L"K45", "K45", 5, kBottomRow, U, U},
    {L"K56", "K56", 49, kBottomRow, U, U},

    // The key table names no key at these two positions; the names here are
    // what the key maps show for them.
    {L"Key 107", "107", 82, kFunctionRow, U, U},
    {L"Key 108", "108", 86, kFunctionRow, U, U},
}};

}  // namespace

// A read-only view over the static array, so the span stays valid for the whole run.
std::span<const KeySpec> KeyboardKeys() { return kKeys; }

// Quarters times 8 from the origin, shrunk by half the gap on each side. Tab at column 0, row 10,
// 6 wide gives (22, 108, 44, 28); Q at column 6 starts at 70, 4 pixels after Tab ends at 66.
PixelRect KeyRect(std::size_t position) {
    // at() throws for a position past the end of the list.
    const KeySpec& key = kKeys.at(position);
    return {kOriginX + key.x * kQuarter + kGap / 2, kOriginY + key.y * kQuarter + kGap / 2, key.w * kQuarter - kGap,
            key.h * kQuarter - kGap};
}

PixelRect PlateRect() {
    constexpr int padding = 12;
    // The grid is 90 quarters wide, where Pad - at 86 ends, and 26 tall, where the space row at 22
    // ends; with 12 pixels of padding the plate is (8, 14, 744, 232).
    constexpr int gridWidth = 90 * kQuarter, gridHeight = 26 * kQuarter;
    return {kOriginX - padding, kOriginY - padding, gridWidth + 2 * padding, gridHeight + 2 * padding};
}

}  // namespace artgen
