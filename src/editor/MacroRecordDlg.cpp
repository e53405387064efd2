/*
 * The macro editor dialog: it edits the library's shared values (parameters, groups, the selected
 * group's events and head, function keys, combinations and the outgoing request) through its
 * controls. OnInitDialog finds the controls and attaches a listener to each value; the params
 * listener shows the selected group, and the items and head listeners copy edits back into that
 * group and publish the groups. Control handlers write into params_, items_ or head_ and notify.
 * While recording, a keyboard hook calls RecordKey, which appends events and stamps each earlier
 * event's delay. OK and Delete fill request_, publish it and end the dialog; the keyboard grab
 * follows the hook, the page and the window state.
 */
#include "editor/MacroRecordDlg.h"

#include "config/TextNumbers.h"
#include "controls/ExtendedControls.h"
#include "controls/STabCtrl2.h"
#include "macro/KeyTable.h"
#include "macro/MacroGroupFile.h"
#include "macro/MacroValueRules.h"
#include "editor/MacroKeyRequest.h"
#include "ui/SApp.h"
#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SFileDialog.h"
#include "ui/SListView.h"
#include "ui/SMessageBox.h"
#include "ui/SStdCtrls.h"

#include <QFile>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <climits>
#include <list>
#include <memory>

using namespace SOUI;

