/*
 * Checks coordinate conversion between two systems against reference numbers from PROJ's own
 * command line tools, and then the rules around it. A transformer is created from a source, a
 * target, an origin for each side and a flag choosing the shared or a private PROJ context. On
 * sides that take offsets, the origin is added to what goes in and subtracted from what comes out,
 * in both directions. The mask passed last says for each side whether coordinates come easting
 * first or in the system's own order. Tests that register user definitions clear them again, since
 * the registry outlives a single test.
 */
#include "Tarn/Coord/Transformer.h"

#include "Core/LogCapture.h"

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Core/Logger.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using Tarn::Coord::CRS;
using Tarn::Coord::CRSRegistry;
using Tarn::Coord::Transformer;

namespace {

// In the tables x is the easting or longitude. The mask test also uses the type for pairs in a
// system's own order, where x may be a latitude or northing.
struct Point {
    double x, y;
};

// Along a meridian one degree is about 111 km, so 1e-9 degrees is about 0.1 mm on the ground.
// Heights are compared in metres even when the system is geographic.
constexpr double kDegreeTolerance = 1e-9;
constexpr double kMetreTolerance = 1e-6;

// The same five places in each system, easting or longitude first. Values from PROJ 9.1.1's
// cs2cs, converting from EPSG:4326 (-d 12); converting directly between two of the projected
// systems with cs2cs agrees with these to 1e-9 m.
struct System {
    const char* key;
    bool geographic;
    std::array<Point, 5> points;
};

// Later tests pick systems by index (1 is EPSG:3857, 2 is EPSG:5186, 3 is EPSG:5179, 4 is
// EPSG:32652) and take point 0 as the place 126.978, 37.5665. New systems belong at the end, and a
// new point must be added to every system at the same index.
const System kSystems[] = {
        {"EPSG:4326",
         true,
         {{{126.978, 37.5665},
           {129.0756, 35.1796},
           {126.5312, 33.4996},
           {131.8669, 37.2413},
           {128.39, 38.37}}}},
        {"EPSG:3857",
         false,
         {{{14135126.301948290318, 4518366.509981734678},
           {14368630.065836263821, 4188314.931121295318},
           {14085388.753461856395, 3961806.819615656976},
           {14679356.160487525165, 4472794.478645214811},
           {14292309.422948390245, 4631827.070357360877}}}},
        {"EPSG:5186",
         false,
         {{{198056.366737027041, 551885.030588716385},
           {389076.803581329412, 288993.755992736958},
           {156437.519645525957, 100758.481493639993},
           {631978.061091609998, 526910.714688910870},
           {321473.931347189646, 641984.740103739314}}}},
        {"EPSG:5179",
         false,
         {{{953901.165312151541, 1952032.080979087623},
           {1143467.379664573353, 1688281.982071507489},
           {910010.545711697545, 1501279.788866010727},
           {1387419.430558055406, 1924770.725847160211},
           {1077746.118148097536, 2041428.403059901437}}}},
        {"EPSG:32652",
         false,
         {{{321424.286193711567, 4159640.641412444413},
           {506883.518331773288, 3892962.933604840655},
           {270655.582781971549, 3709403.025061330292},
           {754305.797547808848, 4125493.258556186222},
           {446713.598218550906, 4247044.665291891433}}}},
};

// Looks a key up and reports a missing one as a failure of the calling test. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value, so the caller goes on with a
// null pointer.
const CRS* entry(const char* key) {
    const CRS* found = CRSRegistry::find(key);
    EXPECT_NE(found, nullptr) << key;
    return found;
}

using TarnTest::LogCapture;

// Clears user definitions before a test as well as after it, so that one left by a test without
// this fixture cannot be met under the same name.
struct TransformerUserTest : ::testing::Test {
    void SetUp() override { CRSRegistry::clearUser(); }
    void TearDown() override { CRSRegistry::clearUser(); }
};

} // namespace

