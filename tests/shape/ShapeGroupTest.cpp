// Groups and delivery: joining, the flag sets, routed and unrouted delivery,
// members that go away while changes for them are queued or posted.
#include "shape/ShapeType.h"
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a fake window thread whose poster is installed first. TearDown settles all
// pending work before removing the poster, so nothing is posted after the fixture stops accepting
// messages.
class ShapeGroupTest : public ::testing::Test {
protected:
    void SetUp() override { window_.InstallPoster(); }
    void TearDown() override {
        Settle();
        SetWindowMessagePoster(nullptr);
    }
    // Waits, drains the window's messages, then waits again. Work produced while handling window
    // messages is therefore also finished before a test checks results.
    void Settle() {
        WaitUntilChangesDelivered();
        window_.Drain();
        WaitUntilChangesDelivered();
    }

    FakeWindowThread window_;
};

// A gate that holds the delivery thread inside a listener until opened.
class DeliveryGate {
public:
    // The listener signals entry, then blocks on the shared future until Open is called. Any
    // change queued behind it therefore waits.
    DeliveryGate() {
        value_.SetListener(this, [this](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
            entered_.set_value();
            opened_.wait();
        }, false);
    }
    // Returns once the delivery thread waits in the gate.
    void Close() {
        // Mode 0 sends the owner call through the delivery thread, so returning from the wait
        // means that thread is parked inside the listener.
        value_.NotifyOwner(0, 0);
        entered_.get_future().wait();
    }
    // A promise can be fulfilled once, so each gate opens only once.
    void Open() { release_.set_value(); }

private:
    ShapeType<int, 77, 1, 1> value_;
    std::promise<void> entered_;
    std::promise<void> release_;
    // Members initialise in declaration order and release_ is declared first, so its future exists
    // before opened_ takes it. The future is shared so the listener can wait on a copy.
    std::shared_future<void> opened_ = release_.get_future().share();
};

// An element whose copy can be held: the next copy from one chosen element,
// or into one, waits until released. So a value can be made to join its group
// while a change is on its way to the first member.
struct SlowCopy;

