// ShapeBody: typed storage of a shared value and all of its operations.
//
// Storage is an exact-size array: every change of count replaces it, and a
// source that points into the old array is copied before the old one is freed.
// The content operations take no lock: the owner changes its value on its own
// thread and announces the change with Notify, NotifyAll, NotifyPeers or
// NotifyOwner, or uses one of the notifying SetCurrent/Update/UpdateFill. A
// plain ShapeBody belongs to no group; it is what snapshots are made of.
// ShapeType (ShapeType.h) is what the program declares.
//
// ZeroFill 1: elements made without a source are reset to a fresh element,
// also when the count does not change: all zero and empty for plain records,
// or the defaults a record declares (a new macro group head is -1, 1).
// ZeroFill 0: new elements are fresh too, and existing ones are left as they are.
//
// As an element of another value, a ShapeBody compares and copies by value:
// equal when selection index, count and elements are equal; copying takes the
// elements and the selection index, nothing else.
#pragma once

#include "shape/ShapeBase.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

template <class T, int32_t LinkChannel, int ZeroFill>
class ShapeBody : public ShapeBase {
public:
    using Element = T;
    // The listener: channel (the receiving value's), delivered elements, their
    // count, prevCount, their selection index, prevSelection, tag.
    using Callback = std::function<void(int32_t channel, const T* data, uint32_t count, uint32_t prevCount,
                                        uint32_t selection, uint32_t prevSelection, int32_t tag)>;

    explicit ShapeBody(const char* name = "") : ShapeBase(name, ShapeTypeName<T>(), LinkChannel, typeid(T)) {}

    ShapeBody(const ShapeBody& other) : ShapeBody(other, other.data_.get()) {}

    ShapeBody& operator=(const ShapeBody& other) {
        if (!Equals(other.data_.get(), other.count_)) Assign(other.data_.get(), other.count_, false);
        selection_.index = other.selection_.index;
        return *this;
    }

    friend bool operator==(const ShapeBody& a, const ShapeBody& b) {
        if (a.selection_.index != b.selection_.index || a.count_ != b.count_) return false;
        if (a.data_ == b.data_) return true;
        if (!a.data_ || !b.data_) return false;
        for (uint32_t i = 0; i < a.count_; ++i)
            if (!(a.data_[i] == b.data_[i])) return false;
        return true;
    }

    ~ShapeBody() override {
        LeaveGroup();
        std::lock_guard guard(lock_);
        data_.reset();
        count_ = 0;
    }

    void* RawData() override { return data_.get(); }
    T* Data() { return data_.get(); }
    const T* Data() const { return data_.get(); }

    bool Receive(const ShapeBase& snapshot, uint32_t prevCount, uint32_t prevSelection, int32_t tag,
                 uint32_t flags) override {
        if (!SameElementType(snapshot)) return false;
        const T* source = static_cast<const T*>(RawDataOf(snapshot));
        const uint32_t sourceCount = snapshot.Count();
        const uint32_t sourceSelection = snapshot.SelectionIndex();
        bool changed = false;
        if (flags & SHAPE_NOTIFY_COPY) {
            if (!Equals(source, sourceCount)) {
                Assign(source, sourceCount, false);
                changed = true;
            }
            if (selection_.index != sourceSelection) {
                selection_.index = sourceSelection;
                changed = true;
            }
        }
        const bool call = (flags & SHAPE_NOTIFY_FORCE) ||
                          ((flags & SHAPE_NOTIFY_CALLBACK) && (!(flags & SHAPE_NOTIFY_COPY) || changed));
        if (callback_ && call)
            callback_(channel_, source, sourceCount, prevCount, sourceSelection, prevSelection, tag);
        return changed;
    }

    std::unique_ptr<ShapeBase> Clone(const ShapeBase* source) const override {
        const ShapeBase& from = source ? *source : *this;
        if (!SameElementType(from)) return nullptr;
        return ShapeAllocating([&] {
            return std::unique_ptr<ShapeBase>(new ShapeBody(from, static_cast<const T*>(RawDataOf(from))));
        });
    }

    void Post(ChangeEvent event) override {
        if (channel_ < 0)
            DeliverToSelf(event);
        else
            QueueChange(std::move(event));
    }

    void Notify(int32_t tag, uint32_t flags) override {
        Post(ChangeEvent{Clone(nullptr), count_, selection_.index, tag, flags});
    }

    void NotifyAll(int32_t tag, bool force) override {
        Notify(tag, ShapeNotifyFlags(true, force));
    }

