// keylume from start to end on the virtual keyboard, on the offscreen
// platform: the main window comes up connected, the program ends when it
// must (no keyboard, older firmware, unplugging, the exit command), a second
// start raises the first, and the tray icon works the window.
#include "../ui/UiTestInput.h"

#include "app/Keylume.h"
#include "app/ShellNotifyIcon.h"
#include "app/SingleInstance.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "ui/SApp.h"
#include "ui/SMenu.h"
#include "ui/SMessageBox.h"
#include "ui/SNotifyIcon.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace SOUI;

// One message box as the AnswerBoxes hook saw it: the text of its msgtitle and msgtext controls,
// and whether the main window was visible while the box was open, so a test can check that a
// warning came before any window.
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
    // Links the resources rather than copying them, so each test reads the source tree through a
    // folder that no other test writes. Both environment variables are set before any program
    // starts, so the lock and socket of the single instance land in this folder too.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires"), folder_.filePath("uires")));
        for (const char* map : {"keymap_led.xml", "keymap_macro.xml"})
            ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires/") + QLatin1String(map), folder_.filePath(map)));
        qputenv("XDG_RUNTIME_DIR", folder_.path().toLocal8Bit());
        qputenv("TMPDIR", folder_.path().toLocal8Bit());
        // Kept so that TearDown can set the working folder back for the next test.
        startFolder_ = QDir::currentPath();
    }
    // The hooks are static and last for the whole process; each is cleared here so that a later
    // test's dialogs, menus and boxes are never answered by a lambda that refers to this test's
    // finished locals.
    void TearDown() override {
        SHostDialog::SetOpenedHook(nullptr);
        SMenu::SetTrackHook(nullptr);
        KeylumeProgram::SetMessageBoxHook(nullptr);
        QDir::setCurrent(startFolder_);
    }

    // Every program of the fixture runs on the one SApplication with default options, this test's
    // folder as its program folder and platform as its device. The platform is declared before the
    // program in each test, so it is destroyed after it.
    std::unique_ptr<KeylumeProgram> Program(VirtualHidPlatform& platform) {
        return std::make_unique<KeylumeProgram>(*SApplication::getSingletonPtr(), KeylumeOptions{},
                                                folder_.path().toStdString(), &platform);
    }
    // Answers every message box with answer and notes what it said.
    void AnswerBoxes(int answer, KeylumeProgram* program = nullptr) {
        // The hook runs as each dialog opens; ending it at once with answer lets Start() or a
        // command go on without a user. program may be null, and then shown is always false.
        SHostDialog::SetOpenedHook([this, answer, program](SHostDialog& dialog) {
            // A control that is missing gives an empty string, so a box of an unexpected layout
            // still gets noted instead of dereferencing null.
            const auto text = [&](const char* name) {
                SWindow* found = dialog.FindChildByName(QString::fromLatin1(name));
                return found ? found->GetWindowText() : QString();
            };
            // Read before EndDialog, so it gives whether the main window was visible while the box
            // was open.
            const bool shown = program && program->MainWindow() && program->MainWindow()->isVisible();
            boxes_.push_back({text("msgtitle"), text("msgtext"), shown});
            dialog.EndDialog(answer);
        });
    }
    // Runs the loop with action queued; gives the loop's code (99 when it
    // had to be stopped).
    static int RunWith(KeylumeProgram& program, std::function<void()> action) {
        // Zero delay queues action until Run() has entered the loop. The second timer ends a loop
        // that would otherwise hang after ten seconds with code 99, which no test expects, so a
        // hang fails the expectation instead of blocking the test run.
        QTimer::singleShot(0, std::move(action));
        QTimer::singleShot(10000, [] { SApplication::getSingletonPtr()->Quit(99); });
        return program.Run();
    }

    // Removed with everything in it when the fixture is destroyed, links included.
    QTemporaryDir folder_;
    QString startFolder_;
    // Filled in opening order by the hook of AnswerBoxes; tests clear it between cases that run in
    // one test.
    std::vector<SeenBox> boxes_;
};

// Needs a platform built with recordTransfers, else the record is empty and this gives false. True
// when any recorded Set Feature report has byte 7 equal to command with its high bit set: command
// 1 matches 0x81 and command 9 matches 0x89. The size check keeps report[7] in range for short
// reports.
bool ReadAll(const VirtualHidPlatform& platform, uint8_t command) {
    const std::vector<RecordedReport> record = platform.Record();
    return std::any_of(record.begin(), record.end(), [&](const RecordedReport& report) {
        return report.direction == RecordedReport::Direction::SetFeature && report.report.size() > 7 &&
               report.report[7] == (command | 0x80);
    });
}

TEST_F(KeylumeProgramTest, TheMainWindowComesUpConnectedAndMenuCommandSixEnds) {
    VirtualHidOptions recorded;
    recorded.recordTransfers = true;
    VirtualHidPlatform platform(recorded);
    auto program = Program(platform);
    // Start() gives true here only with the main window up; its tasks with the device go on
    // afterwards.
    ASSERT_TRUE(program->Start());
    CMainDlg* window = program->MainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetProp(program->InstanceName()), 1);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.keylume.Keylume"));
    EXPECT_FALSE(window->windowIcon().isNull()) << "the logo stands in for the theme's icon";
    ASSERT_NE(window->Logic(), nullptr);
    // Lets the device reads started by the connection finish before the record is searched.
    WaitUntilChangesDelivered();
    EXPECT_TRUE(ReadAll(platform, 1)) << "the device information was read";
    EXPECT_TRUE(ReadAll(platform, 9)) << "the key codes were read";

    // An arrival of another interface while the keyboard is open changes nothing.
    const DeviceBroadcast unrelated{kDeviceTypeInterface, L"\\\\?\\hid#vid_046d&pid_c52b&mi_00#1&2&0&0000#x"};
    // A device arrival whose path is not the open keyboard's must neither close the window nor
    // open a box; boxes_ is empty because no hook answered anything.
    window->SendMessage(WM_DEVICECHANGE, kDeviceArrival, reinterpret_cast<intptr_t>(&unrelated));
    EXPECT_FALSE(window->IsDestroyed());
    EXPECT_TRUE(boxes_.empty());

    window->SendMessage(WM_COMMAND, MakeWParam(kCommandCheckKeyboard, 0));
    EXPECT_FALSE(window->IsDestroyed()) << "command 1 with the keyboard there does nothing visible";
    // LoadFailures lists what the resources could not load; with the linked resource folder it
    // must be empty.
    EXPECT_TRUE(SApplication::getSingletonPtr()->LoadFailures().empty()) << "everything of the program folder loads";
    // The exit command is sent from inside the loop, so Run() itself has to end with 1; a missing
    // exit leaves only the 99 of RunWith's guard timer.
    EXPECT_EQ(RunWith(*program, [window] { window->SendMessage(WM_COMMAND, MakeWParam(kCommandExit, 0)); }), 1);
    EXPECT_TRUE(window->IsDestroyed());
    // The instance property goes with the window, so a later start cannot take this window for a
    // running program.
    EXPECT_FALSE(window->HasProp(program->InstanceName()));
}

