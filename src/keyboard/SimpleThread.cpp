#include "keyboard/SimpleThread.h"

#include <future>
#include <system_error>
#include <utility>

namespace {

// The worker that this thread belongs to; null on every other thread.
thread_local const SimpleThread* currentWorker = nullptr;

// Milliseconds of the steady clock, plus one so that 0 keeps meaning "not started".
uint64_t Tick() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1;
}

void JoinIfJoinable(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

// A thread whose ID field no longer names it has ended or is ending.
bool IsRunning(const std::thread& handle, const std::atomic<std::thread::id>& id) {
    return handle.joinable() && id.load() == handle.get_id();
}

}  // namespace

SimpleThread::~SimpleThread() { Stop(); }

int SimpleThread::Start(void* owner) {
    if (currentWorker == this) return 1;
    std::lock_guard control(controlLock_);
    bool started = true;
    // A thread that was stopped from inside the worker may still be finishing.
    if (!IsRunning(timer_, timerId_)) {
        JoinIfJoinable(timer_);
        owner_ = owner;
        started = Launch(timer_, timerId_, &SimpleThread::RunTimer);
    }
    if (!IsRunning(executor_, executorId_)) {
        JoinIfJoinable(executor_);
        stopEvent_.Reset();
        owner_ = owner;
        started = Launch(executor_, executorId_, &SimpleThread::RunExecutor) && started;
    }
    return started ? 0 : 1;
}

void SimpleThread::Stop() {
    // A thread of the worker cannot wait for itself, so from inside Stop only
    // asks. From outside it holds the control lock until both threads are gone,
    // so that no Start can slip in between.
    std::unique_lock<std::mutex> control;
    if (currentWorker != this) control = std::unique_lock(controlLock_);
    timerId_ = std::thread::id();
    executorId_ = std::thread::id();
    stopEvent_.Set();
    if (control) {
        JoinIfJoinable(timer_);
        JoinIfJoinable(executor_);
    }
    DiscardTasks();
}

void SimpleThread::AddTask(std::unique_ptr<BaseRunable> task) {
    if (!task) return;
    std::lock_guard guard(listLock_);
    tasks_.push_back(std::move(task));
}

void SimpleThread::AddTimedTask(std::unique_ptr<BaseRunable> task) {
    if (!task) return;
    std::lock_guard guard(listLock_);
    timedTasks_.push_back(std::move(task));
}

size_t SimpleThread::TimedTaskCount() {
    std::lock_guard guard(listLock_);
    return timedTasks_.size();
}

void SimpleThread::Install(CallbackSlot& slot, CallbackSlot callback) {
    {
        std::lock_guard guard(listLock_);
        slot.swap(callback);
    }
    // callback now holds the previous one: released here, outside the lock,
    // unless the executor is still running it.
}

bool SimpleThread::Invoke(const CallbackSlot& slot) {
    CallbackSlot callback;
    {
        std::lock_guard guard(listLock_);
        callback = slot;
    }
    if (!callback) return false;
    callback->invoke(*this, owner_.load());
    return true;
}

bool SimpleThread::Launch(std::thread& handle, std::atomic<std::thread::id>& id, void (SimpleThread::*body)()) {
    // Until its ID is in its field the new thread would take itself for stopped,
    // so it waits for that first.
    std::promise<void> published;
    try {
        handle = std::thread([this, body, ready = published.get_future()] {
            ready.wait();
            currentWorker = this;
            (this->*body)();
        });
    } catch (const std::system_error&) {
        return false;
    }
    id = handle.get_id();
    published.set_value();
    return true;
}

void SimpleThread::RunExecutor() {
    const std::thread::id self = std::this_thread::get_id();
    Invoke(startCallback_);
    while (executorId_.load() == self) {
        if (Task task = TakeTask(); task && task->IsReady()) {
            const auto& arguments = task->arguments;
            task->Run(arguments[0], arguments[1], arguments[2], arguments[3]);
        }
        if (!Invoke(loopCallback_)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Invoke(exitCallback_);
}

void SimpleThread::RunTimer() {
    const std::thread::id self = std::this_thread::get_id();
    while (timerId_.load() == self) {
        QueueDueTasks(Tick());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SimpleThread::Task SimpleThread::TakeTask() {
    std::lock_guard guard(listLock_);
    if (tasks_.empty()) return nullptr;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

void SimpleThread::QueueDueTasks(uint64_t now) {
    // Declared before the guard: the tasks that ran out are destroyed after the
    // lock is released, and stay readable until the pass is over.
    std::list<Task> finished;
    std::lock_guard guard(listLock_);
    for (auto next = timedTasks_.begin(); next != timedTasks_.end();) {
        const auto current = next++;
        BaseRunable& task = **current;
        if (task.startTick == 0) task.startTick = now;
        if (now - task.startTick >= task.intervalMs) {
            task.startTick = 0;
            // Only positive counts count down: -1, and any other negative count,
            // repeats forever; 0 queues the one clone below.
            if (task.repeatCount > 0) --task.repeatCount;
            if (Task clone = task.Clone()) tasks_.push_back(std::move(clone));
            if (task.repeatCount == 0) finished.splice(finished.end(), timedTasks_, current);
        }
        if (task.stop) break;
    }
}

void SimpleThread::DiscardTasks() {
    std::deque<Task> queued;
    std::list<Task> timed;
    {
        std::lock_guard guard(listLock_);
        queued.swap(tasks_);
        timed.swap(timedTasks_);
    }
    // Destroyed here, outside the lock.
}
