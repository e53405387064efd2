// Menus from resources chosen as a user would, and message boxes answered by
// their buttons, from the resource layout and from the plain built-in one.
#include "HostTestSupport.h"

#include "ui/SApp.h"
#include "ui/SMenu.h"
#include "ui/SMessageBox.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

using namespace SOUI;
using hosttest::RecordingHost;

constexpr const char* kOwnerLayout = R"(<SOUI width="200" height="100"><root/></SOUI>)";

const std::map<std::pair<QString, QString>, QByteArray> kMenuResources = {
    {{"SMENU", "menu_tray"},
     R"(<menu><item id="1" text="@string/show"/><sep/><item text="More"><item id="7" text="Deep"/></item>
        <item id="6" text="Exit"/></menu>)"},
    {{"SMENUEX", "menu_more"},
     R"(<menuRoot><menuItem id="1" text="Check"/><menuItem id="3" text="Off" disable="1"/><sep/>
        <menuItem id="6" text="Exit"/></menuRoot>)"},
    {{"LAYOUT", "not_menu"}, "<SOUI/>"},
    {{"UIDEF", "XML_INIT"}, R"(<uidef><string src="values:string"/></uidef>)"},
    {{"values", "string"}, R"(<string><text name="show" value="Show window"/></string>)"},
};

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        // The UI definitions are loaded first so that "@string/show" in the classic menu resolves
        // through the "values:string" table to "Show window" when the menu is loaded.
        ASSERT_TRUE(app.LoadUiDefinitions(QStringLiteral("UIDEF:XML_INIT")));
        pugi::xml_document language;
        ASSERT_TRUE(language.load_string(
            "<language><context><message><source>Exit</source><translation>Beenden</translation></message>"
            "</context></language>"));
        // The installed translation maps only "Exit" to "Beenden", so item 6 shows translation
        // while item 1 shows string resolution.
        app.InstallTranslation(language.document_element());
        // The owner is a real host window built from the small layout; it only serves as the
        // receiver whose recorded messages the command test inspects.
        ASSERT_TRUE(owner.CreateFromXml(kOwnerLayout));
    }
    // Removing the translation and clearing the track hook keeps a lambda that captures one test's
    // locals from running in a later test.
    void TearDown() override {
        SApplication::getSingletonPtr()->RemoveTranslation();
        SMenu::SetTrackHook(nullptr);
    }
    // Declared before the owner, so the temporary menu resources exist for the whole fixture
    // lifetime and are torn down after the owner.
    hosttest::TempResources resources{kMenuResources};
    RecordingHost owner;
};

TEST_F(MenuTest, ResourceFormsAndTheirKinds) {
    // The type prefix is matched regardless of case, so "smenuex:MENU_MORE" finds the extended
    // menu; a bare name with no type prefix is also found as the extended menu.
    EXPECT_EQ(LoadMenuKind(QStringLiteral("SMENU:menu_tray")), MenuKind::Classic);
    EXPECT_EQ(LoadMenuKind(QStringLiteral("smenuex:MENU_MORE")), MenuKind::Extended);
    EXPECT_EQ(LoadMenuKind(QStringLiteral("menu_more")), MenuKind::Extended);
    // A resource that exists but is not a menu, and a menu name that does not exist, both report
    // no kind.
    EXPECT_EQ(LoadMenuKind(QStringLiteral("LAYOUT:not_menu")), MenuKind::None);
    EXPECT_EQ(LoadMenuKind(QStringLiteral("SMENU:absent")), MenuKind::None);

    SMenu tray;
    ASSERT_TRUE(tray.LoadMenu(QStringLiteral("SMENU:menu_tray")));
    // Item 7 sits inside the unnamed "More" sub-menu, so FindItem also searches nested items, not
    // just the top level.
    ASSERT_TRUE(tray.FindItem(1) && tray.FindItem(6) && tray.FindItem(7));
    EXPECT_EQ(tray.FindItem(1)->text(), QStringLiteral("Show window")) << "@string/ resolved";
    EXPECT_EQ(tray.FindItem(6)->text(), QStringLiteral("Beenden")) << "translated";
    // Only four top-level actions: item 1, the separator, the "More" sub-menu and item 6; item 7
    // is counted inside the sub-menu.
    EXPECT_EQ(tray.GetMenu()->actions().size(), 4) << "item, separator, sub-menu, item";

    SMenu more;
    ASSERT_TRUE(more.LoadMenu(QStringLiteral("SMENUEX:menu_more")));
    ASSERT_NE(more.FindItem(3), nullptr);
    EXPECT_FALSE(more.FindItem(3)->isEnabled());
    // A failed load does not keep the earlier menu: the kind falls back to None and item 1 from
    // the previous load is gone.
    EXPECT_FALSE(more.LoadMenu(QStringLiteral("LAYOUT:not_menu")));
    EXPECT_EQ(more.Kind(), MenuKind::None);
    EXPECT_EQ(more.FindItem(1), nullptr);
}

