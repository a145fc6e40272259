/*
 * Draws the sortable tables of graph nodes and POIs and keeps their rows in order.
 * RenderGraphNodeTable and RenderPOITable each hand a column list, a comparison and a row callback
 * to RenderTable, which reorders the caller's pointer array in place and then draws the rows the
 * clipper asks for. Cells write edits through EditField and CommitField, and clicks go to the
 * selection of the object's project. A column's position in the list, its case number in the
 * comparison and its place in the row function must agree; change all three together.
 */
#include "Tarn/Studio/IntegrationUI/Editable/SortNearlySorted.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTables.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryCatalog.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/TableViewState.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/FieldEdit.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr const char* kPOIEdit = "POI - Edit";
constexpr const char* kNodeEdit = "Graph Node - Edit";

/// The stage of an item's layer; null without layer.
Stage* StageOf(const Item* item) {
    // The stage is handed out even when it is hidden. Sorting uses this, while the displayed text
    // comes from StageText, which shows "-" for hidden ones.
    const Layer* layer = item->GetParent();
    return layer != nullptr ? layer->stage : nullptr;
}

/// -1, 0 or 1 for a below, equal to or above b.
template <class V> int Order(const V& a, const V& b) { return a < b ? -1 : (b < a ? 1 : 0); }

/// Objects by id, null first.
int OrderById(const Identifiable* a, const Identifiable* b) {
    // Equal pointers include two nulls, so at most one side is null in the checks below and GetId
    // is reached only with two objects.
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    return Order(a->GetId(), b->GetId());
}

/// Walks the keys with the column's three-way order.
template <class T, class ColumnOrder>
bool CompareByKeys(const TableSortKey* keys, const T* a, const T* b, ColumnOrder&& order) {
    // A later key counts only while the earlier ones tie. With keys {3, 2} and {1, 1}, a node of 4
    // edges comes before one of 2, because Order gives 1 and direction 2 accepts results above
    // zero; two nodes of 4 edges each are then ordered by ascending id.
    for (int i = 0; i < kMaxTableSortKeys; ++i) {
        if (keys[i].column == 0) return false;
        const int result = order(keys[i].column, a, b);
        // Descending order flips the test on the result rather than negating the final answer. A
        // tie never returns true in either direction, which keeps the order strict as sorting
        // requires.
        if (result != 0) return keys[i].direction == 2 ? result > 0 : result < 0;
    }
    return false;
}

/// "-" for a missing or hidden geometry, else its display name.
const char* GeometryText(const GeometryItem* geometry) {
    return geometry == nullptr || geometry->isHidden() ? "-" : geometry->displayName();
}

/// The display name of the stage of the item's layer while both are shown, else "-".
const char* StageText(const Item* item) {
    const Layer* layer = item->GetParent();
    if (layer == nullptr || (layer->state & Statable::kHidden) != 0) return "-";
    const Stage* stage = layer->stage;
    if (stage == nullptr || (stage->state & Statable::kHidden) != 0) return "-";
    return stage->displayName();
}

/// The last cell drawn becomes the scroll rectangle when the object is the last-touched one.
void RememberScrollRect(TableViewState& view, const Identifiable* object) {
    // ImGui's item rectangle is that of the item submitted last, so this has to be called right
    // after the row's last cell and before anything else is drawn.
    const Project* project = object->GetOwner();
    if (project == nullptr || project->selection.primary != object) return;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    view.scrollRect[0] = min.x;
    view.scrollRect[1] = min.y;
    view.scrollRect[2] = max.x;
    view.scrollRect[3] = max.y;
}