TEST_F(KeylumeProgramTest, UnpluggingTheKeyboardEndsTheProgram) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    WaitUntilChangesDelivered();
    // The unplug happens inside the loop, as a real one would, and the program ends the loop with
    // 1 on its own.
    EXPECT_EQ(RunWith(*program, [&] { platform.Unplug(); }), 1);
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
}

TEST_F(KeylumeProgramTest, WithoutAKeyboardTheMessageComesBeforeAnyWindowAndEnds) {
    VirtualHidOptions unplugged;
    // No keyboard is present from the start, so Start() meets the missing device before the main
    // window shows.
    unplugged.plugged = false;
    VirtualHidPlatform platform(unplugged);
    auto program = Program(platform);
    // The hook must be set before Start(), because the box opens during it.
    AnswerBoxes(IDOK, program.get());
    ASSERT_TRUE(program->Start());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Please insert USB device"));
    // Recorded while the box was open, this proves the warning came before the main window was
    // shown.
    EXPECT_FALSE(boxes_[0].mainWindowShown);
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
    // The window is already destroyed, so the loop has nothing to wait for.
    EXPECT_EQ(program->Run(), 1) << "the loop ends at once";
}

TEST_F(KeylumeProgramTest, AKeyboardWithoutPermissionIsToldHowToFixIt) {
    VirtualHidOptions locked;
    // The keyboard is present but cannot be opened, which Start() reports in a message of its own.
    locked.accessDenied = true;
    VirtualHidPlatform platform(locked);
    auto program = Program(platform);
    AnswerBoxes(IDOK, program.get());
    ASSERT_TRUE(program->Start());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("permission denied")));
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("70-keylume.rules")));
    // The message names the device by its interface path, of which this is a part.
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("pid_1512")));
    EXPECT_EQ(program->Run(), 1);
}

// The updater is a script in the program folder that notes it was run.
TEST_F(KeylumeProgramTest, OlderFirmwareOffersTheUpdater) {
    const QString updater = folder_.filePath("update");
    const QString ran = folder_.filePath("update-ran");
    // Each case gives the answer to the offer, whether an updater script exists, whether it must
    // have run, and whether the tray balloon must show the failure text.
    struct Case {
        int answer;
        bool updaterPresent;
        bool updaterRuns;
        bool balloon;
    };
    for (const Case& one : {Case{IDCANCEL, true, false, false}, Case{IDOK, true, true, false},
                            Case{IDOK, false, false, true}}) {
        // Tags the failures of each iteration with a number built from the answer and whether the
        // script is present.
        SCOPED_TRACE(one.answer * 10 + one.updaterPresent);
        // Both files are removed first, so the existence check below reflects this case and not a
        // previous iteration.
        QFile::remove(updater);
        QFile::remove(ran);
        if (one.updaterPresent) {
            QFile script(updater);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // The script only touches the marker file, whose path is quoted so that spaces in the
            // temporary folder do not split it.
            script.write(("#!/bin/sh\ntouch '" + ran.toStdString() + "'\n").c_str());
            script.close();
            // Without the owner's execute bit the program could not start the script and the OK
            // case would behave like the case without an updater.
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        VirtualHidOptions older;
        older.olderFirmware = true;
        VirtualHidPlatform platform(older);
        auto program = Program(platform);
        // The fixture's vector lives across the iterations, so it is emptied before each program
        // starts.
        boxes_.clear();
        AnswerBoxes(one.answer, program.get());
        ASSERT_TRUE(program->Start());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, QStringLiteral("Please update to the latest firmware to use"));
        EXPECT_FALSE(boxes_[0].mainWindowShown);
        // Checked straight after Start(): OK with a script runs it, Cancel never does, and OK
        // without a script leaves no marker.
        EXPECT_EQ(QFile::exists(ran), one.updaterRuns);
        auto* tray = program->MainWindow()->FindChildByID2<SShellNotifyIcon>(kTrayIconId);
        ASSERT_NE(tray, nullptr);
        // Only OK without an updater shows the balloon; the other two cases must leave its text
        // empty.
        EXPECT_EQ(tray->Icon().BalloonText(),
                  one.balloon ? QStringLiteral("Failed to start the upgrade exe") : QString());
        // In all three cases the program gives up after the offer, so its window is gone and Run()
        // ends at once with 1.
        EXPECT_TRUE(program->MainWindow()->IsDestroyed());
        EXPECT_EQ(program->Run(), 1);
    }
}

// What a user can read of a message box: the text, translated, with each of
// parts, in a view that selects and copies it, every line of it inside the
// view, the view inside the box and clear of its buttons, the box on the
// screen.
void ExpectWholeTextShown(SHostDialog& box, const std::vector<QString>& parts) {
    // Takes the first QTextEdit under the box; an ASSERT failure here returns from this helper
    // only, and the caller goes on.
    QTextEdit* view = box.findChild<QTextEdit*>();
    ASSERT_NE(view, nullptr) << "the text is shown in a text view";
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isReadOnly());
    // Both selection flags must be set, so the masked value is compared with their combination
    // rather than tested for nonzero.
    const auto selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    EXPECT_EQ(view->textInteractionFlags() & selectable, selectable);
    const QString shown = view->toPlainText();
    for (const QString& part : parts) EXPECT_TRUE(shown.contains(part)) << qPrintable(shown);
    // Cleared first, so a clipboard that already held the same text cannot pass the copy check.
    QApplication::clipboard()->clear();
    // Ctrl+A selects all of the text and Ctrl+C copies it; both key presses go to the view
    // directly, so they are handled before the next line.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_C}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(view, &press);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), shown) << "Ctrl+A, Ctrl+C copies the text";

    // The text as laid out at the view's width, against what the view shows.
    const QSizeF needed = view->document()->size();
    EXPECT_LE(needed.width(), view->viewport()->width());
    EXPECT_LE(needed.height(), view->viewport()->height()) << "lines below the view are cut off";
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);

    // The view's rectangle in the box's coordinates, which is what both the containment and the
    // overlap tests below need.
    const QRect inBox(view->mapTo(&box, QPoint(0, 0)), view->size());
    EXPECT_TRUE(box.rect().contains(inBox));
    // btnSwitch holds the box's buttons; the text view must not reach into it.
    const SWindow* buttons = box.FindChildByName(QStringLiteral("btnSwitch"));
    ASSERT_NE(buttons, nullptr);
    EXPECT_FALSE(inBox.intersects(QRect(buttons->mapTo(&box, QPoint(0, 0)), buttons->size())));
    // A box partly off the screen would hide text or buttons even when the layout inside it is
    // right.
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.geometry()));
}

