#pragma once

#include "Tarn/Scene/Base.h"

#include <math/vec4.h>

namespace filament {
class Skybox;
} // namespace filament

namespace Tarn {

class Context;
class Resource;

/**
 * The sky of a scene (engine type 34): a Filament skybox made from a cube-map texture resource
 * or from a plain colour. Scenes show it without owning it. The resource is released with the
 * skybox unless the shared-resource flag is set.
 */
class Skybox : public Base {
public:
    explicit Skybox(Context& context);
    ~Skybox() override;

    /// Builds the Filament skybox around the resource's texture. A texture that is not a cube
    /// map (or none) builds nothing: the skybox stays empty and a warning is logged.
    void setResource(Resource* resource);

    /// Sets the colour (sRGB components, alpha as is); an unchanged colour does nothing. Without
    /// a Filament skybox, builds one with that colour.
    void setColor(float r, float g, float b, float a);
    /// The colour as last given to setColor (sRGB), zero at construction.
    filament::math::float4 getColor() const noexcept { return mColor; }

    filament::Skybox* getFilamentSkybox() const noexcept { return mSkybox; }
    Resource* getResource() const noexcept { return mResource; }

private:
    filament::math::float4 mColor{0.0f};
    filament::Skybox* mSkybox = nullptr; // owned
    Resource* mResource = nullptr;       // owned unless FLAG_SHARED_RESOURCE
};

} // namespace Tarn
