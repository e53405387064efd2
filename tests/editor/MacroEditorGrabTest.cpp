// The macro editor's keyboard grab on a real X server (the test runs on its
// own Xvfb): while it records, or waits for the single key, a key that a
// desktop shortcut would take goes to the editor instead, and once it stops
// listening the shortcut has it again. The desktop is a second X client
// that holds a passive grab of every key on the root window, as a window
// manager does for its shortcuts; the keys come from xdotool, as from the
// keyboard.
#include "MacroTestFolder.h"

#include "app/Keylume.h"
#include "controls/ExtendedControls.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "keyboard/KeyboardRecords.h"
#include "editor/MacroRecordDlg.h"
#include "shape/ShapeBase.h"
#include "ui/SApp.h"
#include "ui/SListView.h"

#include "../ui/UiTestInput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace SOUI;

// An X client that, like a window manager, takes every key pressed on the
// desktop unless another client holds the keyboard.
class DesktopShortcuts {
public:
    DesktopShortcuts() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_void_cookie_t grab = xcb_grab_key_checked(connection_, 1, root, XCB_MOD_MASK_ANY, XCB_GRAB_ANY,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, grab);
        grabbed_ = error == nullptr;
        std::free(error);
    }
    ~DesktopShortcuts() { xcb_disconnect(connection_); }
    DesktopShortcuts(const DesktopShortcuts&) = delete;
    DesktopShortcuts& operator=(const DesktopShortcuts&) = delete;

    bool Ready() const { return grabbed_; }
    // The key presses that reached the shortcuts since the last call.
    int TakePresses() {
        int presses = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS) ++presses;
            std::free(event);
        }
        return presses;
    }

private:
    xcb_connection_t* connection_;
    bool grabbed_ = false;
};

// Runs the loop until done says so (asked once each round); false when five
// seconds pass first.
bool WaitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        WaitUntilChangesDelivered();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A click, then what it asked of the X server is done there before the
// test goes on (as the loop does before it waits for the user).
void ClickAndSync(QWidget* target) {
    uitest::Click(target, target->rect().center());
    QGuiApplication::sync();
}

// One key stroke of "a" from the X server's test keyboard.
void StrokeA() {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("a")}), 0);
}

// keylume on the virtual keyboard in a program folder of its own, with
// macroXml as its library; Open runs the editor for one key while drive
// acts as the user on the shown dialog.
class MacroEditorOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(desktop_.Ready()) << "no X server, or its keys are taken";
        // The single-instance lock goes into the program's own folder.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name), qgetenv(name));
            qputenv(name, folder_.Path().c_str());
        }
        const std::filesystem::path resources = KEYLUME_SOURCE_DIR "/uires";
        std::filesystem::create_directory_symlink(resources, folder_.Path() / "uires");
        for (const char* map : {"keymap_led.xml", "keymap_macro.xml"})
            std::filesystem::copy_file(resources / map, folder_.Path() / map);
    }
    void TearDown() override {
        SHostDialog::SetOpenedHook({});
        for (const auto& [name, wasSet, value] : saved_) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }

    void Open(const std::string& macroXml, const std::function<void(MacroRecordDlg&)>& drive) {
        folder_.Write("macro.xml", macroXml);
        VirtualHidPlatform platform;
        KeylumeProgram program(*SApplication::getSingletonPtr(), KeylumeOptions{}, folder_.Path().string(),
                               &platform);
        ASSERT_TRUE(program.Start());
        bool opened = false;
        SHostDialog::SetOpenedHook([&](SHostDialog& host) {
            opened = true;
            auto* dialog = dynamic_cast<MacroRecordDlg*>(&host);
            ASSERT_NE(dialog, nullptr);
            if (WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }))
                drive(*dialog);
            else
                ADD_FAILURE() << "the editor never showed";
            dialog->EndDialog(kMacroEditorCancel);
        });
        CoordButtonInfo key;
        key.seq = 1;
        key.name = L"Esc";
        RunMacroEditor(program.MainWindow(), key.name, key);
        EXPECT_TRUE(opened);
    }

    DesktopShortcuts desktop_;
    TestFolder folder_;
    std::vector<std::tuple<const char*, bool, QByteArray>> saved_;
};

TEST_F(MacroEditorOnX, RecordingHoldsTheKeyboardSoShortcutsAreRecordedNotActedOn) {
    Open(R"(<record gpsel="0" page="0" dlmode="2"><group id="0" repeat="1" name="G0"/></record>)",
         [&](MacroRecordDlg& dialog) {
             auto* record = dialog.FindChildByName2<SWindow>(QStringLiteral("chk_macro_record"));
             auto* events = dialog.FindChildByName2<SMcListView>(QStringLiteral("macro_items"));
             ASSERT_TRUE(record && events);
             StrokeA();
             EXPECT_TRUE(WaitFor([&] { return desktop_.TakePresses() == 1; }))
                 << "the shortcut has the key before recording";

             ClickAndSync(record);
             StrokeA();
             EXPECT_TRUE(WaitFor([&] { return events->GetItemCount() == 2; })) << "a press and a release recorded";
             EXPECT_EQ(desktop_.TakePresses(), 0) << "the shortcut never saw the recorded key";

             ClickAndSync(record);
             StrokeA();
             EXPECT_TRUE(WaitFor([&] { return desktop_.TakePresses() == 1; })) << "the shortcut has the key again";
             EXPECT_EQ(events->GetItemCount(), 2);
         });
}

// The editor reopens on the single-key page: it holds the keyboard from the
// start, and lets it go once it has its key.
TEST_F(MacroEditorOnX, TheSingleKeyPageHoldsTheKeyboardUntilItHasItsKey) {
    Open(R"(<record page="1"/>)", [&](MacroRecordDlg& dialog) {
        auto* key = dialog.FindChildByName2<SWindow>(QStringLiteral("edit_single_key"));
        auto* listening = dialog.FindChildByName2<SCheckBoxEx>(QStringLiteral("chk_single_record"));
        ASSERT_TRUE(key && listening);
        EXPECT_TRUE(listening->IsChecked());
        StrokeA();
        EXPECT_TRUE(WaitFor([&] { return key->GetWindowText() == "A"; })) << "the editor took the key";
        EXPECT_EQ(desktop_.TakePresses(), 0) << "the shortcut never saw it";
        EXPECT_FALSE(listening->IsChecked());
        QGuiApplication::sync();
        StrokeA();
        EXPECT_TRUE(WaitFor([&] { return desktop_.TakePresses() == 1; })) << "the shortcut has the next key";
    });
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus: D-Bus would otherwise try to start one through the X
    // server (autolaunch), which leaves memory behind for the leak checker.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ::testing::InitGoogleTest(&argc, argv);
    SOUI::SApplication app(argc, argv, QStringLiteral("SOUIHOST"), QDir::currentPath());
    return RUN_ALL_TESTS();
}
