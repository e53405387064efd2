/*
 * Draws each Glyph as vector strokes designed on a 24-unit square grid. DrawGlyph maps that grid
 * onto the caller's box with one translate and scale, sets a round-capped 2-unit pen in the ink,
 * and lets each case draw with small helpers that take grid units. Helpers that change pen, brush
 * or transform save and restore the painter, so the next stroke of the same glyph is unaffected.
 * Cases that change the pen, brush or composition mode themselves rely on the final restore in
 * DrawGlyph to hand the painter back unchanged.
 */
#include "Glyphs.h"

#include "Painting.h"
#include "Palette.h"

#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace artgen {

namespace {

// Glyphs are designed on a 24 x 24 grid with 2-unit strokes.
constexpr qreal kGrid = 24.0;

// Strokes an open path through the points in order with whatever pen the painter holds; nothing is
// closed or filled, so a two-point list is a plain segment.
void Line(QPainter& p, std::initializer_list<QPointF> points) {
    p.drawPolyline(QPolygonF(QList<QPointF>(points)));
}

// A filled circle with no outline, so its radius is exact rather than growing by half a stroke
// width; save and restore keep the glyph's pen and empty brush for the strokes that follow.
void Dot(QPainter& p, QPointF centre, qreal radius, const QColor& ink) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

// Draws text centred in a box given in grid units, with the world transform removed while it
// draws; bold is the default.
void Letter(QPainter& p, const QRectF& box, const QString& text, qreal size, const QColor& ink, bool bold = true) {
    p.save();
    // Text is placed in real pixels: scaled text hints badly.
    const QTransform grid = p.worldTransform();
    p.resetTransform();
    const QRectF target = grid.mapRect(box);
    // The size is given in grid units and converted with the horizontal scale only: in a 32-pixel
    // box the scale is 32/24, so 13 becomes lround(17.33) = 17.
    p.setFont(LegendFont(static_cast<int>(std::lround(size * grid.m11())), bold));
    p.setPen(ink);
    p.drawText(target, Qt::AlignCenter, text);
    p.restore();
}

// Draws an arrow pointing up about the grid centre, then turned by the rotation; Qt rotates
// clockwise on screen, so 90 points right, 180 down and 270 left. The shaft runs 7 units either
// side of the centre and the head meets its top end.
void Arrow(QPainter& p, qreal angleDegrees) {
    p.save();
    p.translate(12, 12);
    p.rotate(angleDegrees);
    Line(p, {{0, 7}, {0, -7}});
    Line(p, {{-6, -1}, {0, -7}, {6, -1}});
    p.restore();
}

// A circular arrow with its gap at the top; the head sits on the upper left
// and points right, the way a clockwise turn moves there.
void Turn(QPainter& p, const QColor& ink, bool mirrored) {
    p.save();
    // Mirroring flips x about the grid's centre line: translating by the full 24 and scaling by -1
    // maps x to 24 - x, which turns the clockwise arrow into the anticlockwise one.
    if (mirrored) {
        p.translate(kGrid, 0);
        p.scale(-1, 1);
    }
    // Qt measures arc angles anticlockwise from three o'clock, so a negative sweep runs clockwise:
    // starting at 55 degrees and sweeping -285 ends at -230, the same place as 130 degrees,
    // leaving a 75-degree gap across the top of a circle centred at (12, 13).
    constexpr qreal radius = 7.5, start = 55, sweep = -285;
    const QRectF circle(12 - radius, 13 - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(circle, start);
    arc.arcTo(circle, start, sweep);
    p.drawPath(arc);
    // For an arc point (cx + r cos a, cy - r sin a) in Qt's y-down coordinates, moving to smaller
    // a heads along (sin a, cos a), the clockwise direction used below; at 130 degrees that is
    // about (0.77, -0.64), rightwards and upwards.
    const qreal end = (start + sweep) * std::numbers::pi / 180.0;
    const QPointF tip = arc.currentPosition();
    const QPointF along(std::sin(end), std::cos(end));  // direction of a clockwise turn at the end
    const QPointF across(along.y(), -along.x());
    // A triangle whose point lies 4.5 units ahead of the arc's end and whose base sits 1 unit
    // behind it, 8.4 units wide, so the head covers the stroke's rounded end.
    const QPolygonF head{tip + along * 4.5, tip - along * 1.0 + across * 4.2, tip - along * 1.0 - across * 4.2};
    // A thin round-joined outline in the ink softens the head's corners; pen and brush go back to
    // the caller's with the restore.
    p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink);
    p.drawPolygon(head);
    p.restore();
}

// A key cap outline with the current pen and brush; it stays hollow because DrawGlyph starts every
// glyph with an empty brush.
void Cap(QPainter& p, const QRectF& rect) { p.drawRoundedRect(rect, 2.5, 2.5); }

}  // namespace

