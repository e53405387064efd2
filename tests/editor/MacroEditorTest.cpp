// The macro editor opened from the keyboard page of the real main window on
// the virtual keyboard, and driven as a user drives it: recording in each
// delay mode, the single-key page, groups and events edited and saved in
// macro.xml at once, groups exported to and imported from group files through
// the file dialogs, the request that OK and "restore key" send to the
// keyboard for each page, and the settings the editor reopens with.
#include "../ui/UiTestInput.h"
#include "MacroTestFolder.h"

#include "app/Keylume.h"
#include "app/MainDlg.h"
#include "controls/ExtendedControls.h"
#include "controls/STabCtrl2.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "keyboard/KeyboardRecords.h"
#include "editor/KeyboardHook.h"
#include "editor/MacroRecordDlg.h"
#include "page/CoordButtonImage.h"
#include "ui/SApp.h"
#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SListView.h"
#include "ui/SStdCtrls.h"
#include "ui/STabCtrl.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace SOUI;
using uitest::Click;

// Esc, the key the tests open the editor for.
constexpr int kKeySeq = 1;

// evdev codes of the keys the tests press.
constexpr int kEvdevA = 30;
constexpr int kEvdevB = 48;
constexpr int kEvdevF5 = 63;
// Pad Enter and right Ctrl are extended keys; the recording test expects them as 0x11C and 0x11D.
constexpr int kEvdevPadEnter = 96;
constexpr int kEvdevRightCtrl = 97;

// Two function keys and two combinations. OK reads function entry 1 (Mail, 4322) and combination 0
// (Copy) from here, and the indexes 5 and 2 lie past both lists, so OK sends nothing for them.
constexpr char kConfig[] = R"(<funkey><key name="Play" code="205"/><key name="Mail" code="4322"/></funkey>
<combkey><key name="Copy" code="29:1,4:0"/><key name="Task manager" code="29:1,42:1,1:0"/></combkey>)";

// Builds one event element: Item(0x1E, 1, 5, "A") gives <item name="A" code="30" delay="5"
// state="1"/>. The name is pasted in as it is, so it must hold no quote or angle bracket.
std::string Item(int code, int state, int delay, const std::string& name) {
    return "<item name=\"" + name + "\" code=\"" + std::to_string(code) + "\" delay=\"" + std::to_string(delay) +
           "\" state=\"" + std::to_string(state) + "\"/>";
}

// repeat defaults to 1, the same count the editor saves for a group it adds.
std::string Group(int id, const std::string& name, const std::string& items = "", int repeat = 1) {
    return "<group id=\"" + std::to_string(id) + "\" repeat=\"" + std::to_string(repeat) + "\" name=\"" + name +
           "\">" + items + "</group>";
}

// attributes is pasted as written, so it may be empty or hold several name="value" pairs.
std::string Record(const std::string& attributes, const std::string& groups) {
    return "<record " + attributes + ">" + groups + "</record>";
}

// One event as saved or recorded. The defaulted == compares all four fields in order, and << lets
// gtest print both sides of a mismatch.
struct Event {
    int code;
    int state;
    int delay;
    std::string name;
    friend bool operator==(const Event&, const Event&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Event& e) {
        return out << "{" << e.code << "," << e.state << "," << e.delay << "," << e.name << "}";
    }
};

// Receives the keys that the keyboard hook lets through.
class KeyProbe : public QWidget {
public:
    // Counts presses and releases alike; the tests read it before and after a key to learn how
    // many of its events the hook let through.
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void keyReleaseEvent(QKeyEvent*) override { ++keys; }
};

// Everything changed by the last action has come back to the dialog and
// reached the library and the keyboard.
void Settle() {
    // Several rounds, because handling one round's events can post more: a change is saved and
    // sent, and its answer then comes back to the dialog.
    for (int round = 0; round < 5; ++round) {
        WaitUntilChangesDelivered();
        QCoreApplication::processEvents();
    }
}

// Answers the next file dialog, once it is open, with path, and says yes
// when it asks whether to replace a file that is there; notes the file it
// proposed. Gives up after ten seconds.
void AnswerFileDialog(const QString& path, QString* proposed = nullptr) {
    // The timer has no parent and outlives this call; it deletes itself once it is done or out of
    // time. accepted is shared because the lambda is copied into the connection.
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(10000);
    auto accepted = std::make_shared<bool>(false);
    // proposed is written from the timer, so what it points to must live until the file dialog has
    // been answered.
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, path, proposed, accepted] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A question box is answered Yes only after the file dialog was accepted; one that shows
        // earlier is left alone.
        if (auto* confirm = qobject_cast<QMessageBox*>(modal); confirm && *accepted) {
            if (QAbstractButton* yes = confirm->button(QMessageBox::Yes)) yes->click();
            return;
        }
        if (dialog && !*accepted) {
            // The dialog's first selected file is the name it proposed before anything was typed.
            if (proposed) *proposed = dialog->selectedFiles().value(0);
            // Typed as a user types it: selectFile leaves a focused name field alone.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
            // Queued, so that a question it asks is answered by the next tick.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            *accepted = true;
            return;
        }
        // For the dialog to open, then to close.
        const bool waiting = !*accepted || dialog;
        if (waiting && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(10);
}

// The open editor as its user sees it.
class Editor {
public:
    // Holds references only: the dialog, the probe and the clock must outlive it. Run makes it on
    // the stack inside the opened hook, where this holds.
    Editor(MacroRecordDlg& open, KeyProbe& probe, int64_t& clock) : dialog(open), probe_(probe), clock_(clock) {}

