/*
 * Draws one table per object kind and keeps its rows cached between frames. In a frame, render
 * draws the filter, refreshRows compares the project's stamps with the cached ones and rebuilds or
 * patches the rows, countSelected updates the header summary, navigate handles the arrow keys, and
 * only then is the table drawn. The view state carries requests between these steps as flags,
 * which are answered after the drawing. The order matters because the later steps use the row
 * pointers that refreshRows has just brought up to date.
 */
#include "Tarn/Studio/IntegrationUI/Editable/DataTableContext.h"

#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Document/ChangeTable.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTables.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <cstdio>
#include <typeinfo>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The two overloads let the generic render pick the table function by the type of its row vector.
void DrawTable(const char* id, std::vector<POIItem*>& rows, TableViewState& view,
               const TableRowChanges& changes) {
    RenderPOITable(id, rows.data(), rows.size(), view, changes, true);
}

void DrawTable(const char* id, std::vector<GraphNodeItem*>& rows, TableViewState& view,
               const TableRowChanges& changes) {
    RenderGraphNodeTable(id, rows.data(), rows.size(), view, changes, true);
}

} // namespace

// Also run by the constructor. Clearing the filter and the rows drops the raw pointers to stages
// and objects, which must not outlive their project.
template <class T> void DataTableContext<T>::reset() {
    filter = DataTableFilter<T>{};
    view = TableViewState{};
    // Stamps of a project whose kinds were never marked are 0 like the caches: the first frame
    // after a reset always builds the rows.
    rebuild = true;
    rows.clear();
    kindHash = 0;
    changeHash = 0;
    changeCounter = 0;
    selectionHash = 0;
    listedCount = 0;
    contentLog = 0;
    mOrder = {};
    mEdited.clear();
    mMoved.clear();
}

template <> bool DataTableContext<POIItem>::renderFilter() {
    bool changed = false;
    filter.render(changed);
    return changed;
}

template <> bool DataTableContext<GraphNodeItem>::renderFilter() {
    bool changed = ImGui::Checkbox(Localize("Warnings"), &filter.warningsOnly);
    // The |= form draws each control even after an earlier one changed; a short-circuiting ||
    // would skip the rest for that frame.
    changed |= ImGuiEx::InputText(Localize("Name"), &filter.name);
    const ObjectFilter selectable = [](const Identifiable*, const Identifiable* candidate) {
        return IsSelectableObject(candidate);
    };
    changed |= StageCombo(Localize("Stage"), filter.stage, &filter.stage, selectable, "*");
    // The combo counts from 0 while the filter uses -1 for any, so values shift by one: -1 is
    // shown as 0, and a pick of 3 is stored as 2.
    int shown = filter.transitType + 1;
    if (EnumComboMixed(EnumTable::TransitType, LocalizedLabel("Transit Type"), &shown, "*")) {
        filter.transitType = shown - 1;
        changed = true;
    }
    return changed;
}

template <class T> bool DataTableContext<T>::refreshRows(Project& project) {
    const ChangeTable& changes = project.changes;
    std::uint32_t kinds = changes.StructureStamp(typeid(Stage));
    kinds = ChangeTable::Combine(kinds, changes.StructureStamp(typeid(Layer)));
    kinds = ChangeTable::Combine(kinds, changes.StructureStamp(typeid(T)));
    const std::uint32_t content = changes.ContentStamp(typeid(T));
    // Cleared each frame, so that a frame without changes asks the table for no reordering.
    mOrder = {};
    if (content == changeHash && kinds == kindHash && !rebuild) return false;
    const ObjectTypeIndex::ObjectList* objects = changes.Objects(typeid(T));
    const std::size_t listed = objects != nullptr ? objects->size() : 0;
    // Only the contents of the listed objects changed (an edited cell): no object came, went or
    // was hidden or shown (those change the structure stamps or the list), and without a filter
    // the rows are the same objects. They stay in their order, so that sorting them again
    // touches only the edited ones.
    const bool sameRows =
            kinds == kindHash && !rebuild && !filter.active() && listed == listedCount;
    changeHash = content;
    kindHash = kinds;
    rebuild = false;
    listedCount = listed;
    if (sameRows) {
        mEdited.clear();
        if (changes.ContentMarksSince(typeid(T), contentLog, mEdited)) {
            mMoved.clear();
            for (const Statable* edited : mEdited) mMoved.push_back(static_cast<const T*>(edited));
            // Points into mMoved, so that vector must stay untouched until the table has been
            // drawn in this frame.
            mOrder.moved = mMoved.data();
            mOrder.movedCount = mMoved.size();
        } else {
            // The log could not supply the changes, so the whole order has to be checked.
            mOrder.sortAll = true;
        }
        // The same objects in the rows: the selected count stays as it was.
        return false;
    }
    mOrder.sortAll = true;
    // The rows built below already reflect all marks up to now, so later frames read the log from
    // this point.
    contentLog = changes.ContentMarkCount();
    rows.clear();
    if (objects != nullptr) {
        const bool filtered = filter.active();
        for (Statable* object : *objects) {
            auto* item = static_cast<T*>(object);
            if (!IsAliveAndVisible(item)) continue;
            if (filtered && !filter.accepts(*item)) continue;
            rows.push_back(item);
        }
    }
    return true;
}

