// The colour pad: hues from left to right at full strength along the top row,
// darkening to black towards the bottom, and a grey column on the right from
// white to black. Every pixel is opaque and is exactly the colour a click
// there picks, so the pad has no borders or marks.
//
//   PadColor red = PadColorAt(0, 0);   // {255, 0, 0}
#pragma once

namespace artgen {

constexpr int kPadWidth = 240;
constexpr int kPadHeight = 120;
// Columns 0 .. kPadHueColumns-1 run through the hues; the rest are grey.
constexpr int kPadHueColumns = 216;

struct PadColor {
    int red, green, blue;
    friend bool operator==(const PadColor&, const PadColor&) = default;
};

// The colour at (x, y) of the pad; x and y must lie inside it.
PadColor PadColorAt(int x, int y);

}  // namespace artgen
