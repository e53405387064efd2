/*
 * Runs the main window: on start it watches for HID device notices, sets up the keyboard page and
 * the keyboard logic over its own connection, then checks that a keyboard can be used. Device
 * notices are turned into synchronous device-change messages, so arrivals and removals are handled
 * on the window's thread. Where no usable keyboard is found, the presence check either offers the
 * firmware updater or says why, and then destroys the window. Menu commands reach the setup
 * commands, which save or load through the logic.
 */
#include "app/MainDlg.h"

#include "app/HidWaitableNotifier.h"
#include "app/ShellNotifyIcon.h"
#include "editor/MacroRecordDlg.h"
#include "shape/ShapeBase.h"
#include "ui/SApp.h"
#include "ui/SMenu.h"
#include "ui/SMessageBox.h"
#include "ui/SNotifyIcon.h"
#include "ui/SStdCtrls.h"

#include <QProcess>
#include <QStringList>

using namespace SOUI;

namespace {

constexpr int32_t kKeyboardPid = 0x1512;
constexpr int32_t kOlderFirmwarePid = 0x1111;
constexpr int kSyncLightId = 65539;
constexpr int kMoreButtonId = 65537;

// %1 the device, %2 the commands (or %2 the rule, %3 the commands).
constexpr char kPermissionInstallRule[] =
    "A keyboard is there, but keylume may not open it (%1): permission denied.\n\n"
    "Install the udev rule that comes with keylume, then plug the keyboard in again:\n%2";
constexpr char kPermissionReloadRules[] =
    "A keyboard is there, but keylume may not open it (%1): permission denied.\n\n"
    "The udev rule that comes with keylume is installed as %2. Have udev read the rules again, then plug the "
    "keyboard in again:\n%3";

// The keyboard opened without sharing by another program: its maker's
// software, usually, on Windows.
constexpr char kKeyboardHeldElsewhere[] =
    "A keyboard is there, but another program holds it open. Close the keyboard's other software, then start "
    "keylume again.";

// Both 0 and kInvalidHidHandle count as closed, so a handle that was never set and one whose open
// failed are treated alike.
bool IsOpenHandle(HidHandle handle) { return handle != 0 && handle != kInvalidHidHandle; }

}  // namespace

QString PermissionMessage(const std::wstring& devicePath, const FileLocations& where) {
    // Each command from UdevRuleCommands becomes a line indented by two spaces, and the lines are
    // joined with newlines.
    QStringList commands;
    for (const std::string& command : UdevRuleCommands(where))
        commands << QStringLiteral("  ") + QString::fromStdString(command);
    // Translated before anything is put in, so the translation can match it.
    const QString device = QString::fromStdWString(devicePath);
    // When udev does not read the rule yet, the install text takes the device and the commands;
    // otherwise the reload text also names the installed rule file between them.
    if (!where.udevReadsRule)
        return Translate(QString::fromLatin1(kPermissionInstallRule)).arg(device, commands.join('\n'));
    return Translate(QString::fromLatin1(kPermissionReloadRules))
        .arg(device, QString::fromStdString(where.udevRule), commands.join('\n'));
}

CMainDlg::CMainDlg(const QString& instanceName, FileLocations where, AppConfig* config,
                   std::vector<OwnFile> ownFiles)
    : SHostWnd(QStringLiteral("LAYOUT:XML_MAINWND")),
      instanceName_(instanceName),
      where_(std::move(where)),
      setup_(std::make_unique<SetupCommands>(*this, config, std::move(ownFiles))) {
    SetQuitOnDestroy(true);
}

// A restore that runs ends first, then the logic (it closes the keyboard and
// stops its workers), then the page, then the connection.
CMainDlg::~CMainDlg() {
    // The watch goes first, so no later notice can call TakeDeviceNotices while the window is
    // being torn down.
    deviceWatch_.reset();
    // Resetting the setup commands joins a restore thread that still runs, and that thread uses
    // the logic.
    setup_.reset();
    logic_.reset();
}

