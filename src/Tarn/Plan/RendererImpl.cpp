/*
 * Turns shapes, labels, graph nodes, edges and editing aids into DrawList calls. `beginView` has
 * to run first: it stores the current list, view state and frustum planes that the drawing methods
 * read. These push their style changes through `PlanStyleScope`, which pops them when it is
 * destroyed, and open a `SpaceScope` for what is drawn as an overlay or in pixels. Selected edges,
 * arrows and plain nodes share `drawHalo`. Scopes nest on one list, so the order in which they are
 * declared decides the order in which their changes are undone.
 */
#include "Tarn/Plan/RendererImpl.h"

#include <algorithm>
#include <cmath>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/PlanGeometry.h"
#include "Tarn/Plan/PlanView.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/Screen.h"

namespace Tarn::Plan {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Slot = DrawListStyle::Slot;

uint32_t BrightenColor(uint32_t color, float amount) {
    const int delta = int(amount * 255.0f);
    uint32_t out = color & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // Computed as a signed int so that a darkened channel can go below zero before the clamp.
        // An amount of 0.33 gives a delta of 84, which turns 0xff0000ff into 0xff5454ff; -0.33
        // gives 0xff0000ab.
        const int channel = std::clamp(int((color >> shift) & 0xffu) + delta, 0, 255);
        out |= uint32_t(channel) << shift;
    }
    return out;
}

namespace {

uint32_t WithAlpha(uint32_t color, double alpha) {
    // Alpha is on the 0 to 255 scale, not a fraction, so callers multiply by 255 first. The clamp
    // must precede the cast, since converting an out-of-range double to an unsigned integer is
    // undefined. 127.5 rounds to 128, the top byte 0x80.
    const double a = std::clamp(std::round(alpha), 0.0, 255.0);
    return (color & 0x00ffffffu) | (uint32_t(a) << 24);
}

// Draws world points as an overlay in normalized device coordinates (space domain 2), or pixel
// geometry through the pixel-to-device transform, clipped to the device cube; restores
// transform, clip volume and domain at the end.
class SpaceScope {
public:
    SpaceScope(DrawList& list, const mat4& transform, int domain) : mList(list) {
        // Saved before anything is pushed, so that the state applied at the end is the caller's
        // own.
        mList.getState(mSaved);
        mList.pushTransform(transform, true);
        mList.pushClipVolume(mat4());
        mList.setSpaceDomain(domain);
    }
    ~SpaceScope() {
        mList.popClipVolume(1);
        mList.popTransform(1);
        mList.applyState(mSaved);
    }

private:
    DrawList& mList;
    DrawListState mSaved;
};

} // namespace

DrawListStyle PlanBaseStyle() {
    DrawListStyle s;
    s.setFloat(Slot::pointSize, 3.0f);
    s.setFloat(Slot::pointRotation, 0.0f);
    s.setColor(Slot::pointColor, 0xffffffffu);
    s.setFloat(Slot::pointBorderWidth, 0.0f);
    s.setColor(Slot::pointBorderColor, 0x00000000u);
    s.setInt(Slot::pointShape, 1);
    s.setFloat(Slot::lineWidth, 0.5f);
    s.setColor(Slot::lineColor, 0xffffffffu);
    s.setFloat(Slot::lineDashLength, 0.0f);
    s.setFloat(Slot::lineGapLength, 0.0f);
    s.setFloat(Slot::lineDashSpeed, 0.0f);
    // Colours are ABGR, with red in the lowest byte, so this is opaque red.
    s.setColor(Slot::fillColor, 0xff0000ffu);
    s.setInt(Slot::drawFlags, 3);
    s.setFloat(Slot::textSize, 10.0f);
    s.setColor(Slot::textColor, 0xffffffffu);
    s.setFloat(Slot::textLetterSpacing, 0.0f);
    s.setFloat(Slot::textLineSpacing, 0.0f);
    s.setInt(Slot::textAnchor, 4);
    s.setInt(Slot::textAlignH, 1);
    s.setInt(Slot::textAlignV, 1);
    s.setFloat(Slot::textOutlineThickness, 1.0f);
    s.setColor(Slot::textOutlineColor, 0xff000000u);
    s.setFloat(Slot::textShadowRange, 0.0f);
    s.setColor(Slot::textShadowColor, 0x40000000u);
    s.setFloat(Slot::displayScale, 1.0f);
    return s;
}

