// Several threads change and notify their members of shared groups while
// other members join and leave, some of them routed to a window: every
// member must see each writer's changes in the order they were made, and
// nothing may deadlock.
#include "shape/ShapeType.h"
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Stamp {
    // Stamps with writer 0 are counted as deliveries but skipped by the order check.
    uint32_t writer = 0;  // 0: nobody wrote yet
    uint32_t sequence = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

template <int32_t LinkChannel>
using StampValue = ShapeType<Stamp, LinkChannel, 1, 1>;

struct Totals {
    // Only ever incremented with relaxed ordering. They are read once, after every thread has been
    // joined and all deliveries have been awaited.
    std::atomic<uint64_t> deliveries{0};
    std::atomic<uint64_t> outOfOrder{0};
};

// A member with a listener that checks that each writer's stamps only grow.
template <int32_t LinkChannel>
class CheckedMember {
public:
    // When a window is given, the route is registered for this object, the same context the
    // listener is installed under, so this member's deliveries run on the fake window thread.
    CheckedMember(Totals& totals, void* window) : totals_(totals) {
        if (window) route_ = std::make_unique<ScopedRoute>(this, window);
        value_.SetListener(this, [this](int32_t, const Stamp* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                        int32_t) {
            // seenLock_ serialises the check, because a routed member's listener may run on the
            // window thread while others run on the delivery thread.
            std::lock_guard guard(seenLock_);
            totals_.deliveries.fetch_add(1, std::memory_order_relaxed);
            // Only single-item deliveries from a real writer are order-checked.
            if (count != 1 || data[0].writer == 0) return;
            uint32_t& last = lastSeen_[data[0].writer];
            // A sequence equal to or below the last one seen from that writer counts as out of
            // order. For example, 7 after 7 counts, and so does 6 after 7.
            if (data[0].sequence <= last) totals_.outOfOrder.fetch_add(1, std::memory_order_relaxed);
            last = data[0].sequence;
        }, false);
    }
    // The destructor body runs before value_, seenLock_ and lastSeen_ are destroyed, so the
    // listener that captures this is removed while they still exist.
    ~CheckedMember() { value_.SetListener(nullptr, nullptr, false); }

    // Changes the member as its owner does: in place under its lock, then notify.
    void Write(uint32_t writer, uint32_t sequence, bool notifySelf) {
        // The write and its notification happen under the value's lock, so one member's stamps are
        // notified in the order they were written.
        std::lock_guard guard(value_.Lock());
        value_.At(0) = Stamp{writer, sequence};
        if (notifySelf)
            value_.NotifyAll(0, false);
        else
            value_.NotifyPeers(0, false);
    }

private:
    Totals& totals_;
    // route_ is declared before value_, so it is destroyed after value_.
    std::unique_ptr<ScopedRoute> route_;
    StampValue<LinkChannel> value_;
    ShapeLock seenLock_;
    std::map<uint32_t, uint32_t> lastSeen_;
};

TEST(ShapeStress, ConcurrentWritersAndChurningMembersKeepEachWritersOrder) {
    constexpr uint32_t kWriters = 3;
    // Each writer alternates its writes between a (even i) and b (odd i), which gives 2500 stamps
    // per member.
    constexpr uint32_t kWritesPerWriter = 5000;
    constexpr int kChurnRounds = 300;

    FakeWindowThread window;
    window.InstallPoster();
    Totals totals;
    std::atomic<bool> writersDone{false};

    std::vector<std::thread> writers;
    for (uint32_t writer = 1; writer <= kWriters; ++writer) {
        writers.emplace_back([&, writer] {
            CheckedMember<90> a(totals, nullptr);
            // Only writer 1's b member is routed to the window. The other writers keep all their
            // deliveries off the window thread.
            CheckedMember<91> b(totals, writer == 1 ? window.Handle() : nullptr);
            // Each member has its own counter, so its stamps run 1, 2, 3 and so on with no gaps.
            std::array<uint32_t, 2> sequence{};
            for (uint32_t i = 0; i < kWritesPerWriter; ++i) {
                // Every third write (i = 0, 3, 6 and so on) also notifies the writer's own member.
                // The rest notify peers only.
                const bool notifySelf = i % 3 == 0;
                if (i % 2 == 0)
                    a.Write(writer, ++sequence[0], notifySelf);
                else
                    b.Write(writer, ++sequence[1], notifySelf);
            }
            // Waits for deliveries before a and b go out of scope at the end of the lambda.
            WaitUntilChangesDelivered();
        });
    }

    std::thread churn([&] {
        // The fixed seed 7 makes the churn pattern the same on every run.
        std::mt19937 random(7);
        for (int round = 0; round < kChurnRounds && !writersDone; ++round) {
            // About half of the churned a members are routed to the window.
            void* routed = random() % 2 ? window.Handle() : nullptr;
            auto a = std::make_unique<CheckedMember<90>>(totals, routed);
            auto b = std::make_unique<CheckedMember<91>>(totals, nullptr);
            // A random number of yields, up to 199, keeps each pair alive for a different length
            // of time, so members join and leave while writes are in flight.
            for (unsigned spin = random() % 200; spin > 0; --spin) std::this_thread::yield();
            // Half the time a is destroyed early. Otherwise both go at the end of the iteration, b
            // first, so the order in which members leave varies.
            if (random() % 2) a.reset();
        }
    });

    for (auto& writer : writers) writer.join();
    writersDone = true;
    churn.join();
    // The final wait, the drain of the window queue and the removal of the poster happen before
    // window is destroyed.
    WaitUntilChangesDelivered();
    window.Drain();
    SetWindowMessagePoster(nullptr);

    EXPECT_EQ(totals.outOfOrder.load(), 0u);
    // Each of the 3 × 5000 = 15000 writes is expected to be delivered, so the total must exceed
    // 15000.
    EXPECT_GT(totals.deliveries.load(), uint64_t{kWriters} * kWritesPerWriter);
}

}  // namespace
