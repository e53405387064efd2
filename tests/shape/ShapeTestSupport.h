// Helpers for the shared-value tests: a listener that records its calls, a
// fake window thread that stands for the UI thread, and small records. Test
// locks are ShapeLocks: they are closed when they go away, so a thread checker
// never takes a later lock at the same stack address for an old one.
#pragma once

#include "shape/ShapeBase.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A four-byte colour record, as the key colours are.
struct Colour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// Records every call of the listener it is installed as.
template <class T>
class Recorder {
public:
    struct Call {
        int32_t channel;
        std::vector<T> data;
        uint32_t prevCount;
        uint32_t selection;
        uint32_t prevSelection;
        int32_t tag;
        std::thread::id thread;
    };

    // context is the listener object the value knows (for window routes); the
    // recorder itself when none is given.
    template <class Value>
    void Listen(Value& value, bool now = false, void* context = nullptr) {
        value.SetListener(
            context ? context : this,
            [this](int32_t channel, const T* data, uint32_t count, uint32_t prevCount, uint32_t selection,
                   uint32_t prevSelection, int32_t tag) {
                std::lock_guard guard(mutex_);
                calls_.push_back(Call{channel, std::vector<T>(data, data + count), prevCount, selection,
                                      prevSelection, tag, std::this_thread::get_id()});
            },
            now);
    }

    std::vector<Call> Calls() const {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    size_t Size() const { return Calls().size(); }

private:
    mutable ShapeLock mutex_;
    std::vector<Call> calls_;
};

// Stands for a window's thread: posted messages queue up and its own thread
// hands them to DeliverPostedChange, in order. While held, messages wait.
class FakeWindowThread {
public:
    FakeWindowThread() : thread_([this] { Run(); }) {}
    ~FakeWindowThread() {
        {
            std::lock_guard guard(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        for (intptr_t record : queue_) DeliverPostedChange(reinterpret_cast<PostedChange*>(record));
    }

    void* Handle() { return this; }
    std::thread::id Id() const { return thread_.get_id(); }

    // Installs the process-wide poster that feeds this window.
    void InstallPoster() {
        SetWindowMessagePoster([this](void* window, unsigned message, uintptr_t, intptr_t lParam) {
            if (window != this || message != kShapeChangeMessage) return false;
            std::lock_guard guard(mutex_);
            if (refusing_) return false;
            queue_.push_back(lParam);
            changed_.notify_all();
            return true;
        });
    }

    void Hold(bool held) {
        {
            std::lock_guard guard(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }
    void Refuse(bool refusing) {
        std::lock_guard guard(mutex_);
        refusing_ = refusing;
    }
    size_t Pending() {
        std::lock_guard guard(mutex_);
        return queue_.size();
    }
    // Waits until every posted message has been handled.
    void Drain() {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return queue_.empty() && !busy_; });
    }
    size_t Handled() {
        std::lock_guard guard(mutex_);
        return handled_;
    }

private:
    void Run() {
        std::unique_lock guard(mutex_);
        for (;;) {
            changed_.wait(guard, [this] { return stop_ || (!held_ && !queue_.empty()); });
            if (stop_) return;
            const intptr_t record = queue_.front();
            queue_.pop_front();
            busy_ = true;
            guard.unlock();
            DeliverPostedChange(reinterpret_cast<PostedChange*>(record));
            guard.lock();
            busy_ = false;
            ++handled_;
            changed_.notify_all();
        }
    }

    ShapeLock mutex_;
    std::condition_variable_any changed_;
    std::deque<intptr_t> queue_;
    bool stop_ = false;
    bool held_ = false;
    bool refusing_ = false;
    bool busy_ = false;
    size_t handled_ = 0;
    std::thread thread_;
};

// Routes a listener object's deliveries to a window for the life of a test;
// afterwards its deliveries stay on the delivery thread again, since routes
// are never removed and a later object may live at the same address.
class ScopedRoute {
public:
    ScopedRoute(void* context, void* window) : context_(context) { RouteChangesToWindow(context, window); }
    ~ScopedRoute() { RouteChangesToWindow(context_, nullptr); }

private:
    void* context_;
};
