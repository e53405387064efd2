// keylume from start to end on the virtual keyboard, on the offscreen
// platform: the main window comes up connected, the program ends when it
// must (no keyboard, older firmware, unplugging, the exit command), a second
// start raises the first, and the tray icon works the window.
#include "../ui/UiTestInput.h"

#include "app/Keylume.h"
#include "app/ShellNotifyIcon.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "ui/SApp.h"
#include "ui/SMenu.h"
#include "ui/SMessageBox.h"
#include "ui/SNotifyIcon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace {

using namespace SOUI;

struct SeenBox {
    QString caption;
    QString text;
    bool mainWindowShown;
};

// A program folder of its own (the resource folder linked in), and a lock
// and socket folder of its own, so that tests never meet each other or a
// running keylume.
class KeylumeProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires"), folder_.filePath("uires")));
        qputenv("XDG_RUNTIME_DIR", folder_.path().toLocal8Bit());
        qputenv("TMPDIR", folder_.path().toLocal8Bit());
        startFolder_ = QDir::currentPath();
    }
    void TearDown() override {
        SHostDialog::SetOpenedHook(nullptr);
        SMenu::SetTrackHook(nullptr);
        QDir::setCurrent(startFolder_);
    }

    std::unique_ptr<KeylumeProgram> Program(VirtualHidPlatform& platform) {
        return std::make_unique<KeylumeProgram>(*SApplication::getSingletonPtr(), KeylumeOptions{},
                                                folder_.path().toStdString(), &platform);
    }
    // Answers every message box with answer and notes what it said.
    void AnswerBoxes(int answer, KeylumeProgram* program = nullptr) {
        SHostDialog::SetOpenedHook([this, answer, program](SHostDialog& dialog) {
            const auto text = [&](const char* name) {
                SWindow* found = dialog.FindChildByName(QString::fromLatin1(name));
                return found ? found->GetWindowText() : QString();
            };
            const bool shown = program && program->MainWindow() && program->MainWindow()->isVisible();
            boxes_.push_back({text("msgtitle"), text("msgtext"), shown});
            dialog.EndDialog(answer);
        });
    }
    // Runs the loop with action queued; gives the loop's code (99 when it
    // had to be stopped).
    static int RunWith(KeylumeProgram& program, std::function<void()> action) {
        QTimer::singleShot(0, std::move(action));
        QTimer::singleShot(10000, [] { SApplication::getSingletonPtr()->Quit(99); });
        return program.Run();
    }

    QTemporaryDir folder_;
    QString startFolder_;
    std::vector<SeenBox> boxes_;
};

bool ReadAll(const VirtualHidPlatform& platform, uint8_t command) {
    const std::vector<RecordedReport> record = platform.Record();
    return std::any_of(record.begin(), record.end(), [&](const RecordedReport& report) {
        return report.direction == RecordedReport::Direction::SetFeature && report.report.size() > 7 &&
               report.report[7] == (command | 0x80);
    });
}

TEST_F(KeylumeProgramTest, TheMainWindowComesUpConnectedAndMenuCommandSixEnds) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    CMainDlg* window = program->MainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetProp(program->InstanceName()), 1);
    ASSERT_NE(window->Logic(), nullptr);
    WaitUntilChangesDelivered();
    EXPECT_TRUE(ReadAll(platform, 1)) << "the device information was read";
    EXPECT_TRUE(ReadAll(platform, 9)) << "the key codes were read";

    // An arrival of another interface while the keyboard is open changes nothing.
    const DeviceBroadcast unrelated{kDeviceTypeInterface, L"\\\\?\\hid#vid_046d&pid_c52b&mi_00#1&2&0&0000#x"};
    window->SendMessage(WM_DEVICECHANGE, kDeviceArrival, reinterpret_cast<intptr_t>(&unrelated));
    EXPECT_FALSE(window->IsDestroyed());
    EXPECT_TRUE(boxes_.empty());

    window->SendMessage(WM_COMMAND, MakeWParam(kCommandCheckKeyboard, 0));
    EXPECT_FALSE(window->IsDestroyed()) << "command 1 with the keyboard there does nothing visible";
    EXPECT_EQ(RunWith(*program, [window] { window->SendMessage(WM_COMMAND, MakeWParam(kCommandExit, 0)); }), 1);
    EXPECT_TRUE(window->IsDestroyed());
    EXPECT_FALSE(window->HasProp(program->InstanceName()));
}

