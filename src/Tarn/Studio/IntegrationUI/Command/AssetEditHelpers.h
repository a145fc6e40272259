#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Project;

// The asset edit helpers: files registered as assets of a project, one "Asset - Add" each.
// Main thread only.

/// The extension of the path without its dot, ASCII letters lowered ("PNG" -> "png").
std::string AssetExtension(const std::filesystem::path& path);

/**
 * Registers the file as an asset of the project and records "Asset - Add", run at once.
 * `assetKind` 0 takes the kind from the extension; a file of no built-in kind is offered to the
 * enabled expansions (the first that takes it ends the call) and is otherwise ignored. A path
 * the project already lists (the same file after normalisation) changes nothing.
 */
void AddAsset(Project* project, const std::filesystem::path& path, std::int32_t assetKind);

/**
 * Registers the files that AddAsset takes (not listed yet, of a known kind or offered to an
 * enabled expansion) as one history entry; nothing is recorded when it takes none.
 */
void AddAssetFiles(Project& project, const std::vector<std::filesystem::path>& paths);

/**
 * The files of a folder tree (the folder and at most eight levels below it) that a folder import
 * takes, in path order: files of a built-in asset kind and, with a filter, only those whose
 * extension it lists. Folders that cannot be read are logged and skipped.
 */
std::vector<std::filesystem::path>
CollectAssetFolderFiles(const std::string& folder,
                        const std::set<std::string>* extensions = nullptr);

/**
 * Registers the files of a folder tree (the folder and at most eight levels below it) into the
 * current project, in path order, as one history entry. Only files of a built-in asset kind are
 * taken and, with a filter, only those whose extension it lists. Folders that cannot be read are
 * logged and skipped; nothing is added before the walk is complete.
 */
void ImportAssetFolderContents(const std::string& folder,
                               const std::set<std::string>* extensions = nullptr);

/// The end of the multi-file "Import Asset" dialog: with result 1 (confirmed) every path is
/// added to the current project, in dialog order, as one history entry; otherwise nothing.
void ImportAssetFiles(int result, const std::vector<std::string>& paths);

/// The end of the "Import Asset(s)" kind chooser: with result 2 (confirmed) the folder is
/// imported with the ticked extensions; otherwise nothing.
void ImportAssetFolder(int result, const std::string& folder,
                       const std::set<std::string>& extensions);

} // namespace Tarn::Studio::IntegrationUI
