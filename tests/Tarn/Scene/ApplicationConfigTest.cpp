// The application configuration reader and Application::setup on the no-op backend.
#include "Tarn/Window/Application.h"
#include "Tarn/Scene/ApplicationConfig.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/GestureLock.h"
#include "Tarn/Input/GestureRecognizer.h"
#include "Tarn/Scene/Light.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ShadowPlane.h"
#include "Tarn/Scene/Skybox.h"
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Input/TapRecognizer.h"

#include <filament/LightManager.h>
#include <filament/View.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

namespace {

using namespace Tarn;
using namespace filament::math;
using json = nlohmann::json;

// Checks the path from configuration text to live screens in three stages. The first tests parse
// JSON straight into an ApplicationConfig with read(), which lets a parse or type exception escape
// and hands the caller a heap object to own. Others go through loadConfig() or loadConfigFile(),
// which turn such an exception into a false result and a line on standard output. The SetupTest
// fixture then applies a loaded configuration to a no-op context and inspects the screens,
// cameras, lights and gestures that come out.
ApplicationConfig* read(const char* text) {
    auto* config = new ApplicationConfig();
    ApplicationConfig::from_json(json::parse(text), *config);
    return config;
}

TEST(ApplicationConfigTest, EmptyDocumentKeepsTheDefaults) {
    std::unique_ptr<ApplicationConfig> c(read("{}"));
    EXPECT_TRUE(c->loaders.empty());
    EXPECT_TRUE(c->screens.empty());
    EXPECT_TRUE(c->clearOptionsEnabled);
    EXPECT_TRUE(c->clear);
    EXPECT_TRUE(c->discard);
    EXPECT_EQ(c->clearColor, float4(0.0f));
    EXPECT_NE(c->getProvider(), nullptr);

    // An empty object in "screens" still counts as a screen, so the defaults of ScreenConfig can
    // be read from it. The reference taken below points into this configuration and would dangle
    // after another reset.
    c.reset(read(R"({"screens": [{}]})"));
    ASSERT_EQ(c->screens.size(), 1u);
    const ScreenConfig& s = c->screens[0];
    EXPECT_EQ(s.fov, 60.0);
    EXPECT_EQ(s.zNear, 1.0);
    EXPECT_EQ(s.zFar, 100.0);
    EXPECT_EQ(s.fovDirection, "VERTICAL");
    EXPECT_EQ(s.lightDirection, float3(0, -1, 0));
    EXPECT_EQ(s.lightIntensity, 110000.0f);
    EXPECT_EQ(s.sunHaloFalloff, 80.0f);
    EXPECT_FALSE(s.lightEnabled);
    EXPECT_FALSE(s.shadowPlaneEnabled);
    EXPECT_EQ(s.shadowPlaneOffset, -0.05f);
    EXPECT_TRUE(s.interactable);
}

TEST(ApplicationConfigTest, ClearOptionsAndEnableRules) {
    struct Case {
        const char* text;
        bool enabled;
        bool clear;
    };
    // The first two cases differ only in "clear": without that key, "enable": false has no effect
    // and both flags stay true; with it, "enable" is honoured. The third shows that "discard"
    // alone changes neither flag.
    const Case cases[] = {
            {R"({"renderer": {"clearOptions": {"enable": false}}})", true, true},
            {R"({"renderer": {"clearOptions": {"clear": false, "enable": false}}})", false, false},
            {R"({"renderer": {"clearOptions": {"discard": false}}})", true, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ApplicationConfig> config(read(c.text));
        EXPECT_EQ(config->clearOptionsEnabled, c.enabled) << c.text;
        EXPECT_EQ(config->clear, c.clear) << c.text;
    }

    std::unique_ptr<ApplicationConfig> config(read(R"({
        "renderer": {"clearOptions": {"color": {"r": 0.5, "g": 0.25, "b": 1, "a": true}}},
        "screens": [{
            "viewport": {"left": 1, "bottom": 2, "width": 3, "height": 4},
            "scene": {
                "skybox": {},
                "IBL": {"data": "sky.ktx", "enable": false},
                "directionalLight": {"direction": [1, 2, 3, 4], "color": {"r": 1, "g": 0, "b": 0},
                                     "shadowQuality": 2.9, "isSun": false, "enable": true},
                "shadowPlane": {"orientation": "Z_UP", "offset": 1}
            },
            "view": {"sampleCount": true, "enable": false},
            "postProcessor": {"type": "Default"},
            "camera": {"projection": {"fov": 30, "zNear": 0.1, "zFar": 10}},
            "gesture": {"recognizers": [], "receivers": ["PICK"]},
            "lock": {"lock": ["TAP"], "unlock": ["TAP", "MULTIPLE_TAP"]},
            "isInteractable": false
        }, {"viewport": [0, 0, 0.5, 1, 9], "scene": {"shadowPlane": {"orientation": "X_UP"}}}]
    })"));
    // The alpha was written as true. The JSON library converts a boolean to float, giving 1.0, but
    // refuses one for its own double type, which is why "fov": true is an error in
    // MalformedBlocksStopTheReading.
    EXPECT_EQ(config->clearColor, float4(0.5f, 0.25f, 1.0f, 1.0f));
    ASSERT_EQ(config->screens.size(), 2u);
    const ScreenConfig& s = config->screens[0];
    EXPECT_EQ(s.viewport, float4(1, 2, 3, 4));
    // An empty block is enough to switch the skybox on; it then has no data and a zero colour.
    EXPECT_TRUE(s.skyboxEnabled);
    EXPECT_TRUE(s.skyboxData.empty());
    EXPECT_EQ(s.skyboxColor, float4(0.0f));
    // Disabling the block does not skip the rest of it: the data name is still stored.
    EXPECT_FALSE(s.iblEnabled);
    EXPECT_EQ(s.iblData, "sky.ktx");
    EXPECT_EQ(s.lightDirection, float3(1, 2, 3));
    EXPECT_EQ(s.lightColor, float3(1, 0, 0));
    // A fractional number read into an integer is truncated, not rounded: 2.9 gives 2.
    EXPECT_EQ(s.shadowQuality, 2);
    EXPECT_FALSE(s.sun);
    EXPECT_TRUE(s.lightEnabled);
    // The block has no "enable" key, so its mere presence turns the plane on. In the empty screen
    // of the first test, where the block is absent, the same flag is false.
    EXPECT_TRUE(s.shadowPlaneEnabled);
    EXPECT_EQ(s.shadowPlaneOrientation, 1);
    EXPECT_EQ(s.shadowPlaneOffset, 1.0f);
    // Here too a boolean passes as a number: true becomes a sample count of 1.
    EXPECT_EQ(s.sampleCount, 1);
    EXPECT_FALSE(s.viewEnabled);
    EXPECT_TRUE(s.postProcessorEnabled);
    EXPECT_EQ(s.postProcessorType, "Default");
    // A projection without "direction" is ignored as a whole.
    EXPECT_EQ(s.fov, 60.0);
    EXPECT_EQ(s.zNear, 1.0);
    EXPECT_TRUE(s.recognizers.empty());
    EXPECT_EQ(s.receivers, std::vector<std::string>{"PICK"});
    EXPECT_EQ(s.lockGestures, std::vector<std::string>{"TAP"});
    EXPECT_EQ(s.unlockGestures, (std::vector<std::string>{"TAP", "MULTIPLE_TAP"}));
    EXPECT_FALSE(s.interactable);
    // Extra array elements are ignored; an unknown orientation leaves the field as it was.
    EXPECT_EQ(config->screens[1].viewport, float4(0, 0, 0.5f, 1));
    EXPECT_EQ(config->screens[1].shadowPlaneOrientation, 0);
}

TEST(ApplicationConfigTest, ManipulatorParametersInKeyOrder) {
    // Capturing has to start before the read, because the message about an unsupported parameter
    // is printed while the document is being converted.
    testing::internal::CaptureStdout();
    std::unique_ptr<ApplicationConfig> config(read(R"({"screens": [{"camera": {
        "manipulator": {"type": "OrbitManipulatorY",
                        "parameters": {"b": [1, 2], "a": true, "c": "x", "d": [1, 2, 3, 4],
                                       "e": [5], "f": [1, 2, 3], "g": 0.5, "h": [1, "2"]}},
        "projection": {"fov": 45, "direction": "HORIZONTAL", "zNear": 0.5, "zFar": 500}}}]})"));
    const std::string log = testing::internal::GetCapturedStdout();
    const ScreenConfig& s = config->screens.at(0);
    EXPECT_EQ(s.manipulatorType, "OrbitManipulatorY");
    struct Expected {
        const char* name;
        std::uint8_t kind;
    };
    // Kind 0 is a boolean, 1 a single number, 2 and 3 arrays of two and three numbers; the
    // one-element array "e" counts as a single number. Of the eight parameters, "c" (a string),
    // "d" (four elements) and "h" (mixed types) are dropped. The document lists "b" before "a",
    // but the JSON library keeps object keys sorted, so "a" comes first.
    const Expected expected[] = {{"a", 0}, {"b", 2}, {"e", 1}, {"f", 3}, {"g", 1}};
    ASSERT_EQ(s.manipulatorParameters.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(s.manipulatorParameters[i].name, expected[i].name);
        EXPECT_EQ(s.manipulatorParameters[i].kind(), expected[i].kind) << expected[i].name;
    }
    EXPECT_EQ(std::get<float2>(s.manipulatorParameters[1].value), float2(1, 2));
    // Comparing the whole output, not searching it, also proves that "d" and "h" are dropped
    // without a message.
    EXPECT_EQ(log,
              "[INFO] ApplicationConfig::from_json() -> unsupported camera manipulator parameter "
              "type : { c, \"x\" }\n");
    EXPECT_EQ(s.fov, 45.0);
    EXPECT_EQ(s.fovDirection, "HORIZONTAL");
    EXPECT_EQ(s.zNear, 0.5);
    EXPECT_EQ(s.zFar, 500.0);
}

