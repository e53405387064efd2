// The self-painted standard controls built from a layout: class tests and
// attributes, clicks that fire commands up to the host, radio groups, and
// the state image a check box paints.
#include "ControlsFixture.h"

#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SSliderBar.h"

#include <QFontMetrics>
#include <QLineEdit>

namespace controls_test {
namespace {

using uitest::Click;
using uitest::SendMouse;

// The logo and the image button give no size, so they take the 12x10 frame of the "four" skin. r0
// and r1 are both checked under one parent, while r_other is checked under the root. The edit's
// five digits exceed maxBuf 4. curSel and value come before the items and the range they depend
// on.
constexpr const char* kLayout = R"(<root>
  <text name="label" pos="0,0,@100,@20" text="Connected" wordWrap="1"/>
  <img name="logo" pos="0,20" skin="four" iconIndex="2"/>
  <button name="btn_go" pos="0,40,@60,@24" text="Go"/>
  <imgbtn name="btn_img" pos="70,40" skin="four"/>
  <check name="chk_a" pos="0,70,@100,@20" text="A" checked="1"/>
  <window name="group" pos="0,100,@300,@20">
    <radio name="r0" pos="0,0,@60,@20" checked="1"/>
    <radio name="r1" pos="60,0,@60,@20" checked="1"/>
    <radio name="r2" pos="120,0,@60,@20"/>
  </window>
  <radio name="r_other" pos="0,130,@60,@20" checked="1"/>
  <edit name="edit_n" pos="0,160,@100,@24" number="1" maxBuf="4" cueText="type" text="12345"/>
  <combobox name="cmb" pos="0,190,@120,@24" curSel="1">
    <items><item text="One" data="11"/><item text="Two" data="22"/></items>
  </combobox>
  <sliderbar name="bar" pos="0,220,@200,@20" value="150" min="10" max="200"/>
</root>)";

class StdCtrlsTest : public ::testing::Test {
protected:
    // This runs once for the suite. "four" has 4 states at 12x10 and "eight" has 8 states at
    // 10x10, for tests that read back each state's colour.
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterStandardControls(app);
        AddStateSkin(QStringLiteral("four"), 4, QSize(12, 10));
        AddStateSkin(QStringLiteral("eight"), 8, QSize(10, 10));
    }
    // Each test builds the layout again on a 320x260 root; the events recorded while building are
    // taken and dropped, so a test's later Take returns only what the test caused.
    void SetUp() override {
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kLayout));
        root.resize(320, 260);
        root.CreateChildren(layout.document_element());
        root.Take();
    }
    // The lookup is by name and type; a miss is reported as a non-fatal failure and returns null,
    // so callers that use the result must expect it to be present.
    template <class T>
    T* Find(const char* name) {
        T* found = root.FindChildByName2<T>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    HostRoot root;
};