TEST(TransformerTest, AgreesWithCs2csBetweenSystems) {
    for (const System& source : kSystems) {
        for (const System& target : kSystems) {
            // Five systems give 20 ordered pairs once a system paired with itself is left out, so
            // each pair of systems is also tested with source and target exchanged.
            if (&source == &target) continue;
            SCOPED_TRACE(std::string(source.key) + " -> " + target.key);
            const auto transformer =
                    Transformer::create(entry(source.key), entry(target.key), Transformer::Origin{},
                                        Transformer::Origin{}, true);
            ASSERT_TRUE(Transformer::isValid(transformer.get()));
            // The tolerance follows the unit of the result: forward results are in the target's
            // unit, inverse results in the source's.
            const double forwardTolerance = target.geographic ? kDegreeTolerance : kMetreTolerance;
            const double inverseTolerance = source.geographic ? kDegreeTolerance : kMetreTolerance;
            for (std::size_t i = 0; i < source.points.size(); ++i) {
                const Point in = source.points[i];
                const Point out = target.points[i];
                double x = 0.0, y = 0.0;
                ASSERT_TRUE(Transformer::forward2D(transformer.get(), in.x, in.y, x, y,
                                                   Transformer::KeepOrder));
                EXPECT_NEAR(x, out.x, forwardTolerance);
                EXPECT_NEAR(y, out.y, forwardTolerance);
                // Starts from the tabulated target point and not from the forward result, so that
                // an error in one direction cannot be cancelled by the same error in the other.
                ASSERT_TRUE(Transformer::inverse2D(transformer.get(), out.x, out.y, x, y,
                                                   Transformer::KeepOrder));
                EXPECT_NEAR(x, in.x, inverseTolerance);
                EXPECT_NEAR(y, in.y, inverseTolerance);
            }
        }
    }
}

TEST(TransformerTest, OriginsAreAddedOnInputAndRemovedOnOutput) {
    // A geographic origin on one side only.
    const double lon0 = 126.978, lat0 = 37.5665;
    // Both sides are the same system, so the offset is the only change left to see: 0, 0 goes
    // forward to 126.978, 37.5665 and comes back to 0, 0.
    auto shifted =
            Transformer::create(entry("EPSG:4326"), entry("EPSG:4326"),
                                Transformer::Origin{lon0, lat0, 0.0}, Transformer::Origin{}, true);
    double x = -1.0, y = -1.0, z = -1.0;
    ASSERT_TRUE(Transformer::forward2D(shifted.get(), 0.0, 0.0, x, y, 3));
    EXPECT_NEAR(x, lon0, kDegreeTolerance);
    EXPECT_NEAR(y, lat0, kDegreeTolerance);
    ASSERT_TRUE(Transformer::inverse2D(shifted.get(), lon0, lat0, x, y, 3));
    EXPECT_NEAR(x, 0.0, kDegreeTolerance);
    EXPECT_NEAR(y, 0.0, kDegreeTolerance);

    // Projected origins on both sides, third components included.
    const Point seoul5186 = kSystems[2].points[0];
    const Point seoul5179 = kSystems[3].points[0];
    // For the easting, 56.367 goes in, 198000 is added to give 198056.367, PROJ makes that
    // 953901.165, and taking off 953000 leaves 901.165. The local values stay small while PROJ
    // still sees full coordinates.
    auto local = Transformer::create(entry("EPSG:5186"), entry("EPSG:5179"),
                                     Transformer::Origin{198000.0, 551000.0, 10.0},
                                     Transformer::Origin{953000.0, 1952000.0, 4.0}, true);
    ASSERT_TRUE(Transformer::forward3D(local.get(), seoul5186.x - 198000.0, seoul5186.y - 551000.0,
                                       5.0, x, y, z, 3));
    EXPECT_NEAR(x, seoul5179.x - 953000.0, kMetreTolerance);
    EXPECT_NEAR(y, seoul5179.y - 1952000.0, kMetreTolerance);
    EXPECT_NEAR(z, 11.0, kMetreTolerance); // 5 + 10 - 4
    // Passes the same variables as input and output, so the call also has to work in place. The
    // third component comes back as 11 + 4 - 10 = 5.
    ASSERT_TRUE(Transformer::inverse3D(local.get(), x, y, z, x, y, z, 3));
    EXPECT_NEAR(x, seoul5186.x - 198000.0, kMetreTolerance);
    EXPECT_NEAR(y, seoul5186.y - 551000.0, kMetreTolerance);
    EXPECT_NEAR(z, 5.0, kMetreTolerance);

    // The two-component form takes 0 as the third origin component.
    auto flat = Transformer::create(entry("EPSG:5186"), entry("EPSG:5179"),
                                    Transformer::Origin2D{198000.0, 551000.0},
                                    Transformer::Origin2D{953000.0, 1952000.0}, true);
    // Both third origin components are 0 here, so the 5 passes through unchanged, against 11 with
    // the three-component origins above.
    ASSERT_TRUE(Transformer::forward3D(flat.get(), seoul5186.x - 198000.0, seoul5186.y - 551000.0,
                                       5.0, x, y, z, 3));
    EXPECT_NEAR(x, seoul5179.x - 953000.0, kMetreTolerance);
    EXPECT_NEAR(z, 5.0, kMetreTolerance);
}

