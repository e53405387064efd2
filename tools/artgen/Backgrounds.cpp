/*
 * Draws the window and panel backgrounds, the key plate and the program's logo, each as a
 * one-state strip through StateStrip, and registers them in an ArtCatalog with their stretch
 * margins. LogoShape derives every part of the logo from one box, so DrawLogo for raster pictures
 * and LogoSvg for the scalable picture use the same proportions and colours. Png turns a picture
 * into PNG bytes. IconFile packs several of those into one icon file, and DesktopIconFiles pairs
 * hicolor paths with PNG logos at each desktop size plus the SVG.
 */
#include "Painting.h"
#include "Palette.h"
#include "Pictures.h"

#include <QBuffer>
#include <QtEndian>

namespace artgen {

namespace {

using namespace palette;

// A window: a title band over a calm dark body with a faint light in the
// middle, a hairline of accent along the top edge and a one-pixel border.
QImage WindowBackground(QSize size, int titleHeight) {
    // Paint order matters: the glow goes first so the title band and its separator cover its upper
    // part, and the hairline is painted after the band so it sits on top of it at y 0.
    return StateStrip(size, 1, [&](QPainter& painter, const QRectF& cell, int) {
        painter.fillRect(cell, VerticalGradient(cell, QColor(0x13, 0x16, 0x1C), QColor(0x0F, 0x11, 0x15)));
        Glow(painter, QRectF(cell.width() * 0.15, cell.height() * 0.2, cell.width() * 0.7, cell.height() * 0.75),
             WithAlpha(kAccent, 12));
        const QRectF title(0, 0, cell.width(), titleHeight);
        painter.fillRect(title, kTitle);
        // A one-pixel separator just under the title band; for the main window (title 48) it is
        // the row y = 48.
        painter.fillRect(QRectF(0, titleHeight, cell.width(), 1), QColor(0x1F, 0x24, 0x2C));
        // Horizontal gradient across the full width: transparent at both ends and accent at alpha
        // 150 in the middle, so the top edge fades out towards the corners.
        QLinearGradient hairline(0, 0, cell.width(), 0);
        hairline.setColorAt(0, WithAlpha(kAccent, 0));
        hairline.setColorAt(0.5, WithAlpha(kAccent, 150));
        hairline.setColorAt(1, WithAlpha(kAccent, 0));
        painter.fillRect(QRectF(0, 0, cell.width(), 1), hairline);
        painter.setPen(QPen(QColor(0x26, 0x2C, 0x36), 1));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half a pixel puts the centre of the 1-pixel pen on pixel centres, so the
        // border covers exactly the outermost ring of pixels.
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    });
}

// A rounded panel that lies on a window.
QImage Panel(QSize size, qreal radius, const QColor& top, const QColor& bottom, const QColor& line) {
    // The fill is a vertical gradient from top to bottom colour inside a rounded box of the given
    // radius, edged with line.
    return StateStrip(size, 1, [&](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, radius, VerticalGradient(cell, top, bottom), line);
    });
}

// The plate that shows the key being assigned: an inset with an accent bar
// on its left.
QImage KeyPlate() {
    // The accent bar is 3 pixels wide, 4 in from the left edge, and spans the height less 10 at
    // each end. The glow rectangle runs from 10 left of the cell to 30 right of it, so its centre
    // falls at left + 10, next to the bar.
    return StateStrip(QSize(240, 48), 1, [](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, 8, QColor(0x10, 0x13, 0x17), WithAlpha(kAccent, 90));
        RoundBox(painter, QRectF(cell.left() + 4, cell.top() + 10, 3, cell.height() - 20), 1.5, kAccent,
                 Qt::transparent);
        Glow(painter, QRectF(cell.left() - 10, cell.top(), 40, cell.height()), WithAlpha(kAccent, 40));
    });
}

// The program's mark: a lit keycap on a dark tile. Its parts, for a box of
// any size, shared by the pictures and the scalable icon.
struct LogoShape {
    // Every part scales with box.width(), so the box is expected to be square. At 64: tile (1.92,
    // 1.92, 60.16, 60.16), cap (12.8, 16.64, 38.4, 32), glow (3.84, 21.76, 56.32, 42.24) and face
    // (17.28, 19.2, 29.44, 21.76).
    explicit LogoShape(const QRectF& box)
        : size(box.width()),
          tile(box.adjusted(size * 0.03, size * 0.03, -size * 0.03, -size * 0.03)),
          cap(box.left() + size * 0.2, box.top() + size * 0.26, size * 0.6, size * 0.5),
          glow(cap.adjusted(-size * 0.14, size * 0.08, size * 0.14, size * 0.24)),
          face(cap.adjusted(size * 0.07, size * 0.04, -size * 0.07, -size * 0.12)) {}
    // Width of the box that all offsets and radii are fractions of; at 64 the radii come to 14.08,
    // 6.4 and 4.48, and the letter size to 16.
    qreal size;
    QRectF tile, cap, glow, face;
    qreal TileRadius() const { return size * 0.22; }
    qreal CapRadius() const { return size * 0.1; }
    qreal FaceRadius() const { return size * 0.07; }
    // Truncated to whole points: 24 gives 6, and 64 gives 16.
    int LetterSize() const { return static_cast<int>(size * 0.26); }
    // Logo(24) keeps the letter but drops the edge, and Logo(16) drops both.
    bool HasEdge() const { return size >= 32; }
    bool HasLetter() const { return size >= 24; }  // smaller, a letter is a smudge
};

