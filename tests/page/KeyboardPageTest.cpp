// The keyboard page inside the real main window on the virtual keyboard,
// driven as a user drives it: what the keyboard holds shows on the page, and
// every choice on the page reaches the keyboard's memory.
#include "../ui/UiTestInput.h"

#include "app/Keylume.h"
#include "device/CrossProcessLock.h"
#include "device/virtual/VirtualHidPlatform.h"
#include "page/CoordButtonImage.h"
#include "page/SSImage.h"
#include "ui/SApp.h"
#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SSliderBar.h"
#include "ui/SStdCtrls.h"
#include "ui/SHostWnd.h"
#include "ui/STabCtrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>

namespace {

using namespace SOUI;
using uitest::Click;
using uitest::Drag;
using uitest::SendKey;

// Number of lighting modes the factory keyboard lists; the mode combo must hold exactly this many
// entries.
constexpr size_t kModes = 12;
// Index of the mode that paints keys one by one from a custom slot; choosing it enables the key
// map and the slot combo.
constexpr uint8_t kCustomMode = 10;

// Each test gets its own temporary folder, a virtual HID platform and a whole KeylumeProgram built
// on it; tests drive the real controls and read the platform's memory back.
class KeyboardPageTest : public ::testing::Test {
protected:
    // The folder is passed to the program as its directory: it links the shared uires tree but
    // copies both keymaps, so a test may rewrite a keymap without touching the source tree.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(KEYLUME_SOURCE_DIR "/uires"), folder_.filePath("uires")));
        for (const char* map : {"keymap_led.xml", "keymap_macro.xml"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KEYLUME_SOURCE_DIR "/uires/") + map, folder_.filePath(map)));
        // Both variables point into the folder, so files placed under them stay with this test and
        // vanish with it.
        qputenv("XDG_RUNTIME_DIR", folder_.path().toLocal8Bit());
        qputenv("TMPDIR", folder_.path().toLocal8Bit());
    }
    void TearDown() override {
        // The program is reset first because it was built with the raw platform pointer;
        // destroying the platform before it would leave that pointer dangling while the program
        // shuts down.
        program_.reset();
        platform_.reset();
    }

    // Builds the platform from the given memory, an optional count of calls after which it fails,
    // and an optional state file, then starts the program on it and settles so the page shows what
    // was read.
    void Start(VirtualKeyboardState state = FactoryKeyboardState(), std::optional<uint64_t> failAfterCalls = {},
               const std::string& stateFile = {}) {
        VirtualHidOptions options;
        options.factoryState = std::move(state);
        options.failAfterCalls = failAfterCalls;
        options.stateFile = stateFile;
        platform_ = std::make_unique<VirtualHidPlatform>(options);
        program_ = std::make_unique<KeylumeProgram>(*SApplication::getSingletonPtr(), KeylumeOptions{},
                                                    folder_.path().toStdString(), platform_.get());
        ASSERT_TRUE(program_->Start());
        Settle();
    }
    // Lets every change travel: the delivery thread to the keyboard, and
    // what the logic published back to the page's window.
    static void Settle() {
        // Several rounds let a change that produces further changes travel both ways: each round
        // waits for delivery to the keyboard, then runs the queued Qt events that carry the result
        // back to the page.
        for (int round = 0; round < 4; ++round) {
            WaitUntilChangesDelivered();
            QCoreApplication::processEvents();
        }
    }
    template <class T>
    T* Control(const char* name) const {
        // Finds a named control anywhere under the main window, cast to T.
        return program_->MainWindow()->FindChildByName2<T>(QString::fromLatin1(name));
    }
    // A copy of the keyboard's memory at this moment, so comparing two calls shows whether
    // anything was written between them.
    VirtualKeyboardState Memory() const { return platform_->Memory(); }
    const firmware::ModeRegister& Register(const VirtualKeyboardState& memory, size_t mode) const {
        // Registers are stored profile by profile, ModeCount() per profile; with 12 modes, profile
        // 1 and mode 3 give index 15.
        return memory.modeRegisters[memory.activeProfile * memory.ModeCount() + mode];
    }
    void ChooseMode(int mode) {
        // Setting the index on the underlying QComboBox fires the same change as a user's pick, so
        // the page sends the mode.
        Control<SComboBox>("cmb_mainled_light_mode_normal")->GetComboBox()->setCurrentIndex(mode);
        Settle();
    }

    // Declared first, so it is destroyed last, after the program and platform that use it.
    QTemporaryDir folder_;
    std::unique_ptr<VirtualHidPlatform> platform_;
    std::unique_ptr<KeylumeProgram> program_;
};

