// The one description of the keyboard that the picture and the key-map
// coordinates files are both made from, so that they always agree.
//
// Keys are listed by key position number: 0 Fn, 1-104 the keys from Esc to
// "Pad ." in the key table's order, 105 "K45", 106 "K56", 107 the last lit
// key, and 108, which has a key code but no light. Each key sits on a grid of
// quarter key units; KeyRect gives its keycap in picture pixels.
//
//   const KeySpec& esc = KeyboardKeys()[1];      // name L"Esc", legend "Esc"
//   PixelRect cap = KeyRect(1);                  // where Esc's cap is drawn
#pragma once

#include <cstddef>
#include <span>

namespace artgen {

struct KeySpec {
    const wchar_t* name;  // the key's name: the key table's, or our own for positions it leaves unnamed
    const char* legend;   // the text printed on the cap (UTF-8)
    int x, y, w, h;       // place and size in quarter key units
};

struct PixelRect {
    int x, y, w, h;
};

// One state of the keyboard picture.
constexpr int kKeyboardWidth = 760;
constexpr int kKeyboardHeight = 260;
constexpr int kKeyboardStates = 4;  // normal, hover, checked, disabled

// Positions 0-107 carry a light; 108 does not.
constexpr std::size_t kLitKeys = 108;
constexpr std::size_t kKeyPositions = 109;

std::span<const KeySpec> KeyboardKeys();

// The keycap of the key at position, in pixels of one state of the picture.
PixelRect KeyRect(std::size_t position);

// The keyboard's plate behind the keys.
PixelRect PlateRect();

}  // namespace artgen