// Each message the program gives, in both languages; the permission message
// carries the virtual keyboard's 88-character interface path, which has
// hardly a place to break a line. Enter in the text answers the box, and
// the update offer taken without an updater shows its balloon, translated.
TEST_F(KeylumeProgramTest, EveryMessageIsShownWholeInBothLanguages) {
    // HeldElsewhere is a keyboard that is there but opened by another program.
    enum class Keyboard { Absent, OlderFirmware, AccessDenied, HeldElsewhere };
    struct Case {
        const char* language;
        Keyboard keyboard;
        QString part;
        QString balloon;
    };
    // The reload command with its two leading spaces, as the permission message writes it on a
    // line of its own.
    const QString command = QStringLiteral("  sudo udevadm control --reload-rules && sudo udevadm trigger");
    const std::vector<Case> cases = {
        {"en", Keyboard::Absent, QStringLiteral("Please insert USB device"), QString()},
        {"cn", Keyboard::Absent, QStringLiteral("请插入 USB 设备"), QString()},
        {"en", Keyboard::OlderFirmware, QStringLiteral("Please update to the latest firmware to use"),
         QStringLiteral("Failed to start the upgrade exe")},
        {"cn", Keyboard::OlderFirmware, QStringLiteral("请更新到最新固件后使用"), QStringLiteral("无法启动升级程序")},
        {"en", Keyboard::AccessDenied, QStringLiteral("permission denied.\n\nInstall the udev rule"), QString()},
        {"cn", Keyboard::AccessDenied, QStringLiteral("权限被拒绝。\n\n请安装 keylume 附带的 udev 规则"), QString()},
        {"en", Keyboard::HeldElsewhere, QStringLiteral("another program holds it open"), QString()},
        {"cn", Keyboard::HeldElsewhere, QStringLiteral("另一个程序正占用它"), QString()},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(testing::Message() << one.language << " " << qPrintable(one.part));
        // Truncate replaces the previous iteration's configuration; the language attribute chooses
        // the translation that the program loads.
        QFile config(folder_.filePath("config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("<local language=\"%1\"/>").arg(QLatin1String(one.language)).toUtf8());
        config.close();
        VirtualHidOptions options;
        // Each kind of keyboard maps to one option; Absent is the only one that unplugs the
        // device.
        options.plugged = one.keyboard != Keyboard::Absent;
        options.olderFirmware = one.keyboard == Keyboard::OlderFirmware;
        options.accessDenied = one.keyboard == Keyboard::AccessDenied;
        options.heldByAnotherProgram = one.keyboard == Keyboard::HeldElsewhere;
        VirtualHidPlatform platform(options);
        std::vector<QString> parts = {one.part};
        // The permission message names the interface whose path has "&mi_03"; its 88 characters
        // are checked so the case keeps testing a long line with hardly a place to break.
        if (one.keyboard == Keyboard::AccessDenied) {
            const std::vector<std::wstring> paths = platform.EnumerateInterfaces();
            const auto firmware = std::find_if(paths.begin(), paths.end(), [](const std::wstring& path) {
                return path.find(L"&mi_03") != std::wstring::npos;
            });
            ASSERT_NE(firmware, paths.end());
            ASSERT_EQ(firmware->size(), 88u);
            parts.push_back(QString::fromStdWString(*firmware));
            parts.push_back(command);
        }
        auto program = Program(platform);
        int boxes = 0;
        // The hook refers to parts and boxes by reference; both outlive the Start() in which it
        // runs.
        SHostDialog::SetOpenedHook([&](SHostDialog& box) {
            ++boxes;
            ExpectWholeTextShown(box, parts);
            // Guards against a box that Enter does not end.
            QTimer::singleShot(5000, &box, [&box] {
                ADD_FAILURE() << "Enter in the text did not answer the box";
                box.EndDialog(IDCANCEL);
            });
            // Return goes to the view rather than the box, so the case proves that the view passes
            // Enter on to the box.
            if (QTextEdit* view = box.findChild<QTextEdit*>()) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(view, &enter);
            }
        });
        ASSERT_TRUE(program->Start());
        // Exactly one box per case: a second box would mean the message was shown twice or another
        // one followed.
        EXPECT_EQ(boxes, 1);
        auto* tray = program->MainWindow()->FindChildByID2<SShellNotifyIcon>(kTrayIconId);
        ASSERT_NE(tray, nullptr);
        // Only the update offer taken without an updater leaves a balloon; the other cases expect
        // it empty.
        EXPECT_EQ(tray->Icon().BalloonText().toStdString(), one.balloon.toStdString());
        EXPECT_EQ(program->Run(), 1);
    }
}