TEST_F(KeyboardPageTest, ThePageFillsFromTheKeyboard) {
    Start();
    // "Connected" means the whole read finished without a failed call.
    EXPECT_EQ(Control<SStatic>("statever")->GetWindowText(), QStringLiteral("Connected"));
    auto* profiles = Control<SComboBox>("kb_cmb_profile");
    // Three profiles named P0 to P2, with the first selected.
    ASSERT_EQ(profiles->GetCount(), 3);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(profiles->GetLBText(p), QStringLiteral("P%1").arg(p));
    EXPECT_EQ(profiles->GetCurSel(), 0);
    auto* modes = Control<SComboBox>("cmb_mainled_light_mode_normal");
    ASSERT_EQ(modes->GetCount(), static_cast<int>(kModes));
    EXPECT_EQ(modes->GetLBText(0), QStringLiteral("Static"));
    EXPECT_EQ(modes->GetLBText(11), QStringLiteral("Off"));
    EXPECT_EQ(modes->GetCurSel(), 0);
    // These slider values and the right-hand direction are the factory register of mode 0, as read
    // back by the page.
    EXPECT_EQ(Control<SSliderBar>("bar_mainled_fgbrightness")->GetValue(), 4);
    EXPECT_EQ(Control<SSliderBar>("bar_mainled_bgbrightness")->GetValue(), 1);
    EXPECT_EQ(Control<SSliderBar>("bar_mainled_speed")->GetValue(), 2);
    EXPECT_TRUE(Control<SWindow>("radio_mainled_dir_right")->IsChecked()) << "direction 0 is right";
}

TEST_F(KeyboardPageTest, AKeyboardReadOnlyInPartSaysSoAndIsLeftAlone) {
    // The keyboard stops answering when its key codes are read: the lighting
    // modes are shown, but choosing one must not be sent.
    constexpr uint64_t kTransfersBeforeKeyCodes = 2 * (1 + 12 + 1 + 3 * (12 + 1) + 1);
    // The constant evaluates to 108; the platform answers that many calls and fails the rest,
    // which the comment above places at the key-code read.
    Start(FactoryKeyboardState(), kTransfersBeforeKeyCodes);
    SStatic* status = Control<SStatic>("statever");
    EXPECT_EQ(status->GetWindowText(), QStringLiteral("Not read: plug in again"));
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("Unplug it and plug it in again")));
    // The limit is lifted before choosing a mode, so a write would now succeed; an unchanged
    // memory therefore shows the page sent nothing, not that sending failed.
    platform_->SetFailAfterCalls(std::nullopt);
    const VirtualKeyboardState before = Memory();
    ChooseMode(3);
    EXPECT_EQ(Memory(), before);
}

// Another program (keylumectl) holds the keyboard's lock for longer than the
// wait when the window reads the keyboard: the page says who is in the way.
TEST_F(KeyboardPageTest, AKeyboardAnotherProgramKeepsLockedSaysSo) {
    const std::string stateFile = folder_.filePath(QStringLiteral("state.xml")).toStdString();
    // The lock's name joins its prefix with the normalised path of the same state file handed to
    // Start, so it names the keyboard the program opens below; a zero wait takes it at once, and
    // it stays held until the test ends.
    const CrossProcessLock held("virtual keyboard:" + std::filesystem::path(stateFile).lexically_normal().string(),
                                std::chrono::milliseconds(0));
    ASSERT_TRUE(held.Held());
    Start(FactoryKeyboardState(), {}, stateFile);
    SStatic* status = Control<SStatic>("statever");
    EXPECT_EQ(status->GetWindowText(), QStringLiteral("Not read: keyboard busy"));
    EXPECT_TRUE(status->toolTip().contains(QStringLiteral("Another program was changing the keyboard")));
}