// The first class listed is each control's own object class and the rest are classes it must also
// answer to, such as an image button also being a button.
TEST_F(StdCtrlsTest, LayoutBuildsEachControlWithItsClassTestsAndAttributes) {
    const struct {
        const char* name;
        std::vector<const char*> classes;
        const char* notClass;
    } cases[] = {
        {"label", {"text", "window"}, "button"},
        {"logo", {"img", "window"}, "text"},
        {"btn_go", {"button", "window"}, "imgbtn"},
        {"btn_img", {"imgbtn", "button", "window"}, "check"},
        {"chk_a", {"check", "window"}, "radio"},
        {"r0", {"radio", "window"}, "check"},
        {"edit_n", {"edit", "richedit", "window"}, "text"},
        {"cmb", {"combobox", "window"}, "edit"},
        {"bar", {"sliderbar", "window"}, "combobox"},
    };
    for (const auto& c : cases) {
        SWindow* window = root.FindChildByName(QString::fromLatin1(c.name));
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->GetObjectClass(), QString::fromLatin1(c.classes.front())) << c.name;
        for (const char* name : c.classes) EXPECT_TRUE(window->IsClass(QString::fromLatin1(name))) << c.name << " " << name;
        EXPECT_FALSE(window->IsClass(QString::fromLatin1(c.notClass))) << c.name;
    }

    EXPECT_EQ(Find<SImageWnd>("logo")->geometry(), QRect(0, 20, 12, 10)) << "an image takes its skin's size";
    EXPECT_EQ(Find<SImageWnd>("logo")->GetIcon(), 2);
    // The image button, like the image, takes its size from the 12x10 frame of the "four" skin.
    EXPECT_EQ(Find<SImageButton>("btn_img")->size(), QSize(12, 10));
    EXPECT_TRUE(Find<SCheckBox>("chk_a")->IsChecked());
    // Of r0 and r1, both marked checked under "group", only r1, the later one, stays checked.
    EXPECT_FALSE(Find<SRadioBox>("r0")->IsChecked()) << "the later checked radio of a group wins";
    EXPECT_TRUE(Find<SRadioBox>("r1")->IsChecked());
    EXPECT_TRUE(Find<SRadioBox>("r_other")->IsChecked()) << "another parent is another group";

    auto* edit = Find<SEdit>("edit_n");
    // "12345" is cut to the first four characters because maxBuf is 4.
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("1234")) << "maxBuf cuts the text";
    EXPECT_EQ(edit->GetLineEdit()->placeholderText(), QStringLiteral("type"));
    // The embedded line edit fills exactly the control's client rectangle.
    EXPECT_EQ(edit->GetLineEdit()->geometry(), edit->GetClientRect());

    auto* combo = Find<SComboBox>("cmb");
    ASSERT_EQ(combo->GetCount(), 2);
    // curSel 1 is given before the items element, yet it still selects "Two" once both items
    // exist.
    EXPECT_EQ(combo->GetCurSel(), 1) << "curSel applies once the items exist";
    EXPECT_EQ(combo->GetLBText(1), QStringLiteral("Two"));
    EXPECT_EQ(combo->GetItemData(0), 11);

    auto* slider = Find<SSliderBar>("bar");
    EXPECT_EQ(slider->GetRange(), std::make_pair(10, 200));
    // The value 150 is kept even though it was set before min 10 and max 200 were known.
    EXPECT_EQ(slider->GetValue(), 150) << "the value given before the range still holds";
}