intptr_t CMainDlg::OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) {
    handled = true;
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return 0;
        case WM_CLOSE:
            DestroyWindow();
            return 0;
        case WM_DESTROY:
            deviceWatch_.reset();
            RemoveProp(instanceName_);
            // handled is cleared so that the base class still handles the destroy as well.
            handled = false;
            return 0;
        case WM_DEVICECHANGE:
            OnDeviceChange(wParam, reinterpret_cast<const DeviceBroadcast*>(lParam));
            return 0;
        case kShapeChangeMessage:
            return DeliverPostedChange(reinterpret_cast<PostedChange*>(lParam));
        case WM_COMMAND:
            // Only commands whose high word is 0 are acted on; by the Win32 convention these come
            // from menus.
            if (HiWord(wParam) == 0) OnCommand(LoWord(wParam));
            return 0;
        default:
            handled = false;
            return 0;
    }
}

void CMainDlg::OnInitDialog() {
    const HidWaitable watch = RegisterHidNotification(GetHwnd());
    if (watch != kNoHidWaitable) deviceWatch_ = WatchHidWaitable(watch, [this] { TakeDeviceNotices(); });
    SetProp(instanceName_, 1);
    if (SCheckBox* sync = FindChildByID2<SCheckBox>(kSyncLightId)) {
        sync->GetEventSet()->SubscribeEvent(EventCmd::EventID, [](EventArgs*) { return true; });
    }
    page_.Init(this, GetHwnd());
    page_.SetMacroEditor([this](const std::wstring& keyName, const CoordButtonInfo& key) {
        RunMacroEditor(this, keyName, key);
    });
    logic_ = std::make_unique<KeyboardLogic>(&connection_);
    CheckPresence();
}

void CMainDlg::TakeDeviceNotices() {
    for (const HidNotice& notice : CurrentHidPlatform().TakeNotices()) {
        // A removal handled for an earlier notice can destroy the window, so the remaining notices
        // are dropped.
        if (IsDestroyed()) return;
        // The broadcast is a local. SendMessage returns only after OnDeviceChange has run, so the
        // pointer passed in lParam is still valid while it is used.
        const DeviceBroadcast broadcast{kDeviceTypeInterface, notice.path};
        SendMessage(WM_DEVICECHANGE, notice.kind == HidNoticeKind::Arrival ? kDeviceArrival : kDeviceRemoveComplete,
                    reinterpret_cast<intptr_t>(&broadcast));
    }
}

void CMainDlg::OnDeviceChange(uintptr_t event, const DeviceBroadcast* broadcast) {
    // Notices of other device types are ignored, and so are notices that come before OnInitDialog
    // has made the logic.
    if (!broadcast || broadcast->deviceType != kDeviceTypeInterface || !logic_) return;
    if (event == kDeviceArrival) {
        // An arrival the logic does not take runs the presence check again. That check ends the
        // program unless a keyboard is already open.
        if (!logic_->OnHidArrival(broadcast->path.c_str())) CheckPresence();
    } else if (event == kDeviceRemoveComplete) {
        if (logic_->OnHidRemoval(broadcast->path.c_str())) DestroyWindow();
    }
}

void CMainDlg::CheckPresence() {
    // Nothing is done when either handle is already open. Every other path destroys the window,
    // either directly or through OfferFirmwareUpdate.
    if (IsOpenHandle(connection_.ReadHandle()) || IsOpenHandle(connection_.WriteHandle())) return;
    HidDevice older;
    int opened = 0;
    {
        // The older firmware is probed with a separate HidDevice. It is opened on the first device
        // that matches kOlderFirmwarePid, while that device's lock is held.
        std::lock_guard lock(older.DeviceLock());
        if (const HidDeviceList found = EnumerateHidDevices(&kOlderFirmwarePid, 1)) opened = older.Open(found->path.c_str());
    }
    if (opened != 0) {
        OfferFirmwareUpdate();
    } else if (connection_.LastOpenError() == HidOpenError::PermissionDenied ||
               older.LastOpenError() == HidOpenError::PermissionDenied) {
        // keylume's own message: the keyboard is there, only the right to
        // open it is missing, and the user can give it.
        std::wstring path;
        // The path shown is that of the first device matching either product id; it stays empty if
        // none is listed.
        const int32_t products[] = {kKeyboardPid, kOlderFirmwarePid};
        if (const HidDeviceList found = EnumerateHidDevices(products, 2)) path = found->path;
        SMessageBox(nullptr, PermissionMessage(path, where_), QStringLiteral("Warning"), MB_OK);
        DestroyWindow();
    } else if (connection_.LastOpenError() == HidOpenError::InUse || older.LastOpenError() == HidOpenError::InUse) {
        SMessageBox(nullptr, QString::fromLatin1(kKeyboardHeldElsewhere), QStringLiteral("Warning"), MB_OK);
        DestroyWindow();
    } else {
        SMessageBox(nullptr, QStringLiteral("Please insert USB device"), QStringLiteral("Warning"), MB_OK);
        DestroyWindow();
    }
    older.Close();
}

