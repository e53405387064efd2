// One value on its own: storage, equality, element access, notifications of a
// private value, value semantics as an element, allocation failure.
#include "shape/ShapeType.h"
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using IntsZeroed = ShapeType<int, -1, 3, 1>;
using IntsKept = ShapeType<int, -1, 3, 0>;

// Copies the range from Data() to Data() plus Count() into a vector, so whole contents compare
// with one EXPECT_EQ. An empty value gives an empty vector.
template <class Value>
std::vector<int> Contents(Value& value) {
    return std::vector<int>(value.Data(), value.Data() + value.Count());
}

// With a third template argument of 3, a fresh value already holds three elements. This test
// expects them to be zero, the selection to be 0, the channel to be -1 and the type name to be
// "int".
TEST(ShapeBody, StartsWithInitialCountOfZeroedElements) {
    IntsZeroed value;
    EXPECT_EQ(Contents(value), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(value.SelectionIndex(), 0u);
    EXPECT_EQ(value.Channel(), -1);
    EXPECT_STREQ(value.Name(), "int");
}

// Each case builds a fresh value, fills it with `before` through a plain Assign, and forces the
// selection. It then applies the case's Assign and checks the elements, the selection, and the
// link between null Data and zero Count.
TEST(ShapeBody, AssignFollowsItsRules) {
    const int five[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        std::vector<int> before;
        uint32_t selection;
        const int* src;
        uint32_t count;
        bool fill;
        std::vector<int> after;
        uint32_t selectionAfter;
    };
    // Worked cases: "fill" reads five + 1, the element 2, and repeats it 4 times. The shrinking
    // case has selection 5 of six elements, assigns 3, and expects the selection clamped to 2, the
    // last index. A null source yields zeros here because IntsZeroed is the zero-filling type.
    const Case cases[] = {
        {"count 0 empties", {7, 8, 9}, 2, five, 0, false, {}, 0},
        {"fill copies the first element", {7}, 0, five + 1, 4, true, {2, 2, 2, 2}, 0},
        {"same count copies in place", {7, 8, 9}, 1, five, 3, false, {1, 2, 3}, 1},
        {"other count replaces", {7, 8, 9}, 1, five, 5, false, {1, 2, 3, 4, 5}, 1},
        {"shrinking moves the selection inside", {1, 2, 3, 4, 5, 6}, 5, five, 3, false, {1, 2, 3}, 2},
        {"null source with another count", {7, 8}, 1, nullptr, 3, false, {0, 0, 0}, 1},
        {"null source, same count, zero fill", {7, 8, 9}, 0, nullptr, 3, false, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntsZeroed value;
        value.Assign(c.before.data(), static_cast<uint32_t>(c.before.size()), false);
        value.GetSelection().index = c.selection;
        value.Assign(c.src, c.count, c.fill);
        EXPECT_EQ(Contents(value), c.after);
        EXPECT_EQ(value.SelectionIndex(), c.selectionAfter);
        // Every assignment must leave Data null exactly when Count is 0, including the "count 0
        // empties" case.
        EXPECT_EQ(value.Data() == nullptr, value.Count() == 0);
    }
}

// Contrast with the zero-fill table case: IntsKept, whose last template argument is 0, is given a
// null source and the same count. It keeps both the storage address and the old elements.
TEST(ShapeBody, AssignWithoutSourceLeavesElementsWhenNotZeroFilled) {
    IntsKept value;
    const int three[] = {4, 5, 6};
    value.Assign(three, 3, false);
    const int* storage = value.Data();
    value.Assign(nullptr, 3, false);
    EXPECT_EQ(value.Data(), storage);
    EXPECT_EQ(Contents(value), (std::vector<int>{4, 5, 6}));
}

// Current() here is element 2, the value 6, inside the storage that Assign replaces. The expected
// five 6s show that the source is read before the old block goes away.
TEST(ShapeBody, AssignFromItsOwnElementCopiesBeforeFreeing) {
    IntsZeroed value;
    const int three[] = {4, 5, 6};
    value.Assign(three, 3, false);
    value.GetSelection().index = 2;
    value.Assign(&value.Current(), 5, true);  // source lies in the storage being replaced
    EXPECT_EQ(Contents(value), (std::vector<int>{6, 6, 6, 6, 6}));
    // The test expects the count to stay at 5 when the source is the value's own storage.
    value.Assign(value.Data(), 2, false);  // the own storage itself: nothing changes
    EXPECT_EQ(value.Count(), 5u);
}

// Equals needs both the same count and equal elements. A null source with count 3 is unequal.
// EqualsFill compares every element against the single value pointed to.
TEST(ShapeBody, EqualsAndEqualsFill) {
    IntsZeroed value;
    const int zeros[] = {0, 0, 0};
    const int other[] = {0, 1, 0};
    EXPECT_TRUE(value.Equals(zeros, 3));
    EXPECT_FALSE(value.Equals(other, 3));
    EXPECT_FALSE(value.Equals(zeros, 2));
    EXPECT_FALSE(value.Equals(nullptr, 3));
    EXPECT_TRUE(value.Equals(value.Data(), 3));
    const int zero = 0;
    EXPECT_TRUE(value.EqualsFill(&zero, 3));
    EXPECT_FALSE(value.EqualsFill(&zero, 2));

    // Once the value is empty, only a null pointer with count 0 counts as equal. EqualsFill with
    // count 0 reports false.
    value.Assign(nullptr, 0, false);
    EXPECT_TRUE(value.Equals(nullptr, 0));
    EXPECT_FALSE(value.Equals(zeros, 0));  // an empty value is not equal to a non-null empty array
    EXPECT_FALSE(value.EqualsFill(&zero, 0));
}

// The message carries the element count and the requested index. Current() on an empty value
// reports index 0, the selection. The count stays 0 after the throw.
TEST(ShapeBody, OutOfRangeAccessThrowsWithCountAndIndex) {
    IntsZeroed value;
    try {
        value.At(7);
        FAIL() << "At(7) did not throw";
    } catch (const ShapeException& e) {
        EXPECT_EQ(e.Message(), L"Out of range( array length \"3\", access index \"7\"");
    }
    value.Assign(nullptr, 0, false);
    try {
        value.Current();
        FAIL() << "Current() did not throw";
    } catch (const ShapeException& e) {
        EXPECT_EQ(e.Message(), L"Out of range( array length \"0\", access index \"0\"");
    }
    EXPECT_EQ(value.Count(), 0u);
}

// Trace: 3 initial zeros, then 8 and 9, then two 7s, then one zero from the null source on this
// zero-filling type, then 5. That makes 9 elements, and the selection stays at 1.
TEST(ShapeBody, AppendKeepsSelectionAndAddsAtTheEnd) {
    IntsZeroed value;
    value.GetSelection().index = 1;
    const int two[] = {8, 9};
    value.Append(two, 2);
    const int seven = 7;
    value.AppendFill(&seven, 2);
    value.Append(nullptr, 1);
    value.Append(5);
    EXPECT_EQ(Contents(value), (std::vector<int>{0, 0, 0, 8, 9, 7, 7, 0, 5}));
    EXPECT_EQ(value.SelectionIndex(), 1u);
}

// Changes the element directly, with no notification, so the later call must carry {0, 4, 0}. With
// flags 7 the record exists on return and came from the test thread, so a value with channel -1
// calls its listener synchronously.
TEST(ShapeBody, PrivateValueCallsOnlyItsOwnListenerAndAtOnce) {
    IntsZeroed value;
    Recorder<int> recorder;
    recorder.Listen(value);
    value.At(1) = 4;
    value.Notify(3, 6);  // peers only: a private value has none
    EXPECT_EQ(recorder.Size(), 0u);
    value.Notify(3, 7);
    const auto calls = recorder.Calls();  // before anything else could deliver
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data, (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(calls[0].tag, 3);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
}

// Recorder sizes trace the rule that only changes, or forced calls, are sent. The first UpdateFill
// changes an empty value into four 2s and is sent, giving 5. The identical second one is not sent.
// The forced third one makes 6.
TEST(ShapeBody, SetCurrentAndUpdateNotifyOnlyChangesUnlessForced) {
    IntsZeroed value;
    Recorder<int> recorder;
    recorder.Listen(value);
    value.SetCurrent(0, 1, true, false);  // equal: nothing stored, nothing sent
    EXPECT_EQ(recorder.Size(), 0u);
    value.SetCurrent(0, 2, true, true);  // forced: sent although equal
    EXPECT_EQ(recorder.Size(), 1u);
    value.SetCurrent(9, 3, true, false);
    ASSERT_EQ(recorder.Size(), 2u);
    EXPECT_EQ(recorder.Calls()[1].data, (std::vector<int>{9, 0, 0}));

    const int same[] = {9, 0, 0};
    value.Update(same, 3, 4, true, false);
    EXPECT_EQ(recorder.Size(), 2u);
    value.Update(same, 0, 5, true, false);  // emptying is a change
    ASSERT_EQ(recorder.Size(), 3u);
    // prevCount reports the count before emptying, 3.
    EXPECT_EQ(recorder.Calls()[2].prevCount, 3u);
    EXPECT_EQ(value.Count(), 0u);
    value.Update(same, 0, 6, true, false);  // a non-null empty array still differs from an empty value
    EXPECT_EQ(recorder.Size(), 4u);

    value.UpdateFill(2, 4, 7, true, false);
    EXPECT_EQ(Contents(value), (std::vector<int>{2, 2, 2, 2}));
    value.UpdateFill(2, 4, 8, true, false);
    EXPECT_EQ(recorder.Size(), 5u);
    value.UpdateFill(2, 4, 9, true, true);
    EXPECT_EQ(recorder.Size(), 6u);
}

// Select refuses index 3 of three elements and returns false. Selecting the current index returns
// true yet sends nothing. A real move reports the new and old indices, and forcing resends a move
// to the same index.
TEST(ShapeBody, SelectRefusesOutOfRangeAndSkipsTheCurrentIndex) {
    IntsZeroed value;
    Recorder<int> recorder;
    recorder.Listen(value);
    EXPECT_FALSE(value.Select(3, 0, true, false));
    EXPECT_TRUE(value.Select(0, 0, true, false));
    EXPECT_EQ(recorder.Size(), 0u);
    EXPECT_TRUE(value.Select(2, 5, true, false));
    ASSERT_EQ(recorder.Size(), 1u);
    EXPECT_EQ(recorder.Calls()[0].selection, 2u);
    EXPECT_EQ(recorder.Calls()[0].prevSelection, 0u);
    EXPECT_TRUE(value.Select(2, 5, true, true));
    EXPECT_EQ(recorder.Size(), 2u);
}

// Listening with the second argument true triggers one call at once. It reports the present state:
// prevCount equals the count 3, prevSelection equals the selection 2, and the tag is 0.
TEST(ShapeBody, SetListenerNowReportsThePresentContent) {
    IntsZeroed value;
    value.GetSelection().index = 2;
    Recorder<int> recorder;
    recorder.Listen(value, true);
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].prevCount, 3u);
    EXPECT_EQ(calls[0].selection, 2u);
    EXPECT_EQ(calls[0].prevSelection, 2u);
    EXPECT_EQ(calls[0].tag, 0);
    // Clearing the listener detaches it completely: NotifyAll with its second argument true
    // reaches nobody, and Context becomes null.
    value.SetListener(nullptr, nullptr, false);
    value.NotifyAll(0, true);
    EXPECT_EQ(recorder.Size(), 1u);
    EXPECT_EQ(value.Context(), nullptr);
}

// Values used as elements compare by both elements and selection, which is why a nested value's
// selection also decides equality of the outer value.
TEST(ShapeBody, ValuesAsElementsCompareAndCopyByValue) {
    using Inner = ShapeType<int, -1, 2, 1>;
    Inner a, b;
    EXPECT_TRUE(a == b);
    b.GetSelection().index = 1;
    EXPECT_FALSE(a == b);  // equal elements, different selection

    b.At(0) = 5;
    Recorder<int> recorder;
    recorder.Listen(a);
    // Copy assignment takes b's elements and selection, sends no notification and keeps a's own
    // listener context.
    a = b;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.SelectionIndex(), 1u);
    EXPECT_EQ(recorder.Size(), 0u);  // copying notifies nobody
    EXPECT_EQ(a.Context(), &recorder);  // and keeps the target's listener

    const Inner copy(b);
    EXPECT_TRUE(copy == b);
    // A copy-constructed value starts without a listener.
    EXPECT_EQ(copy.Context(), nullptr);

    ShapeType<Inner, -1, 2, 0> outer;
    outer.At(1) = b;
    ShapeType<Inner, -1, 2, 0> other(outer);
    EXPECT_TRUE(other == outer);
    other.At(1).GetSelection().index = 0;
    EXPECT_FALSE(other == outer);
}

