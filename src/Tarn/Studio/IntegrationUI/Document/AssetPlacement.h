#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Project;

// Where a project's asset files lie: only files in the project's folder (or below it) travel with
// the project, in its download list and through upload and download.

/// Whether the file lies in the folder or below it, both made canonical as far as they exist
/// (so "..", "." and symbolic links do not mislead). False for an empty folder.
bool IsInsideFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

/// The project's listed assets whose files lie outside the project's folder, in list order;
/// none while the project has no file.
std::vector<Asset*> AssetsOutsideProjectFolder(const Project& project);

/// Names such assets for the author: the count, what it means and the file names (at most five,
/// then "and N more").
std::string DescribeAssetsOutsideProjectFolder(const std::vector<Asset*>& assets);

} // namespace Tarn::Studio::IntegrationUI
