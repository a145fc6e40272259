/*
 * Answers materials and progress for one instance of an Assimp model, turning to the source
 * resource where the two share state and to the base class otherwise.
 */
#include "Tarn/Resource/ResourceAssimpInstance.h"

#include "Tarn/Resource/ResourceAssimp.h"

namespace Tarn {

ResourceAssimpInstance::ResourceAssimpInstance(ResourceAssimp* source, std::size_t index)
    : ModelResourceInstance(source, index) {}

filament::MaterialInstance* const* ResourceAssimpInstance::getMaterialInstances() const {
    // Without a parent the base answers even when the share flag is set.
    if ((mFlags & ModelResource::MATERIAL_SHARE) && mParent) return mParent->getMaterialInstances();
    return ModelResourceInstance::getMaterialInstances();
}

std::size_t ResourceAssimpInstance::getMaterialInstanceCount() const {
    if ((mFlags & ModelResource::MATERIAL_SHARE) && mParent) {
        return mParent->getMaterialInstanceCount();
    }
    return ModelResourceInstance::getMaterialInstanceCount();
}

// Asking the source can also finish its load, since its getProgress releases the converter.
float ResourceAssimpInstance::getProgress() const {
    return mParent ? mParent->getProgress() : 0.0f;
}

} // namespace Tarn