TEST_F(KeylumeProgramTest, UnpluggingTheKeyboardEndsTheProgram) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    WaitUntilChangesDelivered();
    EXPECT_EQ(RunWith(*program, [&] { platform.Unplug(); }), 1);
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
}

TEST_F(KeylumeProgramTest, WithoutAKeyboardTheMessageComesBeforeAnyWindowAndEnds) {
    VirtualHidOptions unplugged;
    unplugged.plugged = false;
    VirtualHidPlatform platform(unplugged);
    auto program = Program(platform);
    AnswerBoxes(IDOK, program.get());
    ASSERT_TRUE(program->Start());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Please insert USB device"));
    EXPECT_FALSE(boxes_[0].mainWindowShown);
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
    EXPECT_EQ(program->Run(), 1) << "the loop ends at once";
}

TEST_F(KeylumeProgramTest, AKeyboardWithoutPermissionIsToldHowToFixIt) {
    VirtualHidOptions locked;
    locked.accessDenied = true;
    VirtualHidPlatform platform(locked);
    auto program = Program(platform);
    AnswerBoxes(IDOK, program.get());
    ASSERT_TRUE(program->Start());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("permission denied")));
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("70-keylume.rules")));
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("pid_1512")));
    EXPECT_EQ(program->Run(), 1);
}

// The updater is a script in the program folder that notes it was run.
TEST_F(KeylumeProgramTest, OlderFirmwareOffersTheUpdater) {
    const QString updater = folder_.filePath("update");
    const QString ran = folder_.filePath("update-ran");
    struct Case {
        int answer;
        bool updaterPresent;
        bool updaterRuns;
        bool balloon;
    };
    for (const Case& one : {Case{IDCANCEL, true, false, false}, Case{IDOK, true, true, false},
                            Case{IDOK, false, false, true}}) {
        SCOPED_TRACE(one.answer * 10 + one.updaterPresent);
        QFile::remove(updater);
        QFile::remove(ran);
        if (one.updaterPresent) {
            QFile script(updater);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(("#!/bin/sh\ntouch '" + ran.toStdString() + "'\n").c_str());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        VirtualHidOptions older;
        older.olderFirmware = true;
        VirtualHidPlatform platform(older);
        auto program = Program(platform);
        boxes_.clear();
        AnswerBoxes(one.answer, program.get());
        ASSERT_TRUE(program->Start());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, QStringLiteral("Please update to the latest firmware to use"));
        EXPECT_FALSE(boxes_[0].mainWindowShown);
        EXPECT_EQ(QFile::exists(ran), one.updaterRuns);
        auto* tray = program->MainWindow()->FindChildByID2<SShellNotifyIcon>(kTrayIconId);
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(tray->BalloonText(), one.balloon ? QStringLiteral("Failed to start the upgrade exe") : QString());
        EXPECT_TRUE(program->MainWindow()->IsDestroyed());
        EXPECT_EQ(program->Run(), 1);
    }
}

TEST_F(KeylumeProgramTest, ASecondStartRaisesTheFirstAndEndsWithoutAWindow) {
    VirtualHidPlatform platform;
    auto first = Program(platform);
    ASSERT_TRUE(first->Start());
    CMainDlg* window = first->MainWindow();
    window->ShowWindow(SW_HIDE);
    {
        auto second = Program(platform);
        EXPECT_FALSE(second->Start());
        EXPECT_EQ(second->MainWindow(), nullptr);
    }
    EXPECT_EQ(RunWith(*first,
                      [window] {
                          QTimer::singleShot(200, [window] {
                              if (window->isVisible()) window->SendMessage(WM_COMMAND, MakeWParam(kCommandExit, 0));
                          });
                      }),
              1)
        << "the hidden window came back and could be closed";
}

