// The animated tab control in a host: which children become its pages, the
// head icon's frames as the mouse enters and leaves a head, counted on the
// host's timeline, and the head row's background and separators.
#include "ControlsTestSupport.h"

#include "controls/STabCtrl2.h"
#include "ui/SStdCtrls.h"

#include <gtest/gtest.h>

namespace controls_test {
namespace {

using namespace SOUI;
using uitest::SendMouse;

// Heads 100 x 40, 4 px apart: head i starts at x = 104 i; its icon is
// 20 x 20 at (10, 8) in the head.
constexpr const char* kLayout = R"(<SOUI width="640" height="240"><root>
  <tabctrl2 name="tabs" pos="0,0,@640,@200" tabWidth="100" tabHeight="40" tabSkin="tab" iconSkin="icons"
            tabHeadBgSkin="headbg" tabInterSkin="sep" tabInterSize="4" icon-x="10" icon-y="8" text-x="40" curSel="2">
    <page2 iconIndex="0" ani_in="in" ani_out="out"/>
    <page2 iconIndex="1"/>
    <page title="Stray"/>
    <page2/>
    <page2 iconIndex="3" ani_in="in"/>
  </tabctrl2>
  <tabctrl2 name="plain" pos="0,200,@200,@40"><page title="A"/><page title="B"/></tabctrl2>
</root></SOUI>)";

// Skin tags; each picks its skin's colours through SkinColor.
constexpr int kIcons = 5, kIn = 6, kOut = 7, kTab = 8, kSep = 9, kHeadBg = 0;

class TabCtrl2Test : public ::testing::Test {
protected:
    // tab has 3 states for the head states. sep is 2 x 24 and headbg 100 x 36. in and out have 5
    // frames each.
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterStandardControls(app);
        RegisterTabAndListClasses(app);
        app.RegisterWindowClass<STabPage2>();
        app.RegisterWindowClass<STabCtrl2>();
        AddSolidSkin(QStringLiteral("icons"), kIcons, 4, QSize(20, 20));
        AddSolidSkin(QStringLiteral("in"), kIn, 5, QSize(20, 20));
        AddSolidSkin(QStringLiteral("out"), kOut, 5, QSize(20, 20));
        AddSolidSkin(QStringLiteral("tab"), kTab, 3, QSize(100, 40));
        AddSolidSkin(QStringLiteral("sep"), kSep, 1, QSize(2, 24));
        AddSolidSkin(QStringLiteral("headbg"), kHeadBg, 1, QSize(100, 36));
    }
    void SetUp() override {
        // Creation is expected to warn about the stray page child, so stderr is captured for the
        // check in PagesComeOnlyFromPage2Children.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(host.CreateFromXml(kLayout));
        stderrText = testing::internal::GetCapturedStderr();
        tabs = host.FindChildByName2<STabCtrl2>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i) host.StepTimeline();
    }
    void MoveTo(QPoint at) { SendMouse(tabs, QEvent::MouseMove, at); }
    // Head i starts at x = 104 i, and its icon covers (10, 8) to (29, 27), so (104 i + 20, 18) is
    // the icon's centre.
    QColor IconOf(int head) { return PixelAt(tabs, {head * 104 + 20, 18}); }

    SHostWnd host;
    STabCtrl2* tabs = nullptr;
    std::string stderrText;
};

TEST_F(TabCtrl2Test, PagesComeOnlyFromPage2Children) {
    EXPECT_TRUE(tabs->IsClass(QStringLiteral("tabctrl")));
    // Four items, from the four page2 children only. The stray page is left out, yet every page2
    // also answers to the class page.
    ASSERT_EQ(tabs->GetItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(tabs->GetPage2(i), nullptr) << i;
        EXPECT_TRUE(tabs->GetItem(i)->IsClass(QStringLiteral("page")));
    }
    EXPECT_EQ(tabs->GetPage2(0)->GetAniInSkin(), SApplication::getSingletonPtr()->GetSkin(QStringLiteral("in")));
    // plain has only page children, so it gets no items.
    EXPECT_EQ(host.FindChildByName2<STabCtrl2>(QStringLiteral("plain"))->GetItemCount(), 0);
    EXPECT_NE(stderrText.find("\"page\""), std::string::npos) << stderrText;
}

