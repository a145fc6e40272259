/*
 * Fills an ApplicationConfig from a parsed JSON document in a single pass. from_json walks the
 * top-level blocks and hands each element of "screens" to readScreen, which starts from the
 * ScreenConfig defaults and passes the camera and scene blocks to their own readers. Lookups go
 * through withMember and readIf, so a field keeps its default when its key is absent, while a
 * value that cannot be converted throws out of the whole read. The record also carries a provider
 * pointer with an ownership flag, which reading does not touch.
 */
#include "Tarn/Scene/ApplicationConfig.h"

#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Core/Logger.h"

#include <nlohmann/json.hpp>

namespace Tarn {

using json = nlohmann::json;
using namespace filament::math;

// Parsed at run time like any other document, so a syntax error in it shows up only when it is
// read. Whatever it does not name keeps its default: the screen has no "viewport", so its four
// values stay 0 and set-up assigns none.
const char* const ApplicationConfig::kBuiltIn = R"({
    "resource": {
        "loaders": ["KTX", "GLTF", "Image", "Assimp"]
    },
    "renderer": {
        "clearOptions": {
            "color": [0.0, 0.0, 0.0, 1.0]
        }
    },
    "screens": [
        {
            "scene": {
                "directionalLight": {
                    "isShadowCaster": true,
                    "isLightCaster": true,
                    "shadowQuality": 1
                },
                "shadowPlane": {
                    "height": -0.05,
                    "orientation": "Y_UP"
                }
            }
        }
    ]
})";

// mOwnsProvider starts as true in the class, which is what makes the destructor free this
// provider.
ApplicationConfig::ApplicationConfig() : mProvider(new ApplicationConfigProvider()) {}

ApplicationConfig::~ApplicationConfig() {
    // The virtual destructor of the provider lets a derived one be deleted through this base
    // pointer.
    if (mOwnsProvider) delete mProvider;
}

void ApplicationConfig::setProvider(ApplicationConfigProvider* provider, bool owned) {
    // Passing the current provider again changes only the ownership flag; without the comparison
    // the pointer stored below would already be deleted. Application::setup dereferences the
    // provider unchecked, so a null one must be replaced before set-up runs.
    if (mOwnsProvider && provider != mProvider) delete mProvider;
    mProvider = provider;
    mOwnsProvider = owned;
}

namespace {

// Float fields take any number, and a boolean as 0 or 1.
float readFloat(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
    // Strings, nulls, arrays and objects throw a type error here.
    return v.get<float>();
}

// Integer fields take numbers (cut toward zero) and booleans.
std::int32_t readInt(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v.is_number_float()) return std::int32_t(v.get<double>());
    return v.get<std::int32_t>();
}

// Double fields take numbers only.
double readDouble(const json& v) {
    // Stricter than readFloat: "intensity": true reads as 1, but "fov": true throws. The error has
    // the library's own type, so the handlers in loadConfig and loadConfigFile catch it like the
    // rest.
    if (!v.is_number()) {
        throw json::type_error::create(
                302, std::string("type must be number, but is ") + v.type_name(), &v);
    }
    return v.get<double>();
}

// An array of n leading elements or an object with the given names; anything else leaves the
// values alone.
template <std::size_t N>
void readComponents(const json& v, const char* const (&names)[N], float* out) {
    if (v.is_array()) {
        // at() throws when the array is shorter than N, and elements beyond N are ignored. Values
        // are written as they are read: [1, 0, 0] for a four-part colour sets three components and
        // then throws at index 3.
        for (std::size_t i = 0; i < N; ++i) out[i] = readFloat(v.at(i));
    } else if (v.is_object()) {
        // Every name must be present, since at() throws on a missing key; other members are
        // ignored.
        for (std::size_t i = 0; i < N; ++i) out[i] = readFloat(v.at(names[i]));
    }
}

// The number of names decides how many floats are written through out.v, so it must equal the
// number of components of the vector. The same holds for the three readers below.
void readColor4(const json& v, float4& out) {
    static const char* const names[] = {"r", "g", "b", "a"};
    readComponents(v, names, out.v);
}

void readColor3(const json& v, float3& out) {
    static const char* const names[] = {"r", "g", "b"};
    readComponents(v, names, out.v);
}

void readVector3(const json& v, float3& out) {
    static const char* const names[] = {"x", "y", "z"};
    readComponents(v, names, out.v);
}

