/*
 * Wraps one Filament skybox, built either from a cube-map texture or from a plain colour. Both
 * setters work on the same pointer: a usable resource destroys and rebuilds the object, while a
 * colour changes an existing one in place.
 */
#include "Tarn/Scene/Skybox.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <filament/Skybox.h>
#include <filament/Texture.h>

#include <cmath>

namespace Tarn {

namespace {

// Linear near black, a power curve above it: 0.5 gives about 0.214.
float SrgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

Skybox::Skybox(Context& context) : Base(context, ENGINE_TYPE_SKYBOX) {}

Skybox::~Skybox() {
    // The Filament object samples the resource's texture: it goes first.
    if (mSkybox) mContext->getEngine()->destroy(mSkybox);
    if (mResource && !hasFlags(FLAG_SHARED_RESOURCE)) mContext->releaseResource(mResource);
}

void Skybox::setResource(Resource* resource) {
    // Stored before the check, so even a rejected resource is released by the destructor unless it
    // is shared.
    mResource = resource;
    filament::Texture* texture = resource ? resource->getTexture() : nullptr;
    if (!texture || texture->getTarget() != filament::Texture::Sampler::SAMPLER_CUBEMAP) {
        // Filament takes only cube maps as a sky environment.
        Logger::Instance().Log(LogLevel::Warning,
                               "Skybox::setResource() -> no cube-map texture : {}",
                               texture ? "not a cube map" : "none");
        return;
    }
    filament::Engine* engine = mContext->getEngine();
    // Pointers fetched earlier through getFilamentSkybox() are invalid from here on.
    if (mSkybox) engine->destroy(mSkybox);
    mSkybox = filament::Skybox::Builder().environment(texture).build(*engine);
    addFlags(FLAG_FROM_RESOURCE);
}

void Skybox::setColor(float r, float g, float b, float a) {
    // Compares sRGB values; as mColor starts at zero, a first call with four zeros builds nothing.
    if (mColor == filament::math::float4(r, g, b, a)) return;
    mColor = {r, g, b, a};
    const filament::math::float4 linear{SrgbToLinear(r), SrgbToLinear(g), SrgbToLinear(b), a};
    if (mSkybox) {
        mSkybox->setColor(linear);
    } else {
        mSkybox = filament::Skybox::Builder().color(linear).build(*mContext->getEngine());
    }
}

} // namespace Tarn