TEST_F(TabCtrl2Test, EnteringPlaysAniInAndHoldsItsLastFrameLeavingPlaysAniOut) {
    EXPECT_EQ(IconOf(0), SkinColor(kIcons, 0));
    MoveTo({50, 20});
    EXPECT_EQ(tabs->GetPage2(0)->GetPhase(), STabPage2::Phase_In);
    EXPECT_EQ(IconOf(0), SkinColor(kIn, 0)) << "frame 0 as soon as the mouse enters";
    Steps(4);
    // As with the animated image, the first frame change needs five steps; four leave frame 0.
    EXPECT_EQ(IconOf(0), SkinColor(kIn, 0));
    // ani_in has frames 0 to 4; the last one is held.
    for (const int frame : {1, 2, 3, 4, 4, 4}) {
        Steps(5);
        EXPECT_EQ(IconOf(0), SkinColor(kIn, frame)) << frame;
    }

    // y = 100 lies below the 40 px head row, so the mouse leaves head 0.
    MoveTo({50, 100});  // below the heads
    EXPECT_EQ(tabs->GetPage2(0)->GetPhase(), STabPage2::Phase_Out);
    EXPECT_EQ(IconOf(0), SkinColor(kOut, 0));
    for (const int frame : {1, 2, 3}) {
        Steps(5);
        EXPECT_EQ(IconOf(0), SkinColor(kOut, frame)) << frame;
    }
    // Reaching the last frame ends the animation: the static icon shows.
    Steps(5);
    EXPECT_EQ(tabs->GetPage2(0)->GetPhase(), STabPage2::Phase_Idle);
    EXPECT_EQ(IconOf(0), SkinColor(kIcons, 0));
}

TEST_F(TabCtrl2Test, APageWithoutAnimationCostsOneStep) {
    STabPage2* page = tabs->GetPage2(1);
    MoveTo({104 + 50, 20});
    EXPECT_EQ(page->GetPhase(), STabPage2::Phase_In);
    // Without ani_in, the static icon shows during the In phase, which lasts one frame interval of
    // 5 steps.
    EXPECT_EQ(IconOf(1), SkinColor(kIcons, 1));
    Steps(4);
    EXPECT_EQ(page->GetPhase(), STabPage2::Phase_In);
    Steps(1);
    EXPECT_EQ(page->GetPhase(), STabPage2::Phase_Idle);
    EXPECT_EQ(IconOf(1), SkinColor(kIcons, 1));

    // Without ani_out the leave costs one step as well.
    STabPage2* inOnly = tabs->GetPage2(3);
    // Entering and leaving at once with no ani_out brings back the static icon straight away.
    MoveTo({3 * 104 + 50, 20});
    MoveTo({3 * 104 + 50, 100});
    EXPECT_EQ(IconOf(3), SkinColor(kIcons, 3));
    Steps(5);
    EXPECT_EQ(inOnly->GetPhase(), STabPage2::Phase_Idle);
}

TEST_F(TabCtrl2Test, NoSeparatorTouchesTheCurrentHeadWhichGrowsIntoTheGaps) {
    const QImage image = tabs->grab().toImage();
    const QColor current = SkinColor(kTab, TabHead_Current);
    // The gap after head 0 spans x 100 to 103. The 2 px separator covers its offset 1, so 101
    // shows it.
    EXPECT_EQ(image.pixelColor(101, 20), SkinColor(kSep, 0)) << "between heads 0 and 1";
    // Head 2 is current, curSel 2, and grows into both of its gaps: 204 to 207 on its left and 308
    // to 311 on its right.
    EXPECT_EQ(image.pixelColor(204, 20), current) << "between heads 1 and 2";
    EXPECT_EQ(image.pixelColor(311, 20), current) << "between heads 2 and 3";
    EXPECT_EQ(image.pixelColor(312, 20), SkinColor(kTab, TabHead_Normal)) << "head 3";
    // Four heads end at 3 × 104 + 100 = 412; beyond that only the head background shows.
    EXPECT_EQ(image.pixelColor(500, 20), SkinColor(kHeadBg, 0)) << "past the last head";
    // The current head's icon moves with its grown left edge.
    EXPECT_EQ(image.pixelColor(2 * 104 - 4 + 10, 8), SkinColor(kIcons, 2));

    // Head 0 now grows right into 100 to 103, and separators return to the gaps at 204 and 308,
    // seen at offset 1 as 205 and 309.
    tabs->SetCurSel(0);
    const QImage first = tabs->grab().toImage();
    EXPECT_EQ(first.pixelColor(101, 20), SkinColor(kTab, TabHead_Current));
    EXPECT_EQ(first.pixelColor(205, 20), SkinColor(kSep, 0));
    EXPECT_EQ(first.pixelColor(309, 20), SkinColor(kSep, 0));
}

}  // namespace
}  // namespace controls_test