TEST(TransformerTest, EnuFrameAgreesWithTopocentricPipeline) {
    // Origin on WGS 84: longitude, latitude, ellipsoidal height. Expected east, north, up from
    // PROJ 9.1.1's cct -d 9 over "+proj=pipeline +step +proj=cart +ellps=WGS84 +step
    // +proj=topocentric +ellps=WGS84 +X_0=-3051091.078046 +Y_0=4044879.174571
    // +Z_0=3861402.623372", the origin's geocentric position written with six decimals.
    const Transformer::Origin origin{127.0276, 37.4979, 38.5};
    // One place given twice: as longitude, latitude and ellipsoidal height, and as metres east,
    // north and up in the frame at origin.
    struct Case {
        double lon, lat, h;
        double east, north, up;
    };
    // The first entry is the origin itself. Its expected values are not quite zero because the
    // reference position was rounded to six decimals; the largest, 0.47 micrometres, is still
    // within kMetreTolerance.
    const Case cases[] = {
            {127.0276, 37.4979, 38.5, -0.000000259, -0.000000134, -0.000000471},
            {127.0286, 37.4989, 40.0, 88.427294884, 110.988174346, 1.498418752},
            {127.0200, 37.4900, 0.0, -672.122984629, -876.769552070, -38.595813479},
            {126.9780, 37.5665, 120.25, -4382.091476547, 7615.049105391, 75.687111205},
            {127.9000, 36.6000, 500.0, 78061.749239809, -99289.638547281, -790.837844739},
    };
    const CRS* enu = entry("ENU");
    const CRS* wgs84 = entry("EPSG:4326");
    // The frame has to come out the same whether the transformer uses the shared PROJ context or
    // one of its own.
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared context" : "private context");
        // ENU as the target: its frame is built at the target origin.
        auto toEnu = Transformer::create(wgs84, enu, Transformer::Origin{}, origin, shared);
        ASSERT_TRUE(Transformer::isValid(toEnu.get()));
        EXPECT_FALSE(Transformer::isTargetSwapped(toEnu.get()));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.east);
            double e = 0.0, n = 0.0, u = 0.0;
            ASSERT_TRUE(Transformer::forward3D(toEnu.get(), c.lon, c.lat, c.h, e, n, u, 3));
            EXPECT_NEAR(e, c.east, kMetreTolerance);
            EXPECT_NEAR(n, c.north, kMetreTolerance);
            EXPECT_NEAR(u, c.up, kMetreTolerance);
            double lon = 0.0, lat = 0.0, h = 0.0;
            // Feeds in the reference values, not e, n, u from the call above, so the inverse is
            // checked on its own.
            ASSERT_TRUE(Transformer::inverse3D(toEnu.get(), c.east, c.north, c.up, lon, lat, h, 3));
            EXPECT_NEAR(lon, c.lon, kDegreeTolerance);
            EXPECT_NEAR(lat, c.lat, kDegreeTolerance);
            EXPECT_NEAR(h, c.h, kMetreTolerance);
        }

        // ENU as the source: no offset is added on its side, so its zero is the origin.
        auto fromEnu = Transformer::create(enu, wgs84, origin, Transformer::Origin{}, shared);
        double lon = 0.0, lat = 0.0, h = 0.0;
        ASSERT_TRUE(Transformer::forward3D(fromEnu.get(), 0.0, 0.0, 0.0, lon, lat, h, 3));
        EXPECT_NEAR(lon, origin[0], kDegreeTolerance);
        EXPECT_NEAR(lat, origin[1], kDegreeTolerance);
        EXPECT_NEAR(h, origin[2], kMetreTolerance);
        ASSERT_TRUE(
                Transformer::forward2D(fromEnu.get(), cases[3].east, cases[3].north, lon, lat, 3));
        // Up 0 instead of 75.69 m moves the point by less than 1e-8 degrees here.
        EXPECT_NEAR(lon, cases[3].lon, 1e-6);
        EXPECT_NEAR(lat, cases[3].lat, 1e-6);
    }

    // Topocentric systems given as user definitions run through the same frame.
    for (const char* definition :
         {"+proj=topocentric +ellps=WGS84 +X_0=-3051091.078046 +Y_0=4044879.174571 "
          "+Z_0=3861402.623372 units=m +type=crs",
          "PROJCRS[\"local\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System "
          "1984\",ELLIPSOID[\"WGS 84\",6378137,298.257223563]]],CONVERSION[\"topo\","
          "METHOD[\"Geographic/topocentric conversions\",ID[\"EPSG\",9837]],"
          "PARAMETER[\"Latitude of topocentric origin\",37.4979,ANGLEUNIT[\"degree\","
          "0.0174532925199433],ID[\"EPSG\",8834]],PARAMETER[\"Longitude of "
          "topocentric origin\",127.0276,ANGLEUNIT[\"degree\",0.0174532925199433],"
          "ID[\"EPSG\",8835]],PARAMETER[\"Ellipsoidal height of topocentric "
          "origin\",38.5,LENGTHUNIT[\"metre\",1],ID[\"EPSG\",8836]]],CS[Cartesian,"
          "3],AXIS[\"(E)\",east,LENGTHUNIT[\"metre\",1]],AXIS[\"(N)\",north,"
          "LENGTHUNIT[\"metre\",1]],AXIS[\"(U)\",up,LENGTHUNIT[\"metre\",1]]]"}) {
        SCOPED_TRACE(definition);
        const CRS* user = CRSRegistry::getOrCreateUser("topocentric", definition, 3);
        // Both origins stay zero because each definition carries its own: geocentric X, Y, Z in
        // the PROJ string, and latitude, longitude and height in the WKT. They describe the same
        // place as origin, so the expected values in cases apply unchanged.
        auto t = Transformer::create(wgs84, user, Transformer::Origin{}, Transformer::Origin{},
                                     true);
        for (const Case& c : cases) {
            double e = 0.0, n = 0.0, u = 0.0;
            ASSERT_TRUE(Transformer::forward3D(t.get(), c.lon, c.lat, c.h, e, n, u, 3));
            EXPECT_NEAR(e, c.east, kMetreTolerance);
            EXPECT_NEAR(n, c.north, kMetreTolerance);
            EXPECT_NEAR(u, c.up, kMetreTolerance);
        }
    }
    // This test does not use TransformerUserTest, so it has to remove its definitions itself.
    CRSRegistry::clearUser();

    // From one ENU frame into another. Expected from cct -d 9 over the inverse topocentric step
    // above followed by "+proj=topocentric +ellps=WGS84 +X_0=-3044789.505858
    // +Y_0=4043801.775736 +Z_0=3867429.170512" (the second origin, 126.978, 37.5665, 20).
    auto enuToEnu = Transformer::create(enu, enu, origin,
                                        Transformer::Origin{126.978, 37.5665, 20.0}, true);
    {
        double e = 0.0, n = 0.0, u = 0.0;
        ASSERT_TRUE(Transformer::forward3D(enuToEnu.get(), 100.0, 200.0, 5.0, e, n, u, 3));
        EXPECT_NEAR(e, 4485.948751491, kMetreTolerance);
        EXPECT_NEAR(n, -7412.592530079, kMetreTolerance);
        EXPECT_NEAR(u, 17.608086091, kMetreTolerance);
        ASSERT_TRUE(Transformer::inverse3D(enuToEnu.get(), e, n, u, e, n, u, 3));
        EXPECT_NEAR(e, 100.0, kMetreTolerance);
        EXPECT_NEAR(n, 200.0, kMetreTolerance);
        EXPECT_NEAR(u, 5.0, kMetreTolerance);
    }

    // Through a projected system.
    auto enuToUtm =
            Transformer::create(enu, entry("EPSG:32652"), origin, Transformer::Origin{}, true);
    // The height handed over between the two transformers matters. A point at height 0 lies about
    // 44.6 m below the plane through the origin, 38.5 m from the origin's height and some 6 m from
    // the earth's curvature over 8.8 km. Passing 0 for u instead would move x and y by
    // centimetres, far beyond the tolerance.
    auto utmToEnu =
            Transformer::create(entry("EPSG:32652"), enu, Transformer::Origin{}, origin, true);
    const Point utm = kSystems[4].points[0];
    double e = 0.0, n = 0.0, u = 0.0, x = 0.0, y = 0.0, z = 0.0;
    ASSERT_TRUE(Transformer::forward3D(utmToEnu.get(), utm.x, utm.y, 0.0, e, n, u, 3));
    ASSERT_TRUE(Transformer::forward3D(enuToUtm.get(), e, n, u, x, y, z, 3));
    EXPECT_NEAR(x, utm.x, kMetreTolerance);
    EXPECT_NEAR(y, utm.y, kMetreTolerance);
}

