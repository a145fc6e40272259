#include "Tarn/Core/UUIDMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using Tarn::HashUUID;
using Tarn::UUID;
using Tarn::UUIDMap;

/// A UUID whose HashUUID is `hash`: its second half is its first exclusive-or the hash, so every
/// UUID made with one hash starts its probe at the same slot.
UUID WithHash(std::uint64_t first, std::uint64_t hash) {
    UUID uuid;
    const std::uint64_t second = first ^ hash;
    for (int i = 0; i < 8; ++i) {
        uuid.bytes[i] = static_cast<std::uint8_t>(first >> (56 - 8 * i));
        uuid.bytes[8 + i] = static_cast<std::uint8_t>(second >> (56 - 8 * i));
    }
    return uuid;
}

/// The map holds exactly what the model holds: every model entry is found with its value, the
/// iteration meets each entry once, and keys the model lacks are not found.
void ExpectSame(const UUIDMap<int>& map, const std::map<UUID, int>& model,
                const std::vector<UUID>& pool) {
    ASSERT_EQ(map.size(), model.size());
    for (const UUID& uuid : pool) {
        const int* found = map.find(uuid);
        auto it = model.find(uuid);
        if (it == model.end()) {
            ASSERT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(*found, it->second);
        }
    }
    std::map<UUID, int> iterated;
    for (const auto& entry : map) {
        ASSERT_TRUE(iterated.emplace(entry.uuid, entry.value).second);
    }
    ASSERT_EQ(iterated, model);
}

TEST(UUIDMap, HashOfTheTestKeysIsTheOneAsked) {
    EXPECT_EQ(HashUUID(WithHash(0x0123456789abcdefull, 42)), 42u);
}

// Random inserts, replacements, erases and re-inserts against a std::map, over keys that fall
// into few hash groups (long runs of one home slot, wrapping past the table's end, erased from
// the middle) and over keys of distinct hashes.
TEST(UUIDMap, MatchesAnOrderedMapThroughInsertsErasesAndGrowth) {
    struct Case {
        int groups;   // distinct hashes among the keys
        int keys;     // keys in the pool
        int steps;    // random operations
        bool reserve; // sized up front for the whole pool
    };
    const Case cases[] = {
            {1, 12, 2000, false},       // one run: every key collides with every other
            {3, 40, 4000, false},       // a few runs that meet and merge
            {7, 100, 6000, true},       // runs in a table that never grows
            {1000, 1000, 20000, false}, // distinct hashes through many doublings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " hash groups, " << c.keys << " keys");
        std::mt19937_64 random(c.groups * 7919 + c.keys);
        std::vector<std::uint64_t> hashes;
        for (int g = 0; g < c.groups; ++g) hashes.push_back(random());
        std::vector<UUID> pool;
        for (int k = 0; k < c.keys; ++k) pool.push_back(WithHash(random(), hashes[k % c.groups]));

        UUIDMap<int> map;
        if (c.reserve) map.reserve(pool.size());
        const std::size_t reserved = map.capacity();
        std::map<UUID, int> model;
        for (int step = 0; step < c.steps; ++step) {
            const UUID& uuid = pool[random() % pool.size()];
            const int value = static_cast<int>(random() % 1000);
            switch (random() % 4) {
            case 0: {
                auto [held, inserted] = map.try_emplace(uuid, value);
                auto [it, modelInserted] = model.try_emplace(uuid, value);
                ASSERT_EQ(inserted, modelInserted);
                ASSERT_NE(held, nullptr);
                ASSERT_EQ(*held, it->second);
                break;
            }
            case 1:
                ASSERT_TRUE(map.insert_or_assign(uuid, value));
                model.insert_or_assign(uuid, value);
                break;
            default: ASSERT_EQ(map.erase(uuid), model.erase(uuid) == 1); break;
            }
            if (step % 97 == 0) ExpectSame(map, model, pool);
        }
        ExpectSame(map, model, pool);
        if (c.reserve) {
            EXPECT_EQ(map.capacity(), reserved);
        }
        // Everything erased, then everything entered again.
        for (const UUID& uuid : pool) map.erase(uuid);
        model.clear();
        ExpectSame(map, model, pool);
        for (int k = 0; k < c.keys; ++k) {
            ASSERT_TRUE(map.try_emplace(pool[k], k).second);
            model.emplace(pool[k], k);
        }
        ExpectSame(map, model, pool);
    }
}

TEST(UUIDMap, AllZeroUUIDIsNoKey) {
    UUIDMap<int> map;
    const UUID nil;
    EXPECT_EQ(map.find(nil), nullptr);
    EXPECT_EQ(map.try_emplace(nil, 1), std::make_pair(static_cast<int*>(nullptr), false));
    EXPECT_FALSE(map.insert_or_assign(nil, 2));
    EXPECT_FALSE(map.erase(nil));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
    // Beside other entries, too: the empty-slot mark is never found as an entry.
    ASSERT_TRUE(map.try_emplace(WithHash(5, 9), 3).second);
    EXPECT_EQ(map.find(nil), nullptr);
    EXPECT_FALSE(map.erase(nil));
    EXPECT_EQ(map.size(), 1u);
}

TEST(UUIDMap, ReserveSizesTheTableOnceForTheCount) {
    UUIDMap<const void*> map;
    EXPECT_EQ(map.capacity(), 0u);
    map.reserve(100000);
    const std::size_t slots = map.capacity();
    // Five eighths full at most, and no more slots than that needs.
    EXPECT_GE(slots * 5 / 8, 100000u);
    EXPECT_LT(slots, 100000u * 8 / 5 + 16);
    std::mt19937_64 random(3);
    for (int i = 0; i < 100000; ++i) {
        ASSERT_TRUE(map.try_emplace(WithHash(random(), random()), &map).second);
    }
    EXPECT_EQ(map.capacity(), slots);
    EXPECT_EQ(map.size(), 100000u);
    // A smaller reserve changes nothing; growth past the reserve keeps every entry.
    map.reserve(10);
    EXPECT_EQ(map.capacity(), slots);
    ASSERT_TRUE(map.try_emplace(WithHash(1, 2), nullptr).second);
    std::size_t seen = 0;
    for (const auto& entry : map) seen += entry.uuid.isNil() ? 0 : 1;
    EXPECT_EQ(seen, map.size());
}

TEST(UUIDMap, CopyMoveAndClear) {
    UUIDMap<int> map;
    for (int i = 1; i <= 50; ++i) map.try_emplace(WithHash(i, i % 5), i);
    UUIDMap<int> copy = map;
    ASSERT_EQ(copy.size(), 50u);
    copy.erase(WithHash(7, 2));
    EXPECT_EQ(copy.find(WithHash(7, 2)), nullptr);
    ASSERT_NE(map.find(WithHash(7, 2)), nullptr); // the original keeps its entry
    EXPECT_EQ(*map.find(WithHash(7, 2)), 7);

    UUIDMap<int> moved = std::move(map);
    EXPECT_EQ(moved.size(), 50u);
    EXPECT_TRUE(map.empty()); // NOLINT(bugprone-use-after-move): a moved-from map is empty
    EXPECT_EQ(map.find(WithHash(7, 2)), nullptr);
    copy = std::move(moved);
    EXPECT_EQ(copy.size(), 50u);
    EXPECT_EQ(*copy.find(WithHash(50, 0)), 50);

    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.capacity(), 0u);
    EXPECT_EQ(copy.find(WithHash(50, 0)), nullptr);
    EXPECT_TRUE(copy.try_emplace(WithHash(50, 0), 1).second);
}

} // namespace
