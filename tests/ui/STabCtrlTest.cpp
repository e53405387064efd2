// The tab control built from a layout: which children become pages, page
// switching by click and by call with its event, hover and leave events as
// the mouse crosses the heads, the head layout in both alignments, and what
// the heads are drawn with.
#include "UiTestInput.h"

#include "ui/SApp.h"
#include "ui/SSkin.h"
#include "ui/STabCtrl.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using namespace SOUI;
using uitest::Click;
using uitest::SendMouse;

using Seen = std::array<int, 3>;  // event id, then its two numbers (or one and 0)

class HostRoot : public SWindow {
public:
    // Each of the three tab events is stored as its id followed by its numbers: the old and new
    // selection for a change, and the head index then 0 for hover and leave.
    bool OnHostEvent(EventArgs* args) override {
        if (auto* changed = dynamic_cast<EventTabSelChanged*>(args))
            seen.push_back({args->GetID(), changed->uOldSel, changed->uNewSel});
        if (auto* hover = dynamic_cast<EventTabItemHover*>(args)) seen.push_back({args->GetID(), hover->iHover, 0});
        if (auto* leave = dynamic_cast<EventTabItemLeave*>(args)) seen.push_back({args->GetID(), leave->iLeave, 0});
        // Returning false after recording applies to every event the host receives.
        return false;
    }
    std::vector<Seen> seen;
};

// A control of its own page tag that records the states its heads are drawn
// in, as a control deriving from the tab control does.
class SpecialPage : public STabPage {
    // Registers the class under the tag "page2" as a kind of STabPage.
    SOUI_CLASS_NAME(SpecialPage, STabPage, "page2")
};

// Uses the tag "tabctrl2"; because its page tag is "page2", only "page2" children become its
// pages.
class SpecialTabs : public STabCtrl {
    SOUI_CLASS_NAME(SpecialTabs, STabCtrl, "tabctrl2")

public:
    std::vector<std::pair<int, int>> drawn;

protected:
    QString GetPageTag() const override { return SpecialPage::GetClassName(); }
    // Each head's index and state are recorded before the base class draws it, so a test can read
    // the states used in one paint.
    void DrawItem(QPainter& painter, const QRect& rect, int index, int state) override {
        drawn.emplace_back(index, state);
        STabCtrl::DrawItem(painter, rect, index, state);
    }
};

// In "tabs", heads are 80 wide and 30 high, start 10 in and sit 4 apart, so they span x 10–90,
// 94–174 and 178–258. The stray "page2" child is not a page of this control, and curSel 1 comes
// before any page exists.
constexpr const char* kLayout = R"(<root>
  <tabctrl name="tabs" pos="0,0,@400,@200" tabWidth="80" tabHeight="30" tabPos="10" tabInterSize="4"
           curSel="1" animateSteps="8" interpolator="linear">
    <page name="p0" title="Keys"><window name="inside0"/></page>
    <page2 name="stray" title="Never"/>
    <page name="p1" title="Lights"/>
    <page name="p2" title="Macros"/>
  </tabctrl>
  <tabctrl2 name="special" pos="0,0,@300,@100" tabWidth="60" tabHeight="24" iconSkin="test.icons"
            icon-x="4" icon-y="4">
    <page name="ignored" title="Plain"/>
    <page2 title="A"/>
    <page2 title="B" iconIndex="2"/>
  </tabctrl2>
</root>)";

class TabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterTabAndListClasses(app);
        app.RegisterWindowClass<SWindow>();
        app.RegisterWindowClass<SpecialPage>();
        app.RegisterWindowClass<SpecialTabs>();
        // Icon states 0, 1, 2 in red, green, blue.
        QImage strip(24, 8, QImage::Format_ARGB32);
        for (int x = 0; x < 24; ++x)
            for (int y = 0; y < 8; ++y) strip.setPixelColor(x, y, kIconColors[x / 8]);
        auto icons = std::make_unique<SSkinImgList>(strip, 3, false);
        icons->SetName(QStringLiteral("test.icons"));
        app.Skins().AddSkin(std::move(icons));

        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kLayout));
        root.resize(400, 300);
        // Standard error is captured during creation so a test can check the notice about the
        // left-out "page2" child.
        testing::internal::CaptureStderr();
        root.CreateChildren(layout.document_element());
        created = testing::internal::GetCapturedStderr();
        tabs = root.FindChildByName2<STabCtrl>(QStringLiteral("tabs"));
        special = root.FindChildByName2<SpecialTabs>(QStringLiteral("special"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_NE(special, nullptr);
    }

    // Reports, for each page, whether it would be visible within the tab control, so a test can
    // check that only the current page is shown.
    std::vector<bool> Shown(const STabCtrl* control) const {
        std::vector<bool> shown;
        for (int i = 0; i < control->GetItemCount(); ++i) shown.push_back(control->GetItem(i)->isVisibleTo(control));
        return shown;
    }

    static inline const std::array<QColor, 3> kIconColors{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    HostRoot root;
    std::string created;
    STabCtrl* tabs = nullptr;
    SpecialTabs* special = nullptr;
};

TEST_F(TabCtrlTest, PagesComeOnlyFromThePageTag) {
    ASSERT_EQ(tabs->GetItemCount(), 3);
    EXPECT_EQ(tabs->GetItem(0)->GetName(), QStringLiteral("p0"));
    EXPECT_EQ(tabs->GetItem(1)->GetName(), QStringLiteral("p1"));
    // With three pages, index 3 is out of range and gives null.
    EXPECT_EQ(tabs->GetItem(3), nullptr);
    EXPECT_EQ(tabs->FindChildByName(QStringLiteral("stray")), nullptr);
    EXPECT_NE(tabs->FindChildByName(QStringLiteral("inside0")), nullptr) << "a page's own children are built";
    EXPECT_NE(created.find("\"page2\" is left out"), std::string::npos) << created;

    ASSERT_EQ(special->GetItemCount(), 2) << "a control taking \"page2\" leaves its \"page\" out";
    EXPECT_TRUE(special->GetItem(0)->IsClass(QStringLiteral("page2")));
    EXPECT_EQ(special->FindChildByName(QStringLiteral("ignored")), nullptr);

    EXPECT_EQ(tabs->GetCurSel(), 1) << "curSel given before the pages existed";
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(special->GetCurSel(), 0);
    // The page spans the full 400-pixel width and starts under the 30-pixel head row, leaving 200
    // − 30 = 170 pixels of height.
    EXPECT_EQ(tabs->GetItem(1)->geometry(), QRect(0, 30, 400, 170)) << "the page fills the area below the heads";
    EXPECT_TRUE(root.seen.empty()) << "loading the layout fires no tab event";

    pugi::xml_document language;
    ASSERT_TRUE(language.load_string("<language name='cn'><context><message><source>Lights</source>"
                                     "<translation>灯光</translation></message></context></language>"));
    SApplication::getSingletonPtr()->InstallTranslation(language.document_element());
    // GetTitle returns the translated title, and GetTitle(true) returns the title as it was
    // written in the layout.
    EXPECT_EQ(tabs->GetItem(1)->GetTitle(), QStringLiteral("灯光"));
    EXPECT_EQ(tabs->GetItem(1)->GetTitle(true), QStringLiteral("Lights"));
    SApplication::getSingletonPtr()->RemoveTranslation();
}

// Each change of the current page sends one event: the click on head 2 gives 1→2, SetCurSel(0)
// gives 2→0 and setting the attribute gives 0→1. A click on the current head, a click past the
// last head (x 390, beyond 258), and the out-of-range calls 3 and -1 send nothing.
TEST_F(TabCtrlTest, ClickOnAHeadAndSetCurSelSwitchPagesWithOneEvent) {
    Click(tabs, tabs->GetItemRect(2).center());
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, false, true}));
    Click(tabs, tabs->GetItemRect(2).center());
    Click(tabs, QPoint(390, 15));  // the head row beyond the last head
    EXPECT_EQ(tabs->GetCurSel(), 2);

    EXPECT_TRUE(tabs->SetCurSel(0));
    EXPECT_FALSE(tabs->SetCurSel(3));
    EXPECT_FALSE(tabs->SetCurSel(-1));
    EXPECT_TRUE(tabs->SetAttribute(QStringLiteral("curSel"), QStringLiteral("1")));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(Shown(tabs), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(root.seen, (std::vector<Seen>{{kEventTabSelChanged, 1, 2},
                                            {kEventTabSelChanged, 2, 0},
                                            {kEventTabSelChanged, 0, 1}}));
}

TEST_F(TabCtrlTest, MouseAcrossTheHeadsFiresHoverAndLeaveWithTheHeadIndex) {
    // x = 92 falls in the 4-pixel gap between head 0 (ending at 90) and head 1 (starting at 94).
    const QPoint gap(10 + 80 + 2, 15);
    // Moving to head 0's corner stays on head 0 and adds no event. The gap gives a leave with no
    // hover, and moving from one head straight to another gives a leave followed by a hover.
    for (const QPoint at : {tabs->GetItemRect(0).center(), tabs->GetItemRect(0).topLeft(), gap,
                            tabs->GetItemRect(1).center(), tabs->GetItemRect(2).center(),
                            tabs->GetItemRect(0).center()})
        SendMouse(tabs, QEvent::MouseMove, at);
    EXPECT_EQ(tabs->GetHoverItem(), 0);
    // Leaving the control sends a leave for the hovered head and resets the hover index to -1.
    uitest::SendLeave(tabs);
    EXPECT_EQ(tabs->GetHoverItem(), -1);

    // From a head straight onto the page below it.
    SendMouse(tabs, QEvent::MouseMove, tabs->GetItemRect(1).center());
    STabPage* page = tabs->GetItem(1);
    // Entering the page below counts as leaving head 1, which gives the final leave event.
    uitest::SendEnter(page, QPointF(5, 5));

    EXPECT_EQ(root.seen, (std::vector<Seen>{{kEventTabItemHover, 0, 0},
                                            {kEventTabItemLeave, 0, 0},
                                            {kEventTabItemHover, 1, 0},
                                            {kEventTabItemLeave, 1, 0},
                                            {kEventTabItemHover, 2, 0},
                                            {kEventTabItemLeave, 2, 0},
                                            {kEventTabItemHover, 0, 0},
                                            {kEventTabItemLeave, 0, 0},
                                            {kEventTabItemHover, 1, 0},
                                            {kEventTabItemLeave, 1, 0}}));
}

