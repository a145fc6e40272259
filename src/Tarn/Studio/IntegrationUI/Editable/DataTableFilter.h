#pragma once

#include <cstdint>
#include <string>

#include <tsl/robin_set.h>

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class GraphNodeItem;
class POIItem;
class Stage;

/// The row filter of a data table of kind T (specialised per kind).
template <class T> struct DataTableFilter;

/// The graph-node table's filter; its controls are drawn by the graph-node table context.
template <> struct DataTableFilter<GraphNodeItem> {
    /// Any test set.
    bool active() const;
    /// The row test of a selectable node.
    bool accepts(const GraphNodeItem& node) const;

    std::string name;                 ///< a part of the node's name (case-sensitive)
    Stage* stage = nullptr;           ///< not owned; null: any
    GeometryItem* geometry = nullptr; ///< not owned; null: any
    std::int32_t transitType = -1;    ///< -1: any
    bool warningsOnly = false;
};

/// The POI table's filter and its controls.
template <> struct DataTableFilter<POIItem> {
    /// Draws the controls; sets changed when one changed the filter.
    void render(bool& changed);
    bool active() const;
    /**
     * The row test of a selectable POI, first failure rejects: the display label (primary locale)
     * contains the label text, its layer belongs to the stage, its geometry is the geometry, its
     * category is one of the codes, its visibility is the visibility, it has an issue.
     */
    bool accepts(const POIItem& poi) const;

    static tsl::robin_set<std::int32_t> EmptyCodes() {
        tsl::robin_set<std::int32_t> codes(16);
        codes.max_load_factor(0.5f);
        return codes;
    }

    std::string label;
    Stage* stage = nullptr;           ///< not owned; null: any
    GeometryItem* geometry = nullptr; ///< not owned; null: any
    std::string category;
    /// The codes the category text finds (16 buckets to start, at most half full).
    tsl::robin_set<std::int32_t> categoryCodes = EmptyCodes();
    std::int32_t visibility = -1; ///< -1: any
    bool warningsOnly = false;
};

} // namespace Tarn::Studio::IntegrationUI
