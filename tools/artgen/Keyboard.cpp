/*
 * Draws the keyboard picture and its backing panel, writes the two key position maps as XML, and
 * registers all of them with the art catalogue. Key names, legends and pixel rectangles come from
 * the layout's key list, indexed by position; the first kLitKeys positions get an accent underglow
 * and are the only ones in the lit-key map. AddKeyboardArt first checks the key list against the
 * key table and returns a message without adding anything when they disagree.
 */
#include "KeyboardLayout.h"
#include "Painting.h"
#include "Palette.h"
#include "Pictures.h"

#include "cli/KeyPositions.h"
#include "macro/KeyTable.h"

#include <QFontMetricsF>

namespace artgen {

namespace {

using namespace palette;

// Each cell of the keyboard strip draws every cap in one of these states.
enum KeyState { kNormal, kHover, kChecked, kDisabled };

// The face of a cap is one flat colour: the key map combines the states'
// pixels by bitwise OR, which turns gradients into bands.
struct CapLook {
    // bodyTop and bodyBottom make the cap's gradient, edge and edgeWidth its outline, face its top
    // and legend the text colour.
    QColor bodyTop, bodyBottom, edge, face, legend;
    qreal edgeWidth;
};

// Any state other than hover, checked and disabled, including kNormal, gets the normal look.
CapLook LookOf(int state) {
    switch (state) {
        case kHover:
            return {QColor(0x3A, 0xB0, 0xE0), QColor(0x15, 0x6E, 0x9A), QColor(0x9B, 0xE8, 0xFF),
                    QColor(0x22, 0x92, 0xC2), QColor(0xFF, 0xFF, 0xFF), 1.0};
        case kChecked:
            return {QColor(0x17, 0x60, 0x7E), QColor(0x0E, 0x3F, 0x55), kAccent, QColor(0x18, 0x68, 0x8A),
                    QColor(0xFF, 0xFF, 0xFF), 1.5};
        case kDisabled:
            return {QColor(0x1B, 0x1E, 0x24), QColor(0x18, 0x1B, 0x20), QColor(0x24, 0x28, 0x2F),
                    QColor(0x1C, 0x1F, 0x25), kMuted, 1.0};
        default:
            return {QColor(0x2B, 0x31, 0x3C), QColor(0x1E, 0x23, 0x2B), QColor(0x36, 0x3D, 0x4A),
                    QColor(0x2A, 0x30, 0x3A), QColor(0xC8, 0xD0, 0xDB), 1.0};
    }
}

// The largest legend that fits: narrower letters before smaller ones, and
// never below 8 pixels, where legends stop being readable.
QFont FontFor(const QString& legend, qreal room) {
    // Arrow legends (U+2190 to U+2193) start at 15, other single characters at 13, up to three
    // characters at 10 and longer ones at 9.
    const bool arrow = legend.size() == 1 && legend[0].unicode() >= 0x2190 && legend[0].unicode() <= 0x2193;
    int size = arrow ? 15 : legend.size() == 1 ? 13 : legend.size() <= 3 ? 10 : 9;
    QFont font = LegendFont(size);
    // Each pass narrows the stretch by 5 down to 75, then drops one size and starts again at 100;
    // at size 8 and stretch 75 it stops and returns that font even if the legend still overflows.
    // Backspace, on a 60-pixel cap, is measured against 55 pixels starting at size 9.
    for (int stretch = 100; QFontMetricsF(font).horizontalAdvance(legend) > room;) {
        if (stretch > 75) {
            stretch -= 5;
        } else if (size > 8) {
            --size;
            stretch = 100;
        } else {
            break;
        }
        font = LegendFont(size);
        font.setStretch(stretch);
    }
    return font;
}

// The plate is PlateRect moved into the strip cell. Except when disabled it gets an accent glow
// under its bottom edge, inset 60 pixels on each side and reaching 12 pixels below it.
void DrawPlate(QPainter& painter, const QRectF& origin, int state) {
    const PixelRect p = PlateRect();
    const QRectF plate = QRectF(p.x, p.y, p.w, p.h).translated(origin.topLeft());
    if (state != kDisabled)
        Glow(painter, QRectF(plate.left() + 60, plate.bottom() - 10, plate.width() - 120, 22), WithAlpha(kAccent, 70));
    const bool dim = state == kDisabled;
    RoundBox(painter, plate, 12,
             VerticalGradient(plate, dim ? QColor(0x15, 0x17, 0x1B) : QColor(0x1A, 0x1E, 0x25),
                              dim ? QColor(0x10, 0x12, 0x15) : QColor(0x12, 0x15, 0x19)),
             dim ? QColor(0x1E, 0x22, 0x28) : QColor(0x2A, 0x30, 0x3A));
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, dim ? 6 : 14), 1));
    // A faint highlight just inside the top edge, inset 12 pixels to match the corner radius so it
    // stays on the straight part.
    painter.drawLine(QPointF(plate.left() + 12, plate.top() + 1.5), QPointF(plate.right() - 12, plate.top() + 1.5));
    painter.restore();
}