// Shared by DrawLogo and LogoSvg so the raster and scalable marks match; change them here, not in
// either drawer.
const QColor kLogoTileTop(0x24, 0x2C, 0x3A), kLogoTileBottom(0x0C, 0x0F, 0x13), kLogoEdge(0x33, 0x3C, 0x4B);
const QColor kLogoCapTop(0x2F, 0x9F, 0xCF), kLogoCapBottom(0x14, 0x5C, 0x80);
const QColor kLogoFaceTop(0xB4, 0xF0, 0xFF), kLogoLetter(0x0B, 0x2A, 0x3A);
// Alpha of the accent glow, also used as the centre stop of the SVG radial gradient.
constexpr int kLogoGlowAlpha = 170;
const QString kLogoLetterText = QStringLiteral("K");

void DrawLogo(QPainter& painter, const QRectF& box) {
    // Parts are painted back to front: tile, glow, cap, face, then the letter. The glow extends
    // further below the cap than above it, so the cap covers its upper part and the light spills
    // mainly underneath.
    const LogoShape logo(box);
    // Diagonal gradient from the tile's top-left to its bottom-right corner.
    QLinearGradient tileFill(logo.tile.topLeft(), logo.tile.bottomRight());
    tileFill.setColorAt(0, kLogoTileTop);
    tileFill.setColorAt(1, kLogoTileBottom);
    // Below 32 pixels the edge is transparent, so only the filled tile is drawn.
    RoundBox(painter, logo.tile, logo.TileRadius(), tileFill, logo.HasEdge() ? kLogoEdge : Qt::transparent);
    Glow(painter, logo.glow, WithAlpha(kAccent, kLogoGlowAlpha));
    RoundBox(painter, logo.cap, logo.CapRadius(), VerticalGradient(logo.cap, kLogoCapTop, kLogoCapBottom),
             Qt::transparent);
    QLinearGradient faceFill(logo.face.topLeft(), logo.face.bottomRight());
    faceFill.setColorAt(0, kLogoFaceTop);
    faceFill.setColorAt(1, kAccent);
    RoundBox(painter, logo.face, logo.FaceRadius(), faceFill, Qt::transparent);
    if (!logo.HasLetter()) return;
    // save and restore keep the font and pen set for the letter from leaking into the caller's
    // painter.
    painter.save();
    painter.setFont(LegendFont(logo.LetterSize(), true));
    painter.setPen(kLogoLetter);
    // The letter is centred in the face rectangle, not in the whole logo.
    painter.drawText(logo.face, Qt::AlignCenter, kLogoLetterText);
    painter.restore();
}

QImage Logo(int size) {
    // One state, square cell of size × size, fully taken by the logo.
    return StateStrip(QSize(size, size), 1, [](QPainter& painter, const QRectF& cell, int) { DrawLogo(painter, cell); });
}

// Fixed point with two decimals, so 14.08 becomes "14.08" and 64 becomes "64.00".
QByteArray SvgNumber(qreal value) { return QByteArray::number(value, 'f', 2); }

// Builds one indented rect element. more is pasted verbatim before the closing "/>", so it must
// begin with a space, as LogoSvg's stroke attributes do.
QByteArray SvgRect(const QRectF& rect, qreal radius, const QByteArray& fill, const QByteArray& more = {}) {
    return "  <rect x=\"" + SvgNumber(rect.x()) + "\" y=\"" + SvgNumber(rect.y()) + "\" width=\"" +
           SvgNumber(rect.width()) + "\" height=\"" + SvgNumber(rect.height()) + "\" rx=\"" + SvgNumber(radius) +
           "\" fill=\"" + fill + "\"" + more + "/>\n";
}

// QColor::name() gives only #rrggbb, so alpha is carried separately in stop-opacity as a fraction
// from 0 to 1.
QByteArray SvgStop(qreal offset, const QColor& color) {
    return "      <stop offset=\"" + SvgNumber(offset) + "\" stop-color=\"" + color.name().toLatin1() +
           "\" stop-opacity=\"" + SvgNumber(color.alphaF()) + "\"/>\n";
}

