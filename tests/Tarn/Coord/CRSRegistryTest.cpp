/*
 * Checks the catalog of coordinate systems: its order, lookup by key, the links from entries to
 * their normalized form, the override table, and the conversion between URNs and keys. Built-in
 * and user entries are separate process-wide stores, reached through find and findUser. Both hand
 * out pointers, so several checks compare addresses and not contents. The test that adds user
 * entries runs in a fixture that empties their store before and after, while the override test
 * patches a map of its own and leaves the catalog alone.
 */
#include "Tarn/Coord/CRSRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using Tarn::Coord::CRS;
using Tarn::Coord::CRSRegistry;
using Tarn::Coord::CRSType;

namespace {

// Other code finds entries during static initialisation, before main.
const CRS* const gFoundBeforeMain = CRSRegistry::find("EPSG:4326");

std::vector<std::string> keysOf(const std::vector<const CRS*>& entries) {
    std::vector<std::string> keys;
    for (const CRS* entry : entries) keys.push_back(entry->key);
    return keys;
}

// Position in the catalog by linear search, or -1 for a key that is not listed.
std::ptrdiff_t indexOf(const std::string& key) {
    const auto& all = CRSRegistry::all();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const CRS* entry) { return entry->key == key; });
    return it == all.end() ? -1 : it - all.begin();
}

// Keeps the process-wide user list empty around a test.
struct UserEntriesTest : ::testing::Test {
    // Clearing first guards against entries left by earlier code; TearDown also runs when an
    // ASSERT has ended the test early.
    void SetUp() override { CRSRegistry::clearUser(); }
    void TearDown() override { CRSRegistry::clearUser(); }
};

} // namespace

TEST(CRSRegistryTest, FavoritesLeadTheCatalogInTheirOrder) {
    const std::vector<std::string> expected = {"ENU",       "EPSG:3857",  "EPSG:4326", "EPSG:5178",
                                               "EPSG:5179", "EPSG:32651", "EPSG:32652"};
    EXPECT_EQ(keysOf(CRSRegistry::favorites()), expected);

    const auto& all = CRSRegistry::all();
    // Must hold before the first eight entries are read below.
    ASSERT_GT(all.size(), 7000u); // every projected and 2-D geographic system of the Earth
    EXPECT_EQ(std::vector<const CRS*>(all.begin(), all.begin() + 7), CRSRegistry::favorites());
    EXPECT_LT(all[7]->priority, 1);

    const CRS* enu = all.front();
    EXPECT_EQ(CRSRegistry::find("ENU"), enu);
    EXPECT_EQ(enu->authName, "");
    EXPECT_EQ(enu->code, "ENU");
    EXPECT_EQ(enu->name, "ENU");
    EXPECT_EQ(enu->urn, "ENU");
    EXPECT_EQ(enu->label, "ENU (Topocentric)");
    // A printf pattern and not yet a usable definition: the three %f for X_0, Y_0 and Z_0 have to
    // be filled in first.
    EXPECT_EQ(enu->definition,
              "+proj=topocentric +ellps=WGS84 +X_0=%f +Y_0=%f +Z_0=%f units=m +type=crs");
    // Priority 2 puts ENU ahead of the EPSG favorites, which have 1.
    EXPECT_EQ(enu->priority, 2);
    EXPECT_EQ(enu->type, CRSType::Topocentric);
    EXPECT_TRUE(enu->projected);
    EXPECT_EQ(enu->normalized, nullptr);
}

// The language does not fix the order in which source files initialise their globals, so the
// catalog has to be ready whenever the first find comes. Equal pointers show that it was not built
// again afterwards.
TEST(CRSRegistryTest, CatalogIsReadyDuringStaticInitialisation) {
    ASSERT_NE(gFoundBeforeMain, nullptr);
    EXPECT_EQ(gFoundBeforeMain, CRSRegistry::find("EPSG:4326"));
    EXPECT_EQ(gFoundBeforeMain->normalized, CRSRegistry::find("OGC:CRS84"));
}

