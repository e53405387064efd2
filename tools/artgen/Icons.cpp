/*
 * Renders the state strips for icon buttons, title bar buttons, message icons, function icons and
 * animated mode tabs, and registers each one with the art catalogue. Every picture goes through
 * StateStrip, whose callback receives a painter, a cell and a state index, and every glyph is
 * drawn by DrawGlyph in an inset of that cell. AddIconArt passes each strip to AddSkinned together
 * with the same state count the strip was drawn with, under fixed skin and image names.
 */
#include "Glyphs.h"
#include "Painting.h"
#include "Palette.h"
#include "Pictures.h"

#include <cmath>

namespace artgen {

namespace {

using namespace palette;

// States in strip order; the toggle buttons repeat the same four as their checked half.
enum ButtonState { kNormal, kHover, kPressed, kDisabled };
constexpr int kButtonStates = 4;
constexpr int kToggleStates = 8;  // 0-3 unchecked, 4-7 checked
// IconAnimation divides by kAnimationFrames - 1, so this must stay above 1.
constexpr int kAnimationFrames = 5;

// A 28 x 28 icon button on a tile; hoverInk is the glyph's colour under the
// mouse. With 8 states the checked half lights the glyph in checkedInk.
QImage IconButton(Glyph glyph, const QColor& hoverInk, int states = kButtonStates, const QColor& checkedInk = kAccent) {
    return StateStrip(QSize(28, 28), states, [&](QPainter& painter, const QRectF& cell, int state) {
        // With 4 states look equals state and checked stays false, so the checked branch only runs
        // for toggle strips.
        const int look = state % 4;
        const bool checked = state >= 4;
        QColor fill = kRaised, edge = kLine, ink = kTextDim;
        if (look == kHover) fill = kRaisedHover, edge = kLineHover, ink = hoverInk;
        if (look == kPressed) fill = QColor(0x1A, 0x1F, 0x26), edge = WithAlpha(hoverInk, 150), ink = hoverInk;
        if (look == kDisabled) fill = kDisabledFill, edge = kDisabledLine, ink = kMuted;
        if (checked) {
            // The checked fill keeps only the hue of checkedInk at saturation 150 and value 70,
            // giving a dark tint of any accent; pressed divides its brightness by 1.3 and hover
            // lightens the glyph by 1.25.
            const QColor shade = QColor::fromHsv(checkedInk.hue(), 150, 70);
            fill = look == kDisabled ? kDisabledFill : look == kPressed ? shade.darker(130) : shade;
            edge = look == kDisabled ? kDisabledLine : checkedInk;
            ink = look == kDisabled ? kMuted : look == kHover ? checkedInk.lighter(125) : checkedInk;
        }
        const QRectF tile = cell.adjusted(1, 1, -1, -1);
        RoundBox(painter, tile, 6, fill, edge);
        // Checked tiles glow inside a 2-pixel inset, except when disabled.
        if (checked && look != kDisabled) Glow(painter, tile.adjusted(2, 2, -2, -2), WithAlpha(checkedInk, 60));
        // A 6-pixel inset leaves a 16-pixel box on the 28-pixel cell, so the glyph grid scales by
        // 16/24.
        DrawGlyph(painter, glyph, cell.adjusted(6, 6, -6, -6), ink);
    });
}

// Title bar buttons: flat until the mouse comes; close turns red.
QImage TitleButton(Glyph glyph, bool closing) {
    // The normal state draws only the glyph with no tile; hover and pressed add a rounded backing,
    // which for the close button is red with white ink.
    return StateStrip(QSize(32, 32), kButtonStates, [=](QPainter& painter, const QRectF& cell, int state) {
        QColor ink = kTextDim;
        if (state == kHover) {
            RoundBox(painter, cell.adjusted(2, 2, -2, -2), 6, closing ? QColor(0xE0, 0x45, 0x5F) : kRaisedHover,
                     Qt::transparent);
            ink = closing ? QColor(0xFF, 0xFF, 0xFF) : kText;
        }
        if (state == kPressed) {
            RoundBox(painter, cell.adjusted(2, 2, -2, -2), 6, closing ? QColor(0xB8, 0x36, 0x4D) : kRaised,
                     Qt::transparent);
            ink = closing ? QColor(0xFF, 0xFF, 0xFF) : kAccent;
        }
        if (state == kDisabled) ink = kMuted;
        // The 8-pixel inset gives the glyph a 16-pixel box in the 32-pixel cell.
        DrawGlyph(painter, glyph, cell.adjusted(8, 8, -8, -8), ink);
    });
}

QImage MessageIcons() {
    // Cells run info, question, warning, error; glyphs and inks are looked up by state index, so
    // both arrays and the count of 4 stay in step.
    const Glyph glyphs[4] = {Glyph::Info, Glyph::Question, Glyph::Warning, Glyph::Error};
    const QColor inks[4] = {kAccent, kAccentHover, kWarning, kDanger};
    return StateStrip(QSize(32, 32), 4, [&](QPainter& painter, const QRectF& cell, int state) {
        Glow(painter, cell, WithAlpha(inks[state], 40));
        // A 2-pixel inset leaves a 28-pixel glyph, larger than the button glyphs, over a faint
        // glow of the same ink.
        DrawGlyph(painter, glyphs[state], cell.adjusted(2, 2, -2, -2), inks[state]);
    });
}

// One glyph per state, in ink.
QImage IconStrip(int size, std::initializer_list<Glyph> glyphs, const QColor& ink) {
    // The list is copied into a vector so the callback can index it by state; the number of glyphs
    // is the number of states, and each glyph fills its cell with no inset.
    const std::vector<Glyph> list(glyphs);
    return StateStrip(QSize(size, size), static_cast<int>(list.size()),
                      [&](QPainter& painter, const QRectF& cell, int state) {
                          DrawGlyph(painter, list[static_cast<std::size_t>(state)], cell, ink);
                      });
}

// Linear blend per colour channel: t = 0 gives from, t = 1 gives to and t = 0.5 the midpoint.
// Alpha is not blended, so the result is opaque.
QColor Mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// A tab icon lighting up (entering) or going out (leaving). Frame 0 of the
// entering strip and the last frame of the leaving one are the resting icon,
// so the animation starts and ends without a jump.
QImage IconAnimation(Glyph glyph, bool entering) {
    return StateStrip(QSize(24, 24), kAnimationFrames, [=](QPainter& painter, const QRectF& cell, int frame) {
        // With five frames step runs 0, 0.25, 0.5, 0.75, 1; the leaving strip runs light the other
        // way, from 1 down to 0.
        const qreal step = static_cast<qreal>(frame) / (kAnimationFrames - 1);
        const qreal light = entering ? step : 1.0 - step;
        // A frame with no light skips the glow, so the resting frame is the plain icon; at light
        // 0.5 the glow's alpha is lround(55) = 55.
        if (light > 0) {
            Glow(painter, cell, WithAlpha(kAccent, static_cast<int>(std::lround(110 * light))));
        }
        // A small lift while lighting up.
        const qreal lift = 1.5 * light;
        // The glyph rises by up to 1.5 pixels while its ink moves from the dim text colour to the
        // accent, reaching the accent at light 1.
        DrawGlyph(painter, glyph, cell.translated(0, -lift), Mix(kTextDim, kAccent, light));
    });
}

}  // namespace

// Registers every icon strip under the main skin; each call gives the skin name, the image name,
// the picture and its state count.
void AddIconArt(ArtCatalog& art) {
    const QString main = QStringLiteral("main");
    struct Button {
        const char* skin;
        const char* image;
        Glyph glyph;
        QColor hoverInk;
    };
    const Button buttons[] = {
        {"skin_add", "state_add_png", Glyph::Plus, kText},
        {"skin_del", "state_del_png", Glyph::Trash, kDanger},
        {"skin_up", "state_up_png", Glyph::ArrowUp, kText},
        {"skin_down", "state_down_png", Glyph::ArrowDown, kText},
        {"skin_ok", "state_ok_png", Glyph::Check, kOk},
        {"skin_cancel", "state_cancel_png", Glyph::Cross, kDanger},
        {"skin_import", "state_import_png", Glyph::Import, kText},
        {"skin_export", "state_export_png", Glyph::Export, kText},
        {"skin_clear", "state_clear_png", Glyph::Eraser, kText},
    };
    // Nine plain four-state buttons that differ only in glyph and hover ink.
    for (const Button& button : buttons)
        art.AddSkinned(QString::fromLatin1(button.skin), main, QString::fromLatin1(button.image),
                       IconButton(button.glyph, button.hoverInk), kButtonStates);
    // Record and capture are toggles: eight states, with the checked half lit in kRecord and
    // kAccent respectively.
    art.AddSkinned(QStringLiteral("skin_record"), main, QStringLiteral("state_record_png"),
                   IconButton(Glyph::RecordDot, kText, kToggleStates, kRecord), kToggleStates);
    art.AddSkinned(QStringLiteral("skin_capture"), main, QStringLiteral("state_capture_png"),
                   IconButton(Glyph::Crosshair, kText, kToggleStates, kAccent), kToggleStates);

    art.AddSkinned(QStringLiteral("skin_btn_more"), main, QStringLiteral("more_menu_png"),
                   TitleButton(Glyph::Dots, false), kButtonStates);
    art.AddSkinned(QStringLiteral("skin_btn_min"), main, QStringLiteral("sys_min_png"),
                   TitleButton(Glyph::Minimize, false), kButtonStates);
    art.AddSkinned(QStringLiteral("skin_btn_max"), main, QStringLiteral("sys_max_png"),
                   TitleButton(Glyph::Maximize, false), kButtonStates);
    art.AddSkinned(QStringLiteral("skin_btn_restore"), main, QStringLiteral("sys_restore_png"),
                   TitleButton(Glyph::Restore, false), kButtonStates);
    art.AddSkinned(QStringLiteral("skin_btn_close"), main, QStringLiteral("sys_close_png"),
                   TitleButton(Glyph::Close, true), kButtonStates);
    // The message strip is drawn with four cells, matching the count here.
    art.AddSkinned(QStringLiteral("skin_msg_icons"), main, QStringLiteral("msg_icons_png"), MessageIcons(), 4);

    // The function icons appear both as one two-cell strip and as single-cell images.
    art.AddSkinned(QStringLiteral("skin_func_icons"), main, QStringLiteral("func_icons_png"),
                   IconStrip(24, {Glyph::Macro, Glyph::Rgb}, kText), 2);
    art.AddSkinned(QStringLiteral("skin_func_macro"), main, QStringLiteral("ioc_func_macro_png"),
                   IconStrip(24, {Glyph::Macro}, kText), 1);
    art.AddSkinned(QStringLiteral("skin_func_rgb"), main, QStringLiteral("ioc_func_rgb_png"),
                   IconStrip(24, {Glyph::Rgb}, kText), 1);
    art.AddSkinned(QStringLiteral("skin_color_effects_icons"), main, QStringLiteral("icon_color_effects_png"),
                   IconStrip(20, {Glyph::KeyLight, Glyph::SideLight}, kText), 2);
    art.AddSkinned(QStringLiteral("skin_keyboard_icon"), main, QStringLiteral("icon_keyboard_png"),
                   IconStrip(24, {Glyph::Keyboard}, kText), 1);

    // The macro editor's four mode tabs: resting icons and their animations.
    art.AddSkinned(QStringLiteral("skin_mode_icons"), main, QStringLiteral("mode_icons_png"),
                   IconStrip(24, {Glyph::Macro, Glyph::SingleKey, Glyph::FunctionKey, Glyph::Combination}, kTextDim),
                   4);
    const std::pair<const char*, Glyph> modes[] = {
        {"macro", Glyph::Macro}, {"key", Glyph::SingleKey}, {"func", Glyph::FunctionKey}, {"comb", Glyph::Combination}};
    // Two strips per mode tab, for example skin ani_mode_macro_in with image ani_mode_macro_in_png
    // for lighting up and ani_mode_macro_out for going out, eight in all.
    for (const auto& [name, glyph] : modes) {
        for (const bool entering : {true, false}) {
            const char* way = entering ? "in" : "out";
            art.AddSkinned(QStringLiteral("ani_mode_%1_%2").arg(name, way), main,
                           QStringLiteral("ani_mode_%1_%2_png").arg(name, way), IconAnimation(glyph, entering),
                           kAnimationFrames);
        }
    }
}

}  // namespace artgen
