// MacroRecordDlg: the modal macro editor, in which the user decides what one
// key of the keyboard does: a recorded macro (a group of the macro library),
// another single key, a function key or a key combination of the
// configuration's lists. Built from the layout "LAYOUT:macro"; its root
// reports the class name "macro::Grouplg".
//
//   int result = RunMacroEditor(mainWindow, key.name, key);   // 1 OK, 65577 restore, 2 cancel
//
// What the dialog works on are shared values of its own, linked to the macro
// library's settings and groups, the configuration's key lists and the
// keyboard logic's key-assignment request (channel 10000). Every edit of the
// groups and settings is published at once, so the library saves macro.xml
// whichever way the dialog closes; OK publishes one key-assignment request
// built from the chosen page, "restore key" one that gives the key its own
// function back, Cancel nothing. Changes arriving from other members reach
// the dialog's listeners on its own thread, through its window route.
//
// Under the group list, "groupExport" writes the selected group to a group
// file and "groupImport" appends a group file's groups (MacroGroupFile.h),
// each through the platform's file dialog; a file that cannot be written or
// imported is explained in a message box.
//
// On the macro page the user records keystrokes into the selected group
// through the keyboard hook (KeyboardHook.h), in one of three delay modes
// (real, fixed, none); on the single-key page the next key pressed becomes
// the key. That page listens for one key: "Listening for a key" is checked
// from the moment the page is shown until a key is taken, and checking it
// again listens for another. While it listens to the keyboard the dialog
// grabs it, so that desktop shortcuts are recorded instead of acted on.
#pragma once

#include "config/AppConfig.h"
#include "config/SavingFiles.h"
#include "keyboard/KeyboardRecords.h"
#include "macro/MacroRecord.h"
#include "editor/KeyboardHook.h"
#include "editor/MacroAdapters.h"
#include "ui/SHostWnd.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QString>

namespace SOUI {
class SCheckBox;
class SComboBox;
class SEdit;
class SListView;
class SMcListView;
class SStatic;
}  // namespace SOUI
class SCheckBoxEx;
class STabCtrl2;

// Results of the modal run.
enum MacroEditorResult : int {
    kMacroEditorOK = 1,
    kMacroEditorCancel = 2,
    kMacroEditorRestoreKey = 65577,
};

class MacroRecordDlg : public SOUI::SHostDialog {
    SOUI_CLASS_NAME(MacroRecordDlg, SOUI::SHostDialog, "macro::Grouplg")

public:
    // keyName is shown as the key being assigned; key.seq is the key's
    // position, the key index of the request.
    MacroRecordDlg(const std::wstring& keyName, const CoordButtonInfo& key);
    ~MacroRecordDlg() override;

protected:
    // WM_INITDIALOG sets the dialog up; WM_DESTROY lets go of the keyboard.
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    // The command map: commands of the dialog's buttons and boxes by name.
    bool OnHostEvent(SOUI::EventArgs* args) override;
    // The keyboard is grabbed only while the dialog is shown and not minimised.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The window system takes a grab only of a window on the screen: one
    // asked for before the dialog's window appeared is asked for again then.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void OnDestroyDialog();

    // Listeners of the values.
    void OnParamsChanged();
    void OnHeadChanged();
    void OnItemsChanged();

    // Handlers of the controls' events, each subscribed with Subscribe for
    // events of type Event of a window that the layout may lack.
    template <class Event>
    void Subscribe(SOUI::SWindow* window, bool (MacroRecordDlg::*handler)(SOUI::EventArgs*)) {
        if (window)
            window->GetEventSet()->SubscribeEvent(
                Event::EventID, [this, handler](SOUI::EventArgs* args) { return (this->*handler)(args); });
    }
    bool OnFunctionKeyChanged(SOUI::EventArgs* args);
    bool OnCombinationChanged(SOUI::EventArgs* args);
    bool OnPlayModeChanged(SOUI::EventArgs* args);
    bool OnPageChanged(SOUI::EventArgs* args);
    bool OnRepeatTimesChanged(SOUI::EventArgs* args);
    bool OnDelayTimeChanged(SOUI::EventArgs* args);
    bool OnRecordButton(SOUI::EventArgs* args);

