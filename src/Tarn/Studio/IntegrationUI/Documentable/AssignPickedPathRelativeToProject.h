#pragma once

#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * The text a file field stores for a picked file: without a project file, the picked path as it
 * is; else the path relative to the project file's folder (both made absolute and canonical as
 * far as they exist, ".." steps for files outside the folder; empty when there is no relative
 * form). UTF-8.
 */
std::string PathRelativeToProject(const std::filesystem::path& picked,
                                  const std::filesystem::path& projectFile);

/// The file-dialog callback of file fields: on Okay, stores the first picked path relative to the
/// current project's file in the target; otherwise leaves it unchanged.
void AssignPickedPathRelativeToProject(std::string* target, NFD::FileBrowser::Result result,
                                       const std::vector<const char*>& paths);

} // namespace Tarn::Studio::IntegrationUI
