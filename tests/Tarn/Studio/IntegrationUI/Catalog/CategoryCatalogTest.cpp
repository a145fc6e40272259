// The POI category catalogue: reading CSV, labels, lookup, search, bookmarks and recent picks,
// the built-in tables made from the OpenStreetMap tagging schema and their tags, and the in-place
// byte stream it reads them through.

#include "Core/LogCapture.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryTags.h"
#include "Tarn/Studio/IntegrationUI/Catalog/imemstream.h"

#include "Embedded/POICategories_de_DE.h"
#include "Embedded/POICategories_en_US.h"
#include "Embedded/POICategories_es_ES.h"
#include "Embedded/POICategories_fr_FR.h"
#include "Embedded/POICategories_it_IT.h"
#include "Embedded/POICategories_ja_JP.h"
#include "Embedded/POICategories_ko_KR.h"
#include "Embedded/POICategories_pt_BR.h"
#include "Embedded/POICategories_zh_CN.h"
#include "Embedded/POICategories_zh_TW.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

// CR LF endings, a group line, an empty line, a comment, a malformed row, a repeated number and
// a last line without an end.
const char kFixture[] = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\r\n"
                        "10000,Food,,,,3,3,0\r\n"
                        "10100,Food,Korean,,10100,3,3,0\r\n"
                        "10200,Food,Cafe,,10200,1,3,1\r\n"
                        "10202,Food,Cafe,Bakery,10200,3,2,0\r\n"
                        "\r\n"
                        "# a comment line\r\n"
                        "12x4,Food,Broken,,10200,3,3,0\r\n"
                        "20100,Shops,Cafe corner,Cafe,20100,3,3,0\r\n"
                        "123,A,,,-45,9,2,1\r\n"
                        "20100,Shops,Department,,20105,2,2,0\r\n"
                        "-100033,Safety,Exit,,-400533,3,3,1";

std::vector<std::int32_t> Codes(const std::vector<CategoryEntry*>& entries) {
    std::vector<std::int32_t> codes;
    for (const CategoryEntry* entry : entries) {
        codes.push_back(entry->ncode);
    }
    return codes;
}

class CategoryCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { catalog.loadResource(kFixture, sizeof(kFixture) - 1, ',', true); }
    std::vector<std::string>& lines() { return log.logger->lines; }

    TarnTest::LogCapture log; // the lines logged while the test runs
    CategoryCatalog catalog;
};

TEST_F(CategoryCatalogTest, ReadsEntriesLabelsAndLevels) {
    ASSERT_EQ(catalog.entries.size(), 7u);
    EXPECT_EQ(Codes(catalog.bookmarks), (std::vector<std::int32_t>{10200, 123, -100033}));

    struct Case {
        std::int32_t ncode;
        const char* label;
        std::int32_t dpCode;
        std::uint32_t visibility, display;
        std::uint16_t bookmarked;
    };
    const Case cases[] = {
            {10100, "+010100  Food | Korean", 10100, 3, 3, 0},
            {10202, "+010200  Food | Cafe | Bakery", 10200, 3, 2, 0},
            {123, "-000045  A", -45, 3, 2, 1},                      // visibility 9 is out of range
            {20100, "+020105  Shops | Department", 20105, 2, 2, 0}, // the later line wins
            {-100033, "-400533  Safety | Exit", -400533, 3, 3, 1},  // no line end, no CR
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ncode);
        const CategoryEntry* entry = catalog.FindByKey(c.ncode);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->label, c.label);
        EXPECT_EQ(entry->dpCode, c.dpCode);
        EXPECT_EQ(entry->visibility, c.visibility);
        EXPECT_EQ(entry->display, c.display);
        EXPECT_EQ(entry->bookmarked, c.bookmarked);
        EXPECT_EQ(entry->catalog, &catalog);
    }
    // Group lines add nothing; the malformed row is skipped with a log line naming it.
    EXPECT_EQ(catalog.FindByKey(10000), nullptr);
    EXPECT_EQ(catalog.FindByKey(124), nullptr);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("CategoryCatalog::loadCsv() -> malformed line 8 : 12x4"),
              std::string::npos);
}

