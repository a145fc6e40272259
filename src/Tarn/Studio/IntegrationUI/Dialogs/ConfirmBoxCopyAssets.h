#pragma once

#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Copy Assets Into The Project Folder": asked when files from outside the current project's
 * folder are imported, since only files beside the project travel with it (its download list,
 * upload and download). Copy (result 2) copies them beside the project and imports the copies;
 * Keep (result 3) imports them where they are; Cancel (result 1) imports nothing.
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

} // namespace Tarn::Studio::IntegrationUI
