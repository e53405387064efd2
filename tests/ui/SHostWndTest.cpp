// Host windows and dialogs: building from a layout, the message handler
// order, posted messages from other threads, shared-value changes routed to a
// host, modal runs, the frame timeline, message filters and the caption drag.
#include "HostTestSupport.h"

#include "shape/ShapeType.h"
#include "ui/SApp.h"
#include "ui/SHostWnd.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace SOUI;
using hosttest::RecordingHost;

// The caption spans the top 30 px across the full 300 px width, so CaptionRect is (0,0,300,30).
// The panel's origin is (10,40) in host coordinates, so "btn" at the panel's (0,0) also maps
// there. "capbtn" covers x 260 to 300 inside the caption strip, which lets the drag test press
// inside the caption but on a control.
constexpr const char* kHostLayout = R"(<SOUI title="Test host" width="300" height="200" caption="0,0,-0,30">
  <root name="hostroot" colorBkgnd="#202020">
    <window name="panel" pos="10,40,-10,-10"><clickable name="btn" id="5" pos="0,0,@50,@20"/></window>
    <clickable name="capbtn" pos="-40,0,-0,30"/>
  </root>
</SOUI>)";

// Registers the window classes that the layouts in this file name, before any test builds a host
// from them.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        SApplication& app = *SApplication::getSingletonPtr();
        app.RegisterWindowClass<SWindow>();
        app.RegisterWindowClass<hosttest::Clickable>();
    }
};