// userSpaceOnUse makes x1..y2 absolute coordinates in the 64×64 viewBox, matching the
// QLinearGradient endpoints DrawLogo uses.
QByteArray SvgLinear(const char* id, const QPointF& from, const QPointF& to, const QColor& start, const QColor& end) {
    return QByteArray("    <linearGradient id=\"") + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
           SvgNumber(from.x()) + "\" y1=\"" + SvgNumber(from.y()) + "\" x2=\"" + SvgNumber(to.x()) + "\" y2=\"" +
           SvgNumber(to.y()) + "\">\n" + SvgStop(0, start) + SvgStop(1, end) + "    </linearGradient>\n";
}

// The mark as a scalable picture, drawn from the same shape as the
// pictures at 64 pixels, with its edge and its letter.
QByteArray LogoSvg() {
    // Fixed 64×64 box. Its size passes both HasEdge and HasLetter, so the SVG always has the edge
    // stroke and the letter, unlike the small raster icons.
    const LogoShape logo(QRectF(0, 0, 64, 64));
    const QColor glow = WithAlpha(kAccent, kLogoGlowAlpha);
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">\n"
                     "  <defs>\n";
    svg += SvgLinear("tile", logo.tile.topLeft(), logo.tile.bottomRight(), kLogoTileTop, kLogoTileBottom);
    // Top-left to bottom-left gives a vertical gradient, matching the VerticalGradient used for
    // the cap in DrawLogo.
    svg += SvgLinear("cap", logo.cap.topLeft(), logo.cap.bottomLeft(), kLogoCapTop, kLogoCapBottom);
    svg += SvgLinear("face", logo.face.topLeft(), logo.face.bottomRight(), kLogoFaceTop, kAccent);
    // With no attributes the radial gradient fills the ellipse's bounding box from the centre out,
    // fading from the glow colour to the same colour at alpha 0.
    svg += "    <radialGradient id=\"glow\">\n" + SvgStop(0, glow) + SvgStop(1, WithAlpha(glow, 0)) +
           "    </radialGradient>\n  </defs>\n";
    // The 1-unit stroke is centred on the rectangle's outline, so the rectangle is inset by 0.5
    // and its radius cut by 0.5 to keep the stroke inside the tile's bounds.
    svg += SvgRect(logo.tile.adjusted(0.5, 0.5, -0.5, -0.5), logo.TileRadius() - 0.5, "url(#tile)",
                   " stroke=\"" + kLogoEdge.name().toLatin1() + "\" stroke-width=\"1\"");
    // The glow is written as an ellipse filling the glow rectangle: at 64, centre (32, 42.88) with
    // radii 28.16 and 21.12.
    svg += "  <ellipse cx=\"" + SvgNumber(logo.glow.center().x()) + "\" cy=\"" + SvgNumber(logo.glow.center().y()) +
           "\" rx=\"" + SvgNumber(logo.glow.width() / 2) + "\" ry=\"" + SvgNumber(logo.glow.height() / 2) +
           "\" fill=\"url(#glow)\"/>\n";
    svg += SvgRect(logo.cap, logo.CapRadius(), "url(#cap)");
    svg += SvgRect(logo.face, logo.FaceRadius(), "url(#face)");
    // Renderers disagree on dominant-baseline; the baseline sits below the
    // centre by half the height of a capital (0.73 em in DejaVu Sans Bold).
    const qreal baseline = logo.face.center().y() + logo.LetterSize() * 0.365;
    // text-anchor middle centres the letter horizontally on the face. At 64 the baseline is 30.08
    // + 16 × 0.365 = 35.92.
    svg += "  <text x=\"" + SvgNumber(logo.face.center().x()) + "\" y=\"" + SvgNumber(baseline) +
           "\" font-family=\"DejaVu Sans, sans-serif\" font-weight=\"bold\" font-size=\"" +
           QByteArray::number(logo.LetterSize()) + "\" fill=\"" + kLogoLetter.name().toLatin1() +
           "\" text-anchor=\"middle\">" + kLogoLetterText.toLatin1() + "</text>\n";
    return svg + "</svg>\n";
}

// The QBuffer writes straight into bytes. Converting to ARGB32 first gives every picture the same
// pixel format before PNG encoding.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