Renderer::Renderer(Plan& node) : plan(&node), baseStyle(PlanBaseStyle()) {}

// Pops as many entries as the list accepted. The three push methods leave refused pushes out of
// mCount; counting one would remove an entry of an enclosing scope.
PlanStyleScope::~PlanStyleScope() { mList.popStyle(mCount); }

PlanStyleScope& PlanStyleScope::color(int slot, uint32_t value) {
    mCount += mList.pushStyleColor(slot, value) ? 1 : 0;
    return *this;
}

PlanStyleScope& PlanStyleScope::number(int slot, float value) {
    mCount += mList.pushStyleFloat(slot, value) ? 1 : 0;
    return *this;
}

PlanStyleScope& PlanStyleScope::integer(int slot, int32_t value) {
    mCount += mList.pushStyleInt(slot, value) ? 1 : 0;
    return *this;
}

PlanStyleScope& PlanStyleScope::brighten(float amount) {
    const DrawListStyle& s = mList.style();
    // All four colours are copied before the first push, so each result starts from the style on
    // entry. Text colours are not included; `drawLabel` brightens those itself.
    const uint32_t point = s.getColor(Slot::pointColor),
                   outline = s.getColor(Slot::pointBorderColor);
    const uint32_t line = s.getColor(Slot::lineColor), fill = s.getColor(Slot::fillColor);
    return color(Slot::pointColor, BrightenColor(point, amount))
            .color(Slot::pointBorderColor, BrightenColor(outline, amount))
            .color(Slot::lineColor, BrightenColor(line, amount))
            .color(Slot::fillColor, BrightenColor(fill, amount));
}

PlanStyleScope& PlanStyleScope::linePattern(float dash, float gap, float speed) {
    return number(Slot::lineDashLength, dash)
            .number(Slot::lineGapLength, gap)
            .number(Slot::lineDashSpeed, speed);
}

void RendererImpl::beginView(const PlanView& view) {
    // Without a screen the view state of the preceding view stays in place, while planes, matrix
    // and list are still replaced.
    if (view.screen) updateViewState(viewState, *view.screen);
    for (int i = 0; i < 6; ++i) planes[i] = view.planes[i];
    // The overlays in this renderer take their transform from viewState.viewProjection, not from
    // this copy.
    viewProjection = view.viewProjection;
    drawList = view.drawList;
}

double3 RendererImpl::projectToScreen(const double3& point) const {
    // The matrix works on positions relative to viewState.origin, so the origin has to be
    // subtracted first. The division by w completes the perspective projection and yields the
    // pixel position that the label frame and the arrow angle are computed from.
    const double4 q = viewState.shiftedWorldToScreen * double4(point - viewState.origin, 1.0);
    return q.xyz / q.w;
}

int RendererImpl::pushSizes(float pointSize, float lineWidth) {
    // Works on the list set by `beginView`, as no list is passed in; without one nothing is pushed
    // and the count is 0.
    if (!drawList) return 0;
    int pushed = drawList->pushStyleFloat(Slot::pointSize, pointSize) ? 1 : 0;
    pushed += drawList->pushStyleFloat(Slot::lineWidth, lineWidth) ? 1 : 0;
    return pushed;
}

int RendererImpl::popSizes() { return drawList ? drawList->popStyle(2) : 0; }

