/*
 * Owns one Filament light: the constructor makes an entity and builds a sun or directional
 * component on it, and the destructor takes them down in reverse.
 */
#include "Tarn/Scene/Light.h"

#include "Tarn/Scene/Context.h"

#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <utils/EntityManager.h>

namespace Tarn {

Light::Light(Context& context, bool sun, bool castLight) : Base(context, ENGINE_TYPE_LIGHT) {
    entity = context.getEntityManager()->create();
    filament::LightManager::Builder(sun ? filament::LightManager::Type::SUN
                                        : filament::LightManager::Type::DIRECTIONAL)
            .castLight(castLight)
            .build(*context.getEngine(), entity);
}

Light::~Light() {
    // The component goes while its entity still exists to look it up by.
    mContext->getEngine()->destroy(entity);
    mContext->getEntityManager()->destroy(entity);
}

Light* createLight(Context& context, bool sun, bool castLight) {
    return new Light(context, sun, castLight);
}

} // namespace Tarn
