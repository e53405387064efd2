// WindowsHidPlatform: the HID layer on Windows, through SetupAPI and hid.dll.
//
//   WindowsHidPlatform platform;
//   SetHidPlatform(&platform);   // for as long as the program runs
//
// Interfaces are listed with SetupDiGetClassDevs for the HID class
// (HidD_GetHidGuid) and named by their device-interface paths
// ("\\?\hid#vid_1a2c&pid_1512&mi_03#...#{4d1e55b2-...}"). A handle is a file
// handle from CreateFile with the access of its direction; a transfer is one
// HidD_SetFeature or HidD_GetFeature call. Arrivals and removals of HID
// interfaces come from the configuration manager's notifications
// (CM_Register_Notification, looked up at run time as older systems lack
// it); its callback runs on a system thread, so the notices are kept under a
// lock and an event object is the waitable.
#pragma once

#include "device/HidPlatform.h"

#include <mutex>
#include <string>
#include <vector>

class WindowsHidPlatform : public HidPlatform {
public:
    WindowsHidPlatform();
    ~WindowsHidPlatform() override;

    WindowsHidPlatform(const WindowsHidPlatform&) = delete;
    WindowsHidPlatform& operator=(const WindowsHidPlatform&) = delete;

    std::vector<std::wstring> EnumerateInterfaces() override;
    HidHandle Open(const std::wstring& path, HidAccess access, HidOpenError* error) override;
    bool SetFeature(HidHandle handle, const uint8_t* report, size_t size) override;
    bool GetFeature(HidHandle handle, uint8_t* report, size_t size) override;
    void CancelIo(HidHandle handle) override;
    bool Close(HidHandle handle) override;
    HidWaitable StartWatching() override;
    std::vector<HidNotice> TakeNotices() override;
    // The interface path, whatever its case.
    std::string UpdateLockKey(const std::wstring& path) override;

    // Called by the notification callback.
    void Notice(uint32_t action, const wchar_t* symbolicLink);

private:
    std::mutex watchLock_;
    void* noticeEvent_ = nullptr;
    void* registration_ = nullptr;
    std::vector<HidNotice> notices_;
};
