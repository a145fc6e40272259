/*
 * Keeps a process-wide map from document type to editor window and draws the visible ones.
 * Constructing an editor registers it; Show only raises its flag, and RenderAll draws it on the
 * next pass. Each window lists the project's live objects of its type and hands the picked one to
 * the inspector of that object's own factory.
 */
#include "Tarn/Studio/IntegrationUI/Editable/ViewTypeEditorBase.h"

#include <imgui.h>
#include <tsl/robin_map.h>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Editable/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using EditorMap = tsl::robin_map<std::type_index, ViewTypeEditorBase*>;

// Built on first use, so an editor constructed during static initialisation can already register.
EditorMap& Editors() {
    static EditorMap* editors = [] {
        auto* map = new EditorMap(16); // lives until the process ends
        map->max_load_factor(0.5f);
        return map;
    }();
    return *editors;
}

} // namespace

ViewTypeEditorBase::ViewTypeEditorBase(std::type_index type)
    : mType(type), mTitle("Editor - " + TypeRegistry::Instance().GetName(type)) {
    // The map stores the bare pointer and nothing here removes it, so an editor must outlive every
    // later lookup. emplace keeps an existing entry: the first editor of a type stays the
    // registered one.
    Editors().emplace(type, this);
}

ViewTypeEditorBase* ViewTypeEditorBase::Find(std::type_index type) {
    const auto found = Editors().find(type);
    return found != Editors().end() ? found->second : nullptr;
}

bool ViewTypeEditorBase::Show(std::type_index type) {
    ViewTypeEditorBase* editor = Find(type);
    if (editor == nullptr) {
        return false;
    }
    editor->visible = true;
    return true;
}

void ViewTypeEditorBase::RenderAll() {
    // No editor may be constructed while this loop runs, since an insertion can invalidate the
    // map's iterators.
    for (const auto& [type, editor] : Editors()) {
        if (editor->visible) {
            editor->render();
        }
    }
}

void ViewTypeEditorBase::render() {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    // Checked before anything reads the object, and ahead of Begin, so a collapsed window lets go
    // of a deleted or hidden object too.
    if (current != nullptr && !IsAliveAndVisible(current)) {
        current = nullptr;
    }
    ImGui::SetNextWindowSize(ImVec2(480.0f, 560.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin(mTitle.c_str(), &visible)) {
        // ImGui requires End even when Begin returns false; the same goes for EndChild below.
        ImGui::End();
        return;
    }
    const ObjectTypeIndex::ObjectList* objects =
            project != nullptr ? project->changes.Objects(mType) : nullptr;
    if (ImGui::BeginChild("##list", ImVec2(0.0f, ImGui::GetTextLineHeightWithSpacing() * 6.0f),
                          true)) {
        if (objects != nullptr) {
            for (Statable* object : *objects) {
                Identifiable* identifiable = object->asIdentifiable();
                if (identifiable == nullptr || !IsAliveAndVisible(identifiable)) continue;
                // Objects may share a display name, so the address is the ID.
                ImGui::PushID(identifiable);
                if (ImGui::Selectable(identifiable->displayName(), identifiable == current)) {
                    current = identifiable;
                }
                ImGui::PopID();
            }
        }
    }
    ImGui::EndChild();
    // Taken after the list, so a fresh pick shows its inspector in the same frame.
    TypeFactoryBase* factory = current != nullptr ? current->typeFactory() : nullptr;
    if (EditableBase* inspector = factory != nullptr ? factory->editable() : nullptr) {
        inspector->render(current, false);
    }
    ImGui::End();
}

} // namespace Tarn::Studio::IntegrationUI
