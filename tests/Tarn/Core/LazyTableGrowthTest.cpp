// A table of lazy growth takes no buckets until its first entry, then grows through the bucket
// counts of a table made with its first count: the same entries come out in the same order.
#include "Tarn/Core/LazyTableGrowth.h"

#include <gtest/gtest.h>
#include <tsl/robin_map.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Lazy = tsl::robin_map<int, int, std::hash<int>, std::equal_to<int>,
                            std::allocator<std::pair<int, int>>, false, Tarn::LazyTableGrowth<16>>;
using Eager = tsl::robin_map<int, int>;

template <class Table> std::vector<int> Keys(const Table& table) {
    std::vector<int> keys;
    for (const auto& [key, value] : table) keys.push_back(key);
    return keys;
}

TEST(LazyTableGrowth, NoBucketsUntilTheFirstEntryThenTheOrderOfATableMadeWithSixteen) {
    Lazy lazy;
    lazy.max_load_factor(0.5f);
    EXPECT_EQ(lazy.bucket_count(), 0u);
    EXPECT_TRUE(lazy.empty());
    EXPECT_EQ(lazy.find(3), lazy.end());
    Eager eager(16);
    eager.max_load_factor(0.5f);
    // Keys that collide in 16 buckets, past the growth to 32 and 64, with erasures between.
    for (int key : {7, 23, 39, 1, 55, 16, 32, 48, 5, 71, 87, 103, 2, 119, 135, 151, 9, 18}) {
        lazy.insert({key, key * 2});
        eager.insert({key, key * 2});
        ASSERT_EQ(lazy.bucket_count(), eager.bucket_count()) << key;
        ASSERT_EQ(Keys(lazy), Keys(eager)) << key;
        if (key % 3 == 0) {
            lazy.erase(key);
            eager.erase(key);
        }
    }
    EXPECT_EQ(lazy.at(23), 46);
    lazy.clear();
    EXPECT_TRUE(lazy.empty());
    lazy.insert({4, 8});
    EXPECT_EQ(lazy.at(4), 8);
}

} // namespace