TEST(TransformerTest, EnuFrameIgnoresTheNumericLocale) {
    // GTK, among others, sets the user's locale; with a comma as decimal point the ENU origin
    // written into the PROJ text must still read as a number.
    struct NumericLocale {
        // Asking with a null name changes nothing. The answer is copied because later setlocale
        // calls may overwrite the buffer it points to.
        std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        bool set = false;
        NumericLocale() {
            for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                     "ru_RU.UTF-8", "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
                if (std::setlocale(LC_NUMERIC, name)) {
                    // Looks at the decimal point actually in force instead of relying on the
                    // locale's name. The first locale with a comma stays active; if none has one,
                    // set stays false.
                    set = *std::localeconv()->decimal_point == ',';
                    if (set) return;
                }
            }
        }
        // Also runs when the test is skipped or an ASSERT returns early, so later tests get their
        // old locale back.
        ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    } locale;
    if (!locale.set) GTEST_SKIP() << "no locale with a decimal comma is installed";

    const Transformer::Origin origin{127.0276, 37.4979, 38.5};
    // Same origin and point as the second entry of the test above. Were 127.0276 written as
    // "127,0276", reading could stop at the comma and put the origin at longitude 127, more than 2
    // km away, which the expected 88.427 m east would show.
    auto toEnu = Transformer::create(entry("EPSG:4326"), entry("ENU"), Transformer::Origin{},
                                     origin, true);
    double e = 0.0, n = 0.0, u = 0.0;
    ASSERT_TRUE(Transformer::forward3D(toEnu.get(), 127.0286, 37.4989, 40.0, e, n, u, 3));
    EXPECT_NEAR(e, 88.427294884, kMetreTolerance);
    EXPECT_NEAR(n, 110.988174346, kMetreTolerance);
    EXPECT_NEAR(u, 1.498418752, kMetreTolerance);
}

