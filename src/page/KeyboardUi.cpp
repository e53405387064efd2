/*
 * Ties the keyboard page's controls to the shared keyboard state in both directions. Init looks up
 * the controls by name or id, subscribes the combo boxes, and registers listeners on the
 * connection, read state, mode register, mode list, profile list, custom slot, key codes, LED
 * selection and key colours; those listeners mostly copy delivered data into the controls. User
 * edits go the other way: slider and direction events change the selected mode register through
 * PublishRegister, combo choices select a profile, mode or slot, and the colour panels and key
 * maps update the LED selection or the register. The destructor clears every listener and the
 * window route.
 */
#include "page/KeyboardUi.h"

#include "keyboard/CodePage.h"
#include "shape/ShapeBase.h"

#include <cstdio>
#include <cstring>

using namespace SOUI;

namespace {

// Layout ids of the controls; OnCombo and OnEvent tell event sources apart by comparing against
// them.
constexpr int kProfileComboId = 65594;
constexpr int kModeComboId = 65596;
constexpr int kCustomSlotComboId = 65607;
constexpr int kSpeedSliderId = 65602;
constexpr int kFgBrightnessSliderId = 65604;
constexpr int kBgBrightnessSliderId = 65606;
// The four direction ids must stay consecutive and in this order: OnEvent maps an id to
// kDirectionOfRadio[id - kDirectionLeftId], and directionRadios_ is filled in the same order.
constexpr int kDirectionLeftId = 65645;
constexpr int kDirectionRightId = 65646;
constexpr int kDirectionTopId = 65647;
constexpr int kDirectionBottomId = 65648;

// The keyboard's direction codes: 0 right, 1 left, 2 top, 3 bottom.
constexpr uint8_t kDirectionOfRadio[] = {1, 0, 2, 3};  // left, right, top, bottom

// Upper bound handed to CodePageToWide with every profile or mode name.
constexpr size_t kMaxShownNameLength = 1024;
// Key colours show translucent over the picture.
constexpr uint32_t kShownColourAlpha = 0x70000000;
// A key seq that OnLedSelection takes to mean every key of the LED map.
constexpr int32_t kEveryKey = 0x7FFFFFFF;

// Converts a fixed-size, code-page encoded name field of size bytes into a QString for the combo
// boxes.
QString NameOf(const char* field, size_t size) {
    return QString::fromStdWString(CodePageToWide(field, size, kMaxShownNameLength));
}

}  // namespace

KeyboardUi::KeyboardUi() = default;

KeyboardUi::~KeyboardUi() {
    // No delivery may reach a listener of a page that is going.
    connection_.SetListener(nullptr, nullptr, false);
    state_.readState.SetListener(nullptr, nullptr, false);
    state_.selectingKeys.SetListener(nullptr, nullptr, false);
    state_.modeAttr.SetListener(nullptr, nullptr, false);
    state_.profileIndex.SetListener(nullptr, nullptr, false);
    state_.ledSel.SetListener(nullptr, nullptr, false);
    slot_.SetListener(nullptr, nullptr, false);
    keyCodes_.SetListener(nullptr, nullptr, false);
    colours_.SetListener(nullptr, nullptr, false);
    // Undoes the route that Init set up.
    RouteChangesToWindow(this, nullptr);
}