/// A combo over the raw keys of a table; a pick that changes the value is written.
template <class Object> void RawKeyCombo(const char* id, EnumTable table, Object* object,
                                         std::int32_t* field, std::uint32_t changeFlag,
                                         const char* key) {
    int count = 0;
    const char* const* keys = EnumTableKeys(table, &count);
    // A value outside the table gives an empty preview instead of an out-of-range read. The list
    // still opens, so such a value can be replaced by a pick.
    const char* preview = *field >= 0 && *field < count ? keys[*field] : "";
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 0.0001f);
    if (!ImGui::BeginCombo(id, preview)) return;
    for (int i = 0; i < count; ++i) {
        // Picking the entry that is already set is ignored, so it leaves no edit behind.
        if (ImGui::Selectable(keys[i], *field == i) && *field != i) {
            EditField(object, field, std::int32_t(i), changeFlag, key);
        }
    }
    // ImGui wants EndCombo only after a BeginCombo that returned true, hence the early return
    // above.
    ImGui::EndCombo();
}

const char* RawKey(EnumTable table, std::int32_t value) {
    int count = 0;
    const char* const* keys = EnumTableKeys(table, &count);
    return value >= 0 && value < count ? keys[value] : "";
}

/// The primary-locale text of a label as a full-width input; an edit is one history entry.
void LabelCell(const char* id, POIItem* poi, LocaleString* label, std::uint32_t changeFlag) {
    // Without a usable primary locale there is no text to edit, so an empty box fills the cell and
    // nothing is committed.
    const int locale = LocaleConfig::Current().primary;
    if (locale < 0 || locale >= LocaleString::kCount) {
        ImGuiEx::TextBox("");
        return;
    }
    // The input works on a copy, so the label still holds its old text when CommitField receives
    // the new value.
    std::string text = label->texts[std::size_t(locale)];
    ImGui::SetNextItemWidth(-FLT_MIN);
    const bool edited = ImGuiEx::InputText(id, &text);
    LocaleString next;
    if (edited) {
        // The whole label is copied before one text is replaced, so the texts of the other locales
        // survive the edit. Without an edit, next stays default-constructed and must not be taken
        // as a value; the edited flag tells the two cases apart.
        next = *label;
        next.texts[std::size_t(locale)] = std::move(text);
    }
    CommitField(poi, label, next, edited, changeFlag, kPOIEdit);
}

/// The sort keys of the current table; false when it has none.
bool ReadSortKeys(TableSortKey* keys) {
    const ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (specs == nullptr) return false;
    // Unused keys are reset to column 0, which is where CompareByKeys stops. With two sorted
    // columns, keys 0 and 1 are filled and the walk ends at key 2.
    std::fill(keys, keys + kMaxTableSortKeys, TableSortKey{});
    // Sort columns beyond the size of the key array are dropped; the array must have room for
    // kMaxTableSortKeys entries.
    const int count = std::min(specs->SpecsCount, kMaxTableSortKeys);
    for (int i = 0; i < count; ++i) {
        // ImGui counts columns from 0. The "Row" column at 0 is set up as not sortable, so a real
        // sort key is not mistaken for the end marker.
        keys[i].column = specs->Specs[i].ColumnIndex;
        keys[i].direction = specs->Specs[i].SortDirection == ImGuiSortDirection_Descending ? 2 : 1;
    }
    return true;
}

/// The sort keys of the current table when its sort order changed (or forced); false else.
bool TakeSortKeys(bool force, TableSortKey* keys) {
    ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (specs == nullptr || (!specs->SpecsDirty && !force)) return false;
    // ImGui raises this flag on a change of sort order and leaves clearing it to the caller. Left
    // set, it would cause a full sort on every frame.
    specs->SpecsDirty = false;
    return ReadSortKeys(keys);
}

// One entry of a table's column list; its index in the list is the column number used by the sort
// keys.
struct Column {
    const char* name;
    // False sets ImGui's NoSort flag, which keeps the column out of the sort keys.
    bool sortable;
    // True disables the column while the view's compact value is not zero.
    bool hiddenWhenCompact;
};

/**
 * The common table: columns, header row, sorting, the rows in view (and the last-touched row
 * while a scroll to it is asked for), then the pushed style is popped.
 */