void CMainDlg::OfferFirmwareUpdate() {
    if (SMessageBox(this, QStringLiteral("Please update to the latest firmware to use"), QStringLiteral("Warning"),
                    MB_OKCANCEL) != IDOK) {
        DestroyWindow();
        return;
    }
    // The window is hidden while the updater runs. With -1, waitForStarted and waitForFinished
    // have no timeout, so this thread blocks until the updater ends.
    ShowWindow(SW_HIDE);
    QProcess updater;
    bool started = false;
    // An empty updater path is never started and is treated like a failed start: the balloon
    // appears on the tray icon if the layout has one.
    if (!where_.updater.empty()) {
        updater.setProgram(QString::fromStdString(where_.updater));
        updater.start();
        started = updater.waitForStarted(-1);
    }
    if (started) {
        updater.waitForFinished(-1);
    } else if (auto* tray = FindChildByID2<SShellNotifyIcon>(kTrayIconId)) {
        tray->ShowBalloon(QStringLiteral("Failed to start the upgrade exe"), QString(), 1000);
    }
    DestroyWindow();
}

void CMainDlg::OnCommand(unsigned command) {
    // Saving and loading need the logic, so they do nothing before OnInitDialog has made it.
    if (command == kCommandCheckKeyboard) CheckPresence();
    if (command == kCommandExit) PostMessage(WM_CLOSE);
    if (command == kCommandSaveSetup && logic_) setup_->Save(*logic_);
    if (command == kCommandLoadSetup && logic_) setup_->Load(*logic_);
}

bool CMainDlg::OnHostEvent(EventArgs* args) {
    // The keyboard page sees every event first. Only the command events it leaves are matched by
    // the name of the button that sent them.
    if (page_.OnEvent(args)) return true;
    if (args->GetID() != EventCmd::EventID) return false;
    const QString& name = args->nameFrom;
    if (name == QLatin1String("btn_more")) {
        ShowMoreMenu();
    } else if (name == QLatin1String("btn_close")) {
        DestroyWindow();
    } else if (name == QLatin1String("btn_min")) {
        Minimise();
    } else if (name == QLatin1String("btn_max")) {
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    } else {
        return false;
    }
    return true;
}

void CMainDlg::ShowMoreMenu() {
    SImageButton* more = FindChildByID2<SImageButton>(kMoreButtonId);
    if (!more) return;
    const QRect button = more->geometry();
    // QRect::bottom is top plus height minus one, so adding 1 puts the menu on the first row below
    // the button. A button at top 10 with height 20 has bottom 29, and the menu opens at y 30,
    // mapped from the parent's coordinates to the screen.
    const QPoint bottomLeft = more->parentWidget()->mapToGlobal(QPoint(button.left(), button.bottom() + 1));
    SMenu menu;
    if (!menu.LoadMenu(QStringLiteral("smenuex:menu_more"))) return;
    // The setup entries count as connected only when the logic exists and the connection is up.
    setup_->PrepareMenu(menu, logic_ && connection_.IsConnected());
    menu.TrackPopupMenu(bottomLeft, this);
}

void CMainDlg::Minimise() {
    // Hidden, the window lives on in the tray; without a tray it could not
    // be found again, so it is minimised instead.
    if (SNotifyIcon::IsTrayAvailable())
        ShowWindow(SW_HIDE);
    else
        ShowWindow(SW_MINIMIZE);
}