TEST(TabCtrlLayoutTest, HeadsRunAlongTheTopOrDownTheLeft) {
    struct Case {
        const char* align;
        QRect head0, head1, title, pages;
        QPoint beforeFirstHead;
    };
    // Heads step 80 + 4 = 84 along x when on top, so head 1 starts at x 94, or 30 + 4 = 34 down y
    // when on the left, so head 1 starts at y 44. The head strip takes 30 pixels of height or 80
    // of width, and the pages fill the rest. The before-first-head point lies in the 10-pixel
    // offset.
    const Case cases[] = {
        {"top", QRect(10, 0, 80, 30), QRect(94, 0, 80, 30), QRect(0, 0, 300, 30), QRect(0, 30, 300, 170),
         QPoint(5, 15)},
        {"left", QRect(0, 10, 80, 30), QRect(0, 44, 80, 30), QRect(0, 0, 80, 200), QRect(80, 0, 220, 200),
         QPoint(40, 5)},
    };
    RegisterTabAndListClasses(*SApplication::getSingletonPtr());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        const std::string xml = std::string("<root><tabctrl name='t' pos='0,0,@300,@200' tabWidth='80' tabHeight='30' "
                                            "tabPos='10' tabInterSize='4' tabAlign='") +
                                c.align + "'><page title='a'/><page title='b'/></tabctrl></root>";
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(xml.c_str()));
        SWindow host;
        host.resize(300, 200);
        host.CreateChildren(layout.document_element());
        auto* control = host.FindChildByName2<STabCtrl>(QStringLiteral("t"), 1);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetItemRect(0), c.head0);
        EXPECT_EQ(control->GetItemRect(1), c.head1);
        // With two pages, asking for head 2 gives an empty rectangle.
        EXPECT_EQ(control->GetItemRect(2), QRect());
        EXPECT_EQ(control->GetTitleRect(), c.title);
        EXPECT_EQ(control->GetPageRect(), c.pages);
        EXPECT_EQ(control->GetItem(0)->geometry(), c.pages);
        EXPECT_EQ(control->HitTest(c.head1.center()), 1);
        // A point in the offset before the first head hits no head.
        EXPECT_EQ(control->HitTest(c.beforeFirstHead), -1);
    }
}

TEST_F(TabCtrlTest, HeadsDrawInTheirStateWithTheirIcon) {
    // Hovering head 1 of the special control while head 0 is current (its default curSel) should
    // draw one head in each state.
    SendMouse(special, QEvent::MouseMove, special->GetItemRect(1).center());
    // The record is cleared so it holds only the draws from this grab.
    special->drawn.clear();
    const QImage picture = special->grab().toImage();
    EXPECT_EQ(special->drawn, (std::vector<std::pair<int, int>>{{0, TabHead_Current}, {1, TabHead_Hover}}));

    // Icons sit at icon-x, icon-y: head 0 (iconIndex -1) shows state 0, head
    // 1 shows its iconIndex 2.
    const QPoint inIcon(4 + 4, 4 + 4);
    EXPECT_EQ(picture.pixelColor(special->GetItemRect(0).topLeft() + inIcon), kIconColors[0]);
    EXPECT_EQ(picture.pixelColor(special->GetItemRect(1).topLeft() + inIcon), kIconColors[2]);

    // Without skins the current head is marked along its lower edge.
    const QImage plain = tabs->grab().toImage();
    // Samples the pixel one row above the bottom of a head at its horizontal centre.
    const auto lowerEdge = [&](int index) {
        const QRect head = tabs->GetItemRect(index);
        return plain.pixelColor(head.center().x(), head.bottom() - 1);
    };
    // Only the current head 1 differs along its lower edge, while heads 0 and 2 look the same.
    EXPECT_NE(lowerEdge(1), lowerEdge(0));
    EXPECT_EQ(lowerEdge(0), lowerEdge(2));
}

}  // namespace
