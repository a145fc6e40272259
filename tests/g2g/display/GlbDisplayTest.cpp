// A converted stage loaded through Filament's glTF loader and drawn from above by the OpenGL
// backend under an X server (Xvfb with Mesa in the test runs), then read back pixel by pixel.

// First: Filament's utils headers define a macro that the JSON library uses as a member's name.
#include <nlohmann/json.hpp>

#include "Tarn/Scene/Context.h"
#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/ConverterConfig.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

// Last: the X11 headers under SDL_syswm.h define macros (None, Bool) that others use as names.
#include "Scene/DisplayTestSupport.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;
// The camera sees 32 x 32 metres: two pixels a metre.
constexpr double kHalfView = 16.0;

std::string ConvertedStage() {
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) + "/g2g/styled-stage.geojson");
    g2g::GlbExportOptions options;
    options.layers = {{true, 0, -1, g2g::POLYGON_STYLE_FILL, {0.9f, 0.9f, 0.85f}},
                      {true, 1, -1, g2g::POLYGON_STYLE_STROKE, {0.2f, 0.6f, 0.9f}},
                      {true, 2, -1, g2g::POLYGON_STYLE_WALL, {0.8f, 0.4f, 0.2f}},
                      {true, 3, -1, g2g::POLYGON_STYLE_VOLUME, {0.3f, 0.8f, 0.3f}}};
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(g2g::ConvertGeojsonToGlb(nlohmann::json::parse(in), options, out));
    return out.str();
}

} // namespace

TEST(GlbDisplay, AConvertedStageCoversItsFootprint) {
    const std::string glb = ConvertedStage();
    g2g::GetConverterConfig() = g2g::ConverterConfig();
    ASSERT_FALSE(glb.empty());

    const Tarn::Testing::SdlTestWindow window("tessary-glb-test", kSize);
    ASSERT_NE(window.native, nullptr) << "needs an X server: " << SDL_GetError();
    Tarn::Context context(window.native, Tarn::Context::BACKEND_OPENGL);
    filament::Engine& engine = *context.getEngine();
    filament::SwapChain* swapChain = context.createSwapChain(window.native);
    ASSERT_NE(swapChain, nullptr);

    gltfio::MaterialProvider* materials = gltfio::createMaterialGenerator(&engine);
    gltfio::AssetLoader* loader = gltfio::AssetLoader::create({&engine, materials});
    gltfio::FilamentAsset* asset =
            loader->createAssetFromBinary(reinterpret_cast<const std::uint8_t*>(glb.data()),
                                          static_cast<std::uint32_t>(glb.size()));
    ASSERT_NE(asset, nullptr);
    gltfio::ResourceLoader resources({&engine, nullptr, false, false});
    ASSERT_TRUE(resources.loadResources(asset));
    // Floor, corridor (band and inner part), rooms (floor, strip, sides, tops), pillars (top, sides).
    std::size_t renderables = 0;
    for (std::size_t i = 0; i < asset->getEntityCount(); ++i) {
        renderables += engine.getRenderableManager().hasComponent(asset->getEntities()[i]) ? 1 : 0;
    }
    EXPECT_EQ(renderables, 4u);

    filament::Scene* scene = engine.createScene();
    scene->addEntities(asset->getEntities(), asset->getEntityCount());
    filament::View* view = engine.createView();
    const utils::Entity cameraEntity = utils::EntityManager::get().create();
    filament::Camera* camera = engine.createCamera(cameraEntity);
    // The stage (500..520 by 300..310) is put back at its centre (510, 0, -305); look straight
    // down with the map's north up.
    camera->setProjection(filament::Camera::Projection::ORTHO, -kHalfView, kHalfView, -kHalfView,
                          kHalfView, 1.0, 100.0);
    camera->lookAt({510.0, 50.0, -305.0}, {510.0, 0.0, -305.0}, {0.0, 0.0, -1.0});
    view->setScene(scene);
    view->setCamera(camera);
    view->setViewport({0, 0, kSize, kSize});
    view->setPostProcessingEnabled(false);
    filament::Renderer* renderer = engine.createRenderer();
    renderer->setClearOptions({.clearColor = {0.0f, 0.0f, 0.0f, 1.0f}, .clear = true});

    std::vector<std::uint8_t> pixels(kSize * kSize * 4, 0);
    std::atomic<bool> read = false;
    bool requested = false;
    for (int frame = 0; frame < 50 && !read; ++frame) {
        if (renderer->beginFrame(swapChain)) {
            renderer->render(view);
            if (frame >= 2 && !requested) {
                requested = true;
                TarnTest::ReadPixels(*renderer, kSize, kSize, pixels, read);
            }
            renderer->endFrame();
        }
        context.flushAndWait();
    }
    EXPECT_TRUE(read);

    // The footprint is 20 x 10 metres: pixels 12..51 across and 22..41 up. Every pixel inside it
    // shows the model, every pixel a pixel clear of it the background.
    int covered = 0;
    int strays = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSize + x) * 4];
            const bool drawn = p[0] + p[1] + p[2] > 0;
            const bool inside = x >= 13 && x <= 50 && y >= 23 && y <= 40;
            const bool outside = x < 11 || x > 52 || y < 21 || y > 42;
            covered += inside && drawn;
            strays += outside && drawn;
        }
    }
    EXPECT_EQ(covered, 38 * 18);
    EXPECT_EQ(strays, 0);
    // The middle of the corridor floor is its inner part: the corridor's own colour (linear light).
    const std::uint8_t* middle = &pixels[(static_cast<std::size_t>(kSize / 2) * kSize + 20) * 4];
    EXPECT_NEAR(middle[0], 0.2 * 255, 2);
    EXPECT_NEAR(middle[1], 0.6 * 255, 2);
    EXPECT_NEAR(middle[2], 0.9 * 255, 2);

    engine.destroy(renderer);
    engine.destroy(view);
    engine.destroyCameraComponent(cameraEntity);
    utils::EntityManager::get().destroy(cameraEntity);
    scene->removeEntities(asset->getEntities(), asset->getEntityCount());
    engine.destroy(scene);
    loader->destroyAsset(asset);
    materials->destroyMaterials();
    delete materials;
    gltfio::AssetLoader::destroy(&loader);
    context.destroySwapChain();
}
