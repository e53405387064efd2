// The worker threads: starting, stopping and restarting, the callbacks and on
// which thread they run, queued and timed tasks, callback replacement while the
// executor runs, stopping from inside and destruction while running.
#include "keyboard/SimpleThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls until the condition holds. The limit only keeps a failing test from hanging.
template <class Condition>
bool Eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Installed as callbacks: records each call as a letter (s start, l loop, e exit),
// with the owner it was given and the thread it ran on.
class Probe {
public:
    int OnStart(SimpleThread&, void* owner) { return Record('s', owner); }
    int OnLoop(SimpleThread&, void* owner) { return Record('l', owner); }
    int OnExit(SimpleThread&, void* owner) { return Record('e', owner); }

    std::string Events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }
    long Count(char event) const {
        const std::string events = Events();
        return std::count(events.begin(), events.end(), event);
    }
    std::set<void*> Owners() const {
        std::lock_guard guard(mutex_);
        return owners_;
    }
    std::set<std::thread::id> Threads() const {
        std::lock_guard guard(mutex_);
        return threads_;
    }

private:
    int Record(char event, void* owner) {
        std::lock_guard guard(mutex_);
        events_ += event;
        owners_.insert(owner);
        threads_.insert(std::this_thread::get_id());
        return 0;
    }

    mutable std::mutex mutex_;
    std::string events_;
    std::set<void*> owners_;
    std::set<std::thread::id> threads_;
};

// What happened to the tasks of one test, their clones included.
struct TaskLog {
    std::vector<std::string> Runs() const {
        std::lock_guard guard(mutex);
        return runs;
    }
    long RunsOf(const std::string& name) const {
        const std::vector<std::string> all = Runs();
        return std::count(all.begin(), all.end(), name);
    }

    mutable std::mutex mutex;
    std::vector<std::string> runs;
    std::vector<std::array<void*, 4>> arguments;
    std::set<std::thread::id> threads;
    std::atomic<int> alive{0};
};

class LoggedTask : public BaseRunable {
public:
    LoggedTask(TaskLog& log, std::string name, bool ready = true) : log_(log), name_(std::move(name)), ready_(ready) {
        ++log_.alive;
    }
    LoggedTask(const LoggedTask& other)
        : BaseRunable(other), log_(other.log_), name_(other.name_), ready_(other.ready_) {
        ++log_.alive;
    }
    LoggedTask& operator=(const LoggedTask&) = delete;
    ~LoggedTask() override { --log_.alive; }

    bool IsReady() const override { return ready_; }
    std::unique_ptr<BaseRunable> Clone() const override { return std::make_unique<LoggedTask>(*this); }
    void Run(void* first, void* second, void* third, void* fourth) override {
        std::lock_guard guard(log_.mutex);
        log_.runs.push_back(name_);
        log_.arguments.push_back({first, second, third, fourth});
        log_.threads.insert(std::this_thread::get_id());
    }

private:
    TaskLog& log_;
    std::string name_;
    bool ready_;
};

std::unique_ptr<LoggedTask> TimedTask(TaskLog& log, std::string name, uint32_t intervalMs, int32_t repeatCount) {
    auto task = std::make_unique<LoggedTask>(log, std::move(name));
    task->intervalMs = intervalMs;
    task->repeatCount = repeatCount;
    return task;
}

TEST(SimpleThreadTest, StartRunsTheCallbacksOnTheExecutorUntilStopHasEndedIt) {
    SimpleThread worker;
    Probe probe;
    int owner = 0;
    worker.SetStartCallback(&probe, &Probe::OnStart);
    worker.SetLoopCallback(&probe, &Probe::OnLoop);
    worker.SetExitCallback(&probe, &Probe::OnExit);

    ASSERT_EQ(worker.Start(&owner), 0);
    EXPECT_FALSE(worker.WaitForStop(0ms));
    ASSERT_TRUE(Eventually([&] { return probe.Count('l') >= 3; }));
    worker.Stop();

    // Stop returned after the exit callback: nothing follows it.
    const std::string events = probe.Events();
    EXPECT_EQ(events.front(), 's');
    EXPECT_EQ(events.back(), 'e');
    EXPECT_EQ(probe.Count('s'), 1);
    EXPECT_EQ(probe.Count('e'), 1);
    EXPECT_EQ(probe.Owners(), std::set<void*>{&owner});
    ASSERT_EQ(probe.Threads().size(), 1u);
    EXPECT_NE(*probe.Threads().begin(), std::this_thread::get_id());
    EXPECT_TRUE(worker.WaitForStop(0ms));
}

