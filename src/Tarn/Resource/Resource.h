#pragma once

#include <cstddef>
#include <cstdint>

#include <utils/Entity.h>

#include "Tarn/Resource/ResourceLoader.h"

namespace filament {
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tarn {

class AnimatorImpl;
class ModelAsset;
class ModelAssetInstance;
struct Box;

/// Kinds of resources (Resource::getKind).
enum class ResourceKind : std::uint8_t {
    NONE = 0,
    MODEL = 1,
    TEXTURE = 2,
};

/**
 * A loaded asset: a texture (KTX file or image) or a model (glTF/GLB or another model format),
 * possibly still loading in the background. Loaders make resources; users delete them through
 * Context::releaseResource.
 *
 * One interface serves every kind: an operation a kind does not support answers the empty value
 * of the base (null, 0, false, the empty entity), so callers ask without knowing the class.
 * Model resources (ModelResource) can make instance resources that show the same model again
 * with entities of their own.
 */
class Resource {
public:
    Resource() = default;
    /// Leaves the loading set of the loader that still tracks it.
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual ResourceKind getKind() const { return ResourceKind::NONE; }
    virtual ModelAsset* getAsset() const { return nullptr; }
    /// The asset instance of an instance resource.
    virtual ModelAssetInstance* getAssetInstance() const { return nullptr; }
    virtual utils::Entity getRootEntity() const { return {}; }
    virtual const utils::Entity* getEntities() const { return nullptr; }
    virtual std::size_t getEntityCount() const { return 0; }
    virtual const utils::Entity* getRenderables() const { return nullptr; }
    virtual std::size_t getRenderableCount() const { return 0; }
    /// Writes the model's bounding box; false (box untouched) when there is none.
    virtual bool getBoundingBox(Box& box) const { return false; }
    virtual filament::MaterialInstance* const* getMaterialInstances() const { return nullptr; }
    virtual std::size_t getMaterialInstanceCount() const { return 0; }
    virtual filament::Texture* getTexture() const { return nullptr; }
    virtual AnimatorImpl* getAnimator() const { return nullptr; }
    /// Forgets the texture without destroying it: the caller owns it from then on.
    virtual void releaseTexture() {}
    /// Load progress, 1.0 when complete.
    virtual float getProgress() const { return 1.0f; }
    /// Advances a background load by one step and answers the progress.
    virtual float update() { return getProgress(); }
    /// Makes count instance resources into out[0..count); answers how many were made.
    virtual std::size_t createInstances(Resource** out, std::size_t count) { return 0; }
    /// Has no meaning in any kind; every resource answers null.
    virtual void* reservedOperation() const { return nullptr; }
    /// Instance resources made so far.
    virtual std::size_t getInstanceCount() const { return 0; }
    virtual bool isInstance() const { return false; }
    virtual bool hasInstances() const { return false; }
    virtual bool isInstanceOf(const Resource* parent) const { return false; }
    /// Named options of model resources ("animator.share", "material.share"); exact names.
    virtual void setOption(const char* name) {}
    virtual void clearOption(const char* name) {}
    virtual bool getOption(const char* name) const { return false; }
    /// Named data ("sh": 27 spherical-harmonics floats of a KTX texture): size in bytes.
    virtual std::size_t getNamedDataSize(const char* name) const { return 0; }
    /// Copies the named datum into out and answers out, or null when there is none.
    virtual void* getNamedData(const char* name, void* out) const { return nullptr; }

    /// The loader whose loading set holds this resource while it loads, or null.
    ResourceLoader* getOwner() const noexcept { return mOwner; }

private:
    friend class ResourceLoader;
    ResourceLoader* mOwner = nullptr; // set while a loader tracks this resource
};

} // namespace Tarn
