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
    return StateStrip(size, 1, [&](QPainter& painter, const QRectF& cell, int) {
        painter.fillRect(cell, VerticalGradient(cell, QColor(0x13, 0x16, 0x1C), QColor(0x0F, 0x11, 0x15)));
        Glow(painter, QRectF(cell.width() * 0.15, cell.height() * 0.2, cell.width() * 0.7, cell.height() * 0.75),
             WithAlpha(kAccent, 12));
        const QRectF title(0, 0, cell.width(), titleHeight);
        painter.fillRect(title, kTitle);
        painter.fillRect(QRectF(0, titleHeight, cell.width(), 1), QColor(0x1F, 0x24, 0x2C));
        QLinearGradient hairline(0, 0, cell.width(), 0);
        hairline.setColorAt(0, WithAlpha(kAccent, 0));
        hairline.setColorAt(0.5, WithAlpha(kAccent, 150));
        hairline.setColorAt(1, WithAlpha(kAccent, 0));
        painter.fillRect(QRectF(0, 0, cell.width(), 1), hairline);
        painter.setPen(QPen(QColor(0x26, 0x2C, 0x36), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
    });
}

// A rounded panel that lies on a window.
QImage Panel(QSize size, qreal radius, const QColor& top, const QColor& bottom, const QColor& line) {
    return StateStrip(size, 1, [&](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, radius, VerticalGradient(cell, top, bottom), line);
    });
}

// The plate that shows the key being assigned: an inset with an accent bar
// on its left.
QImage KeyPlate() {
    return StateStrip(QSize(240, 48), 1, [](QPainter& painter, const QRectF& cell, int) {
        RoundBox(painter, cell, 8, QColor(0x10, 0x13, 0x17), WithAlpha(kAccent, 90));
        RoundBox(painter, QRectF(cell.left() + 4, cell.top() + 10, 3, cell.height() - 20), 1.5, kAccent,
                 Qt::transparent);
        Glow(painter, QRectF(cell.left() - 10, cell.top(), 40, cell.height()), WithAlpha(kAccent, 40));
    });
}

// The program's mark: a lit keycap on a dark tile.
void DrawLogo(QPainter& painter, const QRectF& box) {
    const qreal s = box.width();
    const QRectF tile = box.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0, QColor(0x24, 0x2C, 0x3A));
    tileFill.setColorAt(1, QColor(0x0C, 0x0F, 0x13));
    RoundBox(painter, tile, s * 0.22, tileFill, s >= 32 ? QColor(0x33, 0x3C, 0x4B) : Qt::transparent);
    const QRectF cap(box.left() + s * 0.2, box.top() + s * 0.26, s * 0.6, s * 0.5);
    Glow(painter, cap.adjusted(-s * 0.14, s * 0.08, s * 0.14, s * 0.24), WithAlpha(kAccent, 170));
    RoundBox(painter, cap, s * 0.1, VerticalGradient(cap, QColor(0x2F, 0x9F, 0xCF), QColor(0x14, 0x5C, 0x80)),
             Qt::transparent);
    const QRectF face = cap.adjusted(s * 0.07, s * 0.04, -s * 0.07, -s * 0.12);
    QLinearGradient faceFill(face.topLeft(), face.bottomRight());
    faceFill.setColorAt(0, QColor(0xB4, 0xF0, 0xFF));
    faceFill.setColorAt(1, kAccent);
    RoundBox(painter, face, s * 0.07, faceFill, Qt::transparent);
    if (s < 24) return;  // too small for a letter
    painter.save();
    painter.setFont(LegendFont(static_cast<int>(s * 0.26), true));
    painter.setPen(QColor(0x0B, 0x2A, 0x3A));
    painter.drawText(face, Qt::AlignCenter, QStringLiteral("K"));
    painter.restore();
}

QImage Logo(int size) {
    return StateStrip(QSize(size, size), 1, [](QPainter& painter, const QRectF& cell, int) { DrawLogo(painter, cell); });
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return bytes;
}

template <class T>
void Put(QByteArray& bytes, T value) {
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// An icon file holding the pictures as PNG entries, the largest first so
// that a reader taking the first picture gets the sharpest.
QByteArray IconFile(const std::vector<QImage>& pictures) {
    QByteArray header, data;
    Put<quint16>(header, 0);
    Put<quint16>(header, 1);
    Put<quint16>(header, static_cast<quint16>(pictures.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(pictures.size());
    for (const QImage& picture : pictures) {
        const QByteArray png = Png(picture);
        header.append(static_cast<char>(picture.width() >= 256 ? 0 : picture.width()));
        header.append(static_cast<char>(picture.height() >= 256 ? 0 : picture.height()));
        header.append('\0');  // no palette
        header.append('\0');
        Put<quint16>(header, 1);   // planes
        Put<quint16>(header, 32);  // bits per pixel
        Put<quint32>(header, static_cast<quint32>(png.size()));
        Put<quint32>(header, offset);
        offset += static_cast<quint32>(png.size());
        data += png;
    }
    return header + data;
}

}  // namespace

void AddBackgroundArt(ArtCatalog& art) {
    const QString main = QStringLiteral("main");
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
    art.AddSkinned(QStringLiteral("skin_main_icon"), main, QStringLiteral("table_main_icon_png"), Logo(24), 1);
    art.AddFile(QStringLiteral("icon"), QStringLiteral("ICON_LOGO"), QStringLiteral("image/logo.ico"),
                IconFile({Logo(64), Logo(16)}));
}

}  // namespace artgen
