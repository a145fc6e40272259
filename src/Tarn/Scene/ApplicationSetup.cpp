// Application::loadConfig and Application::setup: from the configuration text to screens.
#include "Tarn/Window/Application.h"

#include "Tarn/Scene/ApplicationConfig.h"
#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/GestureLock.h"
#include "Tarn/Scene/IBL.h"
#include "Tarn/Scene/Light.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/LightInstance.h"
#include "Tarn/Scene/ShadowPlane.h"
#include "Tarn/Scene/Skybox.h"

#include <filament/Color.h>
#include <filament/ColorGrading.h>
#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <filament/View.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <type_traits>

namespace Tarn {

using namespace filament::math;

// Parses strictly: comments in the JSON count as syntax errors. A false result does not mean
// config is unchanged, because from_json writes into it as it goes; a caller that wants a clean
// fallback should start with a new record. Exceptions other than the JSON library's pass through.
bool Application::loadConfig(const char* text, ApplicationConfig& config) {
    try {
        ApplicationConfig::from_json(nlohmann::json::parse(text, nullptr, true, false), config);
        return true;
    } catch (const nlohmann::json::exception& e) {
        Logger::Instance().Log(LogLevel::Warning, "Application::loadConfig() -> {}", e.what());
        return false;
    }
}

bool Context::loadConfigFile(const std::string& path, ApplicationConfig& config) {
    std::string resolved;
    if (!mResourceRegistry->resolvePath(path, resolved)) {
        Logger::Instance().Log(LogLevel::Warning, "Context::loadConfigFile() -> no such file : {}",
                               path);
        return false;
    }
    // A file that cannot be opened needs no check of its own: the parser meets the end of input at
    // once and throws, and the handler below logs it.
    std::ifstream stream(resolved);
    try {
        ApplicationConfig::from_json(nlohmann::json::parse(stream, nullptr, true, false), config);
        return true;
    } catch (const nlohmann::json::exception& e) {
        Logger::Instance().Log(LogLevel::Warning, "Context::loadConfigFile() -> {} : {}", resolved,
                               e.what());
        return false;
    }
}

namespace {

// The number returned is the direction code that Screen::fovHalfExtents takes.
std::int32_t fovDirectionOf(const std::string& text) {
    if (text == "VERTICAL") return 0;
    if (text == "HORIZONTAL") return 1;
    if (text == "DIAGONAL") return 2;
    if (text == "ADAPTIVE") return 3;
    // Unknown text falls back to 1, the code of "HORIZONTAL", and not to the "VERTICAL" that a
    // configuration without a projection starts with.
    Logger::Instance().Log(LogLevel::Info,
                           "Application::setup() -> camera fov direction \"{}\" is not supported.",
                           text);
    return 1;
}

// Callers skip a result of zero, so Gesture::NONE has to be 0 for unknown names to be ignored.
// Names that have a recognizer but no entry here, such as "DRAG", give no lock rule.
std::uint16_t gestureTypeOf(const std::string& name) {
    if (name == "TAP") return Gesture::TAP;
    if (name == "MULTIPLE_TAP") return Gesture::MULTIPLE_TAP;
    if (name == "LONG_PRESS") return Gesture::LONG_PRESS;
    return Gesture::NONE;
}

// A texture resource from a path, or null (whatever else was loaded is released).
Resource* loadTexture(Context& context, const std::string& path) {
    Resource* resource = context.getResourceRegistry()->load(path);
    // A failed load and a resource of another kind both go on to the release below, so callers see
    // the same null for either.
    if (resource && resource->getKind() == ResourceKind::TEXTURE) return resource;
    context.releaseResource(resource);
    return nullptr;
}

// The manipulator is called with just four types: bool, double, double2 and double3.
// Single-precision values are widened on the way.
void applyParameter(CameraManipulator& m, const ManipulatorParameter& p) {
    std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The branches are chosen at compile time for each alternative of the variant. The
                // last one takes float3 and double3, so a new alternative needs its own branch
                // unless it converts to double3.
                if constexpr (std::is_same_v<T, bool>) m.setParameter(p.name, v);
                else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                    m.setParameter(p.name, double(v));
                else if constexpr (std::is_same_v<T, float2> || std::is_same_v<T, double2>)
                    m.setParameter(p.name, double2(v));
                else m.setParameter(p.name, double3(v));
            },
            p.value);
}