// The permission message in each language for a build run from its folder,
// an installation whose rule udev reads, and one whose rule it does not
// (prefix /usr/local): the commands are the same in both languages.
TEST_F(KeylumeProgramTest, ThePermissionMessageFitsWhereKeylumeIs) {
    // Three places of the rule file: beside a build run from its folder, an installed rule that
    // udev reads, and one under /usr/local that udev does not read, which the message tells the
    // user to copy into /etc/udev/rules.d.
    const QString reload = QStringLiteral("  sudo udevadm control --reload-rules && sudo udevadm trigger");
    const QString rule = QDir(folder_.path()).filePath("70-keylume.rules");
    struct Case {
        const char* language;
        std::string udevRule;
        bool udevReadsRule;
        QString text;  // %1 the device
    };
    const std::string usr = "/usr/lib/udev/rules.d/70-keylume.rules";
    const std::string usrLocal = "/usr/local/lib/udev/rules.d/70-keylume.rules";
    // Used only for the /usr/local rule, which must be copied before udev can read it.
    const QString copyFromUsrLocal = QStringLiteral("  sudo cp /usr/local/lib/udev/rules.d/70-keylume.rules /etc/udev/rules.d/\n");
    const std::vector<Case> cases = {
        {"en", rule.toStdString(), false,
         QStringLiteral("A keyboard is there, but keylume may not open it (%1): permission denied.\n\nInstall the udev "
                        "rule that comes with keylume, then plug the keyboard in again:\n  sudo cp ") +
             rule + QStringLiteral(" /etc/udev/rules.d/\n") + reload},
        {"cn", rule.toStdString(), false,
         QStringLiteral("键盘已连接，但 keylume 无权打开它（%1）：权限被拒绝。\n\n请安装 keylume 附带的 udev 规则，然后重新插入键盘：\n  sudo cp ") +
             rule + QStringLiteral(" /etc/udev/rules.d/\n") + reload},
        {"en", usr, true,
         QStringLiteral("A keyboard is there, but keylume may not open it (%1): permission denied.\n\nThe udev rule that "
                        "comes with keylume is installed as /usr/lib/udev/rules.d/70-keylume.rules. Have udev read the "
                        "rules again, then plug the keyboard in again:\n") + reload},
        {"cn", usr, true,
         QStringLiteral("键盘已连接，但 keylume 无权打开它（%1）：权限被拒绝。\n\nkeylume 附带的 udev 规则已安装为 "
                        "/usr/lib/udev/rules.d/70-keylume.rules。请让 udev 重新读取规则，然后重新插入键盘：\n") + reload},
        {"en", usrLocal, false,
         QStringLiteral("A keyboard is there, but keylume may not open it (%1): permission denied.\n\nInstall the udev "
                        "rule that comes with keylume, then plug the keyboard in again:\n") + copyFromUsrLocal + reload},
        {"cn", usrLocal, false,
         QStringLiteral("键盘已连接，但 keylume 无权打开它（%1）：权限被拒绝。\n\n请安装 keylume 附带的 udev 规则，然后重新插入键盘：\n") +
             copyFromUsrLocal + reload},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(testing::Message() << one.language << " " << one.udevRule);
        QFile config(folder_.filePath("config.xml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QStringLiteral("<local language=\"%1\"/>").arg(QLatin1String(one.language)).toUtf8());
        config.close();
        VirtualHidOptions locked;
        locked.accessDenied = true;
        VirtualHidPlatform platform(locked);
        const std::vector<std::wstring> paths = platform.EnumerateInterfaces();
        const auto firmware = std::find_if(paths.begin(), paths.end(), [](const std::wstring& path) {
            return path.find(L"&mi_03") != std::wstring::npos;
        });
        ASSERT_NE(firmware, paths.end());
        // The test folder counts as a portable build; only the rule's place and whether udev reads
        // it are changed afterwards, so no case needs a real installation.
        FileLocations where = FindFileLocations(folder_.path().toStdString());
        ASSERT_EQ(where.mode, RunMode::Portable);
        where.udevRule = one.udevRule;
        where.udevReadsRule = one.udevReadsRule;
        // Built from FileLocations directly, so the program sees the overridden rule rather than
        // finding its own.
        KeylumeProgram program(*SApplication::getSingletonPtr(), KeylumeOptions{}, where, &platform);
        const QString expected = one.text.arg(QString::fromStdWString(*firmware));
        int boxes = 0;
        SHostDialog::SetOpenedHook([&](SHostDialog& box) {
            ++boxes;
            // The whole expected message must be in the view, so the box can show nothing but it.
            ExpectWholeTextShown(box, {expected});
            box.EndDialog(IDOK);
        });
        ASSERT_TRUE(program.Start());
        EXPECT_EQ(boxes, 1);
        // The text shown in the box must be exactly what PermissionMessage gives for the same
        // interface and locations.
        EXPECT_EQ(PermissionMessage(*firmware, where), expected);
        EXPECT_EQ(program.Run(), 1);
    }
}

