// KeyboardUi: the controller of the keyboard page inside the main window. It
// is no window itself: it finds the page's controls in the main window's
// tree, holds its own members of the keyboard's shared state (linked to the
// keyboard logic's), shows every change of that state in the controls and
// turns every user action on the page into a change of a shared value. It
// never talks to the keyboard.
//
// The main window constructs it (its values join their groups then, before
// the logic exists), calls Init once while it initialises, and offers it
// every toolkit event of its tree first (OnEvent). Changes delivered from the
// logic reach the page's listeners on the UI thread, through the main
// window's message 0x1400.
#pragma once

#include "keyboard/KeyboardRecords.h"
#include "keyboard/KeyboardStateSet.h"
#include "macro/MacroRecord.h"
#include "page/ColorPanel.h"
#include "page/CoordButtonImage.h"
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"
#include "ui/SComboBox.h"
#include "ui/SSliderBar.h"
#include "ui/SStdCtrls.h"

#include <functional>
#include <string>
#include <vector>

class KeyboardUi {
public:
    KeyboardUi();
    virtual ~KeyboardUi();
    KeyboardUi(const KeyboardUi&) = delete;
    KeyboardUi& operator=(const KeyboardUi&) = delete;

    // Wires the page: root is the main window's tree, window its handle (the
    // target of the page's window route).
    void Init(SOUI::SWindow* root, void* window);
    // Gives true when it consumed the event.
    virtual bool OnEvent(SOUI::EventArgs* args);

    // Runs the macro editor for a key released on the assignment map (with
    // "record.Enable" set around it). Until the editor is part of keylume,
    // nothing is shown.
    void SetMacroEditor(std::function<void(const std::wstring& keyName, const CoordButtonInfo& key)> editor) {
        macroEditor_ = std::move(editor);
    }

private:
    // Value to controls.
    void OnConnection(const int* data, uint32_t count);
    // Shows whether the keyboard could be read whole at its connection.
    void OnReadState(const int* data, uint32_t count);
    void OnSelectingKeys(const _reg_mode_t* data, uint32_t count);
    void OnModes(const _mode_attr_t* data, uint32_t count, uint32_t prevCount, uint32_t selection, int32_t tag);
    void OnProfiles(const _profile_attr_t* data, uint32_t count, uint32_t prevCount, uint32_t selection);
    void OnSlot(const int* data, uint32_t count);
    void OnKeyCodes();
    void OnLedSelection();
    void OnKeyColours();
    // Controls to values.
    bool OnCombo(SOUI::EventArgs* args);
    bool OnMacroKey(int id, int seq, const CoordButtonInfo& key, bool released, int x, int y);
    void OnLedSelected(std::vector<CoordButtonInfo> selection);
    void OnForeground(uint32_t color);
    void OnBackground(uint32_t color);
    void PublishRegister(const std::function<void(_reg_mode_t&)>& change);
    void ShowByFlag(SOUI::SWindow* window, uint16_t flags, uint16_t bit);

    void* window_ = nullptr;
    SOUI::SStatic* status_ = nullptr;
    SOUI::SComboBox* profiles_ = nullptr;
    SOUI::SComboBox* modes_ = nullptr;
    SOUI::SComboBox* customSlots_ = nullptr;
    SOUI::SSliderBar* speed_ = nullptr;
    SOUI::SSliderBar* fgBrightness_ = nullptr;
    SOUI::SSliderBar* bgBrightness_ = nullptr;
    SOUI::SWindow* speedParent_ = nullptr;
    SOUI::SWindow* fgBrightnessParent_ = nullptr;
    SOUI::SWindow* bgBrightnessParent_ = nullptr;
    SOUI::SWindow* directionGroup_ = nullptr;
    SOUI::SWindow* fgPanelContainer_ = nullptr;
    SOUI::SWindow* bgPanelContainer_ = nullptr;
    CoordButtonImage* macroMap_ = nullptr;
    CoordButtonImage* ledMap_ = nullptr;
    SOUI::SWindow* directionParent_ = nullptr;
    SOUI::SWindow* fourWayParent_ = nullptr;
    SOUI::SWindow* turningParent_ = nullptr;
    // Left, right, top, bottom.
    std::vector<SOUI::SWindow*> directionRadios_;
    ColorPanel foreground_;
    ColorPanel background_;
    KeyboardStateSet state_{false};
    ShapeType<rgba_t, 1000, kKeyColourCount, 1> colours_;
    ShapeType<int, 1001, 1, 1> slot_;
    ShapeType<int, 1000, 1, 1> connection_;
    ShapeType<MacroRecordParam, 1, 1, 1> recordParams_;
    ShapeList<MacroRecordGroup, 1> groups_;
    ShapeType<macro_code_t, 2, kKeyCodeCount, 1> keyCodes_;
    std::function<void(const std::wstring&, const CoordButtonInfo&)> macroEditor_;
};
