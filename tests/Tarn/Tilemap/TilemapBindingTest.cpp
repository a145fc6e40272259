// The binding of the tile map to a project: styles fetched off the frame, the anchor and the
// corner projection of a local (ENU) project, and refreshes only on change.

#include "Tarn/Scene/Context.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapBinding.h"
#include "Tarn/Tilemap/TilemapSource.h"

#include "TileServer.h"
#include "TileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Tarn::Testing::TileServer;

TEST(TilemapBinding, LocalProjectSeesItsOwnCornerOfTheWorld) {
    TileServer server(16);
    Tarn::Testing::CacheFolder cache;
    for (const char* style : {"basic", "dbasic", "satellite", "terrain"}) {
        server.setDocument(std::string("styles/") + style + "@2x.json", 200, server.tileJson());
    }
    server.setDelay(std::chrono::milliseconds(0));
    Tarn::SetBaseMapServiceAddress(server.address());
    Tarn::InstallTilemapSources({});

    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::Tilemap* layer = Tarn::Tilemap::create(context);
    Tarn::TilemapBinding binding;
    const Tarn::Coord::CRS* enu = Tarn::Coord::CRSRegistry::find("ENU");
    ASSERT_NE(enu, nullptr);
    const std::array<double, 3> origin{127.0, 37.5, 20.0};
    int project = 0; // stands for the project's address

    EXPECT_FALSE(binding.refresh(nullptr, enu, 1, origin, layer)); // no project: nothing at all
    EXPECT_FALSE(binding.isRegistering());
    // The first refresh with an active layer starts fetching the styles and returns at once.
    EXPECT_FALSE(binding.refresh(&project, enu, 1, origin, layer));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (binding.isRegistering() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(binding.isRegistering());
    ASSERT_TRUE(binding.refresh(&project, enu, 1, origin, layer));
    ASSERT_EQ(Tarn::GetTilemapSources().size(), 4u);
    EXPECT_EQ(binding.source, Tarn::GetSelectedTilemapSource());
    EXPECT_EQ(server.documentRequests("styles/basic@2x.json"), 1);

    const Tarn::TilemapSourceInfo* info = layer->getInfo();
    ASSERT_NE(info, nullptr);
    std::string anchor;
    ASSERT_TRUE(info->quadKey(origin[0], origin[1], 13, anchor));
    EXPECT_EQ(info->anchor, anchor);
    ASSERT_NE(info->project, nullptr);
    EXPECT_EQ(info->user, &binding);
    // Corners come out in metres east and north of the origin.
    double point[2] = {127.0, 37.5};
    info->project(point, info->user);
    EXPECT_NEAR(point[0], 0.0, 1e-3);
    EXPECT_NEAR(point[1], 0.0, 1e-3);
    double east[2] = {127.001, 37.5};
    info->project(east, info->user);
    EXPECT_NEAR(east[0], 88.3, 0.5);
    EXPECT_NEAR(east[1], 0.0, 0.1);

    // Nothing changed: nothing handed over. Another source or origin: a new description.
    EXPECT_FALSE(binding.refresh(&project, enu, 1, origin, layer));
    Tarn::SelectTilemapSource(Tarn::GetTilemapSources()[1].get());
    EXPECT_TRUE(binding.refresh(&project, enu, 1, origin, layer));
    // A project in an authorized system keeps the whole world.
    const Tarn::Coord::CRS* mercator = Tarn::Coord::CRSRegistry::find("EPSG:3857");
    ASSERT_NE(mercator, nullptr);
    EXPECT_TRUE(binding.refresh(&project, mercator, 0, {0.0, 0.0, 0.0}, layer));
    EXPECT_TRUE(layer->getInfo()->anchor.empty());
    context.destroy(layer);
    Tarn::InstallTilemapSources({});
}
