// The extended check, radio and edit boxes built from a layout: class tests
// and attributes, where icon and text go, the state images they paint, and
// the edit's Enter key and click.
#include "ControlsTestSupport.h"

#include "controls/ExtendedControls.h"
#include "ui/SStdCtrls.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>

namespace controls_test {
namespace {

using namespace SOUI;
using uitest::PumpUntil;
using uitest::SendKey;
using uitest::SendMouse;

// chk_bare has only a position, so its size comes from its text; rdo_center spells its attribute
// GRAVITY in capitals; the @ forms give a width and height, such as 40 x 20 for chk_skin.
constexpr const char* kLayout = R"(<root>
  <checkex name="chk_icon" pos="0,0,@120,@24" iconSkin="icon16" iconPos="4,2" textX="3" text="Start record"/>
  <checkex name="chk_skin" pos="0,30,@40,@20" skin="four"/>
  <checkex name="chk_bare" pos="0,60" text="Listening"/>
  <window name="group" pos="0,90,@300,@30">
    <radioex name="rdo_two" pos="0,0,@30,@30" skin="two"/>
    <radioex name="rdo_four" pos="40,0,@30,@30" skin="four"/>
    <radioex name="rdo_icon" pos="80,0,@120,@24" iconSkin="icon16" iconPos="4,2" textX="3" textY="1"/>
    <radioex name="rdo_center" pos="210,0,@30,@30" skin="small" GRAVITY="center"/>
  </window>
  <editex name="key_delay" pos="0,130,@100,@24" number="1" text="120"/>
</root>)";

// Records the sender name of every EventKeyEnter that reaches the root, so the Enter test can
// check that the edit's event travels up to it as well as to its own subscriber.
class Root : public SWindow {
public:
    bool OnHostEvent(EventArgs* args) override {
        if (args->GetID() == EventKeyEnter::EventID) enterNames.push_back(args->nameFrom);
        return false;
    }
    std::vector<QString> enterNames;
};

// The text rectangle a box paints its text in.
struct CheckTextRect : SCheckBoxEx {
    // The struct exists only to name GetTextRect. The member pointer it forms is applied to the
    // given box, which is never itself a CheckTextRect.
    static QRect Of(const SCheckBoxEx* box) { return (box->*&CheckTextRect::GetTextRect)(); }
};
struct RadioTextRect : SRadioBoxEx {
    static QRect Of(const SRadioBoxEx* box) { return (box->*&RadioTextRect::GetTextRect)(); }
};

class ExtendedControlsTest : public ::testing::Test {
protected:
    // Classes must be registered before SetUp builds a layout that names them. Each skin gets its
    // own tag, so its colours differ from every other skin's. icon16 has 8 states for the
    // eight-state icon index.
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterStandardControls(app);
        app.RegisterWindowClass<SCheckBoxEx>();
        app.RegisterWindowClass<SRadioBoxEx>();
        app.RegisterWindowClass<SEditEx>();
        AddSolidSkin(QStringLiteral("icon16"), 1, 8, QSize(16, 16));
        AddSolidSkin(QStringLiteral("two"), 2, 2, QSize(30, 30));
        AddSolidSkin(QStringLiteral("four"), 3, 4, QSize(30, 30));
        AddSolidSkin(QStringLiteral("small"), 4, 1, QSize(10, 10));
    }
    // gtest builds a new fixture for each test, so every test starts from freshly created children
    // with default states.
    void SetUp() override {
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kLayout));
        root.resize(320, 200);
        root.CreateChildren(layout.document_element());
    }
    template <class T>
    T* Find(const char* name) {
        // EXPECT rather than ASSERT, because an ASSERT cannot stop the test from inside a function
        // that returns a value; the caller gets null and makes its own ASSERT.
        T* found = root.FindChildByName2<T>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    Root root;
};