template <class T, class Compare, class Row>
void RenderTable(const char* id, T** rows, std::size_t count, TableViewState& view,
                 const TableRowChanges& changes, const Column (&columns)[8], Compare&& compare,
                 Row&& row) {
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Hideable |
                                       ImGuiTableFlags_Sortable | ImGuiTableFlags_NoSavedSettings |
                                       ImGuiTableFlags_RowBg | ImGuiTableFlags_SortMulti;
    if (!ImGui::BeginTable(id, 8, kFlags)) return;
    for (const Column& column : columns) {
        ImGuiTableColumnFlags flags = column.sortable ? 0 : ImGuiTableColumnFlags_NoSort;
        // A disabled column keeps its index and TableNextColumn still steps over it. The row
        // functions and the sort cases therefore need no compact variant.
        if (column.hiddenWhenCompact && view.compact != 0) flags |= ImGuiTableColumnFlags_Disabled;
        ImGui::TableSetupColumn(column.name, flags);
    }
    view.renderHeaderRow();
    // Set before any row is drawn, because RenderSelectableItemRow takes the height of its
    // selectable from it. A font size of 15 and a vertical padding of 3 give 12 + 6 = 18.
    view.rowHeight = 0.8f * ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;

    TableSortKey keys[kMaxTableSortKeys];
    // Kept between calls so that sorting can reuse its memory. Being static and unguarded, it
    // relies on the tables being drawn from one thread and not from within each other.
    static std::vector<T*> scratch;
    // The keys are captured by reference and are still unset here; TakeSortKeys or ReadSortKeys
    // has to succeed before this is called.
    const auto less = [&keys, &compare](const T* a, const T* b) { return compare(keys, a, b); };
    // A full sort takes precedence: it places the moved rows too, so the second branch runs only
    // when the order is unchanged and no sort of all was asked for. With neither, the array is
    // left alone.
    if (TakeSortKeys(changes.sortAll, keys)) {
        // Rows kept in their last order after an edit are sorted but for the edited ones.
        SortNearlySorted(rows, count, less, scratch);
    } else if (changes.movedCount > 0 && ReadSortKeys(keys)) {
        // Only the edited rows can be out of place: they alone are compared.
        static std::vector<T*> moved;
        // The vector is static as well and still holds the rows of the previous call.
        moved.clear();
        for (std::size_t i = 0; i < changes.movedCount; ++i) {
            // The change list holds const base pointers while the rows are mutable T pointers. The
            // cast is unchecked, so an object of another kind in the list would be undefined
            // behaviour.
            moved.push_back(static_cast<T*>(const_cast<Identifiable*>(changes.moved[i])));
        }
        // This depends on the remaining rows still being in the order of these same keys; if that
        // is in doubt, the caller has to set sortAll.
        ResortMoved(rows, count, moved.data(), moved.size(), less, scratch);
    }

    ImGuiListClipper clipper;
    clipper.Begin(int(count));
    // The search runs after the sorting, so the index found is the row's final place. The count is
    // tested first because rows[0] is read for the project, which is taken to be the same for all
    // rows.
    if ((view.flags & TableViewState::kRequestScroll) != 0 && count > 0) {
        const Project* project = rows[0]->GetOwner();
        const Identifiable* primary = project != nullptr ? project->selection.primary : nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            if (rows[i] != primary) continue;
            // The range is half-open, so row 40 is requested as 40 to 41, and ImGui requires it
            // before the first Step. Drawing the row even outside the view is what lets
            // RememberScrollRect record where it lies.
            clipper.ForceDisplayRangeByIndices(int(i), int(i) + 1);
            break;
        }
    }
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            // The widgets in a row use fixed labels such as "##", so the object's id keeps them
            // apart. Unlike the row index, it also stays with the object when sorting moves the
            // row.
            ImGui::PushID(rows[i]->GetId());
            row(i, rows[i]);
            ImGui::PopID();
        }
    }
    // The numbers popped here must match what was pushed for the table, since ImGui's style stacks
    // are shared by everything drawn later in the frame.
    ImGui::PopStyleColor(TableViewState::kPushedColors);
    ImGui::PopStyleVar(1);
    ImGui::EndTable();
}

} // namespace