TEST_F(CategoryCatalogTest, MalformedNumbersSkipOnlyTheirRow) {
    const char* rows[] = {
            "1,A,,,,3,3,0",            // no display code: a group line, silently
            "2,A,,,-,3,3,0",           // a sign alone
            "3,A,,,99999999999,3,3,0", // beyond 32 bits
            "4,A,,,1-2,3,3,0",         // a sign inside
            "5,A,,,7,x,3,0",           // a level that is no number
            "6,A,,,7",                 // missing fields read as empty: kept with levels 3
    };
    std::string text = "#header\n";
    for (const char* row : rows) {
        text += row;
        text += "\n";
    }
    CategoryCatalog other;
    lines().clear();
    std::istringstream stream(text);
    ASSERT_TRUE(other.loadCsv(stream, ';', true));
    ASSERT_EQ(other.entries.size(), 1u);
    EXPECT_EQ(other.entries[0].ncode, 6);
    EXPECT_EQ(other.entries[0].visibility, 3u);
    EXPECT_EQ(lines().size(), 4u);

    std::istringstream empty("");
    EXPECT_FALSE(other.loadCsv(empty, ',', true));
}

// Category and display codes take every 32-bit value, the limits included, and nothing beyond.
TEST_F(CategoryCatalogTest, CodesReachTheLimitsOf32Bits) {
    struct Case {
        const char* ncode;
        const char* dpCode;
        bool kept;
        const char* label;
    };
    const Case cases[] = {
            {"2147483647", "2147483647", true, "+2147483647  A"},
            {"-2147483648", "-2147483648", true, "-2147483648  A"},
            {"2147483646", "0", true, "+000000  A"},
            {"2147483648", "1", false, nullptr}, // one past the top
            {"1", "2147483648", false, nullptr},
            {"-2147483649", "1", false, nullptr}, // one past the bottom
            {"1", "-2147483649", false, nullptr},
            {"9999999999", "1", false, nullptr}, // ten digits, beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ncode << " " << c.dpCode);
        const std::string text =
                std::string("#header\n") + c.ncode + ",A,,," + c.dpCode + ",3,3,0\n";
        CategoryCatalog other;
        lines().clear();
        std::istringstream stream(text);
        ASSERT_TRUE(other.loadCsv(stream, ',', true));
        ASSERT_EQ(other.entries.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(lines().size(), c.kept ? 0u : 1u); // a refused row is logged
        if (c.kept) {
            EXPECT_EQ(other.entries[0].ncode, std::stoll(c.ncode));
            EXPECT_EQ(other.entries[0].dpCode, std::stoll(c.dpCode));
            EXPECT_EQ(other.entries[0].label, c.label);
            EXPECT_EQ(other.FindByKey(other.entries[0].ncode), &other.entries[0]);
        }
    }
}

TEST_F(CategoryCatalogTest, SearchFindsSubstringsBestFirst) {
    std::vector<CategoryEntry*> found;
    // Digits of the code texts: +010100, +010200 (twice: 10200 and 10202).
    catalog.search("0102", found);
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{10200, 10202}));
    catalog.search("0101", found);
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{10100}));

    // A name: bookmarked first, then more occurrences, then the lower number. "Cafe" stands
    // twice in the texts of 10200 and 10202 (label and names run together) and four times in
    // that of the first 20100 line.
    catalog.search("Cafe", found);
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{10200, 20100, 10202}));
    EXPECT_EQ(found[1], &catalog.entries[3]);

    // Matching is byte-exact and case-sensitive.
    catalog.search("cafe", found);
    EXPECT_TRUE(found.empty());
    catalog.search("Exit", found);
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{-100033}));
    catalog.search("fe | Ba", found); // across the label's separator
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{10202}));

    // Without its bookmark 10200 ranks by its occurrences.
    catalog.toggleBookmark(*catalog.FindByKey(10200));
    EXPECT_EQ(catalog.flags & (CategoryCatalog::kBookmarksStale | CategoryCatalog::kSearchStale),
              CategoryCatalog::kBookmarksStale | CategoryCatalog::kSearchStale);
    catalog.search("Cafe", found);
    EXPECT_EQ(Codes(found), (std::vector<std::int32_t>{20100, 10200, 10202}));
}