template <class T> void DataTableContext<T>::countSelected(Project& project) {
    const Selection& selection = project.selection;
    std::size_t selected = 0;
    if (!selection.selected.empty()) {
        for (T* row : rows) selected += selection.selected.contains(row) ? 1 : 0;
    }
    // None is tested first, so an empty table, where 0 equals 0, counts as none and not as all. A
    // partial selection sets neither bit.
    const std::uint32_t summary = selected == 0             ? TableViewState::kSummaryNone
                                  : selected == rows.size() ? TableViewState::kSummaryAll
                                                            : 0u;
    view.flags = (view.flags & ~TableViewState::kSummaryMask) | summary;
}

template <class T> void DataTableContext<T>::navigate(Project& project) {
    // While ImGui wants the keyboard, for instance when typing in a filter field, the arrow keys
    // must not move the selection.
    if (rows.empty() || ImGui::GetIO().WantCaptureKeyboard) return;
    int delta = 0;
    if (ImGuiEx::IsKeyPressedNav(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) {
        delta = -1;
    } else if (ImGuiEx::IsKeyPressedNav(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) {
        delta = 1;
    } else {
        return;
    }
    Selection& selection = project.selection;
    const int count = int(rows.size());
    int target = 0;
    if (!selection.selected.empty()) {
        int found = -1;
        for (int i = 0; i < count; ++i) {
            if (rows[std::size_t(i)] == selection.primary) {
                found = i;
                break;
            }
        }
        // Adding count keeps the sum from going negative, so the ends wrap: with 5 rows, up from
        // row 0 gives (0 - 1 + 5) % 5 = 4 and down from row 4 gives 0. A primary object that is
        // not among the rows leaves the target at row 0.
        if (found >= 0) target = (found + delta + count) % count;
    } else {
        target = delta < 0 ? 0 : count - 1;
    }
    if (ImGui::GetIO().KeyCtrl) {
        selection.Toggle(rows[std::size_t(target)]);
    } else {
        selection.Select(rows[std::size_t(target)]);
    }
    view.flags |= TableViewState::kRequestScroll;
}

template <class T> void DataTableContext<T>::render(TypeBase* object) {
    auto* project = dynamic_cast<Project*>(object);
    if (project == nullptr) return;
    if (ImGui::CollapsingHeader(Localize("Filter"), ImGuiTreeNodeFlags_DefaultOpen)) {
        bool compact = view.compact != 0;
        if (ImGui::Checkbox(Localize("Comprehensive"), &compact)) view.compact = compact ? 1 : 0;
        // Accumulates into rebuild, so a request already pending from reset survives a frame in
        // which no control changed.
        rebuild |= renderFilter();
    }
    const bool rebuilt = refreshRows(*project);
    // The selection is recounted when the rows or the selection changed: an edit that left the
    // same objects in the rows (or a change of another kind) selects and deselects no row.
    Selection& selection = project->selection;
    if (rebuilt || selection.hash != selectionHash) {
        changeCounter = selection.revision;
        selectionHash = selection.hash;
        countSelected(*project);
    }
    navigate(*project);

    char label[160];
    // ImGui takes the ID from the part starting at ###, so the header keeps its open state when
    // the row count in the label changes.
    std::snprintf(label, sizeof label, "%s (%d)###table.header", Localize("Table"),
                  int(rows.size()));
    if (ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::BeginChild("###table.scroll", ImVec2(0.0f, 0.0f), false,
                          ImGuiWindowFlags_NoNavInputs);
        std::snprintf(label, sizeof label, "###table.%llu",
                      static_cast<unsigned long long>(typeid(T).hash_code()));
        DrawTable(label, rows, view, mOrder);
        // Requests are handled once the table is drawn, as the scroll rectangle is read from the
        // view it was given. While the header is collapsed this block does not run, so a scroll
        // asked for by navigate waits until the table is shown again.
        const std::uint32_t requests = view.flags;
        if ((requests & TableViewState::kRequestClear) != 0) {
            selection.Reset();
        } else if ((requests & TableViewState::kRequestSelectAll) != 0) {
            selection.Reset();
            // AddMany needs an array of base pointers, so each row pointer is converted into a
            // copy.
            std::vector<Identifiable*> objects(rows.begin(), rows.end());
            selection.AddMany(objects.data(), objects.size());
        }
        if ((requests & TableViewState::kRequestScroll) != 0) {
            ImGuiEx::ScrollToRect(ImVec2(view.scrollRect[0], view.scrollRect[1]),
                                  ImVec2(view.scrollRect[2], view.scrollRect[3]));
        }
        // Without this the same request would be carried out again in the next frame.
        view.flags &= ~TableViewState::kRequestMask;
        ImGui::EndChild();
    }
}

// The member templates are defined in this source file, so each kind must be instantiated here. A
// further kind also needs its own filter, renderFilter specialisation and DrawTable overload.
template class DataTableContext<POIItem>;
template class DataTableContext<GraphNodeItem>;

} // namespace Tarn::Studio::IntegrationUI