// An element whose copy runs out of memory on demand.
struct Fragile {
    // Shared by every instance. The test clears it again before inspecting the value so later
    // copies succeed.
    static inline bool failCopies = false;
    int value = 0;
    Fragile() = default;
    Fragile(const Fragile& other) : value(other.value) {}
    Fragile& operator=(const Fragile& other) {
        if (failCopies) throw std::bad_alloc();
        value = other.value;
        return *this;
    }
    friend bool operator==(const Fragile&, const Fragile&) = default;
};

// While copies fail, Assign raises CNewException and leaves the original block, count 2 and
// element value 1 untouched. The test also expects Notify with flags 7 to throw std::bad_alloc in
// that state.
TEST(ShapeBody, AllocationFailureRaisesCNewExceptionAndKeepsTheOldStorage) {
    ShapeType<Fragile, -1, 2, 0> value;
    value.At(0).value = 1;
    const Fragile* storage = value.Data();
    Fragile source[3];
    Fragile::failCopies = true;
    EXPECT_THROW(value.Assign(source, 3, false), CNewException);
    EXPECT_THROW(value.Notify(0, 7), std::bad_alloc);  // a CNewException is a std::bad_alloc
    Fragile::failCopies = false;
    EXPECT_EQ(value.Data(), storage);
    EXPECT_EQ(value.Count(), 2u);
    EXPECT_EQ(value.At(0).value, 1);
}

// Zero filling on a std::wstring element resets it to an empty string rather than leaving "name".
TEST(ShapeBody, WideStringElementsResetToEmptyWhenZeroFilled) {
    ShapeType<std::wstring, -1, 2, 1> value;
    value.At(0) = L"name";
    value.Assign(nullptr, 2, false);
    EXPECT_EQ(value.At(0), L"");
}

}  // namespace
