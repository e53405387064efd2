// The keyboard hook on the application's key events: every key of the key
// table reaches the listeners with its codes, listeners hear keys in order
// and a consumed key goes no further, auto-repeat releases are not shown, and
// a key that travels up the widget tree is offered once.
#include "editor/KeyboardHook.h"

#include "macro/KeyTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr uint32_t kEvdevA = 30;
constexpr uint32_t kEvdevRightCtrl = 97;

// Records what reaches it; ignores it, so that it travels on to the parent.
class KeyProbe : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->ignore();
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        ++releases;
        event->ignore();
    }
};

void SendKey(QWidget* target, QEvent::Type type, uint32_t evdev, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool autoRepeat = false) {
    QKeyEvent event(type, 0, modifiers, evdev + 8, 0, 0, QString(), autoRepeat);
    QCoreApplication::sendEvent(target, &event);
}

using Heard = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;  // message, vk, scan, flags

struct Listening {
    std::vector<Heard> heard;
    int consume = 0;
};

int Listen(void* user, int* code, uint32_t* message, KeyHookRecord* record) {
    auto* listening = static_cast<Listening*>(user);
    EXPECT_EQ(*code, HC_ACTION);
    listening->heard.emplace_back(*message, record->vkCode, record->scanCode, record->flags);
    return listening->consume;
}

int ListenToo(void* user, int* code, uint32_t* message, KeyHookRecord* record) {
    return Listen(user, code, message, record);
}

class KeyboardHookTest : public ::testing::Test {
protected:
    void TearDown() override {
        RemoveKeyListener(&Listen);
        RemoveKeyListener(&ListenToo);
        RemoveKeyboardHook();
    }
};

TEST(EvdevCodes, EveryKeyOfTheKeyTableHasOne) {
    std::set<int32_t> reached;
    for (uint32_t evdev = 0; evdev < 256; ++evdev) reached.insert(KeyCodeOfEvdevCode(evdev));
    std::set<int32_t> earlierCodes;
    for (const KeyEntry& key : KeyTableEntries()) {
        const int32_t code = KeyCodeOf(key);
        // Fn and the mouse buttons exist on the keyboard only; later rows that
        // share an earlier row's code are that key under another report.
        const bool desktopKey = key.vkCode < 0xFC && earlierCodes.insert(code).second;
        if (desktopKey) {
            EXPECT_TRUE(reached.count(code)) << QString::fromWCharArray(key.name).toStdString();
        }
    }
    struct Case {
        uint32_t evdev;
        int32_t keyCode;
    };
    for (const Case& c : {Case{kEvdevA, 0x1E}, Case{kEvdevRightCtrl, 0x11D}, Case{96, 0x11C}, Case{54, 0x136},
                          Case{69, 0x145}, Case{119, 0x045}, Case{55, 0x037}, Case{99, 0x137}, Case{127, 0x15D},
                          Case{89, 0x073}, Case{0, 0}, Case{84, 0}, Case{85, 0}, Case{240, 0}})
        EXPECT_EQ(KeyCodeOfEvdevCode(c.evdev), c.keyCode) << c.evdev;
}

