// Tile geometry (bounds, quadkeys, patterns), TileJSON sources loaded from a loopback server, the
// disk cache folder and the base-map styles.

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Tilemap/TilemapBinding.h"
#include "Tarn/Tilemap/TilemapSource.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include "TileServer.h"
#include "TileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <thread>

using Tarn::TilemapSource;
using Tarn::TilemapSourceInfo;
using Tarn::Testing::CacheFolder;
using Tarn::Testing::TileServer;

// The expected half width is pi times the Web Mercator earth radius: 3.14159265 x 6378137 =
// 20037508.34 m.
TEST(TilemapSourceInfo, TileBoundsAtZoomZeroSpanTheWorldSquare) {
    TilemapSourceInfo info;
    double centre[3], half[3], sw[3], ne[3];
    // Corners the caller does not need may be null, as the two middle ones here; the shorter calls
    // below leave out the corner arguments altogether.
    info.tileBounds(0, 0, 0, centre, half, sw, nullptr, nullptr, ne, 0.0);
    EXPECT_NEAR(centre[0] - half[0], -20037508.34, 1e-3);
    EXPECT_NEAR(centre[0] + half[0], 20037508.34, 1e-3);
    // The tile is flat, yet its box keeps a tiny half height instead of zero.
    EXPECT_DOUBLE_EQ(half[1], 1e-8);
    EXPECT_NEAR(centre[2], 0.0, 1e-3);
    // South-west lies west (x < 0) and south (scene z > 0) of the centre.
    EXPECT_LT(sw[0], 0.0);
    EXPECT_GT(sw[2], 0.0);
    EXPECT_GT(ne[0], 0.0);
    EXPECT_LT(ne[2], 0.0);

    // Tile (1, 0) at zoom 1 is the north-east quarter; a projection callback replaces Mercator.
    info.tileBounds(1, 0, 1, centre, half);
    EXPECT_NEAR(centre[0] - half[0], 0.0, 1e-6);
    EXPECT_LT(centre[2], 0.0);
    // The callback gets longitude and latitude in degrees and overwrites them in place with east
    // and north.
    info.project = [](double* p, void*) {
        p[1] = p[1] * 10.0;
    }; // x stays degrees, northing 10 x latitude
    info.tileBounds(1, 0, 1, centre, half);
    // The tile runs from 0 to 180 degrees east and x passes through unchanged, so the centre and
    // the half width are both 90.
    EXPECT_NEAR(centre[0], 90.0, 1e-9);
    EXPECT_NEAR(half[0], 90.0, 1e-9);
    // Northing runs from 0 at the equator to 850.51 at the north edge, middle 425.26; the sign
    // flips because scene z grows southwards.
    EXPECT_NEAR(centre[2], -0.5 * 850.51128, 1e-3); // north edge at 85.0511 degrees
}

// A quadkey has one digit per zoom level, coarsest first: 1 is added for the eastern half and 2
// for the southern. For 10, 10 at zoom 3 the tile is x = 4 (binary 100), y = 3 (binary 011), which
// pairs up to 1, 2, 2. A point exactly on a tile border belongs to the tile east and south of it,
// so 0, 0 at zoom 1 gives "3". Longitude 180 at zoom 3 would be column 8, outside 0 to 7, and
// fails.
TEST(TilemapSourceInfo, QuadKeys) {
    TilemapSourceInfo info;
    struct Case {
        double lon, lat;
        int zoom;
        bool ok;
        const char* key;
    };
    const Case cases[] = {
            {0.0, 0.0, 1, true, "3"},        {0.0, 0.0, 2, true, "30"},
            {-10.0, 10.0, 1, true, "0"},     {10.0, 10.0, 3, true, "122"},
            {-0.001, -0.001, 2, true, "21"}, {0.0, 0.0, -1, true, ""},
            {180.0, 0.0, 3, false, ""},  // east edge
            {0.0, -89.9, 3, false, ""},  // beyond the south edge
            {-190.0, 0.0, 3, false, ""}, // west of the world square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat << " @" << c.zoom);
        std::string key = "unchanged";
        EXPECT_EQ(info.quadKey(c.lon, c.lat, c.zoom, key), c.ok);
        // The key is compared only on success; what a failed call leaves in the string is not part
        // of this test.
        if (c.ok) {
            EXPECT_EQ(key, c.key);
        }
    }
    // Zoom 0 has no digits to write: the call succeeds and the string stays as it was, so a caller
    // reusing a string still holds the old key.
    std::string key = "kept";
    EXPECT_TRUE(info.quadKey(12.0, 34.0, 0, key));
    EXPECT_EQ(key, "kept");
}