TEST_F(CategoryCatalogTest, BookmarksAndRecentPicks) {
    catalog.rebuildLists(); // no dirty bits after a load: nothing changes
    EXPECT_TRUE(catalog.recent.empty());

    catalog.toggleBookmark(*catalog.FindByKey(123));
    catalog.toggleBookmark(*catalog.FindByKey(10100));
    catalog.markPicked(*catalog.FindByKey(20100));
    catalog.markPicked(*catalog.FindByKey(10202));
    catalog.markPicked(*catalog.FindByKey(-100033));
    catalog.markPicked(*catalog.FindByKey(10202)); // picked again: most recent
    catalog.rebuildLists();
    EXPECT_EQ(Codes(catalog.bookmarks), (std::vector<std::int32_t>{10100, 10200, -100033}));
    EXPECT_EQ(Codes(catalog.recent), (std::vector<std::int32_t>{10202, -100033, 20100}));
}

// The built-in tables, one per language of the shell, in its list's order.
std::span<const std::byte> (*const kTables[])() = {
        Embedded::POICategories_en_US, Embedded::POICategories_ko_KR, Embedded::POICategories_zh_CN,
        Embedded::POICategories_zh_TW, Embedded::POICategories_ja_JP, Embedded::POICategories_fr_FR,
        Embedded::POICategories_de_DE, Embedded::POICategories_it_IT, Embedded::POICategories_pt_BR,
        Embedded::POICategories_es_ES,
};

/// The lines of a table after its header, each split at ','.
std::vector<std::vector<std::string>> Rows(std::span<const std::byte> table) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(table.data()), table.size()));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\r");
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, ',')) fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        rows.push_back(std::move(fields));
    }
    return rows;
}

/// The ids of the tagging schema's presets that can be a point or a vertex (its templates aside).
std::set<std::string> PointPresets() {
    std::ifstream in(std::string(TARN_OSM_SCHEMA) + "/presets.json");
    EXPECT_TRUE(in.good()) << TARN_OSM_SCHEMA;
    const nlohmann::json presets = nlohmann::json::parse(in);
    std::set<std::string> ids;
    for (auto it = presets.begin(); it != presets.end(); ++it) {
        if (it.key().starts_with("@")) continue;
        for (const auto& geometry : it.value().value("geometry", nlohmann::json::array())) {
            if (geometry == "point" || geometry == "vertex") ids.insert(it.key());
        }
    }
    return ids;
}

