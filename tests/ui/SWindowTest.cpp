// The toolkit's windows built from a small layout: attributes by name, ids
// from the named control table, find-child with class checks, events that
// reach subscribers and then the host, and skins drawn by state.
#include "ui/SApp.h"
#include "ui/SSkin.h"
#include "ui/SWindow.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using namespace SOUI;

// Host at the top of the tree: it records the id of each event that reaches it and returns
// consume, so a test sees whether an event got past the subscribers.
class HostRoot : public SWindow {
public:
    bool OnHostEvent(EventArgs* args) override {
        seen.push_back(args->GetID());
        return consume;
    }
    std::vector<int> seen;
    bool consume = false;
};

class Clickable : public SWindow {
    // The name "clickable" is the layout tag for btn_more and the class that the failed
    // class-checked searches print.
    SOUI_CLASS_NAME(Clickable, SWindow, "clickable")

protected:
    void OnClick() override {
        EventCmd command(this);
        FireEvent(command);
    }
};

// Root is 200 by 100; pos gives left, top, right, bottom, where a negative or -0 value counts in
// from the parent's far edge and @ gives a size. deep uses upper-case NAME and ID, and mystery is
// a class never registered.
constexpr const char* kLayout = R"(<root>
  <window name="panel" pos="10,10,-10,-10" colorBkgnd="#102030">
    <clickable name="btn_more" pos="0,0,@40,@20" text="More"/>
    <window name="inner" pos="0,30,-0,-0"><window NAME="deep" ID="7" size="5,5"/></window>
  </window>
  <mystery name="unknown"/>
</root>)";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        app.RegisterWindowClass<SWindow>();
        app.RegisterWindowClass<Clickable>();
        // btn_more has no id in the layout, so its id 65537 comes from this table.
        app.InitIdNames({{"btn_more", 65537}, {"_name_start", 65535}});
        pugi::xml_document layout;
        ASSERT_TRUE(layout.load_string(kLayout));
        root.resize(200, 100);
        // Capturing stderr during creation lets the first test check that the unregistered mystery
        // class was reported.
        testing::internal::CaptureStderr();
        root.CreateChildren(layout.document_element());
        created = testing::internal::GetCapturedStderr();
    }
    HostRoot root;
    std::string created;
};

TEST_F(WindowTest, LayoutPlacesNamesAndFindsWithClassChecks) {
    SWindow* panel = root.FindChildByName(QStringLiteral("panel"));
    ASSERT_NE(panel, nullptr);
    // 200 minus 10 on each side gives 180 wide, and 100 minus 10 on each side gives 80 high.
    EXPECT_EQ(panel->geometry(), QRect(10, 10, 180, 80));
    Clickable* more = root.FindChildByID2<Clickable>(65537);
    ASSERT_NE(more, nullptr) << "the id comes from the named control table";
    EXPECT_EQ(more->geometry(), QRect(0, 0, 40, 20));
    // A Clickable also passes the check for its base class, spelled here in upper case.
    EXPECT_TRUE(more->IsClass(QStringLiteral("WINDOW")));
    EXPECT_EQ(root.FindChildByID(7)->GetName(), QStringLiteral("deep"));
    // Inside panel's 180 by 80, a top of 30 and a bottom of -0 leave 80 minus 30, so the result is
    // 50 high and the full 180 wide.
    EXPECT_EQ(root.FindChildByName(QStringLiteral("inner"))->geometry(), QRect(0, 30, 180, 50));
    // deep is three levels down (panel, inner, deep), so a search limited to two levels stops
    // short.
    EXPECT_EQ(root.FindChildByName(QStringLiteral("deep"), 2), nullptr) << "two levels do not reach it";
    EXPECT_NE(created.find("\"mystery\""), std::string::npos);
    EXPECT_NE(root.FindChildByName(QStringLiteral("unknown")), nullptr);

    testing::internal::CaptureStderr();
    // panel exists but is a plain SWindow, so the class check fails and prints its reason; a
    // search given no limit prints -1 levels.
    EXPECT_EQ(root.FindChildByName2<Clickable>(QStringLiteral("panel"), 3), nullptr);
    EXPECT_EQ(root.FindChildByID2<Clickable>(99), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "FindChildByName2 Failed, no window of class [clickable] with name of [panel] was found within [3] "
              "levels\n"
              "FindChildByID2 Failed, no window of class [clickable] with id of [99] was found within [-1] levels\n");
}