TEST_F(KeyboardHookTest, ListenersHearKeysInOrderUntilOneConsumesThem) {
    KeyProbe probe;
    Listening first;
    Listening second;
    AddKeyListener(&first, &Listen);
    AddKeyListener(&second, &ListenToo);

    SendKey(&probe, QEvent::KeyPress, kEvdevA);
    EXPECT_TRUE(first.heard.empty()) << "no hook installed";
    EXPECT_EQ(probe.presses, 1);

    ASSERT_TRUE(InstallKeyboardHook());
    ASSERT_TRUE(InstallKeyboardHook());  // one hook only
    SendKey(&probe, QEvent::KeyPress, kEvdevA);
    SendKey(&probe, QEvent::KeyRelease, kEvdevRightCtrl);
    SendKey(&probe, QEvent::KeyPress, kEvdevA, Qt::AltModifier);
    SendKey(&probe, QEvent::KeyRelease, kEvdevA, Qt::AltModifier);
    SendKey(&probe, QEvent::KeyPress, 240);
    const std::vector<Heard> expected{{WM_KEYDOWN, 0x41, 0x1E, 0},     {WM_KEYUP, 0xA3, 0x1D, LLKHF_EXTENDED},
                                      {WM_SYSKEYDOWN, 0x41, 0x1E, 0},  {WM_SYSKEYUP, 0x41, 0x1E, 0},
                                      {WM_KEYDOWN, 0, 0, 0}};
    EXPECT_EQ(first.heard, expected);
    EXPECT_EQ(second.heard, expected);
    EXPECT_EQ(probe.presses, 4);

    // The second listener consumes: the key goes no further; a consuming
    // first listener keeps it even from the second.
    second.consume = 1;
    SendKey(&probe, QEvent::KeyPress, kEvdevA);
    EXPECT_EQ(second.heard.size(), expected.size() + 1);
    EXPECT_EQ(probe.presses, 4);
    first.consume = 1;
    SendKey(&probe, QEvent::KeyPress, kEvdevA);
    EXPECT_EQ(second.heard.size(), expected.size() + 1);
    EXPECT_EQ(first.heard.size(), expected.size() + 2);

    EXPECT_TRUE(RemoveKeyListener(&Listen));
    EXPECT_FALSE(RemoveKeyListener(&Listen));
    EXPECT_TRUE(RemoveKeyboardHook());
    EXPECT_FALSE(RemoveKeyboardHook());
    SendKey(&probe, QEvent::KeyPress, kEvdevA);
    EXPECT_EQ(second.heard.size(), expected.size() + 1);
    EXPECT_EQ(probe.presses, 5);
}

TEST_F(KeyboardHookTest, AutoRepeatShowsPressesOnlyAndAKeyTravellingUpIsOfferedOnce) {
    QWidget window;
    auto* field = new KeyProbe(&window);
    Listening listening;
    AddKeyListener(&listening, &Listen);
    ASSERT_TRUE(InstallKeyboardHook());

    // Held A: the desktop repeats it as release and press pairs.
    SendKey(field, QEvent::KeyPress, kEvdevA);
    SendKey(field, QEvent::KeyRelease, kEvdevA, Qt::NoModifier, true);
    SendKey(field, QEvent::KeyPress, kEvdevA, Qt::NoModifier, true);
    SendKey(field, QEvent::KeyRelease, kEvdevA);
    const std::vector<Heard> expected{
        {WM_KEYDOWN, 0x41, 0x1E, 0}, {WM_KEYDOWN, 0x41, 0x1E, 0}, {WM_KEYUP, 0x41, 0x1E, 0}};
    EXPECT_EQ(listening.heard, expected);
    EXPECT_EQ(field->presses, 2);
    EXPECT_EQ(field->releases, 2) << "the auto-repeat release reaches the window that had the press";

    // A consumed press takes its auto-repeat releases along.
    listening.consume = 1;
    SendKey(field, QEvent::KeyPress, kEvdevA);
    SendKey(field, QEvent::KeyRelease, kEvdevA, Qt::NoModifier, true);
    EXPECT_EQ(field->presses, 2);
    EXPECT_EQ(field->releases, 2);
    listening.consume = 0;

    // From the platform a key goes to the window first, then to its focus
    // widget and up: offered once, at the window, before any widget sees it.
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_NE(window.windowHandle(), nullptr);
    listening.heard.clear();
    listening.consume = 1;
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, kEvdevA + 8, 0, 0);
    QCoreApplication::sendEvent(window.windowHandle(), &press);
    EXPECT_EQ(listening.heard.size(), 1u);
    EXPECT_EQ(field->presses, 2);
    listening.consume = 0;
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, kEvdevA + 8, 0, 0);
    QCoreApplication::sendEvent(window.windowHandle(), &release);
    EXPECT_EQ(listening.heard.size(), 2u);
    EXPECT_EQ(field->releases, 3);
}

}  // namespace