TEST(TilemapSourceInfo, PatternsFillOnlyTheirMarks) {
    std::string out;
    // Entry i of the order says which number fills mark i: 0 for x, 1 for y, 2 for zoom. With {2,
    // 0, 1} and x = 7, y = 9, zoom = 5 the marks receive 5, 7, 9.
    EXPECT_TRUE(TilemapSourceInfo::fillPattern("/t/%d/%d/%d.png", {2, 0, 1}, 7, 9, 5, out));
    EXPECT_EQ(out, "/t/5/7/9.png");
    // Escaped percent signs of the template come back as they were, "%d" among them.
    EXPECT_TRUE(
            TilemapSourceInfo::fillPattern("/a%%20b%%d/%d/%d/%d?k=%%s", {0, 1, 2}, 3, 4, 5, out));
    EXPECT_EQ(out, "/a%20b%d/3/4/5?k=%s");
    // Failure also clears the output, so the address of the previous tile cannot be taken for this
    // one.
    EXPECT_FALSE(TilemapSourceInfo::fillPattern(std::string(300, 'a'), {0, 1, 2}, 1, 2, 3, out));
    EXPECT_TRUE(out.empty());
}

// Each test gets its own server and cache folder, declared here so that they outlive the sources a
// test creates from them.
class TileJsonTest : public testing::Test {
protected:
    TileServer server{16};
    CacheFolder cache;

    // Publishes the reply before handing out the source; the caller still has to call load(),
    // which does the request. The key ends up in cache file names, the name only in the address.
    std::unique_ptr<TilemapSource> serve(const std::string& name, int status,
                                         const std::string& body,
                                         const std::string& key = "test_source") {
        server.setDocument("tilejson/" + name, status, body);
        return std::make_unique<TilemapSource>(key, "Test", server.address() + "/tilejson/" + name);
    }
};

TEST_F(TileJsonTest, ZoomLimitsOrderAndCacheNames) {
    struct Case {
        const char* extra;
        int maxZoom;
    };
    // The smaller of "maxzoom" and "limitzoom" wins: 18 and 16 give 16, 18 and 20 give 18. Without
    // a usable number the limit is 21, and text such as "high" is passed over without failing the
    // load.
    const Case cases[] = {{R"(,"maxzoom":18,"limitzoom":16)", 16},
                          {R"(,"maxzoom":18,"limitzoom":20)", 18},
                          {"", 21},
                          {R"(,"minzoom":3,"maxzoom":"high")", 21}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        // A fresh document name per case gives each source an address of its own.
        auto source = serve("zoom" + std::to_string(index++), 200, server.tileJson(c.extra));
        ASSERT_TRUE(source->load());
        EXPECT_EQ(source->info->maxZoom, c.maxZoom);
        EXPECT_EQ(source->info->order, (std::array<std::int32_t, 3>{2, 0, 1}));
        EXPECT_TRUE(source->info->isValid());
    }

    // This template differs from the server's usual one in three ways: the order is x, y, zoom, it
    // holds an escaped slash, and it has a placeholder that is not a tile number. The last two
    // must reach the final address untouched.
    auto xyz = serve("xyz", 200,
                     R"({"format":"jpg","tiles":[")" + server.address() +
                             R"(/t%2Fq/{x}/{y}/{z}?s={s}"]})",
                     "velmo_basic");
    ASSERT_TRUE(xyz->load());
    const TilemapSourceInfo& info = *xyz->info;
    EXPECT_EQ(info.order, (std::array<std::int32_t, 3>{0, 1, 2}));
    std::string address, path;
    ASSERT_TRUE(TilemapSourceInfo::fillPattern(info.urlPattern, info.order, 3, 4, 5, address));
    EXPECT_EQ(address, server.address() + "/t%2Fq/3/4/5?s={s}");
    ASSERT_TRUE(TilemapSourceInfo::fillPattern(info.cachePattern, info.order, 3, 4, 5, path));
    // Cache names take the numbers in the template's order, here x_y_zoom, so the cache pattern
    // must be filled with the same order array as the address. The extension comes from "format".
    EXPECT_EQ(path, cache.tiles().string() + "/tile_velmo_basic_3_4_5.jpg");
}

