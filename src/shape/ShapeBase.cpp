#include "shape/ShapeBase.h"

#include <cxxabi.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

struct ShapeGroupMember {
    ShapeBase* value;
    uint64_t serial;
};

struct ShapeGroup {
    int32_t channel;
    std::string name;
    // In the order the members joined.
    std::vector<ShapeGroupMember> members;
};

namespace {

struct QueuedChange {
    // Compared with the members, never used to reach the value.
    ShapeBase* source = nullptr;
    uint64_t sourceSerial = 0;
    std::unique_ptr<ShapeBase> snapshot;
    int32_t tag = 0;
    uint32_t prevCount = 0;
    uint32_t prevSelection = 0;
    uint32_t flags = 0;
};

// Named groups and the groups of element types never share a key, whatever
// the texts.
using GroupKey = std::tuple<int32_t, bool, std::string>;

bool ListsMember(const ShapeGroup& group, const ShapeGroupMember& member) {
    return std::any_of(group.members.begin(), group.members.end(), [&](const ShapeGroupMember& m) {
        return m.value == member.value && m.serial == member.serial;
    });
}

}  // namespace

// The process-wide registry of groups, the delivery queue with its thread, and
// the window routes. Created on first use and never destroyed: values may still
// leave their groups while the process exits.
class ShapeDispatcher {
public:
    static ShapeDispatcher& Instance() {
        static ShapeDispatcher* instance = new ShapeDispatcher;
        return *instance;
    }

    ShapeBase* BeginJoin(ShapeBase& value, bool takeFirstMember) {
        std::lock_guard queueGuard(queueLock_);
        GroupKey key{value.channel_, value.named_, value.name_};
        auto found = groups_.find(key);
        if (found == groups_.end()) {
            auto group = std::make_unique<ShapeGroup>();
            group->channel = value.channel_;
            group->name = value.name_;
            found = groups_.emplace(std::move(key), std::move(group)).first;
        }
        ShapeGroup& group = *found->second;
        value.group_ = &group;
        // Every member and snapshot of the group points at one interned name.
        value.name_ = group.name.c_str();
        if (!takeFirstMember || group.members.empty()) return nullptr;
        ShapeBase* first = group.members.front().value;
        ++first->pins_;
        return first;
    }

    // Called with the first member's lock held, when there is one.
    bool AppendToGroup(ShapeBase& value, const ShapeBase* pinnedFirst, bool takeFirstMember) {
        std::lock_guard queueGuard(queueLock_);
        auto& members = value.group_->members;
        // A first member that left may have missed changes that the others
        // took; a group that was empty has a content now that the value lacks.
        if (takeFirstMember && (pinnedFirst ? pinnedFirst->memberSerial_ == 0 : !members.empty())) return false;
        ShapeAllocating([&] { members.push_back({&value, nextSerial_}); });
        value.memberSerial_ = nextSerial_++;
        return true;
    }

    void Unpin(ShapeBase& value) {
        std::lock_guard queueGuard(queueLock_);
        UnpinLocked(value);
    }

    void Leave(ShapeBase& value) {
        std::unique_lock queueGuard(queueLock_);
        if (value.memberSerial_ == 0) return;
        auto& members = value.group_->members;
        members.erase(std::remove_if(members.begin(), members.end(),
                                     [&](const ShapeGroupMember& m) { return m.value == &value; }),
                      members.end());
        value.memberSerial_ = 0;
        unpinned_.wait(queueGuard, [&] { return value.pins_ == 0; });
    }

    void Queue(ShapeBase& source, ChangeEvent event) {
        std::deque<QueuedChange> discarded;
        {
            std::lock_guard queueGuard(queueLock_);
            ShapeAllocating([&] {
                queue_.push_back(QueuedChange{&source, source.memberSerial_, std::move(event.snapshot),
                                              event.tag, event.prevCount, event.prevSelection,
                                              event.flags});
            });
            if (running_) return;
            if (thread_.joinable()) thread_.join();  // it has ended its loop already
            try {
                thread_ = std::thread([this] { DeliveryLoop(); });
                running_ = true;
            } catch (const std::system_error&) {
                // No thread to deliver: the queued changes are dropped, nobody is told.
                discarded.swap(queue_);
            }
        }
    }