TEST_F(KeyboardPageTest, ModesShowWhatTheyLetTheUserSet) {
    Start();
    // isVisibleTo judges visibility relative to the main window, so a control hidden by any parent
    // counts as hidden.
    const auto shown = [&](const char* name) { return Control<SWindow>(name)->isVisibleTo(program_->MainWindow()); };
    ChooseMode(3);  // Rain: colours, speed, both brightnesses, top and bottom
    // The pick is written to the keyboard: selectedModes[0] follows the combo.
    EXPECT_EQ(Memory().selectedModes[0], 3);
    EXPECT_TRUE(shown("win_color_panel_background"));
    EXPECT_TRUE(shown("bar_mainled_bgbrightness_parent"));
    EXPECT_TRUE(shown("wnd_dir_parent"));
    // Rain offers only vertical directions, so left is hidden while top shows and bottom, its
    // stored direction, is checked.
    EXPECT_FALSE(shown("radio_mainled_dir_left"));
    EXPECT_TRUE(shown("radio_mainled_dir_top"));
    EXPECT_TRUE(Control<SWindow>("radio_mainled_dir_bottom")->IsChecked()) << "Rain moves down (direction 3)";
    EXPECT_EQ(Control<SComboBox>("cmb_mainled_light_mode_normal")->GetCount(), static_cast<int>(kModes))
        << "choosing a mode does not refill the list";

    ChooseMode(4);  // Spiral: turning
    EXPECT_TRUE(shown("rdo_dir_clock_parent"));
    EXPECT_FALSE(shown("rdo_dir_vecthorz_parent"));

    ChooseMode(1);  // Breathing 0x0066... random colour allowed, no direction, no background
    EXPECT_FALSE(shown("wnd_dir_parent"));
    EXPECT_FALSE(shown("win_color_panel_background"));
    EXPECT_TRUE(Control<SWindow>("win_color_panel_foreground")->FindChildByName(QStringLiteral("radio_color_panel_auto"))
                    ->isVisibleTo(program_->MainWindow()));
    // Outside the custom mode the key map cannot be used.
    EXPECT_FALSE(Control<CoordButtonImage>("cbimg_led_effect")->isEnabled());
    EXPECT_FALSE(shown("cmb_custom_index"));

    ChooseMode(kCustomMode);
    EXPECT_TRUE(Control<CoordButtonImage>("cbimg_led_effect")->isEnabled());
    EXPECT_TRUE(Control<CoordButtonImage>("cbimg_led_effect")->IsSelectionMode());
    EXPECT_TRUE(shown("cmb_custom_index"));
}

// A mode of flags 0x0024 (foreground colour and speed only), on a keyboard
// of its own.
TEST_F(KeyboardPageTest, AModeOfForegroundAndSpeedOnly) {
    VirtualKeyboardState state = FactoryKeyboardState();
    // Overwrites the 16-bit flag word of mode 0, the mode selected at start, before Start so the
    // page builds its controls from it.
    firmware::Write16(state.modeAttributes[0], 0, 0x0024);
    Start(state);
    const auto shown = [&](const char* name) { return Control<SWindow>(name)->isVisibleTo(program_->MainWindow()); };
    EXPECT_TRUE(shown("win_color_panel_foreground"));
    EXPECT_TRUE(shown("bar_mainled_speed_parent"));
    for (const char* hidden : {"bar_mainled_fgbrightness_parent", "bar_mainled_bgbrightness_parent",
                               "win_color_panel_background", "wnd_dir_parent", "cmb_custom_index"})
        EXPECT_FALSE(shown(hidden)) << hidden;
    // Without the random-colour flag the foreground panel offers no auto choice.
    EXPECT_FALSE(Control<SWindow>("win_color_panel_foreground")->FindChildByName(QStringLiteral("radio_color_panel_auto"))
                     ->isVisibleTo(program_->MainWindow()));
    EXPECT_FALSE(Control<CoordButtonImage>("cbimg_led_effect")->isEnabled());
}

