/*
 * Draws the control pictures (buttons, check boxes, radios, switches, icon and colour radios, the
 * colour pad, combo and edit frames, rows, slider parts and tabs) as strips of state cells through
 * StateStrip, and registers each in an ArtCatalog with a state count and an optional margin
 * string. Button-like strips have four cells indexed by ButtonState. Toggle strips have eight,
 * where state % 4 picks the look and state >= 4 means checked. Rows and tabs use their own order:
 * 0 normal, 1 hover, 2 selected. The count given to AddSkinned must equal the count the strip was
 * drawn with.
 */
#include "ColorPad.h"
#include "Glyphs.h"
#include "Painting.h"
#include "Palette.h"
#include "Pictures.h"

#include <QConicalGradient>

#include <array>

namespace artgen {

namespace {

using namespace palette;

// Values 0 to 3 are used directly as cell indices and as indices into the FaceLook arrays, so
// their order must match the order of the cells.
enum ButtonState { kNormal, kHover, kPressed, kDisabled };
constexpr int kButtonStates = 4;
// State 6, for example, is checked (6 >= 4) with the pressed look (6 % 4 = 2).
constexpr int kToggleStates = 8;  // 0-3 unchecked, 4-7 checked

// The look of a text button in each state: fill from top to bottom and edge.
struct FaceLook {
    QColor top, bottom, edge;
};

QImage ButtonFace(const std::array<FaceLook, kButtonStates>& looks) {
    return StateStrip(QSize(96, 32), kButtonStates, [&](QPainter& painter, const QRectF& cell, int state) {
        const FaceLook& look = looks[static_cast<std::size_t>(state)];
        RoundBox(painter, cell, 6, VerticalGradient(cell, look.top, look.bottom), look.edge);
        if (state != kPressed && state != kDisabled) {
            painter.setPen(QPen(QColor(255, 255, 255, 16), 1));
            painter.drawLine(QPointF(cell.left() + 6, cell.top() + 1.5), QPointF(cell.right() - 6, cell.top() + 1.5));
        }
    });
}

// Rows are in ButtonState order: normal, hover, pressed, disabled.
const std::array<FaceLook, kButtonStates> kPlainButton{{
    {QColor(0x26, 0x2C, 0x36), QColor(0x20, 0x25, 0x2E), QColor(0x34, 0x3B, 0x48)},
    {QColor(0x2D, 0x34, 0x40), QColor(0x26, 0x2C, 0x36), QColor(0x46, 0x50, 0x62)},
    {QColor(0x1A, 0x1F, 0x26), QColor(0x1D, 0x22, 0x29), WithAlpha(kAccent, 170)},
    {kDisabledFill, kDisabledFill, kDisabledLine},
}};

const std::array<FaceLook, kButtonStates> kPrimaryButton{{
    {QColor(0x1E, 0x8F, 0xBF), QColor(0x17, 0x73, 0x9C), QColor(0x3C, 0xB4, 0xE0)},
    {QColor(0x26, 0xA3, 0xD6), QColor(0x1A, 0x82, 0xB0), kAccentHover},
    {QColor(0x13, 0x5E, 0x80), QColor(0x16, 0x6A, 0x8F), kAccent},
    {QColor(0x1A, 0x2A, 0x33), QColor(0x1A, 0x2A, 0x33), QColor(0x22, 0x36, 0x3F)},
}};

const std::array<FaceLook, kButtonStates> kDangerButton{{
    {QColor(0x3A, 0x1C, 0x25), QColor(0x2E, 0x16, 0x1D), QColor(0x7A, 0x2E, 0x40)},
    {QColor(0x4A, 0x21, 0x2D), QColor(0x3A, 0x1B, 0x24), kDanger},
    {QColor(0x2A, 0x12, 0x19), QColor(0x30, 0x15, 0x1C), kDanger},
    {kDisabledFill, kDisabledFill, kDisabledLine},
}};

// Check boxes: a rounded box, filled with the accent and ticked when checked.
QImage CheckBox() {
    // Uses a 1-pixel inset box. Unchecked states draw only the bordered box and return early.
    // Checked states drop the edge and draw a tick inset one more pixel, dark on the accent fill.
    return StateStrip(QSize(18, 18), kToggleStates, [](QPainter& painter, const QRectF& cell, int state) {
        const QRectF box = cell.adjusted(1, 1, -1, -1);
        const int look = state % 4;
        if (state < 4) {
            // For unchecked, normal is the only look that falls through to the neutral grey edge.
            const QColor edge = look == kHover ? kAccentHover : look == kPressed ? kAccent
                                : look == kDisabled ? kDisabledLine : QColor(0x46, 0x50, 0x62);
            RoundBox(painter, box, 4, look == kPressed ? kAccentShade : look == kDisabled ? kDisabledFill : kInset,
                     edge, 1.5);
            return;
        }
        const QColor fill = look == kHover ? kAccentHover : look == kPressed ? QColor(0x2A, 0xA8, 0xD4)
                            : look == kDisabled ? QColor(0x2A, 0x3A, 0x42) : kAccent;
        RoundBox(painter, box, 4, fill, Qt::transparent);
        DrawGlyph(painter, Glyph::Check, box.adjusted(1, 1, -1, -1),
                  look == kDisabled ? QColor(0x12, 0x1A, 0x1F) : QColor(0x08, 0x17, 0x1F));
    });
}

QImage RadioBox() {
    // Every state draws the ring; checked states add a 4-pixel-radius dot at the centre. Checked
    // normal and checked disabled override the edge colour, while checked hover and pressed keep
    // their unchecked edge colours.
    return StateStrip(QSize(18, 18), kToggleStates, [](QPainter& painter, const QRectF& cell, int state) {
        const QRectF ring = cell.adjusted(1.5, 1.5, -1.5, -1.5);
        const int look = state % 4;
        const bool checked = state >= 4;
        QColor edge = look == kHover ? kAccentHover : look == kPressed ? kAccent
                      : look == kDisabled ? kDisabledLine : QColor(0x46, 0x50, 0x62);
        if (checked && look == kNormal) edge = kAccent;
        if (checked && look == kDisabled) edge = QColor(0x2A, 0x3A, 0x42);
        painter.setPen(QPen(edge, 1.5));
        painter.setBrush(look == kDisabled ? kDisabledFill : kInset);
        painter.drawEllipse(ring);
        if (!checked) return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(look == kDisabled ? QColor(0x2A, 0x3A, 0x42) : look == kHover ? kAccentHover : kAccent);
        // The dot colour follows the look, so checked pressed gets kAccent, not the hover tint.
        painter.drawEllipse(cell.center(), 4, 4);
    });
}

// An on/off switch: a pill with a knob that moves right when checked.
QImage Switch() {
    // The pill is the cell less 1 pixel at the sides and 2 at the top and bottom, i.e. 34×16. A
    // radius of half its height makes fully round ends.
    return StateStrip(QSize(36, 20), kToggleStates, [](QPainter& painter, const QRectF& cell, int state) {
        const int look = state % 4;
        const bool on = state >= 4;
        const QRectF pill = cell.adjusted(1, 2, -1, -2);
        QColor fill = on ? QColor(0x1E, 0x8F, 0xBF) : QColor(0x26, 0x2C, 0x36);
        QColor edge = on ? kAccent : QColor(0x3A, 0x42, 0x52);
        QColor knob = on ? QColor(0xFF, 0xFF, 0xFF) : kTextDim;
        // Pressed has no branch of its own here: it keeps the normal colours and differs only in
        // the larger knob below.
        if (look == kHover) {
            fill = on ? QColor(0x26, 0xA3, 0xD6) : QColor(0x2D, 0x34, 0x40);
            knob = QColor(0xFF, 0xFF, 0xFF);
        }
        if (look == kDisabled) {
            fill = on ? QColor(0x1A, 0x2A, 0x33) : kDisabledFill;
            edge = kDisabledLine;
            knob = QColor(0x3A, 0x40, 0x4A);
        }
        RoundBox(painter, pill, pill.height() / 2, fill, edge);
        const qreal radius = look == kPressed ? 7 : 6;
        // The knob centre sits 8 pixels in from the pill's left or right end: x = 9 off, or 35 - 8
        // = 27 on.
        const QPointF centre(on ? pill.right() - 8 : pill.left() + 8, pill.center().y());
        // A 20×20 glow around the knob, only when switched on and not disabled.
        if (on && look != kDisabled) Glow(painter, QRectF(centre - QPointF(10, 10), QSizeF(20, 20)), WithAlpha(kAccent, 90));
        painter.setPen(Qt::NoPen);
        painter.setBrush(knob);
        painter.drawEllipse(centre, radius, radius);
    });
}

// A radio drawn as an icon tile (the direction radios).
QImage IconRadio(Glyph glyph) {
    // The glyph is the cell inset by 6 on each side, i.e. 16×16 in a 28×28 cell.
    return StateStrip(QSize(28, 28), kToggleStates, [glyph](QPainter& painter, const QRectF& cell, int state) {
        const int look = state % 4;
        const bool checked = state >= 4;
        QColor fill = kRaised, edge = kLine, ink = kTextDim;
        if (look == kHover) fill = kRaisedHover, edge = kLineHover, ink = kText;
        if (look == kPressed) fill = QColor(0x1A, 0x1F, 0x26), edge = WithAlpha(kAccent, 150), ink = kAccent;
        if (look == kDisabled) fill = kDisabledFill, edge = kDisabledLine, ink = kMuted;
        // When checked, the colours set for the look above are replaced entirely, so checked tiles
        // differ only by these three choices.
        if (checked) {
            fill = look == kDisabled ? QColor(0x1A, 0x22, 0x27) : look == kPressed ? QColor(0x12, 0x28, 0x33)
                                                                                  : kAccentShade;
            edge = look == kDisabled ? QColor(0x22, 0x36, 0x3F) : look == kHover ? kAccentHover : kAccent;
            ink = look == kDisabled ? QColor(0x2F, 0x54, 0x64) : look == kHover ? kAccentHover : kAccent;
        }
        RoundBox(painter, cell.adjusted(1, 1, -1, -1), 6, fill, edge);
        DrawGlyph(painter, glyph, cell.adjusted(6, 6, -6, -6), ink);
    });
}

// A colour radio: a swatch (nothing for an empty brush) with a ring that
// lights on hover and turns accent when checked.
QImage Swatch(const QBrush& colour) {
    // A ring is drawn only when checked or hovered: 2 pixels wide if checked, 1.2 if only hovered.
    // Pressed shrinks the swatch by half a pixel per side. Disabled lays window colour at alpha
    // 170 over the swatch to dim it.
    return StateStrip(QSize(22, 22), kToggleStates, [&](QPainter& painter, const QRectF& cell, int state) {
        const int look = state % 4;
        const bool checked = state >= 4;
        if (checked || look == kHover) {
            const QColor ring = look == kDisabled ? QColor(0x2A, 0x3A, 0x42)
                                : checked && look != kHover ? kAccent : kAccentHover;
            RoundBox(painter, cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, Qt::NoBrush, ring, checked ? 2 : 1.2);
        }
        const QRectF swatch = cell.adjusted(look == kPressed ? 4 : 3.5, look == kPressed ? 4 : 3.5,
                                            look == kPressed ? -4 : -3.5, look == kPressed ? -4 : -3.5);
        // An empty brush draws no fill, so its outline is made brighter (alpha 70 instead of 45)
        // to keep the empty swatch visible.
        RoundBox(painter, swatch, 4, colour, QColor(255, 255, 255, colour.style() == Qt::NoBrush ? 70 : 45));
        if (look == kDisabled) RoundBox(painter, swatch, 4, WithAlpha(kWindow, 170), Qt::transparent);
    });
}

QImage AutoSwatch() {
    // ObjectBoundingMode makes (0.5, 0.5) the centre of whatever box is filled, so the gradient
    // follows each swatch rectangle. The start angle is 90 degrees.
    QConicalGradient rainbow(0.5, 0.5, 90);
    rainbow.setCoordinateMode(QGradient::ObjectBoundingMode);
    // Seven stops at hues 0, 60, …, 300 and back to 0 (360 % 360), so the wheel ends on the colour
    // it starts with and shows no seam.
    for (int step = 0; step <= 6; ++step)
        rainbow.setColorAt(step / 6.0, QColor::fromHsv((step * 60) % 360, 210, 245));
    return Swatch(rainbow);
}

QImage ColorPadPicture() {
    // One cell only. Each pixel is set straight from PadColorAt through qRgb, which is fully
    // opaque.
    QImage pad(kPadWidth, kPadHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kPadHeight; ++y)
        for (int x = 0; x < kPadWidth; ++x) {
            const PadColor c = PadColorAt(x, y);
            pad.setPixel(x, y, qRgb(c.red, c.green, c.blue));
        }
    return pad;
}

// Combo box face: the right 30 pixels hold the arrow and never stretch.
QImage ComboFace() {
    // A 1-pixel divider runs at 30 from the right edge, 7 pixels short of the top and bottom, with
    // a 16×16 chevron to its right. Its colour follows the edge colour, so it changes with the
    // state too.
    return StateStrip(QSize(140, 30), kButtonStates, [](QPainter& painter, const QRectF& cell, int state) {
        QColor fill = QColor(0x1A, 0x1E, 0x25), edge = kLine, ink = kTextDim;
        if (state == kHover) edge = kLineHover, ink = kText;
        if (state == kPressed) edge = kAccent, ink = kAccent;
        if (state == kDisabled) fill = QColor(0x16, 0x19, 0x1D), edge = kDisabledLine, ink = QColor(0x3A, 0x40, 0x4A);
        RoundBox(painter, cell, 6, fill, edge);
        painter.fillRect(QRectF(cell.right() - 30, cell.top() + 7, 1, cell.height() - 14), edge);
        DrawGlyph(painter, Glyph::Chevron, QRectF(cell.right() - 23, cell.top() + 7, 16, 16), ink);
    });
}

QImage ComboArrow() {
    // Only the ink changes with the state; the chevron fills the whole 16×16 cell.
    return StateStrip(QSize(16, 16), kButtonStates, [](QPainter& painter, const QRectF& cell, int state) {
        const QColor ink = state == kHover ? kText : state == kPressed ? kAccent
                           : state == kDisabled ? QColor(0x3A, 0x40, 0x4A) : kTextDim;
        DrawGlyph(painter, Glyph::Chevron, cell, ink);
    });
}

// Rows of lists, drop-downs and menus: 0 normal, 1 hover, 2 selected (with
// an accent bar on the left).
QImage Row(QSize size, int states, qreal radius) {
    // State 0 draws nothing, so the normal row is fully transparent. A strip with only two states
    // never gets the selected bar.
    return StateStrip(size, states, [radius](QPainter& painter, const QRectF& cell, int state) {
        if (state == 1) RoundBox(painter, cell, radius, QColor(0x23, 0x29, 0x33), Qt::transparent);
        if (state == 2) {
            RoundBox(painter, cell, radius, QColor(0x16, 0x36, 0x46), Qt::transparent);
            // Accent bar 2.5 pixels wide, 1 in from the left, with 5 pixels clear at the top and
            // bottom.
            RoundBox(painter, QRectF(cell.left() + 1, cell.top() + 5, 2.5, cell.height() - 10), 1.2, kAccent,
                     Qt::transparent);
        }
    });
}

QImage EditFrame() {
    // The raw indices 1, 2 and 3 coincide with kHover, kPressed and kDisabled. State 2 also gets a
    // faint accent ring 1 pixel inside the edge.
    return StateStrip(QSize(100, 28), kButtonStates, [](QPainter& painter, const QRectF& cell, int state) {
        QColor fill = kInset, edge = kLine;
        if (state == 1) edge = kLineHover;
        if (state == 2) edge = kAccent;
        if (state == 3) fill = QColor(0x16, 0x18, 0x1C), edge = kDisabledLine;
        RoundBox(painter, cell, 5, fill, edge);
        if (state == 2) RoundBox(painter, cell.adjusted(1, 1, -1, -1), 4, Qt::NoBrush, WithAlpha(kAccent, 50));
    });
}

QImage SliderTrack() {
    // One 60×8 cell; a radius of 4, half the height, rounds the ends fully.
    return StateStrip(QSize(60, 8), 1, [](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, 4, VerticalGradient(cell, QColor(0x1A, 0x1E, 0x24), QColor(0x2A, 0x30, 0x3B)),
                 Qt::transparent);
    });
}

QImage SliderFill() {
    return StateStrip(QSize(60, 8), 1, [](QPainter& painter, const QRectF& cell, int) {
        // Horizontal gradient from a deeper blue on the left to the accent on the right.
        QLinearGradient fill(cell.topLeft(), cell.topRight());
        fill.setColorAt(0, QColor(0x1E, 0x8F, 0xBF));
        fill.setColorAt(1, kAccent);
        RoundBox(painter, cell, 4, fill, Qt::transparent);
        painter.fillRect(QRectF(cell.left() + 4, cell.top() + 1, cell.width() - 8, 1), QColor(255, 255, 255, 50));
    });
}

QImage SliderThumb() {
    // Hover and pressed add a glow over the whole cell. Pressed swaps the roles, with an accent
    // fill inside a white ring. The knob is a 6.5-radius circle with a 2-pixel pen.
    return StateStrip(QSize(18, 18), kButtonStates, [](QPainter& painter, const QRectF& cell, int state) {
        const QPointF centre = cell.center();
        if (state == kHover || state == kPressed) Glow(painter, cell, WithAlpha(kAccent, 110));
        QColor fill = kText, ring = kAccent;
        if (state == kHover) fill = QColor(0xFF, 0xFF, 0xFF);
        if (state == kPressed) fill = kAccent, ring = QColor(0xFF, 0xFF, 0xFF);
        if (state == kDisabled) fill = QColor(0x3A, 0x40, 0x4A), ring = kLine;
        painter.setPen(QPen(ring, 2));
        painter.setBrush(fill);
        painter.drawEllipse(centre, 6.5, 6.5);
    });
}

// Tab heads: 0 normal, 1 hover, 2 selected.
QImage UnderlinedTab(QSize size) {
    // Hover and selected fill the cell minus its bottom 2 pixels. Selected adds a 2.5-pixel accent
    // bar along the bottom, inset 6 at each side, with a glow just above it.
    return StateStrip(size, 3, [](QPainter& painter, const QRectF& cell, int state) {
        if (state == 1) RoundBox(painter, cell.adjusted(0, 0, 0, -2), 6, QColor(0x1A, 0x1F, 0x27), Qt::transparent);
        if (state == 2) {
            RoundBox(painter, cell.adjusted(0, 0, 0, -2), 6, QColor(0x1D, 0x23, 0x2C), Qt::transparent);
            RoundBox(painter, QRectF(cell.left() + 6, cell.bottom() - 2.5, cell.width() - 12, 2.5), 1.2, kAccent,
                     Qt::transparent);
            Glow(painter, QRectF(cell.left() + 10, cell.bottom() - 8, cell.width() - 20, 12), WithAlpha(kAccent, 60));
        }
    });
}

QImage FunctionTab() {
    // Only selected has an edge, an accent at alpha 140, plus a glow near the bottom; hover is a
    // flat fill, and normal draws nothing.
    return StateStrip(QSize(150, 44), 3, [](QPainter& painter, const QRectF& cell, int state) {
        if (state == 1) RoundBox(painter, cell, 8, QColor(0x1C, 0x21, 0x29), Qt::transparent);
        if (state == 2) {
            RoundBox(painter, cell, 8, VerticalGradient(cell, QColor(0x22, 0x28, 0x33), QColor(0x1C, 0x21, 0x2A)),
                     WithAlpha(kAccent, 140));
            Glow(painter, QRectF(cell.left() + 20, cell.bottom() - 14, cell.width() - 40, 20), WithAlpha(kAccent, 50));
        }
    });
}

QImage PillTab() {
    // All three states draw the same pill shape. Normal is only an outline with no fill, so
    // whatever lies behind shows through.
    return StateStrip(QSize(120, 32), 3, [](QPainter& painter, const QRectF& cell, int state) {
        const QRectF pill = cell.adjusted(1, 1, -1, -1);
        if (state == 0) RoundBox(painter, pill, 10, Qt::NoBrush, kLine);
        if (state == 1) RoundBox(painter, pill, 10, QColor(0x1E, 0x23, 0x2B), kLineHover);
        if (state == 2) RoundBox(painter, pill, 10, QColor(0x16, 0x47, 0x5C), kAccent);
    });
}

QImage TabHeadBackground() {
    // A flat fill with a 1-pixel line along the bottom row.
    return StateStrip(QSize(100, 36), 1, [](QPainter& painter, const QRectF& cell, int) {
        painter.fillRect(cell, QColor(0x15, 0x19, 0x1F));
        painter.fillRect(QRectF(cell.left(), cell.bottom() - 1, cell.width(), 1), kLine);
    });
}

QImage TabSeparator() {
    // The cell is 2 wide, but only its left column is painted; the line fades to transparent at
    // its top and bottom.
    return StateStrip(QSize(2, 24), 1, [](QPainter& painter, const QRectF& cell, int) {
        QLinearGradient line(cell.topLeft(), cell.bottomLeft());
        line.setColorAt(0, WithAlpha(kLineHover, 0));
        line.setColorAt(0.5, kLineHover);
        line.setColorAt(1, WithAlpha(kLineHover, 0));
        painter.fillRect(QRectF(cell.left(), cell.top(), 1, cell.height()), line);
    });
}

}  // namespace