    void Route(void* context, void* window) {
        auto route = ShapeAllocating([&] {
            return std::make_shared<ShapeBase::HookerListener<ShapeBase::IHookerProxy>>(
                reinterpret_cast<uintptr_t>(window), nullptr, &ForwardToWindow);
        });
        std::shared_ptr<ShapeBase::IHookerProxy> replaced;
        std::lock_guard queueGuard(queueLock_);
        auto& slot = routes_[context];
        replaced = std::move(slot);  // released after the queue lock
        slot = std::move(route);
    }

    void SetPoster(WindowMessagePoster poster) {
        auto shared = poster ? std::make_shared<const WindowMessagePoster>(std::move(poster)) : nullptr;
        std::lock_guard posterGuard(posterLock_);
        poster_.swap(shared);
    }

    intptr_t DeliverPosted(std::unique_ptr<PostedChange> record) {
        if (!record || !record->snapshot || !record->member) return 0;
        ShapeGroupMember member{record->member, record->memberSerial};
        if (!Pin(*record->snapshot, member)) return 0;
        PinGuard unpin{*this, *member.value};
        ShapeBase& value = *member.value;
        ReportingFailures(value, [&] {
            std::lock_guard valueGuard(value.lock_);
            value.Receive(*record->snapshot, record->prevCount, record->prevSelection, record->tag, record->flags);
        });
        return 0;
    }

    void WaitUntilDelivered() {
        std::thread ended;
        {
            std::unique_lock queueGuard(queueLock_);
            if (running_ && std::this_thread::get_id() == thread_.get_id()) return;
            idle_.wait(queueGuard, [&] { return !running_; });
            ended = std::move(thread_);
        }
        if (ended.joinable()) ended.join();
    }

private:
    struct PinGuard {
        ShapeDispatcher& dispatcher;
        ShapeBase& value;
        ~PinGuard() { dispatcher.Unpin(value); }
    };

