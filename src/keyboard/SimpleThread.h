// SimpleThread: a worker of two threads, an executor and a timer, that its owner
// starts and stops as a whole.
//
//   SimpleThread worker;
//   worker.SetLoopCallback(this, &KeyboardLogic::PaceWorker);  // int PaceWorker(SimpleThread&, void* owner)
//   worker.Start(this);                                        // the owner reaches every callback
//   ...
//   worker.Stop();                                             // both threads have ended
//
// The executor thread invokes the start callback, then loops until stopped: it
// takes the first queued task and runs it when it is ready, then invokes the
// loop callback, or sleeps 1 ms when there is none. After the loop it invokes
// the exit callback. Callbacks and tasks all run on the executor thread.
//
// The timer thread turns timed tasks into queued ones, checking every 1 ms: once
// a timed task's interval has passed since its start tick, a clone of it is
// queued, and the task is removed when its repeat count runs out.
//
// Locks: the list lock guards both task lists and the three callback slots, and
// is held for one step at a time, never while a callback runs or a task is
// asked whether it is ready, run or destroyed. The run lock is free for the
// callbacks' own use (taken before the list lock when both are needed). A
// callback may be replaced while it runs: the running one finishes, then goes.
//
// Start and Stop are called by the owner's threads. A callback or task may call
// Stop on its own worker: that only asks both threads to end and discards the
// tasks; the ended threads are joined by the next Start or Stop from outside,
// or by the destruction. Start called from inside the worker does nothing and
// gives 1. A worker must not be destroyed from inside itself.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A task for a SimpleThread, which owns it once it is added. A queued task runs
// once on the executor thread and is then destroyed. A timed task stays with the
// timer thread, which queues a clone of it each time its interval has passed.
class BaseRunable {
public:
    virtual ~BaseRunable() = default;

    // Asked on the executor thread just before the task would run; a task that is
    // not ready is destroyed without running.
    virtual bool IsReady() const = 0;
    // The copy to queue. Made on the timer thread with the list lock held, so it
    // must not call into the worker.
    virtual std::unique_ptr<BaseRunable> Clone() const = 0;
    // Called with the four stored arguments.
    virtual void Run(void* first, void* second, void* third, void* fourth) = 0;

    std::array<void*, 4> arguments{};
    std::vector<uint8_t> buffer;  // the task's own data, destroyed with it
    // Timed tasks only; the timer thread keeps them up to date under the list lock.
    uint32_t intervalMs = 0;
    int32_t repeatCount = -1;  // clones still to queue; -1 forever, 0 queues one
    bool stop = false;         // a pass over the timed tasks ends at this task
    uint64_t startTick = 0;    // start of the running interval in ms; 0 before the first pass

protected:
    BaseRunable() = default;
    // For Clone: a task copies as a whole, never through a base reference.
    BaseRunable(const BaseRunable&) = default;
    BaseRunable& operator=(const BaseRunable&) = default;
};

class SimpleThread {
public:
    // A callback of the worker; the value it gives is ignored.
    template <class Thread>
    class ICallback {
    public:
        virtual ~ICallback() = default;
        virtual int invoke(Thread& thread, void* owner) = 0;
    };

    // Binds an object and one of its member functions.
    template <class Thread, class Owner>
    class Callback : public ICallback<Thread> {
    public:
        using Method = int (Owner::*)(Thread& thread, void* owner);

        Callback(Owner* object, Method method) : object_(object), method_(method) {}
        int invoke(Thread& thread, void* owner) override { return (object_->*method_)(thread, owner); }

    private:
        Owner* object_;
        Method method_;
    };

    template <class Owner>
    using Method = typename Callback<SimpleThread, Owner>::Method;

    SimpleThread() = default;
    ~SimpleThread();
    SimpleThread(const SimpleThread&) = delete;
    SimpleThread& operator=(const SimpleThread&) = delete;

    // Starts whichever of the two threads is not running; when it starts one, the
    // callbacks are handed owner from then on. The stop event is reset before the
    // executor starts. Gives 0 when every thread it had to start was started
    // (also when both were running), 1 when one could not be.
    int Start(void* owner);
    // Ends both threads and waits for them without limit, timer first, then
    // discards every queued and timed task. Returns at once when nothing runs.
    void Stop();

    // Each replaces the callback, which is released once it no longer runs. A
    // null object or method leaves no callback.
    template <class Owner>
    void SetLoopCallback(Owner* object, Method<Owner> method) {
        Install(loopCallback_, Bind(object, method));
    }
    template <class Owner>
    void SetStartCallback(Owner* object, Method<Owner> method) {
        Install(startCallback_, Bind(object, method));
    }
    template <class Owner>
    void SetExitCallback(Owner* object, Method<Owner> method) {
        Install(exitCallback_, Bind(object, method));
    }

    // Append a task to the queue or to the timed tasks; null is ignored.
    void AddTask(std::unique_ptr<BaseRunable> task);
    void AddTimedTask(std::unique_ptr<BaseRunable> task);

    std::mutex& RunLock() { return runLock_; }
    std::mutex& ListLock() { return listLock_; }
    size_t TimedTaskCount();
    // Waits up to timeout for Stop; true when it has been called since the last
    // start of the executor.
    bool WaitForStop(std::chrono::milliseconds timeout) { return stopEvent_.WaitFor(timeout); }

private:
    using CallbackSlot = std::shared_ptr<ICallback<SimpleThread>>;
    using Task = std::unique_ptr<BaseRunable>;

    class ManualResetEvent {
    public:
        void Set() {
            {
                std::lock_guard guard(mutex_);
                signalled_ = true;
            }
            signal_.notify_all();
        }
        void Reset() {
            std::lock_guard guard(mutex_);
            signalled_ = false;
        }
        bool WaitFor(std::chrono::milliseconds timeout) {
            std::unique_lock lock(mutex_);
            return signal_.wait_for(lock, timeout, [this] { return signalled_; });
        }

    private:
        std::mutex mutex_;
        std::condition_variable signal_;
        bool signalled_ = false;
    };

    template <class Owner>
    static CallbackSlot Bind(Owner* object, Method<Owner> method) {
        if (!object || !method) return nullptr;
        return std::make_shared<Callback<SimpleThread, Owner>>(object, method);
    }
    void Install(CallbackSlot& slot, CallbackSlot callback);
    // Invokes the callback in the slot, if any; false when there was none.
    bool Invoke(const CallbackSlot& slot);

    bool Launch(std::thread& handle, std::atomic<std::thread::id>& id, void (SimpleThread::*body)());
    void RunExecutor();
    void RunTimer();
    Task TakeTask();
    void QueueDueTasks(uint64_t now);
    void DiscardTasks();

    std::atomic<void*> owner_{nullptr};
    std::mutex runLock_;
    std::mutex listLock_;
    // Serialises Start and Stop called from outside the worker.
    std::mutex controlLock_;
    std::thread executor_;
    std::thread timer_;
    // A thread runs while its field holds its own ID; Stop clears both.
    std::atomic<std::thread::id> executorId_;
    std::atomic<std::thread::id> timerId_;
    CallbackSlot loopCallback_;
    CallbackSlot startCallback_;
    CallbackSlot exitCallback_;
    std::deque<Task> tasks_;
    std::list<Task> timedTasks_;
    ManualResetEvent stopEvent_;
};
