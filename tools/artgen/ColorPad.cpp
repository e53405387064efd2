#include "ColorPad.h"

#include <cmath>

namespace artgen {

namespace {

int Channel(double value) { return static_cast<int>(std::lround(value * 255.0)); }

}  // namespace

PadColor PadColorAt(int x, int y) {
    // Value falls linearly with the row; the last row is black.
    const double value = 1.0 - static_cast<double>(y) / (kPadHeight - 1);
    if (x >= kPadHueColumns) {
        const int grey = Channel(value);
        return {grey, grey, grey};
    }
    // Six equal sectors of kPadHueColumns / 6 columns: red, yellow, green,
    // cyan, blue and magenta start at multiples of 36.
    const double sector = 6.0 * x / kPadHueColumns;
    const int whole = static_cast<int>(sector);
    const double rise = sector - whole;
    const double fall = 1.0 - rise;
    double red = 0, green = 0, blue = 0;
    switch (whole) {
        case 0: red = 1; green = rise; break;
        case 1: red = fall; green = 1; break;
        case 2: green = 1; blue = rise; break;
        case 3: green = fall; blue = 1; break;
        case 4: red = rise; blue = 1; break;
        default: red = 1; blue = fall; break;
    }
    return {Channel(red * value), Channel(green * value), Channel(blue * value)};
}

}  // namespace artgen
