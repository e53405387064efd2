/*
 * Runs one colour-panel layout: it finds its pad, preview, red, green and blue edits and the
 * preset radios inside one container, and turns a pad click or a newly checked radio into a
 * colour. Both paths end in Show, which updates whichever controls were found and then passes the
 * colour to the listener. Pad pixels arrive with blue in byte 0 and are reordered into the
 * program's red-first layout before they are shown.
 */
#include "page/ColorPanel.h"

#include "ui/SSkin.h"

#include <array>

using namespace SOUI;

namespace {

// The automatic radio's id; Init recognises that radio by it, and its preset colour 0 means no
// colour.
constexpr int kAutoRadioId = 65633;

// Pairs a radio id with its colour in the program's byte order, red in byte 0.
struct Preset {
    int id;
    uint32_t color;
};

// The automatic radio and the eight presets, by the radios' ids.
constexpr std::array<Preset, 9> kPresets{{
    {kAutoRadioId, 0x00000000},  // no colour
    {65634, 0xFF000000},         // black
    {65635, 0xFF0000FF},         // red
    {65636, 0xFF00FF00},         // green
    {65637, 0xFFFF0000},         // blue
    {65638, 0xFF00FFFF},         // yellow
    {65639, 0xFFFF00FF},         // magenta
    {65640, 0xFFFFFF00},         // cyan
    {65641, 0xFFFFFFFF},         // white
}};

// Names looked up inside the container; which colour a radio gives comes from its id, not from its
// place in this list.
constexpr const char* kRadioNames[] = {"radio_color_panel_auto",    "radio_color_panel_defcol0",
                                       "radio_color_panel_defcol1", "radio_color_panel_defcol2",
                                       "radio_color_panel_defcol3", "radio_color_panel_defcol4",
                                       "radio_color_panel_defcol5", "radio_color_panel_defcol6",
                                       "radio_color_panel_defcol7"};

}  // namespace

// A linear search over the nine entries; the automatic radio's id also returns true, with colour
// 0.
bool ColorPanel::PresetColor(int id, uint32_t& color) {
    for (const Preset& preset : kPresets) {
        if (preset.id == id) {
            color = preset.color;
            return true;
        }
    }
    return false;
}

// A null container leaves every control null; controls not found stay null and Show skips them,
// and radios not found are not subscribed.
void ColorPanel::Init(SWindow* container) {
    if (!container) return;
    pad_ = container->FindChildByName2<SSImage>(QStringLiteral("color_panel_pad"));
    if (pad_) pad_->SetFuncProxy(std::make_unique<SSImage::FuncProxy<ColorPanel>>(this, &ColorPanel::OnPad));
    preview_ = container->FindChildByName2<SWindow>(QStringLiteral("color_panel_preview"));
    red_ = container->FindChildByName2<SEdit>(QStringLiteral("color_panel_r"));
    green_ = container->FindChildByName2<SEdit>(QStringLiteral("color_panel_g"));
    blue_ = container->FindChildByName2<SEdit>(QStringLiteral("color_panel_b"));
    for (const char* name : kRadioNames) {
        auto* radio = container->FindChildByName2<SRadioBox>(QString::fromLatin1(name));
        if (!radio) continue;
        if (radio->GetID() == kAutoRadioId) autoRadio_ = radio;
        radio->GetEventSet()->SubscribeEvent(EventSwndStateChanged::EventID,
                                             [this](EventArgs* args) { return OnRadioState(args); });
    }
}

bool ColorPanel::OnEvent(EventArgs*) { return false; }

bool ColorPanel::OnRadioState(EventArgs* args) {
    const auto* changed = static_cast<EventSwndStateChanged*>(args);
    // Only a change into the checked state counts, so the radio that loses its check in the same
    // click shows nothing; false lets the event go on to other handlers.
    const bool nowChecked = (changed->dwNewState & WndState_Check) && !(changed->dwOldState & WndState_Check);
    uint32_t color = 0;
    if (!nowChecked || !PresetColor(args->idFrom, color)) return false;
    // The channels come from the preset itself: red 0xFF0000FF gives 255, 0, 0.
    Show(color, static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
         static_cast<int>((color >> 16) & 0xFF));
    return false;
}

void ColorPanel::OnPad(uintptr_t, int, int, uint32_t* pixel) {
    // The pad gives blue in byte 0; the program's colours have red there.
    const uint32_t p = pixel ? *pixel : 0;
    // Bytes 0 and 2 are swapped, alpha and green kept: pixel 0xFF112233 gives colour 0xFF332211,
    // shown as red 17, green 34, blue 51; a null pixel shows 0, no colour.
    const uint32_t color = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16) | (p & 0xFF000000);
    Show(color, static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

void ColorPanel::Show(uint32_t color, int red, int green, int blue) {
    if (preview_) preview_->SetBackgroundColor(ColorFromRgba(color));
    if (red_) red_->SetWindowText(QString::number(red));
    if (green_) green_->SetWindowText(QString::number(green));
    if (blue_) blue_->SetWindowText(QString::number(blue));
    // The listener hears every pick, including one equal to the colour already shown.
    if (listener_) listener_->OnColor(color);
}