TEST_F(KeylumeProgramTest, ASecondStartRaisesTheFirstAndEndsWithoutAWindow) {
    VirtualHidPlatform platform;
    auto first = Program(platform);
    ASSERT_TRUE(first->Start());
    CMainDlg* window = first->MainWindow();
    // Hidden, so that a visible window later can only come from the second start raising this one.
    window->ShowWindow(SW_HIDE);
    {
        auto second = Program(platform);
        // A second program on the same lock folder finds the first running, hands on to it and
        // gives false without building a window.
        EXPECT_FALSE(second->Start());
        EXPECT_EQ(second->MainWindow(), nullptr);
    }
    EXPECT_EQ(RunWith(*first,
                      [window] {
                          // After 200 ms the exit is sent only if the window came back; otherwise
                          // nothing ends the loop but RunWith's guard, whose 99 fails the
                          // expectation.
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
    // The tray icon of the main window uses the classic menu kind and carries a tooltip.
    EXPECT_EQ(tray->GetMenuKind(), MenuKind::Classic);
    EXPECT_FALSE(tray->Tip().isEmpty());

    // A primary click hides the visible window and a second one shows it again.
    tray->OnPrimaryClick();
    EXPECT_FALSE(window->isVisible());
    tray->OnPrimaryClick();
    EXPECT_TRUE(window->isVisible());

    QPoint shownAt;
    // The hook sees the menu before it is shown to the user; it notes where the menu opened and
    // triggers the exit item, which ends the loop with 1.
    SMenu::SetTrackHook([&](SMenu& menu) {
        shownAt = menu.GetMenu()->geometry().topLeft();
        menu.FindItem(kCommandExit)->trigger();
    });
    EXPECT_EQ(RunWith(*program, [tray] { tray->OnContextClick(QPoint(300, 200)); }), 1);
    // The menu opens exactly at the point given to the context click.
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

    // The check box starts unchecked; one click checks it and changes nothing else.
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
    // Restored before the menu is tested, so the more button is shown again and has a place on the
    // screen.
    window->ShowWindow(SW_RESTORE);

    QPoint shownAt;
    SMenu::SetTrackHook([&](SMenu& menu) {
        shownAt = menu.GetMenu()->geometry().topLeft();
        menu.FindItem(kCommandExit)->trigger();
    });
    SWindow* more = control("btn_more");
    // The button's bottom-left corner in screen coordinates, where the menu is expected to open.
    const QPoint expected = more->mapToGlobal(QPoint(0, more->height()));
    // The click happens inside the loop, and the hook's exit item ends it with 1.
    EXPECT_EQ(RunWith(*program, [&] { Click(more); }), 1);
    // Below the button, left-aligned with it as far as the screen allows
    // (the test screen is narrower than the window).
    EXPECT_EQ(shownAt.y(), expected.y());
    EXPECT_LE(shownAt.x(), expected.x());
    // The menu is moved left to stay on the narrow test screen, but never past its left edge.
    EXPECT_GT(shownAt.x(), 0);
}

// A keyboard that holds one macro: connecting imports it into the library,
// which saves it.
VirtualHidOptions KeyboardWithAMacro() {
    // factoryState is what the virtual keyboard holds when it starts; only the macro and key 2 are
    // changed below.
    VirtualHidOptions options;
    VirtualKeyboardState& state = options.factoryState;
    state.keyCodes[2 * 2 + 1] = 0x30;  // key 2 plays macro slot 0
    firmware::MacroRecord& macro = state.macros[0];
    // The name goes in without its terminating zero, as sizeof name - 1 leaves it out.
    const char name[] = "On the keyboard";
    std::copy(name, name + sizeof name - 1, macro.begin() + firmware::kMacroNameAt);
    macro[firmware::kMacroRepeatAt] = 1;
    // The count of events that follow at kMacroEventsAt, copied from the byte list below.
    macro[firmware::kMacroEventCountAt] = 2;
    const uint8_t events[] = {0x04, 0x0A, 0x80, 0x04, 0x0A, 0x00};
    std::copy(std::begin(events), std::end(events), macro.begin() + firmware::kMacroEventsAt);
    return options;
}

// Answers the next file dialog with file, from the dialog's own loop. Once
// that dialog is gone the timer goes too, so that it never answers the
// dialog of a later call.
void AnswerFileDialog(const QString& file) {
    // given turns true once a dialog was answered, and dialog is that dialog; the QPointer becomes
    // null when the dialog is destroyed.
    struct Answer {
        bool given = false;
        QPointer<QFileDialog> dialog;
    };
    // The timer has no parent; it deletes itself once its work is done, and until a dialog opens
    // it ticks every 10 ms.
    auto* timer = new QTimer;
    auto answer = std::make_shared<Answer>();
    // answer is shared, so every tick of the lambda sees what the earlier ticks set.
    QObject::connect(timer, &QTimer::timeout, [timer, file, answer] {
        // Replacing a file that is there is confirmed, as a user would.
        if (auto* confirm = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); confirm && answer->given) {
            if (QAbstractButton* yes = confirm->button(QMessageBox::Yes)) yes->click();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // After the answer, a modal dialog that is missing or not the answered one means the work
        // is done, so the timer is deleted and never answers the dialog of a later call.
        if (answer->given && (!dialog || dialog != answer->dialog)) {
            timer->deleteLater();
            return;
        }
        // No file dialog yet: the timer waits for the next tick.
        if (!dialog) return;
        // Typed as a user types it; answered again until the dialog closes.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(file);
        // Queued, so that a question it asks is answered by the next tick.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        answer->given = true;
        answer->dialog = dialog;
    });
    timer->start(10);
}

// The more menu saves the keyboard's setup to a file and loads one back,
// through the platform's file dialog; a load shows its progress and tells its
// outcome, what was left out included, and a file that is no setup changes
// nothing. Without a keyboard the entries say so.
TEST_F(KeylumeProgramTest, TheMoreMenuSavesAndLoadsKeyboardSetups) {
    // The keyboard holds one macro, which the connection imports into the library and the saved
    // setup then names.
    VirtualHidPlatform platform(KeyboardWithAMacro());
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    CMainDlg* window = program->MainWindow();
    WaitUntilChangesDelivered();
    // Installed after the connection's work has been delivered; every box of the saves and loads
    // below is answered with OK and noted.
    AnswerBoxes(IDOK, program.get());
    // Gives the text and enabled state of the save and load entries, in that order, and closes the
    // menu without triggering either.
    const auto menuEntries = [&] {
        std::vector<std::pair<QString, bool>> entries;
        SMenu::SetTrackHook([&](SMenu& menu) {
            for (unsigned command : {kCommandSaveSetup, kCommandLoadSetup}) {
                const QAction* item = menu.FindItem(static_cast<int>(command));
                entries.emplace_back(item ? item->text() : QString(), item && item->isEnabled());
            }
            menu.GetMenu()->close();
        });
        // Opened directly: while a load runs, its window-modal progress
        // dialog holds back a click on the window.
        RunWith(*program, [&] {
            // The hook runs while the menu is set up, so the entries are filled before the loop is
            // told to end with 0.
            window->ShowMoreMenu();
            SApplication::getSingletonPtr()->Quit(0);
        });
        // Keeps the result at two entries even when the hook never ran, so menuEntries()[1] stays
        // in range.
        entries.resize(2);
        return entries;
    };
    // Runs events in rounds of up to 10 ms, at most 1000 of them, until a box was noted; gives the
    // last box's text, or an empty string when none came.
    const auto waitForBox = [&] {
        for (int wait = 0; boxes_.empty() && wait < 1000; ++wait) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return boxes_.empty() ? QString() : boxes_.back().text;
    };
    EXPECT_EQ(menuEntries(), (std::vector<std::pair<QString, bool>>{{QStringLiteral("Save keyboard setup..."), true},
                                                                  {QStringLiteral("Load keyboard setup..."), true}}));

    const QString file = folder_.filePath(QStringLiteral("mine.keylume.xml"));
    AnswerFileDialog(file);
    // The timer answers the file dialog and the fixture's hook answers the box; the box is checked
    // at once because the save ends before SendMessage returns.
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandSaveSetup, 0));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("The keyboard setup was saved to %1.").arg(file));
    std::string saved;
    ASSERT_TRUE(ReadWholeFile(file.toStdString(), saved));
    // The imported macro's name in the file shows that the setup saved the library along with the
    // keyboard.
    EXPECT_NE(saved.find("name=\"On the keyboard\""), std::string::npos);
    // Never over the program's own files, nor onto what is not a regular file.
    const QString library = folder_.filePath(QStringLiteral("macro.xml"));
    const QString pipe = folder_.filePath(QStringLiteral("pipe"));
    // A named pipe, made with owner read and write, stands for a path that is not a regular file.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    for (const auto& [refused, reason] : {std::pair(library, QStringLiteral("it is keylume's macro library")),
                                          std::pair(pipe, QStringLiteral("it is not a regular file"))}) {
        boxes_.clear();
        AnswerFileDialog(refused);
        window->SendMessage(WM_COMMAND, MakeWParam(kCommandSaveSetup, 0));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, QStringLiteral("The keyboard setup could not be written to %1: %2.").arg(refused, reason));
    }
    // The refused save left the pipe in place instead of replacing it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe.toStdString()));

    // Key 1 gets a key, and the file has a profile this keyboard does not have.
    const std::string own = "<key position=\"1\" word=\"0x0000\" assigned=\"own\" />";
    ASSERT_NE(saved.find(own), std::string::npos);
    saved.replace(saved.find(own), own.size(), "<key position=\"1\" key=\"A\" />");
    saved.replace(saved.find("</profiles>"), 0, "<profile index=\"3\" mode=\"0\" />");
    // The temporary stream writes and closes at the end of the statement, so the file is complete
    // before the load starts.
    std::ofstream(file.toStdString()) << saved;
    boxes_.clear();
    AnswerFileDialog(file);
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandLoadSetup, 0));
    // The load is still running here, which the disabled load entry shows.
    EXPECT_EQ(menuEntries()[1].second, false) << "no second load while one runs";
    EXPECT_EQ(waitForBox(), QStringLiteral("The keyboard setup was loaded. Changes written and read back: 1.\n\n"
                                           "Left out, because this keyboard cannot take them:\n  Profile P3"));
    // Key 1's two bytes of the key codes, at indices 2 and 3 just as key 2's second byte sits at 2
    // * 2 + 1, now hold what the load wrote.
    EXPECT_EQ(platform.Memory().keyCodes[2], 0x04);
    EXPECT_EQ(platform.Memory().keyCodes[3], 0x20);

    // A record element alone is no keyboard setup, so this load must be refused and the keyboard
    // left unchanged.
    std::ofstream(file.toStdString()) << "<record/>";
    boxes_.clear();
    AnswerFileDialog(file);
    window->SendMessage(WM_COMMAND, MakeWParam(kCommandLoadSetup, 0));
    EXPECT_EQ(waitForBox(), QStringLiteral("%1 was not loaded, and the keyboard is unchanged: it is not a keyboard setup")
                                .arg(file));

    // With the connection closed, both entries name the reason and are disabled.
    window->Connection().Close();
    EXPECT_EQ(menuEntries(),
              (std::vector<std::pair<QString, bool>>{{QStringLiteral("Save keyboard setup: no keyboard connected"), false},
                                                     {QStringLiteral("Load keyboard setup: no keyboard connected"), false}}));
}

