// A tile map drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in the test
// runs): its tiles, served by a loopback server in four colours with a white band along their
// north edge, land in their quarters of the view north up, also when the world origin moves.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/Tilemap.h"
#include "Tarn/Tilemap/TilemapSource.h"

#include "TileServer.h"
#include "TileTestSupport.h"

#include <chrono>
#include <thread>

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

using namespace filament::math;

namespace {

constexpr int kSize = 64;

std::array<int, 3> At(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::uint8_t* p = &pixels[(std::size_t(kSize - 1 - y) * kSize + x) * 4];
    return {p[0], p[1], p[2]};
}

void ExpectColor(const std::array<int, 3>& actual, const Tarn::Testing::TileServer::Rgb& expected,
                 const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 40) << what << " channel " << c;
}

} // namespace

TEST(TilemapDisplay, TilesRenderInTheirPlaces) {
    Tarn::Testing::DisplayContext display("tessary-tilemap-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Testing::TileServer server(64);
    server.setNorthBand(16); // the top quarter of each image
    Tarn::Testing::CacheFolder cache;
    server.setDocument("tilejson/t", 200, server.tileJson());
    Tarn::TilemapSource source("display", "Display", server.address() + "/tilejson/t");
    ASSERT_TRUE(source.load());
    Tarn::TilemapSourceInfo info = *source.info;
    info.tileSize = 64;
    info.maxZoom = 1; // the four quarters of the world

    Tarn::Tilemap* layer = Tarn::Tilemap::create(*display.context);
    layer->setParent(display.screen->getScene()->getRoot());
    layer->setSource(info, true);

    // Straight down from 2e7 m with a 90 degree view: the world square fills the window, north up.
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1e8);
    camera->setModelMatrix(mat4::translation(double3(0, 2.004e7, 0)) *
                           mat4::rotation(-M_PI / 2, double3(1, 0, 0)));

    auto renderLoaded = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The frame loop's scene-graph phase lets every node update once per frame.
        Tarn::TileTree& tree = layer->getTree();
        do {
            layer->reset();
            display.screen->update();
            display.context->flushAndWait();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while ((layer->getContentCount() < 4 || tree.getInFlightCount() > 0 ||
                  !tree.getLoadList().empty()) &&
                 std::chrono::steady_clock::now() < end);
        EXPECT_EQ(layer->getContentCount(), 4u);
        return Tarn::Testing::ReadBackFrames(*display.context, *display.screen, *display.renderer,
                                             *display.swapChain, kSize, [&] { layer->reset(); });
    };
    using Server = Tarn::Testing::TileServer;
    auto expectQuarters = [](const std::vector<std::uint8_t>& pixels) {
        ExpectColor(At(pixels, 16, 48), Server::colorOf(1, 0, 0), "north-west tile");
        ExpectColor(At(pixels, 48, 48), Server::colorOf(1, 1, 0), "north-east tile");
        ExpectColor(At(pixels, 16, 16), Server::colorOf(1, 0, 1), "south-west tile");
        ExpectColor(At(pixels, 48, 16), Server::colorOf(1, 1, 1), "south-east tile");
        // Each tile 32 pixels high: the band lies along its north edge, not mirrored south.
        ExpectColor(At(pixels, 16, 61), {255, 255, 255}, "north edge of the north-west tile");
        ExpectColor(At(pixels, 16, 35), Server::colorOf(1, 0, 0), "south of the north-west tile");
        ExpectColor(At(pixels, 48, 29), {255, 255, 255}, "north edge of the south-east tile");
        ExpectColor(At(pixels, 48, 3), Server::colorOf(1, 1, 1), "south of the south-east tile");
    };
    expectQuarters(renderLoaded());
    EXPECT_EQ(server.tileRequests(), 4);

    // Far from the world origin the tiles keep their places.
    display.context->setWorldOrigin(double3(1.5e7, 0.0, -1.5e7)); // a shift of 24 pixels
    camera->applyModelMatrix();
    expectQuarters(renderLoaded());

    // A tile the server does not have is drawn with the fallback texture (white).
    server.setMissing([](int, int x, int y) { return x == 1 && y == 1; });
    info.anchor.clear();
    info.cachePattern += ".other"; // a fresh cache name for every tile
    layer->setSource(info, true);
    const std::vector<std::uint8_t> missing = renderLoaded();
    ExpectColor(At(missing, 48, 16), {255, 255, 255}, "missing tile");
    ExpectColor(At(missing, 16, 48), Server::colorOf(1, 0, 0), "north-west tile");
    display.context->destroy(layer);
}