TEST(ApplicationConfigTest, MalformedBlocksStopTheReading) {
    struct Case {
        const char* text;
        const char* message; // part of the logged text
    };
    // Each case fails in its own way: a wrong type at the top of a screen, a wrong element inside
    // a list, a required key left out, an array that is too short, and text that is not JSON at
    // all. A viewport needs four elements, so three fail, while a fifth is ignored in
    // ClearOptionsAndEnableRules.
    const Case cases[] = {
            {R"({"screens": [{"isInteractable": 1}]})", "type must be boolean, but is number"},
            {R"({"screens": [{"lock": {"lock": ["TAP", 2]}}]})",
             "type must be string, but is number"},
            {R"({"screens": [{"scene": {"IBL": {"enable": true}}}]})", "key 'data' not found"},
            {R"({"screens": [{"camera": {"manipulator": {}}}]})", "key 'type' not found"},
            {R"({"screens": [{"viewport": [0, 0, 1]}]})", "out of range"},
            {R"({"screens": [{"camera": {"projection": {"fov": true, "direction": "VERTICAL",
                "zNear": 1, "zFar": 2}}}]})",
             "type must be number, but is boolean"},
            {R"({"screens": [ // comments are not allowed
                ]})",
             "parse error"},
    };
    for (const Case& c : cases) {
        // A fresh object per case makes the last check meaningful: the screen whose block failed
        // was not added to the list.
        ApplicationConfig config;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Application::Get().loadConfig(c.text, config)) << c.text;
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Application::loadConfig() -> "), std::string::npos) << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_TRUE(config.screens.empty());
    }
}