void AddControlArt(ArtCatalog& art) {
    const QString main = QStringLiteral("main");
    // Margin string shared by the three button faces and several tab entries below.
    const QString eight = QStringLiteral("8,8,8,8");
    art.AddSkinned(QStringLiteral("skin_btn"), main, QStringLiteral("btn_face_png"), ButtonFace(kPlainButton),
                   kButtonStates, eight);
    art.AddSkinned(QStringLiteral("skin_btn_primary"), main, QStringLiteral("btn_primary_png"),
                   ButtonFace(kPrimaryButton), kButtonStates, eight);
    art.AddSkinned(QStringLiteral("skin_btn_danger"), main, QStringLiteral("btn_danger_png"),
                   ButtonFace(kDangerButton), kButtonStates, eight);
    art.AddSkinned(QStringLiteral("skin_check"), main, QStringLiteral("check_png"), CheckBox(), kToggleStates);
    art.AddSkinned(QStringLiteral("skin_radio"), main, QStringLiteral("radio_png"), RadioBox(), kToggleStates);
    art.AddSkinned(QStringLiteral("skin_switch"), main, QStringLiteral("switch_png"), Switch(), kToggleStates);

    // Each name produces a pair of keys, for example skin_dir_cw and dir_cw_png, with the matching
    // glyph drawn as an eight-state icon radio.
    const std::pair<const char*, Glyph> directions[] = {
        {"left", Glyph::ArrowLeft}, {"right", Glyph::ArrowRight}, {"up", Glyph::ArrowUp},
        {"down", Glyph::ArrowDown}, {"cw", Glyph::Clockwise},     {"ccw", Glyph::Anticlockwise},
    };
    for (const auto& [name, glyph] : directions)
        art.AddSkinned(QStringLiteral("skin_dir_%1").arg(name), main, QStringLiteral("dir_%1_png").arg(name),
                       IconRadio(glyph), kToggleStates);

    // One state: the pad is a flat picture with no state cells.
    art.AddSkinned(QStringLiteral("skin_color_pad"), main, QStringLiteral("color_panel_png"), ColorPadPicture(), 1);
    art.AddSkinned(QStringLiteral("skin_color_auto"), main, QStringLiteral("state_auto_color_png"), AutoSwatch(),
                   kToggleStates);
    // The preset colours in the order of their radios.
    const QColor presets[8] = {QColor(0, 0, 0),     QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),
                               QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255)};
    // Produces skin_color_def0 to skin_color_def7 in the same order as presets, so index i is the
    // i-th preset colour.
    for (int i = 0; i < 8; ++i)
        art.AddSkinned(QStringLiteral("skin_color_def%1").arg(i), main, QStringLiteral("color_def%1_png").arg(i),
                       Swatch(presets[i]), kToggleStates);
    // An empty brush gives the swatch with an outline only.
    art.AddSkinned(QStringLiteral("skin_color_select"), main, QStringLiteral("state_color_select_png"),
                   Swatch(Qt::NoBrush), kToggleStates);

    // The third value, 30, matches the width of the arrow area ComboFace draws at the right.
    art.AddSkinned(QStringLiteral("skin_combo"), main, QStringLiteral("cbox_profile_normal_png"), ComboFace(),
                   kButtonStates, QStringLiteral("8,8,30,8"));
    art.AddSkinned(QStringLiteral("skin_combo_arrow"), main, QStringLiteral("cbox_profile_ico_png"), ComboArrow(),
                   kButtonStates);
    art.AddSkinned(QStringLiteral("skin_combo_item"), main, QStringLiteral("cbox_profile_selected_png"),
                   Row(QSize(140, 28), 3, 4), 3, QStringLiteral("6,6,6,6"));
    art.AddSkinned(QStringLiteral("skin_edit"), main, QStringLiteral("edit_png"), EditFrame(), kButtonStates,
                   QStringLiteral("6,6,6,6"));
    art.AddSkinned(QStringLiteral("skin_list_item"), main, QStringLiteral("list_item_png"), Row(QSize(100, 28), 3, 4),
                   3, QStringLiteral("4,4,4,4"));
    // Menu rows are built and registered with 2 states, so they have no selected look.
    art.AddSkinned(QStringLiteral("skin_menu_item"), main, QStringLiteral("menu_item_png"), Row(QSize(120, 28), 2, 4),
                   2, QStringLiteral("4,4,4,4"));

    // The 4s match the radius of 4 that both slider bars use for their ends.
    const QString track = QStringLiteral("4,0,4,0");
    art.AddSkinned(QStringLiteral("skin_slider_track"), main, QStringLiteral("bg_progress_bg_png"), SliderTrack(), 1,
                   track);
    art.AddSkinned(QStringLiteral("skin_slider_pos"), main, QStringLiteral("bg_progress_pos_png"), SliderFill(), 1,
                   track);
    art.AddSkinned(QStringLiteral("skin_slider_thumb"), main, QStringLiteral("state_progres_thum_png"), SliderThumb(),
                   kButtonStates);

    art.AddSkinned(QStringLiteral("skin_func_tab"), main, QStringLiteral("state_func_bg_png"), FunctionTab(), 3,
                   QStringLiteral("10,10,10,10"));
    art.AddSkinned(QStringLiteral("skin_color_effects_tab"), main, QStringLiteral("state_color_effects_png"),
                   PillTab(), 3, QStringLiteral("10,10,10,10"));
    art.AddSkinned(QStringLiteral("skin_tab"), main, QStringLiteral("tab_png"), UnderlinedTab(QSize(100, 32)), 3,
                   eight);
    art.AddSkinned(QStringLiteral("skin_mode_tab"), main, QStringLiteral("mode_tab_png"),
                   UnderlinedTab(QSize(130, 40)), 3, eight);
    art.AddSkinned(QStringLiteral("skin_tab_head_bg"), main, QStringLiteral("tab_head_bg_png"), TabHeadBackground(),
                   1, eight);
    // No margin string for the separator.
    art.AddSkinned(QStringLiteral("skin_tab_sep"), main, QStringLiteral("tab_sep_png"), TabSeparator(), 1);
}

}  // namespace artgen