TEST_F(KeylumeProgramTest, TheTrayIconWorksTheWindow) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    CMainDlg* window = program->MainWindow();
    auto* tray = window->FindChildByID2<SShellNotifyIcon>(kTrayIconId);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->GetMenuKind(), MenuKind::Classic);
    EXPECT_FALSE(tray->Tip().isEmpty());

    tray->OnPrimaryClick();
    EXPECT_FALSE(window->isVisible());
    tray->OnPrimaryClick();
    EXPECT_TRUE(window->isVisible());

    QPoint shownAt;
    SMenu::SetTrackHook([&](SMenu& menu) {
        shownAt = menu.GetMenu()->geometry().topLeft();
        menu.FindItem(kCommandExit)->trigger();
    });
    EXPECT_EQ(RunWith(*program, [tray] { tray->OnContextClick(QPoint(300, 200)); }), 1);
    EXPECT_EQ(shownAt, QPoint(300, 200));
}

// At the exact middle of the control, which lies between two pixels where
// its size is even.
void Click(QWidget* target) { uitest::Click(target, QRectF(target->rect()).center()); }

TEST_F(KeylumeProgramTest, TheTitleButtonsAndTheMoreMenu) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    CMainDlg* window = program->MainWindow();
    const auto control = [&](const char* name) { return window->FindChildByName(QString::fromLatin1(name)); };

    Click(control("sync_light_dat"));
    EXPECT_TRUE(control("sync_light_dat")->IsChecked()) << "the check box only toggles itself";
    Click(control("btn_max"));
    EXPECT_TRUE(window->isMaximized());
    Click(control("btn_min"));
    // Hidden, the window lives on in the tray; where the desktop has no tray
    // (the offscreen test platform has none) it is minimised rather than
    // hidden where nobody could find it.
    if (SNotifyIcon::IsTrayAvailable()) {
        EXPECT_FALSE(window->isVisible());
    } else {
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMinimized());
    }
    window->ShowWindow(SW_RESTORE);

    QPoint shownAt;
    SMenu::SetTrackHook([&](SMenu& menu) {
        shownAt = menu.GetMenu()->geometry().topLeft();
        menu.FindItem(kCommandExit)->trigger();
    });
    SWindow* more = control("btn_more");
    const QPoint expected = more->mapToGlobal(QPoint(0, more->height()));
    EXPECT_EQ(RunWith(*program, [&] { Click(more); }), 1);
    // Below the button, left-aligned with it as far as the screen allows
    // (the test screen is narrower than the window).
    EXPECT_EQ(shownAt.y(), expected.y());
    EXPECT_LE(shownAt.x(), expected.x());
    EXPECT_GT(shownAt.x(), 0);
}

// A keyboard that holds one macro: connecting imports it into the library,
// which saves it.
VirtualHidOptions KeyboardWithAMacro() {
    VirtualHidOptions options;
    VirtualKeyboardState& state = options.factoryState;
    state.keyCodes[2 * 2 + 1] = 0x30;  // key 2 plays macro slot 0
    firmware::MacroRecord& macro = state.macros[0];
    const char name[] = "On the keyboard";
    std::copy(name, name + sizeof name - 1, macro.begin() + firmware::kMacroNameAt);
    macro[firmware::kMacroRepeatAt] = 1;
    macro[firmware::kMacroEventCountAt] = 2;
    const uint8_t events[] = {0x04, 0x0A, 0x80, 0x04, 0x0A, 0x00};
    std::copy(std::begin(events), std::end(events), macro.begin() + firmware::kMacroEventsAt);
    return options;
}