TEST(CategoryCatalogTables, OneEntryPerPointPresetWithStableNumbers) {
    const std::set<std::string> presets = PointPresets();
    ASSERT_GT(presets.size(), 1000u);
    // Every preset is a category of its own, once, with its tags.
    std::map<std::string, std::int32_t> byPreset;
    for (std::int32_t ncode : [] {
             std::vector<std::int32_t> codes;
             for (const auto& row : Rows(kTables[0]()))
                 if (!row[4].empty()) codes.push_back(std::stoi(row[0]));
             return codes;
         }()) {
        const CategoryTagSet* set = CategoryTags::Get().find(ncode);
        ASSERT_NE(set, nullptr) << ncode;
        if (set->preset.empty()) continue; // one of the editor's own categories
        EXPECT_TRUE(byPreset.emplace(set->preset, ncode).second) << set->preset << " twice";
    }
    std::set<std::string> listed;
    for (const auto& [preset, ncode] : byPreset) listed.insert(preset);
    EXPECT_EQ(listed, presets);

    // The numbers of the earlier built-in tables are kept, with the presets they name.
    const std::pair<std::int32_t, const char*> kept[] = {
            {10200, "amenity/cafe"},
            {40100, "amenity/toilets"},
            {40600, "highway/elevator"},
            {40900, "entrance"},
            {30200, "public_transport/platform/bus_point"},
            {-100033, "entrance/emergency"},
            {-100035, "emergency/defibrillator"},
    };
    for (const auto& [ncode, preset] : kept) {
        ASSERT_TRUE(byPreset.count(preset)) << preset;
        EXPECT_EQ(byPreset[preset], ncode) << preset;
    }
    ReloadCategoryCatalog(0);
    for (std::int32_t ncode :
         {10100, 10200, 10201, 10202, 10300,   10400,   10500,  10600, 10700, 20100, 20200,
          20300, 20400, 20401, 20402, 20500,   20600,   20700,  30100, 30101, 30200, 30300,
          30400, 30500, 30600, 40100, 40101,   40102,   40103,  40200, 40300, 40400, 40500,
          40600, 40700, 40800, 40900, 50100,   50200,   50300,  50400, 50500, 60100, 60200,
          60300, 60400, 70100, 70200, -100033, -100034, -100035}) {
        EXPECT_NE(CategoryCatalog::Get().FindByKey(ncode), nullptr) << ncode;
    }
    // A category with a parent preset shows its parent's number; one without, its own.
    EXPECT_EQ(CategoryCatalog::Get().FindByKey(10100)->dpCode, byPreset["amenity/restaurant"]);
    EXPECT_EQ(CategoryCatalog::Get().FindByKey(40101)->dpCode, 40100);
    EXPECT_EQ(CategoryCatalog::Get().FindByKey(40100)->dpCode, 40100);
    // The short default list.
    std::set<std::int32_t> quick;
    for (const CategoryEntry* entry : CategoryCatalog::Get().bookmarks) quick.insert(entry->ncode);
    EXPECT_EQ(quick.size(), 10u);
    for (std::int32_t ncode : {40900, 40100, 40600, 40300, 10200, 30400, 30200})
        EXPECT_TRUE(quick.count(ncode)) << ncode;
}

TEST(CategoryCatalogTables, EveryLanguageHoldsTheSameNumbers) {
    const auto english = Rows(kTables[0]());
    std::set<std::string> numbers;
    for (const auto& row : english) {
        ASSERT_EQ(row.size(), 8u);
        EXPECT_TRUE(numbers.insert(row[0]).second) << "number " << row[0] << " twice";
    }
    for (auto table : kTables) {
        const auto rows = Rows(table());
        ASSERT_EQ(rows.size(), english.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].size(), 8u) << i;
            for (int column : {0, 4, 5, 6, 7}) EXPECT_EQ(rows[i][column], english[i][column]) << i;
            // Names are there in every language (English where the schema has no translation).
            EXPECT_FALSE(rows[i][1].empty()) << i;
            EXPECT_EQ(rows[i][2].empty(), english[i][2].empty()) << i;
            EXPECT_EQ(rows[i][3].empty(), english[i][3].empty()) << i;
        }
    }
}

TEST(CategoryCatalogTables, LanguagesNameAndFindTheirCategories) {
    struct Case {
        int language;
        const char* query;
        const char* toiletsName; // the label's end of amenity/toilets
    };
    const Case cases[] = {
            {0, "toilet", "Restroom"},
            {1, "\xED\x99\x94\xEC\x9E\xA5\xEC\x8B\xA4", "\xED\x99\x94\xEC\x9E\xA5\xEC\x8B\xA4"},
            {4, "\xE3\x83\x88\xE3\x82\xA4\xE3\x83\xAC", "\xE3\x83\x88\xE3\x82\xA4\xE3\x83\xAC"},
            {1, "toilet",
             "\xED\x99\x94\xEC\x9E\xA5\xEC\x8B\xA4"}, // English terms in every language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        ReloadCategoryCatalog(c.language);
        CategoryCatalog& catalog = CategoryCatalog::Get();
        const CategoryEntry* toilets = catalog.FindByKey(40100);
        ASSERT_NE(toilets, nullptr);
        EXPECT_TRUE(toilets->label.ends_with(c.toiletsName)) << toilets->label;
        std::vector<CategoryEntry*> found;
        catalog.search(c.query, found);
        EXPECT_NE(std::find(found.begin(), found.end(), toilets), found.end());
    }
    // A Korean user finds the elevator by its English name and by its Korean one.
    ReloadCategoryCatalog(1);
    for (const char* query :
         {"elevator", "\xEC\x97\x98\xEB\xA6\xAC\xEB\xB2\xA0\xEC\x9D\xB4\xED\x84\xB0"}) {
        std::vector<CategoryEntry*> found;
        CategoryCatalog::Get().search(query, found);
        EXPECT_NE(std::find(found.begin(), found.end(), CategoryCatalog::Get().FindByKey(40600)),
                  found.end())
                << query;
    }
    // A number outside the list gives English.
    ReloadCategoryCatalog(42);
    EXPECT_TRUE(CategoryCatalog::Get().FindByKey(40100)->label.ends_with("Restroom"));
}