TEST_F(HostTest, BuiltFromLayoutAndMessagesReachTheSubclassFirst) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    // A second CreateFromXml on the same host must fail. This also confirms that the first call's
    // state is what the rest of the test checks.
    EXPECT_FALSE(host.CreateFromXml(kHostLayout)) << "a host is created once";
    EXPECT_EQ(host.size(), QSize(300, 200));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Test host"));
    EXPECT_EQ(host.GetName(), QStringLiteral("hostroot")) << "the root's attributes apply to the host";
    EXPECT_EQ(host.CaptionRect(), QRect(0, 0, 300, 30));
    SWindow* button = host.FindChildByName(QStringLiteral("btn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mapTo(&host, QPoint(0, 0)), QPoint(10, 40));
    // After creation, only WM_CREATE has been recorded. Building the layout and applying
    // attributes send nothing else through the handler.
    EXPECT_EQ(host.Messages(), std::vector<unsigned>{WM_CREATE});

    int exits = 0;
    // Counts kEventExit firings, so the test can confirm that the later, real close fires it
    // exactly once.
    host.GetEventSet()->SubscribeEvent(kEventExit, [&](EventArgs*) { return ++exits, false; });
    // Makes the subclass claim WM_CLOSE. The test expects the subclass's 99 back and the host left
    // alive, which proves the subclass handler runs before the host's own.
    host.takes = [](unsigned message) { return message == WM_CLOSE; };
    EXPECT_EQ(host.SendMessage(WM_CLOSE), 99);
    EXPECT_FALSE(host.IsDestroyed()) << "the subclass kept WM_CLOSE from the host's handling";

    // Clearing the predicate lets the next WM_CLOSE fall through to the host's handling.
    host.takes = nullptr;
    host.SetProp(QStringLiteral("keylume.instance"), 1);
    ASSERT_EQ(SHostWnd::FindHostsByProp(QStringLiteral("keylume.instance")), std::vector<SHostWnd*>{&host});
    EXPECT_EQ(host.GetProp(QStringLiteral("keylume.instance")), 1);
    EXPECT_EQ(host.GetProp(QStringLiteral("other")), 0);
    host.show();
    // This close reaches the host. It returns 0, destroys and hides the host, fires exit once, and
    // drops the host from the property lookup.
    EXPECT_EQ(host.SendMessage(WM_CLOSE), 0);
    EXPECT_TRUE(host.IsDestroyed());
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(exits, 1);
    // Trace of the record: WM_CREATE from creation, WM_CLOSE taken by the subclass, WM_CLOSE
    // handled by the host, then WM_DESTROY from that close.
    EXPECT_EQ(host.Messages(), (std::vector<unsigned>{WM_CREATE, WM_CLOSE, WM_CLOSE, WM_DESTROY}));
    EXPECT_TRUE(SHostWnd::FindHostsByProp(QStringLiteral("keylume.instance")).empty());

    // Posting to a destroyed host fails. The send below must also leave the record at its four
    // entries.
    EXPECT_FALSE(host.PostMessage(WM_USER + 1));
    host.SendMessage(WM_USER + 1);
    EXPECT_EQ(host.seen.size(), 4u) << "a destroyed host takes no messages";
}

TEST_F(HostTest, CreatesFromANamedLayoutResource) {
    // Registers the layout under type "layout" and name "XML_TEST". The host names it
    // "LAYOUT:xml_test", and the test expects that lookup to find it.
    hosttest::TempResources resources({{{"layout", "XML_TEST"}, kHostLayout}});
    SHostWnd host(QStringLiteral("LAYOUT:xml_test"));
    ASSERT_TRUE(host.Create());
    EXPECT_NE(host.FindChildByID(5), nullptr);

    SHostWnd missing(QStringLiteral("LAYOUT:nothing"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.Create());
    // A missing layout makes Create fail and prints exactly this one line to stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "keylume: cannot load LAYOUT:nothing: not in uires.idx\n");
    // A host that was never created refuses posted messages.
    EXPECT_FALSE(missing.PostMessage(WM_USER));
}

TEST_F(HostTest, SystemCommandsAndShowCommands) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    // The first call returns false because the host was hidden. The hide below returns true
    // because the host was shown, so the result reports the earlier visibility.
    EXPECT_FALSE(host.ShowWindow(SW_SHOWNORMAL));
    EXPECT_TRUE(host.IsWindowVisible());
    host.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(host.IsIconic());
    host.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(host.IsIconic());
    host.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    EXPECT_TRUE(host.isMaximized());
    EXPECT_TRUE(host.ShowWindow(SW_HIDE));
    EXPECT_FALSE(host.IsWindowVisible());
    host.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_TRUE(host.IsDestroyed()) << "SC_CLOSE closes through WM_CLOSE";
    // The four system commands are recorded as WM_SYSCOMMAND. SC_CLOSE then adds WM_CLOSE and
    // WM_DESTROY, as a plain close does.
    EXPECT_EQ(host.Messages(), (std::vector<unsigned>{WM_CREATE, WM_SYSCOMMAND, WM_SYSCOMMAND, WM_SYSCOMMAND,
                                                      WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

TEST_F(HostTest, DestroyingTheMainWindowEndsTheLoopWithOne) {
    SApplication& app = *SApplication::getSingletonPtr();
    RecordingHost dialogLike;
    ASSERT_TRUE(dialogLike.CreateFromXml(kHostLayout));
    dialogLike.DestroyWindow();
    // Queues Quit(3) for when the loop starts. Getting 3 back shows that destroying a host without
    // quit-on-destroy did not end the loop itself.
    QTimer::singleShot(0, [&] { app.Quit(3); });
    EXPECT_EQ(app.Run(), 3) << "a host without quit on destroy leaves the loop running";

    RecordingHost mainWindow;
    ASSERT_TRUE(mainWindow.CreateFromXml(kHostLayout));
    mainWindow.SetQuitOnDestroy(true);
    mainWindow.DestroyWindow();
    // No quit is queued here. Run returns 1 at once because the quit-on-destroy host was already
    // destroyed before the loop started.
    EXPECT_EQ(app.Run(), 1) << "destroyed before the loop runs: the loop ends at once";
}

TEST_F(HostTest, PostedMessagesArriveOnTheUiThreadInOrder) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    constexpr uintptr_t kCount = 200;
    std::thread poster([&] {
        // The lParam is the negated index, so the check below also confirms that negative values
        // keep their sign through the queue.
        for (uintptr_t i = 0; i < kCount; ++i) EXPECT_TRUE(host.PostMessage(WM_USER + 7, i, -static_cast<intptr_t>(i)));
    });
    poster.join();
    // After the poster thread joins, only WM_CREATE is recorded. Posted messages wait for the
    // event loop.
    EXPECT_EQ(host.seen.size(), 1u) << "nothing arrives before the loop runs";
    // Pumps events until all 200 posts plus WM_CREATE are recorded. PumpUntil returns false if
    // that never happens.
    ASSERT_TRUE(uitest::PumpUntil([&] { return host.seen.size() == kCount + 1; }));
    for (uintptr_t i = 0; i < kCount; ++i) {
        // Index i+1 skips the WM_CREATE at slot 0. Every post must arrive in posting order and be
        // handled on this test thread.
        const RecordingHost::Seen& seen = host.seen[i + 1];
        EXPECT_EQ(seen.message, WM_USER + 7);
        EXPECT_EQ(seen.wParam, i);
        EXPECT_EQ(seen.lParam, -static_cast<intptr_t>(i));
        EXPECT_EQ(seen.thread, std::this_thread::get_id());
    }
}

// Counts its live instances, so that a record that is never freed shows.
struct Tracked {
    // The counter is atomic because records can be created or freed on the device thread as well
    // as the UI thread.
    static inline std::atomic<int> live{0};
    int value = 0;
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    // Copies count as live instances too. Assignment leaves the count unchanged because it creates
    // no object.
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    bool operator==(const Tracked& other) const { return value == other.value; }
};

// Serves as the page key for routing and as the listener owner, and collects each listener call
// with its value and thread.
struct RoutedPage {
    std::vector<std::pair<int, std::thread::id>> calls;
};

TEST_F(HostTest, RoutedChangeIsAppliedOnTheUiThreadWhenTheLoopRuns) {
    InstallShapeMessagePoster();
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    RoutedPage page;
    // uiMember and deviceMember share all template parameters. The test expects a value set on
    // deviceMember to show up in uiMember only after the routed message is handled.
    ShapeType<int, 4242, 1, 1> uiMember;
    ShapeType<int, 4242, 1, 1> deviceMember;
    // Routes changes for this page to the host's window. The route is cleared at the end, before
    // page leaves scope.
    RouteChangesToWindow(&page, host.GetHwnd());
    uiMember.SetListener(
        &page,
        [&](int32_t, const int* data, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
            page.calls.emplace_back(data[0], std::this_thread::get_id());
        },
        false);

    // The change is made from another thread. After it is delivered, it must still wait in the
    // host's queue until the loop runs.
    std::thread device([&] { deviceMember.SetCurrent(7, 0, true, false); });
    device.join();
    WaitUntilChangesDelivered();
    EXPECT_EQ(uiMember.Current(), 0) << "the change waits in the host's queue";
    EXPECT_TRUE(page.calls.empty());

    ASSERT_TRUE(uitest::PumpUntil([&] { return !page.calls.empty(); }));
    EXPECT_EQ(uiMember.Current(), 7);
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0], std::make_pair(7, std::this_thread::get_id()));
    // The routed change reaches the host as exactly one kShapeChangeMessage after WM_CREATE.
    EXPECT_EQ(host.Messages(), (std::vector<unsigned>{WM_CREATE, kShapeChangeMessage}));
    RouteChangesToWindow(&page, nullptr);
}

TEST_F(HostTest, ChangesForAHostThatIsGoneAreFreed) {
    InstallShapeMessagePoster();
    enum class Ending { DestroyWindow, DeleteHost };
    // Runs the same scenario twice, once ending the host's window and once deleting the host
    // object. A queued record must be freed either way.
    for (const Ending ending : {Ending::DestroyWindow, Ending::DeleteHost}) {
        SCOPED_TRACE(static_cast<int>(ending));
        auto host = std::make_unique<RecordingHost>();
        ASSERT_TRUE(host->CreateFromXml(kHostLayout));
        RoutedPage page;
        ShapeType<Tracked, 4243, 1, 1> uiMember;
        ShapeType<Tracked, 4243, 1, 1> deviceMember;
        RouteChangesToWindow(&page, host->GetHwnd());
        int calls = 0;
        uiMember.SetListener(
            &page, [&](int32_t, const Tracked*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) { ++calls; }, false);
        // Snapshot of live Tracked objects before the change, so any extra count afterwards
        // belongs to the queued record.
        const int members = Tracked::live;

        deviceMember.SetCurrent(Tracked(5), 0, true, false);
        WaitUntilChangesDelivered();
        EXPECT_GT(Tracked::live, members) << "the record waits in the host's queue";
        if (ending == Ending::DestroyWindow)
            host->DestroyWindow();
        else
            host.reset();
        // Lets any deferred freeing run before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(Tracked::live, members) << "the dropped record was freed";
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(uiMember.Current().value, 0);

        // A change made after the host is gone must be freed at once. The listener must never run
        // and uiMember must keep its default 0.
        deviceMember.SetCurrent(Tracked(6), 0, true, false);
        WaitUntilChangesDelivered();
        EXPECT_EQ(Tracked::live, members) << "a record the host refuses is freed at once";
        RouteChangesToWindow(&page, nullptr);
    }
}

// The dialog builds from kHostLayout under the given owner. Its handler runs onInit on
// WM_INITDIALOG. On WM_USER+1 it records whether the dialog was shown and running modally, then
// ends with wParam as the result code.
class TestDialog : public SHostDialog {
public:
    std::function<void(TestDialog&)> onInit;
    bool wasShown = false;

protected:
    bool CreateDialogWindow(QWidget* owner) override { return CreateFromXml(kHostLayout, owner); }
    intptr_t OnMessage(unsigned message, uintptr_t wParam, intptr_t, bool& handled) override {
        if (message == WM_INITDIALOG && onInit) onInit(*this);
        if (message == WM_USER + 1) {
            wasShown = isVisible() && IsModalRunning();
            EndDialog(static_cast<int>(wParam));
            handled = true;
        }
        // Returns 0 for every message, and marks only WM_USER+1 as handled.
        return 0;
    }
};

TEST_F(HostTest, ModalDialogReturnsTheCodeGivenToEndDialog) {
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> onInit;
        std::function<void(SHostDialog&)> whenOpen;
        int result;
        bool shown;
    };
    // "posted end" posts from init, so the end arrives once the modal run is shown, giving 42 and
    // shown true. Both close cases come from the opened hook and give IDCANCEL. "ended in init"
    // gives 7 and never reaches the hook.
    const std::vector<Case> cases = {
        {"posted end", [](TestDialog& d) { d.PostMessage(WM_USER + 1, 42); }, nullptr, 42, true},
        {"close", nullptr, [](SHostDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL, false},
        {"system close", nullptr, [](SHostDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL, false},
        {"ended in init", [](TestDialog& d) { d.EndDialog(7); }, nullptr, 7, false},
    };
    RecordingHost owner;
    ASSERT_TRUE(owner.CreateFromXml(kHostLayout));
    owner.show();
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        TestDialog dialog;
        dialog.onInit = one.onInit;
        int opened = 0;
        // The opened hook is static. It is reset right after each run so that later cases and
        // tests do not call into this frame.
        SHostDialog::SetOpenedHook([&](SHostDialog& open) {
            ++opened;
            if (one.whenOpen) one.whenOpen(open);
        });
        EXPECT_EQ(dialog.DoModal(&owner), one.result);
        SHostDialog::SetOpenedHook(nullptr);
        EXPECT_EQ(dialog.wasShown, one.shown);
        EXPECT_EQ(opened, one.whenOpen ? 1 : 0) << "the hook sees dialogs still open";
        EXPECT_TRUE(dialog.IsDestroyed());
        EXPECT_FALSE(dialog.isVisible());
        // A dialog that has finished cannot run again, and DoModal returns -1.
        EXPECT_EQ(dialog.DoModal(&owner), -1) << "one run per dialog";
    }
    EXPECT_FALSE(owner.IsDestroyed()) << "a dialog's end leaves its owner";
}

struct FrameCounter : ITimelineHandler {
    int frames = 0;
    std::function<void()> onFrame;
    void OnNextFrame() override {
        ++frames;
        if (onFrame) onFrame();
    }
};

TEST_F(HostTest, TimelineCallsEveryHandlerEachFrameAndSurvivesUnregistering) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    FrameCounter first, second, third;
    host.RegisterTimelineHandler(&first);
    host.RegisterTimelineHandler(&second);
    host.RegisterTimelineHandler(&third);
    // Registering third twice must not double its calls, so all three counters read 2 after two
    // steps.
    host.RegisterTimelineHandler(&third);
    host.StepTimeline();
    host.StepTimeline();
    EXPECT_EQ(std::vector<int>({first.frames, second.frames, third.frames}), std::vector<int>({2, 2, 2}));

    // During a step, first removes itself and second.
    first.onFrame = [&] {
        host.UnregisterTimelineHandler(&first);
        host.UnregisterTimelineHandler(&second);
    };
    host.StepTimeline();
    host.StepTimeline();
    // Trace: in step three, first reaches 3 and removes both handlers, second is skipped and stays
    // 2, and third reaches 3. In step four, only third runs and reaches 4.
    EXPECT_EQ(std::vector<int>({first.frames, second.frames, third.frames}), std::vector<int>({3, 2, 4}));

    host.show();
    const int before = third.frames;
    // Once shown, the host's own timer steps the timeline without StepTimeline calls.
    EXPECT_TRUE(uitest::PumpUntil([&] { return third.frames >= before + 3; })) << "the timer runs while shown";
    host.hide();
    // first and second are already removed. Removing third leaves the host holding no pointer to
    // any counter once the counters are destroyed, since they go before host.
    host.UnregisterTimelineHandler(&third);
}

// Records each filtered message id with its point, which lets the test check host-relative
// coordinates.
struct FilterRecorder : IMessageFilter {
    std::vector<std::pair<unsigned, QPoint>> seen;
    void PreTranslateMessage(const SMessage& message) override { seen.emplace_back(message.message, message.pt); }
};

TEST_F(HostTest, MessageFiltersSeeMouseInputInHostCoordinatesWithoutTakingIt) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    host.show();
    SWindow* button = host.FindChildByName(QStringLiteral("btn"));
    SWindow* panel = host.FindChildByName(QStringLiteral("panel"));
    ASSERT_TRUE(button && panel);
    int commands = 0;
    // The handler returns true and counts commands, confirming that the filter only watches input
    // and takes nothing.
    button->GetEventSet()->SubscribeEvent(kEventCommand, [&](EventArgs*) { return ++commands, true; });
    FilterRecorder filter;
    host.AddMessageFilter(&filter);

    uitest::Click(button, QPoint(3, 4));
    uitest::SendMouse(button, QEvent::MouseMove, QPoint(5, 5));
    uitest::Click(panel, QPoint(1, 1), Qt::RightButton);
    uitest::SendLeave(&host);
    EXPECT_EQ(commands, 1) << "the control still got its click";
    // The button and panel both sit at (10,40) in the host. So the button's (3,4) becomes (13,44),
    // the move at (5,5) becomes (15,45), and the panel's (1,1) becomes (11,41).
    const std::vector<std::pair<unsigned, QPoint>> expected = {
        {WM_LBUTTONDOWN, {13, 44}}, {WM_LBUTTONUP, {13, 44}}, {WM_MOUSEMOVE, {15, 45}},
        {WM_RBUTTONDOWN, {11, 41}}, {WM_RBUTTONUP, {11, 41}},
    };
    // The extra entry is the WM_MOUSELEAVE from SendLeave, which is checked last.
    ASSERT_EQ(filter.seen.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), filter.seen.begin()))
        << "each action once, though the move went on from the button to its parents";
    EXPECT_EQ(filter.seen.back().first, static_cast<unsigned>(WM_MOUSELEAVE));

    host.RemoveMessageFilter(&filter);
    uitest::Click(button, QPoint(2, 2));
    // After removal, a new click adds nothing to the filter's record.
    EXPECT_EQ(filter.seen.size(), expected.size() + 1);
}