// A macro.xml that exists but cannot be read is never written, and the title
// band says so, in plain words, for the whole run; one that does not exist is
// made, readable by its owner only.
TEST_F(KeylumeProgramTest, AMacroFileThatCannotBeReadIsNeverWrittenAndTheUserIsTold) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        QString reason;  // empty: the file may be written
    };
    std::vector<Case> cases{
        {"no file", [](const fs::path&) {}, QString()},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, QStringLiteral("it is a folder")},
        {"link loop", [](const fs::path& file) { fs::create_symlink("macro.xml", file); },
         QStringLiteral("too many levels of symbolic links")},
    };
    // Permissions do not stop root.
    if (::geteuid() != 0) {
        cases.push_back({"no permission", [](const fs::path& file) {
            std::ofstream(file) << "<record/>";
            fs::permissions(file, fs::perms::none);
        }, QStringLiteral("permission denied")});
    }
    const fs::path file = folder_.filePath("macro.xml").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make(file);
        const fs::file_type type = fs::symlink_status(file).type();
        VirtualHidPlatform platform(KeyboardWithAMacro());
        auto program = Program(platform);
        ASSERT_TRUE(program->Start());
        WaitUntilChangesDelivered();
        SWindow* line = program->MainWindow()->FindChildByName(QStringLiteral("macro_file_warning"));
        ASSERT_NE(line, nullptr);
        if (c.reason.isEmpty()) {
            EXPECT_FALSE(line->isVisible());
            std::string saved;
            EXPECT_TRUE(ReadWholeFile(file.string(), saved));
            EXPECT_NE(saved.find("On the keyboard"), std::string::npos);
            EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        } else {
            EXPECT_TRUE(line->isVisible());
            EXPECT_EQ(line->GetWindowText(), QStringLiteral("Macros will not be saved: %1 cannot be read (%2). keylume "
                                                            "leaves it untouched.")
                                                 .arg(QString::fromStdString(file.string()), c.reason));
            EXPECT_EQ(fs::symlink_status(file).type(), type);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("macro.xml.")) << entry.path();
        EXPECT_TRUE(boxes_.empty());
        program->MainWindow()->DestroyWindow();
        EXPECT_EQ(program->Run(), 1);
    }
}

TEST_F(KeylumeProgramTest, TheCloseButtonEndsTheProgram) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    Click(program->MainWindow()->FindChildByName(QStringLiteral("btn_close")));
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
    EXPECT_EQ(program->Run(), 1);
}

TEST(ShellNotifyIcon, AttributesOfTheIcon) {
    SShellNotifyIcon icon;
    EXPECT_TRUE(icon.IsClass(QStringLiteral("window")));
    icon.SetAttribute(QStringLiteral("ICO"), QStringLiteral("nothing;;also-nothing:16"));
    EXPECT_EQ(icon.IconCount(), 0u) << "names that do not load are skipped";
    icon.SetAttribute(QStringLiteral("deficoidx"), QStringLiteral("5"));
    icon.SetAttribute(QStringLiteral("tip"), QString());
    icon.SetAttribute(QStringLiteral("menu"), QStringLiteral("no-such-menu"));
    EXPECT_EQ(icon.GetMenuKind(), MenuKind::None);
    icon.OnCreated();
    EXPECT_EQ(icon.DefaultIconIndex(), 0) << "an index beyond the icons falls back to the first";
}

}  // namespace

namespace {

// The built program copied into a folder of its own and started from the
// root folder: it still finds its resources and config.xml beside itself.
TEST(KeylumeProcess, FindsItsFilesFromAnotherWorkingDirectory) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEYLUME_PROGRAM), folder.filePath("keylume")));
    ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires"), folder.filePath("uires")));
    const auto run = [&](const char* language, const QString& picture) {
        QFile config(folder.filePath("config.xml"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("<?xml version=\"1.0\"?><local language=\"%1\"/>").arg(QLatin1String(language)).toUtf8());
        config.close();
        QProcess keylume;
        keylume.setWorkingDirectory(QStringLiteral("/"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        keylume.setProcessEnvironment(environment);
        keylume.start(folder.filePath("keylume"), {QStringLiteral("--simulate"), QStringLiteral("--screenshot=") + picture});
        EXPECT_TRUE(keylume.waitForFinished(60000));
        EXPECT_EQ(keylume.exitCode(), 0) << keylume.readAllStandardError().toStdString();
        EXPECT_FALSE(keylume.readAllStandardError().contains("Failed"));
        QImage image(picture);
        EXPECT_EQ(image.size(), QSize(1120, 700));
        return image;
    };
    const QImage english = run("en", folder.filePath("en.png"));
    const QImage chinese = run("cn", folder.filePath("cn.png"));
    EXPECT_NE(english, chinese) << "config.xml chose the language";
}

}  // namespace