// Left, bottom, width and height land in x, y, z and w; Application::setup relies on that order
// when it scales and tests them.
void readViewport(const json& v, float4& out) {
    static const char* const names[] = {"left", "bottom", "width", "height"};
    readComponents(v, names, out.v);
}

// A key that is present must convert to T. For bool this takes only true or false, so "isSun": 1
// throws although readFloat and readInt accept the mixture the other way round. On a value that is
// not an object, find gives end() and nothing is read.
template <typename T> void readIf(const json& object, const char* key, T& out) {
    const auto it = object.find(key);
    if (it != object.end()) out = it->template get<T>();
}

// The callback runs whenever the key exists, even with a null value. A block such as "view": null
// therefore still sets its enabled flag, and the lookups inside it then find nothing.
template <typename F> void withMember(const json& object, const char* key, F&& f) {
    const auto it = object.find(key);
    if (it != object.end()) f(*it);
}

// Read only when the array has elements; each element must be a string.
void readList(const json& object, const char* key, std::vector<std::string>& out) {
    // Null and [] are both empty and return early. A bare string is iterated by the library as one
    // value, so "recognizers": "TAP" works as a list of one.
    withMember(object, key, [&](const json& list) {
        if (list.empty()) return;
        out.reserve(out.size() + list.size());
        for (const json& element : list) out.push_back(element.get<std::string>());
    });
}

void readParameters(const json& parameters, std::vector<ManipulatorParameter>& out) {
    // The object keeps its members sorted by key: parameters are applied in that order.
    for (const auto& [key, value] : parameters.items()) {
        // Integers are stored as float too, so 5 and 5.0 both give kind 1; the double alternatives
        // of the variant are not produced here.
        if (value.is_number()) {
            out.push_back({key, value.get<float>()});
        } else if (value.is_boolean()) {
            out.push_back({key, value.get<bool>()});
        } else if (value.is_array()) {
            bool numbers = true;
            // One element that is not a number drops the whole array. An empty array passes this
            // test but matches none of the sizes below, so it is dropped as well, as are arrays of
            // four or more. [1, 2] becomes a float2, and [5] the same plain float as 5.
            for (const json& e : value) numbers &= e.is_number();
            if (!numbers) continue;
            if (value.size() == 3) {
                out.push_back({key, float3(value[0].get<float>(), value[1].get<float>(),
                                           value[2].get<float>())});
            } else if (value.size() == 2) {
                out.push_back({key, float2(value[0].get<float>(), value[1].get<float>())});
            } else if (value.size() == 1) {
                out.push_back({key, value[0].get<float>()});
            }
        } else {
            // Strings, objects and nulls end here: the parameter is logged and skipped, and
            // reading goes on with the next one.
            Logger::Instance().Log(
                    LogLevel::Info,
                    "ApplicationConfig::from_json() -> unsupported camera manipulator parameter "
                    "type : {{ {}, {} }}",
                    key, value.dump());
        }
    }
}

void readCamera(const json& camera, ScreenConfig& screen) {
    withMember(camera, "manipulator", [&](const json& m) {
        // A manipulator block must name its type, otherwise at() throws; an empty name makes
        // set-up install no manipulator.
        screen.manipulatorType = m.at("type").get<std::string>();
        withMember(m, "parameters",
                   [&](const json& p) { readParameters(p, screen.manipulatorParameters); });
    });
    withMember(camera, "projection", [&](const json& p) {
        // The projection is taken as a whole or not at all. With "zFar" missing, a given "fov" of
        // 45 is ignored too and the default of 60 stays.
        if (!p.contains("fov") || !p.contains("direction") || !p.contains("zNear") ||
            !p.contains("zFar")) {
            return;
        }
        screen.fov = readDouble(p.at("fov"));
        screen.fovDirection = p.at("direction").get<std::string>();
        screen.zNear = readDouble(p.at("zNear"));
        screen.zFar = readDouble(p.at("zFar"));
    });
}

