/*
 * Shows one kind of project object at a time as a table, chosen in a combo. Each frame
 * RenderTableWindow first adopts the current project and then renders; a changed project only
 * marks the list as due, and the next render rebuilds it from the type registry. The table
 * contexts belong to the registry's factories and are merely borrowed.
 */
#include "Tarn/Studio/IntegrationUI/Editable/TableWindow.h"

#include <algorithm>

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTableContextBase.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

void RenderContext(DataTableContextBase* context, Project* project) {
    if (context != nullptr) context->render(project);
}

void ResetContext(DataTableContextBase* context) {
    if (context != nullptr) context->reset();
}

} // namespace

TableWindowState& TableWindowState::Instance() {
    static TableWindowState* state = new TableWindowState(); // lives until the process ends
    return *state;
}

void TableWindowState::adopt(Project* newProject) {
    if (newProject == project) return;
    // The contexts are reached through the entries, so they must be reset before the list is
    // cleared. A null project passes through here too, after which render draws nothing.
    for (Entry& entry : entries) ResetContext(entry.context);
    entries.clear();
    index = -1;
    rebuildDue = true;
    project = newProject;
}

void TableWindowState::rebuild() {
    entries.clear();
    const TypeRegistry& registry = TypeRegistry::Instance();
    for (const auto& [type, factory] : registry.Factories()) {
        // Types without a factory or without a table context are left out of the combo.
        DataTableContextBase* context = factory != nullptr ? factory->dataTableContext() : nullptr;
        if (context != nullptr) entries.push_back({registry.GetName(type), context});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.kind < b.kind; });
    // The index is a position in the sorted list, so it is set only after sorting.
    index = entries.empty() ? -1 : 0;
    rebuildDue = false;
}

void TableWindowState::render() {
    if (project == nullptr) return;
    if (rebuildDue) rebuild();
    // The atlas may hold a single font. The pointer is kept so that the push and the pop depend on
    // the same test.
    ImFont* second =
            ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : nullptr;
    if (second != nullptr) ImGui::PushFont(second);
    ImGui::SetNextItemWidth(-1.0f);
    const char* preview = index >= 0 ? entries[static_cast<std::size_t>(index)].kind.c_str()
                                     : Localize("(none available)");
    if (ImGui::BeginCombo("###combo.type", preview)) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (ImGui::Selectable(entries[i].kind.c_str(), static_cast<int>(i) == index))
                index = static_cast<int>(i);
        }
        ImGui::EndCombo();
    }
    // Runs after the combo, so a newly chosen kind is drawn in the same frame.
    if (index >= 0) RenderContext(entries[static_cast<std::size_t>(index)].context, project);
    if (second != nullptr) ImGui::PopFont();
}

void RenderTableWindow() {
    TableWindowState& state = TableWindowState::Instance();
    state.adopt(DocumentContext::Instance().GetCurrentProject());
    state.render();
}

} // namespace Tarn::Studio::IntegrationUI