    template <class T = SWindow>
    T* Find(const char* name) {
        T* found = dialog.FindChildByName2<T>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void Click(QWidget* target, QPoint at = {-1, -1}) {
        if (!target) return;
        // An at of (-1, -1) stands for the target's centre; any other point is in the target's own
        // coordinates.
        uitest::Click(target, at.x() < 0 ? target->rect().center() : at);
        Settle();
    }
    void Click(const char* name) { Click(Find(name)); }
    // Closes the editor with one of its buttons.
    void Close(const char* button) {
        // closed is set even if the click leaves the dialog open. Run only checks that some Close
        // was called.
        Click(button);
        closed = true;
    }

    void Page(int index) {
        auto* tabs = Find<STabCtrl2>("tab_macro_mode_selection");
        // Clicks the centre of the tab's header rectangle, as the user picks a page.
        Click(tabs, tabs->GetItemRect(index).center());
    }
    void ClickGroup(int row) { Click(Groups()->GetItemPanel(row), QPoint(1, 1)); }
    void ClickEvent(int row) { Click(Events()->GetItemPanel(row), QPoint(1, 1)); }
    void Choose(const char* box, int item) {
        // Sets the index on the Qt combo box inside the control rather than clicking through its
        // list.
        Find<SComboBox>(box)->GetComboBox()->setCurrentIndex(item);
        Settle();
    }
    // Replaces the field's text key by key.
    void Type(SWindow* field, const QString& text) {
        auto* edit = dynamic_cast<SRichEdit*>(field);
        ASSERT_NE(edit, nullptr);
        // Selecting all first makes the typed letters replace the old text. Each letter is its own
        // key press, so the field's rules see every step: "300" typed into the repeat count stops
        // at "30".
        edit->GetLineEdit()->selectAll();
        for (const QChar letter : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
            QCoreApplication::sendEvent(edit->GetLineEdit(), &press);
        }
        Settle();
    }
    void Type(const char* name, const QString& text) { Type(Find(name), text); }

    // A key of the keyboard at the clock's reading at.
    void Key(QEvent::Type type, int evdev, int64_t at, bool autoRepeat = false) {
        // The recording clock returns clock_, so setting it first stamps this key with at. The
        // native scan code is the evdev code plus 8. The key goes to the probe, a widget outside
        // the dialog, so only what the hook lets through reaches it.
        clock_ = at;
        QKeyEvent event(type, 0, Qt::NoModifier, static_cast<quint32>(evdev + 8), 0, 0, QString(), autoRepeat);
        QCoreApplication::sendEvent(&probe_, &event);
    }
    // Without at, the key is stamped 0, which suits tests that do not look at delays.
    void Press(int evdev, int64_t at = 0) { Key(QEvent::KeyPress, evdev, at); }
    void Release(int evdev, int64_t at = 0) { Key(QEvent::KeyRelease, evdev, at); }
    int KeysThrough() const { return probe_.keys; }

    SListView* Groups() { return Find<SListView>("macro_group"); }
    SMcListView* Events() { return Find<SMcListView>("macro_items"); }
    QString Text(const char* name) { return Find(name)->GetWindowText(true); }
    QString EventText(int row, const char* cell) {
        SItemPanel* panel = Events()->GetItemPanel(row);
        // A row with no panel gives empty text, so the comparison fails instead of crashing.
        return panel ? panel->FindChildByName(QString::fromLatin1(cell))->GetWindowText(true) : QString();
    }

    MacroRecordDlg& dialog;
    bool closed = false;

private:
    KeyProbe& probe_;
    int64_t& clock_;
};

// Each test starts keylume with Start and opens the editor with Run. It then reads macro.xml, the
// virtual keyboard's memory and its transfers to see what the editor did.
class MacroEditorTest : public ::testing::Test {
protected:
    // keylume keeps its single-instance lock in the runtime folder: one of
    // the suite's own, that outlives every program folder.
    static void SetUpTestSuite() {
        runtime_ = std::make_unique<TestFolder>();
        // Both variables point at the suite's folder, whichever of them the lock goes by; the old
        // values are kept for TearDownTestSuite.
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", runtime_->Path().c_str());
        qputenv("TMPDIR", runtime_->Path().c_str());
    }
    static void TearDownTestSuite() {
        for (const auto& [name, saved] : {std::pair("XDG_RUNTIME_DIR", savedRuntime_), std::pair("TMPDIR", savedTmp_)}) {
            // qgetenv gives a null array for an unset variable, so that variable is unset again
            // rather than set to empty.
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        }
        // Reset last, once neither variable names the folder any more.
        runtime_.reset();
    }

    void SetUp() override {
        // Every recorded key takes clock_ as its time, so the tests choose times through Key
        // instead of waiting.
        SetMacroRecordingClock([this] { return clock_; });
    }

    void TearDown() override {
        // The opened hook and the clock capture this test's objects, so both are cleared before
        // Stop destroys those objects. The keyboard hook goes too, in case a failing test left it
        // installed.
        SHostDialog::SetOpenedHook({});
        SetMacroRecordingClock({});
        RemoveKeyboardHook();
        Stop();
    }

    // keylume started from a program folder that holds macroXml as its
    // library and the test's configuration, on the virtual keyboard.
    void Start(const std::string& macroXml, VirtualHidOptions options = {}) {
        // A test may call Start several times; each call first drops the previous program,
        // platform and folder.
        Stop();
        folder_ = std::make_unique<TestFolder>();
        // An empty macroXml writes no library file at all.
        if (!macroXml.empty()) folder_->Write("macro.xml", macroXml);
        // With macroXmlIsFolder_ set, a folder named macro.xml takes the library's place.
        if (macroXmlIsFolder_) std::filesystem::create_directory(folder_->Path() / "macro.xml");
        // config.xml names the language and lists the test's function keys and combinations.
        folder_->Write("config.xml", "<local language=\"" + language_ + "\"/>" + kConfig);
        const std::filesystem::path resources = KEYLUME_SOURCE_DIR "/uires";
        std::filesystem::create_directory_symlink(resources, folder_->Path() / "uires");
        for (const char* map : {"keymap_led.xml", "keymap_macro.xml"})
            std::filesystem::copy_file(resources / map, folder_->Path() / map);
        // Transfers are recorded so that Writes can count what the editor sent.
        options.recordTransfers = true;
        platform_ = std::make_unique<VirtualHidPlatform>(std::move(options));
        program_ = std::make_unique<KeylumeProgram>(*SApplication::getSingletonPtr(), KeylumeOptions{},
                                                    folder_->Path().string(), platform_.get());
        // The map lives on tab 1 of the main window, and it is the map that opens the editor.
        ASSERT_TRUE(program_->Start());
        Settle();
        auto* tabs = program_->MainWindow()->FindChildByName2<STabCtrl>(QStringLiteral("tab_func_selection"));
        ASSERT_NE(tabs, nullptr);
        Click(tabs, tabs->GetItemRect(1).center());
        map_ = program_->MainWindow()->FindChildByName2<CoordButtonImage>(QStringLiteral("cbimg_macro_record"));
        ASSERT_NE(map_, nullptr);
        // Transfers made while starting are dropped, so Writes counts only the editor's.
        platform_->ClearRecord();
    }

    void Stop() {
        // map_ points into the main window, so it is cleared first. The program goes before the
        // platform it was given, and the folder it ran from goes last.
        map_ = nullptr;
        program_.reset();
        platform_.reset();
        folder_.reset();
    }

    // Clicks the key at kKeySeq on the page's assignment map, which opens the
    // editor; drive acts as the user and closes it.
    void Run(const std::function<void(Editor&)>& drive) {
        bool opened = false;
        SHostDialog::SetOpenedHook([&](SHostDialog& host) {
            opened = true;
            auto* dialog = dynamic_cast<MacroRecordDlg*>(&host);
            ASSERT_NE(dialog, nullptr);
            // The wrapper lives on the stack inside the hook, within the dialog's lifetime.
            Editor editor(*dialog, probe_, clock_);
            Settle();
            drive(editor);
            // An ASSERT inside drive returns from it before any Close, so this also catches a
            // fatal failure there; the dialog is ended with -2.
            if (!editor.closed) {
                ADD_FAILURE() << "the editor was left open";
                dialog->EndDialog(-2);
            }
        });
        const CoordButtonInfo* key = map_->GetKey(kKeySeq);
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->seq, kKeySeq);
        // The key's centre in the map's own coordinates: a rectangle from 10 to 30 across gives x
        // = 20.
        Click(map_, QPoint((key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2));
        // Cleared once the click returns, so later dialogs do not reach a hook that refers to this
        // run's locals.
        SHostDialog::SetOpenedHook({});
        Settle();
        EXPECT_TRUE(opened) << "the key opened the editor";
    }
    // The page shows the key as assigned.
    bool KeyAssigned() const { return map_->IsKeyChecked(kKeySeq); }