    void NotifyOwner(int32_t tag, int32_t mode) override {
        if (mode == 1) {
            std::lock_guard guard(lock_);
            Receive(*this, count_, selection_.index, tag, SHAPE_NOTIFY_CALLBACK);
        } else {
            Notify(tag, SHAPE_NOTIFY_SELF);
        }
    }

    void NotifyPeers(int32_t tag, bool force) override {
        Notify(tag, ShapeNotifyFlags(false, force));
    }

    // Replaces the content without notifying. A null src makes count elements
    // without a source; fill makes count copies of *src.
    virtual void Assign(const T* src, uint32_t count, bool fill) {
        ShapeAllocating([&] {
            if (count == 0) {
                data_.reset();
                count_ = 0;
            } else if (src) {
                if (src == data_.get()) {
                    // already the value's own storage
                } else if (fill) {
                    auto fresh = NewArray(count);
                    for (uint32_t i = 0; i < count; ++i) fresh[i] = *src;
                    Replace(std::move(fresh), count);
                } else if (count == count_) {
                    for (uint32_t i = 0; i < count; ++i) data_[i] = src[i];
                } else {
                    auto fresh = NewArray(count);
                    for (uint32_t i = 0; i < count; ++i) fresh[i] = src[i];
                    Replace(std::move(fresh), count);
                }
            } else {
                if (count != count_) {
                    Replace(NewArray(count), count);
                } else if constexpr (ZeroFill != 0) {
                    for (uint32_t i = 0; i < count; ++i) data_[i] = T();
                }
            }
        });
        if (selection_.index >= count_) selection_.index = count_ == 0 ? 0 : count_ - 1;
    }

    virtual void StoreCurrent(const T* value) { Current() = value ? *value : MadeWithoutSource(); }

    virtual void AppendFill(const T* value, uint32_t count) {
        AppendMade(count, [&](uint32_t) { return value ? *value : MadeWithoutSource(); });
    }

    virtual void Append(const T* src, uint32_t count) {
        AppendMade(count, [&](uint32_t i) { return src ? src[i] : MadeWithoutSource(); });
    }

    virtual bool Equals(const T* src, uint32_t count) const {
        if (count != count_) return false;
        if (src == data_.get()) return true;
        if (!src || !data_) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!(data_[i] == src[i])) return false;
        return true;
    }

    virtual bool EqualsFill(const T* value, uint32_t count) const {
        if (count != count_ || !data_ || !value) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!(data_[i] == *value)) return false;
        return true;
    }

    virtual bool CurrentEquals(const T* value) const { return value && Current() == *value; }

    virtual void SetCurrent(const T* value, int32_t tag, uint32_t flags) {
        const bool same = CurrentEquals(value);
        if (same && !(flags & SHAPE_NOTIFY_FORCE)) return;
        if (!same) StoreCurrent(value);
        if (flags != 0) Notify(tag, flags);
    }

    virtual void SetCurrent(T value, int32_t tag, bool notify, bool force) {
        SetCurrent(&value, tag, ShapeNotifyFlags(notify, force));
    }

    virtual void SetCurrent(const T* value, int32_t tag, bool notify, bool force) {
        SetCurrent(value, tag, ShapeNotifyFlags(notify, force));
    }

    virtual void Update(const T* src, uint32_t count, int32_t tag, uint32_t flags) {
        const bool same = Equals(src, count);
        if (same && !(flags & SHAPE_NOTIFY_FORCE)) return;
        const uint32_t prevCount = count_;
        const uint32_t prevSelection = selection_.index;
        if (!same) Assign(src, count, false);
        if (flags != 0) Post(ChangeEvent{Clone(nullptr), prevCount, prevSelection, tag, flags});
    }

    virtual void UpdateFill(const T* value, uint32_t count, int32_t tag, uint32_t flags) {
        const bool same = EqualsFill(value, count);
        if (same && !(flags & SHAPE_NOTIFY_FORCE)) return;
        const uint32_t prevCount = count_;
        const uint32_t prevSelection = selection_.index;
        if (!same) Assign(value, count, true);
        if (flags != 0) Post(ChangeEvent{Clone(nullptr), prevCount, prevSelection, tag, flags});
    }

    virtual void UpdateFill(T value, uint32_t count, int32_t tag, bool notify, bool force) {
        UpdateFill(&value, count, tag, ShapeNotifyFlags(notify, force));
    }

    virtual void Update(const T* src, uint32_t count, int32_t tag, bool notify, bool force) {
        Update(src, count, tag, ShapeNotifyFlags(notify, force));
    }

    virtual void UpdateFill(const T* value, uint32_t count, int32_t tag, bool notify, bool force) {
        UpdateFill(value, count, tag, ShapeNotifyFlags(notify, force));
    }

    // Appends one element; sends nothing. For owners that collect records one by one.
    void Append(const T& element) { Append(&element, 1); }

    T& Current() { return At(selection_.index); }
    const T& Current() const { return At(selection_.index); }

    T& At(uint32_t index) {
        CheckIndex(index);
        return data_[index];
    }
    const T& At(uint32_t index) const {
        CheckIndex(index);
        return data_[index];
    }

    // Installs (or, with null context and callback, removes) the listener.
    // With now true the new listener is called once at once with the value's
    // own content (prevCount and prevSelection equal to the present ones, tag 0).
    void SetListener(void* context, Callback callback, bool now) {
        std::lock_guard guard(lock_);
        context_ = context;
        callback_ = std::move(callback);
        if (now && callback_)
            callback_(channel_, data_.get(), count_, count_, selection_.index, selection_.index, 0);
    }

    // A listener that is a member function of its context object.
    template <class Object, class Result>
    void SetListener(Object* object,
                     Result (Object::*method)(int32_t, const T*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t),
                     bool now) {
        SetListener(object,
                    [object, method](int32_t channel, const T* data, uint32_t count, uint32_t prevCount,
                                     uint32_t selection, uint32_t prevSelection, int32_t tag) {
                        (object->*method)(channel, data, count, prevCount, selection, prevSelection, tag);
                    },
                    now);
    }