TEST_F(TileJsonTest, StandardTemplateAndOneRequestForTwoLoads) {
    auto source = serve("std", 200, server.tileJson(), "velmo_basic");
    ASSERT_TRUE(source->load());
    // A loaded source answers true again from the description it already has, which the request
    // count below confirms.
    ASSERT_TRUE(source->load());
    EXPECT_EQ(server.documentRequests("tilejson/std"), 1);
    const TilemapSourceInfo& info = *source->info;
    EXPECT_EQ(info.urlPattern, server.address() + "/tiles/%d/%d/%d.png");
    std::string path;
    ASSERT_TRUE(TilemapSourceInfo::fillPattern(info.cachePattern, info.order, 7, 9, 5, path));
    EXPECT_EQ(path, cache.tiles().string() + "/tile_velmo_basic_5_7_9.png");
}

TEST_F(TileJsonTest, UnusableRepliesLeaveNoDescription) {
    // A usable tile list, so that the format cases below can fail only because of their format.
    // The format becomes the file extension in the cache, hence a value with path parts must be
    // refused. The error status likewise comes with a good body, so the status alone decides.
    const std::string tiles = R"("tiles":[")" + server.address() + R"(/tiles/{z}/{x}/{y}.png"])";
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    const Case cases[] = {
            {"not JSON", 200, "<html>busy</html>"},
            {"an array", 200, "[1,2]"},
            {"no tiles", 200, R"({"format":"png"})"},
            {"tiles not text", 200, R"({"format":"png","tiles":[7]})"},
            {"no format", 200, "{" + tiles + "}"},
            {"format a path", 200, R"({"format":"png/../../x",)" + tiles + "}"},
            {"format not text", 200, R"({"format":1,)" + tiles + "}"},
            {"error status", 500, server.tileJson()},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = serve("bad" + std::to_string(index++), c.status, c.body);
        EXPECT_FALSE(source->load());
        EXPECT_EQ(source->info, nullptr);
    }
    // A key that cannot be part of a file name, an address nobody answers, a scheme not fetched.
    EXPECT_FALSE(serve("key", 200, server.tileJson(), "../evil")->load());
    TilemapSource closed("k", "K", "http://127.0.0.1:1/tilejson");
    EXPECT_FALSE(closed.load());
    TilemapSource file("k", "K", "file:///etc/passwd");
    EXPECT_FALSE(file.load());
}