    // Runs one delivery to value, on the delivery thread or on a window's
    // thread. A listener that throws must not end the thread (that would end
    // the process): the failure is reported on one line naming the value, and
    // the delivery goes on with the other members and the later changes.
    template <class Delivery>
    static void ReportingFailures(const ShapeBase& value, Delivery&& delivery) {
        try {
            delivery();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "shape delivery to \"%s\" failed: %s\n", value.name_, error.what());
        } catch (const ShapeException& error) {
            std::fprintf(stderr, "shape delivery to \"%s\" failed: %ls\n", value.name_, error.Message().c_str());
        } catch (...) {
            std::fprintf(stderr, "shape delivery to \"%s\" failed\n", value.name_);
        }
    }

    void UnpinLocked(ShapeBase& value) {
        if (--value.pins_ == 0) unpinned_.notify_all();
    }

    // Pins member for one delivery when it is still listed in the snapshot's
    // group, so that its destructor waits until the delivery is done.
    bool Pin(const ShapeBase& snapshot, const ShapeGroupMember& member) {
        std::lock_guard queueGuard(queueLock_);
        if (!snapshot.group_ || !ListsMember(*snapshot.group_, member)) return false;
        ++member.value->pins_;
        return true;
    }

    uint64_t SerialOf(const ShapeBase& value) {
        std::lock_guard queueGuard(queueLock_);
        return value.memberSerial_;
    }

    std::shared_ptr<ShapeBase::IHookerProxy> RouteFor(void* context) {
        std::lock_guard queueGuard(queueLock_);
        if (routes_.empty()) return nullptr;
        auto found = routes_.find(context);
        return found == routes_.end() ? nullptr : found->second;
    }

    // Pins the group's first member that joined after the member with serial
    // after (0: the first member of all), in join order. Nothing when the walk
    // is at its end.
    std::optional<ShapeGroupMember> PinNextMember(const ShapeBase& snapshot, uint64_t after) {
        std::lock_guard queueGuard(queueLock_);
        if (!snapshot.group_) return std::nullopt;
        const auto& members = snapshot.group_->members;
        // Serials grow in join order, so the list is sorted by serial.
        const auto next = std::upper_bound(members.begin(), members.end(), after,
                                           [](uint64_t serial, const ShapeGroupMember& m) { return serial < m.serial; });
        if (next == members.end()) return std::nullopt;
        ++next->value->pins_;
        return *next;
    }

    // Walks the live member list: each next member is chosen and pinned under
    // the queue lock, so a member that joins during the walk is reached too (it
    // may have copied the first member before the change got there) and one
    // that left is skipped.
    void DeliveryLoop() {
        for (;;) {
            QueuedChange record;
            {
                std::lock_guard queueGuard(queueLock_);
                if (queue_.empty()) {
                    running_ = false;
                    idle_.notify_all();
                    return;
                }
                record = std::move(queue_.front());
                queue_.pop_front();
            }
            uint64_t delivered = 0;
            while (const std::optional<ShapeGroupMember> member = PinNextMember(*record.snapshot, delivered)) {
                delivered = member->serial;
                PinGuard unpin{*this, *member->value};
                DeliverOne(record, *member);
            }
        }
    }

    // Delivers the record to one pinned member.
    void DeliverOne(const QueuedChange& record, const ShapeGroupMember& member) {
        const bool isSource = member.value == record.source && member.serial == record.sourceSerial;
        uint32_t flags = record.flags;
        if (isSource) {
            if (!(flags & SHAPE_NOTIFY_SELF)) return;
            flags = (flags & ~uint32_t{SHAPE_NOTIFY_COPY}) | SHAPE_NOTIFY_CALLBACK;
        } else {
            flags &= ~uint32_t{SHAPE_NOTIFY_SELF};
            if (flags == 0) return;
        }
        ShapeBase& value = *member.value;
        ReportingFailures(value, [&] {
            std::lock_guard valueGuard(value.lock_);
            std::lock_guard deliveryGuard(deliveryLock_);
            const uint32_t prevCount = isSource ? record.prevCount : value.count_;
            const uint32_t prevSelection = isSource ? record.prevSelection : value.selection_.index;
            if (auto route = RouteFor(value.context_);
                route && route->Intercept(*record.snapshot, value, prevCount, prevSelection, record.tag, flags))
                return;
            if (isSource || value.mute_ == 0)
                value.Receive(*record.snapshot, prevCount, prevSelection, record.tag, flags);
        });
    }

    // The function of every window route: hands a copy of the snapshot to the
    // window's thread. A null window leaves the delivery to the delivery thread;
    // a window that cannot take the message (or no poster) loses the change.
    static bool ForwardToWindow(void* /*bound*/, const ShapeBase& snapshot, ShapeBase& member,
                                uint32_t prevCount, uint32_t prevSelection, int32_t tag, uint32_t flags,
                                uintptr_t window) {
        if (window == 0) return false;
        auto record = ShapeAllocating([&] {
            auto posted = std::make_unique<PostedChange>();
            posted->member = &member;
            posted->memberSerial = Instance().SerialOf(member);
            posted->snapshot = snapshot.Clone(nullptr);
            posted->tag = tag;
            posted->prevCount = prevCount;
            posted->prevSelection = prevSelection;
            posted->flags = flags;
            return posted;
        });
        std::shared_ptr<const WindowMessagePoster> poster;
        {
            ShapeDispatcher& dispatcher = Instance();
            std::lock_guard posterGuard(dispatcher.posterLock_);
            poster = dispatcher.poster_;
        }
        if (poster && (*poster)(reinterpret_cast<void*>(window), kShapeChangeMessage, 0,
                                reinterpret_cast<intptr_t>(record.get())))
            record.release();  // the window's handler owns it now
        return true;
    }

    std::mutex queueLock_;
    std::mutex deliveryLock_;
    std::condition_variable idle_;
    std::condition_variable unpinned_;
    std::deque<QueuedChange> queue_;
    bool running_ = false;
    std::thread thread_;
    std::map<GroupKey, std::unique_ptr<ShapeGroup>> groups_;
    uint64_t nextSerial_ = 1;
    std::unordered_map<void*, std::shared_ptr<ShapeBase::IHookerProxy>> routes_;
    std::mutex posterLock_;
    std::shared_ptr<const WindowMessagePoster> poster_;
};