// A macro.xml that exists but cannot be read is never written, and the title
// band says so, in plain words, for the whole run; one that does not exist is
// made, readable by its owner only.
TEST_F(KeylumeProgramTest, AMacroFileThatCannotBeReadIsNeverWrittenAndTheUserIsTold) {
    namespace fs = std::filesystem;
    // make prepares the path before each start; an empty reason means the file may be written.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        QString reason;  // empty: the file may be written
    };
    // The link loop is a symbolic link named macro.xml pointing at macro.xml, so following it
    // fails with too many levels of links.
    std::vector<Case> cases{
        {"no file", [](const fs::path&) {}, QString()},
        {"folder", [](const fs::path& file) { fs::create_directory(file); }, QStringLiteral("it is a folder")},
        {"link loop", [](const fs::path& file) { fs::create_symlink("macro.xml", file); },
         QStringLiteral("too many levels of symbolic links")},
    };
    // Permissions do not stop root.
    if (::geteuid() != 0) {
        // No permissions at all keeps the owner out too; root ignores them, so the case runs only
        // for other users.
        cases.push_back({"no permission", [](const fs::path& file) {
            std::ofstream(file) << "<record/>";
            fs::permissions(file, fs::perms::none);
        }, QStringLiteral("permission denied")});
    }
    const fs::path file = folder_.filePath("macro.xml").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears the previous case whatever it left: a file, a folder or a link.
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
            // A file that can be written shows no warning line, is made by the import, and is
            // readable and writable by its owner only.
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
            // The program left the path as it found it: a folder stays a folder, a link stays a
            // link.
            EXPECT_EQ(fs::symlink_status(file).type(), type);
        }
        // No file whose name begins with macro.xml. may be left beside it, so a failed or refused
        // write leaves no side files.
        for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("macro.xml.")) << entry.path();
        // The warning is given in the title band only, never in a message box.
        EXPECT_TRUE(boxes_.empty());
        // Destroying the window ends the run, so Run() returns at once with 1.
        program->MainWindow()->DestroyWindow();
        EXPECT_EQ(program->Run(), 1);
    }
}

// A save that fails is named in the title band until a save succeeds; a
// macro.xml read only in part is named there for the whole run, and kept as
// macro.xml.bad before the connection's import replaces it.
TEST_F(KeylumeProgramTest, AFailedSaveAndADamagedFileShowInTheTitleBand) {
    namespace fs = std::filesystem;
    const fs::path folder = folder_.path().toStdString();
    // processEvents applies pending updates of the band first; a hidden or missing line gives an
    // empty string.
    const auto band = [](KeylumeProgram& program) {
        QCoreApplication::processEvents();
        SWindow* line = program.MainWindow()->FindChildByName(QStringLiteral("macro_file_warning"));
        return line && line->isVisible() ? line->GetWindowText() : QString();
    };
    {
        // The macro folder is moved into a subfolder of the test folder, so it can be replaced by
        // a file while the program runs.
        FileLocations where = FindFileLocations(folder.string());
        where.macroFolder = (folder / "library").string();
        VirtualHidPlatform platform(KeyboardWithAMacro());
        KeylumeProgram program(*SApplication::getSingletonPtr(), KeylumeOptions{}, where, &platform);
        ASSERT_TRUE(program.Start());
        WaitUntilChangesDelivered();
        EXPECT_EQ(band(program), QString());
        // The macro folder cannot be made while a file has its name.
        fs::remove_all(folder / "library");
        // An empty regular file named library is in the way of the folder.
        std::ofstream(folder / "library") << "";
        ShapeList<MacroRecordGroup, 1> editor;
        // The push and the wait for delivery lead the program to save the macros, which fails
        // while the folder cannot be made.
        editor.PushBack(MacroRecordGroup{});
        WaitUntilChangesDelivered();
        const QString file = QString::fromStdString((folder / "library/macro.xml").string());
        EXPECT_EQ(band(program), QStringLiteral("Macros are not saved: %1 cannot be written (its folder cannot be "
                                                "made).").arg(file));
        // With the file gone, the next save can make the folder and write macro.xml, which clears
        // the band.
        fs::remove(folder / "library");
        editor.PushBack(MacroRecordGroup{});
        WaitUntilChangesDelivered();
        EXPECT_EQ(band(program), QString()) << "hidden once a save succeeds";
        EXPECT_TRUE(fs::exists(folder / "library/macro.xml"));
        program.MainWindow()->DestroyWindow();
        EXPECT_EQ(program.Run(), 1);
    }
    // A record element followed by a group: readable only in part, so the program keeps these
    // exact bytes as macro.xml.bad before its import replaces macro.xml.
    const std::string pasted = "<record/><group name=\"pasted\"/>";
    std::ofstream(folder / "macro.xml") << pasted;
    VirtualHidPlatform platform(KeyboardWithAMacro());
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    WaitUntilChangesDelivered();
    const QString file = QString::fromStdString((folder / "macro.xml").string());
    EXPECT_EQ(band(*program), QStringLiteral("%1 cannot be read whole (it holds more than its record element). keylume "
                                             "keeps it as %1.bad.").arg(file));
    std::string kept;
    EXPECT_TRUE(ReadWholeFile((folder / "macro.xml.bad").string(), kept));
    EXPECT_EQ(kept, pasted);
    EXPECT_TRUE(boxes_.empty());
    program->MainWindow()->DestroyWindow();
    EXPECT_EQ(program->Run(), 1);
}

