#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tsl/robin_set.h>

namespace utils {
class Path;
} // namespace utils

namespace Tarn {

class Resource;

/// A set of 32-bit option keys for a load; each loader reads the keys it knows and ignores the
/// rest. Passed by pointer, null for none.
using ResourceOptions = tsl::robin_set<std::uint32_t>;

/// Option keys read by the loaders.
enum ResourceOption : std::uint32_t {
    BINARY_GLTF = 2,               // the glTF bytes are a GLB container
    GENERATE_MIPMAPS = 16,         // image textures get 4 mip levels, generated after the upload
    SRGB = 17,                     // image textures in an sRGB format
    UNLIT_GLTF = 32,               // every glTF material becomes unlit
    KEEP_ALPHA_MODE_GLTF = 33,     // glTF materials keep their alpha modes (else blending)
    VERTEX_COLOR_LABELS_GLTF = 34, // triangle primitives get vertex colour numbers
};

/**
 * Makes resources of one format family (KTX, images, glTF, other model formats). The context's
 * resource registry owns the loaders and reaches them by class and by file extension.
 *
 * A loader's loading set holds the resources it started with loadAsync until they report full
 * progress (ResourceRegistry::update); a tracked resource leaves the set by itself when it is
 * deleted earlier. A loader outlives the resources it made.
 */
class ResourceLoader {
public:
    ResourceLoader();
    /// Frees the loading set; resources still in it are not deleted (they forget this loader).
    virtual ~ResourceLoader();

    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    /// Loads from bytes in memory: a new resource, or null (null data gives null).
    virtual Resource* load(const void* data, std::size_t size, const ResourceOptions* options) = 0;
    /// Loads from a path the registry resolved to an existing file.
    virtual Resource* load(const utils::Path& path, const ResourceOptions* options) = 0;
    /// Loads in the background where the format supports it; the resource then starts below
    /// progress 1.0 in the loading set. Other loaders load at once.
    virtual Resource* loadAsync(const utils::Path& path, const ResourceOptions* options) = 0;

    /// Reads a whole file in 4096-byte blocks; false (bytes empty) when it cannot be opened or
    /// read.
    static bool readFile(const utils::Path& path, std::vector<std::uint8_t>& bytes);
    /// The path load of loaders that decode bytes: reads the file and calls the data load with
    /// its bytes, which the resource never refers to afterwards. Null when the file cannot be
    /// read.
    Resource* loadFile(const utils::Path& path, const ResourceOptions* options);

    /// Enters a resource whose progress is still below 1.0 in the loading set.
    void track(Resource* resource);
    /// Takes a resource out of the loading set (done by the resource's destructor, and by the
    /// registry's update once the resource answers 1.0).
    void untrack(Resource* resource);
    bool isTracking(const Resource* resource) const;
    const tsl::robin_set<Resource*>& getTracked() const { return mTracked; }

private:
    tsl::robin_set<Resource*> mTracked{16};
};

} // namespace Tarn
