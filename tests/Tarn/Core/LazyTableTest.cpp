// A lazy table is a null pointer until its first entry and answers every read and write as the
// table it wraps does, through the same steps; copies are deep.
#include "Tarn/Core/LazyTable.h"
#include "Tarn/Core/LazyTableGrowth.h"

#include <gtest/gtest.h>
#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using Map = tsl::robin_map<int, float, std::hash<int>, std::equal_to<int>,
                           std::allocator<std::pair<int, float>>, false, Tarn::LazyTableGrowth<16>>;
using Set = tsl::robin_set<int, std::hash<int>, std::equal_to<int>, std::allocator<int>, false,
                           Tarn::LazyTableGrowth<16>>;

template <class Table> std::vector<std::pair<int, float>> Entries(const Table& table) {
    std::vector<std::pair<int, float>> entries;
    for (const auto& [key, value] : table) entries.emplace_back(key, value);
    return entries;
}

TEST(LazyTable, HoldsOnePointerAndReadsAsEmptyUntilTheFirstEntry) {
    static_assert(sizeof(Tarn::LazyTable<Map>) == sizeof(void*));
    Tarn::LazyTable<Map> table;
    const Tarn::LazyTable<Map>& readOnly = table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.bucket_count(), 0u);
    EXPECT_EQ(table.begin(), table.end());
    EXPECT_EQ(readOnly.begin(), readOnly.end());
    EXPECT_EQ(table.find(3), table.end());
    EXPECT_EQ(readOnly.find(3), readOnly.end());
    EXPECT_FALSE(table.contains(3));
    EXPECT_EQ(table.count(3), 0u);
    EXPECT_EQ(table.erase(3), 0u);
    EXPECT_THROW((void)readOnly.at(3), std::out_of_range);
    table.clear();
    table.reserve(0);
    EXPECT_EQ(table.bucket_count(), 0u); // none of these made the table
    EXPECT_TRUE(table == Tarn::LazyTable<Map>());
}

TEST(LazyTable, EveryStepAnswersAsTheTableItselfAndKeepsItsOrder) {
    // The same steps on the lazy table and on a plain one, with keys that collide, growth,
    // erasures (by key and by position), a clear and entries after it; the lazy table is made
    // half full at most, as the plain one is set.
    Tarn::LazyTable<Map, 50> lazy;
    EXPECT_FLOAT_EQ(std::as_const(lazy).max_load_factor(), 0.5f);
    EXPECT_EQ(lazy.bucket_count(), 0u);
    Map plain;
    plain.max_load_factor(0.5f);
    const auto same = [&] {
        ASSERT_EQ(Entries(lazy), Entries(plain));
        ASSERT_EQ(lazy.size(), plain.size());
        ASSERT_EQ(lazy.bucket_count(), plain.bucket_count());
    };
    for (int key : {7, 23, 39, 1, 55, 16, 32, 48, 5, 71, 87, 103, 2, 119, 135, 151, 9, 18}) {
        EXPECT_EQ(lazy.insert({key, key * 0.5f}).second, plain.insert({key, key * 0.5f}).second);
        EXPECT_FALSE(lazy.insert({key, 1.0f}).second);
        plain.insert({key, 1.0f});
        same();
        if (key % 3 == 0) {
            EXPECT_EQ(lazy.erase(key), plain.erase(key));
        } else if (key % 5 == 0) {
            lazy.erase(lazy.find(key));
            plain.erase(plain.find(key));
        }
        same();
    }
    lazy[400] = 2.0f;
    plain[400] = 2.0f;
    lazy.try_emplace(401, 3.0f);
    plain.try_emplace(401, 3.0f);
    lazy.emplace(402, 4.0f);
    plain.emplace(402, 4.0f);
    same();
    EXPECT_FLOAT_EQ(lazy.max_load_factor(), 0.5f);
    EXPECT_FLOAT_EQ(lazy.at(23), 11.5f);
    EXPECT_TRUE(lazy.contains(400));
    EXPECT_EQ(lazy.count(401), 1u);
    lazy.clear();
    plain.clear();
    EXPECT_TRUE(lazy.empty());
    for (int key : {4, 20, 36}) {
        lazy.insert({key, 1.0f});
        plain.insert({key, 1.0f});
    }
    same();
}

TEST(LazyTable, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
    Tarn::LazyTable<Set> a;
    a.insert(1);
    a.insert(2);
    Tarn::LazyTable<Set> b = a;
    b.insert(3);
    b.erase(1);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_TRUE(a.contains(1));
    EXPECT_FALSE(a.contains(3));
    EXPECT_FALSE(a == b);
    Tarn::LazyTable<Set> empty;
    b = empty; // a table not made, copied over one that was
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(b == empty);
    b = a;
    EXPECT_TRUE(b == a);
    Tarn::LazyTable<Set> c = std::move(b);
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(b.empty()); // NOLINT(bugprone-use-after-move): moved-from reads as empty
}

} // namespace