// A state file that is not a whole state is refused before any window, as
// keylumectl refuses it, and left as it is.
TEST_F(KeylumeProgramTest, AStateFileThatIsNotAWholeStateIsRefusedAndLeftAsItIs) {
    // A whole state as XML, from which the second case cuts the last 20 characters; the first case
    // is no state at all.
    const std::string whole = KeyboardStateToXml(FactoryKeyboardState());
    for (const std::string& text : {std::string("my notes\n"), whole.substr(0, whole.size() - 20)}) {
        // The first 20 characters tell the two cases apart in failure messages.
        SCOPED_TRACE(text.substr(0, 20));
        const std::string file = folder_.filePath("notes.txt").toStdString();
        // Binary mode writes the bytes as given, so the comparison with text below is exact.
        std::ofstream(file, std::ios::binary) << text;
        KeylumeOptions options;
        options.simulate = true;
        options.stateFile = file;
        // Built without a platform: with simulate set, the state file is what the program starts
        // from.
        KeylumeProgram program(*SApplication::getSingletonPtr(), options, folder_.path().toStdString());
        try {
            // Start() must throw for either text; returning normally means the file was accepted.
            program.Start();
            ADD_FAILURE() << "the file was taken";
        } catch (const VirtualStateFileError& error) {
            EXPECT_EQ(error.Reason(), "it is not a whole virtual keyboard's state");
        }
        // Refused before any window was built, so there is none.
        EXPECT_EQ(program.MainWindow(), nullptr);
        std::string kept;
        // The file must still hold exactly the bytes written, so the refusal changed nothing.
        EXPECT_TRUE(ReadWholeFile(file, kept));
        EXPECT_EQ(kept, text);
    }
}

// What cannot be loaded is named in a plain message box, translated when
// the translation can be read, before the main window shows; without a main
// window the start gives up and leaves the lock free.
TEST_F(KeylumeProgramTest, WhatCannotBeLoadedIsNamedInAPlainMessageBox) {
    namespace fs = std::filesystem;
    const fs::path root = folder_.path().toStdString();
    // Gives a breaker that overwrites file with an unfinished tag, which is not well-formed XML.
    const auto garbage = [](const char* file) {
        return [file](const fs::path& folder) { std::ofstream(folder / file, std::ios::binary) << "<layout"; };
    };
    struct Case {
        const char* name;
        const char* language;
        std::function<void(const fs::path&)> breakIt;
        bool starts;
        QString text;
    };
    // Each case breaks the folder one way and gives the language, whether Start() must succeed and
    // the whole text of the box.
    const std::vector<Case> cases{
        {"no resource folder: English, as the translation is in it", "cn",
         [](const fs::path& folder) { fs::remove_all(folder / "uires"); }, false,
         QStringLiteral("keylume cannot start, because it cannot load:\n\n\u2022 uires: missing\n\nInstall keylume "
                        "again to restore its files.")},
        {"main layout", "cn", garbage("uires/layout/main.xml"), false,
         QStringLiteral("keylume 无法启动，因为无法加载：\n\n\u2022 layout:XML_MAINWND (uires/layout/main.xml): 不是格式正确的 "
                        "XML\n\n请重新安装 keylume 以恢复这些文件。")},
        {"keyboard page", "en", garbage("uires/layout/keyboard.xml"), true,
         QStringLiteral("keylume cannot load:\n\n\u2022 layout:keybaord (uires/layout/keyboard.xml): not well-formed "
                        "XML\n\nWhat needs these is left out or shown plainly. Install keylume again to restore its "
                        "files.")},
        {"picture and key map", "cn",
         [](const fs::path& folder) {
             fs::remove(folder / "uires/image/img_keboard_demo.png");
             fs::remove(folder / "keymap_led.xml");
         },
         true,
         QStringLiteral("keylume 无法加载：\n\n\u2022 main:img_keboard_demo_png (uires/image/img_keboard_demo.png): "
                        "缺失\n\u2022 keymap_led.xml: 缺失\n\n用到它们的部分将被省略或以简单样式显示。请重新安装 keylume "
                        "以恢复这些文件。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The resources are copied rather than linked, since the cases damage files inside them;
        // each case starts from a fresh copy.
        fs::remove_all(root / "uires");
        fs::copy(KEYLUME_SOURCE_DIR "/uires", root / "uires", fs::copy_options::recursive);
        // SetUp linked keymap_led.xml; it is linked again because one case removes it.
        fs::remove(root / "keymap_led.xml");
        fs::create_symlink(KEYLUME_SOURCE_DIR "/uires/keymap_led.xml", root / "keymap_led.xml");
        // The language is written before the folder is broken, so the first case still asks for
        // Chinese while its translation is gone.
        std::ofstream(root / "config.xml") << "<?xml version=\"1.0\"?><local language=\"" << c.language << "\"/>";
        c.breakIt(root);

        VirtualHidPlatform platform;
        auto program = Program(platform);
        std::vector<QString> texts;
        bool windowShown = false;
        // The plain box is a QMessageBox with a hook of its own; it notes the text and whether the
        // main window was already visible.
        KeylumeProgram::SetMessageBoxHook([&](QMessageBox& box) {
            texts.push_back(box.text());
            windowShown = program->MainWindow() && program->MainWindow()->isVisible();
        });
        EXPECT_EQ(program->Start(), c.starts);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].toStdString(), c.text.toStdString());
        EXPECT_FALSE(windowShown);
        // CannotStart is true exactly when Start() gave false.
        EXPECT_EQ(program->CannotStart(), !c.starts);
        if (c.starts) {
            // A start that goes on after the box leaves a visible, usable window.
            EXPECT_TRUE(program->MainWindow()->isVisible()) << "the program is usable";
            program->MainWindow()->DestroyWindow();
            EXPECT_EQ(program->Run(), 1);
        } else {
            EXPECT_EQ(program->MainWindow(), nullptr);
            // The same instance name must be claimable by a new SingleInstance, so the failed
            // start left no lock behind.
            EXPECT_TRUE(SingleInstance(QStringLiteral("keylume-1a2c-1512-instance")).Claim([] {})) << "the lock is free";
        }
    }
    fs::remove(root / "config.xml");
}

TEST_F(KeylumeProgramTest, TheCloseButtonEndsTheProgram) {
    VirtualHidPlatform platform;
    auto program = Program(platform);
    ASSERT_TRUE(program->Start());
    // A click on the close button destroys the main window, after which the loop ends at once with
    // 1.
    Click(program->MainWindow()->FindChildByName(QStringLiteral("btn_close")));
    EXPECT_TRUE(program->MainWindow()->IsDestroyed());
    EXPECT_EQ(program->Run(), 1);
}