void DrawCap(QPainter& painter, const QRectF& cap, const QString& legend, int state, bool lit) {
    const CapLook look = LookOf(state);
    // Lit keys get their glow and underline only in the normal state; in the other states every
    // cap looks alike.
    if (state == kNormal && lit)
        Glow(painter, QRectF(cap.left() - 2, cap.bottom() - 7, cap.width() + 4, 12), WithAlpha(kAccent, 60));
    RoundBox(painter, cap, 4.5, VerticalGradient(cap, look.bodyTop, look.bodyBottom), look.edge, look.edgeWidth);
    // The face is inset 3 on each side, 2 at the top and 5 at the bottom, leaving a thicker front
    // lip of the body's gradient.
    const QRectF face = cap.adjusted(3, 2, -3, -5);
    RoundBox(painter, face, 3, look.face, Qt::transparent);
    if (state == kNormal && lit) {
        painter.save();
        painter.setPen(QPen(WithAlpha(kAccent, 110), 1.2));
        painter.drawLine(QPointF(cap.left() + 5, cap.bottom() - 1.2), QPointF(cap.right() - 5, cap.bottom() - 1.2));
        painter.restore();
    }
    // An empty legend, as on the space bar, draws the cap only.
    if (legend.isEmpty()) return;
    painter.save();
    painter.setFont(FontFor(legend, cap.width() - 5));
    painter.setPen(look.legend);
    // The text box spans the whole cap width but only the face height, centring the legend over
    // the face; the font is fitted to 5 pixels less than the cap width.
    painter.drawText(QRectF(cap.left(), face.top(), cap.width(), face.height()), Qt::AlignCenter, legend);
    painter.restore();
}

// Every strip cell draws the plate, then each key in list order at its KeyRect moved by the cell's
// corner; a key is lit when its position is below kLitKeys.
QImage KeyboardPicture() {
    const auto keys = KeyboardKeys();
    return StateStrip(QSize(kKeyboardWidth, kKeyboardHeight), kKeyboardStates,
                      [&](QPainter& painter, const QRectF& cell, int state) {
                          DrawPlate(painter, cell, state);
                          for (std::size_t position = 0; position < keys.size(); ++position) {
                              const PixelRect r = KeyRect(position);
                              DrawCap(painter, QRectF(r.x, r.y, r.w, r.h).translated(cell.topLeft()),
                                      QString::fromUtf8(keys[position].legend), state, position < kLitKeys);
                          }
                      });
}

QImage KeyboardPanel() {
    // A single 800 x 300 cell; the glow rectangle extends 20 pixels past the cell's bottom.
    return StateStrip(QSize(800, 300), 1, [](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, 14, VerticalGradient(cell, QColor(0x17, 0x1B, 0x22), QColor(0x12, 0x15, 0x1A)),
                 QColor(0x25, 0x2B, 0x35));
        Glow(painter, cell.adjusted(80, 40, -80, 20), WithAlpha(kAccent, 22));
    });
}