// The case numbers are positions in the column list of RenderGraphNodeTable. Transit types sort by
// their stored number, and geometry and stage by id, so those columns need not look alphabetical.
// Sorting by joints counts them anew in each comparison.
bool CompareGraphNodes(const TableSortKey* keys, const GraphNodeItem* a, const GraphNodeItem* b) {
    return CompareByKeys(keys, a, b,
                         [](int column, const GraphNodeItem* x, const GraphNodeItem* y) {
                             switch (column) {
                             case 1: return Order(x->GetId(), y->GetId());
                             case 2: return Order(x->GetName(), y->GetName());
                             case 3: return Order(x->edges.size(), y->edges.size());
                             case 4: return Order(x->transitType, y->transitType);
                             case 5: return Order(CountLiveJoints(x), CountLiveJoints(y));
                             case 6: return OrderById(x->geometry, y->geometry);
                             case 7: return OrderById(StageOf(x), StageOf(y));
                             default: return 0;
                             }
                         });
}

// The case numbers follow the column list of RenderPOITable. Categories sort by their stored key,
// not by the catalog label shown in the cell, and geometry and stage sort by id.
bool ComparePOIs(const TableSortKey* keys, const POIItem* a, const POIItem* b) {
    return CompareByKeys(keys, a, b, [](int column, const POIItem* x, const POIItem* y) {
        switch (column) {
        case 1: return Order(x->GetId(), y->GetId());
        case 2: return Order(x->category, y->category);
        case 3: return Order(x->textDisplay.Current(), y->textDisplay.Current());
        case 4: return Order(x->textFull.Current(), y->textFull.Current());
        case 5: return Order(x->visibility, y->visibility);
        case 6: return OrderById(x->geometry, y->geometry);
        case 7: return OrderById(StageOf(x), StageOf(y));
        default: return 0;
        }
    });
}

unsigned CountLiveJoints(const GraphNodeItem* node) {
    // Without this return, joints between two nodes of type 0 would count as matching.
    if (node->transitType == 0) return 0;
    unsigned count = 0;
    for (const auto& joint : node->joints) {
        const GraphNodeItem* target = joint.first;
        // The null and liveness tests come before any field of the target is read, as a joint may
        // outlast the node it names. For a node of type 2 with joints to a visible live node of
        // type 2, one of type 3 and a null, the count is 1.
        if (target == nullptr || !ReferenceInfo::IsAlive(target) || !IsAliveAndVisible(target))
            continue;
        if (target->transitType == node->transitType) ++count;
    }
    return count;
}

void RenderSelectableItemRow(TableViewState& view, Identifiable* object, int rowIndex) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    Project* project = object->GetOwner();
    Selection* selection = project != nullptr ? &project->selection : nullptr;
    // Taken before the click is handled; the toggle below relies on it being the old state.
    const bool selected = selection != nullptr && selection->selected.contains(object);
    if (selected) {
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0,
                               ImGui::GetColorU32(ImGuiCol_NavHighlight));
    }
    // The selectable spans the row, and the overlap flag lets the combos and inputs of later cells
    // still receive the mouse. For an object without a project the row is drawn, but a click has
    // no effect.
    if (ImGui::Selectable("##", selected,
                          ImGuiSelectableFlags_SpanAllColumns |
                                  ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, view.rowHeight)) &&
        selection != nullptr) {
        if (ImGui::GetIO().KeyCtrl) {
            selection->Toggle(object);
            // Focus is requested only when the toggle added the object; a Ctrl-click that removes
            // it leaves the view where it is.
            if (!selected) PostRequest(GlobalRequest::Focus, object, 0);
        } else {
            selection->Select(object);
            PostRequest(GlobalRequest::Focus, object, 0);
        }
    }
    ImGui::SameLine();
    if (object->hasIssue()) {
        ImGui::TextColored(ImVec4(1.0f, 1.0f, 0.0f, 1.0f), kIconWarning);
    } else {
        // The number is the place in the current order, counted from 1, so it changes when the
        // table is sorted.
        ImGui::Text("%d", rowIndex + 1);
    }
}