    pugi::xml_node Saved() {
        // Re-read from disk on every call, so the tests see what was written, not the editor's
        // memory. Nodes from an earlier call are no longer valid once it runs again.
        saved_.reset();
        EXPECT_TRUE(saved_.load_string(folder_->Read("macro.xml").c_str())) << "macro.xml";
        return saved_.child("record");
    }
    int SavedParam(const char* name) { return Saved().attribute(name).as_int(); }
    pugi::xml_node SavedGroup(size_t position) {
        // position counts groups in file order, not by id. Past the end the empty node reads 0 for
        // every attribute and has no items.
        size_t at = 0;
        for (pugi::xml_node group : Saved().children("group"))
            if (at++ == position) return group;
        return {};
    }
    std::vector<std::string> SavedGroupNames() {
        std::vector<std::string> names;
        for (pugi::xml_node group : Saved().children("group")) names.emplace_back(group.attribute("name").value());
        return names;
    }
    std::vector<Event> SavedEvents(size_t group) {
        std::vector<Event> events;
        for (pugi::xml_node item : SavedGroup(group).children("item"))
            events.push_back({item.attribute("code").as_int(), item.attribute("state").as_int(),
                              item.attribute("delay").as_int(), item.attribute("name").value()});
        return events;
    }

    uint16_t KeyWord(int key) const {
        // Two bytes per key, low byte first: bytes 0x04 and 0x20 make 0x2004. The top four bits
        // are the type and the low twelve the value or the slot.
        const VirtualKeyboardState memory = platform_->Memory();
        return static_cast<uint16_t>(memory.keyCodes[2 * key] | memory.keyCodes[2 * key + 1] << 8);
    }
    macro_record_t SlotRecord(int slot) const {
        // Copies the slot's raw bytes into a macro_record_t, so its name, repeat, count and events
        // can be compared field by field.
        macro_record_t record;
        std::memcpy(&record, platform_->Memory().macros[static_cast<size_t>(slot)].data(), sizeof record);
        return record;
    }
    size_t Writes() const {
        size_t writes = 0;
        // Only set-feature transfers whose byte 7 lacks the 0x80 bit are counted, which lets the
        // tests say that cancel sent nothing.
        for (const RecordedReport& report : platform_->Record())
            if (report.direction == RecordedReport::Direction::SetFeature && !(report.report[7] & 0x80)) ++writes;
        return writes;
    }

