/*
 * Keeps a per-kind list window in step with the current project and draws it. Dirty flags drive
 * the data: a changed project or structure stamp rebuilds objects, which in turn makes visible be
 * refiltered, and the panels draw from visible. Changes made while drawing only set flags, so the
 * lists are not rebuilt under a running loop. Lookup and drawing of open editors go through
 * ViewTypeEditorRegistry.
 */
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorBase.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/ViewTypeEditorRegistry.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/TypedCallback.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"
#include "Tarn/Studio/Widgets/FilterField.h"

namespace Tarn::Studio::IntegrationUI {

ViewTypeEditorBase::ViewTypeEditorBase()
    : kind(typeid(void)), filter(std::make_unique<ImGuiTextFilter>("")) {}

// Defined here because the header only forward-declares ImGuiTextFilter, and unique_ptr needs the
// complete type to delete it.
ViewTypeEditorBase::~ViewTypeEditorBase() = default;

bool RegisterViewTypeEditor(ViewTypeEditorBase* editor) {
    return ViewTypeEditorRegistry::Instance().Register(editor);
}

ViewTypeEditorBase* ViewTypeEditorBase::Find(std::type_index kind) {
    return ViewTypeEditorRegistry::Instance().Find(kind);
}

// Only sets the flag; the window appears when RenderAll next reaches the editor.
bool ViewTypeEditorBase::Show(std::type_index kind) {
    ViewTypeEditorBase* editor = Find(kind);
    if (editor == nullptr) return false;
    editor->open = true;
    return true;
}

void ViewTypeEditorBase::RenderAll() { ViewTypeEditorRegistry::Instance().RenderOpen(); }

// The editor's kind must be set before this call, since bind copies it; ViewTypeEditor does so in
// its constructor.
void ViewTypeEditorBase::BindTypedCallbacks(ViewTypeEditorBase& editor) {
    auto* operations = new TypedCallback(); // lives with the editor, until the process ends
    operations->bind(editor.kind);
    editor.comparator = operations->order;
    editor.add = operations->create;
    editor.addData = operations;
    editor.remove = operations->remove;
    editor.removeData = operations;
}

std::string ViewTypeEditorBase::windowTitle() const {
    if (!title.empty()) return title;
    return "Editor - " + TypeRegistry::Instance().GetName(kind);
}

std::string ViewTypeEditorBase::windowLabel() const {
    // The address goes in as a whole 64-bit number, so two editors never share a window.
    char id[64];
    std::snprintf(id, sizeof id, "###view.type.editor.%" PRIuPTR,
                  reinterpret_cast<std::uintptr_t>(this));
    // Dear ImGui derives the window's identity from the ### part, so a changed title still refers
    // to the same window.
    return windowTitle() + id;
}

void ViewTypeEditorBase::rebuildList() {
    objects.clear();
    selected = nullptr;
    // Flags are settled before the null check, so having no project yields an empty list once
    // instead of a rebuild every frame.
    listDirty = false;
    filterDirty = true;
    if (project == nullptr) return;
    // Remembered so that render can tell when the kind's structure changes again: a stamp of 8
    // against a stored 7 triggers a rebuild.
    seenStamp = project->changes.StructureStamp(kind);
    if (const ObjectTypeIndex::ObjectList* list = project->changes.Objects(kind)) {
        for (Statable* statable : *list) {
            // Liveness is tested before the object is used in any way.
            if (statable == nullptr || !ReferenceInfo::IsAlive(statable)) continue;
            Identifiable* object = statable->asIdentifiable();
            // Hidden objects are the removed ones (the remove operation hides them).
            if (object == nullptr || object->isHidden()) continue;
            if (accept != nullptr && !accept(object, acceptData)) continue;
            objects.push_back(object);
        }
    }
    // The stable sort leaves objects that compare equal in the order of the project's index.
    if (comparator != nullptr) std::stable_sort(objects.begin(), objects.end(), comparator);
}

void ViewTypeEditorBase::rebuildVisible() {
    filterDirty = false;
    visible.clear();
    // Text in the filter counts only while its field can be shown; otherwise every object passes.
    const bool filtering = showListPanel && showFilter && filter->IsActive();
    for (Identifiable* object : objects) {
        if (!filtering || filter->PassFilter(object->displayName())) visible.push_back(object);
    }
}

// The order matters: project, list, selection and filter are settled first, so the panels draw
// from current data.
void ViewTypeEditorBase::render() {
    if (!open) return;
    Project* current = DocumentContext::Instance().GetCurrentProject();
    if (current != project) {
        project = current;
        listDirty = true;
        SetFilterText(*filter, "");
    }
    if (project != nullptr && project->changes.StructureStamp(kind) != seenStamp) listDirty = true;
    if (listDirty) rebuildList();
    // IsAlive comes first so that typeInfo is not called on a dead object. The selection is a
    // public field and may also have been set to another kind.
    if (selected != nullptr &&
        (!ReferenceInfo::IsAlive(selected) || selected->typeInfo() != kind)) {
        selected = nullptr;
    }
    if (selected == nullptr && !objects.empty()) selected = objects.front();
    if (filterDirty) rebuildVisible();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The 0.5 pivot centres the window on the viewport. ImGuiCond_Once leaves later moves and
    // resizing by the user alone.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Once, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(960.0f, 600.0f), ImGuiCond_Once);
    const std::string label = windowLabel();
    // The close button clears open, which ends drawing from the next call. End must be called even
    // when Begin returns false for a collapsed window.
    if (ImGui::Begin(label.c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) renderPanels();
    ImGui::End();
}

void ViewTypeEditorBase::renderPanels() {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (showListPanel) {
        // A width of 0 lets the list fill the window when there is no property panel beside it.
        const float width = showPropertyPanel ? 240.0f : 0.0f;
        ImGui::BeginChild("###panel.left", ImVec2(width, 0.0f));
        ImGuiEx::BeginGroupPanel(ImVec2(style.FramePadding.x, style.FramePadding.x));
        const float square = ImGui::GetFrameHeight();
        if (showFilter) {
            const bool withAdd = showAddButton && add != nullptr;
            // Room for the square add button is kept free on the filter's row: a frame height of
            // 20 and a spacing of 8 reserve 28. The new text is applied at the next render.
            if (DrawFilterField(*filter, withAdd ? square + style.ItemSpacing.x : 0.0f))
                filterDirty = true;
            if (withAdd) {
                ImGui::SameLine();
                const int colors = ImGuiEx::PushFlatButtonColors();
                char text[32];
                std::snprintf(text, sizeof text, "%s###button.add", kIconAddNew);
                if (ImGui::Button(text, ImVec2(square, square))) {
                    if (Identifiable* created = add(addData)) selected = created;
                    // Set even when nothing was created; the rebuild waits for the next render.
                    listDirty = true;
                }
                ImGuiEx::PopStyleColors(colors);
            }
        }
        // The click is only noted here. The callback runs after the loop and after the child
        // window is closed.
        Identifiable* removed = nullptr;
        const bool withRemove = showRemoveButtons && remove != nullptr;
        for (std::size_t i = 0; i < visible.size(); ++i) {
            Identifiable* object = visible[i];
            // Row indices keep ids apart when two objects have the same display name.
            ImGui::PushID(static_cast<int>(i));
            const float rowStart = ImGui::GetCursorPosX();
            // The row spans the full width, so overlap must be allowed for the remove button on
            // top of it to receive clicks.
            if (ImGui::Selectable(object->displayName(), object == selected,
                                  ImGuiSelectableFlags_SpanAllColumns |
                                          ImGuiSelectableFlags_AllowItemOverlap)) {
                selected = object;
            }
            if (withRemove && (object->state & Statable::kImmutable) == 0) {
                // Places the button one square in from the end of the row: start 8, free width 224
                // and square 20 give 212.
                ImGui::SameLine(rowStart + ImGui::GetContentRegionAvail().x - square);
                const int colors = ImGuiEx::PushFlatButtonColors();
                char text[32];
                std::snprintf(text, sizeof text, "%s###button.remove", kIconDelete);
                if (ImGui::SmallButton(text)) removed = object;
                ImGuiEx::PopStyleColors(colors);
            }
            ImGui::PopID();
        }
        ImGuiEx::EndGroupPanel();
        ImGui::EndChild();
        if (removed != nullptr) {
            remove(removed, removeData);
            // Cleared before the property panel below, so the removed object is not inspected in
            // this frame.
            if (removed == selected) selected = nullptr;
            listDirty = true;
        }
    }
    if (showPropertyPanel) {
        if (showListPanel) ImGui::SameLine();
        ImGui::BeginChild("###panel.right");
        ImGuiEx::BeginGroupPanel(ImVec2(style.FramePadding.x, style.FramePadding.x));
        if (selected != nullptr) EditableBase::RenderInspector(selected, false);
        ImGuiEx::EndGroupPanel();
        ImGui::EndChild();
    }
}

} // namespace Tarn::Studio::IntegrationUI