void RendererImpl::drawShape(Shape& shape, const ObjectDrawStyle& style, DrawList* list) {
    DrawList* l = target(list);
    if (!l || shape.data.vertices.empty()) return;
    shape.update();
    const auto& data = shape.data;
    // Pointer and count are taken after `update`, so they stay right should it change the
    // vertices.
    const double3* v = data.vertices.data();
    const size_t n = data.vertices.size();
    const uint32_t kind = data.flags;
    const bool polygon = kind & Impl::FeatureD::KindPolygons;
    if (style.fill && polygon && !data.indices.empty()) {
        const uint32_t fill = l->style().getColor(Slot::fillColor);
        // An opaque fill with a factor of 0.5 gives 127.5, stored as 128. fillAlpha shares its
        // storage with direction and target, so the caller must have set it as the alpha factor.
        const double alpha = std::clamp(double(fill >> 24) * double(style.fillAlpha), 0.0, 255.0);
        // This scope closes with the block, so the faded fill is popped before the highlight below
        // brightens the colours.
        PlanStyleScope scope(*l);
        scope.color(Slot::fillColor, WithAlpha(fill, alpha));
        // Has to outlive the draw call, since the returned reference may point into it.
        std::vector<double3> scratch;
        const std::vector<double3>& corners = data.triangleVertices(scratch);
        l->drawTriangles(corners.data(), corners.size(), data.indices.data(), data.indices.size());
    }
    PlanStyleScope scope(*l);
    if (style.highlighted) scope.brighten(0.33f);
    // With no segments the vertices form a single closed line. Otherwise each segment is a run of
    // vertices, closed for polygons and open for other kinds; shapes of the points kind get no
    // lines here.
    if (data.segments.empty()) {
        l->drawPolyline(v, n, true);
    } else if ((kind & Impl::FeatureD::KindMask) != Impl::FeatureD::KindPoints) {
        for (const Impl::FeatureSegment& segment : data.segments) {
            // Skips runs that are empty or reach past the vertices: with 10 vertices, offset 8 and
            // count 3 would end at 11.
            if (segment.offset < 0 || segment.count <= 0 ||
                size_t(segment.offset + segment.count) > n) {
                continue;
            }
            l->drawPolyline(v + segment.offset, size_t(segment.count), polygon);
        }
    }
    if (style.points) l->drawPoints(v, n);
    const double3& h = shape.box.halfExtent;
    // A flat box is still drawn; only one with no extent along all three axes is left out.
    if (style.extra && (h.x != 0.0 || h.y != 0.0 || h.z != 0.0)) {
        const uint32_t line = l->style().getColor(Slot::lineColor);
        PlanStyleScope box(*l);
        // A tenth of the line's alpha: 255 becomes 25.5 and is stored as 26.
        box.color(Slot::lineColor, WithAlpha(line, double(line >> 24) * 0.1));
        box.integer(Slot::drawFlags, 2);
        l->drawBox(shape.box.center, h);
    }
}

void RendererImpl::drawLabel(Label& label, const ObjectDrawStyle& style, DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    // Read before `beginObjectStyle` can change the style. The value serves twice, as the text
    // size and as the diameter of the ring round the target: 10 normally, 8 when smaller, with the
    // base style.
    const float a = l->style().getFloat(Slot::textSize) - (style.smaller ? 2.0f : 0.0f);
    Object* targetObject = style.target;
    double3 position = label.point;
    if (targetObject) {
        beginObjectStyle(targetObject, style, l);
        const double3 reference = targetObject->position();
        {
            // Its own block, so that the ring's entries are popped before `endObjectStyle` takes
            // off the ones pushed earlier. A transparent point colour with a border leaves just
            // the ring.
            PlanStyleScope ring(*l);
            ring.number(Slot::pointSize, a)
                    .color(Slot::pointColor, 0u)
                    .number(Slot::pointBorderWidth, 1.0f);
            if (style.extra) {
                ring.color(Slot::pointBorderColor,
                           BrightenColor(l->style().getColor(Slot::pointBorderColor), 0.5f));
                l->drawPoints(&reference, 1);
            } else {
                // Ring and text are apart in this case, so a line joins the target to the label's
                // own point. With extra set, the text moves onto the target instead and no line is
                // needed.
                l->drawPoints(&reference, 1);
                const double3 line[2] = {reference, label.point};
                l->drawPolyline(line, 2, false);
            }
        }
        endObjectStyle();
        if (style.extra) position = reference;
    }
    PlanStyleScope text(*l);
    if (style.highlighted) {
        text.color(Slot::textColor, BrightenColor(l->style().getColor(Slot::textColor), 0.33f));
        text.color(Slot::textOutlineColor,
                   BrightenColor(l->style().getColor(Slot::textOutlineColor), 0.33f));
    }
    text.number(Slot::textSize, a).number(Slot::textOutlineThickness, 1.0f);
    // A null or empty text is replaced by emptyText, so the label still shows something.
    const std::string& content = label.text && !label.text->empty() ? *label.text : emptyText;
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    l->drawText(content.data(), content.size(), position, bounds);
    // The box is a by-product of drawing: centre and half extent in pixels, relative to the
    // projected position. Each draw overwrites it, so after several views it holds the values of
    // the last one.
    label.box.center = double3(bounds[0], bounds[1], 0.0);
    label.box.halfExtent = double3(bounds[3], bounds[4], 0.0);
    if (style.selected) {
        const double3 q = projectToScreen(position);
        SpaceScope pixels(*l, mat4(viewState.screenToClip), 2);
        // Centre minus half extent, with a margin of 2 pixels on each side. For q (100,50), centre
        // offset 0 and half extents 20 and 6, the frame starts at (78,42) and measures 44 by 16.
        l->drawRect(q.x + bounds[0] - bounds[3] - 2.0, q.y + bounds[1] - bounds[4] - 2.0,
                    2.0 * bounds[3] + 4.0, 2.0 * bounds[4] + 4.0, 0.0);
    }
}

