// Drawing helpers shared by the pictures: strips of states, rounded shapes,
// soft glows and the legend font.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>

namespace artgen {

// Draws one picture of states cells of size cell side by side; paint is
// called once per state with the cell's rectangle.
using StatePainter = std::function<void(QPainter& painter, const QRectF& cell, int state)>;
QImage StateStrip(QSize cell, int states, const StatePainter& paint);

// Fills a rounded rectangle and strokes its edge (a transparent line draws none).
void RoundBox(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& fill, const QColor& line,
              qreal lineWidth = 1.0);

// A vertical gradient from top to bottom over rect.
QBrush VerticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom);

// A soft round glow of color centred in rect, fading to nothing at its edge.
void Glow(QPainter& painter, const QRectF& rect, const QColor& color);

// The legend font: DejaVu Sans at a pixel size.
QFont LegendFont(int pixelSize, bool bold = false);

// Makes DejaVu Sans available to the fonts above; false when its file is missing.
bool LoadFonts();

}  // namespace artgen