TEST_F(ExtendedControlsTest, AnswerTheirOwnAndTheBaseClassTests) {
    // The first entry of classes is the object's own class name; the rest are base classes that
    // IsClass must also accept; notClass is a sibling class it must refuse.
    const struct {
        const char* name;
        std::vector<const char*> classes;
        const char* notClass;
    } cases[] = {
        {"chk_icon", {"checkex", "check", "window"}, "radio"},
        {"rdo_two", {"radioex", "radio", "window"}, "check"},
        {"key_delay", {"editex", "edit", "richedit", "window"}, "check"},
    };
    for (const auto& c : cases) {
        SWindow* window = root.FindChildByName(QString::fromLatin1(c.name));
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->GetObjectClass(), QString::fromLatin1(c.classes.front())) << c.name;
        for (const char* name : c.classes)
            EXPECT_TRUE(window->IsClass(QString::fromLatin1(name))) << c.name << " " << name;
        EXPECT_FALSE(window->IsClass(QString::fromLatin1(c.notClass))) << c.name;
    }
}

TEST_F(ExtendedControlsTest, NumbersOfTextOffsetsAndIconPositions) {
    auto* box = Find<SCheckBoxEx>("chk_icon");
    ASSERT_NE(box, nullptr);
    // The rows run in order on one box, so each row's expectations include what earlier rows left:
    // after TEXTY=-5 the text offset stays (0, -5) to the end. "0x10" gives 16 because hex is
    // accepted, and "abc" gives 0.
    const struct {
        const char* name;
        const char* value;
        QPoint icon;
        QPoint text;
    } cases[] = {
        {"textX", "0x10", {4, 2}, {16, 0}},
        {"textX", "abc", {4, 2}, {0, 0}},
        {"TEXTY", "-5", {4, 2}, {0, -5}},
        {"iconPos", "7", {7, 2}, {0, -5}},        // no second number: y stays
        {"iconPos", "x,9", {7, 2}, {0, -5}},      // no first number: both stay
        {"iconPos", " -1, 9", {-1, 9}, {0, -5}},  // white space before each number is skipped
        {"iconPos", "3 ,8", {3, 9}, {0, -5}},     // the comma must follow the number
        {"iconPos", "99999999999,1", {2147483647, 1}, {0, -5}},
    };
    for (const auto& c : cases) {
        // SetAttribute is expected to report the name as taken even when the value does not parse.
        EXPECT_TRUE(box->SetAttribute(QString::fromLatin1(c.name), QString::fromLatin1(c.value))) << c.name;
        // Trace of iconPos: "7" changes only x to 7, "3 ,8" takes 3 and keeps y 9 from the row
        // before, and "99999999999,1" saturates x to 2147483647.
        EXPECT_EQ(box->GetIconPos(), c.icon) << c.name << "=" << c.value;
        EXPECT_EQ(box->GetTextOffset(), c.text) << c.name << "=" << c.value;
    }
}

TEST_F(ExtendedControlsTest, GravityTakesOnlyItsExactWords) {
    auto* radio = Find<SRadioBoxEx>("rdo_center");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetGravity(), SRadioBoxEx::Gravity_Center) << "the name GRAVITY is taken";
    // Only the exact lower-case words are taken: left and top give 0, center gives 1, right and
    // bottom give 2. A refused value returns false and leaves the gravity as it was, so "middle"
    // keeps 1 and " right" keeps the 0 left by "top".
    const struct {
        const char* value;
        bool taken;
        int gravity;
    } cases[] = {
        {"middle", false, 1}, {"CENTER", false, 1}, {"bottom", true, 2}, {"center", true, 1},
        {"left", true, 0},    {"right", true, 2},   {"top", true, 0},    {" right", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(radio->SetAttribute(QStringLiteral("gravity"), QString::fromLatin1(c.value)), c.taken) << c.value;
        EXPECT_EQ(radio->GetGravity(), c.gravity) << c.value;
    }
}

