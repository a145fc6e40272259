#pragma once

#include <cstdint>

namespace filament {
class LightManager;
} // namespace filament

namespace Tarn {

class Context;
struct LightEntity;

/**
 * A light's handle in the context's Filament light manager, built on demand: each setter
 * forwards to the light manager with the light's instance. A value type; it does not own the
 * light.
 *
 *     LightInstance light = getLightInstance(context, entity);
 *     light.setDirection(0, -1, 0);
 *     light.setShadowQuality(2);
 */
struct LightInstance {
    LightInstance() = default;
    LightInstance(Context& context, const LightEntity& light);

    /// Whether the entity has a light component.
    bool isValid() const noexcept { return manager != nullptr && instance != 0; }

    bool isShadowCaster() const;
    /// sRGB colour, converted to linear light (IEC 61966-2-1) before it reaches Filament.
    void setColor(float r, float g, float b);
    void setDirection(float x, float y, float z);
    /// Illuminance in lux for sun and directional lights.
    void setIntensity(float intensity);
    void setPosition(float x, float y, float z);
    void setShadowCaster(bool caster);
    /// The shadow preset of a quality: map size 512, 1024, 2048 or 4096 for 0 to 3 (1024 for
    /// any other value), every other option at Filament's default.
    void setShadowQuality(std::uint8_t quality);
    /// Degrees; Filament clamps it to 0.25 to 20.
    void setSunAngularRadius(float degrees);
    void setSunHaloFalloff(float falloff);
    void setSunHaloSize(float size);

    /// The shadow map size of a quality (see setShadowQuality).
    static std::uint32_t shadowMapSize(std::uint8_t quality) noexcept;

    std::uint32_t instance = 0; // Filament light-manager instance (0: none)
    filament::LightManager* manager = nullptr;
};

/// The light-manager handle of a light.
LightInstance getLightInstance(Context& context, const LightEntity& light);

} // namespace Tarn