// All state is static and guarded by lock_. Arm picks one source or target address. The first
// matching copy blocks inside Pass, WaitUntilHeld lets the test wait for that moment, and Release
// lets the copy continue.
class CopyPause {
public:
    static void Arm(const SlowCopy* from, const SlowCopy* into) {
        std::lock_guard guard(lock_);
        from_ = from;
        into_ = into;
        armed_ = true;
        // Clearing both flags lets every Arm start a fresh pause. Pass clears armed_, so each
        // arming holds at most one copy.
        held_ = released_ = false;
    }
    static void WaitUntilHeld() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [] { return held_; });
    }
    static void Release() {
        {
            std::lock_guard guard(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }
    static void Pass(const SlowCopy* from, const SlowCopy* into) {
        std::unique_lock guard(lock_);
        // Pass always receives real addresses, so a null argument to Arm matches nothing and arms
        // only the other side.
        if (!armed_ || (from != from_ && into != into_)) return;
        armed_ = false;
        held_ = true;
        changed_.notify_all();
        // condition_variable_any releases lock_ while waiting, which lets Release take it and set
        // released_.
        changed_.wait(guard, [] { return released_; });
    }

private:
    static inline ShapeLock lock_;
    static inline std::condition_variable_any changed_;
    static inline const SlowCopy* from_ = nullptr;
    static inline const SlowCopy* into_ = nullptr;
    static inline bool armed_ = false;
    static inline bool held_ = false;
    static inline bool released_ = false;
};

struct SlowCopy {
    int value = 0;
    SlowCopy() = default;
    explicit SlowCopy(int v) : value(v) {}
    // Both the copy constructor and copy assignment pass through the pause, so both a joining
    // value's copy and a delivery's write can be held.
    SlowCopy(const SlowCopy& other) : value(other.value) { CopyPause::Pass(&other, this); }
    SlowCopy& operator=(const SlowCopy& other) {
        CopyPause::Pass(&other, this);
        value = other.value;
        return *this;
    }
    friend bool operator==(const SlowCopy& a, const SlowCopy& b) { return a.value == b.value; }
};

// Three interleavings of a new value joining channel 54 while a change to 1 is delivered. In every
// one, the joined value must end at 1, and the first member too if it still exists.
TEST_F(ShapeGroupTest, AValueThatJoinsDuringADeliveryEndsEqualToItsGroup) {
    enum class Order { CopyBeforeDelivery, DeliveryBeforeCopy, FirstMemberLeavesDuringCopy };
    const std::pair<Order, const char*> orders[] = {
        {Order::CopyBeforeDelivery, "the new value copies the first member before the change reaches it"},
        {Order::DeliveryBeforeCopy, "the change reaches the first member before the new value copies it"},
        {Order::FirstMemberLeavesDuringCopy, "the first member goes away while the new value copies it"},
    };
    for (const auto& [order, description] : orders) {
        SCOPED_TRACE(description);
        using Slow = ShapeType<SlowCopy, 54, 1, 1>;
        auto first = std::make_unique<Slow>();
        Slow source;
        std::unique_ptr<Slow> joined;
        auto join = [&] { return std::thread([&] { joined = std::make_unique<Slow>(); }); };
        std::thread joining, leaving;
        if (order == Order::DeliveryBeforeCopy) {
            // Arms on the first member's element as the target, so the delivery's write into that
            // member is held before the new value is created.
            CopyPause::Arm(nullptr, first->Data());
            source.SetCurrent(SlowCopy{1}, 0, false, false);
            CopyPause::WaitUntilHeld();  // the delivery is writing the first member
            joining = join();
        } else {
            // Arms on the first member's element as the source, so the joining constructor's copy
            // is held. The change is sent, and the first member may be destroyed while that copy
            // waits.
            CopyPause::Arm(first->Data(), nullptr);
            joining = join();
            CopyPause::WaitUntilHeld();  // the new value is copying the first member's 0
            if (order == Order::FirstMemberLeavesDuringCopy) leaving = std::thread([&] { first.reset(); });
            source.SetCurrent(SlowCopy{1}, 0, false, false);
        }
        // Lets the other side take the change off the queue, leave, or reach the
        // first member's lock, before the held copy goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CopyPause::Release();
        joining.join();
        if (leaving.joinable()) leaving.join();
        // After the held copy finishes, all queued changes must be delivered before the joined
        // value is checked.
        WaitUntilChangesDelivered();
        EXPECT_EQ(joined->Current().value, 1);
        if (first) {
            EXPECT_EQ(first->Current().value, 1);
        }
    }
}

// The second value of channel 40 takes the first member's elements {1, 2, 3} but keeps selection
// 0. For named values, the test expects one built with false to take the group's 7. A later one
// built with true keeps its own 3.
TEST_F(ShapeGroupTest, JoiningCopiesTheFirstMemberButNotItsSelection) {
    using Ints = ShapeType<int, 40, 3, 1>;
    Ints first;
    const int content[] = {1, 2, 3};
    first.Assign(content, 3, false);
    first.GetSelection().index = 2;
    Ints second;
    EXPECT_TRUE(second.Equals(content, 3));
    EXPECT_EQ(second.SelectionIndex(), 0u);

    using Named = ShapeType<int, -1, 1, 0>;
    Named device("test.join.named", 7, true);
    Named page("test.join.named", 1, false);
    Named ownerAgain("test.join.named", 3, true);
    EXPECT_EQ(page.Current(), 7);
    EXPECT_EQ(ownerAgain.Current(), 3);
    EXPECT_EQ(device.Channel(), 0);
    EXPECT_STREQ(device.Name(), "test.join.named");
}

// The table traces the flag bits. 1 calls the source's own listener. 4 alone calls the peer
// without copying. 6 copies and calls only a peer that differed. 14 and 15 call the peer even when
// it was already equal.
TEST_F(ShapeGroupTest, FlagSetsDecideWhoCopiesAndWhoIsCalled) {
    struct Case {
        uint32_t flags;
        bool peerAlreadyEqual;
        bool sourceCalled;
        bool peerCalled;
        bool peerTakesContent;
    };
    const Case cases[] = {
        {1, false, true, false, false},  {4, false, false, true, false}, {6, false, false, true, true},
        {6, true, false, false, true},   {7, false, true, true, true},   {7, true, true, false, true},
        {14, true, false, true, true},   {15, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + (c.peerAlreadyEqual ? ", peer equal" : ""));
        using Ints = ShapeType<int, 41, 2, 1>;
        Ints source, peer;
        Recorder<int> sourceCalls, peerCalls;
        sourceCalls.Listen(source);
        peerCalls.Listen(peer);
        source.At(1) = 5;
        if (c.peerAlreadyEqual) peer.At(1) = 5;
        source.Notify(11, c.flags);
        WaitUntilChangesDelivered();
        EXPECT_EQ(sourceCalls.Size(), c.sourceCalled ? 1u : 0u);
        EXPECT_EQ(peerCalls.Size(), c.peerCalled ? 1u : 0u);
        // A peer that already held 5 shows 5 whether or not content was copied.
        EXPECT_EQ(peer.At(1), c.peerTakesContent || c.peerAlreadyEqual ? 5 : 0);
        // Each peer call carries the source's content {0, 5}, the tag 11, and runs on a thread
        // other than the test's.
        for (const auto& call : peerCalls.Calls()) {
            EXPECT_EQ(call.data, (std::vector<int>{0, 5}));
            EXPECT_EQ(call.tag, 11);
            EXPECT_NE(call.thread, std::this_thread::get_id());
        }
    }
}

// The peer's first call reports its own earlier count 2. Its second reports count 4 with selection
// moving from 0 to 3, and the peer's selection itself ends at 3.
TEST_F(ShapeGroupTest, PeersSeeTheirOwnPreviousCountAndSelection) {
    using Ints = ShapeType<int, 42, 2, 1>;
    Ints source, peer;
    Recorder<int> sourceCalls, peerCalls;
    sourceCalls.Listen(source);
    peerCalls.Listen(peer);
    const int four[] = {1, 2, 3, 4};
    source.Update(four, 4, 0, true, false);
    source.Select(3, 0, true, false);
    WaitUntilChangesDelivered();
    const auto peerSeen = peerCalls.Calls();
    ASSERT_EQ(peerSeen.size(), 2u);
    EXPECT_EQ(peerSeen[0].prevCount, 2u);
    EXPECT_EQ(peerSeen[1].prevCount, 4u);
    EXPECT_EQ(peerSeen[1].selection, 3u);
    EXPECT_EQ(peerSeen[1].prevSelection, 0u);
    EXPECT_EQ(peer.SelectionIndex(), 3u);
    const auto sourceSeen = sourceCalls.Calls();
    ASSERT_EQ(sourceSeen.size(), 2u);
    EXPECT_EQ(sourceSeen[0].prevCount, 2u);
    EXPECT_EQ(sourceSeen[1].prevSelection, 0u);
}

// a and b share channel 1000 and other, on 1001, stays 0. The two Colour values share a group as
// well, and NotifyPeers copies element 107 across.
TEST_F(ShapeGroupTest, GroupsAreKeptApartByChannelAndJoinedByName) {
    ShapeType<int, 1000, 1, 1> a, b;
    ShapeType<int, 1001, 1, 1> other;
    ShapeType<Colour, 1000, 108, 1> colours, moreColours;
    a.SetCurrent(3, 0, false, false);
    colours.At(107) = Colour{1, 2, 3, 4};
    colours.NotifyPeers(0, false);
    // A named value joins by name, whatever channel its type declares.
    ShapeType<int, -1, 1, 0> enable("test.record.Enable", 0, true);
    ShapeType<int, -1, 1, 0> enableSeen("test.record.Enable", 0, false);
    enable.SetCurrent(1, 0, false, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(b.Current(), 3);
    EXPECT_EQ(other.Current(), 0);
    EXPECT_EQ(moreColours.At(107), (Colour{1, 2, 3, 4}));
    EXPECT_EQ(enableSeen.Current(), 1);
}

// Although second is the source, each change reaches the members in join order. The whole walk for
// 1 ends before the walk for 2 starts.
TEST_F(ShapeGroupTest, MembersReceiveInJoinOrderAndChangesInQueueOrder) {
    using Ints = ShapeType<int, 43, 1, 1>;
    Ints first, second, third;
    ShapeLock logLock;
    std::vector<std::string> log;
    auto listen = [&](Ints& value, const char* who) {
        value.SetListener(&value, [&, who](int32_t, const int* data, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
            std::lock_guard guard(logLock);
            log.push_back(std::string(who) + std::to_string(*data));
        }, false);
    };
    listen(first, "a");
    listen(second, "b");
    listen(third, "c");
    second.SetCurrent(1, 0, true, false);
    second.SetCurrent(2, 0, true, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "c2"}));
}

