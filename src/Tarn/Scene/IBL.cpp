/*
 * Builds a Filament indirect light from a resource's irradiance and cube map, and destroys it with
 * the object. Each part is optional: the light is built even when the resource is null or supplies
 * neither.
 */
#include "Tarn/Scene/IBL.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <filament/IndirectLight.h>
#include <filament/Texture.h>
#include <math/vec3.h>

namespace Tarn {

IBL::IBL(Context& context) : Base(context, ENGINE_TYPE_IBL) {}

IBL::~IBL() {
    // The Filament object samples the resource's texture: it goes first.
    if (mLight) mContext->getEngine()->destroy(mLight);
    if (mResource && !hasFlags(FLAG_SHARED_RESOURCE)) mContext->releaseResource(mResource);
}

void IBL::setResource(Resource* resource) {
    mResource = resource;
    filament::IndirectLight::Builder builder;
    // Three bands hold 1 + 3 + 5 = 9 coefficients.
    filament::math::float3 sh[9];
    if (resource && resource->getNamedData("sh", sh)) builder.irradiance(3, sh);
    filament::Texture* texture = resource ? resource->getTexture() : nullptr;
    if (texture && texture->getTarget() == filament::Texture::Sampler::SAMPLER_CUBEMAP) {
        builder.reflections(texture);
    } else if (texture) {
        Logger::Instance().Log(LogLevel::Warning,
                               "IBL::setResource() -> reflections need a cube map : {}",
                               "texture ignored");
    }
    builder.intensity(30000.0f);
    filament::Engine* engine = mContext->getEngine();
    // A pointer obtained earlier from getIndirectLight() is dead after this, so its users must
    // fetch the new one.
    if (mLight) engine->destroy(mLight);
    mLight = builder.build(*engine);
    addFlags(FLAG_FROM_RESOURCE);
}

} // namespace Tarn