TEST(CategoryTags, TagsOfACategoryAndTheCategoryOfTags) {
    const CategoryTags& tags = CategoryTags::Get();
    const CategoryTagSet* toilets = tags.find(40100);
    ASSERT_NE(toilets, nullptr);
    EXPECT_EQ(toilets->preset, "amenity/toilets");
    EXPECT_EQ(toilets->icon, "maki-toilet");
    using Tags = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(toilets->tags, (Tags{{"amenity", "toilets"}}));
    struct Case {
        Tags tags;
        std::int32_t ncode;
    };
    const Case cases[] = {
            {{{"amenity", "toilets"}}, 40100},
            {{{"amenity", "toilets"}, {"male", "yes"}}, 40101}, // more tags of one's own win
            {{{"male", "yes"}, {"amenity", "toilets"}}, 40101}, // in any order
            {{{"male", "yes"}}, 0},                             // a part of a set is none
            {{{"name", "x"}, {"amenity", "cafe"}}, 10200},      // other tags do not matter
            {{{"amenity", "restaurant"}},
             tags.find(10100) ? tags.match({{"amenity", "restaurant"}}) : 0},
            {{{"amenity", "no_such_thing"}}, 0},
            {{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tags.match(c.tags), c.ncode);
    // A preset wins over the editor's own category with the same tags.
    const std::int32_t restaurant = tags.match({{"amenity", "restaurant"}});
    ASSERT_NE(tags.find(restaurant), nullptr);
    EXPECT_EQ(tags.find(restaurant)->preset, "amenity/restaurant");
    // Tags with a '*' value are no tags a feature carries: the key's own preset has none.
    EXPECT_TRUE(tags.find(40900)->tags.empty());
}

TEST(CategoryTags, MalformedLinesAreSkippedWithALogLine) {
    TarnTest::LogCapture log;
    CategoryTags tags;
    EXPECT_FALSE(tags.load("#NCODE,PRESET,ICON,TAGS\r\n"
                           "1,a/b,maki-a,a=b\r\n"
                           "x,a/c,,a=c\r\n"
                           "2,a/d,,broken\r\n"
                           "3,,,\r\n"
                           "4,a/e,,a=e;b=f"));
    EXPECT_EQ(tags.size(), 3u);
    EXPECT_EQ(log.logger->lines.size(), 2u);
    EXPECT_EQ(tags.match({{"a", "e"}, {"b", "f"}}), 4);
    EXPECT_EQ(tags.match({{"a", "b"}}), 1);
    EXPECT_EQ(tags.find(3)->tags.size(), 0u);
}

TEST(imemstream, SeeksWithinItsRange) {
    const char bytes[] = "0123456789";
    imemstream stream(bytes, 10);
    char c = 0;
    EXPECT_EQ(stream.seekg(4, std::ios_base::beg).tellg(), 4);
    stream.get(c);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(stream.seekg(-3, std::ios_base::end).tellg(), 7);
    stream.get(c);
    EXPECT_EQ(c, '7');
    EXPECT_EQ(stream.seekg(-6, std::ios_base::cur).tellg(), 2);
    EXPECT_EQ(stream.seekg(std::streampos(9)).tellg(), 9);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "9");
    EXPECT_TRUE(stream.eof());
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
