#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <tsl/robin_map.h>

#include "Tarn/Resource/ResourceLoader.h"

namespace Tarn {

class Resource;

/**
 * The context's registry of resource loaders and asset search paths.
 *
 * Loaders are kept by class (one per class, owned) and by file extension (case-sensitive,
 * without the dot). A relative path is resolved against the search paths, an ordered set of
 * texts walked in text order ("../assets/" comes before "./" because '.' sorts before '/'), so
 * a file found under two search paths resolves under the one that sorts first.
 *
 * Loading and resolving run on the main thread; registration takes the registry's mutex.
 * Failures give null without a message from the registry (loaders log their own).
 */
class ResourceRegistry {
public:
    ResourceRegistry();
    /// Deletes every loader.
    ~ResourceRegistry();

    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;

    /// Registers a loader class: when none of that class is registered, makes one with create
    /// and enters it under its class and each extension, and returns true. Otherwise keeps the
    /// first loader and returns false (create is not called).
    bool registerLoader(std::type_index type, std::initializer_list<std::string_view> extensions,
                        const std::function<std::unique_ptr<ResourceLoader>()>& create);

    template <typename L, typename... Args>
    bool registerLoader(std::initializer_list<std::string_view> extensions, Args&&... args) {
        return registerLoader(typeid(L), extensions, [&]() -> std::unique_ptr<ResourceLoader> {
            return std::make_unique<L>(std::forward<Args>(args)...);
        });
    }

    /// The loader registered for an extension (without the dot), or null.
    ResourceLoader* findLoader(std::string_view extension) const;
    /// The loader of a class, or null.
    ResourceLoader* findLoader(std::type_index type) const;

    /// The extension of a path: the text after the last '.' of its final component; empty when
    /// there is none or when the path names a directory.
    static std::string extensionOf(const std::string& path);

    /// Resolves a path: an absolute path that exists is taken as it is; otherwise the path is
    /// joined to each search path in turn until an existing file (not a directory) is found.
    /// Returns false when none is found; out then holds the last candidate.
    bool resolvePath(const std::string& path, std::string& out) const;

    /// Loads through the loader of the path's extension (its first path entry). Null for an
    /// unknown extension, a path found nowhere, or a loader failure.
    Resource* load(const std::string& path, const ResourceOptions* options = nullptr);
    /// The same through the loader's background load (loadAsync) where the format has one.
    Resource* loadAsync(const std::string& path, const ResourceOptions* options = nullptr);

    /// The per-frame progress step: asks every tracked resource of every loader for progress
    /// and stops tracking those that report exactly 1.0.
    void update();

    void addSearchPath(const std::string& path);
    void removeSearchPath(const std::string& path);
    const std::set<std::string>& getSearchPaths() const { return mSearchPaths; }

private:
    // 64-bit FNV-1a over the bytes of an extension.
    struct ExtensionHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept;
    };
    struct ExtensionEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };

    Resource* loadWith(const std::string& path, const ResourceOptions* options, bool alternate);

    mutable std::mutex mMutex; // guards registration
    tsl::robin_map<std::type_index, std::unique_ptr<ResourceLoader>> mLoadersByClass;
    tsl::robin_map<std::string, ResourceLoader*, ExtensionHash, ExtensionEqual> mLoadersByExtension;
    std::vector<Resource*> mScratch; // the progress step's list of finished resources
    std::set<std::string> mSearchPaths{"./"};
};

} // namespace Tarn
