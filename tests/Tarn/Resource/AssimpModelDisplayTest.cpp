// OBJ models read through Assimp, drawn: generated materials give each mesh its colour or its
// texture.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"

#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/Path.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "Scene/DisplayTestSupport.h"

namespace {

constexpr int kAssimpViewSize = 64;
const std::string kData = std::string(TESSARY_TEST_DATA_DIR) + "/Assimp/";

using filament::math::float3;
using filament::math::mat4f;
using Tarn::Testing::ExpectColor;

// Draws the model with its root placed by `place` and answers the read-back.
std::vector<std::uint8_t> Draw(Tarn::Testing::DisplayContext& display, Tarn::Resource& model,
                               const mat4f& place) {
    Tarn::Context& context = *display.context;
    filament::TransformManager& tm = context.getEngine()->getTransformManager();
    tm.setTransform(tm.getInstance(model.getRootEntity()), place);
    filament::Scene* scene = display.screen->getScene()->getFilamentScene();
    for (std::size_t i = 0; i < model.getRenderableCount(); ++i)
        scene->addEntity(model.getRenderables()[i]);
    std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            context, *display.screen, *display.renderer, *display.swapChain, kAssimpViewSize);
    for (std::size_t i = 0; i < model.getRenderableCount(); ++i)
        scene->remove(model.getRenderables()[i]);
    return pixels;
}

TEST(AssimpModelDisplay, ObjMaterialsDrawTheirColoursAndTextures) {
    Tarn::Testing::DisplayContext display("tessary-assimp-model-test", kAssimpViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    // A 90-degree view: at distance d in front of the camera it spans -d..d in x and y.
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    // Each drawing starts from a cleared window (the scene has no sky that would paint it).
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.2f, 0.2f, 0.2f, 1.0f};
    clear.clear = true;
    display.renderer->setClearOptions(clear);
    Tarn::LoaderAssimp loader(*display.context);
    const Tarn::ResourceOptions unlit{Tarn::UNLIT_ASSIMP, Tarn::KEEP_AT_ORIGIN_ASSIMP};
    auto at = [](const std::vector<std::uint8_t>& pixels, int x, int y) {
        return Tarn::Testing::PixelAt(pixels, kAssimpViewSize, x, y);
    };

    // Red x -1.5..-0.5 (pixels 8..24), green 0.5..1.5 (40..56), both y -0.5..0.5 (24..40). A
    // placed copy (an instance, as the editor's model items show) draws the same colours: its
    // materials are copies of the model's (they drew plain white).
    std::unique_ptr<Tarn::Resource> squares(
            loader.load(utils::Path(kData + "two_colours.obj"), &unlit));
    ASSERT_TRUE(squares);
    Tarn::Resource* made = nullptr;
    ASSERT_EQ(squares->createInstances(&made, 1), 1u);
    std::unique_ptr<Tarn::Resource> squaresCopy(made);
    for (Tarn::Resource* shown : {squares.get(), squaresCopy.get()}) {
        SCOPED_TRACE(shown == squares.get() ? "the model" : "its copy");
        const std::vector<std::uint8_t> pixels =
                Draw(display, *shown, mat4f::translation(float3(0, 0, -2)));
        const std::array<int, 3> background = at(pixels, 32, 56);
        ExpectColor(at(pixels, 16, 32), {255, 0, 0}, "red square");
        ExpectColor(at(pixels, 48, 32), {0, 255, 0}, "green square");
        ExpectColor(at(pixels, 32, 32), background, "between the squares");
        ExpectColor(at(pixels, 16, 48), background, "above the red square");
        EXPECT_NE(background, (std::array<int, 3>{255, 0, 0}));
    }

    // The sign stands in the xy plane after re-basing (x -1..1, y -2..2); 4 units away it
    // covers pixels 24..40 across and 16..48 up, painted by its blue texture, on the model and
    // on its copy.
    std::unique_ptr<Tarn::Resource> sign(
            loader.load(utils::Path(kData + "textured_offset.obj"), &unlit));
    ASSERT_TRUE(sign);
    ASSERT_EQ(sign->createInstances(&made, 1), 1u);
    std::unique_ptr<Tarn::Resource> signCopy(made);
    for (Tarn::Resource* shown : {sign.get(), signCopy.get()}) {
        SCOPED_TRACE(shown == sign.get() ? "the sign" : "its copy");
        const std::vector<std::uint8_t> pixels =
                Draw(display, *shown, mat4f::translation(float3(0, 0, -4)));
        const std::array<int, 3> background = at(pixels, 32, 60);
        ExpectColor(at(pixels, 32, 32), {0, 0, 255}, "textured sign");
        ExpectColor(at(pixels, 32, 20), {0, 0, 255}, "lower part of the sign");
        ExpectColor(at(pixels, 12, 32), background, "left of the sign");
    }
}