TEST(SimpleThreadTest, StopsTwiceOrWithoutStartAndStartsAgainAfterStop) {
    SimpleThread neverStarted;
    neverStarted.Stop();
    neverStarted.Stop();

    SimpleThread worker;
    Probe probe;
    worker.SetStartCallback(&probe, &Probe::OnStart);
    worker.SetExitCallback(&probe, &Probe::OnExit);
    ASSERT_EQ(worker.Start(nullptr), 0);
    EXPECT_EQ(worker.Start(nullptr), 0);  // both threads run already
    worker.Stop();
    worker.Stop();
    EXPECT_EQ(probe.Events(), "se");

    ASSERT_EQ(worker.Start(nullptr), 0);
    EXPECT_FALSE(worker.WaitForStop(0ms));
    ASSERT_TRUE(Eventually([&] { return probe.Count('s') == 2; }));
    worker.Stop();
    EXPECT_EQ(probe.Events(), "sese");
}

TEST(SimpleThreadTest, QueuedTasksRunOnceOnTheExecutorWhenReady) {
    SimpleThread worker;
    TaskLog log;
    int a = 0, b = 0, c = 0, d = 0;
    auto first = std::make_unique<LoggedTask>(log, "first");
    first->arguments = {&a, &b, &c, &d};
    worker.AddTask(std::move(first));
    worker.AddTask(std::make_unique<LoggedTask>(log, "not ready", false));
    worker.AddTask(nullptr);

    ASSERT_EQ(worker.Start(nullptr), 0);
    worker.AddTask(std::make_unique<LoggedTask>(log, "second"));
    ASSERT_TRUE(Eventually([&] { return log.alive == 0; }));
    worker.Stop();

    ASSERT_EQ(log.Runs(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(log.arguments.front(), (std::array<void*, 4>{&a, &b, &c, &d}));
    ASSERT_EQ(log.threads.size(), 1u);
    EXPECT_NE(*log.threads.begin(), std::this_thread::get_id());
}

TEST(SimpleThreadTest, TimedTasksQueueOneClonePerIntervalUntilTheirRepeatCountRunsOut) {
    SimpleThread worker;
    TaskLog log;
    // Every pass ends at this task while it exists, so "once" is queued only
    // after its last clone.
    auto thrice = TimedTask(log, "thrice", 2, 3);
    thrice->stop = true;
    worker.AddTimedTask(std::move(thrice));
    worker.AddTimedTask(TimedTask(log, "once", 0, 0));
    EXPECT_EQ(worker.TimedTaskCount(), 2u);

    ASSERT_EQ(worker.Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return log.alive == 0; }));
    EXPECT_EQ(worker.TimedTaskCount(), 0u);
    worker.Stop();

    EXPECT_EQ(log.Runs(), (std::vector<std::string>{"thrice", "thrice", "thrice", "once"}));
}

// Waits for the stop event, as a worker that has nothing to do between stops.
class StopWaiter {
public:
    int OnLoop(SimpleThread& thread, void*) {
        entered = true;
        stopped = thread.WaitForStop(30s);
        return 0;
    }

    std::atomic<bool> entered{false};
    std::atomic<bool> stopped{false};
};

TEST(SimpleThreadTest, StopWakesAWaitingLoopCallbackAndDiscardsEveryTask) {
    SimpleThread worker;
    TaskLog log;
    worker.AddTask(std::make_unique<LoggedTask>(log, "never started"));
    worker.AddTimedTask(TimedTask(log, "never started", 0, -1));
    worker.Stop();
    EXPECT_EQ(log.alive.load(), 0);

    StopWaiter waiter;
    worker.SetLoopCallback(&waiter, &StopWaiter::OnLoop);
    worker.AddTimedTask(TimedTask(log, "forever", 1000000, -1));
    ASSERT_EQ(worker.Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return waiter.entered.load(); }));
    worker.AddTask(std::make_unique<LoggedTask>(log, "queued"));
    worker.Stop();

    EXPECT_TRUE(waiter.stopped.load());
    EXPECT_EQ(worker.TimedTaskCount(), 0u);
    EXPECT_EQ(log.alive.load(), 0);
    EXPECT_TRUE(log.Runs().empty());
}

