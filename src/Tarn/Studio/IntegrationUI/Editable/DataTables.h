#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class GraphNodeItem;
class Identifiable;
class POIItem;
struct TableViewState;

/**
 * The drawing and ordering of the data tables of graph nodes and POIs (main thread, inside an
 * ImGui frame). Only the rows in view are drawn (plus the selection's last-touched row while a
 * scroll to it is asked for), so a table of any length costs about the same per frame.
 */

/// A sort key of the tables: a column and a direction (1 ascending, 2 descending).
struct TableSortKey {
    int column = 0;
    int direction = 1;
};
constexpr int kMaxTableSortKeys = 8;

/// Strict a-before-b over the keys; a key of column 0 ends the walk (false), so do eight keys
/// without a decision.
bool CompareGraphNodes(const TableSortKey* keys, const GraphNodeItem* a, const GraphNodeItem* b);
bool ComparePOIs(const TableSortKey* keys, const POIItem* a, const POIItem* b);

/// The joints of a node with a transit type whose target is alive, selectable and of the same
/// transit type; 0 for a node without transit type.
unsigned CountLiveJoints(const GraphNodeItem* node);

/**
 * What the rows of a table need before they are drawn: a sort of them all (rebuilt rows, or
 * edits that were not recorded one by one), or only the rows of the edited objects put back in
 * order. The moved objects must be of the table's kind; those not listed are ignored.
 */
struct TableRowChanges {
    bool sortAll = false;
    const Identifiable* const* moved = nullptr;
    std::size_t movedCount = 0;
};

/**
 * The eight-column sortable table of the rows under the id; the rows are sorted in place when
 * the sort columns changed or a sort of all is asked for, else only the moved ones are put back
 * where they belong (a few comparisons each). Editable rows edit the transit type (graph nodes),
 * both labels and the visibility (POIs) in place, each edit one history entry.
 */
void RenderGraphNodeTable(const char* id, GraphNodeItem** rows, std::size_t count,
                          TableViewState& view, const TableRowChanges& changes, bool editable);
void RenderPOITable(const char* id, POIItem** rows, std::size_t count, TableViewState& view,
                    const TableRowChanges& changes, bool editable);

/// The first cell of a row: a selectable over the row (click selects, Ctrl-click toggles, both
/// ask the view to focus the object) and the row number or the warning glyph.
void RenderSelectableItemRow(TableViewState& view, Identifiable* object, int rowIndex);
void RenderGraphNodeRow(TableViewState& view, int rowIndex, GraphNodeItem* node, bool editable);
void RenderPOIRow(TableViewState& view, int rowIndex, POIItem* poi, bool editable);

} // namespace Tarn::Studio::IntegrationUI