// Priority falls, while authority, code number and label rise; a later key counts only when the
// earlier ones are equal, hence the continue after a difference. Codes that are not plain numbers
// carry INT32_MAX and so come last within their priority and authority, ordered by label.
TEST(CRSRegistryTest, CatalogIsOrderedByPriorityAuthorityCodeAndLabel) {
    const auto& all = CRSRegistry::all();
    for (std::size_t i = 1; i < all.size(); ++i) {
        const CRS& a = *all[i - 1];
        const CRS& b = *all[i];
        SCOPED_TRACE(a.label + " / " + b.label);
        ASSERT_GE(a.priority, b.priority);
        if (a.priority != b.priority) continue;
        ASSERT_LE(a.authName, b.authName);
        if (a.authName != b.authName) continue;
        ASSERT_LE(a.codeNumber, b.codeNumber);
        if (a.codeNumber == b.codeNumber) {
            ASSERT_LE(a.label, b.label);
        }
    }
    // Numeric codes in numeric, not text, order; authorities by name.
    EXPECT_EQ(all[7]->key, "EPSG:2000");
    // A missing key gives -1, which would pass the less-than check that follows, so presence is
    // tested first.
    ASSERT_NE(indexOf("ESRI:53001"), -1);
    // As text, 102001 would come before 53001.
    EXPECT_LT(indexOf("ESRI:53001"), indexOf("ESRI:102001"));
    EXPECT_LT(indexOf("EPSG:32601"), indexOf("ESRI:53001"));
    EXPECT_LT(indexOf("IGNF:LAMB93"), indexOf("OGC:CRS84"));
}