TEST(TransformerTest, MaskKeepsOrExchangesEachSidesAxes) {
    struct SwapCase {
        const char* key;
        bool swapped;
    };
    // The flag is true where the system's own order puts latitude or northing first. EPSG:4326 and
    // OGC:CRS84 differ in just this respect.
    const SwapCase swapCases[] = {{"ENU", false},       {"EPSG:4326", true}, {"OGC:CRS84", false},
                                  {"EPSG:3857", false}, {"EPSG:5186", true}, {"EPSG:5179", true},
                                  {"EPSG:32652", false}};
    for (const SwapCase& c : swapCases) {
        SCOPED_TRACE(c.key);
        // Nothing is converted here. The source origin is given for ENU, which needs a place at
        // which to build its frame.
        auto t = Transformer::create(entry(c.key), entry("EPSG:3857"),
                                     Transformer::Origin{127.0, 37.0, 0.0}, Transformer::Origin{},
                                     true);
        EXPECT_EQ(Transformer::isSourceSwapped(t.get()), c.swapped);
        EXPECT_FALSE(Transformer::isTargetSwapped(t.get()));
        // Compares pointers: the transformer has to return the registry's own entries, and find
        // has to return the same entry each time it is asked.
        EXPECT_EQ(Transformer::getSource(t.get()), CRSRegistry::find(c.key));
        EXPECT_EQ(Transformer::getTarget(t.get()), CRSRegistry::find("EPSG:3857"));
    }

    // EPSG:4326 (latitude first) to EPSG:5186 (northing first), with origins on both sides. A
    // side whose bit is clear takes and gives its coordinates, and its origin, in its own order.
    const double dLon = 0.978, dLat = 0.5665;
    const double dEast = 56.366737027041, dNorth = 885.030588716385;
    struct MaskCase {
        int mask;
        Transformer::Origin sourceOrigin, targetOrigin;
        Point in, out;
    };
    // Bit 1 governs the source and bit 2 the target. With mask 1, for example, longitude goes in
    // first (0.978, 0.5665), while the target gives its northing first (885.031, 56.367) and so
    // needs its origin as 551000, 198000.
    const MaskCase maskCases[] = {
            {3, {126.0, 37.0, 0.0}, {198000.0, 551000.0, 0.0}, {dLon, dLat}, {dEast, dNorth}},
            {0, {37.0, 126.0, 0.0}, {551000.0, 198000.0, 0.0}, {dLat, dLon}, {dNorth, dEast}},
            {1, {126.0, 37.0, 0.0}, {551000.0, 198000.0, 0.0}, {dLon, dLat}, {dNorth, dEast}},
            {2, {37.0, 126.0, 0.0}, {198000.0, 551000.0, 0.0}, {dLat, dLon}, {dEast, dNorth}},
    };
    for (const MaskCase& c : maskCases) {
        SCOPED_TRACE(c.mask);
        auto t = Transformer::create(entry("EPSG:4326"), entry("EPSG:5186"), c.sourceOrigin,
                                     c.targetOrigin, true);
        double x = 0.0, y = 0.0;
        ASSERT_TRUE(Transformer::forward2D(t.get(), c.in.x, c.in.y, x, y, c.mask));
        EXPECT_NEAR(x, c.out.x, kMetreTolerance);
        EXPECT_NEAR(y, c.out.y, kMetreTolerance);
        ASSERT_TRUE(Transformer::inverse2D(t.get(), c.out.x, c.out.y, x, y, c.mask));
        EXPECT_NEAR(x, c.in.x, kDegreeTolerance);
        EXPECT_NEAR(y, c.in.y, kDegreeTolerance);
    }
}

