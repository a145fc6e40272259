#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Core/Feature.h"
#include "Tarn/Format/FeatureFillOptions.h"

namespace Tarn::Plan {
class GraphEdge;
class GraphNode;
class Object;
class ObjectSet;
class Shape;
} // namespace Tarn::Plan

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class GraphNodeItem;
class Item;
class Layer;
class Selection;

/// The plan view's commit steps: finished pointer gestures turned into undoable document edits.
/// New items go into the layer the commiter was made for; `shapeAsLines` is the editor's
/// "shape.as.lines" flag (drawn shapes become closed lines instead of areas). Main thread only.
class PlanCommiter {
public:
    explicit PlanCommiter(Layer* layer, bool shapeAsLines = false)
        : mLayer(layer), mLines(shapeAsLines) {}

    /**
     * Shape drawing. A click adds the point as the drawing's next vertex (no history entry of
     * its own), except a click exactly on the first vertex of a drawing of three or more, which
     * commits it; without a click `confirm` commits a drawing of at least 2 (lines) or 3 (areas)
     * vertices. A commit creates one geometry item ("Shape - Confirm"; with `shapeAsLines` a
     * line closed by the first vertex when the click closed it) and empties the drawing in the
     * same entry, so drawing one shape is one entry. True when the click or the commit took; a
     * layer that is missing or refuses geometry creates nothing and keeps the drawing.
     */
    bool addShapeVertex(Plan::Shape& drawing, const filament::math::double3& point, bool clicked,
                        bool confirm);
    /**
     * Rectangle (mode 2) and ellipse (mode 3) drawing, on a click: the first two clicks add
     * vertices, the third commits the parallelogram or the 32-point ellipse of the three points
     * as one geometry item ("Shape - Confirm"). Same result and layer rule as `addShapeVertex`.
     */
    bool commitTwoPointShape(Plan::Shape& drawing, const filament::math::double3& point,
                             std::int32_t mode, bool clicked);

    /**
     * Shape editing: removes a vertex ("Shape - Remove Vertex", with its link). Nothing happens
     * for a shape of fewer than 4 vertices, an index outside it, or when the removal would leave
     * a segment empty, an open line below 2 vertices or a ring below 3. True when recorded.
     */
    static bool removeShapeVertex(Plan::Shape& shape, std::int32_t vertex);
    /// Shape editing: inserts the point into an edge, after the edge's first vertex ("Shape -
    /// Add Vertex"). False, with nothing recorded, when the shape has no such edge.
    static bool insertShapeVertex(Plan::Shape& shape, std::int32_t edge,
                                  const filament::math::double3& point);

    /**
     * Shape stamping (mode 4), on a click: the first two clicks add vertices, the third lays the
     * template in the grid the three points span (`fillFeatureTemplate` with the options) and
     * commits every copy as an immutable geometry item named "$." + `name` ("Shape - Confirm";
     * with `unite` the copies are replaced by their union inside the same entry). Nothing is
     * recorded, with a warning that says why (also into `refusal`, as a person reads it), when
     * there is no template or the layer takes no shapes (the drawing stays for another try once
     * that is mended), or when the area holds no whole copy (the fill had to raise a count) or
     * an area copy crosses itself (the drawing is dropped, as after a stamp, so that the next
     * click begins another area). Line templates may cross themselves.
     */
    bool drawTemplate(Plan::Shape& drawing, const filament::math::double3& point,
                      const Tarn::Impl::FeatureD* pattern, const std::string& name, bool unite,
                      Tarn::Impl::FeatureFillOptions<double>& options, bool clicked,
                      std::string* refusal = nullptr);

    /**
     * Graph drawing (mode 5). A click adds the point to the drawing polyline, remembering
     * `snap` (the object under the pointer, or null) for the vertex; the drawing is confirmed by
     * a click with `ctrl` or, without a click, by `confirm`. Confirming ("Graph - Confirm")
     * makes one graph node per vertex (a vertex on a node reuses it, one on a shape links the new
     * node to the shape, vertices on an edge split that edge in order along it) and an edge
     * between consecutive vertices unless both sit on the same object. True when recorded.
     */
    bool commitGraph(Plan::Shape& drawing, const filament::math::double3& point, Plan::Object* snap,
                     bool clicked, bool ctrl, bool confirm);