TEST(ApplicationConfigTest, FilesResolveThroughTheSearchPaths) {
    Context context{nullptr, Context::BACKEND_NOOP};
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tarn-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything tries to load it.
    std::ofstream(folder / "app.json") << R"({"resource": {"loaders": ["KTX"]}})";
    std::ofstream(folder / "bad.json") << R"({"screens": [{"isInteractable": "yes"}]})";
    context.getResourceRegistry()->addSearchPath(folder.string() + "/");
    ApplicationConfig config;
    EXPECT_TRUE(context.loadConfigFile("app.json", config));
    EXPECT_EQ(config.loaders, std::vector<std::string>{"KTX"});
    testing::internal::CaptureStdout();
    // The two failures differ: this file is not found and is logged under the name that was asked
    // for, while bad.json is found but holds a string where a boolean is required.
    EXPECT_FALSE(context.loadConfigFile("missing.json", config));
    EXPECT_FALSE(context.loadConfigFile("bad.json", config));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Context::loadConfigFile() -> no such file : missing.json"),
              std::string::npos);
    EXPECT_NE(log.find("type must be boolean, but is string"), std::string::npos);
    std::filesystem::remove_all(folder);
}

class SetupTest : public ::testing::Test {
protected:
    // The Application object outlives each test, so it borrows the fixture's context here and must
    // let go of it in TearDown, before that member is destroyed.
    void SetUp() override { Application::Get().setContext(&context); }
    void TearDown() override {
        // Screens go first: their scenes still refer to the lights and planes set up for them.
        std::vector<Screen*> screens;
        {
            // The list is copied under the lock and the lock is released before the loop, so
            // destroying a screen neither happens with the mutex held nor disturbs a list being
            // iterated.
            std::lock_guard lock(context.getScreenMutex());
            screens = context.getScreens();
        }
        for (Screen* screen : screens) {
            if (screen) context.destroy(screen);
        }
        Application::Get().setContext(nullptr);
    }
    // Loads the text, applies it for a window of the given size and returns just the screens this
    // call added. It notes the screen count beforehand and returns everything from that index on,
    // so it relies on new screens being appended. With one screen already present, a second call
    // returns from index 1. The pointers stay owned by the context, and TearDown destroys them.
    std::vector<Screen*> setup(const char* text, int width = 1000, int height = 500) {
        ApplicationConfig config;
        EXPECT_TRUE(Application::Get().loadConfig(text, config));
        std::size_t first;
        {
            std::lock_guard lock(context.getScreenMutex());
            first = context.getScreens().size();
        }
        Application::Get().setup(config, width, height);
        // The returned vector is filled before this lock is released, since locals are destroyed
        // only after the return value has been built.
        std::lock_guard lock(context.getScreenMutex());
        return {context.getScreens().begin() + std::ptrdiff_t(first), context.getScreens().end()};
    }