// The nested SetCurrent with tag 2 is queued and delivered only after the tag 1 walk reaches b.
// Trace: b ends at 5 + 1 = 6, and every call ran on one thread.
TEST_F(ShapeGroupTest, NotifyingFromACallbackIsDeliveredAfterTheCurrentWalk) {
    using Ints = ShapeType<int, 44, 1, 1>;
    Ints first, second;
    std::vector<std::pair<char, int>> log;
    std::vector<std::thread::id> threads;
    first.SetListener(&first, [&](int32_t, const int* data, uint32_t, uint32_t, uint32_t, uint32_t, int32_t tag) {
        log.emplace_back('a', tag);
        threads.push_back(std::this_thread::get_id());
        if (tag == 1) first.SetCurrent(*data + 1, 2, true, false);
    }, false);
    second.SetListener(&second, [&](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t tag) {
        log.emplace_back('b', tag);
        threads.push_back(std::this_thread::get_id());
    }, false);
    first.SetCurrent(5, 1, true, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 1}, {'a', 2}, {'b', 2}}));
    EXPECT_EQ(second.Current(), 6);
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
}

// Mode 1 calls the owner's listener synchronously on the test thread, reporting its own count 2
// and selection 1. Mode 0 goes through the delivery thread. Neither mode touches the peer's
// listener or content.
TEST_F(ShapeGroupTest, NotifyOwnerWithModeOneCallsOnlyTheOwnListenerAtOnce) {
    using Ints = ShapeType<int, 45, 2, 1>;
    Ints source, peer;
    Recorder<int> sourceCalls, peerCalls;
    sourceCalls.Listen(source);
    peerCalls.Listen(peer);
    source.At(0) = 9;
    source.GetSelection().index = 1;
    source.NotifyOwner(4, 1);
    const auto calls = sourceCalls.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[0].prevCount, 2u);
    EXPECT_EQ(calls[0].prevSelection, 1u);
    source.NotifyOwner(5, 0);  // through the delivery thread, still only the owner
    WaitUntilChangesDelivered();
    EXPECT_EQ(sourceCalls.Size(), 2u);
    EXPECT_EQ(peerCalls.Size(), 0u);
    EXPECT_EQ(peer.At(0), 0);
}