void RendererImpl::drawGraphNode(GraphNode& node, const ObjectDrawStyle& style, DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    const uint32_t marks = node.flags & (Object::NodeAnchoredToEdge | Object::NodeTransit);
    const bool both = marks == (Object::NodeAnchoredToEdge | Object::NodeTransit);
    // Nodes with both marks are 2 larger, so with smaller also set the two changes cancel out.
    const float d = l->style().getFloat(Slot::pointSize) - (style.smaller ? 2.0f : 0.0f) +
                    (both ? 2.0f : 0.0f);
    const uint32_t c = l->style().getColor(Slot::pointColor);
    PlanStyleScope scope(*l);
    scope.number(Slot::pointSize, d);
    if (style.highlighted) scope.color(Slot::pointColor, BrightenColor(c, 0.33f));
    const double3 p = node.point;
    if (!marks) {
        if (!style.selected) {
            l->drawPoints(&p, 1);
        } else {
            HaloStyle halo;
            // A single point has no line to draw, so the halo is limited to points.
            halo.lines = 0;
            drawHalo(&p, 1, halo, l);
        }
        return;
    }
    scope.integer(Slot::pointShape, both ? 3 : (marks & Object::NodeAnchoredToEdge) ? 0 : 1);
    if (!style.selected) {
        // A transparent point with a border in the node's colour makes the marker hollow.
        PlanStyleScope hollow(*l);
        hollow.color(Slot::pointBorderColor, c)
                .number(Slot::pointBorderWidth, 1.0f)
                .color(Slot::pointColor, 0u)
                .number(Slot::pointSize, d + 1.0f);
        l->drawPoints(&p, 1);
        return;
    }
    // `drawHalo` fills its points and sets their border to 0 in the wide pass, which would lose
    // the hollow marker. Two rings replace it here: a bright one of width 2, then a dark one of
    // width 1 over it.
    SpaceScope overlay(*l, viewState.viewProjection, 2);
    PlanStyleScope hollow(*l);
    hollow.color(Slot::pointColor, 0u)
            .number(Slot::pointSize, d + 2.0f)
            .color(Slot::pointBorderColor, BrightenColor(c, 0.33f))
            .number(Slot::pointBorderWidth, 2.0f);
    l->drawPoints(&p, 1);
    // These entries stack on the earlier ones in the same scope, which counts and pops them all at
    // the end.
    hollow.color(Slot::pointBorderColor, BrightenColor(c, -0.33f))
            .number(Slot::pointBorderWidth, 1.0f);
    l->drawPoints(&p, 1);
}

void RendererImpl::drawGraphEdge(GraphEdge& edge, const ObjectDrawStyle& style, DrawList* list) {
    DrawList* l = target(list);
    if (!l || !edge.from || !edge.to) return;
    const double3 ends[2] = {edge.from->point, edge.to->point};
    PlanStyleScope scope(*l);
    if (style.highlighted) {
        scope.color(Slot::lineColor, BrightenColor(l->style().getColor(Slot::lineColor), 0.33f));
        // The arrow is drawn as a point, so the point colour has to be brightened along with the
        // line colour.
        scope.color(Slot::pointColor, BrightenColor(l->style().getColor(Slot::pointColor), 0.33f));
    }
    if (!style.selected) {
        l->drawPolyline(ends, 2, false);
    } else {
        HaloStyle halo;
        halo.points = style.points;
        drawHalo(ends, 2, halo, l);
    }
    // Called while the scope is still open, so that the arrow shares the highlight.
    drawArrow(ends, style, *l);
}

void RendererImpl::drawGraphEdgeArrow(GraphEdge& edge, const ObjectDrawStyle& style,
                                      DrawList* list) {
    DrawList* l = target(list);
    if (!l || !edge.from || !edge.to) return;
    const double3 ends[2] = {edge.from->point, edge.to->point};
    PlanStyleScope scope(*l);
    // Draws the arrow without its line, so the point colour is the only one to brighten.
    if (style.highlighted) {
        scope.color(Slot::pointColor, BrightenColor(l->style().getColor(Slot::pointColor), 0.33f));
    }
    drawArrow(ends, style, *l);
}