TEST_F(KeyboardPageTest, SlidersRadiosAndColoursReachTheRegister) {
    Start();
    ChooseMode(3);  // Rain lets the user set everything of the register
    // One Right-key step on each slider raises its value by one from the factory value.
    SendKey(Control<SSliderBar>("bar_mainled_speed")->GetSlider(), Qt::Key_Right);
    SendKey(Control<SSliderBar>("bar_mainled_fgbrightness")->GetSlider(), Qt::Key_Right);
    SendKey(Control<SSliderBar>("bar_mainled_bgbrightness")->GetSlider(), Qt::Key_Right);
    Settle();
    // Register layout as the checks read it: byte 0 foreground brightness, byte 1 background
    // brightness, byte 2 speed in the low four bits with direction in bits 4 and 5 and random
    // colour in bit 7, bytes 3 to 5 foreground and 6 to 8 background colour.
    firmware::ModeRegister reg = Register(Memory(), 3);
    EXPECT_EQ(reg[0], 5) << "foreground brightness 4 + 1";
    EXPECT_EQ(reg[1], 2) << "background brightness 1 + 1";
    EXPECT_EQ(reg[2] & 0x0F, 3) << "speed 2 + 1";

    Click(Control<SWindow>("radio_mainled_dir_top"));
    Settle();
    // Top is stored as direction 2 and bottom as 3, in bits 4 and 5 of byte 2.
    EXPECT_EQ((Register(Memory(), 3)[2] >> 4) & 3, 2);
    Click(Control<SWindow>("radio_mainled_dir_bottom"));
    Settle();
    EXPECT_EQ((Register(Memory(), 3)[2] >> 4) & 3, 3);

    // A speed beyond four bits keeps its low bits and leaves the direction.
    EventSliderPos twenty(Control<SSliderBar>("bar_mainled_speed"), 20);
    // Fired as an event to put 20 on the bar directly; 20 is 0x14, whose low four bits give speed
    // 4, and with bottom direction 3 already set as 0x30 the low six bits read 0x34.
    Control<SSliderBar>("bar_mainled_speed")->FireEvent(twenty);
    Settle();
    EXPECT_EQ(Register(Memory(), 3)[2] & 0x3F, 0x34);

    SWindow* fg = Control<SWindow>("win_color_panel_foreground");
    SWindow* bg = Control<SWindow>("win_color_panel_background");
    Click(fg->FindChildByName(QStringLiteral("radio_color_panel_defcol1")));  // red
    Click(bg->FindChildByName(QStringLiteral("radio_color_panel_defcol3")));  // blue
    Settle();
    reg = Register(Memory(), 3);
    // Foreground red and background blue, three bytes each.
    EXPECT_EQ((std::array<uint8_t, 6>{reg[3], reg[4], reg[5], reg[6], reg[7], reg[8]}),
              (std::array<uint8_t, 6>{0xFF, 0, 0, 0, 0, 0xFF}));
    // The panel's edit field follows the chosen colour.
    EXPECT_EQ(fg->FindChildByName2<SEdit>(QStringLiteral("color_panel_r"))->GetWindowText(), QStringLiteral("255"));

    Click(fg->FindChildByName(QStringLiteral("radio_color_panel_auto")));
    Settle();
    EXPECT_TRUE(Register(Memory(), 3)[2] & 0x80) << "no colour in a mode that allows it is the random colour";

    // The pad: its top-left pixel is pure red.
    auto* pad = fg->FindChildByName2<SSImage>(QStringLiteral("color_panel_pad"));
    // Picking a real colour from the pad clears the random bit again.
    Click(pad, QPoint(0, 0));
    Settle();
    reg = Register(Memory(), 3);
    EXPECT_FALSE(reg[2] & 0x80);
    EXPECT_EQ((std::array<uint8_t, 3>{reg[3], reg[4], reg[5]}), (std::array<uint8_t, 3>{0xFF, 0, 0}));
}

TEST_F(KeyboardPageTest, PaintingKeysOfACustomSlot) {
    Start();
    ChooseMode(kCustomMode);
    Control<SComboBox>("cmb_custom_index")->GetComboBox()->setCurrentIndex(2);
    Settle();
    EXPECT_EQ(Memory().customSlot, 2);

    // A rubber band over the first keys of the number row.
    auto* map = Control<CoordButtonImage>("cbimg_led_effect");
    // Both keys must be found before their rectangles are used.
    const CoordButtonInfo* first = map->GetKey(17);  // "~"
    const CoordButtonInfo* fourth = map->GetKey(20);  // "3"
    ASSERT_NE(first, nullptr);
    ASSERT_NE(fourth, nullptr);
    // The band runs 2 pixels beyond both keys' outer edges so keys 17 to 20 fall wholly inside it;
    // the colour chosen next is applied to each selected key.
    Drag(map, QPoint(first->rect.left - 2, first->rect.top - 2), QPoint(fourth->rect.right + 2, fourth->rect.bottom + 2));
    Settle();
    Click(Control<SWindow>("win_color_panel_foreground")->FindChildByName(QStringLiteral("radio_color_panel_defcol2")));
    Settle();
    const VirtualKeyboardState memory = Memory();
    for (int key : {17, 18, 19, 20}) {
        SCOPED_TRACE(key);
        // Each key takes four bytes in a slot, so key 17 starts at byte 68; its first three bytes
        // are checked.
        const uint8_t* colour = &memory.customSlots[2][static_cast<size_t>(key) * 4];
        EXPECT_EQ(colour[0], 0);
        EXPECT_EQ(colour[1], 0xFF);
        EXPECT_EQ(colour[2], 0);
        EXPECT_EQ(map->GetKeyForeground(key), 0x7000FF00u) << "shown translucent";
    }
    // Byte 85 is the second byte of key 21, just past the band.
    EXPECT_NE(memory.customSlots[2][21 * 4 + 1], 0xFF) << "the key after the band keeps its colour";
}

