// ShapeType: the shared value that the program declares as a member.
//
//   ShapeType<rgba_t, 1000, 108, 1> colours;            // joins (1000, rgba_t's name)
//   ShapeType<int, -1, 1, 0> enable("record.Enable", 0, true);  // joins (0, "record.Enable")
//
// Construction joins the group of (channel, name) and sets the initial content:
// a value that takes a member's content copies the first member's elements
// (never its selection, and nothing is notified); otherwise it starts from its
// own initial content. A negative channel without a name keeps the value
// private. A copy belongs to no group and has no listener.
#pragma once

#include "shape/ShapeBody.h"

// The number of elements a named record value starts with when it does not
// copy a member. Record headers specialise it for the types that start empty.
template <class T>
struct ShapeNamedInitialCount {
    static constexpr uint32_t value = 1;
};

template <class T, int32_t LinkChannel, uint32_t InitialCount, int ZeroFill>
class ShapeType : public ShapeBody<T, LinkChannel, ZeroFill> {
    using Body = ShapeBody<T, LinkChannel, ZeroFill>;

public:
    // Alone in its group: InitialCount elements made without a source.
    // Otherwise a copy of the first member's elements.
    ShapeType() {
        this->JoinGroup(true, [this] { this->Assign(nullptr, InitialCount, false); });
    }

    // A named value with one element equal to initial when owner is true or the
    // group is empty; otherwise a copy of the first member's elements.
    ShapeType(const char* name, const T& initial, bool owner) : Body(name) {
        this->JoinGroup(!owner, [this, &initial] { this->Assign(&initial, 1, false); });
    }

    // A named record value with ShapeNamedInitialCount<T> elements made without
    // a source when owner is true or the group is empty; otherwise a copy of
    // the first member's elements.
    ShapeType(const char* name, bool owner) : Body(name) {
        this->JoinGroup(!owner, [this] { this->Assign(nullptr, ShapeNamedInitialCount<T>::value, false); });
    }

    ShapeType(const ShapeType& other) = default;
    ShapeType& operator=(const ShapeType& other) = default;

    ~ShapeType() override { this->LeaveGroup(); }
};
