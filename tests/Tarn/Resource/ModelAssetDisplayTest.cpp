// A model whose two primitives share one index buffer, drawn through an instance: each
// primitive covers only its own range of the buffer.

#include "ModelAssetTestSupport.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Scene/Scene.h"

#include <filament/Scene.h>

#include <array>

#include "Scene/DisplayTestSupport.h"

namespace {

constexpr int kModelViewSize = 64;

std::array<int, 3> ModelPixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
    return Tarn::Testing::PixelAt(pixels, kModelViewSize, x, y);
}

using Tarn::Testing::ExpectColor;

TEST(ModelAssetDisplay, InstancePrimitivesDrawTheirOwnIndexRanges) {
    Tarn::Testing::DisplayContext display("tessary-model-instance-test", kModelViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    // A 90-degree view: at 2 units in front of the camera it spans -2..2 in x and y.
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);

    Tarn::ModelAsset asset(context);
    Tarn::Testing::FillTwoSquares(asset, context.findMaterial("::unlit"), context.getWhiteTexture(),
                                  false);
    Tarn::ModelAssetInstance* instance = asset.instantiate(0); // duplicated material instances
    ASSERT_TRUE(instance->isBuilt());
    ASSERT_EQ(instance->renderables.size(), 1u);
    filament::Scene* scene = display.screen->getScene()->getFilamentScene();
    scene->addEntity(instance->renderables[0]);

    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            context, *display.screen, *display.renderer, *display.swapChain, kModelViewSize);
    scene->remove(instance->renderables[0]);

    // Left square x -1.5..-0.5 (pixels 8..24), right square 0.5..1.5 (40..56), y -0.5..0.5
    // (24..40). Drawing the whole buffer per primitive would paint both squares in one colour.
    const std::array<int, 3> background = ModelPixel(pixels, 32, 56);
    ExpectColor(ModelPixel(pixels, 16, 32), {255, 0, 0}, "left square, first primitive");
    ExpectColor(ModelPixel(pixels, 48, 32), {0, 255, 0}, "right square, second primitive");
    ExpectColor(ModelPixel(pixels, 32, 32), background, "gap between the squares");
    ExpectColor(ModelPixel(pixels, 16, 48), background, "above the left square");
    ExpectColor(ModelPixel(pixels, 48, 16), background, "below the right square");
    EXPECT_NE(background, (std::array<int, 3>{255, 0, 0}));
    EXPECT_NE(background, (std::array<int, 3>{0, 255, 0}));
}

} // namespace
