// A view set up from the editor's built-in configuration (a sun that casts shadows and a shadow
// plane) with the view effects of a preference entry: a model lying above the ground darkens the
// plane where its shadow falls once the view's shadowing is on, and not while it is off; the
// switches of a live view keep its picture (grabbed from the window, through Filament's
// post-processing pass) as it was. Drawn by Filament's OpenGL backend under Xvfb.

#include "Tarn/Canvas/Grid.h"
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

// Xlib (under SDL_syswm.h, included by DisplayTestSupport.h, which drops the macros of its that
// clash with other headers).
#include <X11/Xlib.h>

namespace {

using namespace filament::math;
using Tarn::Studio::IntegrationUI::ApplyViewEffects;
using Tarn::Studio::IntegrationUI::ViewEffects;
using Tarn::Studio::IntegrationUI::BuiltInApplicationConfig;
using Tarn::Studio::IntegrationUI::Preference;

constexpr int kSize = 64;

int Brightness(const std::array<int, 3>& rgb) { return (rgb[0] + rgb[1] + rgb[2]) / 3; }

// The editor's views made from its built-in configuration on a square test window, the first
// of them over the whole window; gone with the fixture.
struct EditorViews {
    EditorViews(const char* title, int size) : display(title, size) {
        if (!display.ready) return;
        Tarn::Context& context = *display.context;
        Tarn::Application& application = Tarn::Application::Get();
        application.setContext(&context);
        Tarn::ApplicationConfig config;
        if (!application.loadConfig(BuiltInApplicationConfig(), config)) return;
        {
            std::lock_guard lock(context.getScreenMutex());
            first = context.getScreens().size();
        }
        application.setup(config, size, size);
        std::lock_guard lock(context.getScreenMutex());
        if (context.getScreens().size() <= first) return;
        view = context.getScreens()[first];
        view->setViewport(0, 0, float(size), float(size));
    }
    ~EditorViews() {
        if (!display.ready) return;
        Tarn::Context& context = *display.context;
        std::vector<Tarn::Screen*> screens;
        {
            std::lock_guard lock(context.getScreenMutex());
            screens.assign(context.getScreens().begin() + std::ptrdiff_t(first),
                           context.getScreens().end());
        }
        for (Tarn::Screen* screen : screens) context.destroy(screen);
        Tarn::Application::Get().setContext(nullptr);
    }
    Tarn::Testing::DisplayContext display;
    std::size_t first = 0;
    Tarn::Screen* view = nullptr;
};

TEST(ViewEffectsDisplay, AModelsShadowDarkensThePlaneWhileTheViewCastsShadows) {
    EditorViews views("tessary-view-effects-test", kSize);
    ASSERT_NE(views.view, nullptr) << "needs an X server";
    Tarn::Testing::DisplayContext& display = views.display;
    Tarn::Context& context = *display.context;
    Tarn::Screen* view = views.view;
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
        ApplyViewEffects(*view, {c.shadows, false});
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
    // come back as the preference has them, whatever the view had before.
    EXPECT_TRUE(Preference::ScreenEntry{}.postProcessing);
    filament::View& v = *view->getView();
    v.setSampleCount(4);
    v.setDithering(filament::View::Dithering::TEMPORAL);
    ApplyViewEffects(*view, {true, true, true, 4});
    EXPECT_TRUE(v.isPostProcessingEnabled());
    EXPECT_TRUE(v.isShadowingEnabled());
    EXPECT_EQ(v.getSampleCount(), 4);
    EXPECT_EQ(v.getAntiAliasing(), filament::View::AntiAliasing::FXAA);
    EXPECT_EQ(v.getDithering(), filament::View::Dithering::TEMPORAL);
    ApplyViewEffects(*view, {false, false, true, 4});
    EXPECT_TRUE(v.isPostProcessingEnabled());
    EXPECT_FALSE(v.isShadowingEnabled());
    EXPECT_EQ(v.getSampleCount(), 4);
    EXPECT_EQ(v.getAntiAliasing(), filament::View::AntiAliasing::NONE);
    EXPECT_EQ(v.getDithering(), filament::View::Dithering::NONE);
    EXPECT_FALSE(v.getBloomOptions().enabled);
    ApplyViewEffects(*view, {true, true, true, 4});
    EXPECT_EQ(v.getSampleCount(), 4);
    EXPECT_EQ(v.getAntiAliasing(), filament::View::AntiAliasing::FXAA);
    // No multisampling asked for: two samples all the same (see the live view below).
    ApplyViewEffects(*view, {true, false, false, 1});
    EXPECT_EQ(v.getSampleCount(), 2);
    ApplyViewEffects(*view, {true, true, false, 1});
    EXPECT_EQ(v.getSampleCount(), 2);

    scene.setSkybox(nullptr);
}

// The brightness (0-1) of what the window shows: its mean and its standard deviation (the
// grid's lines against the sky and the ground).
struct Picture {
    double mean = 0;
    double contrast = 0;
};

// Draws a few frames of the view into the window and grabs the window's pixels from the X
// server, as a person sees them (through Filament's post-processing pass, which the renderer's
// own read-back does not give on this platform).
Picture DrawnPicture(Tarn::Testing::DisplayContext& display, Tarn::Screen& view, int size) {
    // Four frames drawn: the renderer skips a frame it cannot begin (a loaded machine), and the
    // picture is grabbed only after frames of the view as it is now have reached the window.
    for (int drawn = 0, tries = 0; drawn < 4 && tries < 200; ++tries) {
        view.update();
        if (display.renderer->beginFrame(display.swapChain)) {
            display.renderer->render(view.getView());
            display.renderer->endFrame();
            ++drawn;
        }
        display.context->flushAndWait();
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    Picture picture;
    if (!SDL_GetWindowWMInfo(display.window.window, &info)) return picture;
    Display* x = info.info.x11.display;
    XSync(x, 0);
    XImage* image = XGetImage(x, info.info.x11.window, 0, 0, unsigned(size), unsigned(size),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    double sum = 0, squares = 0;
    for (int y = 0; y < size; ++y) {
        for (int px = 0; px < size; ++px) {
            const unsigned long pixel = image->f.get_pixel(image, px, y);
            const double grey = (double((pixel >> 16) & 0xFF) + double((pixel >> 8) & 0xFF) +
                                 double(pixel & 0xFF)) /
                                (3.0 * 255.0);
            sum += grey;
            squares += grey * grey;
        }
    }
    image->f.destroy_image(image);
    const double n = double(size) * size;
    picture.mean = sum / n;
    picture.contrast = std::sqrt(std::max(0.0, squares / n - picture.mean * picture.mean));
    return picture;
}

// The perspective view of the editor over its grid, switched as an author switches it in
// View > Screen while the editor runs: every frame after a switch shows the first frame's
// picture again (post-processing off drops effects too slight to see here: a switch that
// loses the view's colour encoding, its grid or fills the view with garbage is far off).
TEST(ViewEffectsDisplay, SwitchesOfALiveViewKeepItsPicture) {
    constexpr int kView = 128;
    EditorViews views("tessary-live-view-effects-test", kView);
    ASSERT_NE(views.view, nullptr) << "needs an X server";
    Tarn::Testing::DisplayContext& display = views.display;
    Tarn::Context& context = *display.context;
    Tarn::Screen* view = views.view;
    Tarn::Scene& scene = *view->getScene();
    const Preference::ScreenEntry entry;
    auto* sky = new Tarn::Skybox(context);
    sky->setColor(entry.skyboxColor.r, entry.skyboxColor.g, entry.skyboxColor.b, 1.0f);
    scene.setSkybox(sky);
    // The grid in the editor's colours, seen from above at a slant as the perspective view
    // starts.
    Tarn::Grid* grid = Tarn::Grid::create(context, 0, 1.0f);
    grid->lineColor = {0.6f, 0.6f, 0.6f, 1.0f};
    grid->dirty |= Tarn::Grid::DIRTY_LINE_COLOR;
    grid->setParent(scene.getRoot());
    view->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
    view->getCamera()->setModelMatrix(
            Tarn::Studio::IntegrationUI::LookAtMatrix({0, 8, 8}, {0, 0, 0}, {0, 1, 0}));

    Preference preference;
    ApplyViewEffects(*view, Tarn::Studio::IntegrationUI::ViewEffectsOf(preference, entry));
    const Picture start = DrawnPicture(display, *view, kView);
    // A plain picture of sky and grid, not black and not a blank fill.
    EXPECT_GT(start.mean, 0.05);
    EXPECT_GT(start.contrast, 0.03);

    struct Case {
        const char* what;
        bool shadows;
        bool postProcessing;
    } cases[] = {{"post-processing off", true, false},
                 {"post-processing on", true, true},
                 {"shadows off", false, true},
                 {"shadows on", true, true},
                 {"both off", false, false},
                 {"shadows on without it", true, false},
                 {"post-processing on again", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyViewEffects(*view,
                         {c.shadows, c.postProcessing, preference.fxaa, preference.msaaSamples});
        const Picture now = DrawnPicture(display, *view, kView);
        EXPECT_NEAR(now.mean, start.mean, 0.03 * start.mean);
        EXPECT_NEAR(now.contrast, start.contrast, 0.05 * start.contrast);
    }

    grid->setParent(nullptr);
    scene.setSkybox(nullptr);
}

} // namespace
