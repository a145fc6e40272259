#pragma once

#include "Tarn/Plan/Renderer.h"

namespace Tarn::Plan {

/**
 * The default plan drawing: shapes (fill, outline, vertices, box), labels with their text box
 * written back for picking, graph nodes (plain or hollow by their marks), directed edges with
 * arrows, halos, handles, guide lines clipped to the view and the selection rectangle.
 */
class RendererImpl : public Renderer {
public:
    using Renderer::Renderer;

    void beginView(const PlanView& view) override;
    void endFrame() override {}
    void drawShape(Shape& shape, const ObjectDrawStyle& style, DrawList* list) override;
    void drawLabel(Label& label, const ObjectDrawStyle& style, DrawList* list) override;
    void drawGraphNode(GraphNode& node, const ObjectDrawStyle& style, DrawList* list) override;
    void drawGraphEdge(GraphEdge& edge, const ObjectDrawStyle& style, DrawList* list) override;
    void drawHalo(const filament::math::double3* points, int count, const HaloStyle& style,
                  DrawList* list) override;
    void drawHandle(const filament::math::double3& point, const HandleStyle& style,
                    DrawList* list) override;
    void drawGuideLine(const filament::math::double3& point,
                       const filament::math::double3& direction, const GuideStyle& style,
                       DrawList* list) override;
    void drawSnapGuides(const GuideSet& guides, const GuideSnap& snap, DrawList* list) override;
    void drawSelectionRect(const filament::math::double3& a, const filament::math::double3& b,
                           const void* unused, DrawList* list) override;
    int pushSmallStyle() override { return pushSizes(4.0f, 0.625f); }
    int popSmallStyle() override { return popSizes(); }
    int pushMediumStyle() override { return pushSizes(6.0f, 0.9375f); }
    int popMediumStyle() override { return popSizes(); }
    int pushLargeStyle() override { return pushSizes(8.0f, 1.25f); }
    int popLargeStyle() override { return popSizes(); }
    int beginObjectStyle(Object*, const ObjectDrawStyle&, DrawList*) override { return 0; }
    int endObjectStyle() override { return 0; }

    /// A world point in window pixels (x, y) and depth through the current view state.
    filament::math::double3 projectToScreen(const filament::math::double3& point) const;
    /// The arrow of a directed edge (style direction 0 or 1) at its middle, turned as the edge
    /// lies on the screen: the part of `drawGraphEdge` that depends on the view.
    void drawGraphEdgeArrow(GraphEdge& edge, const ObjectDrawStyle& style, DrawList* list);

private:
    void drawArrow(const filament::math::double3 (&ends)[2], const ObjectDrawStyle& style,
                   DrawList& list);
    int pushSizes(float pointSize, float lineWidth);
    int popSizes();
};

/**
 * Pushes style slots onto a DrawList and pops exactly what it pushed when it ends; the two
 * scopes of the plan drawing (colours brightened, the line pattern set) are among its helpers.
 */
class PlanStyleScope {
public:
    explicit PlanStyleScope(DrawList& list) : mList(list) {}
    ~PlanStyleScope();
    PlanStyleScope(const PlanStyleScope&) = delete;
    PlanStyleScope& operator=(const PlanStyleScope&) = delete;

    PlanStyleScope& color(int slot, uint32_t value);
    PlanStyleScope& number(int slot, float value);
    PlanStyleScope& integer(int slot, int32_t value);
    /// The point, point-outline, line and fill colours of the current style brightened (four
    /// entries).
    PlanStyleScope& brighten(float amount);
    /// The three line-pattern slots 8, 9 and 10 (three entries).
    PlanStyleScope& linePattern(float dash, float gap, float speed);
    int count() const { return mCount; }

private:
    DrawList& mList;
    int mCount = 0;
};

} // namespace Tarn::Plan