// The first call starts the row and leaves column 0 current; each TableNextColumn then moves one
// column on, so the cells must follow the column list in order.
void RenderGraphNodeRow(TableViewState& view, int rowIndex, GraphNodeItem* node, bool editable) {
    RenderSelectableItemRow(view, node, rowIndex);
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%d", node->GetId());
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%s", node->GetName().c_str());
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%d", int(node->edges.size()));
    ImGui::TableNextColumn();
    if (editable) {
        RawKeyCombo("##combo.transit.type", EnumTable::TransitType, node, &node->transitType, 0x40u,
                    kNodeEdit);
    } else {
        ImGuiEx::TextBoxF("%s", RawKey(EnumTable::TransitType, node->transitType));
    }
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%d", int(CountLiveJoints(node)));
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%s", GeometryText(node->geometry));
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%s", StageText(node));
    RememberScrollRect(view, node);
}

void RenderPOIRow(TableViewState& view, int rowIndex, POIItem* poi, bool editable) {
    RenderSelectableItemRow(view, poi, rowIndex);
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%d", poi->GetId());
    ImGui::TableNextColumn();
    // The POI stores only a category key. A key the catalog does not know is shown as "-" and
    // stays unchanged.
    const CategoryEntry* entry = CategoryCatalog::Get().FindByKey(poi->category);
    ImGuiEx::TextBoxF("%s", entry != nullptr ? entry->label.c_str() : "-");
    ImGui::TableNextColumn();
    if (editable) {
        // The editable cell shows the text of the primary locale, while the read-only one shows
        // what Current returns, so the two modes may show different texts.
        LabelCell("##text.display", poi, &poi->textDisplay, 0x40u);
    } else {
        ImGuiEx::TextBoxF("%s", poi->textDisplay.Current().c_str());
    }
    ImGui::TableNextColumn();
    if (editable) {
        LabelCell("##text.full", poi, &poi->textFull, 0x20u);
    } else {
        ImGuiEx::TextBoxF("%s", poi->textFull.Current().c_str());
    }
    ImGui::TableNextColumn();
    if (editable) {
        RawKeyCombo("##visibility", EnumTable::Visibility, poi, &poi->visibility,
                    POIItem::kPendingVisibility, kPOIEdit);
    } else {
        ImGuiEx::TextBoxF("%s", RawKey(EnumTable::Visibility, poi->visibility));
    }
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%s", GeometryText(poi->geometry));
    ImGui::TableNextColumn();
    ImGuiEx::TextBoxF("%s", StageText(poi));
    RememberScrollRect(view, poi);
}

void RenderGraphNodeTable(const char* id, GraphNodeItem** rows, std::size_t count,
                          TableViewState& view, const TableRowChanges& changes, bool editable) {
    // The order fixes the column numbers used in CompareGraphNodes. Compact views lose Geometry
    // and Stage.
    static const Column kColumns[8] = {{"Row", false, false},        {"Id", true, false},
                                       {"Name", true, false},        {"Edges", true, false},
                                       {"TransitType", true, false}, {"Joints", true, false},
                                       {"Geometry", true, true},     {"Stage", true, true}};
    RenderTable(id, rows, count, view, changes, kColumns, CompareGraphNodes,
                [&](int index, GraphNodeItem* node) {
                    RenderGraphNodeRow(view, index, node, editable);
                });
}

void RenderPOITable(const char* id, POIItem** rows, std::size_t count, TableViewState& view,
                    const TableRowChanges& changes, bool editable) {
    // The order fixes the column numbers used in ComparePOIs. Compact views keep Row, Id,
    // Category, Label(D) and Geometry.
    static const Column kColumns[8] = {{"Row", false, false},     {"Id", true, false},
                                       {"Category", true, false}, {"Label(D)", true, false},
                                       {"Label(F)", true, true},  {"Visibility", true, true},
                                       {"Geometry", true, false}, {"Stage", true, true}};
    // The callback captures by reference, which is enough because RenderTable calls it only before
    // returning.
    RenderTable(id, rows, count, view, changes, kColumns, ComparePOIs,
                [&](int index, POIItem* poi) { RenderPOIRow(view, index, poi, editable); });
}

} // namespace Tarn::Studio::IntegrationUI