// The order starts as {2, 0, 1} and each placeholder found overwrites the next entry. One lone {z}
// therefore leaves {2, 0, 1}, and {x}/{y} gives {0, 1, 1}, the last entry being the default. Only
// three marks are made: a fourth placeholder stays literal text. Names must match exactly, case
// included, and a bare percent sign is doubled so that fillPattern gives it back single.
TEST(TilemapSourceParse, PlaceholdersBecomeNumbersInTheirOrder) {
    struct Case {
        const char* tiles;
        const char* pattern;
        std::array<std::int32_t, 3> order;
    };
    const Case cases[] = {
            {"https://t/{z}/{x}/{y}.png", "https://t/%d/%d/%d.png", {2, 0, 1}},
            {"https://t/{y}{x}{z}", "https://t/%d%d%d", {1, 0, 2}},
            {"https://t/{{x}}/{y}/{z}", "https://t/{%d}/%d/%d", {0, 1, 2}},
            {"https://t/{z}/{x}/{y}/{x}", "https://t/%d/%d/%d/{x}", {2, 0, 1}},
            {"https://t/{s}/{X}/{x/{zz}/{z}", "https://t/{s}/{X}/{x/{zz}/%d", {2, 0, 1}},
            {"https://t/50%/{x}/{y}/{z}/{", "https://t/50%%/%d/%d/%d/{", {0, 1, 2}},
            {"https://t/{x}/{y}/{", "https://t/%d/%d/{", {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        const std::string text = std::string(R"({"format":"png","tiles":[")") + c.tiles + R"("]})";
        auto info = Tarn::TilemapSource::parse(text, "k", "/cache/");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->urlPattern, c.pattern);
        EXPECT_EQ(info->order, c.order);
    }
}

TEST(TileCache, PrivateFolderUnderTheUserCache) {
    CacheFolder cache;
    const std::string folder = Tarn::TileCache::folder();
    // The folder comes with a trailing slash, ready for a file name to be appended.
    EXPECT_EQ(folder, cache.tiles().string() + "/");
    struct stat info {};
    ASSERT_EQ(::stat(cache.tiles().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder planted as a link is refused; the user's own folder open to others is closed to
    // them and used.
    std::filesystem::remove(cache.tiles());
    std::filesystem::create_directory(cache.root + "/elsewhere");
    std::filesystem::create_directory_symlink(cache.root + "/elsewhere", cache.tiles());
    // An empty string is the answer when the folder is refused.
    EXPECT_EQ(Tarn::TileCache::folder(), "");
    // This removes the link itself, not its target, and frees the name for a real directory.
    std::filesystem::remove(cache.tiles());
    std::filesystem::create_directory(cache.tiles());
    ::chmod(cache.tiles().c_str(), 0777);
    // The call itself tightens the mode from 0777 to 0700, so it has to come before the second
    // stat.
    EXPECT_EQ(Tarn::TileCache::folder(), folder);
    ASSERT_EQ(::stat(cache.tiles().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Written whole under the name, nothing else left behind.
    const std::string path = cache.tiles().string() + "/tile_a_1_2_3.png";
    ASSERT_TRUE(Tarn::TileCache::writeFile(path, "bytes"));
    std::string back;
    ASSERT_TRUE(Tarn::TileCache::readFile(path, back));
    EXPECT_EQ(back, "bytes");
    EXPECT_EQ(cache.fileCount(), 1u);
}

TEST(BaseMapStyles, RegistrationBuildsFourSourcesAndSelectsTheFirst) {
    TileServer server(16);
    CacheFolder cache;
    for (const char* style : {"basic", "dbasic", "satellite", "terrain"}) {
        server.setDocument(std::string("styles/") + style + "@2x.json", 200, server.tileJson());
    }
    // The trailing slash is deliberate: the address checked below has a single slash before
    // "styles".
    Tarn::SetBaseMapServiceAddress(server.address() + "/");
    // The return value counts the styles whose description loaded, not the entries in the list: 4
    // here, 0 further down where the list still holds four.
    EXPECT_EQ(Tarn::RegisterBaseMapStyles(), 4);
    const auto& sources = Tarn::GetTilemapSources();
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0]->key, "velmo_basic");
    EXPECT_EQ(sources[1]->caption, "Velmo - Dark");
    EXPECT_EQ(sources[3]->url, server.address() + "/styles/terrain@2x.json?fmt=png");
    EXPECT_EQ(Tarn::GetSelectedTilemapSource(), sources[0].get());
    EXPECT_EQ(Tarn::FindTilemapSource("velmo_satellite"), sources[2].get());
    for (const auto& source : sources) EXPECT_NE(source->info, nullptr);

    // Without an address nothing is fetched, but the list stands.
    Tarn::SetBaseMapServiceAddress("");
    // Registering again does not keep earlier descriptions: the first source had one above and has
    // none now. The address and the list are shared by the whole process, so they outlast this
    // test.
    EXPECT_EQ(Tarn::RegisterBaseMapStyles(), 0);
    EXPECT_EQ(Tarn::GetTilemapSources().size(), 4u);
    EXPECT_EQ(Tarn::GetTilemapSources()[0]->info, nullptr);
}