TEST_F(MenuTest, ChosenItemReachesTheOwnerAsACommandWithCodeZero) {
    struct Case {
        const char* resource;
        int choose;
    };
    // The three cases cover a top-level item, an item inside a sub-menu (7) and an item of the
    // extended form.
    for (const Case& one : {Case{"SMENU:menu_tray", 6}, Case{"SMENU:menu_tray", 7}, Case{"SMENUEX:menu_more", 1}}) {
        SCOPED_TRACE(one.resource + std::to_string(one.choose));
        owner.seen.clear();
        SMenu menu;
        ASSERT_TRUE(menu.LoadMenu(QString::fromUtf8(one.resource)));
        bool shownAtPoint = false;
        // The hook runs while the popup is being tracked; it records whether the menu is visible
        // at the requested point, then triggers the chosen item as a user's click would.
        SMenu::SetTrackHook([&](SMenu& open) {
            shownAtPoint = open.GetMenu()->isVisible() && open.GetMenu()->geometry().topLeft() == QPoint(120, 80);
            open.FindItem(one.choose)->trigger();
        });
        // TrackPopupMenu returns the chosen id and leaves the menu hidden once it returns.
        EXPECT_EQ(menu.TrackPopupMenu(QPoint(120, 80), &owner), one.choose);
        EXPECT_TRUE(shownAtPoint);
        EXPECT_FALSE(menu.GetMenu()->isVisible());
        // Exactly one WM_COMMAND must arrive, with the item id in the low word and notification
        // code 0 in the high word, as a menu command is marked.
        ASSERT_EQ(owner.Messages(), std::vector<unsigned>{WM_COMMAND});
        EXPECT_EQ(LoWord(owner.seen[0].wParam), static_cast<unsigned>(one.choose));
        EXPECT_EQ(HiWord(owner.seen[0].wParam), 0u);
    }

    owner.seen.clear();
    SMenu dismissed;
    ASSERT_TRUE(dismissed.LoadMenu(QStringLiteral("SMENU:menu_tray")));
    // Hiding the menu without triggering any item stands for the user dismissing it; the call then
    // returns 0.
    SMenu::SetTrackHook([](SMenu& open) { open.GetMenu()->hide(); });
    EXPECT_EQ(dismissed.TrackPopupMenu(QPoint(10, 10), &owner), 0);
    EXPECT_TRUE(owner.seen.empty()) << "a dismissed menu sends nothing";
}

// The layout's btnSwitch holds two button sets, one with OK and one with OK and Cancel; the test
// expects a Cancel button to exist only for MB_OKCANCEL. The 320-pixel width lets the hook tell
// this layout from the built-in one.
constexpr const char* kBoxLayout = R"(<SOUI width="320" height="160" caption="0,0,-0,30"><root>
  <window name="msgtitle" pos="10,0,-10,30"/>
  <window name="msgicon" pos="10,40,@24,@24"/>
  <window name="msgtext" pos="44,40,-10,-50"/>
  <window name="btnSwitch" pos="0,-50,-0,-0">
    <window pos="0,0,-0,-0"><clickable id="1" pos="-90,10,@80,@30" text="OK"/></window>
    <window pos="0,0,-0,-0"><clickable id="1" pos="-180,10,@80,@30" text="OK"/>
      <clickable id="2" pos="-90,10,@80,@30" text="Cancel"/></window>
  </window>
