// The small line drawings of icons and buttons, each drawn into a square box
// with one ink colour (the RGB glyph keeps its own three colours).
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace artgen {

enum class Glyph {
    Plus, Trash, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Check, Cross, Crosshair, Import, Export, Eraser,
    RecordDot, Dots, Minimize, Maximize, Restore, Close, Info, Question, Warning, Error, Keyboard, Macro, Rgb,
    SingleKey, FunctionKey, Combination, KeyLight, SideLight, Clockwise, Anticlockwise, Chevron,
};

void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink);

}  // namespace artgen
