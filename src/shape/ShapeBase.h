// ShapeBase: the untyped half of a shared value, and the process-wide machinery
// that links values into groups and delivers their changes.
//
// A shared value is a small typed array with a current element (the selection),
// its own recursive lock and an optional listener. Values with the same
// (channel, name) form a group; a change announced on one member is queued, and
// the delivery thread copies it into the other members and calls their
// listeners. A listener object can route its deliveries onto a window's thread
// instead (RouteChangesToWindow); the window receives message
// kShapeChangeMessage and hands the record to DeliverPostedChange.
//
// Typed storage lives in ShapeBody (ShapeBody.h); programs declare ShapeType
// (ShapeType.h), ShapeList or ShapeVector (ShapeList.h).
//
// Lock order: a value's lock, then the delivery lock, then the queue lock. The
// queue lock is never held while waiting for a value's lock.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>

// What a notification asks of the delivery.
// The member that made the change receives it too (its own listener runs).
inline constexpr uint32_t SHAPE_NOTIFY_SELF = 1;
// The other members take over the snapshot's content and selection.
inline constexpr uint32_t SHAPE_NOTIFY_COPY = 2;
// Receivers call their listener; with SHAPE_NOTIFY_COPY only those that changed.
inline constexpr uint32_t SHAPE_NOTIFY_CALLBACK = 4;
// Act and call the listener even when nothing changed.
inline constexpr uint32_t SHAPE_NOTIFY_FORCE = 8;

// The flags of the (notify, force) overloads: copy and callback always, self
// when notify, force when force.
constexpr uint32_t ShapeNotifyFlags(bool notify, bool force) {
    return SHAPE_NOTIFY_COPY | SHAPE_NOTIFY_CALLBACK | (notify ? SHAPE_NOTIFY_SELF : 0u) |
           (force ? SHAPE_NOTIFY_FORCE : 0u);
}

// Thrown for an element index out of range. Carries a wide-character message.
class ShapeException {
public:
    explicit ShapeException(std::wstring message) : message_(std::move(message)) {}
    const std::wstring& Message() const { return message_; }

private:
    std::wstring message_;
};

// Raised whenever memory runs out inside the shared values. It is a kind of
// std::bad_alloc, so code that catches that still works.
class CNewException : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "CNewException: out of memory"; }
};

// Runs an allocating step and turns any std::bad_alloc into CNewException.
template <class Step>
decltype(auto) ShapeAllocating(Step&& step) {
    try {
        return step();
    } catch (const CNewException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw CNewException();
    }
}

// Formats the message of an out-of-range access, as ShapeException carries it.
std::wstring ShapeRangeMessage(const wchar_t* format, int32_t first, int32_t second);

// Readable name of a type, as the run-time type information spells it.
std::string ShapeDemangledName(const char* mangled);

// The one name string of an element type, used by values built without a name.
template <class T>
const char* ShapeTypeName() {
    static const std::string name = ShapeDemangledName(typeid(T).name());
    return name.c_str();
}

// A recursive lock that is created with its owner and closed when the owner
// goes away, so that lock tracking tools see a closed lock disappear instead of
// mistaking a later lock at the same address for it. Lockable like std::mutex.
class ShapeLock {
public:
    ShapeLock();
    ~ShapeLock();
    ShapeLock(const ShapeLock&) = delete;
    ShapeLock& operator=(const ShapeLock&) = delete;
    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

// Number of the window message that carries a PostedChange (lParam).
constexpr unsigned kShapeChangeMessage = 0x1400;

class ShapeBase;
struct ShapeGroup;
struct PostedChange;

// One announced change: a snapshot of the value at notification time (owned by
// the event) and what the value was before.
struct ChangeEvent {
    std::unique_ptr<ShapeBase> snapshot;
    uint32_t prevCount = 0;
    uint32_t prevSelection = 0;
    int32_t tag = 0;
    uint32_t flags = 0;
};

class ShapeBase {
public:
    // The current-element index embedded in every value.
    class Selection {
    public:
        explicit Selection(ShapeBase* ownerValue) : owner(ownerValue) {}
        virtual ~Selection() = default;
        // Makes index the current element and announces it to the group with the
        // flags of (notify, force). False when index is out of range; true
        // without a notification when it is already current and force is off.
        virtual bool Select(uint32_t index, int32_t tag, bool notify, bool force);

