// The animated image in a host, its frames counted on the host's timeline:
// entering, holding, leaving, autorun and the frame interval.
#include "ControlsTestSupport.h"

#include "controls/SAnimImg.h"
#include "ui/SStdCtrls.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace controls_test {
namespace {

using namespace SOUI;
using uitest::SendEnter;
using uitest::SendLeave;

// img steps every 50 ms; no_out has no ani_out; fast has interval 0; autorun "0x0" is read as hex
// 0; empty has no skin and an unparsable interval; sized fixes only its width.
constexpr const char* kLayout = R"(<SOUI width="400" height="100"><root>
  <anmimg name="img" pos="0,0" ani_in="in6" ani_out="out4" interval="50"/>
  <anmimg name="no_out" pos="30,0" ani_in="in6"/>
  <anmimg name="fast" pos="60,0" ani_in="in6" ani_out="out4" interval="0"/>
  <anmimg name="auto3" pos="90,0" ani_in="in6" autorun="3"/>
  <anmimg name="auto0" pos="120,0" ani_in="in6" autorun="0x0"/>
  <anmimg name="empty" pos="150,0" interval="abc"/>
  <anmimg name="sized" pos="180,0" width="40" ani_in="in6"/>
</root></SOUI>)";

// Skin tags that pick the colours of in6 and out4; they are not phase numbers.
constexpr int kIn = 1, kOut = 2;
using PhaseFrame = std::pair<int, int>;

class AnimImgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SApplication& app = *SApplication::getSingletonPtr();
        RegisterStandardControls(app);
        app.RegisterWindowClass<SAnimImg>();
        AddSolidSkin(QStringLiteral("in6"), kIn, 6, QSize(24, 20));
        AddSolidSkin(QStringLiteral("out4"), kOut, 4, QSize(24, 20));
    }
    void SetUp() override { ASSERT_TRUE(host.CreateFromXml(kLayout)); }
    SAnimImg* Find(const char* name) { return host.FindChildByName2<SAnimImg>(QString::fromLatin1(name)); }
    // The expectations below count each step as 10 ms: a 50 ms interval is 5 steps and a 3 s
    // autorun delay is 300.
    void Steps(int count) {
        for (int i = 0; i < count; ++i) host.StepTimeline();
    }
    // Phase and frame after each run of count steps.
    std::vector<PhaseFrame> Every(SAnimImg* img, int count, int runs) {
        // One (phase, frame) sample is taken after each run, so the returned vector has runs
        // entries.
        std::vector<PhaseFrame> seen;
        for (int run = 0; run < runs; ++run) {
            Steps(count);
            seen.emplace_back(img->GetPhase(), img->GetFrame());
        }
        return seen;
    }
    // Steps until the image is in phase; how many it took (-1: not in 1000).
    int StepsUntil(SAnimImg* img, int phase) {
        // The count includes the step on which the phase is reached. The bound of 1000 keeps a
        // phase that never comes from looping forever.
        for (int count = 1; count <= 1000; ++count) {
            host.StepTimeline();
            if (img->GetPhase() == phase) return count;
        }
        return -1;
    }

    SHostWnd host;
};

TEST_F(AnimImgTest, AttributesAndSize) {
    SAnimImg* img = Find("img");
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(img->IsClass(QStringLiteral("window")));
    EXPECT_EQ(img->GetInterval(), 50);
    EXPECT_EQ(img->GetAutorun(), -1);
    // The size comes from one frame of in6, 24 x 20. empty has no skin, so 0 x 0. sized keeps its
    // width 40 and takes the height 20 from the skin.
    EXPECT_EQ(img->size(), QSize(24, 20));
    EXPECT_EQ(Find("empty")->GetInterval(), 0);
    EXPECT_EQ(Find("empty")->size(), QSize(0, 0));
    EXPECT_EQ(Find("sized")->size(), QSize(40, 20));
    // The attribute name is matched without case, and 0x14 is read as hex 20.
    EXPECT_TRUE(img->SetAttribute(QStringLiteral("INTERVAL"), QStringLiteral("0x14")));
    EXPECT_EQ(img->GetInterval(), 20);
}

