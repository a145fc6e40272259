// A view set up from the editor's built-in configuration (a sun that casts shadows and a shadow
// plane) with the view effects of a preference entry: a model lying above the ground darkens the
// plane where its shadow falls once the view's shadowing is on, and not while it is off. Drawn by
// Filament's OpenGL backend under Xvfb and read back.

#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Scene/ApplicationConfig.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/LightInstance.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Skybox.h"
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Window/Application.h"

#include <filament/Scene.h>
#include <filament/TransformManager.h>
#include <filament/View.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <cmath>

#include "Scene/DisplayTestSupport.h"
#include "Resource/ModelAssetTestSupport.h"

namespace {

using namespace filament::math;
using Tarn::Studio::IntegrationUI::ApplyViewEffects;
using Tarn::Studio::IntegrationUI::BuiltInApplicationConfig;
using Tarn::Studio::IntegrationUI::Preference;

constexpr int kSize = 64;

int Brightness(const std::array<int, 3>& rgb) { return (rgb[0] + rgb[1] + rgb[2]) / 3; }

TEST(ViewEffectsDisplay, AModelsShadowDarkensThePlaneWhileTheViewCastsShadows) {
    Tarn::Testing::DisplayContext display("tessary-view-effects-test", kSize);
    ASSERT_TRUE(display.ready) << "needs an X server";
    Tarn::Context& context = *display.context;
    Tarn::Application& application = Tarn::Application::Get();
    application.setContext(&context);
    Tarn::ApplicationConfig config;
    ASSERT_TRUE(application.loadConfig(BuiltInApplicationConfig(), config));
    std::size_t first = 0;
    {
        std::lock_guard lock(context.getScreenMutex());
        first = context.getScreens().size();
    }
    application.setup(config, kSize, kSize);
    Tarn::Screen* view = nullptr;
    {
        std::lock_guard lock(context.getScreenMutex());
        ASSERT_GT(context.getScreens().size(), first);
        view = context.getScreens()[first];
    }
    view->setViewport(0, 0, kSize, kSize);
    Tarn::Scene& scene = *view->getScene();
    ASSERT_NE(scene.getLight(), nullptr);
    ASSERT_NE(scene.getShadowPlane(), nullptr);
    auto* sky = new Tarn::Skybox(context);
    sky->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    scene.setSkybox(sky);
    // The sun slants towards +x, falling 1 unit for every 2 across, so that a shadow lies
    // beside what casts it.
    Tarn::getLightInstance(context, *scene.getLight()).setDirection(0.8944f, -0.4472f, 0.0f);

    // Straight down from 10 units with a 90-degree view: x -10..10 spans the columns.
    view->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    view->getCamera()->setModelMatrix(mat4::translation(double3{0, 10, 0}) *
                                      mat4::rotation(-M_PI / 2.0, double3{1, 0, 0}));

    // A model of two unit squares lying flat 3 units above the ground: red at x -1.5..-0.5,
    // green at 0.5..1.5; their shadows fall 6 units further along x.
    Tarn::ModelAsset asset(context);
    Tarn::Testing::FillTwoSquares(asset, context.findMaterial("::unlit"), context.getWhiteTexture(),
                                  false);
    Tarn::ModelAssetInstance* model = asset.instantiate(0);
    ASSERT_TRUE(model->isBuilt());
    filament::TransformManager& tm = *context.getTransformManager();
    tm.setTransform(tm.getInstance(model->root),
                    mat4f::translation(float3{0, 5, 0}) *
                            mat4f::rotation(float(-M_PI / 2.0), float3{1, 0, 0}));

    struct Case {
        const char* what;
        bool shadows;
        bool dark;
    } cases[] = {{"a new view casts shadows", Preference::ScreenEntry{}.shadows, true},
                 {"shadows switched off", false, false},
                 {"switched on again", true, true}};
    ASSERT_TRUE(cases[0].shadows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyViewEffects(*view, c.shadows, false);
        EXPECT_EQ(view->getView()->isShadowingEnabled(), c.shadows);
        // Read back around Filament's post-processing pass (its read-back is not usable on this
        // platform); the shadows do not depend on it.
        view->getView()->setPostProcessingEnabled(false);
        // The scene refills its Filament scene from its nodes in each update: the model joins
        // after.
        const std::vector<std::uint8_t> pixels = Tarn::Testing::ReadBackFrames(
                context, *view, *display.renderer, *display.swapChain, kSize, {}, [&] {
                    for (utils::Entity e : model->renderables)
                        scene.getFilamentScene()->addEntity(e);
                    display.renderer->render(view->getView());
                });
        for (utils::Entity e : model->renderables) scene.getFilamentScene()->remove(e);
        using Tarn::Testing::PixelAt;
        const int ground = Brightness(PixelAt(pixels, kSize, 13, 32));      // x = -6
        const int redShadow = Brightness(PixelAt(pixels, kSize, 48, 32));   // x = 5
        const int greenShadow = Brightness(PixelAt(pixels, kSize, 54, 32)); // x = 7
        Tarn::Testing::ExpectColor(PixelAt(pixels, kSize, 27, 32), {255, 0, 0}, "the red square");
        EXPECT_GT(ground, 200);
        if (c.dark) {
            EXPECT_LT(redShadow, ground - 40);
            EXPECT_LT(greenShadow, ground - 40);
        } else {
            EXPECT_NEAR(redShadow, ground, 10);
            EXPECT_NEAR(greenShadow, ground, 10);
        }
    }

    // Post-processing is the view's own switch, apart from its shadows. Filament's pass stays:
    // it also encodes the colours for the window (without it the view shows linear light, far
    // too dark, and loses its grid). Switched off, the effects it adds go; switched on, they
    // come back.
    EXPECT_TRUE(Preference::ScreenEntry{}.postProcessing);
    filament::View& v = *view->getView();
    ApplyViewEffects(*view, true, true);
    v.setSampleCount(4);
    v.setAntiAliasing(filament::View::AntiAliasing::FXAA);
    v.setDithering(filament::View::Dithering::TEMPORAL);
    ApplyViewEffects(*view, true, true);
    EXPECT_TRUE(v.isPostProcessingEnabled());
    EXPECT_TRUE(v.isShadowingEnabled());
    EXPECT_EQ(v.getSampleCount(), 4);
    ApplyViewEffects(*view, false, false);
    EXPECT_TRUE(v.isPostProcessingEnabled());
    EXPECT_FALSE(v.isShadowingEnabled());
    EXPECT_EQ(v.getSampleCount(), 1);
    EXPECT_EQ(v.getAntiAliasing(), filament::View::AntiAliasing::NONE);
    EXPECT_EQ(v.getDithering(), filament::View::Dithering::NONE);
    EXPECT_FALSE(v.getBloomOptions().enabled);
    ApplyViewEffects(*view, false, false); // off twice: what comes back is still the first
    ApplyViewEffects(*view, true, true);
    EXPECT_TRUE(v.isPostProcessingEnabled());
    EXPECT_EQ(v.getSampleCount(), 4);
    EXPECT_EQ(v.getAntiAliasing(), filament::View::AntiAliasing::FXAA);
    EXPECT_EQ(v.getDithering(), filament::View::Dithering::TEMPORAL);

    scene.setSkybox(nullptr);
    std::vector<Tarn::Screen*> screens;
    {
        std::lock_guard lock(context.getScreenMutex());
        screens.assign(context.getScreens().begin() + std::ptrdiff_t(first),
                       context.getScreens().end());
    }
    for (Tarn::Screen* screen : screens) context.destroy(screen);
    application.setContext(nullptr);
}

} // namespace
