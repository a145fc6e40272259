// The view footprint, the zoom a camera distance asks for, and the tile tree loading tiles from a
// loopback server through its worker pool and disk cache (Filament's no-op backend).

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ScreenViewCache.h"
#include "Tarn/Tilemap/Tile.h"
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Tilemap/TileFootprint.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/TileUploadCommand.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapSource.h"

#include "TileServer.h"
#include "TileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace filament::math;
using Tarn::Tile;
using Tarn::TileTree;
using Tarn::Testing::CacheFolder;
using Tarn::Testing::MakeView;
using Tarn::Testing::TileServer;

namespace {

// The width of the Web Mercator world in metres, about 40,075,017.
constexpr double kWorldWidth = 2 * 20037508.34;

// Quadkeys as a set, so that tests compare which tiles a list holds and not their order.
std::set<std::string> Keys(const std::vector<Tile*>& tiles) {
    std::set<std::string> keys;
    for (const Tile* tile : tiles) {
        std::string key;
        EXPECT_TRUE(tile->getQuadKey(key));
        keys.insert(key);
    }
    return keys;
}

} // namespace

TEST(TileFootprint, GroundSeenFromAboveAndASkyView) {
    Tarn::TileFootprint footprint;
    // Straight down from 1000 m with a 90 degree field: the ground square of +-1000 m.
    footprint.update(MakeView({500, 1000, -300}, {500, 0, -300}, 90.0));
    // Four corners and the first one repeated: the hull is a closed ring.
    ASSERT_EQ(footprint.hull.size(), 5u);
    EXPECT_EQ(footprint.hull.front(), footprint.hull.back());
    // Bounds are relative to the eye: it stands at x = 500, yet the left edge is -1000 and not
    // -500. The half width is 1000 * tan(45) = 1000.
    EXPECT_NEAR(footprint.bounds[0], -1000.0, 1e-6);
    EXPECT_NEAR(footprint.bounds[3], 1000.0, 1e-6);
    EXPECT_TRUE(footprint.contains(0.0, 0.0));
    EXPECT_TRUE(footprint.contains(990.0, -990.0));
    EXPECT_FALSE(footprint.contains(1010.0, 0.0));

    // Looking 45 degrees up: the frustum never reaches the ground.
    footprint.update(MakeView({0, 100, 0}, {0, 200, -100}));
    // With a 45 degree field the lowest rays still climb 45 - 22.5 = 22.5 degrees, so no ray meets
    // the ground and the hull is empty.
    EXPECT_TRUE(footprint.hull.empty());
    // A box right around the ground below the eye: without a hull even this one must not count as
    // visible.
    const double centre[3] = {0, 0, -50}, half[3] = {1000, 1e-8, 1000};
    EXPECT_FALSE(footprint.isVisible(centre, half, 2500.0));
}

