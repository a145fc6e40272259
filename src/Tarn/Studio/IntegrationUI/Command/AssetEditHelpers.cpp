/*
 * Registers chosen files, or the files found in a folder tree, as assets of a project. The import
 * functions all end in AddAssetsInOneEntry, which filters the paths and then calls AddAsset for
 * each inside one command batch. AddAsset can also be called directly and so makes its own checks.
 * An asset kind of 0 means not known yet throughout, and it is what brings the enabled expansions
 * into play.
 */
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"

#include <system_error>
#include <utility>

#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandAssetAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxFolderDepth = 8;

// The path as the project would store it, for comparison: joined to the project file's folder
// when relative, then lexically normalised (one separator per run, no "." or "..").
fs::path ComparablePath(const Project& project, const fs::path& path) {
    // Works on the text of the path without asking the disk, so it also serves files that are
    // gone, but two links to one file count as different. For a project file in /work/site,
    // "img/../a.png" becomes "/work/site/a.png".
    fs::path resolved = path;
    if (resolved.is_relative() && !project.path.empty()) {
        resolved = project.path.parent_path() / resolved;
    }
    return resolved.lexically_normal();
}

bool IsListed(const Project& project, const fs::path& path) {
    const fs::path wanted = ComparablePath(project, path);
    for (const Asset* asset : project.assets) {
        if (asset != nullptr && ComparablePath(project, asset->path) == wanted) return true;
    }
    return false;
}

// The built-in asset kind of the path's extension, or 0. A Potree cloud written as a folder is
// imported through its "metadata.json".
std::int32_t AssetKindOf(const fs::path& path) {
    // The name alone is too common to go by, so both data files must lie beside it. This branch
    // returns before the extension table is consulted, so a lone "metadata.json" has kind 0
    // whatever the table holds.
    if (path.filename() == "metadata.json") {
        std::error_code error;
        const fs::path folder = path.parent_path();
        return fs::is_regular_file(folder / "hierarchy.bin", error) &&
                               fs::is_regular_file(folder / "octree.bin", error)
                       ? kAssetPointCloud
                       : 0;
    }
    const auto& table = AssetTypesByExtension();
    auto found = table.find(AssetExtension(path));
    return found == table.end() ? 0 : found->second;
}

bool AnyExpansionEnabled() {
    for (const ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled()) return true;
    }
    return false;
}

// A chosen file of a kind the editor does not import is named, not dropped silently.
void LogNotImportable(const fs::path& path) {
    Logger::Instance().Log(LogLevel::Warning,
                           "AddAsset() -> not a kind of file the editor imports : {}",
                           path.string());
}

// Adds the files that AddAsset may register (not listed yet, of a known kind or offered to an
// expansion) as one history entry; no entry at all when there is none, so that undo never meets
// an entry that changes nothing.
void AddAssetsInOneEntry(Project& project, const std::vector<fs::path>& paths) {
    std::vector<fs::path> candidates;
    // With an expansion enabled, files of unknown kind pass the filter, since only offering them
    // in AddAsset shows whether one is taken.
    const bool expansions = AnyExpansionEnabled();
    for (const fs::path& path : paths) {
        // Compares with the project as it is before the batch, so a path given twice passes both
        // times; the check in AddAsset then meets the first copy already listed.
        if (path.empty() || IsListed(project, path)) continue;
        if (AssetKindOf(path) != 0 || expansions) {
            candidates.push_back(path);
        } else {
            LogNotImportable(path);
        }
    }
    if (candidates.empty()) return;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    for (const fs::path& path : candidates) AddAsset(&project, path, 0);
    manager.EndBatch();
}

void LogWalkError(const char* step, const std::error_code& error, const fs::path& path) {
    Logger::Instance().Log(LogLevel::Warning, "ImportAssetFolderContents() -> {} : {} ({})", step,
                           error.message(), path.string());
}

} // namespace

std::string AssetExtension(const fs::path& path) { return AssetFileExtension(path); }

