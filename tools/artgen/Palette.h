// The colours every picture of the program is drawn with: a dark, calm base
// and one cyan accent for what is lit, chosen or active.
#pragma once

#include <QColor>

namespace artgen::palette {

inline const QColor kWindow{0x11, 0x14, 0x19};
inline const QColor kTitle{0x0D, 0x10, 0x14};
inline const QColor kPanel{0x18, 0x1C, 0x23};
inline const QColor kInset{0x13, 0x16, 0x1B};
inline const QColor kRaised{0x20, 0x25, 0x2E};
inline const QColor kRaisedHover{0x27, 0x2D, 0x38};
inline const QColor kLine{0x2C, 0x33, 0x40};
inline const QColor kLineHover{0x3A, 0x44, 0x56};
inline const QColor kText{0xE3, 0xE8, 0xEF};
inline const QColor kTextDim{0x9A, 0xA4, 0xB2};
inline const QColor kMuted{0x4A, 0x51, 0x5E};
inline const QColor kDisabledFill{0x17, 0x1A, 0x1F};
inline const QColor kDisabledLine{0x22, 0x26, 0x2D};
inline const QColor kAccent{0x3C, 0xC8, 0xF0};
inline const QColor kAccentHover{0x74, 0xDC, 0xF8};
inline const QColor kAccentDeep{0x14, 0x4E, 0x66};
inline const QColor kAccentShade{0x16, 0x30, 0x3D};
inline const QColor kDanger{0xF0, 0x50, 0x6E};
inline const QColor kDangerDeep{0x5A, 0x1C, 0x2A};
inline const QColor kWarning{0xF5, 0xA5, 0x24};
inline const QColor kOk{0x3D, 0xD6, 0x8C};
inline const QColor kRecord{0xF0, 0x4A, 0x4A};

// c with alpha a (0-255).
inline QColor WithAlpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

}  // namespace artgen::palette