// ScopedRoute ties pageObject to the window handle, so the page's listener runs on the window
// thread. The device's listener runs on the delivery thread, which is neither the test's thread
// nor the window's.
TEST_F(ShapeGroupTest, RoutedListenerRunsOnTheWindowThreadAndTheOtherOnTheDeliveryThread) {
    using Named = ShapeType<int, -1, 1, 0>;
    Named device("test.routed", 0, true);
    Named page("test.routed", 0, false);
    int deviceSawOwnValue = -1;
    std::vector<std::thread::id> deviceThreads;
    device.SetListener(&device, [&](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        deviceSawOwnValue = device.Current();
        deviceThreads.push_back(std::this_thread::get_id());
    }, false);
    int pageObject = 0;  // the page's listener object
    ScopedRoute route(&pageObject, window_.Handle());
    Recorder<int> pageCalls;
    pageCalls.Listen(page, false, &pageObject);

    page.SetCurrent(5, 9, true, false);
    Settle();
    EXPECT_EQ(deviceSawOwnValue, 5);  // the device's member took the content before its listener ran
    ASSERT_EQ(deviceThreads.size(), 1u);
    EXPECT_NE(deviceThreads[0], std::this_thread::get_id());
    EXPECT_NE(deviceThreads[0], window_.Id());
    auto calls = pageCalls.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].thread, window_.Id());
    EXPECT_EQ(calls[0].data, std::vector<int>{5});
    EXPECT_EQ(calls[0].tag, 9);

    page.SetCurrent(6, 10, false, false);  // peers only: the page's own listener stays quiet
    Settle();
    EXPECT_EQ(deviceThreads.size(), 2u);
    EXPECT_EQ(pageCalls.Size(), 1u);

    // A change of the device reaches the page's member only on the window's thread.
    window_.Hold(true);
    device.SetCurrent(7, 11, false, false);
    WaitUntilChangesDelivered();
    {
        // The page's lock is held while reading, because the window thread writes this member once
        // it is released.
        std::lock_guard guard(page.Lock());
        EXPECT_EQ(page.Current(), 6);
    }
    window_.Hold(false);
    Settle();
    EXPECT_EQ(page.Current(), 7);
    calls = pageCalls.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].thread, window_.Id());
    // prevCount is the page's own count before the device's change reached it.
    EXPECT_EQ(calls[1].prevCount, 1u);
}