    // Commands.
    void OnRecordCommand();
    void OnDelayMode(int32_t mode);
    void OnOK();
    void OnRestoreKey();
    void OnAddGroup();
    void OnDeleteGroup();
    void OnItemUp();
    void OnItemDown();
    void OnItemDelete();
    void OnItemClear();
    void OnExportGroup();
    void OnImportGroups();
    // Recording stops before a file dialog opens: its keys are not macros.
    void StopRecording();

    // The group at gpsel; null when gpsel is not a position of the list.
    MacroRecordGroup* SelectedGroup();
    // The selected group row becomes gpsel, and the settings are published to all.
    void SelectGroupOfList();
    // Fills the key-assignment request for the current page; false when
    // nothing is to be sent.
    bool FillRequest();
    // The delay field and the delay boxes as a delay mode shows them; false
    // for a mode that is none of the three.
    bool ShowDelayMode(int32_t mode);

    // The key listener of the keyboard hook.
    static int OnRecordKey(void* dialog, int* code, uint32_t* message, KeyHookRecord* record);
    int RecordKey(uint32_t message, const KeyHookRecord& record);
    // Writes the delay of the last recorded event by the delay mode.
    void StampLastEvent(int64_t now);
    // Installs the hook and grabs the keyboard, or removes it and lets go.
    void ListenToKeyboard(bool listen);
    void UpdateKeyboardGrab();
    // Whether the single-key page listens for its key, shown on its box.
    void ListenForSingleKey(bool listen);

    std::wstring keyName_;
    CoordButtonInfo key_;

    ShapeType<MacroFuncKey, 1, 1, 1> funcKeys_;
    ShapeType<MacroCombKey, 1, 1, 0> combKeys_;
    ShapeType<MacroRecordParam, 1, 1, 1> params_;
    ShapeList<MacroRecordGroup, 1> groups_;
    ShapeType<macrokey_pack_t, 10000, 1, 1> request_;
    // Working copies of the selected group's head and events.
    ShapeType<MacroRecordGpInfo, -1, 1, 1> head_;
    ShapeList<MacroRecordGpItem, -1> items_;

    MacroGroupAdapter groupAdapter_{params_, groups_, &head_};
    MacroItemAdapter itemAdapter_{items_};

    STabCtrl2* modeTabs_ = nullptr;
    SOUI::SListView* groupList_ = nullptr;
    SOUI::SMcListView* itemList_ = nullptr;
    SOUI::SStatic* keyText_ = nullptr;
    SCheckBoxEx* recordBox_ = nullptr;
    std::array<SOUI::SCheckBox*, 3> delayBoxes_{};
    SOUI::SEdit* delayTime_ = nullptr;
    SOUI::SEdit* repeatTimes_ = nullptr;
    SOUI::SComboBox* playMode_ = nullptr;
    SOUI::SStatic* singleKey_ = nullptr;
    SCheckBoxEx* listeningBox_ = nullptr;
    SOUI::SComboBox* functionKeys_ = nullptr;
    SOUI::SComboBox* combinations_ = nullptr;

    // The clock's reading when the last event was recorded; -1 before any.
    int64_t lastEventTime_ = -1;
    bool keyListenerAdded_ = false;
    // Whether the dialog listens to the keyboard and so wants it grabbed.
    bool wantsKeyboard_ = false;
    // Whether the single-key page waits for its key (it lets the keyboard go
    // once a key is taken).
    bool listensForSingleKey_ = false;
};

// Constructs the editor for a key, runs it modally over owner (may be null)
// and destroys it; the result of the run.
int RunMacroEditor(QWidget* owner, const std::wstring& keyName, const CoordButtonInfo& key);

// The main window's warning, translated, that the macro library cannot save
// macro.xml; empty when it can. The editor then imports nothing and shows
// it, since imported groups would be lost.
void SetMacroLibraryWarning(const QString& warning);

// The files that exporting a group may not write over (see OwnFilesOf):
// the program's own macro.xml, config.xml and state file.
void SetMacroExportOwnFiles(std::vector<OwnFile> files);

// The clock that times recorded events, in milliseconds; a monotonic clock
// unless replaced (tests drive their own). An empty function restores it.
void SetMacroRecordingClock(std::function<int64_t()> clock);
