/*
 * Finds the assets whose files lie outside the project's folder and words a notice about them.
 * AssetsOutsideProjectFolder tests each live asset with IsInsideFolder, and its result is the
 * input for the description.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetPlacement.h"

#include <system_error>

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

bool IsInsideFolder(const fs::path& file, const fs::path& folder) {
    if (folder.empty() || file.empty()) return false;
    std::error_code error;
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return false;
    const fs::path target = fs::weakly_canonical(fs::absolute(file, error), error);
    if (error) return false;
    // Compares whole path elements. For the folder "/work/site", "/work/site-old/a.png" gives
    // "../site-old/a.png" and counts as outside, where a plain text prefix test would accept it.
    // The folder itself gives "." and is not inside either.
    const fs::path relative = target.lexically_relative(base);
    if (relative.empty() || relative == ".") return false;
    const auto first = relative.begin();
    return first != relative.end() && *first != "..";
}

std::vector<Asset*> AssetsOutsideProjectFolder(const Project& project) {
    std::vector<Asset*> outside;
    if (project.path.empty()) return outside;
    const fs::path folder = project.path.parent_path();
    for (Asset* asset : project.assets) {
        // Null and dead entries are skipped before the path is read.
        if (asset == nullptr || !ReferenceInfo::IsAlive(asset)) continue;
        if (!IsInsideFolder(asset->path, folder)) outside.push_back(asset);
    }
    return outside;
}

std::string DescribeAssetsOutsideProjectFolder(const std::vector<Asset*>& assets) {
    if (assets.empty()) return {};
    std::string text =
            assets.size() == 1 ? "1 asset lies" : std::to_string(assets.size()) + " assets lie";
    text += " outside the project folder and will not travel with the project (download list, upload): ";
    constexpr std::size_t kNamed = 5;
    // Seven assets give five names followed by "and 2 more".
    for (std::size_t i = 0; i < assets.size() && i < kNamed; ++i) {
        if (i > 0) text += ", ";
        text += assets[i]->path.filename().string();
    }
    if (assets.size() > kNamed) text += " and " + std::to_string(assets.size() - kNamed) + " more";
    return text;
}

} // namespace Tarn::Studio::IntegrationUI
