// A sun light shining down at a slant on a square that casts shadows: the shadow plane, drawn by
// Filament's OpenGL backend and read back, is dark where the square's shadow falls and clear
// on the other side.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Light.h"
#include "Tarn/Scene/LightInstance.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ShadowPlane.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/View.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cmath>

#include "DisplayTestSupport.h"

namespace {

constexpr int kShadowViewSize = 64;

TEST(ShadowPlaneDisplay, ASquareCastsItsShadowOnThePlane) {
    using namespace filament::math;
    Tarn::Testing::DisplayContext display("tessary-shadow-plane-test", kShadowViewSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Context& context = *display.context;
    filament::Engine& engine = *context.getEngine();
    Tarn::Scene* scene = display.screen->getScene();
    auto* sky = new Tarn::Skybox(context);
    sky->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    scene->setSkybox(sky);

    // The camera 10 units above the origin looks straight down with a 90-degree view: the
    // ground's x from -10 to 10 spans the window's columns, 3.2 pixels per unit.
    Tarn::Camera* camera = display.screen->getCamera();
    camera->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    camera->setModelMatrix(mat4::translation(double3{0, 10, 0}) *
                           mat4::rotation(-M_PI / 2.0, double3{1, 0, 0}));

    // Light towards +x, falling 1 unit for every 2 across.
    Tarn::Light* sun = Tarn::createLight(context, true, true);
    Tarn::LightInstance light = Tarn::getLightInstance(context, *sun);
    light.setDirection(0.8944f, -0.4472f, 0.0f);
    light.setIntensity(100000.0f);
    light.setShadowCaster(true);
    light.setShadowQuality(2);
    scene->setLight(sun);

    Tarn::ShadowPlane* plane = Tarn::ShadowPlane::create(context, camera);
    plane->setOffset(0.0f);
    plane->setStrength(1.0f);
    scene->setShadowPlane(plane);
    display.screen->getView()->setShadowingEnabled(true);

    // A red 4 x 4 square 3 units above the ground, facing up: its shadow covers x 4..8 on the
    // ground; from the camera the square itself hides x -2.9..2.9.
    filament::VertexBuffer* vertices = TarnTest::CreateQuadVertices(engine, 2.0f);
    filament::MaterialInstance* red = context.findMaterial("::unlit")->createInstance();
    red->setParameter("tint", float4{1, 0, 0, 1});
    red->setParameter("opacity", 1.0f);
    red->setParameter("baseColor", context.getWhiteTexture(), filament::TextureSampler());
    utils::Entity square = context.getEntityManager()->create();
    filament::RenderableManager::Builder(1)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices,
                      context.getQuadIndexBuffer(), 0, 6)
            .material(0, red)
            .boundingBox({{0, 0, 0}, {2, 2, 0.1f}})
            .castShadows(true)
            .receiveShadows(false)
            .build(engine, square);
    context.getTransformManager()->create(
            square, {},
            mat4f::translation(float3{0, 3, 0}) *
                    mat4f::rotation(float(-M_PI / 2.0), float3{1, 0, 0}));

    // The scene refills its Filament scene from its nodes in each update: the square joins after.
    const std::vector<std::uint8_t> pixels =
            Tarn::Testing::ReadBackFrames(context, *display.screen, *display.renderer,
                                          *display.swapChain, kShadowViewSize, {}, [&] {
                                              scene->getFilamentScene()->addEntity(square);
                                              display.renderer->render(display.screen->getView());
                                          });
    scene->getFilamentScene()->remove(square);

    using Tarn::Testing::ExpectColor;
    using Tarn::Testing::PixelAt;
    ExpectColor(PixelAt(pixels, kShadowViewSize, 32, 32), {255, 0, 0}, "the square");
    ExpectColor(PixelAt(pixels, kShadowViewSize, 51, 32), {0, 0, 0}, "its shadow at x = 6");
    ExpectColor(PixelAt(pixels, kShadowViewSize, 13, 32), {255, 255, 255}, "the ground at x = -6");
    ExpectColor(PixelAt(pixels, kShadowViewSize, 51, 56), {255, 255, 255},
                "the ground beside the shadow");

    engine.destroy(square);
    context.getTransformManager()->destroy(square);
    context.getEntityManager()->destroy(square);
    engine.destroy(red);
    engine.destroy(vertices);
    scene->setShadowPlane(nullptr);
    scene->setLight(nullptr);
    scene->setSkybox(nullptr);
}

} // namespace
