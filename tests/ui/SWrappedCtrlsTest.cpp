// The controls that wrap a Qt widget (edit, combo box, slider): only the
// user's actions on the inner widget fire selection and position events,
// every text change fires the edit notification, and a derived edit sees
// keys and buttons before the editor does.
#include "ControlsFixture.h"

#include "ui/SComboBox.h"
#include "ui/SEdit.h"
#include "ui/SSliderBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

namespace controls_test {
namespace {

using uitest::Click;
using uitest::SendKey;
using uitest::SendMouse;

class WrappedCtrlsTest : public ::testing::Test {
protected:
    // Runs once for the whole suite and registers the skins by name on the one application; the
    // slider layouts refer to them through thumbSkin, bkgndSkin and posSkin, and the painting test
    // tells groove and filled apart as StateColor(5) and StateColor(6).
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterStandardControls(app);
        AddStateSkin(QStringLiteral("thumb"), 4, QSize(12, 10));
        AddStateSkin(QStringLiteral("groove"), 1, QSize(8, 4), 5);
        AddStateSkin(QStringLiteral("filled"), 1, QSize(8, 4), 6);
    }
    void Build(const char* xml) {
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(xml));
        root.resize(320, 200);
        root.CreateChildren(layout.document_element());
        // Take here drops whatever the creation fired, so a test's first Take holds only its own
        // actions.
        root.Take();
    }
    template <class T>
    T* Find(const char* name) {
        return root.FindChildByName2<T>(QString::fromLatin1(name));
    }
    HostRoot root;
};

using Events = std::vector<SeenEvent>;

TEST_F(WrappedCtrlsTest, EveryTextChangeOfAnEditFiresTheChangeNotification) {
    Build(R"(<root><edit name="edit_delay" pos="0,0,@100,@24"/>
                   <edit name="edit_digits" pos="0,30,@100,@24" number="1"/>
                   <edit name="edit_fixed" pos="0,60,@100,@24" readOnly="1" text="10"/></root>)");
    auto* edit = Find<SEdit>("edit_delay");
    ASSERT_NE(edit, nullptr);
    const Events changed{{kEventEditNotify, "edit_delay", kEditNotifyChange}};

    SendKey(edit->GetLineEdit(), Qt::Key_2, QStringLiteral("2"));
    EXPECT_EQ(root.Take(), changed) << "typed";
    EXPECT_EQ(edit->GetWindowText(), QStringLiteral("2"));
    edit->SetWindowText(QStringLiteral("25"));
    EXPECT_EQ(root.Take(), changed) << "set from code";
    EXPECT_EQ(edit->GetLineEdit()->text(), QStringLiteral("25"));
    edit->SetWindowText(QStringLiteral("25"));
    EXPECT_TRUE(root.Take().empty()) << "the same text is no change";

    auto* digits = Find<SEdit>("edit_digits");
    // With number="1" the letter and the minus are refused and only the 7 is typed, so exactly one
    // change is seen.
    SendKey(digits->GetLineEdit(), Qt::Key_A, QStringLiteral("a"));
    SendKey(digits->GetLineEdit(), Qt::Key_Minus, QStringLiteral("-"));
    SendKey(digits->GetLineEdit(), Qt::Key_7, QStringLiteral("7"));
    EXPECT_EQ(digits->GetWindowText(), QStringLiteral("7"));
    EXPECT_EQ(root.Take().size(), 1u);

    auto* fixed = Find<SEdit>("edit_fixed");
    SendKey(fixed->GetLineEdit(), Qt::Key_1, QStringLiteral("1"));
    EXPECT_EQ(fixed->GetWindowText(), QStringLiteral("10"));
    EXPECT_TRUE(root.Take().empty());
}

// An edit of the program's kind: Enter is its own event, and a click on a
// disabled field enables it.
class EnterEdit : public SEdit {
public:
    int enters = 0;
    int buttons = 0;

protected:
    // Returning true keeps Return from the inner line edit, so its returnPressed never fires; any
    // other key gives false and the editor types it.
    bool OnEditKeyPress(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Return) return false;
        ++enters;
        return true;
    }
    // Counts press and release alike and enables a disabled field; the test expects this hook to
    // run even while the inner line edit is disabled.
    bool OnEditMouseButton(QMouseEvent*) override {
        ++buttons;
        if (IsDisabled()) EnableWindow(true);
        return true;
    }
};

