/*
 * Picks a loader by a path's extension and finds the file through the search paths. load and
 * loadAsync share loadWith, which runs extensionOf, findLoader and resolvePath before it calls the
 * loader; update then steps the resources that the loaders track. mLoadersByClass owns the loaders
 * and mLoadersByExtension holds plain pointers to them, so an extension entry is valid only while
 * its loader lives.
 */
#include "Tarn/Resource/ResourceRegistry.h"

#include "Tarn/Resource/Resource.h"

#include <utils/Path.h>

#include <filesystem>
#include <system_error>

namespace Tarn {

namespace fs = std::filesystem;

std::size_t ResourceRegistry::ExtensionHash::operator()(std::string_view text) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // The cast stops bytes from 0x80 up being sign-extended where char is signed, which would
        // flip the upper hash bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
}

ResourceRegistry::ResourceRegistry() = default;

ResourceRegistry::~ResourceRegistry() {
    // The plain pointers go before the loaders they point to.
    mLoadersByExtension.clear();
    mLoadersByClass.clear(); // deletes the loaders
}

bool ResourceRegistry::registerLoader(
        std::type_index type, std::initializer_list<std::string_view> extensions,
        const std::function<std::unique_ptr<ResourceLoader>()>& create) {
    std::lock_guard lock(mMutex);
    if (mLoadersByClass.count(type)) return false;
    // Runs with mMutex held, so create must not call registerLoader or the class findLoader of
    // this registry: the mutex is not recursive.
    std::unique_ptr<ResourceLoader> loader = create ? create() : nullptr;
    if (!loader) return false;
    ResourceLoader* raw = loader.get();
    mLoadersByClass.emplace(type, std::move(loader));
    for (const std::string_view extension : extensions) {
        // A later class takes over an extension already entered; the earlier loader stays
        // reachable by class.
        mLoadersByExtension.insert_or_assign(std::string(extension), raw);
    }
    return true;
}

ResourceLoader* ResourceRegistry::findLoader(std::string_view extension) const {
    const auto it = mLoadersByExtension.find(extension);
    return it == mLoadersByExtension.end() ? nullptr : it->second;
}

ResourceLoader* ResourceRegistry::findLoader(std::type_index type) const {
    std::lock_guard lock(mMutex);
    const auto it = mLoadersByClass.find(type);
    return it == mLoadersByClass.end() ? nullptr : it->second.get();
}

std::string ResourceRegistry::extensionOf(const std::string& path) {
    std::error_code error;
    if (path.empty() || fs::is_directory(path, error)) return {};
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/file" has its dot at 1 and start at
    // 4, so the answer is empty. ".ktx" gives "ktx", and "file." gives an empty text.
    if (dot == std::string::npos || dot < start) return {};
    return path.substr(dot + 1);
}

bool ResourceRegistry::resolvePath(const std::string& path, std::string& out) const {
    std::error_code error;
    const bool absolute = !path.empty() && path.front() == '/';
    if (absolute && fs::exists(path, error)) {
        out = path;
        return true;
    }
    out = path;
    for (const std::string& searchPath : mSearchPaths) {
        if (absolute) {
            out = path; // an absolute path replaces the search path
        } else if (searchPath.empty() || searchPath.back() == '/') {
            out = searchPath + path;
        } else {
            out = searchPath + '/' + path;
        }
        if (fs::exists(out, error) && !fs::is_directory(out, error)) return true;
    }
    return false;
}

Resource* ResourceRegistry::loadWith(const std::string& path, const ResourceOptions* options,
                                     bool alternate) {
    // The extension comes from the path as given, so an unknown one ends the load before any
    // search path is tried.
    ResourceLoader* loader = findLoader(extensionOf(path));
    if (!loader) return nullptr;
    std::string resolved;
    if (!resolvePath(path, resolved)) return nullptr;
    const utils::Path file(resolved);
    return alternate ? loader->loadAsync(file, options) : loader->load(file, options);
}

Resource* ResourceRegistry::load(const std::string& path, const ResourceOptions* options) {
    return loadWith(path, options, false);
}

Resource* ResourceRegistry::loadAsync(const std::string& path, const ResourceOptions* options) {
    return loadWith(path, options, true);
}

void ResourceRegistry::update() {
    for (auto& entry : mLoadersByClass) {
        ResourceLoader* loader = entry.second.get();
        // Work on a copy: a progress step may finish, start or delete resources.
        mScratch.assign(loader->getTracked().begin(), loader->getTracked().end());
        for (Resource* resource : mScratch) {
            // The test compares addresses only, so it does not read a resource that is already
            // gone.
            if (!loader->isTracking(resource)) continue; // deleted by an earlier step
            if (resource->update() == 1.0f) loader->untrack(resource);
        }
    }
    // Drops pointers that may be stale but keeps the capacity for the next step.
    mScratch.clear();
}

void ResourceRegistry::addSearchPath(const std::string& path) { mSearchPaths.insert(path); }

void ResourceRegistry::removeSearchPath(const std::string& path) { mSearchPaths.erase(path); }

} // namespace Tarn
