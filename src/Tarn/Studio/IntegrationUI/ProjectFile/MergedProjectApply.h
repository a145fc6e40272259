#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * Brings the open project to a merged version of itself (the document a three-way merge made
 * from it, as the project file stores it) as ONE entry of the history, "Project - Merge", so that
 * one undo returns to the project as it was and the entries before it stay usable: the objects
 * the merged version no longer holds are taken out, those it adds are read and put in, objects
 * that moved change their stage group, stage or layer, objects whose own record differs are read
 * over, and the layers of each stage and the items of each layer take the merged order, each
 * through its command. Objects are matched by UUID; the objects both versions hold stay the same
 * objects, so every earlier command and every view keeps them.
 *
 * A merged version that does not read as a project changes nothing: false with the reason in
 * `error`. The prototypes of annotations are left as they are.
 */
bool ApplyMergedProject(Project& project, const nlohmann::json& merged, std::string& error);

} // namespace Tarn::Studio::IntegrationUI
