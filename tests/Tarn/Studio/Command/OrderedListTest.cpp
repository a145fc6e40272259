/*
 * Checks the helpers that insert, erase and move elements of ordered lists by an index that may be
 * stale or out of range. The first three tests run tables of cases, each on a fresh list, and then
 * compare the list with the index written back or the result returned. The last test carries its
 * two lists from one move to the next, so its steps depend on their order.
 */
#include "Tarn/Studio/Command/OrderedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace Tarn::Studio {
namespace {

using List = std::vector<std::string>;
// Larger than any list size, so an insert clamps it to the end and an erase finds no element there
// and has to search.
constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

TEST(OrderedList, InsertAtHint) {
    struct Case {
        std::uint64_t index;
        List expected;
        std::uint64_t indexAfter;
    };
    const Case cases[] = {
            {0, {"X", "A", "B"}, 0}, {1, {"A", "X", "B"}, 1},        {2, {"A", "B", "X"}, 2},
            {7, {"A", "B", "X"}, 2}, {kUnknown, {"A", "B", "X"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        List list{"A", "B"};
        // A copy, because the call overwrites the index with the position really used: 7 on a list
        // of two comes back as 2.
        std::uint64_t index = c.index;
        InsertAtHint(list, std::string("X"), index);
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(index, c.indexAfter);
    }
    // A signed "unknown" index appends as well.
    List list{"A"};
    std::int64_t index = -1;
    InsertAtHint(list, std::string("X"), index);
    EXPECT_EQ(index, 1);
}

TEST(OrderedList, EraseWithHint) {
    struct Case {
        const char* what;
        List list;
        std::string object;
        std::uint64_t index;
        bool erased;
        List expected;
        std::uint64_t indexAfter;
    };
    // An erase writes back where the object was found and leaves the index alone on failure. With
    // two equal B entries the remaining list looks the same whichever went, so only the index 1
    // shows that the first was taken.
    const Case cases[] = {
            {"hint is right", {"A", "B", "C"}, "B", 1, true, {"A", "C"}, 1},
            {"stale hint: moved from 1 to 0", {"B", "A", "C"}, "B", 1, true, {"A", "C"}, 0},
            {"unknown index searches", {"A", "B", "C"}, "C", kUnknown, true, {"A", "B"}, 2},
            {"first occurrence", {"A", "B", "B"}, "B", 7, true, {"A", "B"}, 1},
            {"not in the list", {"A", "B"}, "Z", 1, false, {"A", "B"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List list = c.list;
        std::uint64_t index = c.index;
        EXPECT_EQ(EraseWithHint(list, c.object, index), c.erased);
        EXPECT_EQ(list, c.expected);
        EXPECT_EQ(index, c.indexAfter);
    }
}

TEST(OrderedList, MoveWithinList) {
    struct Case {
        const char* object;
        std::size_t from;
        std::size_t to;
        List expected;
    };
    // The target index counts after the removal: taking B out leaves A, C, D, so 3 appends, and 9
    // is clamped to 3.
    const Case cases[] = {
            {"B", 1, 3, {"A", "C", "D", "B"}},
            {"D", 3, 0, {"D", "A", "B", "C"}},
            {"D", 9, 0, {"D", "A", "B", "C"}},
            {"A", 0, 9, {"B", "C", "D", "A"}},
            {"C", 2, 2, {"A", "B", "C", "D"}},
            {"C", 0, 3, {"A", "B", "D", "C"}}, // stale "from": the object is found where it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.from) + "->" +
                     std::to_string(c.to));
        List list{"A", "B", "C", "D"};
        // True means the object was found, even when C moves from 2 to 2 and the order stays the
        // same.
        EXPECT_TRUE(MoveWithinList(list, std::string(c.object), c.from, c.to));
        EXPECT_EQ(list, c.expected);
    }
    // An object that is not there, or an empty list, changes nothing.
    List list{"A", "B"};
    EXPECT_FALSE(MoveWithinList(list, std::string("Z"), 0, 1));
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(list, (List{"A", "B"}));
    List empty;
    EXPECT_FALSE(MoveWithinList(empty, std::string("A"), 0, 0));
}

TEST(OrderedList, MoveBetweenLists) {
    List source{"A", "B", "C"};
    List target{"X", "Y"};
    EXPECT_TRUE(MoveBetweenLists(source, target, std::string("B"), 9));
    EXPECT_EQ(source, (List{"A", "C"}));
    EXPECT_EQ(target, (List{"X", "Y", "B"}));

    EXPECT_TRUE(MoveBetweenLists(target, source, std::string("B"), 1));
    EXPECT_EQ(source, (List{"A", "B", "C"}));

    // Within one list the index is clamped after the removal, never one past the end.
    List same{"A", "B", "C"};
    // Removing A leaves two elements, so 3 becomes 2.
    EXPECT_TRUE(MoveBetweenLists(same, same, std::string("A"), 3));
    EXPECT_EQ(same, (List{"B", "C", "A"}));
    // The object may be an element of the source list itself.
    EXPECT_TRUE(MoveBetweenLists(same, same, same[0], 1));
    EXPECT_EQ(same, (List{"C", "B", "A"}));

    EXPECT_FALSE(MoveBetweenLists(source, target, std::string("Z"), 0));
    EXPECT_EQ(target, (List{"X", "Y"}));
}

} // namespace
} // namespace Tarn::Studio