TEST(AssimpModelDisplay, DxfFacesAndSolidsDrawBesideTheLines) {
    Tarn::Testing::DisplayContext display("tessary-assimp-dxf-test", kAssimpViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.2f, 0.2f, 0.2f, 1.0f};
    clear.clear = true;
    display.renderer->setClearOptions(clear);
    Tarn::LoaderAssimp loader(*display.context);
    auto at = [](const std::vector<std::uint8_t>& pixels, int x, int y) {
        return Tarn::Testing::PixelAt(pixels, kAssimpViewSize, x, y);
    };
    // faces.dxf centred on its origin and seen from above, 5.5 units away (about 5.8 pixels to
    // a unit): the floor face covers x -2..0 (pixels 20..32), the solid x 1..2 (38..43), both
    // y -0.5..0.5 (29..35); between them (x 0..1) only the wall line runs, along the bottom edge.
    std::unique_ptr<Tarn::Resource> plan(loader.load(utils::Path(kData + "faces.dxf"), nullptr));
    ASSERT_TRUE(plan);
    const std::vector<std::uint8_t> pixels =
            Draw(display, *plan,
                 mat4f::translation(float3(0, 0, -4)) *
                         mat4f::rotation(filament::math::F_PI_2, float3(1, 0, 0)));
    const std::array<int, 3> background = at(pixels, 32, 56);
    auto differs = [&](const std::array<int, 3>& p) {
        return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                       std::abs(p[2] - background[2]) >
               30;
    };
    EXPECT_TRUE(differs(at(pixels, 26, 32))) << "the floor face";
    EXPECT_TRUE(differs(at(pixels, 41, 32))) << "the solid";
    EXPECT_FALSE(differs(at(pixels, 35, 33))) << "between the floor and the solid";
}

} // namespace

namespace {

// The house (house/make_house.py) as OBJ and as the COLLADA, FBX and 3DS files Assimp wrote of
// it: each twin draws the OBJ's picture, its walls painted by their picture the right way up
// (dark below, brick above: they drew plain white), its roof red and the house standing (the
// 3DS lay on its side).
TEST(AssimpModelDisplay, TheHousesTwinsDrawAsItsObjDoes) {
    Tarn::Testing::DisplayContext display("tessary-assimp-house-test", kAssimpViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    filament::Renderer::ClearOptions clear;
    clear.clearColor = {0.0f, 0.0f, 0.3f, 1.0f};
    clear.clear = true;
    display.renderer->setClearOptions(clear);
    Tarn::LoaderAssimp loader(*display.context);
    const Tarn::ResourceOptions unlit{Tarn::UNLIT_ASSIMP, Tarn::KEEP_AT_ORIGIN_ASSIMP};
    // 8 m in front of the camera, tipped towards it so that the front slope of the roof shows
    // above the front wall.
    const mat4f place =
            mat4f::translation(float3(0, 0, -8)) * mat4f::rotation(0.35f, float3(1, 0, 0));
    auto draw = [&](const char* file) {
        std::unique_ptr<Tarn::Resource> model(
                loader.load(utils::Path(kData + "house/" + file), &unlit));
        EXPECT_TRUE(model) << file;
        return model ? Draw(display, *model, place) : std::vector<std::uint8_t>{};
    };
    const std::vector<std::uint8_t> obj = draw("house.obj");
    ASSERT_FALSE(obj.empty());
    // The OBJ's own picture shows the three: the roof's red, the walls' dark lower half and
    // their brick upper half (linear light reaches the window here: the roof about
    // (153, 25, 25), the picture's grey 60 about 11 and its brick (170, 60, 40) about
    // (102, 11, 5)).
    int roof = 0, dark = 0, brick = 0;
    for (std::size_t i = 0; i < obj.size(); i += 4) {
        const int r = obj[i], g = obj[i + 1], b = obj[i + 2];
        if (r > 120 && g < 60 && b < 60) ++roof;
        if (std::abs(r - g) < 6 && std::abs(g - b) < 6 && r > 3 && r < 40) ++dark;
        if (r > 60 && r < 120 && g < 40 && b < 40) ++brick;
    }
    EXPECT_GT(roof, 20);
    EXPECT_GT(dark, 20);
    EXPECT_GT(brick, 20);
    for (const char* twin : {"house.dae", "house.fbx", "house.3ds"}) {
        SCOPED_TRACE(twin);
        const std::vector<std::uint8_t> pixels = draw(twin);
        ASSERT_EQ(pixels.size(), obj.size());
        int differing = 0;
        for (std::size_t i = 0; i < obj.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int(pixels[i + c]) - int(obj[i + c])) > 40) {
                    ++differing;
                    break;
                }
            }
        }
        // A pixel or two of an edge may fall otherwise.
        EXPECT_LT(differing, kAssimpViewSize * kAssimpViewSize / 100);
    }
}

} // namespace
