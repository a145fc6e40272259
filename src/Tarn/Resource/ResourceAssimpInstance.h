#pragma once

#include "Tarn/Resource/ModelResourceInstance.h"

namespace Tarn {

class ResourceAssimp;

/**
 * One instance of a model loaded through Assimp. With "material.share" set on the source at
 * creation it answers the source asset's material instances.
 */
class ResourceAssimpInstance : public ModelResourceInstance {
public:
    ResourceAssimpInstance(ResourceAssimp* source, std::size_t index);

    filament::MaterialInstance* const* getMaterialInstances() const override;
    std::size_t getMaterialInstanceCount() const override;
    /// The source's progress, 0 without a source.
    float getProgress() const override;
};

} // namespace Tarn