// Each block here sets its enabled flag first and reads "enable" last, so the presence of the
// block switches the feature on, and "enable": false switches it off while its other values are
// still read.
void readScene(const json& scene, ScreenConfig& s) {
    withMember(scene, "IBL", [&](const json& ibl) {
        s.iblEnabled = true;
        s.iblData = ibl.at("data").get<std::string>();
        readIf(ibl, "enable", s.iblEnabled);
    });
    withMember(scene, "skybox", [&](const json& sky) {
        s.skyboxEnabled = true;
        readIf(sky, "data", s.skyboxData);
        withMember(sky, "color", [&](const json& c) { readColor4(c, s.skyboxColor); });
        readIf(sky, "enable", s.skyboxEnabled);
    });
    withMember(scene, "directionalLight", [&](const json& light) {
        s.lightEnabled = true;
        withMember(light, "direction", [&](const json& v) { readVector3(v, s.lightDirection); });
        withMember(light, "color", [&](const json& v) { readColor3(v, s.lightColor); });
        withMember(light, "intensity", [&](const json& v) { s.lightIntensity = readFloat(v); });
        withMember(light, "sunAngularRadius",
                   [&](const json& v) { s.sunAngularRadius = readFloat(v); });
        withMember(light, "sunHaloSize", [&](const json& v) { s.sunHaloSize = readFloat(v); });
        readIf(light, "isShadowCaster", s.shadowCaster);
        withMember(light, "shadowQuality", [&](const json& v) { s.shadowQuality = readInt(v); });
        readIf(light, "isSun", s.sun);
        readIf(light, "enable", s.lightEnabled);
    });
    withMember(scene, "shadowPlane", [&](const json& plane) {
        s.shadowPlaneEnabled = true;
        withMember(plane, "offset", [&](const json& v) { s.shadowPlaneOffset = readFloat(v); });
        withMember(plane, "orientation", [&](const json& v) {
            const std::string text = v.get<std::string>();
            // The match is case-sensitive, and other text leaves the field alone: "z_up" keeps the
            // default 0, the same as "Y_UP".
            if (text == "Y_UP") s.shadowPlaneOrientation = 0;
            else if (text == "Z_UP") s.shadowPlaneOrientation = 1;
        });
        readIf(plane, "enable", s.shadowPlaneEnabled);
    });
}

// Each screen starts from fresh defaults, so nothing carries over from the element before it.
// Recognizer, gesture and manipulator names are stored unchecked and are matched only during
// set-up.
ScreenConfig readScreen(const json& object) {
    ScreenConfig s;
    withMember(object, "viewport", [&](const json& v) { readViewport(v, s.viewport); });
    withMember(object, "camera", [&](const json& c) { readCamera(c, s); });
    withMember(object, "scene", [&](const json& scene) { readScene(scene, s); });
    withMember(object, "view", [&](const json& view) {
        s.viewEnabled = true;
        withMember(view, "sampleCount", [&](const json& v) { s.sampleCount = readInt(v); });
        readIf(view, "isEnableShadow", s.shadowing);
        readIf(view, "isEnableToneMapping", s.toneMapping);
        readIf(view, "enable", s.viewEnabled);
    });
    withMember(object, "postProcessor", [&](const json& p) {
        s.postProcessorEnabled = true;
        readIf(p, "type", s.postProcessorType);
        readIf(p, "enable", s.postProcessorEnabled);
    });
    withMember(object, "gesture", [&](const json& g) {
        readList(g, "recognizers", s.recognizers);
        readList(g, "receivers", s.receivers);
    });
    withMember(object, "lock", [&](const json& l) {
        readList(l, "lock", s.lockGestures);
        readList(l, "unlock", s.unlockGestures);
    });
    readIf(object, "isInteractable", s.interactable);
    return s;
}

} // namespace

// Reading two documents into one record merges them: single fields take the later value, while
// loaders and screens add up, so two documents with one screen each give two screens.
void ApplicationConfig::from_json(const json& value, ApplicationConfig& config) {
    withMember(value, "resource", [&](const json& resource) {
        withMember(resource, "loaders", [&](const json& loaders) {
            for (const json& name : loaders) config.loaders.push_back(name.get<std::string>());
        });
    });
    withMember(value, "renderer", [&](const json& renderer) {
        withMember(renderer, "clearOptions", [&](const json& options) {
            // The block counts only if it holds at least one of these three members; "enable" by
            // itself does not.
            if (!options.contains("color") && !options.contains("clear") &&
                !options.contains("discard")) {
                return;
            }
            config.clearOptionsEnabled = true;
            withMember(options, "color", [&](const json& c) { readColor4(c, config.clearColor); });
            readIf(options, "clear", config.clear);
            readIf(options, "discard", config.discard);
            readIf(options, "enable", config.clearOptionsEnabled);
        });
    });
    withMember(value, "screens", [&](const json& screens) {
        // A screen is appended only after it has been read completely. If the second of three
        // throws, the first stays in the record and the third is not reached.
        for (const json& screen : screens) config.screens.push_back(readScreen(screen));
    });
}

} // namespace Tarn