// Maps the 24-unit grid onto box: a 16-pixel box gives a scale of 16/24, so the 2-unit pen strokes
// about 1.33 pixels. Width and height scale separately, so a non-square box stretches the glyph.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& ink) {
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / kGrid, box.height() / kGrid);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Each case draws in grid coordinates; a pen, brush or composition mode a case sets lasts only
    // until the restore at the end.
    switch (glyph) {
        case Glyph::Plus:
            Line(p, {{12, 5}, {12, 19}});
            Line(p, {{5, 12}, {19, 12}});
            break;
        case Glyph::Trash:
            Line(p, {{4, 7}, {20, 7}});
            Line(p, {{9.5, 7}, {9.5, 4.5}, {14.5, 4.5}, {14.5, 7}});
            Line(p, {{6.5, 7}, {7.5, 19.5}, {16.5, 19.5}, {17.5, 7}});
            Line(p, {{10.5, 10.5}, {10.5, 16}});
            Line(p, {{13.5, 10.5}, {13.5, 16}});
            break;
        case Glyph::ArrowUp: Arrow(p, 0); break;
        case Glyph::ArrowRight: Arrow(p, 90); break;
        case Glyph::ArrowDown: Arrow(p, 180); break;
        case Glyph::ArrowLeft: Arrow(p, 270); break;
        case Glyph::Check: Line(p, {{5, 12.5}, {10, 17.5}, {19, 7}}); break;
        case Glyph::Cross:
            Line(p, {{6.5, 6.5}, {17.5, 17.5}});
            Line(p, {{17.5, 6.5}, {6.5, 17.5}});
            break;
        case Glyph::Crosshair:
            // A ring of radius 6.5 with four ticks reaching in from 2.5 units off each edge, and a
            // filled centre dot.
            p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
            Line(p, {{12, 2.5}, {12, 6}});
            Line(p, {{12, 18}, {12, 21.5}});
            Line(p, {{2.5, 12}, {6, 12}});
            Line(p, {{18, 12}, {21.5, 12}});
            Dot(p, {12, 12}, 2, ink);
            break;
        case Glyph::Import:
            Line(p, {{4, 14}, {4, 19.5}, {20, 19.5}, {20, 14}});
            Line(p, {{12, 3.5}, {12, 14.5}});
            Line(p, {{7.5, 10}, {12, 14.5}, {16.5, 10}});
            break;
        case Glyph::Export:
            Line(p, {{4, 14}, {4, 19.5}, {20, 19.5}, {20, 14}});
            Line(p, {{12, 14.5}, {12, 3.5}});
            Line(p, {{7.5, 8}, {12, 3.5}, {16.5, 8}});
            break;
        case Glyph::Eraser:
            // The empty brush leaves the five-sided body an outline, split by the diagonal stroke,
            // with a base line extending to the right.
            p.drawPolygon(QPolygonF{QPointF(13.5, 4), QPointF(20.5, 11), QPointF(12, 19.5), QPointF(8, 19.5),
                                    QPointF(4, 15.5)});
            Line(p, {{9, 8.5}, {16, 15.5}});
            Line(p, {{12, 19.5}, {20.5, 19.5}});
            break;
        case Glyph::RecordDot:
            // A thinner ring of radius 8.5 around a filled dot of radius 5.
            p.setPen(QPen(ink, 1.5));
            p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
            Dot(p, {12, 12}, 5, ink);
            break;
        case Glyph::Dots:
            Dot(p, {5.5, 12}, 2, ink);
            Dot(p, {12, 12}, 2, ink);
            Dot(p, {18.5, 12}, 2, ink);
            break;
        case Glyph::Minimize: Line(p, {{7, 12.5}, {17, 12.5}}); break;
        case Glyph::Maximize:
            // Window buttons use a 1.5 pen, thinner than the other glyphs.
            p.setPen(QPen(ink, 1.5));
            p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5);
            break;
        case Glyph::Restore:
            p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawRoundedRect(QRectF(6.5, 9.5, 8, 8), 1.2, 1.2);
            // The rounded square is the front window; this polyline is the back one, drawn only
            // where the front does not cover it, its ends meeting the front's top and right edges.
            Line(p, {{9.5, 9.5}, {9.5, 6.5}, {17.5, 6.5}, {17.5, 14.5}, {14.5, 14.5}});
            break;
        case Glyph::Close:
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
            Line(p, {{7.5, 7.5}, {16.5, 16.5}});
            Line(p, {{16.5, 7.5}, {7.5, 16.5}});
            break;
        case Glyph::Info:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            Dot(p, {12, 7.5}, 1.4, ink);
            Line(p, {{12, 11}, {12, 17}});
            break;
        case Glyph::Question:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            // The question mark is text, centred in the circle's inner 18-unit box.
            Letter(p, QRectF(3, 3, 18, 18), QStringLiteral("?"), 13, ink);
            break;
        case Glyph::Warning:
            p.drawPolygon(QPolygonF{QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)});
            Line(p, {{12, 9.5}, {12, 14}});
            Dot(p, {12, 17.2}, 1.3, ink);
            break;
        case Glyph::Error:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            Line(p, {{8.5, 8.5}, {15.5, 15.5}});
            Line(p, {{15.5, 8.5}, {8.5, 15.5}});
            break;
        case Glyph::Keyboard:
            p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawRoundedRect(QRectF(2.5, 6, 19, 12.5), 2, 2);
            // Two rows of five key dots, 3 units apart at x = 6, 9, 12, 15 and 18, above a space
            // bar line.
            for (int column = 0; column < 5; ++column) {
                Dot(p, {6.0 + column * 3.0, 9.6}, 0.95, ink);
                Dot(p, {6.0 + column * 3.0, 12.4}, 0.95, ink);
            }
            Line(p, {{8, 15.3}, {16, 15.3}});
            break;
        case Glyph::Macro:
            Line(p, {{4, 6}, {14, 6}});
            Line(p, {{4, 11}, {11, 11}});
            Line(p, {{4, 16}, {9, 16}});
            // The triangle is filled with the ink and outlined with a 1.2 pen whose round joins
            // soften its corners.
            p.setBrush(ink);
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolygon(QPolygonF{QPointF(14, 11), QPointF(14, 20.5), QPointF(21, 15.75)});
            break;
        case Glyph::Rgb: {
            p.setPen(Qt::NoPen);
            // Plus composition adds the three discs' colours where they overlap, so overlaps
            // brighten; this glyph ignores ink and uses its own three colours at alpha 210.
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            const QColor colours[3] = {QColor(0xFF, 0x45, 0x60), QColor(0x3D, 0xE0, 0x7A), QColor(0x3C, 0x8C, 0xFF)};
            const QPointF centres[3] = {{12, 8.5}, {8, 15}, {16, 15}};
            for (int i = 0; i < 3; ++i) {
                p.setBrush(palette::WithAlpha(colours[i], 210));
                p.drawEllipse(centres[i], 6, 6);
            }
            break;
        }
        case Glyph::SingleKey:
            Cap(p, QRectF(4, 4, 16, 16));
            Letter(p, QRectF(4, 4, 16, 15), QStringLiteral("A"), 10, ink);
            break;
        case Glyph::FunctionKey:
            Cap(p, QRectF(3, 4, 18, 16));
            Letter(p, QRectF(3, 4, 18, 15), QStringLiteral("Fn"), 8.5, ink);
            break;
        case Glyph::Combination: {
            // Two keys pressed together: one cap in front of another.
            const QRectF back(9, 3, 12.5, 11.5), front(2.5, 9.5, 12.5, 11.5);
            // The back cap is clipped to the whole grid minus the front cap grown by 1.5 units, so
            // its outline stops short with a gap around the front cap instead of crossing it.
            QPainterPath hidden;
            hidden.addRect(QRectF(0, 0, kGrid, kGrid));
            QPainterPath frontArea;
            frontArea.addRoundedRect(front.adjusted(-1.5, -1.5, 1.5, 1.5), 3.5, 3.5);
            p.save();
            p.setClipPath(hidden.subtracted(frontArea));
            Cap(p, back);
            // Restoring drops the clip before the front cap is drawn whole.
            p.restore();
            Cap(p, front);
            // A plus sign centred on the front cap: 2.5 + 12.5 / 2 = 8.75 across and 9.5 + 11.5 /
            // 2 = 15.25 down.
            Line(p, {{8.75, 12.5}, {8.75, 18}});
            Line(p, {{6, 15.25}, {11.5, 15.25}});
            break;
        }
        case Glyph::KeyLight:
            Cap(p, QRectF(5.5, 10, 13, 10.5));
            // Three short rays fan out above the cap.
            Line(p, {{12, 2.5}, {12, 6}});
            Line(p, {{4.5, 4.5}, {6.8, 7}});
            Line(p, {{19.5, 4.5}, {17.2, 7}});
            break;
        case Glyph::SideLight:
            // The filled bar needs the ink brush; clearing it afterwards returns to the
            // outline-only state of the strokes that follow.
            p.setBrush(ink);
            p.drawRoundedRect(QRectF(3, 15.5, 18, 3.5), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            Line(p, {{6, 9}, {6, 12}});
            Line(p, {{12, 7}, {12, 12}});
            Line(p, {{18, 9}, {18, 12}});
            break;
        // Both turns share one drawing; the anticlockwise one is its mirror image.
        case Glyph::Clockwise: Turn(p, ink, false); break;
        case Glyph::Anticlockwise: Turn(p, ink, true); break;
        case Glyph::Chevron: Line(p, {{7, 10}, {12, 15}, {17, 10}}); break;
    }
    p.restore();
}

}  // namespace artgen
