// List- and vector-valued shared values: the value's single element is a whole
// container (element 0), shared with the group like any other element.
//
//   ShapeList<MacroRecordGroup, 1> library;   // one process-wide group on channel 1
//   library.PushBack(group);                  // every member's listener runs
//
// Copying and comparing the value copies and compares the containers item by
// item, through the items' own copy and equality (a container's copy and
// equality are exactly that). The item operations of ShapeList work on the
// container in element 0 and announce themselves with Notify(0, 7); owners
// that edit items in place (through Current() or Find) notify themselves.
#pragma once

#include "shape/ShapeBody.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <vector>

template <class C, int32_t LinkChannel>
class ShapeListOrVector : public ShapeBody<C, LinkChannel, 0> {
    using Body = ShapeBody<C, LinkChannel, 0>;

protected:
    ShapeListOrVector() = default;
    explicit ShapeListOrVector(const char* name) : Body(name) {}
    ShapeListOrVector(const ShapeListOrVector&) = default;
    ShapeListOrVector& operator=(const ShapeListOrVector&) = default;

    // Starts with one empty container unless it takes a member's content.
    void JoinWithEmptyContainer(bool takeFirstMember) {
        this->JoinGroup(takeFirstMember, [this] { this->Assign(nullptr, 1, false); });
    }
};

template <class T, int32_t LinkChannel>
class ShapeList : public ShapeListOrVector<std::list<T>, LinkChannel> {
    using Base = ShapeListOrVector<std::list<T>, LinkChannel>;

public:
    ShapeList() { this->JoinWithEmptyContainer(true); }
    ShapeList(const char* name, bool owner) : Base(name) { this->JoinWithEmptyContainer(!owner); }
    ShapeList(const ShapeList&) = default;
    ShapeList& operator=(const ShapeList&) = default;
    ~ShapeList() override { this->LeaveGroup(); }

    bool PushBack(const T& item) {
        if (this->Count() == 0) return false;
        ShapeAllocating([&] { Items().push_back(item); });
        this->Notify(0, kItemFlags);
        return true;
    }

    bool MoveUp(uint32_t pos) {
        if (this->Count() == 0 || pos == 0 || pos >= Items().size()) return false;
        return Exchange(pos - 1);
    }

    bool MoveDown(uint32_t pos) {
        if (this->Count() == 0 || uint64_t{pos} + 1 >= Items().size()) return false;
        return Exchange(pos);
    }

    bool Erase(uint32_t pos) {
        if (this->Count() == 0 || pos >= Items().size()) return false;
        Items().erase(std::next(Items().begin(), pos));
        this->Notify(0, kItemFlags);
        return true;
    }

    bool Clear() {
        if (this->Count() == 0) return false;
        Items().clear();
        this->Notify(0, kItemFlags);
        return true;
    }

    T* Find(uint32_t pos) {
        if (this->Count() == 0 || pos >= Items().size()) return nullptr;
        return &*std::next(Items().begin(), pos);
    }

    T& At(uint32_t pos) {
        if (T* item = Find(pos)) return *item;
        throw ShapeException(
            ShapeRangeMessage(L"Out of range( array postion \"%d\", access index \"%d\"", static_cast<int32_t>(pos), 0));
    }

private:
    static constexpr uint32_t kItemFlags = SHAPE_NOTIFY_SELF | SHAPE_NOTIFY_COPY | SHAPE_NOTIFY_CALLBACK;

    std::list<T>& Items() { return this->Data()[0]; }

    // Swaps the contents of the items at first and first + 1; the list nodes
    // stay where they are.
    bool Exchange(uint32_t first) {
        auto at = std::next(Items().begin(), first);
        ShapeAllocating([&] { std::iter_swap(at, std::next(at)); });
        this->Notify(0, kItemFlags);
        return true;
    }
};

template <class T, int32_t LinkChannel>
class ShapeVector : public ShapeListOrVector<std::vector<T>, LinkChannel> {
    using Base = ShapeListOrVector<std::vector<T>, LinkChannel>;

public:
    ShapeVector() { this->JoinWithEmptyContainer(true); }
    ShapeVector(const char* name, bool owner) : Base(name) { this->JoinWithEmptyContainer(!owner); }
    ShapeVector(const ShapeVector&) = default;
    ShapeVector& operator=(const ShapeVector&) = default;
    ~ShapeVector() override { this->LeaveGroup(); }
};
