#pragma once

#include "Tarn/Studio/IntegrationUI/Document/AssetCompanionFiles.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Copy Assets Into The Project Folder": asked when files from outside the current project's
 * folder are imported, since only files beside the project travel with it (its download list,
 * upload and download). Copy (result 2) copies them beside the project, each with the files it
 * names (a model's textures, buffers and material files, in their places relative to it), and
 * imports the copies; Keep (result 3) imports them where they are; Cancel (result 1) imports
 * nothing. The box lists the files with what they name, and says what cannot go along.
 */
class ConfirmBoxCopyAssets : public ConfirmBoxDelegatorBase {
public:
    static constexpr int kCopy = Confirmed;
    static constexpr int kKeep = Failed;
    using Import = std::function<void(const std::vector<std::filesystem::path>&)>;

    void onRender() override;
    void resolveButtons(int* result, bool confirmPressed, bool cancelPressed) override;
    const char* title() override;

    /// The button pressed in this frame (0 none).
    int choice = 0;
    /// Every file to import, in order; `outside` marks those outside the project's folder.
    std::vector<std::filesystem::path> files;
    std::vector<bool> outside;
    /// Where a copied file goes, relative to the project's folder (one entry per file).
    std::vector<std::filesystem::path> destinations;
    /// The files each file names (AssetCompanionFiles), for those outside the folder.
    std::vector<std::vector<AssetCompanion>> companions;
    /// Imports the final list (copies in place of the originals after Copy).
    Import import;
};

/**
 * Imports files into the current project through `import`. When some lie outside the project's
 * folder (and the project has a file), ConfirmBoxCopyAssets asks first. Copies keep the layout
 * below `base` under the base folder's name (a folder import); without a base a file is copied
 * by its name alone.
 */
void ImportAssetsOfferingCopy(std::vector<std::filesystem::path> files,
                              ConfirmBoxCopyAssets::Import import,
                              const std::filesystem::path& base = {});

/// The usual end of an import: the files become assets of the current project (one file as a
/// single "Asset - Add", several as one history entry).
void AddAssetFilesToCurrentProject(const std::vector<std::filesystem::path>& files);

/// What the box's answer does (also for tests).
void OnCopyAssetsClosed(int result);

/**
 * Copies the file to the relative path inside the folder, creating folders as needed. A file
 * already there with the same content is used as it is; a different one keeps its place and the
 * copy takes the next free name ("model (2).glb"). Returns the copy's path, or empty (logged as
 * "CopyAssetBesideProject() -> {}") when it cannot be made.
 */
std::filesystem::path CopyAssetBesideProject(const std::filesystem::path& file,
                                             const std::filesystem::path& folder,
                                             const std::filesystem::path& relative);

/**
 * Copies the file with the files it names (those found, whose names stay below its folder) to
 * the relative path inside the folder, each companion in its place relative to the copy. The
 * file takes a free name as CopyAssetBesideProject gives; when a different file already stands
 * where a companion goes, the whole set goes into a new folder named after the file ("house",
 * "house (2)", ...) beside that place instead. Returns the copy of the file, or empty when it
 * cannot be made; `leftBehind` gets the companions that were not copied, with the reason.
 */
std::filesystem::path CopyAssetWithCompanions(const std::filesystem::path& file,
                                              const std::vector<AssetCompanion>& companions,
                                              const std::filesystem::path& folder,
                                              const std::filesystem::path& relative,
                                              std::vector<std::string>& leftBehind);

/// Why a companion cannot go along with its file ("not found", "outside the model's folder"),
/// or empty when it can.
std::string CompanionLeftBehindReason(const AssetCompanion& companion);

} // namespace Tarn::Studio::IntegrationUI