    // As a member, the context exists before SetUp runs and is destroyed after TearDown, which
    // needs it to destroy the screens.
    Context context{nullptr, Context::BACKEND_NOOP};
};

TEST_F(SetupTest, BuiltInConfiguration) {
    const auto screens = setup(ApplicationConfig::kBuiltIn);
    ASSERT_EQ(screens.size(), 1u);
    Screen& screen = *screens[0];
    EXPECT_EQ(screen.getManipulator(), nullptr);
    EXPECT_TRUE(screen.hasFlags(Base::FLAG_TAKES_INPUT));
    Scene& scene = *screen.getScene();
    ASSERT_NE(scene.getLight(), nullptr);
    filament::LightManager& lights = *context.getLightManager();
    const auto instance = lights.getInstance(scene.getLight()->entity);
    EXPECT_EQ(lights.getType(instance), filament::LightManager::Type::SUN);
    EXPECT_TRUE(lights.isShadowCaster(instance));
    EXPECT_EQ(lights.getShadowOptions(instance).mapSize, 1024u);
    EXPECT_FLOAT_EQ(lights.getIntensity(instance), 110000.0f);
    ASSERT_NE(scene.getShadowPlane(), nullptr);
    EXPECT_FLOAT_EQ(scene.getShadowPlane()->getOffset(), -0.05f);
    EXPECT_EQ(scene.getShadowPlane()->getOrientation(), ShadowPlane::ORIENTATION_Y_UP);
    EXPECT_EQ(scene.getSkybox(), nullptr);
    // No viewport yet: a finite 60-degree vertical projection with aspect 1, near 1, far 100.
    const mat4 p = screen.getCamera()->getProjectionMatrix();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(p[c][r])) << c << r;
    }
    // For a vertical field of 60 degrees this element is 1 / tan(30°), about 1.732. With aspect 1
    // the horizontal element below must equal it.
    EXPECT_NEAR(p[1][1], 1.0 / std::tan(M_PI / 6.0), 1e-5);
    EXPECT_NEAR(p[0][0], p[1][1], 1e-5);
}

