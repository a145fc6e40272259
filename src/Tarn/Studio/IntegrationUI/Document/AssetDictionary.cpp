/*
 * Keeps two indexes of a project's assets, one nested by folder and file name and one flat by full
 * path, plus a cache of folder listings that merges what is on disk with what is registered.
 * Rebuild compares the project pointer, its path and the asset structure stamp with the kept
 * values and lets Reset refill the maps through append only when something differs. Scan reads the
 * folder index to tell registered files from addable ones, so the maps must be up to date first.
 * SetRoot also resets the current folder, from which SetCurrent and EnterFolder navigate.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetDictionary.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <system_error>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {
template <class Map> Map MakeMap() {
    Map map(16);
    map.max_load_factor(0.5f);
    return map;
}

// Sorts only the tail that starts at `from`, so Scan can fill one vector group by group without
// disturbing the groups already in place.
void SortByName(std::vector<AssetDictionaryEntry>& entries, std::size_t from) {
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(),
              [](const AssetDictionaryEntry& a, const AssetDictionaryEntry& b) {
                  return a.name.compare(b.name) < 0;
              });
}

// The canonical folder and the file name of an asset path; false (logged for the caller) when
// the path names no file or cannot be made canonical.
bool SplitPath(const fs::path& path, const char* caller, fs::path& folder, fs::path& name) {
    // An empty path and one that ends in a separator, such as "models/", have no file name.
    if (!path.has_filename()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "AssetDictionary::{}() -> should path.has_filename() == true",
                               caller);
        return false;
    }
    std::error_code error;
    // The file itself need not exist: the existing leading part is resolved and the rest is
    // normalized lexically. `folder` is overwritten even on failure, so callers must not use it
    // after a false result.
    folder = fs::weakly_canonical(path, error).parent_path();
    if (error) {
        Logger::Instance().Log(LogLevel::Warning, "AssetDictionary::{}() -> weakly_canonical : {}",
                               caller, error.message());
        return false;
    }
    name = path.filename();
    return true;
}
} // namespace

AssetDictionary::AssetDictionary()
    : folders(MakeMap<PathMap<NameMap>>()), byPath(MakeMap<NameMap>()),
      listings(MakeMap<PathMap<std::vector<AssetDictionaryEntry>>>()) {}

void AssetDictionary::append(const fs::path& path, Asset* asset, bool rescan) {
    fs::path folder;
    fs::path name;
    if (!SplitPath(path, "append", folder, name)) {
        return;
    }
    auto it = folders.find(folder);
    if (it == folders.end()) {
        it = folders.insert({folder, MakeMap<NameMap>()}).first;
    }
    // The iterator's `second` is const in a robin_map; value() gives the mutable map. insert
    // leaves an existing entry alone, here and in `byPath`.
    it.value().insert({name, asset});
    byPath.insert({folder / name, asset});
    if (rescan) {
        Scan(folder, true);
    }
}

void AssetDictionary::remove(const fs::path& path, bool rescan) {
    fs::path folder;
    fs::path name;
    if (!SplitPath(path, "remove", folder, name)) {
        return;
    }
    auto it = folders.find(folder);
    // The erase runs before the emptiness test, so a folder entry goes together with its last
    // name.
    if (it != folders.end() && it.value().erase(name) > 0 && it->second.empty()) {
        folders.erase(it);
    }
    byPath.erase(folder / name);
    if (rescan) {
        Scan(folder, true);
    }
}

// Takes "/work/site" from "/work/site/plan.json"; an unsaved project gets the process's working
// directory. Setting `dirty` makes the next Rebuild refill the maps.
void AssetDictionary::SetRoot(const fs::path& projectFile) {
    if (!projectFile.empty()) {
        root = projectFile.parent_path();
    } else {
        std::error_code error;
        root = fs::current_path(error);
    }
    current = root;
    dirty = true;
}

void AssetDictionary::Rebuild(Project* target) {
    if (target == nullptr) {
        return;
    }
    if (target != project) {
        project = target;
        SetRoot(target->path);
    }
    // Compared apart from the pointer, because the same Project object can get a new path when it
    // is saved elsewhere.
    if (projectPath.compare(target->path) != 0) {
        projectPath = target->path;
        SetRoot(target->path);
    }
    const std::uint32_t assetStamp = target->changes.StructureStamp(typeid(Asset));
    if (assetStamp != stamp) {
        stamp = assetStamp;
        dirty = true;
    }
    if (!dirty) {
        return;
    }
    dirty = false;
    Reset();
}

// Clearing `listings` ends the life of every vector that Scan handed out before. The assets are
// appended without a rescan, so no folder is read from disk until someone asks for its listing.
void AssetDictionary::Reset() {
    folders.clear();
    byPath.clear();
    listings.clear();
    if (project == nullptr) {
        return;
    }
    for (Asset* asset : project->assets) {
        append(asset->path, asset, false);
    }
}

// The key is compared as given, with no canonical form made here. The caller must pass the form
// append stores, canonical folder plus file name, or a registered asset is not found.
Asset* AssetDictionary::FindByPath(const fs::path& path) const {
    auto it = byPath.find(path);
    return it == byPath.end() ? nullptr : it->second;
}

// The result refers into the cache. Inserting another folder's listing may move it, so use or copy
// it before the next Scan, Reset or rebuild.
const std::vector<AssetDictionaryEntry>& AssetDictionary::Scan(const fs::path& folder,
                                                               bool refresh) {
    auto listing = listings.find(folder);
    if (listing != listings.end() && !refresh) {
        return listing->second;
    }
    if (listing == listings.end()) {
        listing = listings.insert({folder, {}}).first;
    }
    std::vector<AssetDictionaryEntry>& entries = listing.value();
    // A refresh lists the folder anew rather than appending a second pass to the first.
    entries.clear();

    tsl::robin_set<fs::path, PathHash> files(16);
    files.max_load_factor(0.5f);
    const std::size_t foldersBegin = entries.size();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const fs::file_status status = it->status(statusError);
        // A dangling symbolic link reports no_such_file_or_directory and is let through as a file
        // name; any other status failure skips just this entry.
        if (statusError && statusError != std::errc::no_such_file_or_directory) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "AssetDictionary::Scan() -> directory_entry::status : {}",
                                   statusError.message());
            continue;
        }
        if (fs::is_directory(status)) {
            entries.push_back({it->path().filename(), nullptr, true});
        } else {
            files.insert(it->path().filename());
        }
    }
    if (error) {
        // A folder that cannot be listed shows what could be listed; the editor goes on.
        Logger::Instance().Log(LogLevel::Warning,
                               "AssetDictionary::Scan() -> directory_iterator : {}",
                               error.message());
    }
    SortByName(entries, foldersBegin);

    const std::size_t assetsBegin = entries.size();
    // Registered names come from the index, not from the disk, so an asset whose file has vanished
    // is still listed. Erasing each from `files` keeps it from appearing again as addable.
    auto registered = folders.find(folder);
    if (registered != folders.end()) {
        for (const auto& [name, asset] : registered->second) {
            entries.push_back({name, asset, false});
            files.erase(name);
        }
    }
    SortByName(entries, assetsBegin);

    const std::size_t filesBegin = entries.size();
    const auto& types = AssetTypesByExtension();
    // With "tex/", "a.glb", "b.glb" and "notes.txt" on disk and only "a.glb" registered, the
    // listing is "tex", "a.glb", "b.glb"; "notes.txt" drops out because "txt" is not in the table.
    for (const fs::path& name : files) {
        if (types.find(AssetFileExtension(name)) != types.end()) {
            entries.push_back({name, nullptr, false});
        }
    }
    SortByName(entries, filesBegin);
    return entries;
}

// A folder that does not exist is accepted, since only its existing part is resolved. If resolving
// fails, the current folder stays as it was.
const fs::path& AssetDictionary::SetCurrent(const fs::path& folder) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(folder, error);
    if (error) {
        Logger::Instance().Log(LogLevel::Warning,
                               "AssetDictionary::SetCurrent() -> weakly_canonical : {}",
                               error.message());
        return current;
    }
    if (canonical.compare(current) != 0) {
        current = canonical;
    }
    return current;
}

// ".." climbs one level, as the canonical form removes it. An absolute argument replaces `current`
// altogether, by the rules of path joining.
const fs::path& AssetDictionary::EnterFolder(const fs::path& relative) {
    return SetCurrent(current / relative);
}

} // namespace Tarn::Studio::IntegrationUI