// A route whose window handle is null falls back to the delivery thread, and the window handles no
// messages.
TEST_F(ShapeGroupTest, RouteWithoutWindowDeliversOnTheDeliveryThread) {
    using Ints = ShapeType<int, 46, 1, 1>;
    Ints source, peer;
    Recorder<int> peerCalls;
    ScopedRoute route(&peerCalls, nullptr);
    peerCalls.Listen(peer);
    source.SetCurrent(3, 0, false, false);
    Settle();
    ASSERT_EQ(peerCalls.Size(), 1u);
    EXPECT_NE(peerCalls.Calls()[0].thread, window_.Id());
    EXPECT_EQ(window_.Handled(), 0u);
}

// A refused post and a missing poster both lose the change entirely. The listener is never called
// and the content is not copied.
TEST_F(ShapeGroupTest, WindowThatCannotTakeTheMessageLosesTheChange) {
    using Ints = ShapeType<int, 47, 1, 1>;
    Ints source, peer;
    Recorder<int> peerCalls;
    ScopedRoute route(&peerCalls, window_.Handle());
    peerCalls.Listen(peer);
    window_.Refuse(true);
    source.SetCurrent(3, 0, false, false);
    Settle();
    SetWindowMessagePoster(nullptr);  // no toolkit at all: the same
    source.SetCurrent(4, 0, false, false);
    Settle();
    EXPECT_EQ(peerCalls.Size(), 0u);
    EXPECT_EQ(peer.Current(), 0);
}