TEST_F(TransformerUserTest, DefinitionPlaceholdersReceiveTheOriginUnconverted) {
    // Expected from cs2cs with the filled definition (as WKT, since cs2cs splits PROJ strings).
    const CRS* user = CRSRegistry::getOrCreateUser(
            "User (proj-string)",
            "+proj=tmerc +lat_0=%f +lon_0=%f +k=0.9996 +x_0=%f +y_0=0 +ellps=WGS84 +units=m "
            "+no_defs +type=crs",
            3);
    // The three %f take the origin's components in the order they appear in the text, so this
    // origin starts with the latitude: lat_0=38, lon_0=127, x_0=500000. The point lies 0.022
    // degrees west of that meridian, which explains an x about 1943 m below 500000.
    auto t = Transformer::create(entry("EPSG:4326"), user, Transformer::Origin{},
                                 Transformer::Origin{38.0, 127.0, 500000.0}, true);
    ASSERT_TRUE(Transformer::isValid(t.get()));
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(Transformer::forward2D(t.get(), 126.978, 37.5665, x, y, 3));
    // A type 3 side adds no offset: the origin lives in the definition.
    EXPECT_NEAR(x, 498057.144190344, kMetreTolerance);
    EXPECT_NEAR(y, -48095.723424217, kMetreTolerance);
}