</root></SOUI>)";

TEST(MessageBoxTest, ButtonsEndTheBoxWithTheirIds) {
    SApplication& app = *SApplication::getSingletonPtr();
    // Both classes the box layout uses, "window" and "clickable", must be registered before the
    // layout can be built.
    app.RegisterWindowClass<SWindow>();
    app.RegisterWindowClass<hosttest::Clickable>();
    enum class Answer { PressOk, PressCancel, Close, Escape };
    struct Case {
        unsigned type;
        Answer answer;
        int result;
    };
    // Closing or pressing Escape answers IDCANCEL when there is a Cancel button, but closing a box
    // with only OK answers IDOK.
    const std::vector<Case> cases = {
        {MB_OK, Answer::PressOk, IDOK},
        {MB_OKCANCEL, Answer::PressOk, IDOK},
        {MB_OKCANCEL, Answer::PressCancel, IDCANCEL},
        {MB_OKCANCEL, Answer::Close, IDCANCEL},
        {MB_OKCANCEL, Answer::Escape, IDCANCEL},
        {MB_OK, Answer::Close, IDOK},
    };
    // Each case runs twice: once with the SYS_XML_MSGBOX layout resource present, and once with no
    // resources, so the plain built-in layout is used.
    for (const bool fromLayout : {true, false}) {
        std::map<std::pair<QString, QString>, QByteArray> resources;
        if (fromLayout) resources[{"LAYOUT", "SYS_XML_MSGBOX"}] = kBoxLayout;
        hosttest::TempResources folder(resources);
        for (const Case& one : cases) {
            SCOPED_TRACE(testing::Message() << "layout " << fromLayout << " type " << one.type << " answer "
                                            << static_cast<int>(one.answer));
            bool answered = false;
            // The hook fires once the dialog is open and SMessageBox is still waiting; it checks
            // the text and title that were passed in, then answers in one of the four ways. The
            // flag proves that the hook actually ran.
            SHostDialog::SetOpenedHook([&](SHostDialog& dialog) {
                auto* box = dynamic_cast<SMessageBoxDlg*>(&dialog);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->width() == 320, fromLayout);
                EXPECT_EQ(box->FindChildByName(QStringLiteral("msgtext"))->GetWindowText(),
                          QStringLiteral("Insert it"));
                EXPECT_EQ(box->FindChildByName(QStringLiteral("msgtitle"))->GetWindowText(), QStringLiteral("Warning"));
                EXPECT_EQ(box->FindButton(IDCANCEL) != nullptr, one.type == MB_OKCANCEL);
                answered = true;
                if (one.answer == Answer::PressOk || one.answer == Answer::PressCancel) {
                    SWindow* button = box->FindButton(one.answer == Answer::PressOk ? IDOK : IDCANCEL);
                    ASSERT_NE(button, nullptr);
                    // Point (5, 5) lies inside the 80x30 button, so the press and release count as
                    // a click.
                    uitest::Click(button, QPoint(5, 5));
                } else if (one.answer == Answer::Close) {
                    box->SendMessage(WM_CLOSE);
                } else {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(box, &escape);
                }
            });
            EXPECT_EQ(SMessageBox(nullptr, QStringLiteral("Insert it"), QStringLiteral("Warning"), one.type),
                      one.result);
            // The hook is cleared before the next case so that it cannot run with references to
            // this case's loop variables.
            SHostDialog::SetOpenedHook(nullptr);
            EXPECT_TRUE(answered);
        }
    }
}

}  // namespace