// Any control may be missing from the layout, so each pointer found here may be null and is
// checked again at every use.
void KeyboardUi::Init(SWindow* root, void* window) {
    window_ = window;
    RouteChangesToWindow(this, window);

    status_ = root->FindChildByName2<SStatic>(QStringLiteral("statever"));
    profiles_ = root->FindChildByName2<SComboBox>(QStringLiteral("kb_cmb_profile"));
    modes_ = root->FindChildByName2<SComboBox>(QStringLiteral("cmb_mainled_light_mode_normal"));
    customSlots_ = root->FindChildByName2<SComboBox>(QStringLiteral("cmb_custom_index"));
    speed_ = root->FindChildByName2<SSliderBar>(QStringLiteral("bar_mainled_speed"));
    fgBrightness_ = root->FindChildByName2<SSliderBar>(QStringLiteral("bar_mainled_fgbrightness"));
    bgBrightness_ = root->FindChildByName2<SSliderBar>(QStringLiteral("bar_mainled_bgbrightness"));
    speedParent_ = root->FindChildByName2<SWindow>(QStringLiteral("bar_mainled_speed_parent"));
    fgBrightnessParent_ = root->FindChildByName2<SWindow>(QStringLiteral("bar_mainled_fgbrightness_parent"));
    bgBrightnessParent_ = root->FindChildByName2<SWindow>(QStringLiteral("bar_mainled_bgbrightness_parent"));
    directionGroup_ = root->FindChildByName2<SWindow>(QStringLiteral("gp_mainled_direction_parent"));
    fgPanelContainer_ = root->FindChildByName2<SWindow>(QStringLiteral("win_color_panel_foreground"));
    bgPanelContainer_ = root->FindChildByName2<SWindow>(QStringLiteral("win_color_panel_background"));
    macroMap_ = root->FindChildByName2<CoordButtonImage>(QStringLiteral("cbimg_macro_record"));
    ledMap_ = root->FindChildByName2<CoordButtonImage>(QStringLiteral("cbimg_led_effect"));
    directionParent_ = root->FindChildByName2<SWindow>(QStringLiteral("wnd_dir_parent"));
    fourWayParent_ = root->FindChildByName2<SWindow>(QStringLiteral("rdo_dir_vecthorz_parent"));
    turningParent_ = root->FindChildByName2<SWindow>(QStringLiteral("rdo_dir_clock_parent"));

    // Every combo that exists routes selection changes to OnCombo.
    for (SComboBox* combo : {profiles_, modes_, customSlots_}) {
        if (combo)
            combo->GetEventSet()->SubscribeEvent(EventCBSelChange::EventID, [this](EventArgs* args) { return OnCombo(args); });
    }
    directionRadios_.clear();
    // A missing radio is still pushed as null, so index r keeps matching kDirectionOfRadio[r] and
    // the flag bits OnModes picks by position.
    for (int id : {kDirectionLeftId, kDirectionRightId, kDirectionTopId, kDirectionBottomId}) {
        SWindow* radio = root->FindChildByID2<SWindow>(id);
        if (radio) radio->SetCheck(false);
        directionRadios_.push_back(radio);
    }

    foreground_.Init(fgPanelContainer_);
    foreground_.SetListener(new ColorPanel::Listener<KeyboardUi>(this, &KeyboardUi::OnForeground));
    background_.Init(bgPanelContainer_);
    background_.SetListener(new ColorPanel::Listener<KeyboardUi>(this, &KeyboardUi::OnBackground));

    // The macro map reports only clicks and the LED map only selections; with a null click
    // handler, presses on the LED map are never consumed.
    if (macroMap_) macroMap_->SetListener(std::make_unique<ListenerProxy<KeyboardUi>>(this, nullptr, &KeyboardUi::OnMacroKey));
    if (ledMap_) ledMap_->SetListener(std::make_unique<ListenerProxy<KeyboardUi>>(this, &KeyboardUi::OnLedSelected, nullptr));

    // The lambdas keep only the arguments each handler uses and drop the rest.
    connection_.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                         int32_t) { OnConnection(data, count); }, true);
    state_.readState.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t,
                                              uint32_t, int32_t) { OnReadState(data, count); }, true);
    state_.selectingKeys.SetListener(this, [this](int32_t, const _reg_mode_t* data, uint32_t count, uint32_t,
                                                  uint32_t, uint32_t, int32_t) { OnSelectingKeys(data, count); },
                                     true);
    state_.modeAttr.SetListener(this, [this](int32_t, const _mode_attr_t* data, uint32_t count, uint32_t prevCount,
                                             uint32_t selection, uint32_t, int32_t tag) {
        OnModes(data, count, prevCount, selection, tag);
    }, true);
    state_.profileIndex.SetListener(this, [this](int32_t, const _profile_attr_t* data, uint32_t count,
                                                 uint32_t prevCount, uint32_t selection, uint32_t, int32_t) {
        OnProfiles(data, count, prevCount, selection);
    }, true);
    slot_.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t, uint32_t, int32_t) {
        OnSlot(data, count);
    }, true);
    keyCodes_.SetListener(this, [this](int32_t, const macro_code_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                       int32_t) { OnKeyCodes(); }, true);
    state_.ledSel.SetListener(this, [this](int32_t, const std::vector<CoordButtonInfo>*, uint32_t, uint32_t,
                                           uint32_t, uint32_t, int32_t) { OnLedSelection(); }, false);
    colours_.SetListener(this, [this](int32_t, const rgba_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        OnKeyColours();
    }, false);
}