TEST_F(HostTest, DraggingTheCaptionMovesTheWindowButNotFromAControl) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    host.move(100, 100);
    host.show();
    SWindow* captionButton = host.FindChildByName(QStringLiteral("capbtn"));
    ASSERT_NE(captionButton, nullptr);

    const auto drag = [&](QWidget* on, QPoint from) {
        uitest::SendMouse(on, QEvent::MouseButtonPress, from);
        uitest::SendMouse(on, QEvent::MouseMove, from + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        uitest::SendMouse(on, QEvent::MouseButtonRelease, from + QPoint(30, 20));
    };
    // (5,5) on capbtn lies inside the caption but on a control, so the window must stay at
    // (100,100).
    drag(captionButton, QPoint(5, 5));
    EXPECT_EQ(host.pos(), QPoint(100, 100));
    // y 60 is below the 30 px caption, so nothing moves.
    drag(&host, QPoint(50, 60));
    EXPECT_EQ(host.pos(), QPoint(100, 100)) << "below the caption";
    // Starting inside the caption, the 30 by 20 drag moves the window from (100,100) to (130,120).
    drag(&host, QPoint(50, 10));
    EXPECT_EQ(host.pos(), QPoint(130, 120));
}

}  // namespace

namespace {

TEST_F(HostTest, ShownTipFollowsTheTipOfTheControlUnderTheMouse) {
    RecordingHost host;
    ASSERT_TRUE(host.CreateFromXml(kHostLayout));
    host.show();
    SWindow* button = host.FindChildByName(QStringLiteral("btn"));
    ASSERT_NE(button, nullptr);
    button->SetToolTipText(QStringLiteral("Esc"));
    // A tooltip help event over the button shows its current tip text.
    QHelpEvent hover(QEvent::ToolTip, QPoint(3, 3), button->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(button, &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Esc"));

    button->SetToolTipText(QStringLiteral("F1"));
    // While the tip is shown, a mouse move refreshes it to the control's new text without a new
    // help event.
    uitest::SendMouse(button, QEvent::MouseMove, QPoint(30, 3));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("F1"));
    button->SetToolTipText(QString());
    uitest::SendMouse(button, QEvent::MouseMove, QPoint(40, 3));
    // With the tip text cleared, the next move hides the tip. The test pumps events until it is
    // gone.
    EXPECT_TRUE(uitest::PumpUntil([] { return !QToolTip::isVisible(); })) << "no tip: the tip goes";
}

}  // namespace