        ShapeBase* owner;
        uint32_t index = 0;
    };

    // Takes over deliveries for one listener object (see RouteChangesToWindow).
    class IHookerProxy {
    public:
        virtual ~IHookerProxy() = default;
        // True when the delivery to member has been taken over, so member's own
        // Receive is not called. Runs on the delivery thread with member's lock
        // and the delivery lock held.
        virtual bool Intercept(const ShapeBase& snapshot, ShapeBase& member, uint32_t prevCount,
                               uint32_t prevSelection, int32_t tag, uint32_t flags) = 0;
    };

    // An interceptor that calls a function with a stored user word (for window
    // routes: the window handle) and a bound object.
    template <class Proxy>
    class HookerListener final : public Proxy {
    public:
        using Function = bool (*)(void* bound, const ShapeBase& snapshot, ShapeBase& member,
                                  uint32_t prevCount, uint32_t prevSelection, int32_t tag,
                                  uint32_t flags, uintptr_t user);
        HookerListener(uintptr_t user, void* bound, Function function)
            : user_(user), bound_(bound), function_(function) {}
        bool Intercept(const ShapeBase& snapshot, ShapeBase& member, uint32_t prevCount,
                       uint32_t prevSelection, int32_t tag, uint32_t flags) override {
            return function_(bound_, snapshot, member, prevCount, prevSelection, tag, flags, user_);
        }

    private:
        uintptr_t user_;
        void* bound_;
        Function function_;
    };

    // A non-empty name makes a named value, whose channel is always 0; without
    // a name the value is known by its element type's name and its channel.
    ShapeBase(const char* name, const char* typeName, int32_t channel, const std::type_info& elementType);
    // A copy has the source's name, channel and selection index, a lock of its
    // own, no listener and no group.
    ShapeBase(const ShapeBase& other);
    ShapeBase& operator=(const ShapeBase&) = delete;

    virtual ~ShapeBase();
    // Address of the first element, or null when empty.
    virtual void* RawData() { return nullptr; }
    virtual int32_t* MuteFlag() { return &mute_; }
    // Applies a delivered snapshot to this value (copy with SHAPE_NOTIFY_COPY)
    // and calls the listener as the flags say. True when content or selection changed.
    virtual bool Receive(const ShapeBase& /*snapshot*/, uint32_t /*prevCount*/,
                         uint32_t /*prevSelection*/, int32_t /*tag*/, uint32_t /*flags*/) {
        return false;
    }
    // A new group-less value with the content of source (null: this value).
    virtual std::unique_ptr<ShapeBase> Clone(const ShapeBase* /*source*/) const { return nullptr; }
    virtual void Post(ChangeEvent event) = 0;
    virtual void Notify(int32_t tag, uint32_t flags) = 0;
    virtual void NotifyAll(int32_t tag, bool force) = 0;
    // Mode 1: the own listener runs at once on the caller's thread; otherwise
    // the own listener runs through the group's delivery.
    virtual void NotifyOwner(int32_t tag, int32_t mode) = 0;
    virtual void NotifyPeers(int32_t tag, bool force) = 0;

    const char* Name() const { return name_; }
    int32_t Channel() const { return channel_; }
    uint32_t Count() const { return count_; }
    uint32_t SelectionIndex() const { return selection_.index; }
    Selection& GetSelection() { return selection_; }
    bool Select(uint32_t index, int32_t tag, bool notify, bool force) {
        return selection_.Select(index, tag, notify, force);
    }
    void* Context() const { return context_; }
    // The value's own lock. Owners hold it around multi-step reads or writes that
    // may run while a delivery writes the same value.
    ShapeLock& Lock() const { return lock_; }
    const std::type_info& ElementType() const { return *elementType_; }
    bool SameElementType(const ShapeBase& other) const { return *elementType_ == *other.elementType_; }

protected:
    const void* RawDataConst() const { return const_cast<ShapeBase*>(this)->RawData(); }

