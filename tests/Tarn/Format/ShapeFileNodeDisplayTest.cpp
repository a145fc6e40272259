// The shape layer drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in the
// test runs): `setColor` tints what the layer draws, and its alpha dims it through "opacity".

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Format/ShapeFileNode.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <shapefil.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ShapeH5Writer.h"

// Last: it brings the X11 headers.
#include "Scene/DisplayTestSupport.h"

namespace {

constexpr int kSize = 64;

std::array<int, 3> Centre(const std::vector<std::uint8_t>& pixels) {
    const std::uint8_t* p = &pixels[(std::size_t(kSize / 2) * kSize + kSize / 2) * 4];
    return {p[0], p[1], p[2]};
}

TEST(ShapeFileNodeDisplay, SetColorTintsTheLayer) {
    Tarn::Testing::DisplayContext display("tessary-shape-layer-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    // Every frame starts black, so a dimmed point shows its own colour only.
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0, 0, 0, 1};
    clear.clear = true;
    display.renderer->setClearOptions(clear);

    // One point 5 units north of the origin: in the engine 5 units down the camera's -z axis.
    std::vector<TarnTest::H5Asset> assets(1);
    assets[0].type = SHPT_POINT;
    assets[0].min[1] = assets[0].max[1] = 5.0;
    assets[0].objects = {{SHPT_POINT, {0}, {5}, {0}}};
    const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            ("tarn-layer-display-" + std::to_string(::getpid()) + ".h5shp");
    ASSERT_TRUE(TarnTest::WriteShapeH5(path.string(), assets));
    Tarn::Format::ShapeFileNode* layer =
            Tarn::Format::ShapeFileNode::createFromFile(*display.context, path.string());
    std::filesystem::remove(path);
    layer->setParent(display.screen->getScene()->getRoot());
    ASSERT_GE(layer->primitiveCount(0), 1u);

    struct Case {
        filament::math::float4 color;
        std::array<int, 3> expected;
    };
    const Case cases[] = {
            {{1, 0, 0, 1}, {255, 0, 0}},
            {{0, 1, 0, 1}, {0, 255, 0}},
            {{0, 0, 1, 0.3f}, {0, 0, 77}}, // the alpha goes to "opacity", which dims it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected[0] * 65536 + c.expected[1] * 256 + c.expected[2]);
        layer->setColor(c.color);
        const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
                *display.context, *display.screen, *display.renderer, *display.swapChain, kSize);
        const std::array<int, 3> centre = Centre(pixels);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], c.expected[k], 30) << "channel " << k;
    }
    display.context->destroy(layer);
}

} // namespace
