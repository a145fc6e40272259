/*
 * Draws a list of categories as menu items and applies the picked one's code to the current
 * project's selection.
 */
#include "Tarn/Studio/IntegrationUI/Menus/CategoryMenuItems.h"

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/Command/ApplyCategory.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

const CategoryMenuEntry* CategoryMenuItems(const CategoryMenuEntry* entries, std::size_t count) {
    const CategoryMenuEntry* picked = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        // The index as ID keeps entries with equal texts apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(entries[i].text.c_str())) picked = &entries[i];
        ImGui::PopID();
    }
    // The category is applied after the loop, once the whole menu is drawn. Without a current
    // project nothing changes, but the pick is still returned.
    if (picked != nullptr) {
        if (Project* project = DocumentContext::Instance().GetCurrentProject()) {
            ApplyCategory(project->selection.selectedList, picked->code);
        }
    }
    return picked;
}

} // namespace Tarn::Studio::IntegrationUI
