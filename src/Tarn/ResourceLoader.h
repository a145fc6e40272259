#pragma once

#include <cstddef>
#include <cstdint>

#include <tsl/robin_set.h>

namespace utils {
class Path;
} // namespace utils

namespace Tarn {

class Resource;

/// A set of 32-bit option codes for a load; loaders read the codes they know. Passed by
/// pointer, null for none.
using ResourceOptions = tsl::robin_set<std::uint32_t>;

/**
 * Makes resources of one format family (KTX, images, glTF, other model formats). The context's
 * resource registry owns the loaders and reaches them by class and by file extension.
 *
 * A loader tracks the resources it started loading asynchronously until they report full
 * progress (ResourceRegistry::update); a tracked resource leaves the set by itself when it is
 * deleted earlier.
 */
class ResourceLoader {
public:
    ResourceLoader();
    /// Frees the tracking set; resources still in it are not deleted.
    virtual ~ResourceLoader();

    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    /// Loads from bytes in memory. Returns a new resource, or null (the loader logs why).
    virtual Resource* load(const void* data, std::size_t size, const ResourceOptions* options) = 0;
    /// Loads from a path the registry resolved to an existing file.
    virtual Resource* load(const utils::Path& path, const ResourceOptions* options) = 0;
    /// The second path entry: loaders that load in the background specialise it; the others
    /// load at once (the base forwards to load).
    virtual Resource* loadAsync(const utils::Path& path, const ResourceOptions* options);

    /// Starts tracking a resource whose progress is still below 1.0.
    void track(Resource* resource);
    /// Stops tracking a resource (done by the resource's destructor, and by the registry's
    /// update once the resource reports 1.0).
    void untrack(Resource* resource);
    bool isTracking(const Resource* resource) const;
    const tsl::robin_set<Resource*>& getTracked() const { return mTracked; }

private:
    tsl::robin_set<Resource*> mTracked{16};
};

} // namespace Tarn
