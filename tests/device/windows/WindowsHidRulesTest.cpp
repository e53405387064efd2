// The Windows backend's decisions: which open failure the user hears about,
// which notifications become notices, and the lock key of a path; and that
// the paths Windows gives name the keyboard's configuration interface.
#include "device/HidDevice.h"
#include "device/windows/WindowsHidRules.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cfgmgr32.h>

namespace {

// Each Windows error code maps to one HidOpenError. Access and sharing errors keep kinds of their
// own. The four codes for a device that is gone (file, path, connection and 433) all become
// NotFound. Any code outside the table, such as a general failure or a bad parameter, falls
// through to Failed.
TEST(WindowsHidRulesTest, OpenFailuresAreToldApart) {
    const struct {
        DWORD error;
        HidOpenError expected;
    } cases[] = {
        {ERROR_ACCESS_DENIED, HidOpenError::PermissionDenied},
        {ERROR_SHARING_VIOLATION, HidOpenError::InUse},
        {ERROR_FILE_NOT_FOUND, HidOpenError::NotFound},
        {ERROR_PATH_NOT_FOUND, HidOpenError::NotFound},
        {ERROR_DEVICE_NOT_CONNECTED, HidOpenError::NotFound},
        {433u /* ERROR_NO_SUCH_DEVICE */, HidOpenError::NotFound},
        {ERROR_GEN_FAILURE, HidOpenError::Failed},
        {ERROR_INVALID_PARAMETER, HidOpenError::Failed},
    };
    for (const auto& c : cases) {
        // The code is streamed with the expectation, so a failing row shows which error it was.
        EXPECT_EQ(HidOpenErrorFromWindowsError(c.error), c.expected) << "error " << c.error;
    }
}

// Only the interface arrival and removal actions give a notice, and only with a path that is
// neither null nor empty; the notice keeps the kind of the action and the path as given.
TEST(WindowsHidRulesTest, OnlyInterfaceArrivalsAndRemovalsWithAPathBecomeNotices) {
    const wchar_t* path = L"\\\\?\\HID#VID_1A2C&PID_1512&MI_03#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::optional<HidNotice> arrival = HidNoticeFromInterfaceAction(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, path);
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->kind, HidNoticeKind::Arrival);
    EXPECT_EQ(arrival->path, path);
    const std::optional<HidNotice> removal = HidNoticeFromInterfaceAction(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, path);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->kind, HidNoticeKind::Removal);

    // Device-level actions give nothing, even query-remove and remove-complete, so only the two
    // interface actions above can yield a notice.
    for (const CM_NOTIFY_ACTION action : {CM_NOTIFY_ACTION_DEVICEQUERYREMOVE, CM_NOTIFY_ACTION_DEVICEREMOVECOMPLETE,
                                          CM_NOTIFY_ACTION_DEVICECUSTOMEVENT, CM_NOTIFY_ACTION_DEVICEINSTANCESTARTED}) {
        EXPECT_FALSE(HidNoticeFromInterfaceAction(action, path)) << "action " << action;
    }
    EXPECT_FALSE(HidNoticeFromInterfaceAction(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL, nullptr));
    EXPECT_FALSE(HidNoticeFromInterfaceAction(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL, L""));
}

// Enumeration gives lower-case paths, notifications often upper-case ones:
// both must name the configuration interface and share one lock.
TEST(WindowsHidRulesTest, EitherCaseOfAPathNamesTheSameInterfaceAndLock) {
    const std::wstring enumerated =
        L"\\\\?\\hid#vid_1a2c&pid_1512&mi_03#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::wstring notified =
        L"\\\\?\\HID#VID_1A2C&PID_1512&MI_03#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}";
    for (const std::wstring& path : {enumerated, notified}) {
        // Each output starts at -1, so a field the parser leaves alone reads as -1. These paths
        // carry no collection part, so collection stays -1. The nullptr skips the one output not
        // checked here.
        int32_t vid = -1, pid = -1, usbInterface = -1, collection = -1;
        ASSERT_TRUE(ParseHidDevicePath(path.c_str(), &vid, &pid, nullptr, &usbInterface, &collection));
        EXPECT_EQ(vid, 0x1A2C);
        EXPECT_EQ(pid, 0x1512);
        EXPECT_EQ(usbInterface, 3);
        EXPECT_EQ(collection, -1);
    }
    // The lock key ignores case, so both spellings of one path lock alike, while interface 02 of
    // the same device gets a key of its own.
    EXPECT_EQ(HidLockKeyOfWindowsPath(enumerated), HidLockKeyOfWindowsPath(notified));
    EXPECT_NE(HidLockKeyOfWindowsPath(enumerated), HidLockKeyOfWindowsPath(L"\\\\?\\hid#vid_1a2c&pid_1512&mi_02#x"));
}

}  // namespace