TEST_F(ExtendedControlsTest, IconSitsAtItsOffsetAndTheTextBeyondIt) {
    auto* check = Find<SCheckBoxEx>("chk_icon");
    auto* radio = Find<SRadioBoxEx>("rdo_icon");
    ASSERT_TRUE(check && radio);
    // 3 (textX) + 4 (icon x) + 16 (icon width) to the right; the radio counts
    // its icon's y offset twice.
    EXPECT_EQ(CheckTextRect::Of(check), QRect(23, 2, 97, 22));
    EXPECT_EQ(RadioTextRect::Of(radio), QRect(23, 5, 97, 19));

    const QImage checkImage = check->grab().toImage();
    // The 16 x 16 icon at (4, 2) covers x 4 to 19 and y 2 to 17. These pixels probe its two
    // corners and one pixel past each.
    EXPECT_EQ(checkImage.pixelColor(4, 2), SkinColor(1, 0));
    EXPECT_EQ(checkImage.pixelColor(19, 17), SkinColor(1, 0));
    EXPECT_NE(checkImage.pixelColor(3, 2), SkinColor(1, 0));
    EXPECT_NE(checkImage.pixelColor(4, 1), SkinColor(1, 0));
    EXPECT_NE(checkImage.pixelColor(20, 18), SkinColor(1, 0));
    // The radio's icon is centred vertically, then moved by its offset.
    const QImage radioImage = radio->grab().toImage();
    // Radio height 24, icon 16: centred at y = (24 - 16) / 2 = 4, plus the offset 2 gives 6, so
    // row 5 lies outside.
    EXPECT_EQ(radioImage.pixelColor(4, 6), SkinColor(1, 0));
    EXPECT_NE(radioImage.pixelColor(4, 5), SkinColor(1, 0));

    // The icon shows the eight-state index, also without a state image.
    check->SetCheck(true);
    // Checked states start at index 4: hover adds 1 (5) and disabled adds 3 (7). Disabled wins
    // even though hover is still set from the line before.
    EXPECT_EQ(PixelAt(check, {10, 10}), SkinColor(1, 4));
    check->ModifyState(WndState_Hover, 0);
    EXPECT_EQ(PixelAt(check, {10, 10}), SkinColor(1, 5));
    check->EnableWindow(false);
    EXPECT_EQ(PixelAt(check, {10, 10}), SkinColor(1, 7));
}

TEST_F(ExtendedControlsTest, StateImagesShowTheIndexOfTheirStateCount) {
    auto* two = Find<SRadioBoxEx>("rdo_two");
    auto* four = Find<SRadioBoxEx>("rdo_four");
    auto* check = Find<SCheckBoxEx>("chk_skin");
    ASSERT_TRUE(two && four && check);
    enum Change { None, Hover, Check, Press, Disable };
    // shown is the frame index expected on the box's own state image. A two-state image shows 1
    // for any one change. The four-state radio shows 1 for hover, 2 for checked and 3 for checked
    // and disabled. chk_skin shows 3, 1 and 2 for the changes listed.
    const struct {
        SWindow* box;
        int skinTag;
        std::vector<Change> changes;
        int shown;
    } cases[] = {
        {two, 2, {}, 0},
        {two, 2, {Check}, 1},
        {two, 2, {Hover}, 1},
        {two, 2, {Disable}, 1},
        {four, 3, {}, 0},
        {four, 3, {Hover}, 1},
        {four, 3, {Check}, 2},
        {four, 3, {Check, Disable}, 3},
        {check, 3, {}, 0},
        {check, 3, {Check}, 3},  // the image's last state
        {check, 3, {Check, Hover}, 1},
        {check, 3, {Press}, 2},
    };
    for (const auto& c : cases) {
        // The same three boxes serve several rows, so each row first clears what the row before
        // set: enabled, no hover or push-down, unchecked.
        c.box->EnableWindow(true);
        c.box->ModifyState(0, WndState_Hover | WndState_PushDown);
        c.box->SetCheck(false);
        for (const Change change : c.changes) {
            if (change == Hover) c.box->ModifyState(WndState_Hover, 0);
            if (change == Check) c.box->SetCheck(true);
            if (change == Press) c.box->ModifyState(WndState_PushDown, 0);
            if (change == Disable) c.box->EnableWindow(false);
        }
        // (15, 15) lies inside every box here: 30 x 30 for the radios and 40 x 20 for chk_skin.
        EXPECT_EQ(PixelAt(c.box, {15, 15}), SkinColor(c.skinTag, c.shown))
            << c.box->GetName().toStdString() << " with " << c.changes.size() << " changes";
    }

    // Centred in its own size.
    auto* centered = Find<SRadioBoxEx>("rdo_center");
    ASSERT_NE(centered, nullptr);
    // The 10 x 10 image in a 30 x 30 box starts at (30 - 10) / 2 = 10, so it covers 10 to 19 in
    // each direction.
    const QImage image = centered->grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 10), SkinColor(4, 0));
    EXPECT_EQ(image.pixelColor(19, 19), SkinColor(4, 0));
    EXPECT_NE(image.pixelColor(9, 9), SkinColor(4, 0));
    EXPECT_NE(image.pixelColor(20, 20), SkinColor(4, 0));
}