TEST_F(KeyboardPageTest, KeyColoursShowTranslucentAndAssignedKeysChecked) {
    VirtualKeyboardState state = FactoryKeyboardState();
    // Four bytes per key, so key 5 starts at byte 20; the fourth byte is set as well.
    state.customSlots[0][5 * 4 + 0] = 0xFF;  // key 5 opaque red
    state.customSlots[0][5 * 4 + 1] = 0;
    state.customSlots[0][5 * 4 + 2] = 0;
    state.customSlots[0][5 * 4 + 3] = 0xFF;
    firmware::Write16(state.keyCodes, 2 * 7, 0x2004);  // key 7 sends another key
    Start(state);
    // Even an opaque stored colour is drawn translucent on the map.
    EXPECT_EQ(Control<CoordButtonImage>("cbimg_led_effect")->GetKeyForeground(5), 0x700000FFu);
    auto* assignment = Control<CoordButtonImage>("cbimg_macro_record");
    // Only key 7, whose code was changed, is checked; key 6 keeps its factory code and is not.
    EXPECT_TRUE(assignment->IsKeyChecked(7));
    EXPECT_FALSE(assignment->IsKeyChecked(6));
}

TEST_F(KeyboardPageTest, ReleasingAKeyOfTheAssignmentMapOpensTheEditor) {
    // F1 made a key of id 0, which is no key to assign.
    QFile file(folder_.filePath("keymap_macro.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("<key id=\"3\" name=\"F1\"", "<key id=\"0\" name=\"F1\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    Start();
    std::vector<std::wstring> opened;
    // The editor is replaced by a recorder, so a release that would open it only appends the key's
    // name.
    program_->MainWindow()->Page().SetMacroEditor(
        [&](const std::wstring& name, const CoordButtonInfo&) { opened.push_back(name); });
    auto* tabs = Control<STabCtrl>("tab_func_selection");
    // The assignment map sits on the second tab, selected by clicking its header.
    Click(tabs, tabs->GetItemRect(1).center());
    ASSERT_EQ(tabs->GetCurSel(), 1);
    auto* map = Control<CoordButtonImage>("cbimg_macro_record");
    const CoordButtonInfo* esc = map->GetKey(1);
    ASSERT_NE(esc, nullptr);
    const CoordButtonInfo* f1 = map->GetKey(2);
    ASSERT_NE(f1, nullptr);
    // GetKey(2) still finds F1 even though its id is now 0.
    ASSERT_EQ(f1->id, 0);
    for (const CoordButtonInfo* key : {esc, f1})
        Click(map, QPoint((key->rect.left + key->rect.right) / 2, (key->rect.top + key->rect.bottom) / 2));
    // Only Esc opens the editor; F1 with id 0 is passed over.
    EXPECT_EQ(opened, std::vector<std::wstring>{L"Esc"});
}

// The whole road: a key released on the assignment map opens the macro
// editor over the main window, and its "restore key" button gives the key its
// own function back on the keyboard.
TEST_F(KeyboardPageTest, TheEditorOpensFromTheMapAndRestoresAKey) {
    VirtualKeyboardState state = FactoryKeyboardState();
    // Esc gets a non-zero code so it starts out checked on the map.
    firmware::Write16(state.keyCodes, 2 * 1, 0x2004);  // Esc sends another key
    Start(state);
    auto* tabs = Control<STabCtrl>("tab_func_selection");
    Click(tabs, tabs->GetItemRect(1).center());
    auto* map = Control<CoordButtonImage>("cbimg_macro_record");
    ASSERT_TRUE(map->IsKeyChecked(1));
    QString title;
    bool mainWindowBehind = false;
    // The hook runs once the dialog is open: it reads the title, notes whether the main window is
    // still shown and presses btnDelete to restore the key.
    SHostDialog::SetOpenedHook([&](SHostDialog& dialog) {
        title = dialog.FindChildByName(QStringLiteral("text_recording_keys"))->GetWindowText();
        mainWindowBehind = program_->MainWindow()->isVisible();
        Click(dialog.FindChildByName(QStringLiteral("btnDelete")));
    });
    const CoordButtonInfo* esc = map->GetKey(1);
    Click(map, QPoint((esc->rect.left + esc->rect.right) / 2, (esc->rect.top + esc->rect.bottom) / 2));
    // The hook is static, so it is cleared before anything else opens a dialog.
    SHostDialog::SetOpenedHook(nullptr);
    Settle();
    EXPECT_EQ(title, QStringLiteral("Esc"));
    EXPECT_TRUE(mainWindowBehind);
    // Restoring writes code 0 for Esc.
    EXPECT_EQ(firmware::Read16(Memory().keyCodes, 2 * 1), 0);
    EXPECT_FALSE(map->IsKeyChecked(1)) << "the page shows the key as its own again";
}

// keylumectl assigns a key while keylume runs; keylume then assigns another
// from its page, which still shows the keyboard as it read it: both stay.
TEST_F(KeyboardPageTest, AKeyAssignedByKeylumectlMeanwhileStays) {
    VirtualKeyboardState state = FactoryKeyboardState();
    firmware::Write16(state.keyCodes, 2 * 1, 0x2004);  // Esc sends another key
    const QString stateFile = folder_.filePath(QStringLiteral("keyboard.xml"));
    // Reads the state file as last written; a file that does not parse yields an empty state, so
    // the checks below compare against that.
    const auto stored = [&] {
        QFile file(stateFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return KeyboardStateFromXml(file.readAll().toStdString()).value_or(VirtualKeyboardState{});
    };
    {
        // The state is written to the file before Start so the program and keylumectl begin from
        // the same contents.
        QFile file(stateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(KeyboardStateToXml(state)));
    }
    Start(state, std::nullopt, stateFile.toStdString());
    const QString tool = folder_.filePath(QStringLiteral("keylumectl"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEYLUMECTL), tool));
    // execute returns the tool's exit code; simulating on the same state file, the tool assigns
    // key B to key 40 while the program runs.
    ASSERT_EQ(QProcess::execute(tool, {QStringLiteral("--simulate=") + stateFile, QStringLiteral("assign"),
                                       QStringLiteral("40"), QStringLiteral("--key"), QStringLiteral("B")}),
              0);
    // Whatever code the tool chose is kept and must survive the program's later write.
    const uint16_t assignedByTool = firmware::Read16(stored().keyCodes, 2 * 40);
    ASSERT_NE(assignedByTool, 0);

    auto* tabs = Control<STabCtrl>("tab_func_selection");
    Click(tabs, tabs->GetItemRect(1).center());
    auto* map = Control<CoordButtonImage>("cbimg_macro_record");
    SHostDialog::SetOpenedHook([&](SHostDialog& dialog) {
        Click(dialog.FindChildByName(QStringLiteral("btnDelete")));
    });
    const CoordButtonInfo* esc = map->GetKey(1);
    Click(map, QPoint((esc->rect.left + esc->rect.right) / 2, (esc->rect.top + esc->rect.bottom) / 2));
    SHostDialog::SetOpenedHook(nullptr);
    Settle();
    // Esc restored and key 40 kept: the program's write did not replace the tool's change with its
    // older view.
    EXPECT_EQ(firmware::Read16(stored().keyCodes, 2 * 1), 0);
    EXPECT_EQ(firmware::Read16(stored().keyCodes, 2 * 40), assignedByTool);
    EXPECT_TRUE(map->IsKeyChecked(40)) << "the page shows what the keyboard holds";
}

TEST_F(KeyboardPageTest, FactoryResetReturnsTheKeyboardToTheFactory) {
    Start();
    // Mode 5 and a brighter foreground move memory away from the factory state first, as the
    // assert confirms.
    ChooseMode(5);
    SendKey(Control<SSliderBar>("bar_mainled_fgbrightness")->GetSlider(), Qt::Key_Right);
    Settle();
    ASSERT_EQ(Memory().selectedModes[0], 5);
    Click(Control<SWindow>("btn_kb_restore_factory"));
    Settle();
    // All of memory must compare equal to the factory state, not only the parts changed above.
    EXPECT_EQ(Memory(), FactoryKeyboardState());
}

}  // namespace