TEST_F(SetupTest, ViewportsProjectionsAndDirections) {
    struct Case {
        const char* viewport;
        float4 expected;
    };
    // The window is 1000 x 500. When all values are at most 1 they are fractions of it, so 0.5
    // across becomes 500. One larger value makes the whole viewport pixels: in the fourth case the
    // width 0.5 is not scaled to 500 but becomes 1. A zero width gives an empty viewport and drops
    // the offsets too.
    const Case cases[] = {
            {"[0, 0, 1, 1]", {0, 0, 1000, 500}},    {"[0.5, 0, 0.5, 1]", {500, 0, 500, 500}},
            {"[0, 0, 640, 480]", {0, 0, 640, 480}}, {"[0, 0, 0.5, 480]", {0, 0, 1, 480}},
            {"[10, 10, 0, 480]", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"screens": [{"viewport": )") + c.viewport + "}]}";
        const auto screens = setup(text.c_str());
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0]->getViewport(), c.expected) << c.viewport;
    }

    // Aspect 2: VERTICAL keeps the vertical field, HORIZONTAL the horizontal one; ADAPTIVE on a
    // square viewport is vertical; unsupported texts log once per screen and are horizontal.
    testing::internal::CaptureStdout();
    const auto screens = setup(R"({"screens": [
        {"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "direction": "VERTICAL", "zNear": 1, "zFar": 10}}},
        {"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "direction": "HORIZONTAL", "zNear": 1, "zFar": 10}}},
        {"viewport": [0, 0, 100, 100], "camera": {"projection": {"fov": 90, "direction": "ADAPTIVE", "zNear": 1, "zFar": 10}}},
        {"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "direction": "up", "zNear": 1, "zFar": 10}}},
        {"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "direction": "down", "zNear": 1, "zFar": 10}}}
    ]})");
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(screens.size(), 5u);
    // Each pair is p[0][0] and p[1][1]. At 90 degrees, 1 / tan(45°) is 1 on the axis that keeps
    // the field. With aspect 2, VERTICAL gives 1 / 2 = 0.5 across, and HORIZONTAL gives 1 * 2 = 2
    // upwards.
    const double expected[][2] = {{0.5, 1.0}, {1.0, 2.0}, {1.0, 1.0}, {1.0, 2.0}, {1.0, 2.0}};
    for (int i = 0; i < 5; ++i) {
        const mat4 p = screens[i]->getCamera()->getProjectionMatrix();
        EXPECT_NEAR(p[0][0], expected[i][0], 1e-5) << i;
        EXPECT_NEAR(p[1][1], expected[i][1], 1e-5) << i;
    }
    EXPECT_EQ(log,
              "[INFO] Application::setup() -> camera fov direction \"up\" is not supported.\n"
              "[INFO] Application::setup() -> camera fov direction \"down\" is not supported.\n");
}

TEST_F(SetupTest, ManipulatorRecognizersLocksAndInput) {
    const auto screens = setup(R"({"screens": [{
        "viewport": [0, 0, 1, 1],
        "camera": {"manipulator": {"type": "OrbitManipulatorZ",
                                   "parameters": {"distance": 2000, "distanceRange": [1, 5000],
                                                  "pitchInDegrees": 30, "center": [1, 2, 3]}}},
        "scene": {"skybox": {"color": [0.2, 0.4, 0.6, 1]}},
        "gesture": {"recognizers": ["DRAG", "TAP", "PINCH", "LONG_PRESS", "TWO_FINGER_GESTURE"]},
        "lock": {"lock": ["TAP", "DRAG"], "unlock": ["TAP", "LONG_PRESS"]},
        "view": {"sampleCount": 4, "isEnableShadow": false},
        "isInteractable": false
    }, {"camera": {"manipulator": {"type": "Spinner"}}}]})");
    ASSERT_EQ(screens.size(), 2u);
    Screen& screen = *screens[0];
    auto* orbit = dynamic_cast<OrbitManipulatorZ*>(screen.getManipulator());
    ASSERT_NE(orbit, nullptr);
    // The manipulator is itself the screen's camera and drives the same Filament component, so
    // there is no second pose to keep in step.
    EXPECT_EQ(screen.getCamera(), orbit);
    EXPECT_EQ(orbit->getFilamentCamera(), screen.getFilamentCamera());
    // Parameters are applied in sorted key order, and "distance" comes before "distanceRange". The
    // 2000 therefore meets the initial limit of 1000, and the later range up to 5000 does not
    // bring it back.
    EXPECT_DOUBLE_EQ(orbit->getDistance(), 1000.0); // clamped before the range widened
    EXPECT_NEAR(orbit->getPitch(), M_PI / 6.0, 1e-6);
    EXPECT_EQ(orbit->getCenter(), double3(1, 2, 3));
    // The projection reached the manipulator: 60 degrees vertical on 1000 x 500.
    EXPECT_NEAR(orbit->getProjectionMatrix()[1][1], 1.0 / std::tan(M_PI / 6.0), 1e-5);
    ASSERT_NE(screen.getScene()->getSkybox(), nullptr);
    EXPECT_EQ(screen.getScene()->getSkybox()->getColor(), float4(0.2f, 0.4f, 0.6f, 1.0f));

    const auto recognizers = screen.getGestureHandler().getRecognizers();
    // Five names were given but four recognizers exist; the first two follow the order of the
    // document.
    ASSERT_EQ(recognizers.size(), 4u);
    EXPECT_NE(dynamic_cast<DragRecognizer*>(recognizers[0]), nullptr);
    EXPECT_NE(dynamic_cast<TapRecognizer*>(recognizers[1]), nullptr);
    // TAP is in both lists and gets 3; LONG_PRESS is only in the unlock list and gets 2. DRAG,
    // listed only under "lock", keeps rule 0.
    EXPECT_EQ(screen.getGestureLock().getRule(Gesture::TAP), 3);
    EXPECT_EQ(screen.getGestureLock().getRule(Gesture::LONG_PRESS), 2);
    EXPECT_EQ(screen.getGestureLock().getRule(Gesture::DRAG), 0);
    EXPECT_EQ(screen.getView()->getSampleCount(), 4);
    EXPECT_FALSE(screen.getView()->isShadowingEnabled());
    EXPECT_TRUE(screen.getView()->isPostProcessingEnabled());
    EXPECT_FALSE(screen.hasFlags(Base::FLAG_TAKES_INPUT));
    // The point lies inside the 1000 x 500 viewport, so it is "isInteractable": false that makes
    // the screen refuse it.
    EXPECT_FALSE(screen.containsPoint(10, 10));
    // An unknown manipulator name leaves the plain camera.
    EXPECT_EQ(screens[1]->getManipulator(), nullptr);
    EXPECT_NE(screens[1]->getCamera(), nullptr);
}

} // namespace
