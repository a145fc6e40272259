// The index of the members of the record being read: it answers for its own object only, nested
// indexes answer innermost first, and every key (also keys of one length) finds its own member.

#include "Tarn/Studio/IntegrationUI/ProjectFile/MemberIndex.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerImpl.h"

#include <nlohmann/json.hpp>

#include <string>

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI::Json {
namespace {

using nlohmann::json;

TEST(MemberIndex, EveryKeyFindsItsOwnMemberAndAbsentKeysFindNothing) {
    const json record = json::parse(
            R"({"name":"n","type":"t","uuid":"u","id":7,"itemType":4,"vertices":[],"":0})");
    const MemberIndex members(record);
    struct Case {
        const char* key;
        const json* expected;
    };
    const Case cases[] = {
            {"name", &record["name"]},
            {"type", &record["type"]},
            {"uuid", &record["uuid"]},
            {"id", &record["id"]},
            {"itemType", &record["itemType"]},
            {"vertices", &record["vertices"]},
            {"", &record[""]},
            {"names", nullptr},
            {"nam", nullptr},
            {"hidden", nullptr},
    };
    for (const Case& c : cases) {
        const json* found = &record; // must be overwritten
        ASSERT_TRUE(MemberIndex::Lookup(record, c.key, found)) << c.key;
        EXPECT_EQ(found, c.expected) << c.key;
        EXPECT_EQ(Find(record, c.key), c.expected) << c.key;
    }
}

// A full table of keys that share their length and first eight bytes (so one first slot and
// one mark for many of them): each finds its own member, and keys beside them find nothing.
TEST(MemberIndex, KeysThatShareTheirHeadFindTheirOwnMembers) {
    json record = json::object();
    for (std::size_t i = 0; i < MemberIndex::kMembers; ++i) {
        record["featureKey" + std::string(1, char('a' + i))] = i;
    }
    const MemberIndex members(record);
    for (std::size_t i = 0; i < MemberIndex::kMembers; ++i) {
        const std::string key = "featureKey" + std::string(1, char('a' + i));
        const json* found = nullptr;
        ASSERT_TRUE(MemberIndex::Lookup(record, key, found)) << key;
        EXPECT_EQ(found, &record[key]) << key;
    }
    for (const char* absent : {"featureKeyz", "featureKe", "featureKeyaa", "featureKez", "f"}) {
        const json* found = &record;
        ASSERT_TRUE(MemberIndex::Lookup(record, absent, found)) << absent;
        EXPECT_EQ(found, nullptr) << absent;
    }
}

TEST(MemberIndex, OnlyTheInnermostIndexAnswersAndOnlyForItsObject) {
    const json outer = json::parse(R"({"a":1,"inner":{"a":2}})");
    const json& inner = outer["inner"];
    const json* found = nullptr;
    EXPECT_FALSE(MemberIndex::Lookup(outer, "a", found));
    {
        const MemberIndex outerMembers(outer);
        ASSERT_TRUE(MemberIndex::Lookup(outer, "a", found));
        EXPECT_EQ(found, &outer["a"]);
        EXPECT_FALSE(MemberIndex::Lookup(inner, "a", found));
        {
            const MemberIndex innerMembers(inner);
            // The same object again installs nothing: the inner index stays the one that answers.
            const MemberIndex again(inner);
            ASSERT_TRUE(MemberIndex::Lookup(inner, "a", found));
            EXPECT_EQ(found, &inner["a"]);
            EXPECT_FALSE(MemberIndex::Lookup(outer, "a", found));
            // Unindexed objects are searched where they are.
            EXPECT_EQ(Find(outer, "a"), &outer["a"]);
        }
        ASSERT_TRUE(MemberIndex::Lookup(outer, "a", found));
        EXPECT_EQ(found, &outer["a"]);
    }
    EXPECT_FALSE(MemberIndex::Lookup(outer, "a", found));
}

TEST(MemberIndex, ObjectsWithMoreMembersThanTheTableAndOtherValuesAreNotIndexed) {
    json wide = json::object();
    for (std::size_t i = 0; i <= MemberIndex::kMembers; ++i) wide["key" + std::to_string(i)] = i;
    const json array = json::array({1, 2});
    const MemberIndex wideMembers(wide);
    const MemberIndex arrayMembers(array);
    const json* found = nullptr;
    EXPECT_FALSE(MemberIndex::Lookup(wide, "key3", found));
    EXPECT_EQ(Find(wide, "key24"), &wide["key24"]);
    EXPECT_EQ(Find(wide, "key25"), nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Json
