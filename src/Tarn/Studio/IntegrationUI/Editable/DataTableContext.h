#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tarn/Studio/IntegrationUI/Editable/DataTableContextBase.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTables.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTableFilter.h"
#include "Tarn/Studio/IntegrationUI/Editable/TableViewState.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;
class Statable;

/**
 * The table of the project's objects of kind T (POIItem or GraphNodeItem) in the Table window:
 * a filter section, then the sortable table of the selectable objects the filter accepts.
 *
 * Rows are rebuilt only when a filter control changed or the project's stamps of stages, layers
 * and T changed, and sorted only when the sort columns changed or the rows were rebuilt. When
 * only the contents of the objects changed (no filter, the same objects listed), the rows keep
 * their order and only those of the changed objects (read from the project's content log) are
 * put back in place, O(k log n) comparisons; when the log no longer holds all the changes, one
 * pass over the rows finds the ones out of place. The rows are raw pointers, valid until the
 * next such change. The arrow keys move the selection
 * through the rows (Ctrl toggles instead of replacing). One instance per kind, registered at
 * start-up; main thread, inside the editor frame.
 */
template <class T> class DataTableContext final : public DataTableContextBase {
public:
    DataTableContext() { reset(); }

    void render(TypeBase* project) override;
    void reset() override;

    DataTableFilter<T> filter;
    TableViewState view;
    bool rebuild = false;
    std::vector<T*> rows; ///< not owned
    std::uint32_t kindHash = 0;
    std::uint32_t changeHash = 0;
    std::uint32_t changeCounter = 0;
    std::uint32_t selectionHash = 0;
    std::size_t listedCount = 0;  ///< objects of kind T listed at the last rebuild
    std::uint64_t contentLog = 0; ///< how far the project's content log has been read

private:
    /// The filter controls; true when one changed.
    bool renderFilter();
    /// Rebuilds the rows, or finds the edited ones, when the project's stamps moved; true when
    /// it rebuilt them. What the order needs goes to `mOrder`.
    bool refreshRows(Project& project);
    void countSelected(Project& project);
    void navigate(Project& project);

    TableRowChanges mOrder;
    std::vector<const Statable*> mEdited;    ///< objects of kind T changed since the last frame
    std::vector<const Identifiable*> mMoved; ///< the same, whose rows may have to move
};

} // namespace Tarn::Studio::IntegrationUI
