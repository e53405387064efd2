// List and vector values: item operations, refusals, and lists of items that
// themselves hold values (as the macro library's groups do).
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

// Plain item with defaulted equality, so two lists compare equal only when every event's key and
// delay match position by position.
struct Event {
    int key = 0;
    int delay = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Header {
    int repeat = 0;
    friend bool operator==(const Header&, const Header&) = default;
};

// An item that holds a private header value and a private list of events.
struct Group {
    // Group's equality compares the header value as well as the events, and the tests below rely
    // on that comparison counting the header's selection.
    ShapeType<Header, -1, 1, 1> header;
    ShapeList<Event, -1> events;
    friend bool operator==(const Group& a, const Group& b) { return a.header == b.header && a.events == b.events; }
};

// Copies the keys in list order, so ordering assertions after MoveUp and MoveDown read as a plain
// vector such as {1, 3, 2}.
std::vector<int> Keys(ShapeList<Event, -1>& list) {
    std::vector<int> keys;
    for (const Event& e : list.Current()) keys.push_back(e.key);
    return keys;
}

TEST(ShapeList, ItemOperationsRefuseOutOfRangePositions) {
    ShapeList<Event, -1> list;
    Recorder<std::list<Event>> calls;
    calls.Listen(list);
    // Each successful PushBack is recorded as exactly one listener call, giving three calls for
    // three items.
    for (int key = 1; key <= 3; ++key) EXPECT_TRUE(list.PushBack(Event{key, 0}));
    EXPECT_EQ(calls.Size(), 3u);

    // With items at positions 0 to 2: position 0 has nothing above it, 3 is past the end, and 2
    // has nothing below it. Each refusal returns false and adds no call, so the count stays at 3.
    EXPECT_FALSE(list.MoveUp(0));
    EXPECT_FALSE(list.MoveUp(3));
    EXPECT_FALSE(list.MoveDown(2));
    EXPECT_FALSE(list.Erase(3));
    EXPECT_EQ(list.Find(3), nullptr);
    EXPECT_EQ(calls.Size(), 3u);
    // Unlike Find, which returns null for a bad position, At throws ShapeException, and the
    // message names the rejected position.
    try {
        list.At(3);
        FAIL() << "At(3) did not throw";
    } catch (const ShapeException& e) {
        EXPECT_EQ(e.Message(), L"Out of range( array postion \"3\", access index \"0\"");
    }

    // MoveUp(2) swaps positions 2 and 1, so {1, 2, 3} becomes {1, 3, 2}. MoveDown(0) then swaps 0
    // and 1, giving {3, 1, 2}.
    EXPECT_TRUE(list.MoveUp(2));
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(list.MoveDown(0));
    EXPECT_EQ(Keys(list), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(list.Erase(2));
    EXPECT_EQ(Keys(list), (std::vector<int>{3, 1}));
    EXPECT_EQ(list.At(1).key, 1);
    EXPECT_TRUE(list.Clear());
    EXPECT_EQ(list.Current().size(), 0u);
    // Four successful edits (MoveUp, MoveDown, Erase, Clear) add one call each: 3 + 4 = 7.
    EXPECT_EQ(calls.Size(), 7u);

    // After Assign with a null source and a count of 0, every edit is refused, including PushBack.
    // The Assign itself records no call either, since the count is still 7 at the end.
    list.Assign(nullptr, 0, false);
    // The braced list evaluates all five calls before the loop runs, so each operation is
    // attempted even though the first one already fails.
    for (bool done : {list.PushBack(Event{}), list.MoveUp(1), list.MoveDown(0), list.Erase(0), list.Clear()})
        EXPECT_FALSE(done);
    EXPECT_EQ(list.Find(0), nullptr);
    EXPECT_THROW(list.At(0), ShapeException);
    EXPECT_EQ(calls.Size(), 7u);
}

TEST(ShapeList, PushBackOnOneMemberGivesEveryMemberAnEqualList) {
    // Both members use channel 60, so one PushBack on editor gives one call on each member: the
    // pushing member's own listener is called too.
    ShapeList<Group, 60> editor, library;
    Recorder<std::list<Group>> editorCalls, libraryCalls;
    editorCalls.Listen(editor);
    libraryCalls.Listen(library);
    Group group;
    // The item carries a non-default header, a header selection and two events with a negative
    // delay, so the equality check below covers nested values and not just a default item.
    group.header.At(0).repeat = 3;
    group.header.Assign(nullptr, 2, false);
    group.header.GetSelection().index = 1;
    group.events.PushBack(Event{30, 10});
    group.events.PushBack(Event{31, -5});
    EXPECT_TRUE(editor.PushBack(group));
    WaitUntilChangesDelivered();
    EXPECT_EQ(editorCalls.Size(), 1u);
    EXPECT_EQ(libraryCalls.Size(), 1u);
    ASSERT_EQ(library.Current().size(), 1u);
    // The delivered copy matches the pushed item down to its header's selection index and the -5
    // delay of its second event.
    EXPECT_TRUE(library.At(0) == group);
    EXPECT_EQ(library.At(0).header.SelectionIndex(), 1u);
    EXPECT_EQ(library.At(0).events.At(1).delay, -5);

    // Items whose headers differ only in their selection are different items.
    library.At(0).header.GetSelection().index = 0;
    // Library's item is changed in place, without notifying, so the two lists now differ only by
    // the header selection.
    EXPECT_FALSE(library.Current() == editor.Current());
    // NotifyPeers pushes library's in-place edit out, and editor picks up selection 0 once
    // delivery finishes.
    library.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(editor.At(0).header.SelectionIndex(), 0u);
}

TEST(ShapeList, AReorderedListIsADifferentListAndIsDelivered) {
    ShapeList<Event, 61> a, b;
    Recorder<std::list<Event>> bCalls;
    bCalls.Listen(b);
    a.PushBack(Event{1, 0});
    a.PushBack(Event{2, 0});
    WaitUntilChangesDelivered();
    const std::list<Event> reordered{Event{2, 0}, Event{1, 0}};
    // Equals compares in order, so {1, 2} is not equal to {2, 1} even though the items are the
    // same.
    EXPECT_FALSE(a.Equals(&reordered, 1));
    a.MoveDown(0);
    WaitUntilChangesDelivered();
    EXPECT_TRUE(b.Equals(&reordered, 1));
    // b's three calls are the two pushes and the reorder.
    EXPECT_EQ(bCalls.Size(), 3u);
    // NotifyAll with nothing changed leaves b's content as it was, and b gets no call.
    a.NotifyAll(0, false);  // nothing changed for b: no call
    WaitUntilChangesDelivered();
    EXPECT_EQ(bCalls.Size(), 3u);
}

TEST(ShapeVector, NamedVectorsShareEditsNotifiedByTheirOwner) {
    ShapeVector<int, -1> device("test.led.sel", true);
    ShapeVector<int, -1> page("test.led.sel", false);
    // The vector is declared with -1, but this named vector reports channel 0 and a count of 1.
    EXPECT_EQ(device.Count(), 1u);
    EXPECT_EQ(device.Channel(), 0);
    // page edits its content in place and then notifies; device sees {4, 5, 6} only after
    // delivery.
    page.Current() = {4, 5, 6};
    page.NotifyPeers(0, false);
    WaitUntilChangesDelivered();
    EXPECT_EQ(device.Current(), (std::vector<int>{4, 5, 6}));
    // A vector created later under the same name starts with the shared content at once, without
    // waiting for any delivery.
    ShapeVector<int, -1> late("test.led.sel", false);
    EXPECT_EQ(late.Current(), (std::vector<int>{4, 5, 6}));
}

}  // namespace