// Appends value's raw bytes in little-endian order, sizeof(T) bytes long, whatever the host's byte
// order is.
template <class T>
void Put(QByteArray& bytes, T value) {
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon file holding the pictures as PNG entries, the largest first so
// that a reader taking the first picture gets the sharpest.
QByteArray IconFile(const std::vector<QImage>& pictures) {
    // The header is the icon directory: reserved 0, type 1 for icons, the entry count, then one
    // 16-byte entry per picture. Image data follows the whole header.
    QByteArray header, data;
    Put<quint16>(header, 0);
    Put<quint16>(header, 1);
    Put<quint16>(header, static_cast<quint16>(pictures.size()));
    // The first image starts after the 6-byte fixed header and all entries. For two pictures that
    // is 6 + 32 = 38, and the second then starts at 38 plus the size of the first PNG.
    quint32 offset = 6 + 16 * static_cast<quint32>(pictures.size());
    for (const QImage& picture : pictures) {
        const QByteArray png = Png(picture);
        // An entry holds width and height in one byte each, where 0 stands for 256, so sizes of
        // 256 or more are written as 0.
        header.append(static_cast<char>(picture.width() >= 256 ? 0 : picture.width()));
        header.append(static_cast<char>(picture.height() >= 256 ? 0 : picture.height()));
        header.append('\0');  // no palette
        header.append('\0');
        Put<quint16>(header, 1);   // planes
        Put<quint16>(header, 32);  // bits per pixel
        Put<quint32>(header, static_cast<quint32>(png.size()));
        Put<quint32>(header, offset);
        // Each picture's data starts where the previous one ended, in the same order as the
        // entries.
        offset += static_cast<quint32>(png.size());
        data += png;
    }
    return header + data;
}

}  // namespace

void AddBackgroundArt(ArtCatalog& art) {
    const QString main = QStringLiteral("main");
    // In the margin strings the second value is the title height plus 8 (48 → 56 here, 44 → 52
    // below); change both together.
    art.AddSkinned(QStringLiteral("skin_main_bg"), main, QStringLiteral("table_main_bg_png"),
                   WindowBackground(QSize(1100, 700), 48), 1, QStringLiteral("12,56,12,12"));
    art.AddSkinned(QStringLiteral("skin_macro_bg"), QStringLiteral("kb_macro"), QStringLiteral("bg_png"),
                   WindowBackground(QSize(720, 520), 44), 1, QStringLiteral("12,52,12,12"));
    art.AddSkinned(QStringLiteral("skin_page_bg"), main, QStringLiteral("page_bg_png"),
                   Panel(QSize(200, 200), 10, kPanel, QColor(0x16, 0x1A, 0x20), QColor(0x25, 0x2B, 0x35)), 1,
                   QStringLiteral("12,12,12,12"));
    art.AddSkinned(QStringLiteral("skin_macro_panel"), main, QStringLiteral("win_macro_bg_png"),
                   Panel(QSize(200, 200), 8, QColor(0x16, 0x19, 0x1F), QColor(0x14, 0x17, 0x1C),
                         QColor(0x23, 0x28, 0x31)),
                   1, QStringLiteral("10,10,10,10"));
    art.AddSkinned(QStringLiteral("skin_macro_keys_bg"), main, QStringLiteral("bg_macr_keys_png"), KeyPlate(), 1,
                   QStringLiteral("10,10,10,10"));
    art.AddSkinned(QStringLiteral("skin_macro_group_bg"), main, QStringLiteral("bg_macro_group_png"),
                   Panel(QSize(160, 200), 6, kInset, kInset, QColor(0x25, 0x2B, 0x35)), 1,
                   QStringLiteral("8,8,8,8"));
    art.AddSkinned(QStringLiteral("skin_macro_content_bg"), main, QStringLiteral("image_bg_macro_content_png"),
                   Panel(QSize(320, 200), 6, kInset, kInset, QColor(0x25, 0x2B, 0x35)), 1,
                   QStringLiteral("8,8,8,8"));
    // Only four arguments: this entry has no margin string.
    art.AddSkinned(QStringLiteral("skin_main_icon"), main, QStringLiteral("table_main_icon_png"), Logo(24), 1);
    // Entries are written in the order given, 64 then 16, which puts the largest first as IconFile
    // expects.
    art.AddFile(QStringLiteral("icon"), QStringLiteral("ICON_LOGO"), QStringLiteral("image/logo.ico"),
                IconFile({Logo(64), Logo(16)}));
}

std::vector<std::pair<QString, QByteArray>> DesktopIconFiles() {
    std::vector<std::pair<QString, QByteArray>> files;
    // One PNG per size in kDesktopIconSizes, at hicolor/<size>x<size>/apps/<kAppId>.png; for a
    // size of 48, "%1x%1" fills both places with 48.
    for (const int size : kDesktopIconSizes)
        files.emplace_back(QStringLiteral("hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId), Png(Logo(size)));
    // The scalable entry comes last and uses the SVG from LogoSvg, not a PNG.
    files.emplace_back(QStringLiteral("hicolor/scalable/apps/%1.svg").arg(kAppId), LogoSvg());
    return files;
}

}  // namespace artgen