TEST_F(ExtendedControlsTest, WithoutSkinNoStateImageAndTheTextsSize) {
    auto* bare = Find<SCheckBoxEx>("chk_bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetCheckSkin(), nullptr);
    // Without a width or height in the layout, the box takes the size of its text in its own font.
    EXPECT_EQ(bare->size(), QFontMetrics(bare->font()).size(0, QStringLiteral("Listening")));
    EXPECT_EQ(Find<SCheckBoxEx>("chk_skin")->size(), QSize(40, 20)) << "a fixed size stays";

    // Nothing but the text: without it, nothing at all, checked or not.
    bare->SetWindowText(QString());
    for (const bool checked : {false, true}) {
        bare->SetCheck(checked);
        const QImage image = bare->grab().toImage();
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                ASSERT_EQ(image.pixelColor(x, y), image.pixelColor(0, 0)) << x << "," << y;
    }
}

TEST_F(ExtendedControlsTest, EnterFiresKeyEnterAndInsertsNothing) {
    auto* edit = Find<SEditEx>("key_delay");
    ASSERT_NE(edit, nullptr);
    int fired = 0;
    // A non-zero result is expected from a subscription that took.
    EXPECT_NE(edit->GetEventSet()->SubscribeEvent(QStringLiteral("on_key_enter"),
                                                  [&](EventArgs* args) {
                                                      EXPECT_EQ(args->sender, edit);
                                                      ++fired;
                                                      return false;
                                                  }),
              0);
    // Both the main Return key and the keypad Enter key must fire on_key_enter, and neither may
    // change the text "120".
    SendKey(edit->GetLineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    SendKey(edit->GetLineEdit(), Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(root.enterNames, (std::vector<QString>{QStringLiteral("key_delay"), QStringLiteral("key_delay")}));
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("120"));
    SendKey(edit->GetLineEdit(), Qt::Key_5, QStringLiteral("5"));
    // The digit lands after "120", so the cursor is at the end, and it fires no event.
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("1205")) << "other keys edit";
    EXPECT_EQ(fired, 2);
}

TEST_F(ExtendedControlsTest, ClickEnablesADisabledEditAndGivesItTheFocus) {
    auto* edit = Find<SEditEx>("key_delay");
    ASSERT_NE(edit, nullptr);
    root.show();
    root.activateWindow();
    // Focus can only move once the window is active, so the event loop is pumped until it is.
    ASSERT_TRUE(PumpUntil([&] { return root.isActiveWindow(); }));
    QLineEdit* line = edit->GetLineEdit();
    // The cursor is placed before disabling, so the later check can show that the release at x = 2
    // did not move it.
    line->setCursorPosition(3);
    edit->EnableWindow(false);
    ASSERT_FALSE(edit->isEnabled());

    // A press on the disabled line must re-enable both the control and its QLineEdit and give the
    // line the focus.
    SendMouse(line, QEvent::MouseButtonPress, {2, 5});
    EXPECT_FALSE(edit->IsDisabled());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(line->isEnabled());
    EXPECT_TRUE(line->hasFocus());
    SendMouse(line, QEvent::MouseButtonRelease, {2, 5});
    EXPECT_EQ(line->cursorPosition(), 3) << "the editor never saw the click";
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("120"));
    root.hide();
}

}  // namespace
}  // namespace controls_test