TEST(ShellNotifyIcon, AttributesOfTheIcon) {
    SShellNotifyIcon icon;
    // The tray icon's class test follows its chain up to window.
    EXPECT_TRUE(icon.IsClass(QStringLiteral("window")));
    // The attribute name is given in upper case, so this also checks that names are matched
    // without regard to case; the list has an empty entry and one with a size, and nothing in it
    // loads.
    icon.SetAttribute(QStringLiteral("ICO"), QStringLiteral("nothing;;also-nothing:16"));
    EXPECT_EQ(icon.IconCount(), 0u) << "names that do not load are skipped";
    icon.SetAttribute(QStringLiteral("deficoidx"), QStringLiteral("5"));
    icon.SetAttribute(QStringLiteral("tip"), QString());
    icon.SetAttribute(QStringLiteral("menu"), QStringLiteral("no-such-menu"));
    EXPECT_EQ(icon.GetMenuKind(), MenuKind::None);
    // The fallback of the default index is applied in OnCreated, once every attribute is set.
    icon.OnCreated();
    // Index 5 lies beyond the zero icons loaded, so the default falls back to 0.
    EXPECT_EQ(icon.DefaultIconIndex(), 0) << "an index beyond the icons falls back to the first";
}

}  // namespace

namespace {

// The built program copied into a folder of its own and started from the
// root folder: it still finds its resources and config.xml beside itself.
TEST(KeylumeProcess, FindsItsFilesFromAnotherWorkingDirectory) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The built binary is copied so that the only resources and config.xml beside it are the ones
    // in this folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEYLUME_PROGRAM), folder.filePath("keylume")));
    ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires"), folder.filePath("uires")));
    // Writes config.xml for language, runs the program from / with its lock and socket in the
    // folder, and gives the screenshot it took.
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
        // --simulate starts without a real keyboard; --screenshot makes the program write picture
        // and end by itself.
        keylume.start(folder.filePath("keylume"), {QStringLiteral("--simulate"), QStringLiteral("--screenshot=") + picture});
        EXPECT_TRUE(keylume.waitForFinished(60000));
        // Exit code 0 shows the program started and took its screenshot from another working
        // folder.
        EXPECT_EQ(keylume.exitCode(), 0) << keylume.readAllStandardError().toStdString();
        EXPECT_FALSE(keylume.readAllStandardError().contains("Failed"));
        QImage image(picture);
        // The screenshot has the size 1120 by 700 in both languages.
        EXPECT_EQ(image.size(), QSize(1120, 700));
        return image;
    };
    const QImage english = run("en", folder.filePath("en.png"));
    const QImage chinese = run("cn", folder.filePath("cn.png"));
    // Identical pictures would mean config.xml was not read from beside the program.
    EXPECT_NE(english, chinese) << "config.xml chose the language";
}

}  // namespace

namespace {

// The program in a folder of its own whose resources are broken one way at
// a time. What cannot be loaded is named once on the standard error; without
// a resource folder or a main window the program ends at once with exit code
// 3 and leaves the lock free, otherwise it runs (here: takes its screenshot
// and ends with 0). The message box is not shown on the offscreen platform,
// where nobody could click it away.
TEST(KeylumeProcess, BrokenResourcesAreNamedAndNeverHangTheProgram) {
    namespace fs = std::filesystem;
    // Gives a breaker that writes bytes that are neither XML nor a picture over file.
    const auto garbage = [](const char* file) {
        return [file](const fs::path& folder) { std::ofstream(folder / file, std::ios::binary) << "\x89garbage<<\x01"; };
    };
    const auto remove = [](const char* file) { return [file](const fs::path& folder) { fs::remove_all(folder / file); }; };
    struct Case {
        const char* named;
        std::function<void(const fs::path&)> breakIt;
        int exitCode;
    };
    // Each case names the resource as the program reports it, with the exit code expected: 3 for
    // the resource folder, its index and the main layout, 0 for the rest.
    const std::vector<Case> cases{
        {"uires", remove("uires"), 3},
        {"uires.idx", garbage("uires/uires.idx"), 3},
        {"layout:XML_MAINWND", garbage("uires/layout/main.xml"), 3},
        {"layout:keybaord", garbage("uires/layout/keyboard.xml"), 0},
        {"main:img_keboard_demo_png", remove("uires/image/img_keboard_demo.png"), 0},
        {"main:page_bg_png", garbage("uires/image/page_bg.png"), 0},
        {"keymap_led.xml", remove("keymap_led.xml"), 0},
        {"values:string", garbage("uires/values/string.xml"), 0},
        {"values:skin", garbage("uires/values/skin.xml"), 0},
        {"smenuex:menu_more", garbage("uires/menu/menu_more.xml"), 0},
        {"layout:macro", garbage("uires/layout/macro.xml"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // A fresh folder per case, and copies instead of links, since breakIt changes the files.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const fs::path root = folder.path().toStdString();
        fs::copy_file(KEYLUME_PROGRAM, root / "keylume");
        fs::copy(KEYLUME_SOURCE_DIR "/uires", root / "uires", fs::copy_options::recursive);
        for (const char* map : {"keymap_led.xml", "keymap_macro.xml"})
            fs::copy_file(fs::path(KEYLUME_SOURCE_DIR "/uires") / map, root / map);
        c.breakIt(root);

        QProcess keylume;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        keylume.setProcessEnvironment(environment);
        const QString picture = folder.filePath("shown.png");
        // A program that runs ends after its screenshot; one that cannot must
        // end by itself.
        QStringList arguments{QStringLiteral("--simulate")};
        // Only a program expected to run gets the screenshot argument; the others must end without
        // it.
        if (c.exitCode == 0) arguments << QStringLiteral("--screenshot=") + picture;
        keylume.start(folder.filePath("keylume"), arguments);
        // Ten seconds at most; a program still running is killed and waited for so that QProcess
        // is not destroyed while it runs, and the case is skipped.
        const bool ended = keylume.waitForFinished(10000);
        EXPECT_TRUE(ended) << "the program hangs";
        if (!ended) {
            keylume.kill();
            keylume.waitForFinished();
            continue;
        }
        const std::string said = keylume.readAllStandardError().toStdString();
        EXPECT_EQ(keylume.exitCode(), c.exitCode) << said;
        // The trailing space keeps a longer name with the same beginning from being counted as
        // this one.
        const std::string named = std::string("cannot load ") + c.named + " ";
        size_t count = 0;
        // Each search starts one character past the last match, so overlapping matches are counted
        // as well.
        for (size_t at = said.find(named); at != std::string::npos; at = said.find(named, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << said;
        if (c.exitCode == 0) {
            // A program that runs must have taken its screenshot.
            EXPECT_TRUE(QFile::exists(picture)) << "the program runs when it can";
        }
        // The lock is looked for in this case's folder, where the environment put it; claiming it
        // shows the program ended without keeping it.
        EXPECT_TRUE(SingleInstance(QStringLiteral("keylume-1a2c-1512-instance"), folder.path()).Claim([] {}))
            << "the lock is free";
    }
}

}  // namespace