TEST_F(WindowTest, EventsReachSubscribersThenTheHost) {
    Clickable* more = root.FindChildByName2<Clickable>(QStringLiteral("btn_more"));
    ASSERT_NE(more, nullptr);
    std::vector<QString> order;
    more->GetEventSet()->SubscribeEvent(QStringLiteral("on_command"), [&](EventArgs* args) {
        order.push_back(args->nameFrom);
        return false;
    });
    EventCmd command(more);
    EXPECT_FALSE(more->FireEvent(command));
    EXPECT_EQ(order, std::vector<QString>{QStringLiteral("btn_more")});
    ASSERT_EQ(root.seen.size(), 1u);
    EXPECT_EQ(root.seen[0], kEventCommand);

    // A handler that returns true consumes the event, and the token lets the subscription be
    // removed afterwards.
    const int token = more->GetEventSet()->SubscribeEvent(kEventCommand, [](EventArgs*) { return true; });
    EventCmd consumed(more);
    EXPECT_TRUE(more->FireEvent(consumed));
    EXPECT_EQ(root.seen.size(), 1u) << "a consumed event does not reach the host";
    more->GetEventSet()->UnsubscribeEvent(token);
    // An event name the set does not know gives 0 in place of a token.
    EXPECT_EQ(more->GetEventSet()->SubscribeEvent(QStringLiteral("on_nothing"), [](EventArgs*) { return true; }), 0);

    std::vector<std::pair<uint32_t, uint32_t>> states;
    more->GetEventSet()->SubscribeEvent(kEventStateChanged, [&](EventArgs* args) {
        auto* changed = static_cast<EventSwndStateChanged*>(args);
        states.emplace_back(changed->dwOldState, changed->dwNewState);
        return true;
    });
    // The second SetCheck(true) leaves the state as it is and reports nothing, so states holds one
    // pair per real change.
    more->SetCheck(true);
    more->SetCheck(true);
    more->SetCheck(false);
    EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{0, WndState_Check}, {WndState_Check, 0}}));
}

TEST(SkinTest, StatesDrawTheirFrameAndCopyOrCombines) {
    // Three 4 by 2 frames side by side: state s fills x from 4s to 4s+3.
    QImage strip(12, 2, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    const QColor frames[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int state = 0; state < 3; ++state)
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 2; ++y) strip.setPixelColor(state * 4 + x, y, frames[state]);
    SSkinImgList skin(strip, 3, false);
    EXPECT_EQ(skin.GetSkinSize(), QSize(4, 2));
    for (int state = 0; state < 3; ++state) EXPECT_EQ(skin.RenderState(state).pixelColor(1, 1), frames[state]);
    EXPECT_EQ(skin.RenderState(7).pixelColor(0, 0), frames[2]) << "a state beyond the last draws the last";

    QImage target(4, 2, QImage::Format_ARGB32_Premultiplied);
    target.fill(QColor(0x10, 0x20, 0x00));
    QPainter painter(&target);
    // The pixels combine bit by bit: target 0x10, 0x20, 0x00 with the blue frame 0x00, 0x00, 0xFF
    // gives 0x10, 0x20, 0xFF.
    CopyOr(painter, QRect(0, 0, 4, 2), skin.RenderState(2), QRect(0, 0, 4, 2));
    painter.end();
    EXPECT_EQ(target.pixelColor(2, 1), QColor(0x10, 0x20, 0xFF));
}

TEST(ApplicationTest, StringsColoursAndTranslation) {
    SApplication& app = *SApplication::getSingletonPtr();
    EXPECT_EQ(app.ParseColor(QStringLiteral("#11223344")), QColor(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(app.ParseColor(QStringLiteral("rgb(1,2,3)")), QColor(1, 2, 3));
    EXPECT_FALSE(app.ParseColor(QStringLiteral("nonsense")).isValid());
    // The packed form keeps red in the low byte and alpha in the high one: 0x70996633 is alpha
    // 0x70, blue 0x99, green 0x66, red 0x33.
    EXPECT_EQ(ColorFromRgba(0xFF0000FFu), QColor(255, 0, 0, 255));
    EXPECT_EQ(RgbaFromColor(QColor(0x33, 0x66, 0x99, 0x70)), 0x70996633u);

    pugi::xml_document language;
    ASSERT_TRUE(language.load_string("<Language name='cn'><context><message><source>Connected</source>"
                                     "<translation>已连接</translation></message></context></Language>"));
    ASSERT_TRUE(app.InstallTranslation(language.document_element()));
    SWindow text;
    text.SetWindowText(QStringLiteral("Connected"));
    // Without the flag the text is translated as it is read, so removing the translation later
    // changes what the same window shows without its text being set again.
    EXPECT_EQ(text.GetWindowText(), QStringLiteral("已连接"));
    EXPECT_EQ(text.GetWindowText(true), QStringLiteral("Connected"));
    SWindow data;
    ASSERT_TRUE(data.SetAttribute(QStringLiteral("Translate"), QStringLiteral("0")));
    data.SetWindowText(QStringLiteral("Connected"));
    EXPECT_EQ(data.GetWindowText(), QStringLiteral("Connected")) << "a window showing data is not translated";
    app.RemoveTranslation();
    EXPECT_EQ(text.GetWindowText(), QStringLiteral("Connected"));
}

}  // namespace
