// CMainDlg: keylume's main window. It is built from "LAYOUT:XML_MAINWND",
// owns the keyboard connection and the keyboard logic, hosts the keyboard
// page and the tray icon, and decides whether the program may run at all:
// without a keyboard it says so and ends; with a keyboard that still runs
// older firmware it offers the updater and ends. Destroying it ends the
// program (the message loop returns 1).
//
// Device notices of the HID platform become device-change messages on the
// window's thread: an arrival of the keyboard reconnects it, the removal of
// the keyboard closes the window.
#pragma once

#include "app/SetupCommands.h"
#include "config/AppConfig.h"
#include "config/FileLocations.h"
#include "device/HidDevice.h"
#include "keyboard/KeyboardLogic.h"
#include "page/KeyboardUi.h"
#include "ui/SHostWnd.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// wParam of the device-change message, and the device type of a device
// interface in its broadcast header.
inline constexpr uintptr_t kDeviceArrival = 0x8000;
inline constexpr uintptr_t kDeviceRemoveComplete = 0x8004;
inline constexpr uint32_t kDeviceTypeInterface = 5;

// lParam of the device-change message.
struct DeviceBroadcast {
    uint32_t deviceType;
    std::wstring path;
};

// Commands of the tray menu and the more menu.
inline constexpr unsigned kCommandCheckKeyboard = 1;
inline constexpr unsigned kCommandExit = 6;

// The tray icon's plain id in the main window's layout.
inline constexpr int kTrayIconId = 110;

// What the main window says when a keyboard is there but may not be opened:
// the device, the udev rule's commands for where (UdevRuleCommands), and the
// sentences around them in the installed translation.
QString PermissionMessage(const std::wstring& devicePath, const FileLocations& where);

class CMainDlg : public SOUI::SHostWnd {
public:
    // instanceName marks the window for a second start of the program;
    // where names the updater and the udev rule; config, which may be null,
    // names function keys and combinations in saved keyboard setups, which
    // are never saved over one of ownFiles, the program's own files.
    CMainDlg(const QString& instanceName, FileLocations where, AppConfig* config = nullptr,
             std::vector<OwnFile> ownFiles = {});
    ~CMainDlg() override;

    KeyboardLogic* Logic() const { return logic_.get(); }
    KeyboardUi& Page() { return page_; }
    HidDevice& Connection() { return connection_; }

    // What the presence check does: the keyboard is there; else the update
    // offer, or a message and the end of the program.
    void CheckPresence();
    // Opens the more menu below its button, as a click on the button does.
    void ShowMoreMenu();

protected:
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
    bool OnHostEvent(SOUI::EventArgs* args) override;

private:
    void OnInitDialog();
    void OnDeviceChange(uintptr_t event, const DeviceBroadcast* broadcast);
    void OnCommand(unsigned command);
    void TakeDeviceNotices();
    void OfferFirmwareUpdate();
    void Minimise();

    QString instanceName_;
    FileLocations where_;
    HidDevice connection_;
    KeyboardUi page_;
    std::unique_ptr<KeyboardLogic> logic_;
    // Goes before the logic: a restore it runs uses the logic.
    std::unique_ptr<SetupCommands> setup_;
    std::unique_ptr<QObject> deviceWatch_;
};
