// The POI category catalogue: reading CSV, labels, lookup, search, bookmarks and recent picks,
// the built-in tables, and the in-place byte stream it reads them through.

#include "Core/LogCapture.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Catalog/imemstream.h"

#include <gtest/gtest.h>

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

TEST(CategoryCatalogTables, LanguagePicksTheBuiltInTable) {
    struct Case {
        int language;
        const char* firstLabel;
    };
    const Case cases[] = {
            {4, "+010100  飲食店 | 韓国料理"},
            {1, "+010100  음식점 | 한식"},
            {0, "+010100  음식점 | 한식"},
            {9, "+010100  음식점 | 한식"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ReloadCategoryCatalog(c.language);
        const CategoryCatalog& catalog = CategoryCatalog::Get();
        ASSERT_FALSE(catalog.entries.empty());
        EXPECT_EQ(catalog.entries.front().ncode, 10100);
        EXPECT_EQ(catalog.entries.front().label, c.firstLabel);
        const CategoryEntry* exit = catalog.FindByKey(-100033);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->dpCode, -400533);
        EXPECT_EQ(exit->bookmarked, 1);
        EXPECT_NE(catalog.FindByKey(10202), nullptr);
        EXPECT_EQ(catalog.FindByKey(10202)->dpCode, 10200);
        EXPECT_EQ(catalog.FindByKey(10000), nullptr); // a group line
    }
    // Both tables hold the same numbers.
    ReloadCategoryCatalog(4);
    const std::size_t japanese = CategoryCatalog::Get().entries.size();
    ReloadCategoryCatalog(1);
    EXPECT_EQ(CategoryCatalog::Get().entries.size(), japanese);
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
