/*
 * Keeps the link between a loader and its tracked resources in step on both sides: the loader's
 * set and each resource's mLoader pointer.
 */
#include "Tarn/ResourceLoader.h"

#include "Tarn/Resource.h"

namespace Tarn {

ResourceLoader::ResourceLoader() { mTracked.max_load_factor(0.5f); }

ResourceLoader::~ResourceLoader() {
    // Resources may outlive their loader; they must not reach back into it.
    for (Resource* resource : mTracked) resource->mLoader = nullptr;
}

Resource* ResourceLoader::loadAsync(const utils::Path& path, const ResourceOptions* options) {
    return load(path, options);
}

void ResourceLoader::track(Resource* resource) {
    if (!resource) return;
    // Leaving the old loader first keeps a resource in one set at a time; otherwise the old
    // loader's destructor would clear the link set below.
    if (resource->mLoader && resource->mLoader != this) resource->mLoader->untrack(resource);
    mTracked.insert(resource);
    resource->mLoader = this;
}

void ResourceLoader::untrack(Resource* resource) {
    if (!resource) return;
    if (mTracked.erase(resource) && resource->mLoader == this) resource->mLoader = nullptr;
}

bool ResourceLoader::isTracking(const Resource* resource) const {
    return mTracked.count(const_cast<Resource*>(resource)) != 0;
}

} // namespace Tarn