    /**
     * The end of a graph node drag by `offset` with `target` under the released node (or null)
     * and `shapeUnder` the shape under the pointer (or null). A selection of several kinds is
     * translated as a whole; otherwise `CommitGraphEdit`, and with `ctrl` the resulting node
     * becomes the selection of `selection`. Returns the resulting node item (or null).
     */
    static GraphNodeItem* commitGraphNodeDrag(Plan::GraphNode& node, const Plan::ObjectSet& objects,
                                              const filament::math::double3& offset,
                                              Plan::Object* target, Plan::Object* shapeUnder,
                                              bool ctrl, Selection* selection);
    /**
     * A dropped graph node: merged into a target node ("Graph - Merge Node"; with `ctrl` joined
     * to it by a new edge), splitting a target edge ("Graph - Split Graph Edge"; with `ctrl` a new
     * node linked into the edge, "Graph - Create New Link"), with `ctrl` elsewhere a new node
     * linked from the dragged one, else every selected node moved ("Graph - Move Node") and
     * linked to the shape under the pointer. Returns the node that results.
     */
    static GraphNodeItem* CommitGraphEdit(Plan::GraphNode& node, const Plan::ObjectSet& objects,
                                          const filament::math::double3& offset,
                                          Plan::Object* target, Plan::Object* shapeUnder,
                                          bool ctrl);
    /// A dragged graph edge: the ends of every selected edge move once each by the offset and
    /// lose their geometry links ("Graph - Move Edge"). Returns the edge's item.
    static Item* CommitGraphEdgeMove(Plan::GraphEdge& edge, const Plan::ObjectSet& objects,
                                     const filament::math::double3& offset);
    /**
     * Ctrl-drag of shapes or labels: a copy of every selected item in its own layer, moved by the
     * offset ("Object(s) - Clone"), and the copies become the selection. Nothing for a selection
     * of several kinds or an offset below the drag threshold. True when recorded.
     */
    static bool cloneDraggedObjects(const Plan::ObjectSet& objects,
                                    const filament::math::double3& offset, Selection* selection);
    /**
     * Rectangle selection: the items of the objects that lie in the selection's current layer,
     * are not locked and meet the screen rectangle between two window points (either may be the
     * smaller corner: the pointer may go any way) under the world-to-screen matrix, and the
     * layer's visible items without plan object whose screen rectangle lies in it
     * (`ItemNodable::isInRect`), are added (`add`), removed (`remove`) or become the selection.
     */
    static void selectInRectangle(const Plan::ObjectSet& objects,
                                  const filament::math::double3& corner0,
                                  const filament::math::double3& corner1,
                                  const filament::math::mat4& worldToScreen, bool add, bool remove,
                                  Selection* selection);

    /**
     * The last step of a drawing's commit, inside the commit's batch: empties the drawing and
     * switches to the mode, recording both ("Shape - Cancel", "Change Mode"), so that undoing
     * the commit gives the unfinished drawing back. Without a vertex only the mode is set.
     */
    static void clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode);
    /// Drops an unfinished drawing (Escape, or another mode chosen). Nothing was made of it,
    /// so nothing is recorded and the history, redo entries included, stays as it was.
    static void abandonDrawing(Plan::Shape* shape);

private:
    void appendVertex(Plan::Shape& drawing, const filament::math::double3& point);
    GraphNodeItem* graphNodeAt(const filament::math::double3& position);
    bool commitOutline(Plan::Shape& drawing, const std::vector<filament::math::double3>& outline,
                       bool lines);

    Layer* mLayer; // not owned
    bool mLines;
};

/// Squared offsets below this record no drag commit.
inline constexpr double kPlanDragThreshold = 1e-4;

/**
 * Removes, at once, the edges of the node that join it to itself or lack an end, and every edge
 * that repeats the from and to nodes of an earlier edge of the node (by id).
 */
void RemoveRedundantGraphEdges(GraphNodeItem* node);

} // namespace Tarn::Studio::IntegrationUI