TEST_F(AnimImgTest, HoverPlaysEveryFrameThenHoldsTheLast) {
    SAnimImg* img = Find("img");
    EXPECT_EQ(PixelAt(img, {5, 5}), SkinColor(kIn, 0));
    SendEnter(img);
    // Entering shows frame 0 at once, before any step.
    EXPECT_EQ(std::make_pair(img->GetPhase(), img->GetFrame()), PhaseFrame(1, 0));
    Steps(4);
    EXPECT_EQ(img->GetFrame(), 0);
    // Frames 1 to 5 come one per 5 steps; the sixth frame, 5, is then held.
    EXPECT_EQ(Every(img, 5, 7), (std::vector<PhaseFrame>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 5}, {1, 5}}));
    EXPECT_EQ(PixelAt(img, {5, 5}), SkinColor(kIn, 5));
}

TEST_F(AnimImgTest, LeavingWhileEnteringFinishesEnteringThenPlaysAniOut) {
    SAnimImg* img = Find("img");
    SendEnter(img);
    // 10 steps after entering the frame is 2. The leave does not cut the entry short: frames 3, 4
    // and 5 still play, then ani_out's four frames, then phase 0 keeps frame 3.
    Steps(10);
    SendLeave(img);
    EXPECT_EQ(Every(img, 5, 8),
              (std::vector<PhaseFrame>{{1, 3}, {1, 4}, {1, 5}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {0, 3}}));
    EXPECT_EQ(PixelAt(img, {5, 5}), SkinColor(kIn, 0)) << "repainted, it rests on ani_in's first frame";

    // A hover always starts over.
    SendEnter(img);
    EXPECT_EQ(std::make_pair(img->GetPhase(), img->GetFrame()), PhaseFrame(1, 0));
}

TEST_F(AnimImgTest, WithoutAniOutTheLastFrameStays) {
    SAnimImg* img = Find("no_out");
    SendEnter(img);
    Steps(30);
    SendLeave(img);
    // 100 steps is far beyond any frame interval, so the image has long settled on ani_in's last
    // frame.
    Steps(100);
    EXPECT_EQ(std::make_pair(img->GetPhase(), img->GetFrame()), PhaseFrame(1, 5));
    EXPECT_EQ(PixelAt(img, {5, 5}), SkinColor(kIn, 5));
}

TEST_F(AnimImgTest, IntervalZeroStepsEveryCall) {
    SAnimImg* img = Find("fast");
    SendEnter(img);
    // With interval 0 each step advances one frame, holding 5 after the sixth.
    EXPECT_EQ(Every(img, 1, 6), (std::vector<PhaseFrame>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 5}}));
}

TEST_F(AnimImgTest, AutorunPlaysAfterItsDelayAndAgainAfterEachPlay) {
    SAnimImg* img = Find("auto3");
    EXPECT_EQ(StepsUntil(img, SAnimImg::Phase_In), 300) << "3 s after creation";
    EXPECT_EQ(img->GetFrame(), 0);
    // Frames 0 to 5 at 5 steps each reach frame 5 after 25 steps, and the rest begins at step 30.
    EXPECT_EQ(StepsUntil(img, SAnimImg::Phase_Rest), 30) << "six frames, 50 ms apart";
    // The call that ends a play counts towards the next one.
    EXPECT_EQ(StepsUntil(img, SAnimImg::Phase_In), 299);
}

TEST_F(AnimImgTest, AutorunZeroPlaysOverAndOver) {
    SAnimImg* img = Find("auto0");
    std::vector<PhaseFrame> seen;
    for (int call = 1; call <= 62; ++call) {
        host.StepTimeline();
        // Sampling calls 1, 6, 11 and so on shows the play begin on the first call, restart at
        // frame 0 on call 31 and again on call 61, with no rest between.
        if (call % 5 == 1) seen.emplace_back(img->GetPhase(), img->GetFrame());
    }
    EXPECT_EQ(
        seen,
        (std::vector<PhaseFrame>{
            {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 0}}));
}

TEST_F(AnimImgTest, DestroyedImagesLeaveTheTimeline) {
    // The addresses are kept only to compare against the host's list after deletion; they are
    // never dereferenced.
    const ITimelineHandler* destroyed[] = {Find("img"), Find("auto0")};
    for (const ITimelineHandler* image : destroyed) ASSERT_TRUE(host.IsTimelineHandler(image));
    delete Find("img");
    delete Find("auto0");
    for (const ITimelineHandler* image : destroyed) EXPECT_FALSE(host.IsTimelineHandler(image));
    // A frame for a destroyed image would be a use after free (AddressSanitizer).
    Steps(3);
    EXPECT_TRUE(host.IsTimelineHandler(Find("fast"))) << "the others keep their frames";
}

}  // namespace
}  // namespace controls_test
