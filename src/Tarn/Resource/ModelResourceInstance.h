#pragma once

#include "Tarn/Resource/Resource.h"

#include <cstddef>
#include <cstdint>

namespace Tarn {

class ModelResource;

/**
 * One instance resource of a model resource: a ModelAssetInstance of the parent's asset, made
 * with the parent's share options as they were at creation. Bounds and progress are the
 * parent's. When the parent goes first, the instance is taken out of use: it keeps no entities
 * and no parent (no bounds; progress as without a parent) and is deleted as ever.
 */
class ModelResourceInstance : public Resource {
public:
    /// Instantiates the parent's asset (built now or when the parent completes).
    ModelResourceInstance(ModelResource* parent, std::size_t index);
    /// Destroys the asset instance.
    ~ModelResourceInstance() override;

    ResourceKind getKind() const override { return ResourceKind::MODEL; }
    ModelAssetInstance* getAssetInstance() const override { return mInstance; }
    utils::Entity getRootEntity() const override;
    const utils::Entity* getEntities() const override;
    std::size_t getEntityCount() const override;
    const utils::Entity* getRenderables() const override;
    std::size_t getRenderableCount() const override;
    bool getBoundingBox(Box& box) const override;
    filament::MaterialInstance* const* getMaterialInstances() const override;
    std::size_t getMaterialInstanceCount() const override;
    /// Null when the animator is shared, else the instance's own.
    AnimatorImpl* getAnimator() const override;
    float getProgress() const override;
    float update() override { return getProgress(); }
    bool isInstance() const override { return true; }
    bool isInstanceOf(const Resource* parent) const override;

    ModelResource* getParent() const noexcept { return mParent; }
    std::size_t getIndex() const noexcept { return mIndex; }
    std::uint32_t getFlags() const noexcept { return mFlags; }

protected:
    friend class ModelResource;
    /// Takes an asset instance its loader built itself (which may be null) instead of
    /// instantiating the parent's asset.
    ModelResourceInstance(ModelResource* parent, std::size_t index, ModelAssetInstance* instance);

    ModelResource* mParent;
    std::size_t mIndex;
    std::uint32_t mFlags;
    ModelAssetInstance* mInstance = nullptr;
};

} // namespace Tarn