TEST_F(WrappedCtrlsTest, ADerivedEditSeesKeysAndButtonsBeforeTheEditor) {
    EnterEdit edit;
    edit.resize(100, 24);
    bool returnPressed = false;
    QObject::connect(edit.GetLineEdit(), &QLineEdit::returnPressed, [&] { returnPressed = true; });
    // The x goes through to the editor and the hook takes Return, so the text stays x.
    SendKey(edit.GetLineEdit(), Qt::Key_X, QStringLiteral("x"));
    SendKey(edit.GetLineEdit(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(edit.enters, 1);
    EXPECT_FALSE(returnPressed) << "consumed before the editor";
    EXPECT_EQ(edit.GetWindowText(), QStringLiteral("x"));

    edit.EnableWindow(false);
    ASSERT_FALSE(edit.GetLineEdit()->isEnabled());
    Click(edit.GetLineEdit());
    EXPECT_EQ(edit.buttons, 2) << "press and release, also while disabled";
    EXPECT_TRUE(edit.GetLineEdit()->isEnabled());
}

TEST_F(WrappedCtrlsTest, OnlyTheUsersChoiceInAComboBoxFiresSelectionChange) {
    // The translation is installed only while the items are created: Wave is translated as the
    // list is filled and stays Welle after RemoveTranslation, so item texts keep the translation
    // they were created with.
    pugi::xml_document language;
    ASSERT_TRUE(language.load_string("<language><context><message><source>Wave</source>"
                                     "<translation>Welle</translation></message></context></language>"));
    SApplication::getSingletonPtr()->InstallTranslation(language.document_element());
    Build(R"(<root><combobox name="cmb_mode" pos="0,0,@120,@24">
               <items><item text="Static" data="5"/><item text="Wave"/><item>Breath</item></items>
             </combobox></root>)");
    SApplication::getSingletonPtr()->RemoveTranslation();
    auto* combo = Find<SComboBox>("cmb_mode");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCurSel(), -1) << "filling selects nothing";
    EXPECT_EQ(combo->GetLBText(1), QStringLiteral("Welle"));
    EXPECT_EQ(combo->GetLBText(2), QStringLiteral("Breath"));
    EXPECT_EQ(combo->GetItemData(0), 5);
    EXPECT_EQ(combo->GetLBText(3), QString());

    EXPECT_TRUE(combo->SetCurSel(1));
    EXPECT_FALSE(combo->SetCurSel(3));
    // Inserting Off at 0 shifts every item down one, so the selection follows Wave from 1 to 2,
    // and deleting Off brings it back to 1.
    EXPECT_EQ(combo->InsertItem(0, QStringLiteral("Off"), 9), 0);
    EXPECT_EQ(combo->GetCurSel(), 2) << "the selected item moved down";
    EXPECT_TRUE(combo->DeleteString(0));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_TRUE(root.Take().empty()) << "changes from code fire nothing";

    // Down from item 1 selects 2 and, as a user's key, fires with the new index.
    SendKey(combo->GetComboBox(), Qt::Key_Down);
    EXPECT_EQ(root.Take(), (Events{{kEventComboSelChange, "cmb_mode", 2}}));

    Click(combo->GetComboBox());
    QAbstractItemView* list = combo->GetComboBox()->view();
    ASSERT_TRUE(list->isVisible()) << "a click opens the list";
    // The centre of the first row of the open list; a move there and then a release pick it as a
    // user would.
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    SendMouse(list->viewport(), QEvent::MouseMove, first);
    SendMouse(list->viewport(), QEvent::MouseButtonRelease, first);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(root.Take(), (Events{{kEventComboSelChange, "cmb_mode", 0}}));

    EXPECT_TRUE(combo->DeleteString(0));
    EXPECT_EQ(combo->GetCurSel(), -1) << "deleting the selected item leaves none";
    // The first call moves the selection from none to 1 and fires; the second finds 1 already
    // selected and fires nothing.
    EXPECT_TRUE(combo->SetCurSel(1, true));
    EXPECT_TRUE(combo->SetCurSel(1, true));
    EXPECT_EQ(root.Take(), (Events{{kEventComboSelChange, "cmb_mode", 1}})) << "asked to, only for a real change";
    combo->ResetContent();
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_TRUE(root.Take().empty());
}

TEST_F(WrappedCtrlsTest, OnlyTheUsersMovesOfASliderFirePositions) {
    Build(R"(<root><sliderbar name="bar_speed" pos="0,0,@200,@20" max="255"/>
                   <sliderbar name="bar_up" pos="0,30,@20,@100" vertical="1"/></root>)");
    auto* slider = Find<SSliderBar>("bar_speed");
    ASSERT_NE(slider, nullptr);
    // max is 255, so 300 is held to 255; narrowing the range to 0..15 then pulls the value down to
    // 15.
    slider->SetValue(300);
    EXPECT_EQ(slider->GetValue(), 255);
    slider->SetRange(0, 15);
    EXPECT_EQ(slider->GetValue(), 15);
    // A maximum below the minimum is raised to it, giving 20..20.
    slider->SetRange(20, 10);
    EXPECT_EQ(slider->GetRange(), std::make_pair(20, 20));
    slider->SetRange(0, 15);
    slider->SetValue(-4);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(root.Take().empty()) << "changes from code fire nothing";

    SendKey(slider->GetSlider(), Qt::Key_Right);
    EXPECT_EQ(root.Take(), (Events{{kEventSliderPos, "bar_speed", 1}}));

    // x 190 of 200 lies far right of the thumb at 1; the test allows several positions to fire and
    // compares only the last with where the value ended.
    Click(slider->GetSlider(), QPoint(190, 10));
    const Events moved = root.Take();
    ASSERT_FALSE(moved.empty()) << "a click on the groove moves the thumb";
    EXPECT_GT(slider->GetValue(), 1);
    EXPECT_EQ(moved.back(), (SeenEvent{kEventSliderPos, "bar_speed", slider->GetValue()}));

    auto* upright = Find<SSliderBar>("bar_up");
    EXPECT_TRUE(upright->IsVertical());
    // Up is the key that raises this vertical bar's value, and the event carries 1.
    SendKey(upright->GetSlider(), Qt::Key_Up);
    EXPECT_EQ(root.Take(), (Events{{kEventSliderPos, "bar_up", 1}}));
}

TEST_F(WrappedCtrlsTest, ASliderWithSkinsPaintsTheThumbAtItsValue) {
    Build(R"(<root><sliderbar name="bar_skinned" pos="0,0,@100,@20" value="100"
                 bkgndSkin="groove" posSkin="filled" thumbSkin="thumb"/></root>)");
    auto* slider = Find<SSliderBar>("bar_skinned");
    ASSERT_NE(slider, nullptr);
    // The desired height is the thumb's 10, not the groove's 4.
    EXPECT_EQ(slider->GetDesiredSize().height(), 10);
    const QImage full = slider->grab().toImage();
    // A 12-wide thumb at the right end of 100 covers x 88 to 99, so x 95 shows its state 0.
    EXPECT_EQ(full.pixelColor(95, 10), StateColor(0)) << "thumb at the right end";
    // x 40 lies left of the thumb, where the posSkin's colour is expected.
    EXPECT_EQ(full.pixelColor(40, 10), StateColor(6)) << "filled up to the thumb";
    slider->SetValue(0);
    const QImage empty = slider->grab().toImage();
    // At 0 the thumb covers x 0 to 11, and x 40 shows the bare groove with no filled part.
    EXPECT_EQ(empty.pixelColor(5, 10), StateColor(0)) << "thumb at the left end";
    EXPECT_EQ(empty.pixelColor(40, 10), StateColor(5)) << "the bare groove";
}

}  // namespace
}  // namespace controls_test
