/*
 * Follows a key to its displayed text: a pack turns tab-separated lines into entries, the registry
 * keeps packs by slot and names the current one, and Localize looks its keys up there. Find only
 * looks, while Get enters a missing key with itself as the text, so checks for absence go through
 * Find. The Localize test writes to the shared current pack and leaves its keys there; the
 * LanguagePack tests fill packs of their own.
 */
#include "Tarn/Studio/Command/Localize.h"

#include "Tarn/Studio/Command/LanguagePack.h"
#include "Tarn/Studio/Command/LanguageRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace Tarn::Studio {
namespace {

const std::filesystem::path kData = std::filesystem::path(TESSARY_TEST_DATA_DIR) / "Studio";

TEST(LanguagePack, ReadsKeysAndTextsAndSkipsMalformedLines) {
    LanguagePack pack;
    ASSERT_TRUE(pack.Load(kData / "edge_cases.lang"));
    struct Case {
        const char* key;
        const char* text; // null: the line was skipped
    };
    const Case cases[] = {
            {"Open Project", "Projekt oeffnen"},
            {"Two Tabs", "left\tright"},         // everything after the first separator
            {"Windows Line", "carriage return"}, // no CR at the end
            {"Saved", "later text"},             // a later line replaces an earlier one
            {"# comment", nullptr},
            {"only key", nullptr},
            {"", nullptr},
            {"no separator here", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Get would enter the skipped keys and spoil the final count of 4, which is the number of
        // rows with a text; "Saved" counts once although two lines set it.
        const char* found = pack.Find(c.key);
        if (c.text == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found, c.text);
        }
    }
    EXPECT_EQ(pack.Size(), 4u);
}

TEST(LanguagePack, MissingFileLeavesThePackAsItWas) {
    LanguagePack pack;
    // An entry goes in first so that a failed Load that emptied the pack would show.
    pack.LoadText("Save\tSichern\n");
    EXPECT_FALSE(pack.Load(kData / "no_such_file.lang"));
    EXPECT_EQ(pack.Size(), 1u);
    EXPECT_STREQ(pack.Get("Save"), "Sichern");
}

TEST(LanguagePack, GetEntersMissingKeysAndKeepsTextsInPlace) {
    LanguagePack pack;
    const char* first = pack.Get("Item - Add");
    EXPECT_STREQ(first, "Item - Add");
    EXPECT_EQ(pack.Size(), 1u);
    // Texts keep their address while many other keys come in (callers hold them for a frame).
    for (int i = 0; i < 1000; ++i) {
        pack.Get("key " + std::to_string(i));
    }
    // EXPECT_EQ on two char pointers compares addresses, not characters, so this fails if an
    // insertion moved the text.
    EXPECT_EQ(pack.Get("Item - Add"), first);
}

TEST(Localize, EmptyKeysGiveTheEmptyTextAndUnknownKeysThemselves) {
    LanguagePack& pack = LanguageRegistry::Get().Current();
    const std::size_t before = pack.Size();
    EXPECT_STREQ(Localize(static_cast<const char*>(nullptr)), "");
    EXPECT_STREQ(Localize(""), "");
    EXPECT_EQ(pack.Size(), before);

    // The registry is process-wide: a key of its own for every run of this test.
    static int run = 0;
    // When the test repeats in one process, the previous key is still in the pack and the Find
    // below would no longer give null; the counter makes a fresh one.
    const std::string key = "Localize test key " + std::to_string(run++);
    EXPECT_EQ(pack.Find(key), nullptr);
    EXPECT_STREQ(Localize(key.c_str()), key.c_str());
    ASSERT_NE(pack.Find(key), nullptr);
    EXPECT_STREQ(pack.Find(key), key.c_str());

    pack.LoadText("Localize test text\tTranslated");
    EXPECT_STREQ(Localize(std::string("Localize test text")), "Translated");
}

TEST(LanguageRegistry, SlotsAndLocaleResolution) {
    LanguageRegistry& registry = LanguageRegistry::Get();
    EXPECT_EQ(registry.CurrentIndex(), 0);
    EXPECT_EQ(&registry.Current(), registry.Pack(0));
    EXPECT_EQ(registry.Pack(10), nullptr);
    EXPECT_STREQ(LanguageRegistry::LocaleName(0), "en_US");
    EXPECT_STREQ(LanguageRegistry::LocaleName(4), "ja_JP");
    EXPECT_STREQ(LanguageRegistry::LocaleName(9), "es_ES");
    EXPECT_EQ(LanguageRegistry::LocaleName(-1), nullptr);

    struct Case {
        int locale;
        const char* system;
        int expected;
    };
    // Locale -1 means the system string decides; an explicit index wins over it, as 4 does over
    // "ko_KR.UTF-8". "xx_KR_JP" gives 1, so the country part is enough without a known language,
    // and KR wins over JP here. "C" matches nothing and falls back to 0.
    const Case cases[] = {
            {-1, "ko_KR.UTF-8", 1}, {-1, "ja_JP.UTF-8", 4}, {-1, "xx_KR_JP", 1},
            {-1, "C", 0},           {4, "ko_KR.UTF-8", 4},  {1, "C", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.locale) + " " + c.system);
        EXPECT_EQ(LanguageRegistry::ResolveLocale(c.locale, c.system), c.expected);
    }
}

// The shipped English pack: every line is a comment or a well-formed entry, keys are unique.
TEST(LanguagePack, ShippedEnglishPackIsWellFormed) {
    const std::filesystem::path path =
            std::filesystem::path(TESSARY_SOURCE_DIR) / "assets" / "en_US.lang";
    // Binary mode keeps a CR that text mode on Windows would drop, so the check for '\r' can see
    // it.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::set<std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        const std::size_t tab = line.find('\t');
        // This must stop the test: npos + 1 wraps to 0, so a line without a tab would pass the
        // length check below. With a tab, "Save\t" has tab 4 and size 5, and 5 < 5 fails for its
        // empty text.
        ASSERT_NE(tab, std::string::npos);
        EXPECT_GT(tab, 0u);
        EXPECT_LT(tab + 1, line.size());
        EXPECT_TRUE(keys.insert(line.substr(0, tab)).second) << "duplicate key";
    }
    LanguagePack pack;
    ASSERT_TRUE(pack.Load(path));
    // Equal counts show that the pack accepted as many entries as the loop did by its own parsing.
    EXPECT_EQ(pack.Size(), keys.size());
    EXPECT_FALSE(keys.empty());
}

} // namespace
} // namespace Tarn::Studio