void RendererImpl::drawArrow(const double3 (&ends)[2], const ObjectDrawStyle& style,
                             DrawList& list) {
    DrawList* l = &list;
    // Shares its storage with fillAlpha and target, so an edge style must have been given a
    // direction.
    const int32_t direction = style.direction;
    if (direction != 0 && direction != 1) return;
    // The angle is measured between projected ends, so the arrow follows the edge as seen on the
    // screen, whatever the camera.
    const double3 a = projectToScreen(ends[0]);
    const double3 b = projectToScreen(ends[1]);
    const double angle = std::atan2(b.y - a.y, b.x - a.x);
    // For an edge running along positive screen x the angle is 0 and the rotation a quarter turn;
    // direction 1 adds half a turn to point the other way.
    double rotation = M_PI / 2 - angle;
    if (direction == 1) rotation += M_PI;
    PlanStyleScope arrow(*l);
    arrow.integer(Slot::pointShape, 2)
            .number(Slot::pointSize, 10.0f)
            .number(Slot::pointRotation, float(rotation));
    // The midpoint is taken in world space, so in a perspective view it need not fall halfway
    // along the edge on the screen.
    const double3 middle = (ends[0] + ends[1]) * 0.5;
    if (style.selected) {
        HaloStyle halo;
        halo.lines = 0;
        drawHalo(&middle, 1, halo, l);
    } else {
        l->drawPoints(&middle, 1);
    }
}

void RendererImpl::drawHalo(const double3* points, int count, const HaloStyle& style,
                            DrawList* list) {
    DrawList* l = target(list);
    if (!l || !points || count <= 0) return;
    const DrawListStyle& s = l->style();
    // With a display scale of 1 and the default factor 2 this is 2: a point of size 3 grows to 5
    // and a line of width 0.5 to 1.5.
    const float b = s.getFloat(Slot::displayScale) * style.widthFactor;
    const double alpha = double(style.alpha) * 255.0;
    // Colours and sizes are copied before the first push because both passes start from them.
    const uint32_t point = s.getColor(Slot::pointColor), line = s.getColor(Slot::lineColor);
    const float pointSize = s.getFloat(Slot::pointSize), lineWidth = s.getFloat(Slot::lineWidth);
    const auto draw = [&]() {
        if (style.lines) l->drawPolyline(points, size_t(count), false);
        if (style.points) l->drawPoints(points, size_t(count));
    };
    SpaceScope overlay(*l, viewState.viewProjection, 2);
    {
        // The wide, brightened pass goes down first. Its block ends before the inner pass, which
        // therefore gets the original sizes back and changes only the colours, leaving a bright
        // rim round a dark core. The style's alpha applies to this pass alone.
        PlanStyleScope wide(*l);
        wide.color(Slot::pointColor, WithAlpha(BrightenColor(point, style.brighten), alpha))
                .color(Slot::lineColor, WithAlpha(BrightenColor(line, style.brighten), alpha))
                .number(Slot::pointSize, pointSize + b)
                .number(Slot::pointBorderWidth, 0.0f)
                .number(Slot::lineWidth, lineWidth + b / 2.0f)
                .linePattern(0.0f, 0.0f, 0.0f);
        draw();
    }
    PlanStyleScope inner(*l);
    inner.color(Slot::pointColor, BrightenColor(point, -style.brighten))
            .color(Slot::lineColor, BrightenColor(line, -style.brighten));
    draw();
}

void RendererImpl::drawHandle(const double3& point, const HandleStyle& style, DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    const float s = l->style().getFloat(Slot::pointSize) - (style.selected ? 2.0f : 0.0f);
    SpaceScope overlay(*l, viewState.viewProjection, 2);
    PlanStyleScope scope(*l);
    // A filled dot first, then a ring of twice its size round it. A size of 8 with factor 1 gives
    // 8 and 16, or 6 and 12 when selected. The ring's colour is the border colour brightened here.
    scope.brighten(style.brighten)
            .number(Slot::pointSize, s * style.sizeFactor)
            .number(Slot::pointBorderWidth, 0.0f);
    l->drawPoints(&point, 1);
    scope.number(Slot::pointSize, 2.0f * s * style.sizeFactor)
            .color(Slot::pointColor, 0u)
            .number(Slot::pointBorderWidth, 1.0f);
    l->drawPoints(&point, 1);
}

