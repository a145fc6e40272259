#pragma once

#include <cstdint>
#include <string>

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Plan/GuideSet.h"
#include "Tarn/Scene/ViewState.h"

namespace Tarn {
class DrawList;
}

namespace Tarn::Plan {

class Plan;
class Object;
class Shape;
class Label;
class GraphNode;
class GraphEdge;
struct PlanView;

/**
 * How the plan's drawing slots are asked to draw one object. Byte meanings: 0 fill (shapes),
 * 2 vertices as points (shapes) or points in the halo (edges), 3 smaller (labels, nodes),
 * 4 selected, 5 highlighted, 6 bounding box (shapes) or text at the target (labels). The value
 * is the fill alpha factor (shapes), the direction (edges: 0 forward, 1 backward, 2 or more no
 * arrow) or the target object (labels, may be null).
 */
struct ObjectDrawStyle {
    uint8_t fill = 0;
    uint8_t unused1 = 0;
    uint8_t points = 0;
    uint8_t smaller = 0;
    uint8_t selected = 0;
    uint8_t highlighted = 0;
    uint8_t extra = 0;
    uint8_t unused7 = 0;
    union {
        float fillAlpha;
        int32_t direction;
        Object* target;
    };

    ObjectDrawStyle() : target(nullptr) {}
};

/// Halo of points and lines: drawn lines, drawn points, width factor, brighten amount, alpha.
struct HaloStyle {
    uint8_t lines = 1;
    uint8_t points = 1;
    float widthFactor = 2.0f;
    float brighten = 0.33f;
    float alpha = 1.0f;
};

/// A vertex handle: selected, brighten amount, size factor.
struct HandleStyle {
    uint8_t selected = 0;
    float brighten = 0.0f;
    float sizeFactor = 1.0f;
};

/// A guide line's strokes: flags (0x1 line, 0x2 solid, 0x4 halve light alpha, 0x8 also the
/// perpendicular, 0x10 solid perpendicular, 0x20 halve its light alpha), dark and light alpha.
struct GuideStyle {
    uint32_t flags = 0;
    float darkAlpha = 0.0f;
    float lightAlpha = 0.0f;
};

/// A colour (ABGR, alpha in the top byte) with red, green and blue moved by amount x 255,
/// truncated and clamped to 0..255; a negative amount darkens.
uint32_t BrightenColor(uint32_t color, float amount);

/// The canvas style the plan starts from: white points of size 3 (round), white outlines of
/// width 0.5, red fill, points and outlines drawn, 10-pixel text with a black outline.
DrawListStyle PlanBaseStyle();

/**
 * The drawing policy of the plan node. The node calls `beginView` before each view's delegator
 * draws and `endFrame` after all views. Slots draw into the DrawList given, or the current one
 * when it is null, and restore every push before they return (the push...Style slots excepted,
 * which the matching pop...Style undoes). `RendererImpl` draws every kind.
 */
class Renderer {
public:
    Plan* plan;
    DrawList* drawList = nullptr; ///< the DrawList of the view being drawn
    ViewState viewState;
    filament::math::double4 planes[6]{};
    filament::math::mat4 viewProjection;
    std::string emptyText = "(empty)";
    DrawListStyle baseStyle; ///< pushed onto each view's DrawList before the view is drawn

    explicit Renderer(Plan& plan);
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual void beginView(const PlanView& view) = 0;
    virtual void endFrame() = 0;
    virtual void drawShape(Shape& shape, const ObjectDrawStyle& style, DrawList* list) = 0;
    virtual void drawLabel(Label& label, const ObjectDrawStyle& style, DrawList* list) = 0;
    virtual void drawGraphNode(GraphNode& node, const ObjectDrawStyle& style, DrawList* list) = 0;
    virtual void drawGraphEdge(GraphEdge& edge, const ObjectDrawStyle& style, DrawList* list) = 0;
    virtual void drawHalo(const filament::math::double3* points, int count, const HaloStyle& style,
                          DrawList* list) = 0;
    virtual void drawHandle(const filament::math::double3& point, const HandleStyle& style,
                            DrawList* list) = 0;
    virtual void drawGuideLine(const filament::math::double3& point,
                               const filament::math::double3& direction, const GuideStyle& style,
                               DrawList* list) = 0;
    virtual void drawSnapGuides(const GuideSet& guides, const GuideSnap& snap, DrawList* list) = 0;
    virtual void drawSelectionRect(const filament::math::double3& a,
                                   const filament::math::double3& b, const void* unused,
                                   DrawList* list) = 0;
    virtual int pushSmallStyle() = 0;
    virtual int popSmallStyle() = 0;
    virtual int pushMediumStyle() = 0;
    virtual int popMediumStyle() = 0;
    virtual int pushLargeStyle() = 0;
    virtual int popLargeStyle() = 0;
    virtual int beginObjectStyle(Object* object, const ObjectDrawStyle& style, DrawList* list) = 0;
    virtual int endObjectStyle() = 0;

protected:
    DrawList* target(DrawList* list) const { return list ? list : drawList; }
};

} // namespace Tarn::Plan
