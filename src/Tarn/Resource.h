#pragma once

#include <cstddef>
#include <cstdint>

#include <utils/Entity.h>

#include "Tarn/ResourceLoader.h"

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
enum ResourceKind : std::uint8_t {
    RESOURCE_KIND_NONE = 0,
    RESOURCE_KIND_MODEL = 1,
    RESOURCE_KIND_TEXTURE = 2,
};

/**
 * A loaded asset: a texture (KTX file or image) or a model (glTF/GLB or another model format),
 * possibly still loading in the background. Loaders make resources; users delete them through
 * Context::releaseResource.
 *
 * One interface serves every kind: an operation a kind does not support answers the empty value
 * of the base (null, 0, false, the empty entity), so callers ask without knowing the class.
 */
class Resource {
public:
    Resource() = default;
    /// Leaves the tracking set of the loader that still tracks it.
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual std::uint8_t getKind() const { return RESOURCE_KIND_NONE; }
    virtual ModelAsset* getModelAsset() const { return nullptr; }
    /// The asset instance of an instance resource.
    virtual ModelAssetInstance* getInstanceAsset() const { return nullptr; }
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
    /// Forgets the texture without destroying it: its new holder destroys it.
    virtual void releaseTexture() {}
    /// Load progress, 1.0 when complete.
    virtual float getProgress() const { return 1.0f; }
    /// Advances a background load and returns the progress.
    virtual float updateProgress() { return getProgress(); }
    /// Makes up to count instance resources into out; returns how many were made.
    virtual std::size_t createInstances(Resource** out, std::size_t count,
            const ResourceOptions* options) {
        return 0;
    }
    /// Reserved; every resource answers 0.
    virtual std::uintptr_t reservedQuery() const { return 0; }
    virtual std::size_t getInstanceCount() const { return 0; }
    virtual bool isInstance() const { return false; }
    virtual bool hasInstances() const { return false; }
    virtual bool isInstanceOf(const Resource* parent) const { return false; }
    /// Named options of model resources ("animator.share", "material.share").
    virtual void setOption(const char* name) {}
    virtual void clearOption(const char* name) {}
    virtual bool hasOption(const char* name) const { return false; }
    /// Named data ("sh": 27 spherical-harmonics floats of a KTX texture).
    virtual std::size_t getDataSize(const char* key) const { return 0; }
    /// Copies the named datum into out and returns out, or null when there is none.
    virtual void* getData(const char* key, void* out) const { return nullptr; }

    /// The loader that tracks this resource while it loads, or null.
    ResourceLoader* getLoader() const { return mLoader; }

private:
    friend class ResourceLoader;
    ResourceLoader* mLoader = nullptr; // set while a loader tracks this resource
};

} // namespace Tarn