    // Shared by every test of the suite: the runtime folder and the two variables it replaced.
    static inline std::unique_ptr<TestFolder> runtime_;
    static inline QByteArray savedRuntime_;
    static inline QByteArray savedTmp_;
    // Set before Start to change the language written to config.xml.
    std::string language_ = "en";
    bool macroXmlIsFolder_ = false;
    int64_t clock_ = 0;
    // The probe lives as long as the fixture, across every Run of a test.
    KeyProbe probe_;
    std::unique_ptr<TestFolder> folder_;
    std::unique_ptr<VirtualHidPlatform> platform_;
    std::unique_ptr<KeylumeProgram> program_;
    CoordButtonImage* map_ = nullptr;
    pugi::xml_document saved_;
};

// Each case records into group 1 and compares the shown rows and the saved events. The shown cases
// give each event the time until the next recorded event, and give the last event 0. Fixed delay
// puts the period on all the others, and no delay puts 0 on every event.
TEST_F(MacroEditorTest, RecordingFollowsTheKeysInEachDelayMode) {
    struct Stroke {
        QEvent::Type type;
        int evdev;
        int64_t at;
        bool autoRepeat = false;
    };
    const QEvent::Type down = QEvent::KeyPress;
    const QEvent::Type up = QEvent::KeyRelease;
    struct Case {
        const char* what;
        const char* params;
        std::string items;        // the selected group's events before
        int heldBefore;           // a key held down when the recording starts (0: none)
        std::vector<Stroke> strokes;
        std::vector<Event> recorded;
    };
    // In the first case the repeat pair at 1300 and the press at 1330 add nothing while A is held.
    // A's press therefore runs to its release at 2000, a delay of 2000 - 1000 = 1000. The group's
    // earlier B event is kept, its delay now 0.
    const Case cases[] = {
        {"real delay: a held key is one press, the first stamp after opening is 0", "dlmode=\"0\"",
         Item(0x30, 0, 77, "B"), 0,
         {{down, kEvdevA, 1000}, {up, kEvdevA, 1300, true}, {down, kEvdevA, 1300, true}, {down, kEvdevA, 1330},
          {up, kEvdevA, 2000}},
         {{0x30, 0, 0, "B"}, {0x1E, 1, 1000, "A"}, {0x1E, 0, 0, "A"}}},
        {"fixed delay of 30", "dlmode=\"1\" period=\"30\"", "", 0,
         {{down, kEvdevA, 0}, {up, kEvdevA, 5}, {down, kEvdevB, 500}, {up, kEvdevB, 9000}},
         {{0x1E, 1, 30, "A"}, {0x1E, 0, 30, "A"}, {0x30, 1, 30, "B"}, {0x30, 0, 0, "B"}}},
        {"no delay", "dlmode=\"2\" period=\"30\"", "", 0,
         {{down, kEvdevA, 0}, {up, kEvdevA, 700}, {down, kEvdevB, 800}, {up, kEvdevB, 900}},
         {{0x1E, 1, 0, "A"}, {0x1E, 0, 0, "A"}, {0x30, 1, 0, "B"}, {0x30, 0, 0, "B"}}},
        {"the release of a key held before the recording is dropped", "dlmode=\"0\"", "", kEvdevA,
         {{up, kEvdevA, 100}, {down, kEvdevB, 200}, {up, kEvdevB, 250}},
         {{0x30, 1, 50, "B"}, {0x30, 0, 0, "B"}}},
        {"extended keys", "dlmode=\"2\"", "", 0,
         {{down, kEvdevRightCtrl, 0}, {down, kEvdevPadEnter, 1}, {up, kEvdevPadEnter, 2}, {up, kEvdevRightCtrl, 3}},
         {{0x11D, 1, 0, "CtrlRight"}, {0x11C, 1, 0, "Pad Enter"}, {0x11C, 0, 0, "Pad Enter"},
          {0x11D, 0, 0, "CtrlRight"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gpsel 1 selects "Target"; "Other" is there to show that no other group is written.
        Start(Record(std::string(c.params) + " gpsel=\"1\"", Group(0, "Other") + Group(1, "Target", c.items)));
        Run([&](Editor& editor) {
            // Pressed at 50, before recording starts. A's release at 100 is then dropped, and B's
            // press at 200 and release at 250 give B's delay of 50.
            if (c.heldBefore) editor.Press(c.heldBefore, 50);
            const int throughBefore = editor.KeysThrough();
            editor.Click("chk_macro_record");
            EXPECT_TRUE(IsKeyboardHookInstalled());
            // While recording, the dialog grabs the keyboard as well as installing the hook.
            EXPECT_EQ(QWidget::keyboardGrabber(), &editor.dialog);
            EXPECT_EQ(editor.Text("chk_macro_record"), "Stop record");
            for (const Stroke& stroke : c.strokes) editor.Key(stroke.type, stroke.evdev, stroke.at, stroke.autoRepeat);
            Settle();
            EXPECT_EQ(editor.KeysThrough(), throughBefore) << "recorded keys reach no window";
            EXPECT_EQ(editor.Events()->GetItemCount(), static_cast<int>(c.recorded.size()));
            EXPECT_EQ(editor.EventText(0, "key_name"), QString::fromStdString(c.recorded.front().name));
            // Each key is saved to macro.xml as it is recorded, before any OK or Cancel.
            EXPECT_EQ(SavedEvents(1), c.recorded) << "saved at once";
            editor.Click("chk_macro_record");
            EXPECT_FALSE(IsKeyboardHookInstalled());
            EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
            EXPECT_EQ(editor.Text("chk_macro_record"), "Start record");
            editor.Close("btnCancel");
        });
        EXPECT_EQ(Writes(), 0u) << "cancel sends nothing";
        EXPECT_EQ(SavedEvents(1), c.recorded);
        // The unselected group stays empty.
        EXPECT_TRUE(SavedEvents(0).empty());
    }
}

TEST_F(MacroEditorTest, SingleKeyPageCapturesOnePressAndOtherPagesLetKeysPass) {
    Start(Record("page=\"0\"", Group(0, "G0")));
    Run([&](Editor& editor) {
        editor.Page(1);
        EXPECT_TRUE(IsKeyboardHookInstalled());
        // Page 1 installs the hook on arrival.
        editor.Press(kEvdevF5);
        Settle();
        EXPECT_EQ(editor.Text("edit_single_key"), "F5");
        // The saved single key is 0x3F, the same 63 as kEvdevF5, while OK later stores 0x3E with
        // type 2 in the keyboard's word.
        EXPECT_EQ(SavedParam("singlekey"), 0x3F);
        EXPECT_EQ(SavedParam("page"), 1);
        // The press is held back from the windows; only its release passes.
        EXPECT_EQ(editor.KeysThrough(), 0);
        editor.Release(kEvdevF5);
        Settle();
        EXPECT_EQ(editor.KeysThrough(), 1) << "the release passes";
        EXPECT_EQ(editor.Text("edit_single_key"), "F5");
        EXPECT_EQ(SavedParam("singlekey"), 0x3F);

        // Pages 2 and 3 remove the hook on arrival, and even a hook put back by hand lets both the
        // press and the release through.
        for (int page : {2, 3}) {
            editor.Page(page);
            EXPECT_FALSE(IsKeyboardHookInstalled());
            // Even with the hook in place the editor lets these pages' keys pass.
            InstallKeyboardHook();
            const int through = editor.KeysThrough();
            editor.Press(kEvdevA);
            editor.Release(kEvdevA);
            EXPECT_EQ(editor.KeysThrough(), through + 2) << page;
        }
        // Back to page 1, so that OK sends the single key.
        editor.Page(1);
        editor.Close("btnOK");
    });
    EXPECT_EQ(KeyWord(kKeySeq), 0x2000 | 0x3E);  // F5's device code
    EXPECT_TRUE(KeyAssigned());
    EXPECT_EQ(SavedParam("page"), 1);
}

// "Listening for a key" shows whether the single-key page waits for its key:
// checked on coming to the page, unchecked once a key is taken (the keyboard
// is let go, later keys reach the windows), and checking it listens again.
TEST_F(MacroEditorTest, TheListeningBoxShowsWhetherTheSingleKeyPageWaitsForAKey) {
    Start(Record("page=\"0\"", Group(0, "G0")));
    Run([&](Editor& editor) {
        auto* listening = editor.Find<SCheckBoxEx>("chk_single_record");
        // Presses B while listening, A while not: the key stays B.
        const auto expectListening = [&](bool expected, const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(listening->IsChecked(), expected);
            EXPECT_EQ(QWidget::keyboardGrabber() == &editor.dialog, expected);
            const int through = editor.KeysThrough();
            const int key = expected ? kEvdevB : kEvdevA;
            editor.Press(key);
            editor.Release(key);
            Settle();
            EXPECT_EQ(editor.KeysThrough(), through + (expected ? 1 : 2)) << "only the press of a taken key is held back";
            EXPECT_EQ(editor.Text("edit_single_key"), "B");
            EXPECT_FALSE(listening->IsChecked());
            EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        };
        editor.Page(1);
        expectListening(true, "on coming to the page");
        expectListening(false, "once a key is taken");
        // One click checks the box again; the two clicks after the next check leave it unchecked.
        editor.Click(listening);
        expectListening(true, "checked again");
        editor.Click(listening);
        editor.Click(listening);
        expectListening(false, "checked and unchecked");
        // Leaving the page and coming back starts listening again.
        editor.Page(2);
        editor.Page(1);
        expectListening(true, "back on the page");
        editor.Close("btnOK");
    });
    EXPECT_EQ(KeyWord(kKeySeq), 0x2000 | 0x05);  // B's device code
    // 0x30 is 48, the same number as kEvdevB.
    EXPECT_EQ(SavedParam("singlekey"), 0x30);

    // An editor that opens on the page listens at once.
    Run([&](Editor& editor) {
        EXPECT_TRUE(editor.Find<SCheckBoxEx>("chk_single_record")->IsChecked());
        EXPECT_EQ(QWidget::keyboardGrabber(), &editor.dialog);
        editor.Close("btnCancel");
    });
}

TEST_F(MacroEditorTest, GroupsAreAddedRenamedAndDeletedAndEachChangeIsSaved) {
    Start(Record("gpsel=\"0\"", Group(0, "G0") + Group(1, "G1", Item(0x1E, 1, 5, "A")) + Group(3, "G3")));
    Run([&](Editor& editor) {
        // The new group takes id 2, the gap between the ids 1 and 3, goes to the end of the list
        // and becomes the selection.
        editor.Click("groupAdd");
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G0", "G1", "G3", "Group 2"}));
        EXPECT_EQ(SavedGroup(3).attribute("id").as_int(), 2);
        EXPECT_EQ(SavedGroup(3).attribute("repeat").as_int(), 1);
        EXPECT_EQ(SavedParam("gpsel"), 3);
        EXPECT_EQ(editor.Groups()->GetSel(), 3);

        // Renaming the selected group, then changing its repeat count, keeps the new name.
        editor.Type(editor.Groups()->GetItemPanel(3)->FindChildByName(QStringLiteral("group_name")), "Chords");
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G0", "G1", "G3", "Chords"}));
        editor.Type("edit_macro_repeat_times", "4");
        EXPECT_EQ(SavedGroup(3).attribute("repeat").as_int(), 4);
        EXPECT_EQ(SavedGroup(3).attribute("name").as_string(), std::string("Chords"));

        // Deleting the selected row shows the group that moves into its place.
        editor.ClickGroup(0);
        editor.Click("groupDel");
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G1", "G3", "Chords"}));
        EXPECT_EQ(editor.Groups()->GetSel(), 0);
        EXPECT_EQ(editor.Events()->GetItemCount(), 1);
        EXPECT_EQ(editor.EventText(0, "key_name"), "A");

        // Deleting the last group leaves none selected; recording cannot start.
        editor.ClickGroup(2);
        editor.Click("groupDel");
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G1", "G3"}));
        EXPECT_EQ(editor.Groups()->GetSel(), -1);
        // The saved gpsel stays 2 while the list shows no selection.
        EXPECT_EQ(SavedParam("gpsel"), 2);
        // Recording needs a selected group: the click leaves the box unchecked and installs no
        // hook.
        editor.Click("chk_macro_record");
        EXPECT_FALSE(editor.Find<SCheckBoxEx>("chk_macro_record")->IsChecked());
        EXPECT_FALSE(IsKeyboardHookInstalled());
        editor.Close("btnOK");
    });
    EXPECT_EQ(Writes(), 0u) << "no group selected on the macro page: nothing is sent";
    EXPECT_FALSE(KeyAssigned());
    EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G1", "G3"}));

    // Ten groups, written with ids from 9 down to 0.
    std::string ten;
    for (int id = 9; id >= 0; --id) ten += Group(id, "T" + std::to_string(id));
    Start(Record("gpsel=\"2\"", ten));
    Run([&](Editor& editor) {
        // With ten groups no group is added and the count stays 10, yet the last row becomes the
        // selection and is saved as gpsel.
        editor.Click("groupAdd");
        EXPECT_EQ(editor.Groups()->GetItemCount(), 10);
        EXPECT_EQ(editor.Groups()->GetSel(), 9);
        EXPECT_EQ(SavedParam("gpsel"), 9);
        editor.Close("btnCancel");
    });
    EXPECT_EQ(SavedGroupNames().size(), 10u);
}

TEST_F(MacroEditorTest, GroupsGoToAndComeFromGroupFilesThroughTheFileDialogs) {
    // Group 1's name holds a slash, and its repeat is 2.
    Start(Record("gpsel=\"1\"", Group(0, "G0") + Group(1, "Mail/Chat", Item(0x1E, 1, 5, "A"), 2)));
    const QString exported = QString::fromStdString(folder_->File("shared.xml"));
    const QString notGroups = QString::fromStdString(folder_->File("config.xml"));
    // Message boxes the editor opens are noted and answered.
    std::vector<QString> boxes;
    // Records each message box by its text and closes it with OK. It is set inside each Run
    // because Run installs its own opened hook.
    const auto answerBoxes = [&boxes] {
        SHostDialog::SetOpenedHook([&boxes](SHostDialog& box) {
            boxes.push_back(box.FindChildByName(QStringLiteral("msgtext"))->GetWindowText());
            box.EndDialog(IDOK);
        });
    };
    Run([&](Editor& editor) {
        answerBoxes();
        // Recording stops: the file dialog's keys are no macro.
        editor.Click("chk_macro_record");
        ASSERT_TRUE(IsKeyboardHookInstalled());
        QString proposed;
        // Armed before the click whose handler opens the file dialog.
        AnswerFileDialog(exported, &proposed);
        editor.Click("groupExport");
        EXPECT_FALSE(editor.Find<SCheckBoxEx>("chk_macro_record")->IsChecked());
        // The proposed file name is the group's name with the slash turned into an underscore.
        EXPECT_EQ(QFileInfo(proposed).fileName(), "Mail_Chat.xml");
        pugi::xml_document file;
        ASSERT_TRUE(file.load_string(folder_->Read("shared.xml").c_str()));
        EXPECT_EQ(std::distance(file.child("record").begin(), file.child("record").end()), 1);
        EXPECT_EQ(file.child("record").child("group").attribute("name").as_string(), std::string("Mail/Chat"));
        // The exported group carries id -1 rather than its id in the library.
        EXPECT_EQ(file.child("record").child("group").attribute("id").as_int(), -1);

        AnswerFileDialog(exported);
        editor.Click("groupImport");
        // Importing the same file again adds the group under "Mail/Chat (2)", so the names stay
        // apart. The new group keeps id -1, becomes the selection and shows its repeat of 2.
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G0", "Mail/Chat", "Mail/Chat (2)"}));
        EXPECT_EQ(SavedGroup(2).attribute("id").as_int(), -1);
        EXPECT_EQ(SavedEvents(2), (std::vector<Event>{{0x1E, 1, 5, "A"}}));
        ASSERT_EQ(editor.Groups()->GetItemCount(), 3);
        EXPECT_EQ(editor.Groups()->GetSel(), 2);
        EXPECT_EQ(editor.Groups()->GetItemPanel(2)->FindChildByName(QStringLiteral("group_name"))->GetWindowText(),
                  "Mail/Chat (2)");
        EXPECT_EQ(editor.Text("edit_macro_repeat_times"), "2");
        EXPECT_TRUE(boxes.empty());

        // config.xml is XML but holds no group, and is refused with a message.
        AnswerFileDialog(notGroups);
        editor.Click("groupImport");
        EXPECT_EQ(boxes, (std::vector<QString>{notGroups + " cannot be imported: it is not a macro group file."}));
        // A path inside a folder that does not exist.
        const QString nowhere = QString::fromStdString(folder_->File("no-folder/x.xml"));
        AnswerFileDialog(nowhere);
        editor.Click("groupExport");
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1], "The macro group cannot be exported to " + nowhere + ": no such file or directory.");
        // Neither a named pipe nor the library itself is ever written over.
        const QString pipe = QString::fromStdString(folder_->File("pipe"));
        ASSERT_EQ(::mkfifo(folder_->File("pipe").c_str(), 0600), 0);
        const QString library = QString::fromStdString(folder_->File("macro.xml"));
        const std::string libraryBefore = folder_->Read("macro.xml");
        for (const QString& refused : {pipe, library}) {
            AnswerFileDialog(refused);
            editor.Click("groupExport");
        }
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_EQ(boxes[2], "The macro group cannot be exported to " + pipe + ": it is not a regular file.");
        EXPECT_EQ(boxes[3], "The macro group cannot be exported to " + library + ": it is keylume's macro library.");
        EXPECT_EQ(folder_->Read("macro.xml"), libraryBefore);
        EXPECT_EQ(SavedGroupNames().size(), 3u);
        EXPECT_EQ(editor.Groups()->GetItemCount(), 3);
        editor.Close("btnCancel");
    });

    // A macro.xml that cannot be read is never written: nothing is imported.
    macroXmlIsFolder_ = true;
    // Start("") writes no library, and the folder named macro.xml takes its place.
    Start("");
    boxes.clear();
    Run([&](Editor& editor) {
        answerBoxes();
        editor.Click("groupImport");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith("Nothing can be imported.\n\nMacros will not be saved: "))
            << qPrintable(boxes[0]);
        EXPECT_TRUE(boxes[0].contains("(it is a folder)")) << qPrintable(boxes[0]);
        EXPECT_EQ(editor.Groups()->GetItemCount(), 0);
        editor.Close("btnCancel");
    });
}

TEST_F(MacroEditorTest, EventsAreMovedEditedAndDeletedAndEachChangeIsSaved) {
    // The third event's state 7 is shown as "replace".
    Start(Record("", Group(0, "G0", Item(0x1E, 1, 10, "A") + Item(0x1E, 0, 20, "A") + Item(0x30, 7, 30, "B"))));
    Run([&](Editor& editor) {
        ASSERT_EQ(editor.Events()->GetItemCount(), 3);
        EXPECT_EQ(editor.EventText(0, "key_code"), "30");
        EXPECT_EQ(editor.EventText(0, "key_state"), "key down");
        EXPECT_EQ(editor.EventText(1, "key_state"), "key up");
        EXPECT_EQ(editor.EventText(2, "key_state"), "replace");
        EXPECT_EQ(editor.EventText(2, "key_delay"), "30");

        // Row 1 moves up to row 0 and stays selected; two moves down take it on to row 2, carrying
        // the selection.
        editor.ClickEvent(1);
        editor.Click("item_up");
        EXPECT_EQ(SavedEvents(0), (std::vector<Event>{{0x1E, 0, 20, "A"}, {0x1E, 1, 10, "A"}, {0x30, 7, 30, "B"}}));
        EXPECT_EQ(editor.Events()->GetSel(), 0);
        editor.Click("item_down");
        editor.Click("item_down");
        EXPECT_EQ(SavedEvents(0), (std::vector<Event>{{0x1E, 1, 10, "A"}, {0x30, 7, 30, "B"}, {0x1E, 0, 20, "A"}}));
        EXPECT_EQ(editor.Events()->GetSel(), 2);

        SWindow* delay = editor.Events()->GetItemPanel(2)->FindChildByName(QStringLiteral("key_delay"));
        editor.Type(delay, "250");
        EXPECT_EQ(SavedEvents(0)[2].delay, 250);
        // Set as a whole, not key by key, so the text reaches the field without the field's input
        // rules stopping it.
        delay->SetWindowText(QStringLiteral("abc"));
        Settle();
        EXPECT_EQ(delay->GetWindowText(true), "250") << "text that is no number puts the delay back";
        EXPECT_EQ(SavedEvents(0)[2].delay, 250);

        // Deleting row 0 leaves the other two events; clearing then empties the group.
        editor.ClickEvent(0);
        editor.Click("item_delete");
        EXPECT_EQ(SavedEvents(0), (std::vector<Event>{{0x30, 7, 30, "B"}, {0x1E, 0, 250, "A"}}));
        editor.Click("item_clear");
        EXPECT_TRUE(SavedEvents(0).empty());
        EXPECT_EQ(editor.Events()->GetItemCount(), 0);
        editor.Close("btnCancel");
    });
}

// Column i is named "col" followed by i + 1. Sorting by column 5 is refused and leaves the marks
// as they were. Column 1 clears every other mark and steps its own from none to up, then down,
// then up again.
TEST(MacroItemAdapterTest, ColumnsAreNamedInOrderAndSortMarksStepButTheSixthRefuses) {
    ShapeList<MacroRecordGpItem, -1> items;
    MacroItemAdapter adapter(items);
    EXPECT_EQ(adapter.GetColumnName(0), "col1");
    EXPECT_EQ(adapter.GetColumnName(3), "col4");
    std::vector<SortMark> marks(6, SortMark_None);
    marks[2] = SortMark_Down;
    EXPECT_FALSE(adapter.OnSort(5, marks));
    EXPECT_EQ(marks[2], SortMark_Down);
    ASSERT_TRUE(adapter.OnSort(1, marks));
    EXPECT_EQ(marks, (std::vector<SortMark>{SortMark_None, SortMark_Up, SortMark_None, SortMark_None, SortMark_None,
                                            SortMark_None}));
    ASSERT_TRUE(adapter.OnSort(1, marks));
    EXPECT_EQ(marks[1], SortMark_Down);
    ASSERT_TRUE(adapter.OnSort(1, marks));
    EXPECT_EQ(marks[1], SortMark_Up);
}

TEST_F(MacroEditorTest, OkSendsTheChosenPageToTheKeyboard) {
    std::string many;
    // The first event has the largest delay the keyboard takes. The loop adds 108 more, 109 in
    // all: an odd e gives a B press and an even e an A release, each with delay e.
    many += Item(0x1E, 1, 32767, "A");
    for (int e = 1; e < 109; ++e) many += Item(e % 2 ? 0x30 : 0x1E, e % 2, e, e % 2 ? "B" : "A");
    struct Case {
        const char* what;
        std::string record;
        uint16_t type;  // the word's type bits; a macro's slot is read from the word
        uint16_t value;
        std::function<void(const macro_record_t&)> check;
    };
    // The cases show how play modes map to word types. Modes 0 and 1 send type 3, with repeat 1
    // and with the group's repeat. Mode 2 sends type 4 and mode 3 type 5, both with repeat 0.
    const Case cases[] = {
        {"the most the keyboard takes: 109 events, a delay of 32767",
         Record("page=\"0\" playmode=\"1\"", Group(0, "Long", many, 3)), 3, 0,
         [](const macro_record_t& record) {
             EXPECT_STREQ(record.name, "Long");
             EXPECT_EQ(record.repeat, 3);
             EXPECT_EQ(record.count, 109);
             EXPECT_EQ(record.events[0], macro_record_t::Event::Make(0x04, 32767, true));
             EXPECT_EQ(record.events[1], macro_record_t::Event::Make(0x05, 1, true));
             // events[108] comes from e = 108, which is even, so it is a release with delay 108.
             EXPECT_EQ(record.events[108], macro_record_t::Event::Make(0x04, 108, false));
         }},
        {"play mode 3 sends type 5 with repeat 0",
         Record("page=\"0\" playmode=\"3\"", Group(0, "Hold", Item(0x1E, 1, 7, "A") + Item(0x1E, 0, 0, "A"), 2)),
         5, 0,
         [](const macro_record_t& record) {
             EXPECT_EQ(record.repeat, 0);
             EXPECT_EQ(record.count, 2);
             EXPECT_EQ(record.events[0], macro_record_t::Event::Make(0x04, 7, true));
             EXPECT_EQ(record.events[2], macro_record_t::Event{}) << "nothing past the count";
         }},
        {"play once sends a macro played once, not a direct key",
         Record("page=\"0\" playmode=\"0\"", Group(0, "Once", Item(0x1E, 1, 0, "A"), 2)), 3, 0,
         [](const macro_record_t& record) {
             EXPECT_STREQ(record.name, "Once");
             EXPECT_EQ(record.repeat, 1);
             EXPECT_EQ(record.count, 1);
         }},
        {"while held sends type 4 with repeat 0",
         Record("page=\"0\" playmode=\"2\"", Group(0, "Held", Item(0x1E, 1, 0, "A"), 2)), 4, 0,
         [](const macro_record_t& record) { EXPECT_EQ(record.repeat, 0); }},
        {"single key", Record("page=\"1\" singlekey=\"63\"", ""), 2, 0x3E, nullptr},
        {"function key", Record("page=\"2\" funcsel=\"1\"", ""), 2, 0x0E2, nullptr},  // 4322 = 0x10E2
        {"no function key chosen takes the list's current entry", Record("page=\"2\" funcsel=\"-1\"", ""), 2, 205,
         nullptr},
        {"combination", Record("page=\"3\" cmbsel=\"0\"", ""), 3, 0,
         [](const macro_record_t& record) {
             EXPECT_STREQ(record.name, "Copy");
             EXPECT_EQ(record.repeat, 1);
             ASSERT_EQ(record.count, 4);
             const uint8_t expected[] = {29, 100, 0x80, 4, 100, 0x80, 4, 100, 0, 29, 100, 0};
             EXPECT_EQ(std::memcmp(record.events, expected, sizeof expected), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.record);
        Run([](Editor& editor) { editor.Close("btnOK"); });
        EXPECT_TRUE(KeyAssigned());
        const uint16_t word = KeyWord(kKeySeq);
        // The top four bits are the type. For a direct key the low twelve bits are the value; for
        // a macro they name a slot below 16.
        EXPECT_EQ(word >> 12, c.type);
        if (!c.check) {
            EXPECT_EQ(word & 0x0FFF, c.value);
            continue;
        }
        const int slot = word & 0x0FFF;
        ASSERT_LT(slot, 16);
        c.check(SlotRecord(slot));
    }

    // Function entry 5 and combination 2 lie past kConfig's two entries of each, so OK sends
    // nothing.
    for (const char* nothing : {"page=\"2\" funcsel=\"5\"", "page=\"3\" cmbsel=\"2\""}) {
        SCOPED_TRACE(nothing);
        Start(Record(nothing, Group(0, "G0")));
        Run([](Editor& editor) { editor.Close("btnOK"); });
        EXPECT_EQ(Writes(), 0u);
    }
}

// A group from a hand-edited or old macro.xml that the keyboard cannot take
// as it is: OK says why, sends nothing and leaves the editor open.
TEST_F(MacroEditorTest, OkRefusesAGroupTheKeyboardCannotTake) {
    std::string tooMany;
    // 110 events, one more than the keyboard takes.
    for (int e = 0; e < 110; ++e) tooMany += Item(0x1E, e % 2, 0, "A");
    const struct {
        std::string group;
        QString reason;
    } cases[] = {
        {Group(0, "G", tooMany), "110 events are more than the 109 the keyboard takes"},
        {Group(0, "G", Item(0x1E, 1, 40000, "A")), "event 1: delay 40000 is not from 0 to 32767"},
        {Group(0, "G", Item(0x1E, 1, -1, "A")), "event 1: delay -1 is not from 0 to 32767"},
        {Group(0, "G", Item(0x1E, 7, 0, "A")), "event 1: state 7 is neither 1 (pressed) nor 0 (released)"},
        {Group(0, "G", Item(0x1E, 1, 0, "A"), 300), "repeat 300 is not from 0 to 255"},
        {Group(0, std::string(38, 'n')),
         "the name \"" + QString(38, QLatin1Char('n')) + "\" is longer than 37 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.reason));
        Start(Record("page=\"0\" playmode=\"1\" gpsel=\"0\"", c.group));
        std::vector<QString> boxes;
        Run([&](Editor& editor) {
            // Set inside drive, once the editor is open, so that only the message box opened by OK
            // reaches it.
            SHostDialog::SetOpenedHook([&boxes](SHostDialog& box) {
                boxes.push_back(box.FindChildByName(QStringLiteral("msgtext"))->GetWindowText());
                box.EndDialog(IDOK);
            });
            editor.Click("btnOK");
            // OK leaves the editor open after refusing, so Cancel closes it.
            editor.Close("btnCancel");
        });
        EXPECT_EQ(boxes, (std::vector<QString>{"The macro group cannot go to the keyboard: " + c.reason + "."}));
        EXPECT_EQ(Writes(), 0u);
    }
}

// The fields the user types numbers into take only what the keyboard takes;
// anything beyond puts the last value back.
TEST_F(MacroEditorTest, TypedNumbersStayWithinWhatTheKeyboardTakes) {
    Start(Record("dlmode=\"1\" period=\"40\" gpsel=\"0\"", Group(0, "G0", Item(0x1E, 1, 5, "A"), 6)));
    Run([&](Editor& editor) {
        // Typed key by key, the 0 that would make 300 is refused and 30 remains; 255 is accepted.
        editor.Type("edit_macro_repeat_times", "300");
        EXPECT_EQ(editor.Text("edit_macro_repeat_times"), "30");
        EXPECT_EQ(SavedGroup(0).attribute("repeat").as_int(), 30);
        editor.Type("edit_macro_repeat_times", "255");
        EXPECT_EQ(SavedGroup(0).attribute("repeat").as_int(), 255);

        // 40000 likewise stops at 4000, and an event's delay of 99999 stops at 9999.
        editor.Type("edit_macro_delay_time", "40000");
        EXPECT_EQ(editor.Text("edit_macro_delay_time"), "4000");
        EXPECT_EQ(SavedParam("period"), 4000);

        SWindow* delay = editor.Events()->GetItemPanel(0)->FindChildByName(QStringLiteral("key_delay"));
        editor.Type(delay, "99999");
        EXPECT_EQ(delay->GetWindowText(true), "9999");
        EXPECT_EQ(SavedEvents(0)[0].delay, 9999);

        auto* name = editor.Groups()->GetItemPanel(0)->FindChildByName(QStringLiteral("group_name"));
        // Forty letters are typed; the name keeps the first 37.
        editor.Type(name, QString(40, QLatin1Char('n')));
        EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{std::string(37, 'n')}));
        editor.Close("btnCancel");
    });
}

TEST_F(MacroEditorTest, RestoreKeySendsTypeZeroAndCancelSendsNothingBothKeepingTheEdits) {
    VirtualHidOptions options;
    // The factory state gives key 1 the bytes 0x04 and 0x20, which read as the word 0x2004.
    options.factoryState = FactoryKeyboardState();
    options.factoryState.keyCodes[2 * kKeySeq] = 0x04;
    options.factoryState.keyCodes[2 * kKeySeq + 1] = 0x20;
    Start(Record("", Group(0, "G0")), options);
    ASSERT_EQ(KeyWord(kKeySeq), 0x2004);
    ASSERT_TRUE(KeyAssigned());
    Run([](Editor& editor) {
        editor.Click("groupAdd");
        editor.Choose("macro_play_mode", 2);
        editor.Close("btnCancel");
    });
    // Cancel sends nothing and the key stays as it was, but the added group and the chosen play
    // mode are saved all the same.
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ(KeyWord(kKeySeq), 0x2004);
    EXPECT_TRUE(KeyAssigned());
    EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G0", "Group 1"}));
    EXPECT_EQ(SavedParam("playmode"), 2);

    Run([](Editor& editor) {
        editor.Click("groupAdd");
        // btnDelete sets the key's word to 0 and still keeps the edits, as the third group shows.
        editor.Close("btnDelete");
    });
    EXPECT_EQ(KeyWord(kKeySeq), 0);
    EXPECT_FALSE(KeyAssigned()) << "the page shows the key as its own again";
    EXPECT_EQ(SavedGroupNames(), (std::vector<std::string>{"G0", "Group 1", "Group 2"}));
}

TEST_F(MacroEditorTest, TheEditorReopensWithTheLastSettingsAndGroup) {
    Start(Record("dlmode=\"0\" period=\"40\" gpsel=\"0\"",
                 Group(0, "G0") + Group(1, "G1", Item(0x1E, 1, 5, "A") + Item(0x1E, 0, 0, "A"), 6)));
    Run([&](Editor& editor) {
        auto* delay = editor.Find<SEdit>("edit_macro_delay_time");
        // Real-delay mode shows 10 in a disabled field, and setting text there leaves the saved
        // period alone.
        EXPECT_TRUE(editor.Find<SCheckBox>("chk_macro_realy_delay")->IsChecked());
        EXPECT_EQ(delay->GetWindowText(true), "10");
        EXPECT_FALSE(delay->isEnabled());
        delay->SetWindowText(QStringLiteral("99"));
        Settle();
        EXPECT_EQ(SavedParam("period"), 40) << "the real-delay field changes nothing";

        // Switching to fixed delay enables the field and shows the saved period of 40 again.
        editor.Click("chk_macro_fixed_delay");
        EXPECT_TRUE(delay->isEnabled());
        EXPECT_EQ(delay->GetWindowText(true), "40");
        EXPECT_FALSE(editor.Find<SCheckBox>("chk_macro_realy_delay")->IsChecked());
        editor.Type(delay, "25");
        EXPECT_EQ(SavedParam("period"), 25);
        EXPECT_EQ(SavedParam("dlmode"), 1);

        // Clicking group 1 shows its two events and its repeat of 6.
        editor.ClickGroup(1);
        EXPECT_EQ(editor.Events()->GetItemCount(), 2);
        EXPECT_EQ(editor.Text("edit_macro_repeat_times"), "6");
        editor.Choose("macro_play_mode", 2);
        editor.Page(2);
        editor.Choose("cmb_media_keys", 1);
        editor.Close("btnCancel");
    });
    // Cancel still saves the selected group.
    EXPECT_EQ(SavedParam("gpsel"), 1);

    // The page, the function key, the play mode, the group and the delay settings all come back as
    // they were left.
    Run([&](Editor& editor) {
        EXPECT_EQ(editor.Find<STabCtrl2>("tab_macro_mode_selection")->GetCurSel(), 2);
        EXPECT_EQ(editor.Find<SComboBox>("cmb_media_keys")->GetCurSel(), 1);
        EXPECT_EQ(editor.Find<SComboBox>("cmb_media_keys")->GetLBText(1), "Mail");
        EXPECT_EQ(editor.Find<SComboBox>("macro_play_mode")->GetCurSel(), 2);
        EXPECT_EQ(editor.Groups()->GetSel(), 1);
        EXPECT_EQ(editor.Events()->GetItemCount(), 2);
        EXPECT_EQ(editor.Text("edit_macro_repeat_times"), "6");
        EXPECT_EQ(editor.Text("text_recording_keys"), "Esc");
        EXPECT_TRUE(editor.Find<SCheckBox>("chk_macro_fixed_delay")->IsChecked());
        EXPECT_FALSE(editor.Find<SCheckBox>("chk_macro_no_delay")->IsChecked());
        EXPECT_EQ(editor.Text("edit_macro_delay_time"), "25");
        EXPECT_EQ(editor.dialog.GetObjectClass(), "macro::Grouplg");
        editor.Close("btnCancel");
    });

    // Without any group the page and the settings are shown all the same.
    Start(Record("page=\"3\" cmbsel=\"1\" dlmode=\"2\"", ""));
    // Page 3 and combination 1 come back with no group at all, and no-delay mode shows 0.
    Run([&](Editor& editor) {
        EXPECT_EQ(editor.Find<STabCtrl2>("tab_macro_mode_selection")->GetCurSel(), 3);
        EXPECT_EQ(editor.Find<SComboBox>("cmb_function_keys")->GetCurSel(), 1);
        EXPECT_TRUE(editor.Find<SCheckBox>("chk_macro_no_delay")->IsChecked());
        EXPECT_EQ(editor.Text("edit_macro_delay_time"), "0");
        editor.Close("btnCancel");
    });
}

// A translation has words for "B" (the blue channel) and "Save", but key
// names, codes and the user's group names are shown as they are.
TEST_F(MacroEditorTest, InChineseOnlyTheEditorsOwnWordsAreTranslated) {
    // Set before Start, so config.xml asks for the "cn" language.
    language_ = "cn";
    Start(Record("gpsel=\"0\"", Group(0, "Save", Item(0x30, 1, 5, "B"))));
    Run([&](Editor& editor) {
        const auto shown = [](SWindow* window) { return window ? window->GetWindowText() : QString(); };
        SItemPanel* event = editor.Events()->GetItemPanel(0);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(shown(event->FindChildByName(QStringLiteral("key_name"))), "B");
        EXPECT_EQ(shown(event->FindChildByName(QStringLiteral("key_code"))), "48");
        // Of the row's cells only the state uses the translation.
        EXPECT_EQ(shown(event->FindChildByName(QStringLiteral("key_state"))), QStringLiteral("按下"));
        EXPECT_EQ(shown(editor.Groups()->GetItemPanel(0)->FindChildByName(QStringLiteral("group_name"))), "Save");
        EXPECT_EQ(shown(editor.Find("text_recording_keys")), "Esc");
        editor.Page(1);
        // The single-key page shows B as B even though the translation has a word for it.
        editor.Press(kEvdevB);
        editor.Release(kEvdevB);
        Settle();
        EXPECT_EQ(shown(editor.Find("edit_single_key")), "B");
        EXPECT_EQ(shown(editor.Find("btnOK")), QStringLiteral("确定"));
        editor.Close("btnCancel");
    });
}

}  // namespace