namespace {

constexpr int kModeTabsId = 65545;
// The delay-mode boxes in delay-mode order: real, fixed, none.
constexpr std::array<int, 3> kDelayBoxIds{65568, 65569, 65570};

enum ModePage : int32_t { kMacroPage = 0, kSingleKeyPage = 1, kFunctionKeyPage = 2, kCombinationPage = 3 };
enum DelayMode : int32_t { kRealDelay = 0, kFixedDelay = 1, kNoDelay = 2 };

// What the delay field shows in the modes that do not use it.
const QString kRealDelayText = QStringLiteral("10");
const QString kNoDelayText = QStringLiteral("0");

// The virtual-key code of the last key pressed while recording, for every
// dialog: a held key's repeated presses are not recorded again.
uint32_t lastPressedKey = 0;

// A function-local static, so SetMacroRecordingClock can replace the clock before any dialog reads
// it; when it is empty, ClockReading falls back to the steady clock.
std::function<int64_t()>& RecordingClock() {
    static std::function<int64_t()> clock;
    return clock;
}

// Only differences of readings are used (in StampLastEvent), so the clock's starting point does
// not matter.
int64_t ClockReading() {
    if (const std::function<int64_t()>& clock = RecordingClock()) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A pause longer than the keyboard can wait is recorded as the longest it can.
int32_t ClampedDelay(int64_t milliseconds) {
    // A negative span becomes 0, and one above macrorules::kMaxDelay becomes that limit.
    return static_cast<int32_t>(std::clamp<int64_t>(milliseconds, 0, macrorules::kMaxDelay));
}

int32_t DecimalOrZero(const QString& text) { return textnumbers::ParseSigned32(text.toUtf8().constData()); }

template <class T>
std::list<T>* ListOf(ShapeList<T, -1>& value) {
    // Null when the value holds no list; callers check for that before use.
    return value.Count() == 0 ? nullptr : &value.Data()[0];
}

// Any non-empty warning set here makes OnImportGroups show it and import nothing.
QString& LibraryWarning() {
    static QString warning;
    return warning;
}

// The files handed to SaveRefusal when a group is exported.
std::vector<OwnFile>& ExportOwnFiles() {
    static std::vector<OwnFile> files;
    return files;
}

const QString kGroupFileFilter = QStringLiteral("Macro groups (*.xml)");

// "GROUPNAME.xml", with what no file name may hold on any system replaced.
QString GroupFileName(const std::wstring& groupName) {
    QString name = QString::fromStdWString(groupName);
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    name = name.trimmed();
    // An empty or whitespace-only name, or one starting with a dot, gets the prefix: "" gives
    // "macro group.xml", ".x" gives "macro group.x.xml".
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QStringLiteral("macro group"));
    return name + QStringLiteral(".xml");
}

// message needs %1 for the file and %2 for the reason; the message and the reason are both
// translated.
void ShowFileProblem(QWidget* owner, const char* message, const QString& file, const std::string& reason) {
    SMessageBox(owner,
                Translate(QString::fromLatin1(message)).arg(file, Translate(QString::fromStdString(reason))),
                QStringLiteral("Warning"), MB_OK);
}

// The SYS variants come while Alt is held, so they count as ordinary presses and releases.
bool IsKeyDown(uint32_t message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
bool IsKeyUp(uint32_t message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

}  // namespace

void SetMacroRecordingClock(std::function<int64_t()> clock) { RecordingClock() = std::move(clock); }

void SetMacroLibraryWarning(const QString& warning) { LibraryWarning() = warning; }

void SetMacroExportOwnFiles(std::vector<OwnFile> files) { ExportOwnFiles() = std::move(files); }

MacroRecordDlg::MacroRecordDlg(const std::wstring& keyName, const CoordButtonInfo& key)
    : SHostDialog(QStringLiteral("LAYOUT:macro")), keyName_(keyName), key_(key) {}

// OnDestroyDialog may already have run on WM_DESTROY; keyListenerAdded_ keeps a second call from
// removing the key listener twice.
MacroRecordDlg::~MacroRecordDlg() {
    OnDestroyDialog();
    // No delivery may reach this object once it starts to go: listeners go
    // first (each waits for a delivery in progress), then the route.
    groups_.SetListener(nullptr, nullptr, false);
    params_.SetListener(nullptr, nullptr, false);
    items_.SetListener(nullptr, nullptr, false);
    head_.SetListener(nullptr, nullptr, false);
    funcKeys_.SetListener(nullptr, nullptr, false);
    combKeys_.SetListener(nullptr, nullptr, false);
    request_.SetListener(nullptr, nullptr, false);
    RouteChangesToWindow(this, nullptr);
}

// Only WM_INITDIALOG is marked handled; WM_DESTROY runs OnDestroyDialog and is still left to the
// base dialog.
intptr_t MacroRecordDlg::OnMessage(unsigned message, uintptr_t, intptr_t, bool& handled) {
    handled = false;
    if (message == WM_INITDIALOG) {
        OnInitDialog();
        handled = true;
    } else if (message == WM_DESTROY) {
        OnDestroyDialog();
    }
    return 0;
}

void MacroRecordDlg::OnInitDialog() {
    // The route is set before any listener is attached, and the destructor removes it only after
    // every listener is gone.
    RouteChangesToWindow(this, GetHwnd());

    itemList_ = FindChildByName2<SMcListView>(QStringLiteral("macro_items"));
    if (itemList_) itemList_->SetAdapter(&itemAdapter_);
    groupList_ = FindChildByName2<SListView>(QStringLiteral("macro_group"));
    if (groupList_) groupList_->SetAdapter(&groupAdapter_);
    // -1 marks that nothing has been recorded yet, so the first real-mode delay is 0.
    lastEventTime_ = -1;

    keyText_ = FindChildByName2<SStatic>(QStringLiteral("text_recording_keys"));
    if (keyText_) keyText_->SetWindowText(QString::fromStdWString(keyName_));

    // All three boxes start unchecked; the params listener's first run checks the one of the
    // stored delay mode.
    for (size_t mode = 0; mode < kDelayBoxIds.size(); ++mode) {
        delayBoxes_[mode] = FindChildByID2<SCheckBox>(kDelayBoxIds[mode]);
        if (delayBoxes_[mode]) delayBoxes_[mode]->SetCheck(false);
    }

    singleKey_ = FindChildByName2<SStatic>(QStringLiteral("edit_single_key"));
    listeningBox_ = FindChildByName2<SCheckBoxEx>(QStringLiteral("chk_single_record"));
    ListenForSingleKey(false);
    functionKeys_ = FindChildByName2<SComboBox>(QStringLiteral("cmb_media_keys"));
    combinations_ = FindChildByName2<SComboBox>(QStringLiteral("cmb_function_keys"));
    Subscribe<EventCBSelChange>(functionKeys_, &MacroRecordDlg::OnFunctionKeyChanged);
    Subscribe<EventCBSelChange>(combinations_, &MacroRecordDlg::OnCombinationChanged);

    const auto translated = [](const std::wstring& text) { return Translate(QString::fromStdWString(text)); };
    if (functionKeys_) {
        // The box's positions follow funcKeys_, so funcsel indexes both, as FillRequest uses it.
        for (uint32_t i = 0; i < funcKeys_.Count(); ++i) functionKeys_->AddString(translated(funcKeys_.At(i).name));
    }
    if (combinations_) {
        for (uint32_t i = 0; i < combKeys_.Count(); ++i) combinations_->AddString(translated(combKeys_.At(i).name));
    }

    playMode_ = FindChildByName2<SComboBox>(QStringLiteral("macro_play_mode"));
    Subscribe<EventCBSelChange>(playMode_, &MacroRecordDlg::OnPlayModeChanged);
    recordBox_ = FindChildByName2<SCheckBoxEx>(QStringLiteral("chk_macro_record"));
    Subscribe<EventCmd>(recordBox_, &MacroRecordDlg::OnRecordButton);
    delayTime_ = FindChildByName2<SEdit>(QStringLiteral("edit_macro_delay_time"));
    Subscribe<EventRENotify>(delayTime_, &MacroRecordDlg::OnDelayTimeChanged);
    repeatTimes_ = FindChildByName2<SEdit>(QStringLiteral("edit_macro_repeat_times"));
    Subscribe<EventRENotify>(repeatTimes_, &MacroRecordDlg::OnRepeatTimesChanged);
    modeTabs_ = FindChildByName2<STabCtrl2>(QStringLiteral("tab_macro_mode_selection"));
    Subscribe<EventTabSelChanged>(modeTabs_, &MacroRecordDlg::OnPageChanged);

    if (recordBox_) recordBox_->SetCheck(false);
    // Removing first keeps a second initialisation from adding the listener twice;
    // keyListenerAdded_ then lets OnDestroyDialog take it out.
    RemoveKeyListener(&MacroRecordDlg::OnRecordKey);
    AddKeyListener(this, &MacroRecordDlg::OnRecordKey);
    keyListenerAdded_ = true;

    // Each listener runs once now with the value as it stands, so the dialog
    // opens on the library's last settings and group. The values without a
    // listener of their own take the dialog as their context too, so that
    // every change reaches the dialog's values on its own thread.
    funcKeys_.SetListener(this, nullptr, false);
    combKeys_.SetListener(this, nullptr, false);
    request_.SetListener(this, nullptr, false);
    groups_.SetListener(this, [](int32_t, const std::list<MacroRecordGroup>*, uint32_t, uint32_t, uint32_t, uint32_t,
                                 int32_t) {}, true);
    // params_ gets its listener before items_ and head_: its first run loads them from the
    // selected group, so their own first runs, which write back into that group, write what it
    // already holds.
    params_.SetListener(this, [this](int32_t, const MacroRecordParam*, uint32_t, uint32_t, uint32_t, uint32_t,
                                     int32_t) { OnParamsChanged(); }, true);
    items_.SetListener(this, [this](int32_t, const std::list<MacroRecordGpItem>*, uint32_t, uint32_t, uint32_t,
                                    uint32_t, int32_t) { OnItemsChanged(); }, true);
    head_.SetListener(this, [this](int32_t, const MacroRecordGpInfo*, uint32_t, uint32_t, uint32_t, uint32_t,
                                   int32_t) { OnHeadChanged(); }, true);
}

void MacroRecordDlg::OnDestroyDialog() {
    if (keyListenerAdded_) {
        RemoveKeyListener(&MacroRecordDlg::OnRecordKey);
        keyListenerAdded_ = false;
    }
    // A hook installed for recording stays installed (without this dialog's
    // listener every keystroke passes on); the keyboard is let go.
    wantsKeyboard_ = false;
    // With wantsKeyboard_ false, UpdateKeyboardGrab releases any grab this dialog holds.
    UpdateKeyboardGrab();
}

void MacroRecordDlg::showEvent(QShowEvent* event) {
    SHostDialog::showEvent(event);
    // The native window is watched so the window-level grab can be set again when it is exposed.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    UpdateKeyboardGrab();
}

bool MacroRecordDlg::eventFilter(QObject* watched, QEvent* event) {
    QWindow* window = windowHandle();
    // Only while this widget holds the widget grab is the window grab turned on again after an
    // expose.
    if (watched == window && event->type() == QEvent::Expose && window->isExposed() &&
        QWidget::keyboardGrabber() == this)
        window->setKeyboardGrabEnabled(true);
    return SHostDialog::eventFilter(watched, event);
}

void MacroRecordDlg::changeEvent(QEvent* event) {
    SHostDialog::changeEvent(event);
    // Minimising or restoring changes whether the grab may be held.
    if (event->type() == QEvent::WindowStateChange) UpdateKeyboardGrab();
}

MacroRecordGroup* MacroRecordDlg::SelectedGroup() {
    if (params_.Count() == 0) return nullptr;
    const int32_t gpsel = params_.Current().gpsel;
    // gpsel is a position in the group list, and below 0 it means no group.
    return gpsel < 0 ? nullptr : groups_.Find(static_cast<uint32_t>(gpsel));
}

void MacroRecordDlg::OnParamsChanged() {
    if (params_.Count() == 0) return;
    const MacroRecordParam params = params_.Current();
    // Without a selected group the group's events and head stay as shown; the
    // page and the settings are shown all the same.
    MacroRecordGroup* group = SelectedGroup();
    // The Equals check skips reassigning, and refreshing the list, when items_ already holds the
    // group's events, for example right after OnItemsChanged copied them in.
    if (group && !items_.Equals(group->items.Data(), group->items.Count())) {
        items_.Assign(group->items.Data(), group->items.Count(), false);
        itemAdapter_.notifyDataSetChanged();
    }
    if (singleKey_) {
        // singlekey 0 means no key has been chosen, shown as empty text.
        const wchar_t* keyName = params.singlekey == 0 ? L"" : FindKeyByCode(params.singlekey).name;
        singleKey_->SetWindowText(QString::fromWCharArray(keyName));
    }
    if (functionKeys_) functionKeys_->SetCurSel(params.funcsel, true);
    if (combinations_) combinations_->SetCurSel(params.cmbsel, true);
    if (modeTabs_) modeTabs_->SetCurSel(params.page);
    if (groupList_ && groupList_->GetSel() != params.gpsel) groupList_->SetSel(params.gpsel);
    if (group) {
        if (!head_.CurrentEquals(&group->info.Current())) head_.Assign(&group->info.Current(), 1, false);
        if (repeatTimes_) repeatTimes_->SetWindowText(QString::number(head_.Current().repeat));
    }
    // A delay mode outside the three leaves every box unchecked and returns before the play mode
    // is shown; mode 5, for example, stops here.
    if (!ShowDelayMode(params.dlmode)) return;
    if (playMode_) playMode_->SetCurSel(params.playmode, true);
}

// Checks only the box at index mode and returns whether mode is one of the three, even when the
// delay field is absent.
bool MacroRecordDlg::ShowDelayMode(int32_t mode) {
    for (size_t box = 0; box < delayBoxes_.size(); ++box) {
        if (delayBoxes_[box]) delayBoxes_[box]->SetCheck(static_cast<int32_t>(box) == mode);
    }
    if (!delayTime_) return mode == kRealDelay || mode == kFixedDelay || mode == kNoDelay;
    switch (mode) {
        case kRealDelay:
            // The placeholder text never becomes a period: OnDelayTimeChanged acts only while
            // dlmode is fixed.
            delayTime_->SetWindowText(kRealDelayText);
            delayTime_->EnableWindow(false);
            return true;
        case kFixedDelay:
            delayTime_->EnableWindow(true);
            // Setting the text raises the field's change notice; OnDelayTimeChanged reads back the
            // same period and publishes nothing.
            delayTime_->SetWindowText(QString::number(params_.Current().period));
            return true;
        case kNoDelay:
            delayTime_->SetWindowText(kNoDelayText);
            delayTime_->EnableWindow(false);
            return true;
        default:
            return false;
    }
}

void MacroRecordDlg::OnHeadChanged() {
    MacroRecordGroup* group = SelectedGroup();
    if (!group) return;
    // The head edit goes into the group itself, and the groups are published so the library saves
    // it.
    group->info.Current() = head_.Current();
    groups_.NotifyPeers(0, false);
}

void MacroRecordDlg::OnItemsChanged() {
    MacroRecordGroup* group = SelectedGroup();
    if (!group) return;
    // The selected group's list takes items_ together with its selection index.
    group->items.Receive(items_, items_.Count(), items_.SelectionIndex(), 0,
                         SHAPE_NOTIFY_COPY | SHAPE_NOTIFY_CALLBACK);
    groups_.NotifyPeers(0, false);
}

bool MacroRecordDlg::OnFunctionKeyChanged(EventArgs*) {
    params_.Current().funcsel = functionKeys_->GetCurSel();
    params_.NotifyPeers(0, false);
    return true;
}

bool MacroRecordDlg::OnCombinationChanged(EventArgs*) {
    params_.Current().cmbsel = combinations_->GetCurSel();
    params_.NotifyPeers(0, false);
    return true;
}

bool MacroRecordDlg::OnPlayModeChanged(EventArgs*) {
    params_.Current().playmode = playMode_->GetCurSel();
    params_.NotifyAll(1, false);
    return true;
}

bool MacroRecordDlg::OnPageChanged(EventArgs* args) {
    // Only a change from the mode tabs is taken.
    if (args->idFrom != kModeTabsId) return false;
    const int32_t page = modeTabs_->GetCurSel();
    params_.Current().page = page;
    params_.NotifyAll(1, false);
    // The hook is wanted on the single-key page, and on the macro page only while the record box
    // is checked. Leaving the macro page mid-recording removes it, and coming back with the box
    // still checked installs it again.
    ListenToKeyboard(page == kSingleKeyPage || (page == kMacroPage && recordBox_ && recordBox_->IsChecked()));
    // Coming to the single-key page listens for a key afresh.
    ListenForSingleKey(page == kSingleKeyPage);
    return true;
}

bool MacroRecordDlg::OnRepeatTimesChanged(EventArgs* args) {
    // Only text changes are taken; other edit notices pass.
    if (static_cast<EventRENotify*>(args)->iNotify != kEditNotifyChange) return true;
    const int32_t repeat = DecimalOrZero(repeatTimes_->GetWindowText(true));
    // A count the keyboard cannot take is not taken: the field shows the last one.
    if (!macrorules::RepeatFault(repeat).empty()) {
        repeatTimes_->SetWindowText(QString::number(head_.Current().repeat));
        return true;
    }
    if (repeat != head_.Current().repeat) {
        head_.Current().repeat = repeat;
        head_.NotifyOwner(0, 2);
    }
    return true;
}

bool MacroRecordDlg::OnDelayTimeChanged(EventArgs* args) {
    if (static_cast<EventRENotify*>(args)->iNotify != kEditNotifyChange) return true;
    MacroRecordParam& params = params_.Current();
    // In real and no-delay modes the field holds a placeholder, so its text is ignored.
    if (params.dlmode != kFixedDelay) return true;
    const int32_t period = DecimalOrZero(delayTime_->GetWindowText(true));
    if (!macrorules::DelayFault(period).empty()) {
        delayTime_->SetWindowText(QString::number(params.period));
        return true;
    }
    if (period != params.period) {
        params.period = period;
        params_.NotifyPeers(0, false);
    }
    return true;
}

bool MacroRecordDlg::OnRecordButton(EventArgs*) {
    // Recording needs a group to record into.
    if (!groupList_ || groupList_->GetSel() < 0) recordBox_->SetCheck(false);
    recordBox_->SetWindowText(recordBox_->IsChecked() ? QStringLiteral("Stop record")
                                                      : QStringLiteral("Start record"));
    // The dialog's command map acts on the command next.
    return false;
}

bool MacroRecordDlg::OnHostEvent(EventArgs* args) {
    if (args->GetID() != EventCmd::EventID) return false;
    const QString& name = args->nameFrom;
    // The two record boxes are matched by name and the delay boxes by ID.
    if (name == QLatin1String("chk_macro_record")) {
        OnRecordCommand();
        return true;
    }
    if (name == QLatin1String("chk_single_record")) {
        ListenForSingleKey(listeningBox_ && listeningBox_->IsChecked());
        return true;
    }
    for (size_t mode = 0; mode < kDelayBoxIds.size(); ++mode) {
        // A box's index in kDelayBoxIds is the delay mode it stands for.
        if (args->idFrom == kDelayBoxIds[mode]) {
            OnDelayMode(static_cast<int32_t>(mode));
            return true;
        }
    }
    if (name == QLatin1String("btnRestore")) {
        SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    } else if (name == QLatin1String("btnMin")) {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (name == QLatin1String("btnOK")) {
        OnOK();
    } else if (name == QLatin1String("btnDelete")) {
        OnRestoreKey();
    } else if (name == QLatin1String("btnCancel")) {
        // Cancel ends the dialog without publishing request_.
        EndDialog(kMacroEditorCancel);
    } else if (name == QLatin1String("groupAdd")) {
        OnAddGroup();
    } else if (name == QLatin1String("groupDel")) {
        OnDeleteGroup();
    } else if (name == QLatin1String("groupExport")) {
        OnExportGroup();
    } else if (name == QLatin1String("groupImport")) {
        OnImportGroups();
    } else if (name == QLatin1String("item_up")) {
        OnItemUp();
    } else if (name == QLatin1String("item_down")) {
        OnItemDown();
    } else if (name == QLatin1String("item_delete")) {
        OnItemDelete();
    } else if (name == QLatin1String("item_clear")) {
        OnItemClear();
    } else {
        return false;
    }
    return true;
}

void MacroRecordDlg::OnRecordCommand() {
    // Follows the box as OnRecordButton left it.
    ListenToKeyboard(recordBox_ && recordBox_->IsChecked());
}

void MacroRecordDlg::OnDelayMode(int32_t mode) {
    params_.Current().dlmode = mode;
    // The three boxes act as one choice: the clicked box shows checked
    // whatever its toggle did, and the others unchecked.
    ShowDelayMode(mode);
    params_.NotifyPeers(0, false);
}

void MacroRecordDlg::OnOK() {
    // A group that cannot go to the keyboard as it is (from a hand-edited or
    // old macro.xml) is refused, and the editor stays open to mend it.
    const MacroRecordGroup* group = params_.Current().page == kMacroPage ? SelectedGroup() : nullptr;
    // Only the macro page's group is checked; other pages go straight on.
    if (const std::string fault = group ? macrorules::GroupFault(*group) : std::string(); !fault.empty()) {
        SMessageBox(this,
                    Translate(QStringLiteral("The macro group cannot go to the keyboard: %1."))
                        .arg(QString::fromStdString(fault)),
                    QStringLiteral("Warning"), MB_OK);
        return;
    }
    // When FillRequest fails (no group, a selection past its list, an unknown page) nothing is
    // published, yet the dialog still closes with OK.
    if (FillRequest()) request_.NotifyAll(1, true);
    EndDialog(kMacroEditorOK);
}

void MacroRecordDlg::OnRestoreKey() {
    macrokey_pack_t& request = request_.Current();
    request.type = kRequestRestoreKey;
    // The restore request carries only the key index; the record is left as it is.
    request.keyIndex = static_cast<uint16_t>(key_.seq);
    request.keyCode = 0;
    request_.NotifyAll(1, true);
    EndDialog(kMacroEditorRestoreKey);
}

bool MacroRecordDlg::FillRequest() {
    macrokey_pack_t& request = request_.Current();
    const MacroRecordParam& params = params_.Current();
    const auto keyIndex = static_cast<uint16_t>(key_.seq);
    switch (params.page) {
        case kMacroPage: {
            MacroRecordGroup* group = SelectedGroup();
            if (!group) return false;
            static const std::list<MacroRecordGpItem> kNoEvents;
            const std::list<MacroRecordGpItem>* events = ListOf(group->items);
            PackMacroRecord(request.record, group->info.Current().name,
                            MacroPlayRepeat(params.playmode, head_.Current().repeat), events ? *events : kNoEvents);
            request.type = MacroPlayType(params.playmode);
            request.keyIndex = keyIndex;
            request.keyCode = 0;
            return true;
        }
        case kSingleKeyPage:
            request.type = kRequestDirectKey;
            request.keyIndex = keyIndex;
            request.keyCode = FindKeyByCode(params.singlekey).deviceCode;
            return true;
        case kFunctionKeyPage: {
            const uint32_t position =
                params.funcsel >= 0 ? static_cast<uint32_t>(params.funcsel) : funcKeys_.SelectionIndex();
            if (position >= funcKeys_.Count()) return false;
            request.type = kRequestDirectKey;
            request.keyIndex = keyIndex;
            request.keyCode = static_cast<uint16_t>(funcKeys_.At(position).code);
            return true;
        }
        case kCombinationPage: {
            const uint32_t position =
                params.cmbsel >= 0 ? static_cast<uint32_t>(params.cmbsel) : combKeys_.SelectionIndex();
            if (position >= combKeys_.Count()) return false;
            PackKeyCombination(request.record, combKeys_.At(position));
            request.type = kRequestCombination;
            request.keyIndex = keyIndex;
            request.keyCode = 0;
            return true;
        }
        default:
            return false;
    }
}

void MacroRecordDlg::OnAddGroup() {
    groupAdapter_.AddGroup();
    // The last group is selected; when AddGroup refuses (all ten ids used), that is the last
    // existing group.
    params_.Current().gpsel = groupAdapter_.getCount() - 1;
    params_.NotifyAll(1, false);
    if (groupList_) groupList_->SetSel(params_.Current().gpsel);
}

void MacroRecordDlg::OnDeleteGroup() {
    if (!groupList_ || groupList_->GetSel() < 0) return;
    // gpsel keeps its number, so the selection stays at the same position, now holding the group
    // that followed.
    groups_.Erase(static_cast<uint32_t>(groupList_->GetSel()));
    groupAdapter_.notifyDataSetChanged();
    params_.NotifyAll(1, false);
}

void MacroRecordDlg::OnExportGroup() {
    const MacroRecordGroup* group = SelectedGroup();
    if (!group) return;
    // The hook and the grab are let go before the file dialog opens, so typing a file name is not
    // recorded.
    StopRecording();
    const std::list<MacroRecordGroup> chosen{*group};
    const QString file = SFileSaveDialog(this, QStringLiteral("Export the macro group"),
                                         GroupFileName(group->info.Current().name), kGroupFileFilter);
    if (file.isEmpty()) return;
    const std::string path = QFile::encodeName(file).toStdString();
    // SaveRefusal gives a non-empty reason for a path it refuses; otherwise WriteMacroGroupFile
    // fills reason when writing fails.
    std::string reason = SaveRefusal(path, ExportOwnFiles());
    if (reason.empty() && WriteMacroGroupFile(path, chosen, reason)) return;
    ShowFileProblem(this, "The macro group cannot be exported to %1: %2.", file, reason);
}

void MacroRecordDlg::OnImportGroups() {
    StopRecording();
    if (!LibraryWarning().isEmpty()) {
        const QString text = Translate(QStringLiteral("Nothing can be imported.")) + QStringLiteral("\n\n");
        SMessageBox(this, text + LibraryWarning(), QStringLiteral("Warning"), MB_OK);
        return;
    }
    const QString file = SFileOpenDialog(this, QStringLiteral("Import macro groups"), kGroupFileFilter);
    if (file.isEmpty()) return;
    std::list<MacroRecordGroup> read;
    std::string reason;
    if (!ReadMacroGroupFile(QFile::encodeName(file).toStdString(), read, reason)) {
        ShowFileProblem(this, "%1 cannot be imported: %2.", file, reason);
        return;
    }
    AppendImportedGroups(groups_.Current(), read);
    groups_.NotifyPeers(0, false);
    groupAdapter_.notifyDataSetChanged();
    // The first imported group is selected, as a new group is.
    params_.Current().gpsel = groupAdapter_.getCount() - static_cast<int>(read.size());
    params_.NotifyAll(1, false);
    if (groupList_) groupList_->SetSel(params_.Current().gpsel);
}

void MacroRecordDlg::StopRecording() {
    if (!recordBox_ || !recordBox_->IsChecked()) return;
    recordBox_->SetCheck(false);
    ListenToKeyboard(false);
}

void MacroRecordDlg::SelectGroupOfList() {
    // The selection is read back from the list, or -1 without one, and republished so the dialog
    // shows the group again.
    params_.Current().gpsel = groupList_ ? groupList_->GetSel() : -1;
    params_.NotifyAll(1, false);
}

void MacroRecordDlg::OnItemUp() {
    const int position = itemList_ ? itemList_->GetSel() : -1;
    // Nothing moves when no row, or the first row, is selected.
    if (position < 1) return;
    items_.MoveUp(static_cast<uint32_t>(position));
    items_.NotifyPeers(0, false);
    itemAdapter_.notifyDataSetChanged();
    itemList_->SetSel(position - 1);
    SelectGroupOfList();
}

void MacroRecordDlg::OnItemDown() {
    const int position = itemList_ ? itemList_->GetSel() : -1;
    // With no selection (-1) nothing moves, but row 0 becomes selected.
    if (!itemList_ || position >= itemAdapter_.getCount()) return;
    if (position >= 0) items_.MoveDown(static_cast<uint32_t>(position));
    items_.NotifyPeers(0, false);
    itemAdapter_.notifyDataSetChanged();
    itemList_->SetSel(position + 1);
    SelectGroupOfList();
}

void MacroRecordDlg::OnItemDelete() {
    const int position = itemList_ ? itemList_->GetSel() : -1;
    if (position >= 0 && position < itemAdapter_.getCount()) {
        items_.Erase(static_cast<uint32_t>(position));
        items_.NotifyPeers(0, false);
        itemAdapter_.notifyDataSetChanged();
    }
    SelectGroupOfList();
}

void MacroRecordDlg::OnItemClear() {
    items_.Clear();
    items_.NotifyPeers(0, false);
    itemAdapter_.notifyDataSetChanged();
    SelectGroupOfList();
}

int MacroRecordDlg::OnRecordKey(void* dialog, int*, uint32_t* message, KeyHookRecord* record) {
    return static_cast<MacroRecordDlg*>(dialog)->RecordKey(*message, *record);
}

int MacroRecordDlg::RecordKey(uint32_t message, const KeyHookRecord& record) {
    // Extended keys are set apart by adding 0x100: scan code 0x1D with the extended flag gives
    // 0x11D.
    const uint32_t vkCode = record.vkCode & 0xFFFF;
    const int32_t keyCode =
        static_cast<int32_t>(record.scanCode & 0xFFFF) + ((record.flags & LLKHF_EXTENDED) ? 0x100 : 0);
    const std::wstring name = FindKeyByEvent(vkCode, record.flags).name;
    switch (modeTabs_ ? modeTabs_->GetCurSel() : -1) {
        case kMacroPage: {
            // Returns 0, the key not taken, unless recording into a selected group.
            if (!recordBox_ || !recordBox_->IsChecked() || !SelectedGroup()) return 0;
            int32_t state = 0;
            if (IsKeyDown(message)) {
                // A held key's auto-repeated presses come with the same virtual-key code and are
                // skipped.
                if (vkCode == lastPressedKey) return 1;
                lastPressedKey = vkCode;
                state = 1;
            } else if (IsKeyUp(message)) {
                // Clearing it lets the next press of the same key be recorded.
                lastPressedKey = 0;
                // A key held when the recording started: its release alone
                // would open the macro.
                if (itemAdapter_.getCount() == 0) return 1;
            } else {
                return 1;
            }
            const int64_t now = ClockReading();
            const bool stamped = itemAdapter_.getCount() > 0;
            // Each new event fixes the delay of the one before it. In real mode, a press at 1000
            // ms followed by its release at 1150 ms gives the press a delay of 150.
            if (stamped) StampLastEvent(now);
            // An event with code 0 is not appended, but a stamped delay is still published through
            // items_, so the group gets it.
            if (keyCode != 0)
                itemAdapter_.AppendEvent(keyCode, name, state, 0);
            else if (stamped)
                items_.Notify(0, SHAPE_NOTIFY_SELF | SHAPE_NOTIFY_COPY | SHAPE_NOTIFY_CALLBACK);
            // The time is kept even when nothing was appended, so the next delay measures from
            // this key.
            lastEventTime_ = now;
            return 1;
        }
        case kSingleKeyPage: {
            if (!IsKeyDown(message) || !listensForSingleKey_) return 0;
            // Even code 0 is stored; only the shown name is left unchanged.
            params_.Current().singlekey = keyCode;
            if (singleKey_) {
                if (keyCode != 0) singleKey_->SetWindowText(QString::fromStdWString(name));
                singleKey_->SetUserData(keyCode);
            }
            params_.NotifyAll(1, false);
            // A key outside the key table is no key to take: listen on.
            if (keyCode != 0) ListenForSingleKey(false);
            return 1;
        }
        default:
            return 0;
    }
}

void MacroRecordDlg::StampLastEvent(int64_t now) {
    std::list<MacroRecordGpItem>* events = ListOf(items_);
    if (!events || events->empty()) return;
    int32_t delay = 0;
    // In no-delay mode, and any other mode, the delay is 0.
    switch (params_.Current().dlmode) {
        case kRealDelay:
            // The first event after the dialog opened has no earlier one to
            // measure from.
            delay = lastEventTime_ < 0 ? 0 : ClampedDelay(now - lastEventTime_);
            break;
        case kFixedDelay:
            delay = params_.Current().period;
            break;
        default:
            break;
    }
    // Only the last event's delay changes.
    events->back().delay = delay;
}

void MacroRecordDlg::ListenToKeyboard(bool listen) {
    if (listen)
        InstallKeyboardHook();
    else
        RemoveKeyboardHook();
    // The hook and wantsKeyboard_ change together, and the grab follows both.
    wantsKeyboard_ = listen;
    UpdateKeyboardGrab();
}

void MacroRecordDlg::ListenForSingleKey(bool listen) {
    listensForSingleKey_ = listen;
    if (listeningBox_) listeningBox_->SetCheck(listen);
    UpdateKeyboardGrab();
}

void MacroRecordDlg::UpdateKeyboardGrab() {
    // A minimised window keeps no grab: the desktop would lose its keyboard.
    // The single-key page wants it only until it has its key.
    const bool onSingleKeyPage = modeTabs_ && modeTabs_->GetCurSel() == kSingleKeyPage;
    // Once the single-key page has its key, listensForSingleKey_ is false and the grab is released
    // even though the hook stays installed.
    const bool grab = wantsKeyboard_ && (!onSingleKeyPage || listensForSingleKey_) && isVisible() &&
                      !isMinimized() && !IsDestroyed();
    if (grab && QWidget::keyboardGrabber() != this) grabKeyboard();
    if (!grab && QWidget::keyboardGrabber() == this) releaseKeyboard();
}

int RunMacroEditor(QWidget* owner, const std::wstring& keyName, const CoordButtonInfo& key) {
    // The dialog is destroyed when DoModal returns, and its destructor detaches every listener.
    const auto dialog = std::make_unique<MacroRecordDlg>(keyName, key);
    return dialog->DoModal(owner);
}
