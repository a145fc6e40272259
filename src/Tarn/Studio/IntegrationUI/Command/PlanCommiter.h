#pragma once

#include <cstdint>
#include <vector>

#include <math/vec3.h>

namespace Tarn::Plan {
class Shape;
}

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class Layer;

/// The plan view's commit steps: finished pointer gestures turned into undoable document edits.
/// New items go into the layer the commiter was made for; `shapeAsLines` is the editor's
/// "shape.as.lines" flag (drawn shapes become closed lines instead of areas). Main thread only.
class PlanCommiter {
public:
    explicit PlanCommiter(Layer* layer, bool shapeAsLines = false)
        : mLayer(layer), mLines(shapeAsLines) {}

    /**
     * Shape drawing. A click adds the point as the drawing's next vertex ("Shape - Add
     * Vertex"), except a click exactly on the first vertex of a drawing of three or more, which
     * commits it; without a click `confirm` commits a drawing of at least 2 (lines) or 3 (areas)
     * vertices. A commit creates one geometry item ("Shape - Confirm"; with `shapeAsLines` a
     * line closed by the first vertex when the click closed it) and empties the drawing in the
     * same entry. True when something was recorded; a layer that is missing or refuses
     * geometry creates nothing and keeps the drawing.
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
     * Resets the shape being drawn and switches to the mode as one history step: when the shape
     * holds a vertex, "Shape - Cancel" (undo gives the shape back) and "Change Mode" are recorded
     * and run at once inside a batch (so they join the caller's open batch); otherwise the mode
     * is set directly and nothing is recorded.
     */
    static void clearShapeAndSetMode(Plan::Shape* shape, std::int32_t mode);

private:
    void appendVertex(Plan::Shape& drawing, const filament::math::double3& point);
    bool commitOutline(Plan::Shape& drawing, const std::vector<filament::math::double3>& outline,
                       bool lines);

    Layer* mLayer; // not owned
    bool mLines;
};

} // namespace Tarn::Studio::IntegrationUI
