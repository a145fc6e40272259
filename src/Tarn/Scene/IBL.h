#pragma once

#include "Tarn/Scene/Base.h"

namespace filament {
class IndirectLight;
} // namespace filament

namespace Tarn {

class Context;
class Resource;

/**
 * An image-based light (engine type 33): a Filament indirect light built from a KTX texture
 * resource, with its spherical-harmonics irradiance when the resource carries one. Scenes use
 * it without owning it. The resource is released with the light unless the shared-resource
 * flag is set.
 */
class IBL : public Base {
public:
    explicit IBL(Context& context);
    ~IBL() override;

    /// Builds the indirect light: reflections from the resource's cube-map texture, irradiance
    /// from its "sh" datum (three bands) when it has one, intensity 30000.
    void setResource(Resource* resource);

    filament::IndirectLight* getIndirectLight() const noexcept { return mLight; }
    Resource* getResource() const noexcept { return mResource; }

private:
    Resource* mResource = nullptr;             // owned unless FLAG_SHARED_RESOURCE
    filament::IndirectLight* mLight = nullptr; // owned
};

} // namespace Tarn