void AddAsset(Project* project, const fs::path& path, std::int32_t assetKind) {
    if (project == nullptr || path.empty() || IsListed(*project, path)) return;
    // A kind given by the caller is taken as it is: neither the extension nor the expansions are
    // consulted.
    if (assetKind == 0) {
        assetKind = AssetKindOf(path);
        if (assetKind == 0) {
            for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
                Asset* taken = nullptr;
                // Disabled expansions are not asked. Once one takes the file, no asset is created
                // and no command queued here.
                if (expansion != nullptr && expansion->isEnabled() &&
                    expansion->onUnknownAssetFile(path, taken)) {
                    return;
                }
            }
            LogNotImportable(path);
            return;
        }
    }
    Asset* asset = Project::CreateItem<Asset>(project, path.filename().string());
    if (asset == nullptr) return;
    // Kind and path are set before the command is queued, because it runs at once and should
    // insert a complete asset.
    asset->assetType = assetKind;
    asset->SetPath(path, true);
    QueueEdit<CommandAssetAddOrRemove<0>>(true, project, asset);
}

void AddAssetFiles(Project& project, const std::vector<fs::path>& paths) {
    AddAssetsInOneEntry(project, paths);
}

std::vector<fs::path> CollectAssetFolderFiles(const std::string& folder,
                                              const std::set<std::string>* extensions) {
    if (folder.empty()) return {};
    // The set sorts the paths, which makes the result independent of the unspecified order in
    // which a directory is listed.
    std::set<fs::path> files;
    std::vector<std::pair<fs::path, int>> stack{{fs::path(folder), 0}};
    while (!stack.empty()) {
        // Taken out by value, since pop_back destroys the element.
        const auto [current, depth] = std::move(stack.back());
        stack.pop_back();
        std::error_code error;
        fs::directory_iterator entries(current, error);
        if (error) {
            LogWalkError("directory_iterator::directory_iterator", error, current);
            continue;
        }
        // The loop header has no increment. The step is made at the end of the body with an error
        // code, so that a failure is logged instead of thrown; a continue inside the body would
        // visit the same entry forever.
        for (const fs::directory_iterator end; entries != end;) {
            const fs::directory_entry& entry = *entries;
            // Kept apart from the walk's own error: an entry that cannot be examined is logged and
            // the folder goes on.
            std::error_code statusError;
            const bool isFolder = entry.is_directory(statusError);
            if (statusError) {
                LogWalkError("directory_entry::status", statusError, entry.path());
            } else if (isFolder) {
                // The start folder has depth 0, so folders at depth 8 are still read but theirs
                // are not. The limit also ends the walk when a linked folder leads back to one
                // above it.
                if (depth < kMaxFolderDepth) stack.emplace_back(entry.path(), depth + 1);
            } else if (AssetKindOf(entry.path()) != 0 &&
                       (extensions == nullptr ||
                        extensions->count(AssetExtension(entry.path())) != 0)) {
                // The filter is compared with lowered extensions without a dot, so it has to hold
                // "png" and not ".PNG". A Potree folder passes a filter only if that contains
                // "json".
                files.insert(entry.path());
            }
            entries.increment(error);
            // Gives up the rest of this folder only; files already found and folders still on the
            // stack are kept.
            if (error) {
                LogWalkError("directory_iterator::operator++", error, current);
                break;
            }
        }
    }
    return std::vector<fs::path>(files.begin(), files.end());
}

void ImportAssetFolderContents(const std::string& folder, const std::set<std::string>* extensions) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || folder.empty()) return;
    AddAssetsInOneEntry(*project, CollectAssetFolderFiles(folder, extensions));
}

void ImportAssetFiles(int result, const std::vector<std::string>& paths) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (result != 1 || project == nullptr) return;
    AddAssetsInOneEntry(*project, std::vector<fs::path>(paths.begin(), paths.end()));
}

// Confirmation is 2 here but 1 in ImportAssetFiles, so the codes cannot be swapped. The filter is
// always passed on: an empty set imports nothing, whereas a null filter would import every
// built-in kind.
void ImportAssetFolder(int result, const std::string& folder,
                       const std::set<std::string>& extensions) {
    if (result == 2) ImportAssetFolderContents(folder, &extensions);
}

} // namespace Tarn::Studio::IntegrationUI