// Holds the executor in its first call until released.
class BlockingCallback {
public:
    int OnLoop(SimpleThread&, void*) {
        ++calls;
        entered = true;
        while (!released) std::this_thread::sleep_for(1ms);
        return 0;
    }

    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

TEST(SimpleThreadTest, LoopCallbackCanBeReplacedWhileItRuns) {
    SimpleThread worker;
    BlockingCallback blocking;
    Probe probe;
    Probe other;
    TaskLog log;
    worker.SetLoopCallback(&blocking, &BlockingCallback::OnLoop);
    ASSERT_EQ(worker.Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return blocking.entered.load(); }));
    worker.SetLoopCallback(&probe, &Probe::OnLoop);
    blocking.released = true;
    ASSERT_TRUE(Eventually([&] { return probe.Count('l') >= 1; }));
    EXPECT_EQ(blocking.calls.load(), 1);

    for (int i = 0; i < 1000; ++i) {
        if (i % 2)
            worker.SetLoopCallback(&probe, &Probe::OnLoop);
        else
            worker.SetLoopCallback(&other, &Probe::OnLoop);
    }

    // A null method leaves no callback: once a task queued afterwards has run,
    // the loop callback is never invoked again.
    worker.SetLoopCallback(&probe, nullptr);
    worker.AddTask(std::make_unique<LoggedTask>(log, "after"));
    ASSERT_TRUE(Eventually([&] { return log.RunsOf("after") == 1; }));
    const std::string settled = probe.Events() + "|" + other.Events();
    worker.AddTask(std::make_unique<LoggedTask>(log, "later"));
    ASSERT_TRUE(Eventually([&] { return log.RunsOf("later") == 1; }));
    EXPECT_EQ(probe.Events() + "|" + other.Events(), settled);
    worker.Stop();
}

// Stops its own worker from the loop callback, and tries to start it there.
class SelfStopper {
public:
    int OnLoop(SimpleThread& thread, void* owner) {
        ++calls;
        thread.Stop();
        startResult = thread.Start(owner);
        return 0;
    }

    std::atomic<int> calls{0};
    std::atomic<int> startResult{-1};
};

TEST(SimpleThreadTest, StopFromInsideEndsTheWorkerWhichCanBeStartedAgain) {
    SimpleThread worker;
    SelfStopper stopper;
    Probe probe;
    worker.SetLoopCallback(&stopper, &SelfStopper::OnLoop);
    worker.SetExitCallback(&probe, &Probe::OnExit);
    ASSERT_EQ(worker.Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return probe.Count('e') == 1; }));
    EXPECT_EQ(stopper.calls.load(), 1);
    EXPECT_EQ(stopper.startResult.load(), 1);
    EXPECT_TRUE(worker.WaitForStop(0ms));

    worker.SetLoopCallback(&probe, &Probe::OnLoop);
    ASSERT_EQ(worker.Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return probe.Count('l') >= 1; }));
    worker.Stop();
    EXPECT_EQ(probe.Events().back(), 'e');
    EXPECT_EQ(probe.Count('e'), 2);
}

TEST(SimpleThreadTest, DestroyingARunningWorkerEndsBothThreadsAndReleasesItsTasks) {
    Probe probe;
    TaskLog log;
    auto worker = std::make_unique<SimpleThread>();
    worker->SetExitCallback(&probe, &Probe::OnExit);
    worker->AddTimedTask(TimedTask(log, "forever", 1, -1));
    ASSERT_EQ(worker->Start(nullptr), 0);
    ASSERT_TRUE(Eventually([&] { return log.RunsOf("forever") >= 2; }));

    worker.reset();
    EXPECT_EQ(probe.Events(), "e");
    EXPECT_EQ(log.alive.load(), 0);
}

}  // namespace
