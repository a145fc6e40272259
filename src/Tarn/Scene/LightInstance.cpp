/*
 * Turns a light's entity into a Filament light-manager instance once, at construction, and
 * forwards later calls to the manager with it. The instance is kept as a plain integer and wrapped
 * again for each call. Setters do nothing on an invalid handle, and the shadow query answers
 * false. A handle is meant for short use: the stored number is not looked up again if the light is
 * destroyed.
 */
#include "Tarn/Scene/LightInstance.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/LightEntity.h"

#include <filament/Color.h>
#include <filament/LightManager.h>

namespace Tarn {

namespace {
using Instance = filament::LightManager::Instance;
} // namespace

LightInstance::LightInstance(Context& context, const LightEntity& light)
    : manager(context.getLightManager()) {
    // Without a manager the instance stays 0; an entity that has no light component gives 0 too,
    // and isValid rejects both.
    if (manager) instance = Instance(manager->getInstance(light.entity)).asValue();
}

LightInstance getLightInstance(Context& context, const LightEntity& light) {
    return LightInstance(context, light);
}

bool LightInstance::isShadowCaster() const {
    return isValid() && manager->isShadowCaster(Instance(instance));
}

void LightInstance::setColor(float r, float g, float b) {
    if (!isValid()) return;
    manager->setColor(Instance(instance),
                      filament::Color::toLinear<filament::ACCURATE>(filament::sRGBColor(r, g, b)));
}

void LightInstance::setDirection(float x, float y, float z) {
    if (isValid()) manager->setDirection(Instance(instance), {x, y, z});
}

void LightInstance::setIntensity(float intensity) {
    if (isValid()) manager->setIntensity(Instance(instance), intensity);
}

void LightInstance::setPosition(float x, float y, float z) {
    if (isValid()) manager->setPosition(Instance(instance), {x, y, z});
}

void LightInstance::setShadowCaster(bool caster) {
    if (isValid()) manager->setShadowCaster(Instance(instance), caster);
}

std::uint32_t LightInstance::shadowMapSize(std::uint8_t quality) noexcept {
    static constexpr std::uint32_t kSizes[] = {512, 1024, 2048, 4096};
    // The type is unsigned, so one upper bound guards the table: quality 3 gives 4096, while 4 or
    // 255 falls back to 1024, the size of quality 1.
    return quality < 4 ? kSizes[quality] : 1024;
}

void LightInstance::setShadowQuality(std::uint8_t quality) {
    if (!isValid()) return;
    // Filament 1.9.25's options have no VSM blur width and no light-source radius: those two
    // settings of the preset (0 and 0.02) have no field to go to. The rest are its defaults.
    filament::LightManager::ShadowOptions options;
    options.mapSize = shadowMapSize(quality);
    // With a single cascade there is nothing to split, so the three positions below have no effect
    // until this count is raised.
    options.shadowCascades = 1;
    options.cascadeSplitPositions[0] = 0.25f;
    options.cascadeSplitPositions[1] = 0.5f;
    options.cascadeSplitPositions[2] = 0.75f;
    options.constantBias = 0.001f;
    options.normalBias = 1.0f;
    options.shadowFar = 0.0f;
    options.shadowNearHint = 1.0f;
    options.shadowFarHint = 100.0f;
    options.stable = false;
    options.polygonOffsetConstant = 0.5f;
    options.polygonOffsetSlope = 2.0f;
    options.screenSpaceContactShadows = false;
    options.stepCount = 8;
    options.maxShadowDistance = 0.3f;
    options.vsm.msaaSamples = 1;
    // The whole option set is replaced, so shadow options given to the light earlier do not
    // survive a change of quality.
    manager->setShadowOptions(Instance(instance), options);
}

void LightInstance::setSunAngularRadius(float degrees) {
    if (isValid()) manager->setSunAngularRadius(Instance(instance), degrees);
}

void LightInstance::setSunHaloFalloff(float falloff) {
    if (isValid()) manager->setSunHaloFalloff(Instance(instance), falloff);
}

void LightInstance::setSunHaloSize(float size) {
    if (isValid()) manager->setSunHaloSize(Instance(instance), size);
}

} // namespace Tarn
