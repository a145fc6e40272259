/*
 * Reads whole files into memory and keeps the set of resources still loading. The set and each
 * resource's mOwner change together: track sets both, untrack clears both, and a resource's
 * destructor calls untrack through mOwner. loadFile passes the bytes from readFile to the
 * subclass's load.
 */
#include "Tarn/Resource/ResourceLoader.h"

#include "Tarn/Resource/Resource.h"

#include <utils/Path.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace Tarn {

ResourceLoader::ResourceLoader() { mTracked.max_load_factor(0.5f); }

ResourceLoader::~ResourceLoader() {
    // Resources may outlive their loader; they must not reach back into it.
    for (Resource* resource : mTracked) resource->mOwner = nullptr;
}

bool ResourceLoader::readFile(const utils::Path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path.getPath(), error)) return false; // no directories
    std::ifstream in(path.getPath(), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    // tellg answers -1 on failure, which must not become a huge size in the cast below.
    if (end < 0) return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(end));
    constexpr std::size_t kBlock = 4096;
    std::size_t done = 0;
    // A file of 10000 bytes takes steps of 4096, 4096 and 1808. A short read fails the stream and
    // ends the loop with done below the size; an empty file skips the loop and succeeds.
    while (done < bytes.size() && in) {
        const std::size_t step = std::min(kBlock, bytes.size() - done);
        in.read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(step));
        done += static_cast<std::size_t>(in.gcount());
    }
    if (done != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

Resource* ResourceLoader::loadFile(const utils::Path& path, const ResourceOptions* options) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(path, bytes)) return nullptr;
    return load(bytes.data(), bytes.size(), options);
}

void ResourceLoader::track(Resource* resource) {
    if (!resource) return;
    // Leaving the former loader first keeps the resource out of two sets at once.
    if (resource->mOwner && resource->mOwner != this) resource->mOwner->untrack(resource);
    mTracked.insert(resource);
    resource->mOwner = this;
}

void ResourceLoader::untrack(Resource* resource) {
    if (!resource) return;
    if (mTracked.erase(resource) && resource->mOwner == this) resource->mOwner = nullptr;
}

bool ResourceLoader::isTracking(const Resource* resource) const {
    return mTracked.count(const_cast<Resource*>(resource)) != 0;
}

} // namespace Tarn
