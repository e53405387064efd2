/*
 * Helpers that every picture draws with through a QPainter. StateStrip makes one transparent image
 * with a cell per state and hands each cell to a caller's paint function, which can then use
 * RoundBox, VerticalGradient, Glow and LegendFont. LoadFonts must run before LegendFont's family
 * can be found.
 */
#include "Painting.h"

#include <QFontDatabase>
#include <QRadialGradient>

namespace artgen {

namespace {

QImage BlankImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void PreparePainter(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

}  // namespace

// For a 40x20 cell and 4 states the image is 160x20, and state 2 draws in x 80-120. The clip and
// save/restore keep each state's drawing and painter settings out of the next cell.
QImage StateStrip(QSize cell, int states, const StatePainter& paint) {
    QImage image = BlankImage(cell.width() * states, cell.height());
    QPainter painter(&image);
    PreparePainter(painter);
    for (int state = 0; state < states; ++state) {
        const QRectF box(state * cell.width(), 0, cell.width(), cell.height());
        painter.save();
        painter.setClipRect(box);
        paint(painter, box, state);
        painter.restore();
    }
    return image;
}

void RoundBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& line,
              qreal lineWidth) {
    painter.save();
    if (line.alpha() == 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, radius, radius);
    } else {
        // Keep the stroke inside rect so neighbouring cells stay clean.
        const qreal half = lineWidth / 2;
        painter.setPen(QPen(line, lineWidth));
        painter.setBrush(fill);
        // Insetting by half the pen width puts the stroke's outer edge on rect; with lineWidth 2
        // the rect shrinks 1 pixel per side and the radius by 1.
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    }
    painter.restore();
}

QBrush VerticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

void Glow(QPainter& painter, const QRectF& rect, const QColor& color) {
    // In the shape's own box, so a wide rect gives an oval glow.
    QRadialGradient gradient(0.5, 0.5, 0.5);
    // The centre and radius of 0.5 are fractions of the ellipse's bounding box, so the fade
    // reaches clear at its edge.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, clear);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(rect);
    painter.restore();
}

QFont LegendFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

bool LoadFonts() {
    const int book = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    // Succeeds when the regular face loads or the family is already installed; a failed bold file
    // is not reported.
    return book >= 0 || QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"));
}

}  // namespace artgen
