// Loaded resources drawn by Filament's OpenGL backend under an X server (Xvfb with Mesa in the
// test runs): a textured glTF model and a KTX sky, read back in regions; an animated model posed
// on the real engine; a texture read back through the context.

#include "Scene/DisplayTestSupport.h"
#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/LoaderKTX.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <utils/NameComponentManager.h>
#include <utils/Path.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kResourceViewSize = 64;

using Tarn::Testing::ExpectColor;

std::array<int, 3> ResourcePixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
    return Tarn::Testing::PixelAt(pixels, kResourceViewSize, x, y);
}

std::string Fixture(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/resources/" + name;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// An 8 x 8 RGBA8 cube map of one colour, one level.
std::vector<std::uint8_t> OneColourCubeMap(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31,
                                     0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    for (std::uint32_t value :
         {0x04030201u, 0x1401u, 1u, 0x1908u, 0x8058u, 0x1908u, 8u, 8u, 0u, 0u, 6u, 1u, 0u}) {
        Put32(out, value);
    }
    Put32(out, 8 * 8 * 4);
    for (int face = 0; face < 6; ++face) {
        for (int i = 0; i < 64; ++i) out.insert(out.end(), {r, g, b, 255});
    }
    return out;
}

TEST(ResourceDisplay, TexturedGltfModelShowsItsPicture) {
    Tarn::Testing::DisplayContext display("tessary-gltf-test", kResourceViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    // A 90-degree view: at 2 units in front of the camera it spans -2..2 in x and y.
    display.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    Tarn::LoaderGLTF loader(context);
    std::unique_ptr<Tarn::Resource> model(
            loader.load(utils::Path(Fixture("textured_quad.gltf")), nullptr));
    ASSERT_TRUE(model);
    filament::TransformManager& tm = context.getEngine()->getTransformManager();
    tm.setTransform(tm.getInstance(model->getRootEntity()),
                    filament::math::mat4f::translation(filament::math::float3{0, 0, -2}));
    filament::Scene* scene = display.screen->getScene()->getFilamentScene();
    scene->addEntities(model->getEntities(), model->getEntityCount());

    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            context, *display.screen, *display.renderer, *display.swapChain, kResourceViewSize);
    scene->removeEntities(model->getEntities(), model->getEntityCount());

    // The quad spans -1..1 (pixels 16..48): its picture is red on the left, green on the right.
    const std::array<int, 3> background = ResourcePixel(pixels, 4, 4);
    ExpectColor(ResourcePixel(pixels, 22, 32), {255, 0, 0}, "left half of the picture");
    ExpectColor(ResourcePixel(pixels, 42, 32), {0, 255, 0}, "right half of the picture");
    ExpectColor(ResourcePixel(pixels, 32, 56), background, "above the quad");
    EXPECT_NE(background, (std::array<int, 3>{255, 0, 0}));
    EXPECT_NE(background, (std::array<int, 3>{0, 255, 0}));
}

TEST(ResourceDisplay, KtxSkyDrawsItsLinearColour) {
    Tarn::Testing::DisplayContext display("tessary-ktx-test", kResourceViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    Tarn::LoaderKTX loader(context);
    const std::vector<std::uint8_t> bytes = OneColourCubeMap(64, 128, 192);
    Tarn::Resource* sky = loader.load(bytes.data(), bytes.size(), nullptr);
    ASSERT_TRUE(sky);
    auto* skybox = new Tarn::Skybox(context);
    skybox->setResource(sky);
    display.screen->getScene()->setSkybox(skybox);

    const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
            context, *display.screen, *display.renderer, *display.swapChain, kResourceViewSize);
    // Linear texels reach the window scaled by the sky's default intensity (30,000 lux) times the
    // default camera exposure, about 0.78, and without sRGB decoding: an sRGB texture would give
    // (10, 43, 105).
    for (auto [x, y] : {std::pair{8, 8}, {32, 32}, {56, 40}}) {
        const std::array<int, 3> p = ResourcePixel(pixels, x, y);
        EXPECT_NEAR(p[0], 50, 4);
        EXPECT_NEAR(p[1], 100, 4);
        EXPECT_NEAR(p[2], 150, 4);
    }
    display.screen->getScene()->setSkybox(nullptr);
    context.destroy(skybox); // deletes the resource while its loader lives
}

TEST(ResourceDisplay, AnimatedModelReachesItsPoseAndTexturesReadBack) {
    Tarn::Testing::DisplayContext display("tessary-animation-test", kResourceViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server: " << SDL_GetError();
    Tarn::Context& context = *display.context;
    Tarn::LoaderGLTF loader(context);
    std::unique_ptr<Tarn::Resource> model(
            loader.load(utils::Path(Fixture("animated.gltf")), nullptr));
    ASSERT_TRUE(model);
    utils::NameComponentManager& names = *context.getNameManager();
    utils::Entity spinner;
    for (std::size_t i = 0; i < model->getEntityCount(); ++i) {
        const utils::Entity e = model->getEntities()[i];
        if (names.hasComponent(e) && std::string(names.getName(names.getInstance(e))) == "spinner")
            spinner = e;
    }
    ASSERT_FALSE(spinner.isNull());
    // 30 degrees at a quarter of the way to 90: T(1, 2, 3) R(z, 30) S(2).
    model->getAnimator()->applyAnimation("spin", 1.0f / 3.0f);
    filament::TransformManager& tm = context.getEngine()->getTransformManager();
    const filament::math::mat4f m = tm.getTransform(tm.getInstance(spinner));
    const float c = 2.0f * std::cos(float(M_PI) / 6.0f);
    const float s = 2.0f * std::sin(float(M_PI) / 6.0f);
    const float expected[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(m[col][row], expected[col][row], 1e-4);
    }

    // A texture made, uploaded and read back through the context.
    filament::Texture* texture = context.createTexture(4, 4, 4, 1, false);
    ASSERT_TRUE(texture);
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(64));
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4] = 10;
        pixels[i * 4 + 1] = 20;
        pixels[i * 4 + 2] = 30;
        pixels[i * 4 + 3] = 255;
    }
    bool released = false;
    context.uploadTexture(
            texture, pixels, 64,
            [&](void* data, std::size_t) {
                std::free(data);
                released = true;
            },
            true);
    EXPECT_TRUE(released);
    std::vector<std::uint8_t> read;
    context.bindWindow(display.window.native, display.swapChain, display.renderer,
                       context.getInputQueue(), context.getLayout());
    context.readTexture(
            texture,
            [&](std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint8_t* data,
                std::size_t size) {
                read.assign(data, data + size);
                std::free(data);
                EXPECT_EQ(w * h * channels, size);
            },
            true);
    context.flushAndWait();
    ASSERT_EQ(read.size(), 64u);
    EXPECT_EQ((std::vector<int>{read[20], read[21], read[22]}), (std::vector<int>{10, 20, 30}));
    context.getEngine()->destroy(texture);
}

} // namespace