TEST(TileFootprint, HullDropsInnerAndCollinearPoints) {
    using filament::math::double2;
    const auto hull = Tarn::TileFootprint::convexHull(
            {{0, 0}, {2, 0}, {1, 0}, {2, 2}, {1, 1}, {0, 2}, {1, 2}, {0, 1}});
    // Of the eight points, (1,1) lies inside and (1,0), (1,2) and (0,1) lie on edges. The four
    // corners stay, plus the repeated first one.
    ASSERT_EQ(hull.size(), 5u);
    const std::set<std::pair<double, double>> corners({{hull[0].x, hull[0].y},
                                                       {hull[1].x, hull[1].y},
                                                       {hull[2].x, hull[2].y},
                                                       {hull[3].x, hull[3].y}});
    EXPECT_EQ(corners, (std::set<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_EQ(hull[0], double2(0, 0)); // the lowest point leads
    // Points on one line enclose no area and give an empty hull, not a two-point one.
    EXPECT_TRUE(Tarn::TileFootprint::convexHull({{0, 0}, {1, 1}, {2, 2}, {3, 3}}).empty());
}

TEST(TileTree, TargetZoomForCameraDistances) {
    struct Case {
        double distance;
        int zoom;
    };
    // floor(log2(W / (2 tan(pi/8) d / 8))): 38.7 -> 5, 3.87e5 -> 18, 3.87e6 -> 21, 3.87e7 -> 25.
    const Case cases[] = {{1e7, 5},  {1000.0, 18}, {100.0, 21}, {10.0, 25},
                          {1e12, 0}, {0.0, 17},    {-5.0, 17}};
    // At 1e12 m the logarithm is negative and the zoom is held at 0. Zero and negative distances
    // return the third argument, 17; it is a fallback and not an upper limit, as 10 m still gives
    // 25.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(TileTree::zoomForDistance(kWorldWidth, c.distance, 17), c.zoom);
    }
}

// Members are destroyed in reverse order, so the context goes before the cache folder and the
// server. A tree local to a test is gone before all of them, which keeps info and the server alive
// for as long as its loads may run.
class TileTreeTest : public testing::Test {
protected:
    TileServer server{16};
    CacheFolder cache;
    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::TilemapSourceInfo info;

    void SetUp() override {
        server.setDocument("tilejson/t", 200, server.tileJson());
        Tarn::TilemapSource source("test", "Test", server.address() + "/tilejson/t");
        ASSERT_TRUE(source.load());
        info = *source.info;
        // Must equal the size of the images the server makes; images of another size count as
        // failed tiles.
        info.tileSize = 16;
    }

    // One frame: the tree updates first and the context is flushed after it, so checks that follow
    // see the result of both. The flag tells the tree whether the view differs from the last
    // frame.
    void frame(TileTree& tree, const Tarn::ViewState& view, bool changed) {
        tree.update(view, 0.0, changed);
        context.flushAndWait();
    }

    /// Frames (the view unchanged) until the condition holds; false after ten seconds.
    bool runUntil(TileTree& tree, const Tarn::ViewState& view, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the first frame. Callers therefore run frame() once
        // themselves, since a tree that has collected no tiles yet already satisfies allShown().
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame(tree, view, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // True when nothing is loading or waiting and all tiles of the tree are visible. Failed tiles
    // count as visible here, and an empty tree passes as well, so tests check the tile count
    // separately.
    bool allShown(TileTree& tree) {
        return tree.getInFlightCount() == 0 && tree.getLoadList().empty() &&
               tree.getVisibleTiles().size() == tree.getTileCount();
    }
};

TEST_F(TileTreeTest, LoadsNearestFirstWithAtMostEightInFlightThenFromTheCache) {
    // Long enough that the first eight loads are still running when the counts after the first
    // frame are checked.
    server.setDelay(std::chrono::milliseconds(150));
    const Tarn::ViewState view = MakeView({1e6, 1e7, -2e6}, {1e6, 0, -2e6});
    std::size_t wanted = 0;
    {
        TileTree tree(&context, &info);
        frame(tree, view, true);
        // The eye is 1e7 m above the ground, for which zoomForDistance gives 5.
        EXPECT_EQ(tree.getTargetZoom(), 5);
        wanted = tree.getTileCount();
        ASSERT_GT(wanted, 8u);
        EXPECT_EQ(tree.getInFlightCount(), 8u);
        EXPECT_EQ(tree.getLoadList().size(), wanted - 8);
        // The eight loading tiles are the nearest ones.
        double farthestLoading = 0.0;
        for (Tile* tile : tree.getTiles()) {
            EXPECT_EQ(tile->zoom, 5);
            if (tile->isLoading()) farthestLoading = std::max(farthestLoading, tile->distance2);
        }
        // Equal distances are allowed, as tiles placed symmetrically around the view centre can
        // tie.
        for (Tile* waiting : tree.getLoadList()) EXPECT_GE(waiting->distance2, farthestLoading);

        ASSERT_TRUE(runUntil(tree, view, [&] { return allShown(tree); }));
        // The server's own count of overlapping requests, which checks the limit apart from the
        // tree's bookkeeping.
        EXPECT_LE(server.maxConcurrent(), 8);
        EXPECT_EQ(server.tileRequests(), static_cast<int>(wanted));
        for (Tile* tile : tree.getVisibleTiles()) {
            EXPECT_FALSE(tile->isFailed());
            EXPECT_TRUE(tile->hasResources());
        }
        EXPECT_EQ(cache.fileCount(), wanted);
    }
    // A new tree finds every tile in the cache and asks the server for none.
    server.resetCounters();
    // The first tree went out of scope above, so what this one finds can come from the disk cache
    // but not from tiles in memory.
    TileTree again(&context, &info);
    frame(again, view, true);
    ASSERT_TRUE(runUntil(again, view, [&] { return allShown(again); }));
    EXPECT_EQ(again.getVisibleTiles().size(), wanted);
    EXPECT_EQ(server.tileRequests(), 0);
}

TEST_F(TileTreeTest, MaximumZoomAndAnchorBoundTheWalk) {
    info.maxZoom = 3;
    TileTree capped(&context, &info);
    frame(capped, MakeView({0, 1e5, 0}, {0, 0, 0}), true);
    // The target zoom is not held to maxZoom: 1e5 m asks for 11 by the distance formula. The limit
    // applies to the tiles collected, which all stay at 3.
    EXPECT_GT(capped.getTargetZoom(), 3);
    ASSERT_GT(capped.getTileCount(), 0u);
    for (Tile* tile : capped.getTiles()) EXPECT_EQ(tile->zoom, 3);

    info.maxZoom = 21;
    info.anchor = "132";
    // Used for its geometry alone: setQuadKey fills in the centre, which needs neither a context
    // nor a tree.
    Tile probe(nullptr, nullptr);
    ASSERT_TRUE(probe.setQuadKey("132"));
    const double3 centre(probe.centre[0], 0.0, probe.centre[2]);
    TileTree anchored(&context, &info);
    // High above the anchor tile: the whole world is in view, yet only the anchor's children come.
    frame(anchored, MakeView(centre + double3(0, 3e7, 0), centre), true);
    ASSERT_GT(anchored.getTileCount(), 0u);
    // A quadkey has one digit per zoom level, and a child's key is its parent's key plus one
    // digit. Four digits starting with "132" are thus the direct children of the anchor.
    for (const std::string& key : Keys(anchored.getTiles())) {
        EXPECT_EQ(key.substr(0, 3), "132");
        EXPECT_EQ(key.size(), 4u);
    }
}

TEST_F(TileTreeTest, MissingAndWrongImagesFailWithoutCacheFiles) {
    server.setMissing([](int, int x, int) { return x % 2 == 0; });
    const Tarn::ViewState view = MakeView({0, 2e7, 0}, {0, 0, 0});
    TileTree tree(&context, &info);
    frame(tree, view, true);
    // Tiles answered with 404 must also reach the finished state, or this wait would run into its
    // ten seconds.
    ASSERT_TRUE(runUntil(tree, view, [&] { return allShown(tree); }));
    std::size_t failed = 0;
    for (Tile* tile : tree.getVisibleTiles()) {
        EXPECT_EQ(tile->isFailed(), tile->column % 2 == 0) << tile->column;
        failed += tile->isFailed();
    }
    ASSERT_GT(failed, 0u);
    // One file for each tile that loaded; a failed tile leaves none behind, so a later run would
    // ask for it again.
    EXPECT_EQ(cache.fileCount(), tree.getTileCount() - failed);

    // Images of another size than the tile size are failures too, and are not cached.
    server.setMissing(nullptr);
    // The empty callback set above turns the 404 replies off, so from here the wrong size is the
    // sole cause of failure: 8 pixels where info says 16.
    server.setImageSize(8);
    info.maxZoom = tree.getLeafZoom() - 1; // tiles not in the cache yet
    tree.setSource(&info, true);
    const std::size_t before = cache.fileCount();
    // The view is passed as unchanged, so it is setSource that must make the tree collect its
    // tiles anew.
    frame(tree, view, false);
    ASSERT_TRUE(runUntil(tree, view, [&] { return allShown(tree); }));
    // Without tiles the loop below would pass without checking anything.
    ASSERT_GT(tree.getVisibleTiles().size(), 0u);
    for (Tile* tile : tree.getVisibleTiles()) EXPECT_TRUE(tile->isFailed());
    EXPECT_EQ(cache.fileCount(), before);
}

TEST_F(TileTreeTest, TilesDroppedWhileLoadingNeverShowTheirLateImage) {
    server.setDelay(std::chrono::milliseconds(300));
    // The two views look at spots 3e7 m apart in x, while each covers about 5e6 * tan(22.5) =
    // 2.07e6 m to either side, so they have no tile in common.
    const Tarn::ViewState first = MakeView({-1.5e7, 5e6, -1e7}, {-1.5e7, 0, -1e7});
    const Tarn::ViewState second = MakeView({1.5e7, 5e6, 1e7}, {1.5e7, 0, 1e7});
    TileTree tree(&context, &info);
    frame(tree, first, true);
    const std::set<std::string> firstKeys = Keys(tree.getTiles());
    ASSERT_EQ(tree.getInFlightCount(), 8u);

    // Still-requested tiles are queued again when the view changes but they stay wanted.
    const std::set<std::string> waiting = Keys(tree.getLoadList());
    // Same view, but reported as changed: the tree builds its lists again and must end up with the
    // same waiting tiles and the same eight loads.
    frame(tree, first, true);
    EXPECT_EQ(Keys(tree.getLoadList()), waiting);
    EXPECT_EQ(tree.getInFlightCount(), 8u);

    frame(tree, second, true);
    const std::set<std::string> secondKeys = Keys(tree.getTiles());
    // The rest of the test relies on this: a shared tile could rightly show an image requested for
    // the first view.
    for (const std::string& key : secondKeys) EXPECT_EQ(firstKeys.count(key), 0u) << key;
    ASSERT_TRUE(runUntil(tree, second, [&] { return allShown(tree); }));
    EXPECT_EQ(Keys(tree.getVisibleTiles()), secondKeys);
    // The pooled tiles of the dropped view were reused: the pool made GPU objects once a tile.
    for (Tile* tile : tree.getVisibleTiles()) EXPECT_EQ(tile->resourceBuilds, 1);
    // Neither the repeated frame nor the change of view made the tree ask twice for a tile,
    // including those dropped while loading.
    EXPECT_EQ(server.maxRequestsPerTile(), 1);
}

TEST_F(TileTreeTest, AnUploadOfAnEarlierGenerationNeverReachesTheTile) {
    // The first address answers fast, the second slowly: the first fetch ends while the tile
    // already waits for its second image.
    server.setDelayFor([](int z, int, int) { return z == 1 ? 50 : 1500; });
    TileTree tree(&context, &info);
    // A tile of the test's own, outside the tree's lists, so that the test alone decides when it
    // is requested, reset and finalized.
    Tile tile(&context, &tree);
    ASSERT_TRUE(tile.setTile(0, 0, 1));
    ASSERT_TRUE(tile.markRequested());
    // Bound before the reset, so this command belongs to the first request of the tile. The one
    // bound after the reset belongs to the second.
    Tarn::TileUploadCommand early;
    early.bind(&tile);
    // False means not finished: the image has not arrived yet, and the command has to be processed
    // again.
    EXPECT_FALSE(early.process());
    EXPECT_TRUE(tile.isLoading());

    tile.reset(); // dropped while loading, then placed again elsewhere
    // Zoom 2 takes the 1500 ms reply, zoom 1 above the 50 ms one. The order in which the two
    // commands finish follows from that.
    ASSERT_TRUE(tile.setTile(3, 2, 2));
    ASSERT_TRUE(tile.markRequested());
    Tarn::TileUploadCommand late;
    late.bind(&tile);
    EXPECT_FALSE(late.process());

    auto runCommand = [&](Tarn::TileUploadCommand& command) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool done = false;
        // process() is called before the clock is read, so a command that finishes on the last
        // turn still counts as done.
        while (!(done = command.process()) && std::chrono::steady_clock::now() < end) {
            context.flushAndWait();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done;
    };
    // The outdated command does finish, so it can be released, but it carries no pixels and leaves
    // the tile as it was.
    ASSERT_TRUE(runCommand(early));
    EXPECT_EQ(early.pixels, nullptr);
    EXPECT_FALSE(tile.isUploaded());
    // finalize() must not show the tile either: its own image is still on the way.
    tile.finalize();
    EXPECT_FALSE(tile.isShown());

    ASSERT_TRUE(runCommand(late));
    EXPECT_TRUE(tile.isUploaded());
    EXPECT_FALSE(tile.isFailed());
    tile.finalize();
    EXPECT_TRUE(tile.isShown());
    // Both fetches reached the server; dropping the tile made the first image unused but did not
    // cancel its request.
    EXPECT_EQ(server.tileRequests(), 2);
}

TEST_F(TileTreeTest, PanningKeepsRunningLoadsAndReloadReusesGpuObjects) {
    server.setDelay(std::chrono::milliseconds(200));
    const Tarn::ViewState view = MakeView({0, 1e7, 0}, {0, 0, 0});
    // A zoom 5 tile is about 4.0075e7 / 32 = 1.25e6 m wide, so moving by 3e5 m is a quarter of a
    // tile and the two views share most of their tiles.
    const Tarn::ViewState panned = MakeView({3e5, 1e7, 0}, {3e5, 0, 0});
    TileTree tree(&context, &info);
    frame(tree, view, true);
    frame(tree, panned, true);
    ASSERT_TRUE(runUntil(tree, panned, [&] { return allShown(tree); }));
    EXPECT_EQ(server.maxRequestsPerTile(), 1); // a tile still loading kept its command

    tree.reload();
    // The view is unchanged, so the new loads come from reload() alone.
    frame(tree, panned, false);
    ASSERT_TRUE(runUntil(tree, panned, [&] { return allShown(tree); }));
    // Still 1 after a second load: the new image went into the GPU objects the tile already had.
    for (Tile* tile : tree.getVisibleTiles()) EXPECT_EQ(tile->resourceBuilds, 1);
}

TEST_F(TileTreeTest, OpacityIsClampedAndAppliedOnce) {
    TileTree tree(&context, &info);
    // setOpacity returns the previous value. 1.5 is clamped to 1, which is the value already set,
    // so the tree is not marked dirty.
    EXPECT_FLOAT_EQ(tree.setOpacity(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(tree.getOpacity(), 1.0f);
    EXPECT_FALSE(tree.isOpacityDirty());
    EXPECT_FLOAT_EQ(tree.setOpacity(0.5f), 1.0f);
    EXPECT_TRUE(tree.isOpacityDirty());
    // An update applies the opacity to the tiles and clears the flag; setting the same 0.5 again
    // afterwards leaves it clear.
    frame(tree, MakeView({0, 2e7, 0}, {0, 0, 0}), true);
    EXPECT_FALSE(tree.isOpacityDirty());
    tree.setOpacity(0.5f);
    EXPECT_FALSE(tree.isOpacityDirty());
    // Returns the old 0.5, while the new value is clamped from -0.2 to 0.
    EXPECT_FLOAT_EQ(tree.setOpacity(-0.2f), 0.5f);
    EXPECT_FLOAT_EQ(tree.getOpacity(), 0.0f);
}

TEST_F(TileTreeTest, LayerWithoutSourceIsEmpty) {
    Tarn::Tilemap* layer = Tarn::Tilemap::create(context);
    EXPECT_EQ(layer->getContentCount(), 0u);
    EXPECT_EQ(layer->getInfo(), nullptr);
    const Tarn::Box empty = layer->getLocalBounds();
    EXPECT_EQ(empty.halfExtent, double3(0.0));
    // A default-constructed description is not a usable source, so the bounds stay empty as if
    // none had been set.
    Tarn::TilemapSourceInfo invalid;
    layer->setSource(invalid, false);
    EXPECT_EQ(layer->getLocalBounds().halfExtent, double3(0.0));
    layer->setSource(info, false);
    const Tarn::Box bounds = layer->getLocalBounds();
    // With a source the bounds span the whole world whatever tiles are loaded. The z half extent
    // is about 11,458 m larger than the x one, and the height is tiny but not zero.
    EXPECT_NEAR(bounds.halfExtent.x, 20037508.34, 1e-6);
    EXPECT_NEAR(bounds.halfExtent.z, 20048966.1, 1e-6);
    EXPECT_DOUBLE_EQ(bounds.halfExtent.y, 1e-8);
    EXPECT_FLOAT_EQ(layer->setOpacity(1.5f), 1.0f);
    context.destroy(layer);
}

TEST(TileViewDistance, ViewCacheCarriesTheManipulatorDistance) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::Screen* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 800, 600);
    // The manipulator drives the screen's own camera, and the view cache then takes its distance
    // from the manipulator.
    auto* orbit = new Tarn::OrbitManipulatorY(context, screen->getFilamentCamera());
    screen->setManipulator(orbit);
    orbit->setProjection(0, -0.5, 0.5, -0.375, 0.375, 1.0, 1000.0);
    orbit->setParameter("distance", 1000.0);
    Tarn::ScreenViewCache cache;
    cache.update(*screen);
    EXPECT_DOUBLE_EQ(cache.distance, 1000.0);
    // 1000 m gives 18 by the formula; the fallback of 21 would show up here if the distance had
    // been lost on the way.
    EXPECT_EQ(TileTree::zoomForDistance(kWorldWidth, cache.distance, 21), 18);
    orbit->setParameter("distance", 100.0);
    cache.update(*screen);
    EXPECT_TRUE(cache.changed);
    EXPECT_DOUBLE_EQ(cache.distance, 100.0);
    context.destroy(screen);
}

TEST_F(TileTreeTest, LayerShowsFinishedTilesAndRedrawsOnOpacity) {
    Tarn::Screen* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 64, 64);
    // Half width 0.1 at near plane 0.1 is a 45 degree half angle, so from 2.004e7 m up the camera
    // sees 2.004e7 m to each side. That is just more than the world's 20037508 m, which brings all
    // four tiles of zoom 1 into view.
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1e8);
    screen->getCamera()->setModelMatrix(mat4::translation(double3(0, 2.004e7, 0)) *
                                        mat4::rotation(-M_PI / 2, double3(1, 0, 0)));
    Tarn::Tilemap* layer = Tarn::Tilemap::create(context);
    layer->setParent(screen->getScene()->getRoot());
    info.maxZoom = 1;
    layer->setSource(info, false);
    auto step = [&] {
        layer->reset(); // the frame loop's per-frame reset
        screen->update();
        context.flushAndWait();
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (layer->getContentCount() < 4 && std::chrono::steady_clock::now() < end) step();
    ASSERT_EQ(layer->getContentCount(), 4u);
    std::set<std::uint32_t> shown;
    for (Tile* tile : layer->getTree().getVisibleTiles())
        shown.insert(tile->renderable.secondEntity.getId());
    // The entities the layer hands out must be those of the visible tiles, one of four distinct
    // tiles at each index.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(shown.count(layer->getContent()[i].getId()), 1u);

    // One more frame before the stamp is read, so that changes from the last finished tile are not
    // mistaken for new ones.
    step();
    const std::uint32_t settled = screen->getChangeStamp();
    step();
    EXPECT_EQ(screen->getChangeStamp(), settled); // nothing changed, nothing to redraw
    layer->setOpacity(0.25f);
    step();
    EXPECT_EQ(layer->getContentCount(), 4u);
    EXPECT_NE(screen->getChangeStamp(), settled); // same entities, new look: redraw
    context.destroy(layer);
    context.destroy(screen);
}

TEST_F(TileTreeTest, CacheIsTrimmedAtStartAndWhileTilesDownload) {
    // The limit is process-wide, so it is put back even when an ASSERT leaves the test early.
    // Declared first, the guard runs after the tree is destroyed.
    struct LimitGuard {
        ~LimitGuard() { Tarn::TileCache::setLimit(Tarn::TileCache::kDefaultLimitBytes); }
    } guard;
    std::size_t tileBytes = 0;
    // Counts through both parities of column and row, (0,0), (1,0), (0,1) and (1,1), which yields
    // all four tile colours. The largest PNG is kept as the size of a tile.
    for (int c = 0; c < 4; ++c) {
        tileBytes = std::max(tileBytes,
                             TileServer::png(16, TileServer::colorOf(5, c & 1, c >> 1)).size());
    }
    // With 80 byte tiles this is 2000 + 1600 = 3600. The old files take 1800 each, 5400 in all;
    // the trim aims at 3150, so two of them must go and one stays.
    const std::uint64_t limit = 2000 + 20 * tileBytes;
    const std::filesystem::path folder = Tarn::TileCache::folder();
    // Tiles of an earlier run, oldest first, half the limit each, and a file that is no tile.
    for (int i = 0; i < 3; ++i) {
        const auto path = folder / ("tile_old_" + std::to_string(i) + ".png");
        std::ofstream(path, std::ios::binary) << std::string(limit / 2, 'x');
        // The times are one second apart, so the order of removal is fixed and does not depend on
        // how fast the files were written.
        const struct timespec times[2] = {{1500000000 + i, 0}, {1500000000 + i, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Five times the limit on its own: if it were counted, no old tile could stay.
    std::ofstream(folder / "notes.txt") << std::string(5 * limit, 'x');
    Tarn::TileCache::setLimit(limit);

    // At start, before any tile is asked for, the folder is trimmed to seven eighths.
    TileTree tree(&context, &info);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The trim need not be done when the constructor returns, so the test polls. It waits for the
    // second oldest file, as that is the last one due to go.
    while (std::filesystem::exists(folder / "tile_old_1.png") &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "tile_old_0.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "tile_old_1.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "tile_old_2.png"));

    // While tiles download, the folder stays under the limit, the least recently used first.
    const Tarn::ViewState view = MakeView({1e6, 1e7, -2e6}, {1e6, 0, -2e6});
    frame(tree, view, true);
    ASSERT_TRUE(runUntil(tree, view, [&] { return allShown(tree); }));
    ASSERT_GT(tree.getTileCount() * tileBytes, limit); // more than fits
    std::uintmax_t total = 0;
    std::size_t newTiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches at the start of the name alone, so this skips files that
        // are not tiles, such as notes.txt.
        if (name.rfind("tile_", 0) != 0) continue;
        total += entry.file_size();
        newTiles += name.rfind("tile_old_", 0) != 0;
    }
    EXPECT_LE(total, limit);
    // Together with the limit this shows that the old file made room for new tiles, and that the
    // trim did not simply empty the folder.
    EXPECT_GT(newTiles, 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "tile_old_2.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}