TEST_F(TransformerUserTest, ConversionsFailWhenPROJCannotConvert) {
    const CRS* wgs84 = entry("EPSG:4326");
    const CRS* rejected = CRSRegistry::getOrCreateUser("rejected", "+proj=nonsense +type=crs", 3);
    // Both of type 0, and no operation exists between them.
    const CRS* local = CRSRegistry::getOrCreateUser(
            "local",
            "LOCAL_CS[\"site\",LOCAL_DATUM[\"site\",0],UNIT[\"metre\",1],"
            "AXIS[\"X\",EAST],AXIS[\"Y\",NORTH]]",
            0);
    const CRS* wrongEnu = CRSRegistry::getOrCreateUser("ENU (Topcentric)", "ENU", 1);
    struct Case {
        const char* name;
        const CRS* source;
        const CRS* target;
    };
    const Case cases[] = {
            {"definition PROJ rejects", rejected, wgs84},
            {"no operation", local, wgs84},
            {"no operation, reversed", wgs84, local},
            {"no target", wgs84, nullptr},
            {"ENU definition without a frame", wrongEnu, wgs84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that a message logged by an earlier one cannot satisfy the
        // checks below.
        LogCapture log;
        auto t = Transformer::create(c.source, c.target, Transformer::Origin{10.0, 20.0, 0.0},
                                     Transformer::Origin{}, true);
        // A failed setup still gives an object, not null, so callers have to ask isValid to learn
        // whether it can convert.
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(Transformer::isValid(t.get()));
        EXPECT_TRUE(log.contains("Transformer::initialize() -> "));

        // Start values that differ from the inputs 1, 2, 3. Finding them unchanged after the four
        // calls shows that a failed conversion leaves its outputs untouched.
        double x = 7.0, y = 8.0, z = 9.0;
        EXPECT_FALSE(Transformer::forward2D(t.get(), 1.0, 2.0, x, y, 3));
        EXPECT_FALSE(Transformer::inverse2D(t.get(), 1.0, 2.0, x, y, 3));
        EXPECT_FALSE(Transformer::forward3D(t.get(), 1.0, 2.0, 3.0, x, y, z, 3));
        EXPECT_FALSE(Transformer::inverse3D(t.get(), 1.0, 2.0, 3.0, x, y, z, 3));
        EXPECT_EQ(x, 7.0);
        EXPECT_EQ(y, 8.0);
        EXPECT_EQ(z, 9.0);
        EXPECT_TRUE(log.contains("Transformer::forward2D() -> "));
        EXPECT_TRUE(log.contains("Transformer::inverse3D() -> "));
    }

    double x = 7.0, y = 8.0;
    // A null transformer is an accepted argument: the call returns false and leaves the outputs as
    // they were.
    EXPECT_FALSE(Transformer::forward2D(nullptr, 1.0, 2.0, x, y, 3));
    EXPECT_EQ(x, 7.0);
}

TEST(TransformerTest, PointsPROJCannotConvertFailAlone) {
    auto t = Transformer::create(entry("EPSG:4326"), entry("EPSG:3857"), Transformer::Origin{},
                                 Transformer::Origin{}, true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Latitudes beyond either pole, a value that is not a number and an infinite one. Each has to
    // make its own call return false without writing x or y.
    const Point bad[] = {{0.0, 91.0}, {0.0, -91.0}, {nan, 10.0}, {10.0, HUGE_VAL}};
    for (const Point& p : bad) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        double x = 7.0, y = 8.0;
        EXPECT_FALSE(Transformer::forward2D(t.get(), p.x, p.y, x, y, 3));
        EXPECT_EQ(x, 7.0);
        EXPECT_EQ(y, 8.0);
    }
    double x = 0.0, y = 0.0;
    // The same transformer has just refused four points; a good one must still convert, so no
    // error state may carry over from call to call.
    EXPECT_TRUE(Transformer::forward2D(t.get(), 126.978, 37.5665, x, y, 3));
    EXPECT_NEAR(x, kSystems[1].points[0].x, kMetreTolerance);
}

TEST(TransformerTest, DestroyReleasesTheTransformerOnce) {
    // Uses a private context, so destroying the transformer has that to release as well.
    auto t = Transformer::create(entry("EPSG:4326"), entry("EPSG:32652"), Transformer::Origin{},
                                 Transformer::Origin{}, false);
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(Transformer::forward2D(t.get(), 126.978, 37.5665, x, y, 3));
    EXPECT_NEAR(x, kSystems[4].points[0].x, kMetreTolerance);
    Transformer::destroy(t.get());
    // The second call must find nothing left to release. The object itself has to stay readable,
    // since it is queried below and t still owns it until the end of the test.
    Transformer::destroy(t.get());
    EXPECT_FALSE(Transformer::isValid(t.get()));
    EXPECT_FALSE(Transformer::forward2D(t.get(), 126.978, 37.5665, x, y, 3));
    // After destroy the source is forgotten too, so callers cannot rely on it for describing a
    // transformer that is gone.
    EXPECT_EQ(Transformer::getSource(t.get()), nullptr);
    Transformer::destroy(nullptr);
}

TEST_F(TransformerUserTest, KeptAndExchangedOrdersGiveTheSameBits) {
    // EPSG:4326 takes latitude first: with its order bit set a conversion runs straight through
    // PROJ, with the bit clear the transformer exchanges the axes itself. Both must hand PROJ the
    // same numbers and give back exactly the same values, for every kind of input, zeros of
    // either sign and points PROJ refuses included; on a side that takes offsets (type 0) and on
    // one that does not (type 3, the origin unused).
    const CRS* withoutOffsets = CRSRegistry::getOrCreateUser("user 4326", "EPSG:4326", 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Written longitude first. The exchanged transformer receives each pair the other way round.
    const Point inputs[] = {{126.978, 37.5665}, {-0.0, -0.0},   {0.0, -0.0}, {-179.999, 84.9},
                            {0.1, 0.2},         {0.0, 91.0},    {nan, 10.0}, {10.0, HUGE_VAL},
                            {1e-300, -1e-300},  {-45.5, -12.25}};
    struct Case {
        const char* name;
        const CRS* source;
        const CRS* target;
        Transformer::Origin sourceOrigin, targetOrigin;
    };
    const CRS* mercator = entry("EPSG:3857");
    const Case cases[] = {
            {"no origins", entry("EPSG:4326"), mercator, {}, {}},
            {"origins on both sides",
             entry("EPSG:4326"),
             mercator,
             {0.978, 0.5665, 2.0},
             {1.5e7, 4.5e6, -3.0}},
            {"source without offsets", withoutOffsets, mercator, {}, {}},
            {"source without offsets, target origin",
             withoutOffsets,
             mercator,
             {0.978, 0.5665, 2.0},
             {1.5e7, 4.5e6, -3.0}},
            // Nothing for PROJ to do: a zero keeps its sign.
            {"same system", withoutOffsets, entry("EPSG:4326"), {}, {}},
    };
    for (const Case& o : cases) {
        SCOPED_TRACE(o.name);
        // With the source bit clear the origin is read in the system's own order as well, so its
        // first two components change places: 0.978, 0.5665 becomes 0.5665, 0.978. The target bit
        // is set in both masks, so the target origin stays as it is.
        const Transformer::Origin swappedSource{o.sourceOrigin[1], o.sourceOrigin[0],
                                                o.sourceOrigin[2]};
        const auto kept =
                Transformer::create(o.source, o.target, o.sourceOrigin, o.targetOrigin, true);
        const auto exchanged =
                Transformer::create(o.source, o.target, swappedSource, o.targetOrigin, true);
        // Without a swapped source both masks would mean the same order, and the comparison below
        // would show nothing.
        ASSERT_TRUE(Transformer::isSourceSwapped(kept.get()));
        // Compares bytes because == treats 0.0 and -0.0 as equal and a NaN as different from
        // itself.
        const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (const Point& p : inputs) {
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            // Both sets start with the same values, so a refused point compares equal only if
            // neither call wrote anything or both wrote the same.
            double kx = 7.0, ky = 8.0, kz = 9.0, ex = 7.0, ey = 8.0, ez = 9.0;
            const bool keptOk = Transformer::forward3D(kept.get(), p.x, p.y, 1.25, kx, ky, kz,
                                                       Transformer::KeepOrder);
            const bool exchangedOk = Transformer::forward3D(exchanged.get(), p.y, p.x, 1.25, ex, ey,
                                                            ez, Transformer::KeepTargetOrder);
            ASSERT_EQ(keptOk, exchangedOk);
            EXPECT_TRUE(sameBits(kx, ex) && sameBits(ky, ey) && sameBits(kz, ez))
                    << kx << " " << ky << " " << kz << " / " << ex << " " << ey << " " << ez;

            // Back again: the inverse gives the source side in the order each mask asks for.
            const double mx = keptOk ? kx : p.x, my = keptOk ? ky : p.y;
            // The second pair starts mirrored, 8 and 7, because the exchanged result comes
            // latitude first and is compared crosswise: kx2 with ey2 and ky2 with ex2. Values left
            // unwritten by both calls then still match.
            double kx2 = 7.0, ky2 = 8.0, ex2 = 8.0, ey2 = 7.0;
            const bool keptBack =
                    Transformer::inverse2D(kept.get(), mx, my, kx2, ky2, Transformer::KeepOrder);
            const bool exchangedBack = Transformer::inverse2D(exchanged.get(), mx, my, ex2, ey2,
                                                              Transformer::KeepTargetOrder);
            ASSERT_EQ(keptBack, exchangedBack);
            EXPECT_TRUE(sameBits(kx2, ey2) && sameBits(ky2, ex2))
                    << kx2 << " " << ky2 << " / " << ey2 << " " << ex2;
        }
    }
}
