#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Project;

/// A path hash for path-keyed maps (the standard path hash).
struct PathHash {
    std::size_t operator()(const std::filesystem::path& path) const noexcept {
        return std::filesystem::hash_value(path);
    }
};

/// One line of a folder listing: a sub-folder, a registered asset or an addable file.
struct AssetDictionaryEntry {
    std::filesystem::path name;
    Asset* asset = nullptr; // null for a folder or an unregistered file
    bool isFolder = false;
};

/**
 * A project's assets indexed by folder and by full path, rebuilt from the asset list whenever
 * that list or the project file's location changes. Derived data: it owns no asset.
 */
class AssetDictionary {
public:
    template <class V> using PathMap = tsl::robin_map<std::filesystem::path, V, PathHash>;
    using NameMap = PathMap<Asset*>;

    AssetDictionary();

    /// Registers the asset under its folder and full path (the first registration of a name
    /// stays). A path without a file name or without a canonical form is refused with a
    /// warning and changes nothing.
    void append(const std::filesystem::path& path, Asset* asset, bool rescan);
    void remove(const std::filesystem::path& path, bool rescan);
    /**
     * Brings the dictionary up to date with the project: cheap (one pointer, one path and one
     * stamp compared) while nothing changed; otherwise re-registers every listed asset.
     */
    void Rebuild(Project* project);
    /// Clears the maps and registers every asset of the project, without the checks above.
    void Reset();
    /// The asset registered under the full path, or null.
    Asset* FindByPath(const std::filesystem::path& path) const;
    /**
     * The listing of a folder: sub-folders, then the registered assets of the folder, then the
     * files whose extension names an asset type, each group sorted by name. Cached per folder
     * until the next effective rebuild; refresh lists the folder again. A folder that cannot be
     * listed shows what was listed before the failure (one warning is logged).
     */
    const std::vector<AssetDictionaryEntry>& Scan(const std::filesystem::path& folder,
                                                  bool refresh);
    const std::vector<AssetDictionaryEntry>& Rescan(const std::filesystem::path& folder) {
        return Scan(folder, true);
    }
    /// Stores the weakly canonical form of the folder as `current` when it differs.
    const std::filesystem::path& SetCurrent(const std::filesystem::path& folder);
    /// SetCurrent with `current` joined with the relative path.
    const std::filesystem::path& EnterFolder(const std::filesystem::path& relative);

    std::filesystem::path root;
    std::filesystem::path current;
    Project* project = nullptr; // not owned
    std::uint32_t stamp = 0;
    std::filesystem::path projectPath;
    bool dirty = true;
    PathMap<NameMap> folders;
    NameMap byPath;
    PathMap<std::vector<AssetDictionaryEntry>> listings;

private:
    void SetRoot(const std::filesystem::path& projectFile);
};

} // namespace Tarn::Studio::IntegrationUI