// An empty delivery counts as disconnected; otherwise the first value decides.
void KeyboardUi::OnConnection(const int* data, uint32_t count) {
    const bool connected = count > 0 && data[0] != 0;
    if (status_) status_->SetWindowText(connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    std::printf("OnDataHidInserted\n");
}

// Only the three known read results change the status; any other value leaves text and tooltip as
// they were.
void KeyboardUi::OnReadState(const int* data, uint32_t count) {
    if (!status_ || count == 0) return;
    if (data[0] == kKeyboardReadIncomplete) {
        status_->SetWindowText(QStringLiteral("Not read: plug in again"));
        status_->SetToolTipText(QStringLiteral("The keyboard could not be read whole, so keylume changes nothing "
                                               "on it. Unplug it and plug it in again."));
    } else if (data[0] == kKeyboardReadLocked) {
        status_->SetWindowText(QStringLiteral("Not read: keyboard busy"));
        status_->SetToolTipText(QStringLiteral("Another program was changing the keyboard, so keylume changes "
                                               "nothing on it. When that program is done, unplug the keyboard and "
                                               "plug it in again."));
    } else if (data[0] == kKeyboardReadWhole) {
        status_->SetWindowText(QStringLiteral("Connected"));
        status_->SetToolTipText(QString());
    }
}

// Mirrors the first register into the sliders and radios. A radio is checked exactly when its
// direction code equals the register's: direction 0 checks index 1, the right radio.
void KeyboardUi::OnSelectingKeys(const _reg_mode_t* data, uint32_t count) {
    if (count == 0) return;
    const _reg_mode_t& reg = data[0];
    if (speed_) speed_->SetValue(reg.Speed());
    if (fgBrightness_) fgBrightness_->SetValue(reg.fgBrightness);
    if (bgBrightness_) bgBrightness_->SetValue(reg.bgBrightness);
    const uint8_t direction = reg.Direction();
    for (size_t r = 0; r < directionRadios_.size(); ++r) {
        if (directionRadios_[r]) directionRadios_[r]->SetCheck(kDirectionOfRadio[r] == direction);
    }
    // memcpy reads the register's leading bytes as an int for the log line without a pointer cast.
    int firstBytes = 0;
    std::memcpy(&firstBytes, &reg, sizeof firstBytes);
    std::printf("LedMainModeDataChanged:%d\n", firstBytes);
}

// The combo list is rebuilt only when the mode count changes; clearing the selection first keeps
// the old index from pointing into a list being emptied.
void KeyboardUi::OnModes(const _mode_attr_t* data, uint32_t count, uint32_t prevCount, uint32_t selection,
                         int32_t tag) {
    if (modes_ && count != prevCount) {
        modes_->SetCurSel(-1);
        modes_->ResetContent();
        for (uint32_t m = 0; m < count; ++m) modes_->AddString(NameOf(data[m].name, sizeof data[m].name));
        modes_->SetCurSel(static_cast<int>(selection));
    }
    if (count < 1) return;
    // Tag 0 re-applies the selection even when the list is unchanged; a nonzero tag leaves the
    // combo's current choice alone.
    if (modes_ && tag == 0) modes_->SetCurSel(static_cast<int>(selection));
    // A selection outside the list stops here, after the combo was updated.
    if (selection >= count) return;
    const uint16_t flags = data[selection].flags;
    // A mode with no flags disables the LED map and leaves every other control as it was.
    if (flags == 0) {
        if (ledMap_) ledMap_->EnableWindow(false);
        return;
    }
    // A per-key mode turns on selection, foreground painting and input of the LED map together,
    // and shows the custom slot combo set to the current slot.
    const bool perKey = flags & kModePerKey;
    if (ledMap_) {
        ledMap_->SetSelectionMode(perKey);
        ledMap_->SetDrawForeground(perKey);
        ledMap_->EnableWindow(perKey);
    }
    if (customSlots_) {
        customSlots_->SetVisible(perKey);
        if (perKey) customSlots_->SetCurSel(slot_.Current());
    }
    // Each panel is visible exactly when its flag bit is set.
    ShowByFlag(fgPanelContainer_, flags, kModeForeground);
    ShowByFlag(bgPanelContainer_, flags, kModeBackground);
    ShowByFlag(fgBrightnessParent_, flags, kModeFgBrightness);
    ShowByFlag(bgBrightnessParent_, flags, kModeBgBrightness);
    ShowByFlag(speedParent_, flags, kModeSpeed);
    ShowByFlag(foreground_.AutoRadio(), flags, kModeRandomColour);

    // Without any direction bit the whole direction group is hidden.
    if (!(flags & (kModeLeftRight | kModeTopBottom | kModeClockwise))) {
        if (directionParent_) directionParent_->SetVisible(false);
        return;
    }
    if (directionParent_) directionParent_->SetVisible(true);
    const bool turning = flags & kModeClockwise;
    if (turningParent_) turningParent_->SetVisible(turning);
    if (fourWayParent_) fourWayParent_->SetVisible(!turning);
    // Clockwise takes precedence: the four-way radios are then hidden with their parent and left
    // untouched.
    if (turning) return;
    // Radios 0 and 1 (left, right) follow kModeLeftRight, 2 and 3 (top, bottom) follow
    // kModeTopBottom.
    for (size_t r = 0; r < directionRadios_.size(); ++r) {
        const uint16_t bit = r < 2 ? kModeLeftRight : kModeTopBottom;
        ShowByFlag(directionRadios_[r], flags, bit);
    }
}

void KeyboardUi::ShowByFlag(SWindow* window, uint16_t flags, uint16_t bit) {
    if (window) window->SetVisible((flags & bit) != 0);
}

// Rebuilds the profile list only when the count changes; a delivery with the same count, even with
// another selection, changes nothing.
void KeyboardUi::OnProfiles(const _profile_attr_t* data, uint32_t count, uint32_t prevCount, uint32_t selection) {
    if (!profiles_ || count == prevCount) return;
    profiles_->SetCurSel(-1);
    profiles_->ResetContent();
    for (uint32_t p = 0; p < count; ++p) profiles_->AddString(NameOf(data[p].name, sizeof data[p].name));
    profiles_->SetCurSel(static_cast<int>(selection));
}

// The first value is the slot index, given to the combo unchanged.
void KeyboardUi::OnSlot(const int* data, uint32_t count) {
    if (customSlots_ && count > 0) customSlots_->SetCurSel(data[0]);
}

// All keys are cleared first, so positions beyond the key code count stay unchecked.
void KeyboardUi::OnKeyCodes() {
    if (!macroMap_) return;
    const int keys = macroMap_->GetKeyCount();
    for (int k = 0; k < keys; ++k) macroMap_->SetKeyChecked(k, false);
    for (uint32_t k = 0; k < keyCodes_.Count() && static_cast<int>(k) < keys; ++k) {
        // A key is checked when any of the top four bits of its code word is set: 0x1004 checks
        // it, 0x0004 does not.
        macroMap_->SetKeyChecked(static_cast<int>(k), (keyCodes_.At(k).word & 0xF000) != 0);
    }
    macroMap_->Redraw();
}

// For each selected key the map colour keeps the key's low 24 bits and takes alpha 0x70: fground
// 0xFF0000FF shows as 0x700000FF.
void KeyboardUi::OnLedSelection() {
    const std::vector<CoordButtonInfo> selected = state_.ledSel.Current();
    for (const CoordButtonInfo& key : selected) {
        const uint32_t shown = (key.fground & 0x00FFFFFF) | kShownColourAlpha;
        if (ledMap_) {
            // kEveryKey paints every key; any other seq is a position, and one out of range is
            // ignored by SetKeyForeground.
            if (key.seq == kEveryKey) {
                for (int k = 0; k < ledMap_->GetKeyCount(); ++k) ledMap_->SetKeyForeground(k, shown);
            } else {
                ledMap_->SetKeyForeground(key.seq, shown);
            }
            ledMap_->Redraw();
        }
        // A negative seq writes the colour table entry currently selected; an entry not below
        // Count is skipped.
        const uint32_t entry = key.seq < 0 ? colours_.SelectionIndex() : static_cast<uint32_t>(key.seq);
        if (entry < colours_.Count()) {
            rgba_t& colour = colours_.At(entry);
            // The packed colour unpacks low byte first: 0xFF0000FF gives r 0xFF, g 0, b 0, a 0xFF.
            colour = {static_cast<uint8_t>(key.fground), static_cast<uint8_t>(key.fground >> 8),
                      static_cast<uint8_t>(key.fground >> 16), static_cast<uint8_t>(key.fground >> 24)};
        }
    }
    // Peers are notified once after the loop, also when the selection is empty.
    colours_.NotifyPeers(1, false);
}

// Position k of the colour table colours key k of the LED map.
void KeyboardUi::OnKeyColours() {
    for (uint32_t k = 0; k < colours_.Count(); ++k) {
        rgba_t& colour = colours_.At(k);
        // The alpha is forced to 0x70 in the stored table itself, not only in the shown colour.
        colour.a = 0x70;
        const uint32_t shown = colour.r | colour.g << 8 | colour.b << 16 | static_cast<uint32_t>(colour.a) << 24;
        if (ledMap_) ledMap_->SetKeyForeground(static_cast<int>(k), shown);
    }
    if (ledMap_) ledMap_->Redraw();
}

bool KeyboardUi::OnEvent(EventArgs* args) {
    const QString& name = args->nameFrom;
    // A slider is recognised by name; its id then decides which register field takes the position.
    if (args->GetID() == EventSliderPos::EventID &&
        (name == QLatin1String("bar_mainled_fgbrightness") || name == QLatin1String("bar_mainled_bgbrightness") ||
         name == QLatin1String("bar_mainled_speed"))) {
        const int value = static_cast<EventSliderPos*>(args)->nPos;
        const int id = args->idFrom;
        PublishRegister([&](_reg_mode_t& reg) {
            if (id == kFgBrightnessSliderId) reg.fgBrightness = static_cast<uint8_t>(value);
            if (id == kBgBrightnessSliderId) reg.bgBrightness = static_cast<uint8_t>(value);
            if (id == kSpeedSliderId) reg.SetSpeed(static_cast<uint8_t>(value));
        });
        return true;
    }
    // A direction radio sets the register's direction through the same mapping that
    // OnSelectingKeys checks radios with.
    if (args->GetID() == EventCmd::EventID && args->idFrom >= kDirectionLeftId && args->idFrom <= kDirectionBottomId) {
        const uint8_t direction = kDirectionOfRadio[args->idFrom - kDirectionLeftId];
        PublishRegister([&](_reg_mode_t& reg) { reg.SetDirection(direction); });
        return true;
    }
    if (args->GetID() == EventCmd::EventID) {
        if (name == QLatin1String("btn_kb_restore_factory")) {
            // Factory reset and mask clearing are requested by publishing -1.
            state_.factoryReset.Current() = -1;
            state_.factoryReset.NotifyPeers(0, true);
            return true;
        }
        if (name == QLatin1String("btn_clear_all_mask")) {
            state_.notifyMask.Current() = -1;
            state_.notifyMask.NotifyPeers(0, true);
            return true;
        }
        // These buttons are reported as handled and do nothing.
        for (const char* inactive : {"btn_kb_reset_led", "btn_kb_reset_led_custom", "btn_kb_reset_macro",
                                     "btn_set_key_mask", "btn_set_other_mask"}) {
            if (name == QLatin1String(inactive)) return true;
        }
    }
    // Both panels always see the event, because neither call is short-circuited; either one
    // handling it makes the result true.
    const bool foreground = foreground_.OnEvent(args);
    const bool background = background_.OnEvent(args);
    return foreground || background;
}

// Every control edit of the register changes the shared value in place and then notifies peers.
void KeyboardUi::PublishRegister(const std::function<void(_reg_mode_t&)>& change) {
    change(state_.selectingKeys.Current());
    state_.selectingKeys.NotifyPeers(0, false);
}

// Returns false, so the selection change is never reported as handled.
bool KeyboardUi::OnCombo(EventArgs* args) {
    const int selection = static_cast<EventCBSelChange*>(args)->nCurSel;
    if (args->idFrom == kProfileComboId) {
        if (selection >= 0 && static_cast<uint32_t>(selection) < state_.profileIndex.Count())
            state_.profileIndex.Select(static_cast<uint32_t>(selection), 0, false, false);
    } else if (args->idFrom == kModeComboId) {
        state_.modeAttr.Select(static_cast<uint32_t>(selection), 1, true, false);
    } else if (args->idFrom == kCustomSlotComboId) {
        slot_.SetCurrent(selection, 0, false, false);
    }
    return false;
}

// Acts only on a release over a key with a nonzero id; recording is enabled just for the editor
// call. Returning false leaves the press unconsumed, so the map still checks keys by its type.
bool KeyboardUi::OnMacroKey(int id, int, const CoordButtonInfo& key, bool released, int, int) {
    if (!released || id == 0) return false;
    state_.recordEnable.SetCurrent(1, 0, true, false);
    if (macroEditor_) macroEditor_(key.name, key);
    state_.recordEnable.SetCurrent(0, 0, true, false);
    return false;
}

// The selection is a local copy, passed to the shared state by address.
void KeyboardUi::OnLedSelected(std::vector<CoordButtonInfo> selection) {
    state_.ledSel.SetCurrent(&selection, 0, SHAPE_NOTIFY_COPY);
}

// A mode index past the mode list is ignored.
void KeyboardUi::OnForeground(uint32_t color) {
    const uint32_t mode = state_.modeAttr.SelectionIndex();
    if (mode >= state_.modeAttr.Count()) return;
    const uint16_t flags = state_.modeAttr.At(mode).flags;
    // In a per-key mode the colour goes into every selected key and all listeners are notified,
    // rather than into the register.
    if (flags & kModePerKey) {
        for (CoordButtonInfo& key : state_.ledSel.Current()) key.fground = color;
        state_.ledSel.NotifyAll(1, false);
    } else if (color == 0) {
        if (flags & kModeRandomColour) PublishRegister([](_reg_mode_t& reg) { reg.SetRandom(true); });
    } else {
        PublishRegister([&](_reg_mode_t& reg) {
            reg.SetRandom(false);
            // Low byte first: 0x00112233 gives fg 0x33, 0x22, 0x11; the top byte is dropped.
            for (int i = 0; i < 3; ++i) reg.fg[i] = static_cast<uint8_t>(color >> (8 * i));
        });
    }
}

// Unlike the foreground, every colour including 0 is written, low byte into bg[0].
void KeyboardUi::OnBackground(uint32_t color) {
    PublishRegister([&](_reg_mode_t& reg) {
        for (int i = 0; i < 3; ++i) reg.bg[i] = static_cast<uint8_t>(color >> (8 * i));
    });
}
