/*
 * Turns a path picked in a file dialog into the text a file field stores, relative to the current
 * project's folder where there is one.
 */
#include "Tarn/Studio/IntegrationUI/Documentable/AssignPickedPathRelativeToProject.h"

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

std::string PathRelativeToProject(const std::filesystem::path& picked,
                                  const std::filesystem::path& projectFile) {
    const std::filesystem::path folder = projectFile.parent_path();
    // A bare file name has no parent folder, so it is treated like a missing project file.
    if (projectFile.empty() || folder.empty()) return picked.string();
    std::error_code ec;
    // The `error_code` form reports failure without throwing. For project /work/p/a.proj, picking
    // /work/img/b.png gives ../img/b.png, absent symbolic links.
    const std::filesystem::path relative = std::filesystem::relative(picked, folder, ec);
    return ec ? std::string() : relative.string();
}

void AssignPickedPathRelativeToProject(std::string* target, NFD::FileBrowser::Result result,
                                       const std::vector<const char*>& paths) {
    if (!target || result != NFD::FileBrowser::Okay || paths.empty() || !paths.front()) return;
    const Project* project = DocumentContext::Instance().GetCurrentProject();
    *target = PathRelativeToProject(std::filesystem::path(paths.front()),
                                    project ? project->path : std::filesystem::path());
}

} // namespace Tarn::Studio::IntegrationUI