// With the window held, one message waits for the peer. The replacement, possibly at the same
// address, must not receive that message. It shows 3 only because it copied the group on joining.
TEST_F(ShapeGroupTest, MemberDestroyedWhileItsMessageWaitsIsSkipped) {
    using Ints = ShapeType<int, 48, 1, 1>;
    Ints source;
    auto peer = std::make_unique<Ints>();
    Recorder<int> peerCalls;
    ScopedRoute route(&peerCalls, window_.Handle());
    peerCalls.Listen(*peer);
    window_.Hold(true);
    source.SetCurrent(3, 0, false, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(window_.Pending(), 1u);
    peer.reset();
    auto replacement = std::make_unique<Ints>();  // may reuse the address: still not the same member
    window_.Hold(false);
    Settle();
    EXPECT_EQ(peerCalls.Size(), 0u);
    EXPECT_EQ(replacement->Current(), 3);  // copied from the group when it joined, not delivered
}

// The gate parks the delivery thread, so both changes queue. Destroying doomed while they wait
// means it gets neither, and the survivor gets both in order.
TEST_F(ShapeGroupTest, MemberDestroyedWhileChangesForItAreQueuedIsSkipped) {
    using Ints = ShapeType<int, 49, 1, 1>;
    Ints source, survivor;
    auto doomed = std::make_unique<Ints>();
    Recorder<int> survivorCalls, doomedCalls;
    survivorCalls.Listen(survivor);
    doomedCalls.Listen(*doomed);
    DeliveryGate gate;
    gate.Close();
    source.SetCurrent(1, 0, false, false);
    source.SetCurrent(2, 0, false, false);
    doomed.reset();
    gate.Open();
    WaitUntilChangesDelivered();
    EXPECT_EQ(doomedCalls.Size(), 0u);
    EXPECT_EQ(survivorCalls.Size(), 2u);
    EXPECT_EQ(survivor.Current(), 2);
}

// While the peer's listener is blocked, destroying the peer must still be waiting after 50 ms. It
// returns only after the listener finishes.
TEST_F(ShapeGroupTest, DestroyingAMemberWaitsForItsDeliveryInProgress) {
    using Ints = ShapeType<int, 50, 1, 1>;
    Ints source;
    auto peer = std::make_unique<Ints>();
    std::promise<void> entered, release;
    std::atomic<bool> callbackDone{false};
    peer->SetListener(peer.get(), [&](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        entered.set_value();
        release.get_future().wait();
        callbackDone = true;
    }, false);
    source.SetCurrent(1, 0, false, false);
    entered.get_future().wait();
    auto destroyed = std::async(std::launch::async, [&] { peer.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    destroyed.wait();
    EXPECT_TRUE(callbackDone);
}

// The throwing member does not stop quiet from receiving either change. The failure is written to
// stderr with the value's type name and the exception's text.
TEST_F(ShapeGroupTest, AThrowingListenerDoesNotStopTheDelivery) {
    using Ints = ShapeType<int, 51, 1, 1>;
    Ints source, throwing, quiet;
    throwing.SetListener(&throwing, [](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
        throw std::runtime_error("listener failed");
    }, false);
    Recorder<int> quietCalls;
    quietCalls.Listen(quiet);
    testing::internal::CaptureStderr();
    source.SetCurrent(1, 0, false, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(quietCalls.Size(), 1u);
    source.SetCurrent(2, 0, false, false);
    WaitUntilChangesDelivered();
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("shape delivery to \"int\" failed: listener failed"), std::string::npos);
    EXPECT_EQ(quiet.Current(), 2);
}

// The report appends what() for a standard exception and Message() for a ShapeException, and
// nothing for anything else. Each of the two changes yields one report, whether the receivers are
// routed to the window or not.
TEST_F(ShapeGroupTest, AThrowingListenerIsReportedOnEitherThreadAndTheOthersStillReceive) {
    enum class Thrown { StandardException, ShapeError, Other };
    struct Case {
        bool routed;
        Thrown thrown;
        std::string report;
    };
    const std::string failed = "shape delivery to \"test.throwing\" failed";
    const Case cases[] = {
        {false, Thrown::StandardException, failed + ": listener failed\n"},
        {false, Thrown::ShapeError, failed + ": Out of range( array length \"1\", access index \"5\"\n"},
        {false, Thrown::Other, failed + "\n"},
        {true, Thrown::StandardException, failed + ": listener failed\n"},
        {true, Thrown::ShapeError, failed + ": Out of range( array length \"1\", access index \"5\"\n"},
        {true, Thrown::Other, failed + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.routed ? "window, " : "delivery thread, ") + c.report);
        using Named = ShapeType<int, -1, 1, 0>;
        Named source("test.throwing", 0, true);
        Named before("test.throwing", 0, false);
        Named throwing("test.throwing", 0, false);
        Named after("test.throwing", 0, false);
        int pageObject = 0;  // the listener object of the three receivers
        // Routed cases give all three receivers pageObject as their context, so the route sends
        // every one of them to the window.
        void* context = c.routed ? &pageObject : nullptr;
        std::optional<ScopedRoute> route;
        if (c.routed) route.emplace(&pageObject, window_.Handle());
        Recorder<int> beforeCalls, afterCalls;
        beforeCalls.Listen(before, false, context);
        throwing.SetListener(context ? context : &throwing,
                             [&](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
                                 switch (c.thrown) {
                                 case Thrown::StandardException:
                                     throw std::runtime_error("listener failed");
                                 case Thrown::ShapeError:
                                     // At(5) on a one-element value throws the ShapeException
                                     // whose message the report expects.
                                     throwing.At(5);
                                     break;
                                 case Thrown::Other:
                                     throw 42;
                                 }
                             },
                             false);
        afterCalls.Listen(after, false, context);
        testing::internal::CaptureStderr();
        source.SetCurrent(1, 0, false, false);
        source.SetCurrent(2, 0, false, false);
        Settle();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report + c.report);
        // The throwing member still holds 2, so its content was updated even though its listener
        // failed.
        EXPECT_EQ(throwing.Current(), 2);
        for (const Recorder<int>* calls : {&beforeCalls, &afterCalls}) {
            const auto seen = calls->Calls();
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].data, std::vector<int>{2});
            EXPECT_EQ(seen[1].thread == window_.Id(), c.routed);
        }
    }
}