TEST_F(StdCtrlsTest, ClicksFireCommandsThatReachTheHost) {
    const struct {
        const char* name;
        bool checkedAfter;
    } cases[] = {{"btn_go", false}, {"btn_img", false}, {"chk_a", false}, {"r2", true}};
    for (const auto& c : cases) {
        SWindow* control = root.FindChildByName(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        std::vector<int> subscribed;
        // A subscriber on the control's own event set must see the command exactly once, while the
        // host also receives it.
        const int token = control->GetEventSet()->SubscribeEvent(QStringLiteral("on_command"), [&](EventArgs* args) {
            subscribed.push_back(args->idFrom);
            return false;
        });
        Click(control);
        std::vector<SeenEvent> seen = root.Take();
        ASSERT_FALSE(seen.empty()) << c.name;
        // The last event the host sees is the command, carrying the control's name and 0.
        EXPECT_EQ(seen.back(), (SeenEvent{kEventCommand, QString::fromLatin1(c.name), 0})) << c.name;
        EXPECT_EQ(subscribed.size(), 1u) << c.name;
        EXPECT_EQ(control->IsChecked(), c.checkedAfter) << c.name;

        // A right click, and a left press released outside at (-5, -5), must fire no command and
        // must leave the check state as the left click left it.
        Click(control, control->rect().center(), Qt::RightButton);
        SendMouse(control, QEvent::MouseButtonPress, control->rect().center());
        SendMouse(control, QEvent::MouseButtonRelease, QPoint(-5, -5));
        seen = root.Take();
        for (const SeenEvent& event : seen)
            EXPECT_NE(event.id, kEventCommand) << c.name << ": a right click or a release outside is no click";
        EXPECT_EQ(control->IsChecked(), c.checkedAfter) << c.name;
        // The subscription is removed so that the lambda, which holds references to this
        // iteration's vector, is never called later.
        control->GetEventSet()->UnsubscribeEvent(token);
    }

    // The loop above already cleared chk_a, so this click checks it again. The host sees push-down
    // set, then push-down cleared, then check set, and only then the command.
    auto* check = Find<SCheckBox>("chk_a");
    Click(check);
    EXPECT_EQ(root.Take(), (std::vector<SeenEvent>{{kEventStateChanged, "chk_a", WndState_PushDown},
                                                   {kEventStateChanged, "chk_a", 0, WndState_PushDown},
                                                   {kEventStateChanged, "chk_a", WndState_Check},
                                                   {kEventCommand, "chk_a", 0}}))
        << "the check toggles before the command";
}

TEST_F(StdCtrlsTest, RadiosOfOneParentUncheckEachOther) {
    auto* r0 = Find<SRadioBox>("r0");
    auto* r2 = Find<SRadioBox>("r2");
    std::vector<std::pair<QString, bool>> changes;
    for (const char* name : {"r0", "r1", "r2", "r_other"}) {
        // Only changes of the check bit are recorded, as pairs of name and new checked state;
        // hover and push-down changes are filtered out.
        Find<SRadioBox>(name)->GetEventSet()->SubscribeEvent(kEventStateChanged, [&](EventArgs* args) {
            auto* changed = static_cast<EventSwndStateChanged*>(args);
            if ((changed->dwOldState ^ changed->dwNewState) & WndState_Check)
                changes.emplace_back(args->nameFrom, (changed->dwNewState & WndState_Check) != 0);
            return true;
        });
    }
    // After loading, r1 is the checked radio of the group, so clicking r2 first unchecks r1 and
    // then checks r2, followed by one command.
    Click(r2);
    EXPECT_EQ(changes, (std::vector<std::pair<QString, bool>>{{"r1", false}, {"r2", true}}));
    EXPECT_EQ(root.Take(), (std::vector<SeenEvent>{{kEventCommand, "r2", 0}}));

    changes.clear();
    // A second click on the already checked r2 changes no state but still sends a command.
    Click(r2);
    EXPECT_TRUE(changes.empty()) << "a click never unchecks a radio";
    EXPECT_TRUE(r2->IsChecked());
    EXPECT_EQ(root.Take(), (std::vector<SeenEvent>{{kEventCommand, "r2", 0}}));

    // SetCheck on r0 unchecks r2 first and then checks r0, while r_other, under another parent,
    // keeps its check.
    r0->SetCheck(true);
    EXPECT_EQ(changes, (std::vector<std::pair<QString, bool>>{{"r2", false}, {"r0", true}}));
    EXPECT_TRUE(Find<SRadioBox>("r_other")->IsChecked());
}

TEST_F(StdCtrlsTest, CheckPaintsTheEightStateIndexOfItsSkin) {
    auto* check = Find<SCheckBox>("chk_a");
    check->SetAttribute(QStringLiteral("skin"), QStringLiteral("eight"));
    // The desired height is the larger of the skin's 10-pixel frame height and the font's line
    // height.
    EXPECT_EQ(check->GetDesiredSize().height(), std::max(10, QFontMetrics(check->font()).height()));
    // The point (5, 10) is chosen to fall inside the 10x10 check image of the 20-pixel-high box.
    const QPoint inImage(5, 10);
    const struct {
        bool checked;
        uint32_t state;
        bool enabled;
        int index;
    } cases[] = {
        {false, 0, true, 0},
        {false, WndState_Hover, true, 1},
        {false, WndState_Hover | WndState_PushDown, true, 2},
        {false, 0, false, 3},
        {true, 0, true, 4},
        {true, WndState_Hover, true, 5},
        {true, WndState_PushDown, true, 6},
        {true, 0, false, 7},
    };
    for (const auto& c : cases) {
        check->EnableWindow(c.enabled);
        // This clears the hover and push-down bits left by the previous case and sets this case's
        // bits, so each case starts from its own state.
        check->ModifyState(c.state, WndState_Hover | WndState_PushDown);
        check->SetCheck(c.checked);
        EXPECT_EQ(PixelAt(check, inImage), StateColor(c.index)) << "index " << c.index;
    }

    check->EnableWindow(true);
    check->SetAttribute(QStringLiteral("skin"), QStringLiteral("four"));
    // After the last case the box is checked and enabled, which is index 4; the four-state skin
    // has only indexes 0 to 3, so it paints index 3.
    EXPECT_EQ(PixelAt(check, inImage), StateColor(3)) << "a skin with fewer states shows its last one";

    auto* group = Find<SWindow>("group");
    group->EnableWindow(false);
    Find<SRadioBox>("r2")->SetAttribute(QStringLiteral("skin"), QStringLiteral("eight"));
    // r2 is itself enabled, but its "group" parent is disabled, so it paints the disabled index 3.
    EXPECT_EQ(PixelAt(Find<SRadioBox>("r2"), inImage), StateColor(3)) << "a disabled parent disables the radio";
}

// A check box of the program's kind that draws no check image of its own.
class IconOnlyCheck : public SCheckBox {
public:
    // The inherited check skin is cleared, so the box has no check image to measure or paint.
    IconOnlyCheck() { checkSkin_ = nullptr; }
    using SCheckBox::GetTextRect;
};

TEST_F(StdCtrlsTest, ADerivedCheckBoxCanDropTheCheckImage) {
    IconOnlyCheck check;
    check.SetAttribute(QStringLiteral("padding"), QStringLiteral("3,0,0,0"));
    check.SetWindowText(QStringLiteral("Record"));
    check.resize(100, 20);
    // With no check image, the text starts right at the 3-pixel left padding.
    EXPECT_EQ(check.GetTextRect().left(), 3) << "no image, no gap";
    // The desired size is the text's own size plus the 3 pixels of left padding, with no room for
    // an image.
    EXPECT_EQ(check.GetDesiredSize(), QFontMetrics(check.font()).size(0, QStringLiteral("Record")) + QSize(3, 0));
    check.SetCheck(true);
    const QImage painted = check.grab().toImage();
    // The pixels at x=1, where the image would be, and at x=99 must match, so nothing was painted
    // where the image would go.
    EXPECT_EQ(painted.pixelColor(1, 10), painted.pixelColor(99, 10)) << "nothing drawn where the image would be";
}

TEST_F(StdCtrlsTest, ButtonPaintsItsSkinStateAndTextIsTranslated) {
    auto* button = Find<SImageButton>("btn_img");
    // The "four" skin paints index 0 normally, 2 with hover and push-down both set, and 3 when
    // disabled.
    EXPECT_EQ(PixelAt(button, QPoint(6, 5)), StateColor(0));
    button->ModifyState(WndState_Hover | WndState_PushDown, 0);
    EXPECT_EQ(PixelAt(button, QPoint(6, 5)), StateColor(2));
    button->EnableWindow(false);
    EXPECT_EQ(PixelAt(button, QPoint(6, 5)), StateColor(3));

    pugi::xml_document language;
    ASSERT_TRUE(language.load_string("<language><context><message><source>Connected</source>"
                                     "<translation>Verbunden</translation></message></context></language>"));
    SApplication& app = *SApplication::getSingletonPtr();
    // Installing a translation changes the text of a label that already exists, without building
    // the layout again.
    app.InstallTranslation(language.document_element());
    EXPECT_EQ(Find<SStatic>("label")->GetWindowText(), QStringLiteral("Verbunden"));
    SEdit edit;
    edit.SetWindowText(QStringLiteral("Connected"));
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("Connected")) << "an edit's content is never translated";
    // The translation is removed within the test, since it is installed on the shared application
    // object.
    app.RemoveTranslation();
}

}  // namespace
}  // namespace controls_test
