#pragma once

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Tarn {

class ApplicationConfigProvider;

/// One named value for a screen's camera manipulator; the index of the alternative held is its
/// kind: 0 bool, 1 float, 2 float pair, 3 float triple, 4 double, 5 double pair, 6 double triple.
struct ManipulatorParameter {
    using Value = std::variant<bool, float, filament::math::float2, filament::math::float3, double,
                               filament::math::double2, filament::math::double3>;
    std::string name;
    Value value;
    std::uint8_t kind() const noexcept { return std::uint8_t(value.index()); }
};

/// What set-up makes of one element of "screens".
struct ScreenConfig {
    filament::math::float4 viewport{0.0f}; // left, bottom, width, height
    std::string manipulatorType;
    std::vector<ManipulatorParameter> manipulatorParameters;
    double fov = 60.0; // degrees
    double zNear = 1.0;
    double zFar = 100.0;
    std::string fovDirection = "VERTICAL";

    std::string iblData;
    bool iblEnabled = false;

    std::string skyboxData;
    filament::math::float4 skyboxColor{0.0f};
    bool skyboxEnabled = false;

    filament::math::float3 lightDirection{0.0f, -1.0f, 0.0f};
    filament::math::float3 lightColor{0.98f, 0.92f, 0.89f};
    float lightIntensity = 110000.0f;
    float sunAngularRadius = 1.9f;
    float sunHaloSize = 10.0f;
    float sunHaloFalloff = 80.0f;
    std::int32_t shadowQuality = 1;
    bool shadowCaster = true;
    bool lightCaster = true;
    bool sun = true;
    bool lightEnabled = false;

    float shadowPlaneOffset = -0.05f;
    std::uint8_t shadowPlaneOrientation = 0; // 0 "Y_UP", 1 "Z_UP"
    bool shadowPlaneEnabled = false;

    std::int32_t sampleCount = 1;
    bool shadowing = true;
    bool toneMapping = true;
    bool viewEnabled = false;

    std::string postProcessorType;
    bool postProcessorEnabled = false;

    std::vector<std::string> recognizers;
    std::vector<std::string> receivers; // kept, not used by set-up
    std::vector<std::string> lockGestures;
    std::vector<std::string> unlockGestures;

    bool interactable = true;
};

/**
 * The engine configuration read from one JSON document: resource loaders, the renderer's clear
 * options and the screens to create (Application::setup turns it into engine objects through
 * the provider). Reading creates nothing. Objects are read in ascending key order, so the
 * parameters of a manipulator reach it sorted by name.
 */
class ApplicationConfig {
public:
    /// The configuration built into the editor: the four loaders, an opaque black clear colour
    /// and one screen with a sun light and a Y-up shadow plane.
    static const char* const kBuiltIn;

    /// With a new built-in provider, owned.
    ApplicationConfig();
    /// Deletes the provider when owned.
    ~ApplicationConfig();
    ApplicationConfig(const ApplicationConfig&) = delete;
    ApplicationConfig& operator=(const ApplicationConfig&) = delete;

    /// Reads a parsed document into the record: absent keys leave fields as they are; loaders
    /// and screens are appended. A block with a missing required member or a member of the
    /// wrong type throws the JSON library's error and leaves the record incomplete.
    static void from_json(const nlohmann::json& value, ApplicationConfig& config);

    /// Replaces the provider; owned tells whether the record deletes it.
    void setProvider(ApplicationConfigProvider* provider, bool owned);
    ApplicationConfigProvider* getProvider() const noexcept { return mProvider; }

    std::vector<std::string> loaders;
    filament::math::float4 clearColor{0.0f};
    bool clear = true;
    bool discard = true;
    bool clearOptionsEnabled = true;
    std::vector<ScreenConfig> screens;

private:
    ApplicationConfigProvider* mProvider = nullptr;
    bool mOwnsProvider = true;
};

} // namespace Tarn