// With MuteFlag set to 1, even a forced change from source neither updates nor calls muted.
// Muted's own change still calls its listener and reaches source as a peer, giving source two
// calls.
TEST_F(ShapeGroupTest, MutedMemberIgnoresOtherMembersChanges) {
    using Ints = ShapeType<int, 52, 1, 1>;
    Ints source, muted;
    Recorder<int> sourceCalls, mutedCalls;
    sourceCalls.Listen(source);
    mutedCalls.Listen(muted);
    *muted.MuteFlag() = 1;
    source.SetCurrent(1, 0, true, true);
    muted.SetCurrent(2, 0, true, false);  // its own changes still reach its listener
    WaitUntilChangesDelivered();
    EXPECT_EQ(muted.Current(), 2);
    EXPECT_EQ(mutedCalls.Size(), 1u);
    EXPECT_EQ(sourceCalls.Size(), 2u);
}

// Each round waits until nothing is left to deliver before sending the next change, and every
// round must still reach the peer.
TEST_F(ShapeGroupTest, DeliveryThreadEndsWhenIdleAndStartsAgain) {
    using Ints = ShapeType<int, 53, 1, 1>;
    Ints source, peer;
    for (int round = 1; round <= 3; ++round) {
        source.SetCurrent(round, 0, false, false);
        WaitUntilChangesDelivered();
        EXPECT_EQ(peer.Current(), round);
    }
}

// The hooker stores the user word 42 and the bound pointer. Intercept passes both, with its flags,
// to the function and returns the function's result.
TEST(ShapeInterceptor, HookerListenerCallsItsFunctionWithTheStoredUserWord) {
    struct Seen {
        void* bound;
        uintptr_t user;
        uint32_t flags;
    };
    // Static storage lets the capture-free lambda, passed as a function, write the results without
    // capturing anything.
    static Seen seen;
    ShapeBase::HookerListener<ShapeBase::IHookerProxy> hooker(
        42, &seen,
        [](void* bound, const ShapeBase&, ShapeBase&, uint32_t, uint32_t, int32_t, uint32_t flags, uintptr_t user) {
            seen = Seen{bound, user, flags};
            return user == 42;
        });
    ShapeType<int, -1, 1, 1> value;
    ShapeBase::IHookerProxy& proxy = hooker;
    EXPECT_TRUE(proxy.Intercept(value, value, 1, 0, 0, 6));
    EXPECT_EQ(seen.bound, &seen);
    EXPECT_EQ(seen.user, 42u);
    EXPECT_EQ(seen.flags, 6u);
}

}  // namespace
