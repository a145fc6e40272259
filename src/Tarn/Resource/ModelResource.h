#pragma once

#include "Tarn/Resource/Resource.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn {

class ModelResourceInstance;

/**
 * The model side of the resource interface over one ModelAsset, shared by the model loaders'
 * resources: entities, renderables, box and material instances of the asset, the named options
 * "animator.share" and "material.share", and instance resources (ModelResourceInstance) made
 * with createInstances.
 *
 * The resource owns its asset. Instance resources keep a plain pointer to it and are usually
 * deleted before it; one that outlives it is taken out of use when it goes (no entities, no
 * parent) and is still deleted safely. A loader's resource specialises update/getProgress for
 * background loads and makeInstance for instance resources of its own class.
 */
class ModelResource : public Resource {
public:
    /// Flag word bits of the named options.
    static constexpr std::uint32_t ANIMATOR_SHARE = 0x8;
    static constexpr std::uint32_t MATERIAL_SHARE = 0x10;

    /// Takes ownership of the asset (which may be null).
    explicit ModelResource(ModelAsset* asset);
    ~ModelResource() override;

    ResourceKind getKind() const override { return ResourceKind::MODEL; }
    ModelAsset* getAsset() const override { return mAsset; }
    utils::Entity getRootEntity() const override;
    const utils::Entity* getEntities() const override;
    std::size_t getEntityCount() const override;
    const utils::Entity* getRenderables() const override;
    std::size_t getRenderableCount() const override;
    bool getBoundingBox(Box& box) const override;
    filament::MaterialInstance* const* getMaterialInstances() const override;
    std::size_t getMaterialInstanceCount() const override;
    /// The asset's animator while it is shared or no instance exists yet; else null (each
    /// instance has its own).
    AnimatorImpl* getAnimator() const override;
    /// Adds count to the instance count, runs one update step and makes count instance
    /// resources, each with this resource's share options; answers count.
    std::size_t createInstances(Resource** out, std::size_t count) override;
    std::size_t getInstanceCount() const override { return mInstanceCount; }
    bool hasInstances() const override { return mInstanceCount != 0; }
    void setOption(const char* name) override;
    void clearOption(const char* name) override;
    bool getOption(const char* name) const override;

    std::uint32_t getFlags() const noexcept { return mFlags; }
    /// The ModelAsset share flags that the options give.
    std::uint32_t getShareFlags() const noexcept { return shareFlagsOf(mFlags); }
    static std::uint32_t shareFlagsOf(std::uint32_t flags) noexcept;
    /// The flag bit of a named option, 0 for an unknown name (exact, case-sensitive).
    static std::uint32_t optionBit(const char* name) noexcept;

protected:
    /// Makes instance resource number index (ModelResourceInstance by default).
    virtual Resource* makeInstance(std::size_t index);

    ModelAsset* mAsset = nullptr;
    std::uint32_t mFlags = 0;
    std::size_t mInstanceCount = 0;

private:
    friend class ModelResourceInstance;
    std::vector<ModelResourceInstance*> mLive; // instance resources not deleted yet
};

} // namespace Tarn