ShapeLock::ShapeLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&mutex_, &attributes) != 0) {
        pthread_mutexattr_destroy(&attributes);
        throw CNewException();
    }
    pthread_mutexattr_destroy(&attributes);
}

ShapeLock::~ShapeLock() { pthread_mutex_destroy(&mutex_); }

std::wstring ShapeRangeMessage(const wchar_t* format, int32_t first, int32_t second) {
    wchar_t buffer[100];
    std::swprintf(buffer, 100, format, first, second);
    return buffer;
}

std::string ShapeDemangledName(const char* mangled) {
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

bool ShapeBase::Selection::Select(uint32_t newIndex, int32_t tag, bool notify, bool force) {
    const uint32_t flags = ShapeNotifyFlags(notify, force);
    if (newIndex >= owner->count_) return false;
    if (!force && newIndex == index) return true;
    const uint32_t prevSelection = index;
    index = newIndex;
    owner->Post(ChangeEvent{owner->Clone(nullptr), owner->count_, prevSelection, tag, flags});
    return true;
}

ShapeBase::ShapeBase(const char* name, const char* typeName, int32_t channel,
                     const std::type_info& elementType)
    : name_(name && *name ? name : typeName),
      channel_(name && *name ? 0 : channel),
      named_(name && *name),
      elementType_(&elementType) {}

ShapeBase::ShapeBase(const ShapeBase& other)
    : name_(other.name_),
      channel_(other.channel_),
      named_(other.named_),
      elementType_(other.elementType_),
      group_(other.group_) {
    selection_.index = other.selection_.index;
}

ShapeBase::~ShapeBase() { LeaveGroup(); }

ShapeBase::JoinSource::~JoinSource() {
    if (member_) ShapeDispatcher::Instance().Unpin(*member_);
}

ShapeBase::JoinSource ShapeBase::BeginJoin(bool takeFirstMember) {
    return JoinSource(channel_ < 0 ? nullptr : ShapeDispatcher::Instance().BeginJoin(*this, takeFirstMember));
}

bool ShapeBase::AppendToGroup(const JoinSource& source, bool takeFirstMember) {
    if (channel_ < 0) return true;
    return ShapeDispatcher::Instance().AppendToGroup(*this, source.Member(), takeFirstMember);
}

void ShapeBase::LeaveGroup() {
    if (memberSerial_ == 0) return;  // snapshots and private values never joined
    ShapeDispatcher::Instance().Leave(*this);
}

void ShapeBase::QueueChange(ChangeEvent event) { ShapeDispatcher::Instance().Queue(*this, std::move(event)); }

void ShapeBase::DeliverToSelf(const ChangeEvent& event) {
    if (!(event.flags & SHAPE_NOTIFY_SELF)) return;
    std::lock_guard guard(lock_);
    Receive(*this, event.prevCount, event.prevSelection, event.tag, SHAPE_NOTIFY_CALLBACK);
}

void SetWindowMessagePoster(WindowMessagePoster poster) {
    ShapeDispatcher::Instance().SetPoster(std::move(poster));
}

void RouteChangesToWindow(void* context, void* window) { ShapeDispatcher::Instance().Route(context, window); }

intptr_t DeliverPostedChange(PostedChange* record) {
    return ShapeDispatcher::Instance().DeliverPosted(std::unique_ptr<PostedChange>(record));
}

void WaitUntilChangesDelivered() { ShapeDispatcher::Instance().WaitUntilDelivered(); }