    // The member whose content a joining value copies, pinned: it cannot be
    // destroyed until this goes away. Empty when the value takes its own content.
    class JoinSource {
    public:
        explicit JoinSource(ShapeBase* member) : member_(member) {}
        ~JoinSource();
        JoinSource(const JoinSource&) = delete;
        JoinSource& operator=(const JoinSource&) = delete;
        ShapeBase* Member() const { return member_; }

    private:
        ShapeBase* member_;
    };

    // Joining a group: BeginJoin finds or creates the group and, when the new
    // value takes a member's content and the group has members, returns the
    // first member pinned. The typed constructor copies that member holding its
    // lock and, still holding it, calls AppendToGroup: a delivery to the first
    // member then falls either before the copy (the copy has the change) or
    // after the append (the walk reaches the new member too). AppendToGroup
    // refuses when the copy may have missed a change for good (the first member
    // left, or a group that was empty got a member meanwhile); the constructor
    // then starts over. Private values (negative channel) have no group.
    JoinSource BeginJoin(bool takeFirstMember);
    bool AppendToGroup(const JoinSource& source, bool takeFirstMember);
    // Removes the value from its group and waits until no delivery is still
    // using it. Called by the most-derived destructor, before the object starts
    // to come apart; harmless when the value already left or never joined.
    void LeaveGroup();
    // Queues the event for the group's delivery thread.
    void QueueChange(ChangeEvent event);
    // Private values deliver their own change at once: the own listener sees
    // the value's present content.
    void DeliverToSelf(const ChangeEvent& event);

    const char* name_;
    int32_t channel_;
    uint32_t count_ = 0;
    Selection selection_{this};
    void* context_ = nullptr;
    int32_t mute_ = 0;
    mutable ShapeLock lock_;

private:
    friend class ShapeDispatcher;

    bool named_;
    const std::type_info* elementType_;
    // The group of (channel, name), shared with snapshots so that a delivery
    // finds it directly. Groups live until the process ends.
    ShapeGroup* group_ = nullptr;
    // Nonzero while the value is listed in its group; tells a value apart from
    // a later one built at the same address. Guarded by the queue lock.
    uint64_t memberSerial_ = 0;
    // Deliveries in progress that use this value. Guarded by the queue lock.
    uint32_t pins_ = 0;
};

// A change on its way to a window's thread (lParam of kShapeChangeMessage).
struct PostedChange {
    ShapeBase* member = nullptr;
    uint64_t memberSerial = 0;
    std::unique_ptr<ShapeBase> snapshot;
    int32_t tag = 0;
    uint32_t prevCount = 0;
    uint32_t prevSelection = 0;
    uint32_t flags = 0;
};

// Hands (window, message, wParam, lParam) to the toolkit, which queues it on the
// window's thread. False when the window cannot take the message.
using WindowMessagePoster =
    std::function<bool(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)>;

// Installs the process-wide poster used by window routes; an empty function
// removes it. Until one is installed, routed deliveries are lost as for a
// window that cannot take the message.
void SetWindowMessagePoster(WindowMessagePoster poster);

// From now on, deliveries to every member whose listener object is context go
// to window as kShapeChangeMessage instead of being applied on the delivery
// thread. A second call for the same context replaces the route. With a null
// window, deliveries for context stay on the delivery thread.
void RouteChangesToWindow(void* context, void* window);

// The window's handler of kShapeChangeMessage calls this on its own thread; it
// applies the change when the member still exists, and frees the record.
// Returns 0. A listener that throws is reported on stderr, as on the delivery
// thread, and does not reach the window's message loop.
intptr_t DeliverPostedChange(PostedChange* record);

// Waits until every queued change has been delivered and the delivery thread
// has ended. Deliveries posted to windows are not waited for. Returns at once
// when called on the delivery thread itself.
void WaitUntilChangesDelivered();