TEST(CRSRegistryTest, EntriesDescribeTheirSystems) {
    struct Case {
        const char* key;
        const char* label;
        bool projected;
        int priority;
        const char* normalized; // "" = null, "self" = the entry itself
    };
    // The rows of priority 1 have a normalized form and those of priority 0 have none. Projected
    // systems with such a form point to themselves, while EPSG:4326 points to OGC:CRS84.
    const Case cases[] = {
            {"EPSG:3857", "[EPSG:3857] WGS 84 / Pseudo-Mercator (Google)", true, 1, "self"},
            {"EPSG:4326", "[EPSG:4326] WGS 84", false, 1, "OGC:CRS84"},
            {"EPSG:5178", "[EPSG:5178] Korean 1985 / Unified CS or UTM-K(Bessel)", true, 1, "self"},
            {"EPSG:5179", "[EPSG:5179] Korea 2000 / Unified CS or UTM-K(GRS80) (Velmo)", true, 1,
             "self"},
            {"EPSG:32652", "[EPSG:32652] WGS 84 / UTM zone 52N", true, 1, "self"},
            {"EPSG:5186", "[EPSG:5186] Korea 2000 / Central Belt 2010", true, 0, ""},
            {"OGC:CRS84", "[OGC:CRS84] WGS 84 (CRS84)", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const CRS* entry = CRSRegistry::find(c.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->key, c.key);
        EXPECT_EQ(entry->definition, c.key);
        EXPECT_EQ(entry->label, c.label);
        EXPECT_EQ(entry->projected, c.projected);
        EXPECT_EQ(entry->priority, c.priority);
        EXPECT_EQ(entry->type, CRSType::Authorized);
        EXPECT_EQ(entry->urn, Tarn::Coord::makeUrn(entry->authName, entry->code));
        const std::string normalized = c.normalized;
        if (normalized.empty()) {
            EXPECT_EQ(entry->normalized, nullptr);
        } else if (normalized == "self") {
            EXPECT_EQ(entry->normalized, entry);
        } else {
            EXPECT_EQ(entry->normalized, CRSRegistry::find(normalized));
        }
    }
    EXPECT_EQ(CRSRegistry::find("EPSG:5186")->codeNumber, 5186);
    EXPECT_EQ(CRSRegistry::find("OGC:CRS84")->codeNumber, INT32_MAX);
    EXPECT_EQ(CRSRegistry::find("EPSG:4978"), nullptr); // geocentric systems are not listed
    EXPECT_EQ(CRSRegistry::find("EPSG:"), nullptr);

    // Each listed entry must be found under its own key. ASSERT stops at the first miss, which
    // keeps a broken index from printing thousands of failures.
    for (const CRS* entry : CRSRegistry::all()) {
        const CRS* found = CRSRegistry::find(entry->key);
        ASSERT_NE(found, nullptr) << entry->key;
        ASSERT_EQ(found->key, entry->key);
    }
}

// The columns are key, alias, usage, URN, priority and normalized key. Alias and usage are
// appended to the label, so "[A:2] name" becomes "[A:2] name or Alias (Use)". An empty field, or a
// priority that cannot be read, leaves its member as it was. Normalized differs: an empty or
// unknown target links the entry to itself, as B:1 and A:3 show.
TEST(CRSRegistryTest, OverrideRowsPatchOnlyWhatTheyName) {
    // The transparent comparison allows lookup by string_view, and map nodes do not move, so the
    // pointers handed to applyOverrides stay valid.
    std::map<std::string, CRS, std::less<>> entries;
    for (const char* key : {"A:1", "A:2", "A:3", "A:4", "B:1"}) {
        CRS& entry = entries[key];
        entry.key = key;
        entry.label = std::string("[") + key + "] name";
        entry.urn = "urn";
        entry.priority = 7;
    }
    // Spaces around fields and both line endings are accepted, blank lines and lines starting with
    // # are passed over, and rows with an unknown or empty key patch nothing.
    const std::string table = "A:1,,,,1,\n" // header line: skipped whatever it holds
                              "# A:2,alias,,,1,\r\n"
                              "\r\n"
                              "  A:2 , Alias ,  Use , urn:x ,3 , B:1 \r\n"
                              "A:3,,,,3a,Z:9\n"
                              "A:4,,,,99999999999,\n"
                              "Z:9,x,y,z,1,A:1\n"
                              ",x,y,z,1,A:1\n"
                              "B:1,,Only usage";
    CRSRegistry::applyOverrides(table, [&](std::string_view key) -> CRS* {
        const auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    });

    // Had the header been read as a row, priority would now be 1.
    const CRS& a1 = entries["A:1"];
    EXPECT_EQ(a1.label, "[A:1] name");
    EXPECT_EQ(a1.priority, 7);
    EXPECT_EQ(a1.normalized, nullptr);

    const CRS& a2 = entries["A:2"];
    EXPECT_EQ(a2.label, "[A:2] name or Alias (Use)");
    EXPECT_EQ(a2.urn, "urn:x");
    EXPECT_EQ(a2.priority, 3);
    EXPECT_EQ(a2.normalized, &entries["B:1"]);

    const CRS& a3 = entries["A:3"]; // priority not all digits, normalized unknown
    EXPECT_EQ(a3.label, "[A:3] name");
    EXPECT_EQ(a3.urn, "urn");
    EXPECT_EQ(a3.priority, 7);
    EXPECT_EQ(a3.normalized, &a3);

    EXPECT_EQ(entries["A:4"].priority, 7); // beyond 32 bits: left unchanged

    const CRS& b1 = entries["B:1"]; // missing trailing fields count as empty
    EXPECT_EQ(b1.label, "[B:1] name (Only usage)");
    EXPECT_EQ(b1.normalized, &b1);
}

// keyFromUrn accepts upper and lower case and gives the key in capitals. The version may be empty
// or made of digits and dots, and is dropped. An empty result means no match.
TEST(CRSRegistryTest, UrnsAndKeysRoundTrip) {
    struct KeyCase {
        const char* urn;
        const char* key;
    };
    const KeyCase keyCases[] = {
            {"urn:ogc:def:crs:EPSG::4326", "EPSG:4326"},
            {"urn:ogc:def:crs:OGC:1.3:CRS84", "OGC:CRS84"},
            {"urn:ogc:def:crs:epsg::4326", "EPSG:4326"},
            {"urn:ogc:def:crs:EPSG:9.8.15:5186", "EPSG:5186"},
            {"urn:ogc:def:crs:ogc:1.3:crs84", "OGC:CRS84"},
            {"EPSG:4326", ""},
            {"", ""},
            {"urn:ogc:def:crs:EPSG:4326", ""},   // version field missing
            {"urn:ogc:def:crs:EPSG::4326 ", ""}, // the whole text must match
            {"xurn:ogc:def:crs:EPSG::4326", ""},
            {"urn:ogc:def:crs:IAU_2015::39900", ""}, // authority of letters only
            {"urn:ogc:def:crs:EPSG:v1:4326", ""},
    };
    for (const KeyCase& c : keyCases) {
        SCOPED_TRACE(c.urn);
        EXPECT_EQ(CRSRegistry::keyFromUrn(c.urn), c.key);
    }

    EXPECT_EQ(Tarn::Coord::makeUrn("EPSG", "4326"), "urn:ogc:def:crs:EPSG::4326");
    EXPECT_EQ(Tarn::Coord::makeUrn("OGC", "CRS84"), "urn:ogc:def:crs:OGC:1.3:CRS84");
    // Version 1.3 is added for the exact text OGC; makeUrn leaves case alone, so the lower-case
    // name gets an empty version.
    EXPECT_EQ(Tarn::Coord::makeUrn("ogc", "CRS84"), "urn:ogc:def:crs:ogc::CRS84");

    for (const char* key :
         {"EPSG:3857", "EPSG:4326", "EPSG:5179", "OGC:CRS84", "ESRI:102001", "IGNF:LAMB93"}) {
        SCOPED_TRACE(key);
        const CRS* entry = CRSRegistry::find(key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(CRSRegistry::keyFromUrn(entry->urn), key);
    }
}

// Only plain digits count, so a sign or a space gives INT32_MAX, as does a value too large for 32
// bits. Leading zeros are dropped, and an empty code is 0. The code 2147483647 cannot be told from
// that marker, which makes 2147483646 the largest distinct number.
TEST(CRSRegistryTest, CodeNumbers) {
    struct Case {
        const char* code;
        std::int32_t number;
    };
    const Case cases[] = {
            {"4326", 4326},
            {"0042", 42},
            {"", 0},
            {"CRS84", INT32_MAX},
            {"12a", INT32_MAX},
            {"-5", INT32_MAX},
            {" 5", INT32_MAX},
            {"2147483647", INT32_MAX},
            {"2147483646", 2147483646},
            {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRS::codeNumberOf(c.code), c.number) << '"' << c.code << '"';
    }
    const CRS fresh;
    EXPECT_EQ(fresh.codeNumber, INT32_MAX);
    EXPECT_TRUE(fresh.projected);
    EXPECT_EQ(fresh.type, CRSType::Authorized);

    EXPECT_STREQ(Tarn::Coord::crsTypeName(0), "Authorized");
    EXPECT_STREQ(Tarn::Coord::crsTypeName(1), "ENU (Topcentric)");
    EXPECT_STREQ(Tarn::Coord::crsTypeName(2), "Orthographic");
    EXPECT_STREQ(Tarn::Coord::crsTypeName(3), "User (proj-string)");
    // Numbers outside 0 to 3 give an empty string, not null, so the result can be printed as it
    // is.
    EXPECT_STREQ(Tarn::Coord::crsTypeName(4), "");
    EXPECT_STREQ(Tarn::Coord::crsTypeName(-1), "");
}

TEST_F(UserEntriesTest, UserEntriesAreReplacedByKey) {
    const CRS* first = CRSRegistry::getOrCreateUser("User (proj-string)", "definition A");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, "User (proj-string)");
    EXPECT_EQ(first->definition, "definition A");
    EXPECT_EQ(first->type, CRSType::Authorized);
    EXPECT_EQ(first->codeNumber, INT32_MAX);
    // User entries stay out of find and are seen only through findUser and userList.
    EXPECT_EQ(CRSRegistry::find("User (proj-string)"), nullptr);
    EXPECT_EQ(CRSRegistry::findUser("User (proj-string)"), first);

    // A known key is updated in place, so pointers handed out earlier stay good and show the new
    // definition.
    EXPECT_EQ(CRSRegistry::getOrCreateUser("User (proj-string)", "definition B"), first);
    EXPECT_EQ(first->definition, "definition B");
    EXPECT_EQ(first->type, CRSType::Authorized);

    EXPECT_EQ(CRSRegistry::getOrCreateUser("User (proj-string)", "definition C", 3), first);
    EXPECT_EQ(first->type, CRSType::User);
    EXPECT_EQ(CRSRegistry::getOrCreateUser("User (proj-string)", "definition D", 9), first);
    EXPECT_EQ(first->type, CRSType::User); // an unknown type leaves the type as it was
    EXPECT_EQ(first->definition, "definition D");

    // A user entry may share a built-in key without touching the built-in one.
    const CRS* shadow = CRSRegistry::getOrCreateUser("EPSG:4326", "+proj=longlat +type=crs", 2);
    EXPECT_NE(shadow, CRSRegistry::find("EPSG:4326"));
    EXPECT_EQ(CRSRegistry::find("EPSG:4326")->definition, "EPSG:4326");
    const CRS* imported = CRSRegistry::getOrCreateUser("::imported", "x", 3);

    // Six calls leave three entries, in the order in which each key was first added.
    EXPECT_EQ(CRSRegistry::userList(), (std::vector<const CRS*>{first, shadow, imported}));
    // From here on the three pointers are no longer used; the checks look entries up by key.
    CRSRegistry::clearUser();
    EXPECT_TRUE(CRSRegistry::userList().empty());
    EXPECT_EQ(CRSRegistry::findUser("User (proj-string)"), nullptr);
    EXPECT_EQ(CRSRegistry::findUser("::imported"), nullptr);
    EXPECT_NE(CRSRegistry::find("EPSG:4326"), nullptr);
}