// The key code of a named key: its first row in the key table; -1 without one.
int DeviceCodeOf(const std::wstring& name) {
    for (const KeyEntry& entry : KeyTableEntries())
        if (name == entry.name) return entry.deviceCode;
    return -1;
}

// Builds name="value" with a leading space so attributes can be appended one after another; the
// value is inserted as given, so CoordinatesFile escapes the key name itself.
QByteArray Attribute(const char* name, const QByteArray& value) {
    return QByteArray(" ") + name + "=\"" + value + "\"";
}

// Writes one key element for each of the first count positions, so count must not exceed the
// number of keys. id counts from 1 and index from 0, value is the device code or -1, bground and
// fground are fixed at 0, and rect is x,y,w,h in pixels: position 0, Fn, gives id="1" index="0"
// rect="614,28,28,28".
QByteArray CoordinatesFile(std::size_t count) {
    const auto keys = KeyboardKeys();
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<positions>\n";
    for (std::size_t position = 0; position < count; ++position) {
        const KeySpec& key = keys[position];
        const PixelRect r = KeyRect(position);
        const std::wstring name = key.name;
        xml += "  <key" + Attribute("id", QByteArray::number(static_cast<int>(position) + 1)) +
               Attribute("name", QString::fromStdWString(name).toHtmlEscaped().toUtf8()) +
               Attribute("value", QByteArray::number(DeviceCodeOf(name))) +
               Attribute("index", QByteArray::number(static_cast<int>(position))) + Attribute("bground", "0") +
               Attribute("fground", "0") +
               Attribute("rect", QStringLiteral("%1,%2,%3,%4").arg(r.x).arg(r.y).arg(r.w).arg(r.h).toUtf8()) +
               "/>\n";
    }
    return xml + "</positions>\n";
}

// The description must name every position as the key table does, and give
// positions the table leaves unnamed names no key has.
QString CheckAgainstKeyTable() {
    const auto keys = KeyboardKeys();
    for (std::size_t position = 0; position < keys.size(); ++position) {
        const std::wstring tableName = KeyPositionName(static_cast<uint32_t>(position));
        const std::wstring ourName = keys[position].name;
        // Only the first disagreement is reported; an empty message means every position agrees.
        if (!tableName.empty() && tableName != ourName)
            return QStringLiteral("position %1 is \"%2\" in the key table but \"%3\" in the keyboard description")
                .arg(position)
                .arg(QString::fromStdWString(tableName), QString::fromStdWString(ourName));
        // For a position the table leaves unnamed, FindKeyPosition finding our name means that
        // name already belongs to another position.
        if (tableName.empty() && FindKeyPosition(ourName))
            return QStringLiteral("position %1 takes the name of another key").arg(position);
    }
    return {};
}

}  // namespace

// Returns an error message and adds nothing when the key list disagrees with the key table;
// otherwise registers the picture, the panel and both maps and returns an empty string.
QString AddKeyboardArt(ArtCatalog& art) {
    if (QString error = CheckAgainstKeyTable(); !error.isEmpty()) return error;
    art.AddSkinned(QStringLiteral("skin_keyboard"), QStringLiteral("main"), QStringLiteral("img_keboard_demo_png"),
                   KeyboardPicture(), kKeyboardStates);
    art.AddSkinned(QStringLiteral("skin_keyboard_bg"), QStringLiteral("main"), QStringLiteral("img_keyboard_bg_png"),
                   KeyboardPanel(), 1, QStringLiteral("24,24,24,24"));
    // The macro map lists all kKeyPositions keys, the lit-key map only the first kLitKeys of them.
    art.AddText(QStringLiteral("keymap_macro.xml"), CoordinatesFile(kKeyPositions));
    art.AddText(QStringLiteral("keymap_led.xml"), CoordinatesFile(kLitKeys));
    return {};
}

}  // namespace artgen