protected:
    // Joins the group of (channel, name). With takeFirstMember and a group that
    // already has members, the value starts as a copy of the first member's
    // elements; otherwise takeOwnContent sets the initial content. The first
    // member's lock is held from the copy until the value is listed, so every
    // change reaches the new value, in the copy or by delivery. Called by the
    // most-derived constructor, so no delivery can reach a half-built value.
    //
    // A first member whose deliveries go to a window takes a change only when
    // that window handles it: a value that joins after the walk has ended but
    // before the window's turn copies the content from before the change.
    template <class OwnContent>
    void JoinGroup(bool takeFirstMember, OwnContent&& takeOwnContent) {
        for (;;) {
            const JoinSource source = BeginJoin(takeFirstMember);
            ShapeBase* first = source.Member();
            // Declared after source: the lock is released before the pin, so the
            // first member cannot go away while this still holds its lock.
            std::unique_lock<ShapeLock> firstGuard;
            if (first) firstGuard = std::unique_lock<ShapeLock>(first->Lock());
            if (first && SameElementType(*first))
                Assign(static_cast<const T*>(RawDataOf(*first)), first->Count(), false);
            else
                takeOwnContent();
            if (AppendToGroup(source, takeFirstMember)) return;
        }
    }

private:
    // A group-less copy of identity's name, channel and selection index, holding
    // identity's elements (data).
    ShapeBody(const ShapeBase& identity, const T* data) : ShapeBase(identity) {
        Assign(data, identity.Count(), false);
        selection_.index = identity.SelectionIndex();
    }

    static const void* RawDataOf(const ShapeBase& value) { return const_cast<ShapeBase&>(value).RawData(); }

    static T MadeWithoutSource() { return T(); }

    static std::unique_ptr<T[]> NewArray(uint32_t count) { return std::unique_ptr<T[]>(new T[count]()); }

    void Replace(std::unique_ptr<T[]> fresh, uint32_t count) {
        data_ = std::move(fresh);
        count_ = count;
    }

    template <class Make>
    void AppendMade(uint32_t added, Make&& make) {
        if (added == 0) return;
        ShapeAllocating([&] {
            if (added > std::numeric_limits<uint32_t>::max() - count_) throw CNewException();
            const uint32_t total = count_ + added;
            auto fresh = NewArray(total);
            for (uint32_t i = 0; i < added; ++i) fresh[count_ + i] = make(i);
            for (uint32_t i = 0; i < count_; ++i) fresh[i] = std::move_if_noexcept(data_[i]);
            Replace(std::move(fresh), total);
        });
    }

    void CheckIndex(uint32_t index) const {
        if (index >= count_)
            throw ShapeException(ShapeRangeMessage(L"Out of range( array length \"%d\", access index \"%d\"",
                                                   static_cast<int32_t>(count_), static_cast<int32_t>(index)));
    }

    std::unique_ptr<T[]> data_;
    Callback callback_;
};