// The sun and light caster choices are fixed when the light is created; everything else is set
// through the instance, before the scene receives the light.
void setupLight(Context& context, Scene& scene, const ScreenConfig& s) {
    Light* light = createLight(context, s.sun, s.lightCaster);
    LightInstance instance = getLightInstance(context, *light);
    instance.setDirection(s.lightDirection.x, s.lightDirection.y, s.lightDirection.z);
    instance.setColor(s.lightColor.r, s.lightColor.g, s.lightColor.b);
    instance.setIntensity(s.lightIntensity);
    instance.setShadowCaster(s.shadowCaster);
    // Values outside 0 to 255 become 255: both 300 and -1 do. A bare cast would wrap instead,
    // turning 256 into 0.
    instance.setShadowQuality(
            s.shadowQuality >= 0 && s.shadowQuality <= 255 ? std::uint8_t(s.shadowQuality) : 255);
    instance.setSunAngularRadius(s.sunAngularRadius);
    instance.setSunHaloSize(s.sunHaloSize);
    instance.setSunHaloFalloff(s.sunHaloFalloff);
    scene.setLight(light);
}

} // namespace

// Builds the live objects in the order their dependencies demand: loaders first, then for each
// screen its viewport, camera, scene content, input and view settings. Screens are added to those
// the context already has, so a second call creates a further set.
void Application::setup(const ApplicationConfig& config, std::int32_t width, std::int32_t height) {
    if (!mContext) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Application::setup() -> there is no engine context");
        return;
    }
    Context& context = *mContext;
    ApplicationConfigProvider& provider = *config.getProvider();
    setDrawableSize(width, height, 0);
    // Must come before the screens, whose IBL and skybox textures are loaded through the registry
    // filled here. Unknown names are skipped without a message.
    for (const std::string& name : config.loaders) provider.makeLoader(name, context);
    if (config.clearOptionsEnabled) {
        setClearOptions(config.clearColor.v, config.clear, config.discard);
    }

    for (const ScreenConfig& s : config.screens) {
        Screen* screen = new Screen(context, nullptr);
        {
            // The lookup relies on the new screen already standing in the context's list at its
            // own index. The mutex is held for this access alone, not while the screen is
            // configured.
            std::lock_guard lock(context.getScreenMutex());
            screen = context.getScreens()[screen->getScreenIndex()];
        }

        float4 v = s.viewport;
        // A zero width or height, which is also the default, means that no viewport was
        // configured.
        if (v.z != 0.0f && v.w != 0.0f) {
            // When no value exceeds 1, all four are fractions of the drawable: in 800 by 600,
            // (0.5, 0, 0.5, 1) becomes (400, 0, 400, 600). One larger value makes them all pixels,
            // so (0, 0, 1, 600) is a strip one pixel wide.
            if (v.x <= 1.0f && v.y <= 1.0f && v.z <= 1.0f && v.w <= 1.0f) {
                v.x *= float(width);
                v.z *= float(width);
                v.y *= float(height);
                v.w *= float(height);
            }
            screen->setViewport(v.x, v.y, v.z, v.w);
        }

        // Has to precede the projection and the shadow plane, because installing a manipulator
        // replaces the camera that both of them use.
        if (!s.manipulatorType.empty()) provider.makeManipulator(s.manipulatorType, *screen);
        // Stays null when the screen has no manipulator, for example after an unknown name; the
        // parameters are then left out.
        if (CameraManipulator* manipulator = screen->getManipulator()) {
            for (const ManipulatorParameter& p : s.manipulatorParameters)
                applyParameter(*manipulator, p);
        }

        const std::int32_t direction = fovDirectionOf(s.fovDirection);
        float left, bottom, w, h;
        // Reads the viewport back from the screen, so the aspect also fits a screen for which none
        // was configured above.
        screen->getViewportValues(left, bottom, w, h);
        // A screen not laid out yet has no aspect: Screen::fovHalfExtents takes 1 until the
        // window node sizes it.
        const double2 half =
                Screen::fovHalfExtents(direction, s.fov, s.zNear, double(w) / double(h));
        // Each half extent is used with both signs, which makes the frustum symmetric about the
        // view axis.
        screen->getCamera()->setProjection(0, -half.x, half.x, -half.y, half.y, s.zNear, s.zFar);

        Scene& scene = *screen->getScene();
        if (s.iblEnabled && !s.iblData.empty()) {
            IBL* ibl = nullptr;
            if (Resource* texture = loadTexture(context, s.iblData)) {
                ibl = new IBL(context);
                ibl->setResource(texture);
            }
            // Also reached when the texture could not be loaded, in which case the scene is given
            // null.
            scene.setIBL(ibl);
        }
        if (s.skyboxEnabled) {
            Skybox* skybox = nullptr;
            // A path takes precedence over the colour. If its texture fails to load, the scene is
            // given null and the colour is not used as a substitute.
            if (!s.skyboxData.empty()) {
                if (Resource* texture = loadTexture(context, s.skyboxData)) {
                    skybox = new Skybox(context);
                    skybox->setResource(texture);
                }
            } else {
                skybox = new Skybox(context);
                skybox->setColor(s.skyboxColor.r, s.skyboxColor.g, s.skyboxColor.b,
                                 s.skyboxColor.a);
            }
            scene.setSkybox(skybox);
        }
        if (s.lightEnabled) setupLight(context, scene, s);
        if (s.shadowPlaneEnabled) {
            ShadowPlane* plane = ShadowPlane::create(context, screen->getCamera());
            plane->setOffset(s.shadowPlaneOffset);
            plane->setOrientation(s.shadowPlaneOrientation);
            scene.setShadowPlane(plane);
        }

        for (const std::string& name : s.recognizers) {
            provider.makeRecognizer(name, screen->getGestureHandler());
        }

        if (s.viewEnabled) {
            filament::View* view = screen->getView();
            // Filament applies colour grading in its post-processing pass, so the grading chosen
            // below depends on this being on.
            view->setPostProcessingEnabled(true);
            view->setSampleCount(std::uint8_t(s.sampleCount));
            view->setShadowingEnabled(s.shadowing);
            // With tone mapping the view uses the grading object held by the context; without it,
            // a linear one is built for this view.
            if (s.toneMapping) {
                view->setColorGrading(context.getColorGrading());
            } else {
                view->setColorGrading(
                        filament::ColorGrading::Builder()
                                .toneMapping(filament::ColorGrading::ToneMapping::LINEAR)
                                .build(*context.getEngine()));
            }
        }
        if (s.postProcessorEnabled) provider.makePostProcessor(s.postProcessorType, *screen);

        for (const std::string& name : s.lockGestures) {
            // Skips unknown names, for which the type is zero.
            if (const std::uint16_t type = gestureTypeOf(name)) {
                screen->getGestureLock().addRule(type, GestureLock::RULE_LOCK);
            }
        }
        for (const std::string& name : s.unlockGestures) {
            if (const std::uint16_t type = gestureTypeOf(name)) {
                screen->getGestureLock().addRule(type, GestureLock::RULE_UNLOCK);
            }
        }
        // The flag is written in both cases, so the result does not depend on the state a new
        // screen starts in.
        if (s.interactable) {
            screen->addFlags(Base::FLAG_TAKES_INPUT);
        } else {
            screen->clearFlags(Base::FLAG_TAKES_INPUT);
        }
    }
}

} // namespace Tarn