void RendererImpl::drawGuideLine(const double3& p, const double3& d, const GuideStyle& style,
                                 DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    const auto stroke = [&](const double3& direction, bool solid, bool halveLight) {
        double3 a, b;
        // The unbounded line is stood in for by a long segment, cut to the frustum planes from
        // `beginView`. The direction is not normalized, so its length scales the reach: a length
        // of 2 extends 131072 units each way. When nothing is visible, the stroke ends before any
        // style is pushed.
        if (!clipSegmentToPlanes(planes, p - 65536.0 * direction, p + 65536.0 * direction, &a, &b)
                     .valid) {
            return;
        }
        const double3 segment[2] = {a, b};
        const double light = style.lightAlpha * (halveLight ? 0.5 : 1.0);
        {
            // The dark stroke runs under the white one, so that the guide shows against light and
            // dark backgrounds and fills the gaps when the white stroke is dashed.
            PlanStyleScope dark(*l);
            dark.color(Slot::lineColor, WithAlpha(0x202020u, style.darkAlpha * 255.0));
            l->drawPolyline(segment, 2, false);
        }
        PlanStyleScope white(*l);
        white.color(Slot::lineColor, WithAlpha(0xffffffu, light * 255.0));
        if (!solid) white.number(Slot::lineDashLength, 6.0f).number(Slot::lineGapLength, 6.0f);
        l->drawPolyline(segment, 2, false);
    };
    SpaceScope overlay(*l, viewState.viewProjection, 2);
    if (style.flags & 0x1) stroke(d, style.flags & 0x2, style.flags & 0x4);
    if (style.flags & 0x8) {
        const double3 across(-d.z, d.y, d.x); // a quarter turn about the vertical axis
        stroke(across, style.flags & 0x10, style.flags & 0x20);
    }
}

void RendererImpl::drawSnapGuides(const GuideSet& guides, const GuideSnap& snap, DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    const float faint = snap.kind != GuideSnap::None ? 0.05f : 0.1f;
    for (const GuideLine& line : guides.lines) {
        // 0x13 asks for a solid line; its 0x10 bit concerns the perpendicular, which is not drawn
        // without 0x8. The guides fade from 0.1 to 0.05 during a snap so that the snapped ones
        // stand out.
        drawGuideLine(line.origin, line.second - line.origin, {0x13, faint, faint}, l);
    }
    const auto along = [&](size_t index) {
        // Checks the index for both callers below. A negative one becomes a huge value when cast
        // to size_t and is turned away here too.
        if (index >= guides.lines.size()) return;
        const GuideLine& line = guides.lines[index];
        // Drawn through the snapped point with the guide's direction, not through the guide's
        // origin.
        drawGuideLine(snap.point, line.second - line.origin, {0x13, 0.33f, 0.33f}, l);
    };
    if (snap.kind == GuideSnap::AtCrossing && snap.index >= 0 &&
        size_t(snap.index) < guides.crossings.size()) {
        const GuideCrossing& crossing = guides.crossings[size_t(snap.index)];
        along(size_t(crossing.first));
        along(size_t(crossing.second));
    } else if (snap.kind == GuideSnap::OnLine && snap.index >= 0) {
        along(size_t(snap.index));
    }
}

void RendererImpl::drawSelectionRect(const double3& a, const double3& b, const void*,
                                     DrawList* list) {
    DrawList* l = target(list);
    if (!l) return;
    // Sorting the coordinates lets the two corners come in either order. They are pixel positions,
    // and their z is dropped.
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // The first corner is repeated because the polyline is drawn open.
    const double3 outline[5] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
    SpaceScope pixels(*l, mat4(viewState.screenToClip), 2);
    {
        // A wide, half-transparent black stroke under a thin white one keeps the rectangle visible
        // on light and dark content.
        PlanStyleScope dark(*l);
        dark.number(Slot::lineWidth, 2.0f).color(Slot::lineColor, 0x80000000u);
        l->drawPolyline(outline, 5, false);
    }
    PlanStyleScope light(*l);
    light.number(Slot::lineWidth, 0.5f).color(Slot::lineColor, 0xffffffffu);
    l->drawPolyline(outline, 5, false);
}

} // namespace Tarn::Plan
