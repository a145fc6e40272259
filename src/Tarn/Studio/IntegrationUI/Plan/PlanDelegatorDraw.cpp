// The plan delegator's drawing of one view: objects, selection, guides, snap target and the
// preview of the current drawing mode.
#include <algorithm>
#include <cmath>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Format/FillFeatureTemplate.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanOverlays.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeStampSettings.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using Plan::Object;
using Plan::ObjectDrawStyle;
using Slot = DrawListStyle::Slot;

namespace {

// True for the object under the pointer and also for the one the drag gesture picked, so a dragged
// object keeps its highlight after the pointer has left it.
bool Highlighted(const Object& object, const PlanDelegator& delegator) {
    return (object.flags & Object::UnderHover) != 0 || delegator.drag.pick.object == &object;
}

/// Collects the joints of a node item into the set, each pair once (ordered by object id).
void CollectJoints(GraphNodeItem* item,
                   std::vector<std::pair<GraphNodeItem*, GraphNodeItem*>>& set) {
    // NodeItem gives null for an object without a node item, and its result is passed straight in
    // here, so null has to be accepted.
    if (item == nullptr) return;
    for (const auto& entry : item->joints) {
        GraphNodeItem* a = item;
        GraphNodeItem* b = entry.first;
        if (b == nullptr) continue;
        // The lower id goes first, so a joint met from both of its nodes gives the same pair: ids
        // 7 and 3 become (3, 7) whichever node is visited, and the search below finds the second
        // one.
        if (b->GetId() < a->GetId()) std::swap(a, b);
        if (std::find(set.begin(), set.end(), std::make_pair(a, b)) == set.end())
            set.emplace_back(a, b);
    }
}

// Unlike CollectJoints, this draws at once and keeps no record of pairs, so a joint listed by two
// selected nodes is drawn for both of them.
void DrawJointsOf(PlanRenderer& renderer, GraphNodeItem* item) {
    if (item == nullptr) return;
    for (const auto& entry : item->joints) {
        JointRecord joint;
        if (FindJoint(item, entry.first, joint)) DrawJointLink(renderer, joint);
    }
}

/// Draws an object between the begin and end of its style.
template <class Draw>
void DrawStyled(PlanRenderer& r, Object* object, const ObjectDrawStyle& style, Draw&& draw) {
    // The drawing runs as a callable between the two calls, so a return inside it still reaches
    // endObjectStyle and the style stays balanced.
    r.beginObjectStyle(object, style, nullptr);
    draw();
    r.endObjectStyle();
}

// Null stands for a null object, an object without an item and an item that is not a graph node's;
// both joint helpers accept it.
GraphNodeItem* NodeItem(Object* object) {
    return object != nullptr && object->item != nullptr ? object->item->asGraphNodeItem() : nullptr;
}

} // namespace

// Runs the steps on the view's one draw list in stacking order: highlights over the kept drawings,
// then the selection, overlays, guides and snap target, and the mode's preview last. Moving a call
// changes what covers what.
void PlanDelegator::drawView(const Plan::PlanView& view) {
    // Emptied before the early return, so that no item pointers of a view drawn before remain,
    // whether or not this one is drawn. drawOverKept fills it again.
    edgeSet.clear();
    auto* r = dynamic_cast<PlanRenderer*>(renderer());
    Selection* state = document->GetSelection();
    // Leaves before pushSmallStyle, so that there is nothing to pop. The steps below use the
    // renderer and the current layer without testing them again.
    if (r == nullptr || state == nullptr || state->currentStage == nullptr ||
        state->currentLayer == nullptr) {
        return;
    }
    DrawList& list = *view.drawList;
    const int mode = document->CurrentMode();
    // Null when the current handler is of another type: Alt then counts as released and the
    // selection rectangle in Navigation is not drawn.
    PlanStateHandler* held = dynamic_cast<PlanStateHandler*>(stateHandler());
    const bool alt = held != nullptr && held->isAltHeld();
    // Matched by popSmallStyle at the end; a return added between the two would leave the style
    // pushed.
    r->pushSmallStyle();

    drawOverKept(*r, view, mode, unselectedFillAlpha(mode));
    drawSelection(*r, list);
    drawAppendixOverlays(list);

    Plan::PickChannel& channel = currentChannel();
    drawGestureGuides(*r, channel, mode);
    drawSnapTarget(*r, list, channel);
    drawModePreview(*r, list, state->currentLayer, channel, mode, held, alt);
    r->popSmallStyle();
}

void PlanDelegator::drawOverKept(PlanRenderer& r, const Plan::PlanView& view, int mode,
                                 float fillAlpha) {
    // The first bit wins: flags with 0x100 give 0 even when 0x200 is set as well, 0x200 alone
    // gives 1, and neither gives 2, the value with which the kept drawings leave the arrow out.
    const auto direction = [](const Object& edge) {
        return (edge.flags & 0x100) ? 0 : (edge.flags & 0x200) ? 1 : 2;
    };
    // The objects under the pointer or dragged, highlighted over what is kept of them.
    Object* const pointed[2] = {hover.pick.object, drag.pick.object};
    // An object both hovered and dragged is handled once, in the first turn. Selected ones are
    // skipped because drawSelection draws them later with their own style.
    for (int i = 0; i < 2; ++i) {
        Object* object = pointed[i];
        if (object == nullptr || (i == 1 && object == pointed[0]) ||
            (object->flags & Object::Selected) != 0 || object->item == nullptr) {
            continue;
        }
        // What is drawn depends on the object's flags, not on which of the two picks named it. A
        // shape or edge that is dragged but not hovered therefore gets nothing here.
        const bool hovered = (object->flags & Object::UnderHover) != 0;
        const bool dragged = (object->flags & Object::UnderDrag) != 0;
        if (Plan::Shape* shape = object->asShape()) {
            // Shapes are only highlighted; in Shape Editing Mode they look the same either way.
            if (!hovered || mode == InteractionMode::ShapeEditing) continue;
            ObjectDrawStyle style;
            style.fill = 1;
            style.unused1 = 1;
            style.highlighted = 1;
            style.fillAlpha = fillAlpha;
            DrawStyled(r, shape, style, [&] { r.drawShape(*shape, style, nullptr); });
        } else if (Plan::GraphEdge* edge = object->asGraphEdge()) {
            if (!hovered) continue;
            ObjectDrawStyle style;
            style.unused1 = 1;
            style.points = 1;
            style.highlighted = 1;
            style.direction = direction(*edge);
            DrawStyled(r, edge, style, [&] { r.drawGraphEdge(*edge, style, nullptr); });
        } else if (Plan::GraphNode* node = object->asGraphNode()) {
            // There is no test for hovering as there is for shapes and edges: a node that is only
            // dragged is still drawn, smaller and without the highlight. Labels below follow the
            // same rule.
            ObjectDrawStyle style;
            style.smaller = dragged;
            style.highlighted = hovered;
            DrawStyled(r, node, style, [&] { r.drawGraphNode(*node, style, nullptr); });
        } else if (Plan::Label* label = object->asLabel()) {
            ObjectDrawStyle style;
            style.smaller = dragged;
            style.highlighted = hovered;
            style.target = nullptr;
            DrawStyled(r, label, style, [&] { r.drawLabel(*label, style, nullptr); });
        }
    }
    // What turns with the view: the arrows of directed edges, the links between joined nodes.
    mArrows.clear();
    mJointNodes.clear();
    // viewExtras only appends, which is why both lists are cleared first. It gives unselected
    // edges and nodes from chunks whose bounds meet this view.
    mCache->viewExtras(view, mArrows, mJointNodes);
    for (Plan::GraphEdge* edge : mArrows) {
        // The edge under the pointer is left to the highlighted drawing above, which already
        // passes its direction.
        if (edge == nullptr || edge == hover.pick.object) continue;
        ObjectDrawStyle style;
        style.direction = direction(*edge);
        DrawStyled(r, edge, style, [&] { r.drawGraphEdgeArrow(*edge, style, nullptr); });
    }
    // The pairs of all nodes are gathered before the first link is drawn, so a joint with both
    // nodes in the view is drawn once.
    for (Plan::GraphNode* node : mJointNodes) CollectJoints(NodeItem(node), edgeSet);
    for (const auto& [a, b] : edgeSet) {
        JointRecord joint;
        if (FindJoint(a, b, joint)) DrawJointLink(r, joint);
    }
}

void PlanDelegator::drawSelection(PlanRenderer& r, DrawList& list) {
    // The selection on top.
    for (Plan::Shape* shape : selection.shapes) {
        ObjectDrawStyle style;
        style.fill = 1;
        style.unused1 = 1;
        style.selected = 1;
        style.highlighted = Highlighted(*shape, *this);
        style.extra = 1;
        // A fixed value, so the fill of a selected shape does not follow the mode as the alpha
        // handed to drawOverKept does.
        style.fillAlpha = 0.5f;
        DrawStyled(r, shape, style, [&] { r.drawShape(*shape, style, nullptr); });
        // Two lookups in a row: the clone is what findCopy gives for the shape's copy, not for the
        // shape. Its faint preview appears only if that is a shape too and the renderer's
        // singleKindSelection is set.
        Object* copy = findCopy(shape);
        Object* clone = findCopy(copy);
        if (clone != nullptr && clone->asShape() != nullptr && r.singleKindSelection) {
            ObjectDrawStyle preview;
            preview.unused1 = 1;
            preview.highlighted = 1;
            preview.fillAlpha = 0.1f;
            DrawStyled(r, clone, preview,
                       [&] { r.drawShape(*clone->asShape(), preview, nullptr); });
        }
    }
    for (Plan::GraphEdge* edge : selection.edges) {
        ObjectDrawStyle style;
        style.unused1 = 1;
        style.points = 1;
        style.selected = 1;
        // Set whatever the edge's direction bits say. viewExtras passes over selected edges, so no
        // separate arrow is added for them either.
        style.direction = 2;
        DrawStyled(r, edge, style, [&] { r.drawGraphEdge(*edge, style, nullptr); });
    }
    for (Plan::GraphNode* node : selection.nodes) {
        DrawSelectedGraphNode(r, *this, *node);
        DrawJointsOf(r, NodeItem(node));
    }
    for (Plan::Label* label : selection.labels) {
        ObjectDrawStyle style;
        style.selected = 1;
        style.highlighted = Highlighted(*label, *this);
        const double3 offset = label->box.center;
        // Compares a squared length, so the limit is 0.0001: a centre 0.00005 from zero gives
        // 2.5e-9 and sets the mark, one 0.001 away gives 1e-6 and does not.
        style.extra = dot(offset, offset) < 1e-8;
        style.target = label->anchor.target;
        DrawStyled(r, label, style, [&] { r.drawLabel(*label, style, nullptr); });
        Object* copy = findCopy(label);
        Object* clone = findCopy(copy);
        if (clone != nullptr && clone->asLabel() != nullptr && r.singleKindSelection) {
            const DrawListStyle& current = list.style();
            // Divides only the top byte, the alpha, and keeps the colour: 0xFF becomes 0x55 (255 /
            // 3 = 85), and 0x80 becomes 0x2A, rounded down.
            const auto third = [](std::uint32_t c) {
                return (c & 0x00FFFFFFu) | (static_cast<std::uint32_t>((c >> 24) / 3u) << 24);
            };
            list.pushStyleColor(Slot::textColor, third(current.getColor(Slot::textColor)));
            list.pushStyleColor(Slot::textOutlineColor,
                                third(current.getColor(Slot::textOutlineColor)));
            ObjectDrawStyle preview;
            // Drawn without DrawStyled, directly in the style that holds the two faded text
            // colours; the pop after it takes exactly those two off again.
            r.drawLabel(*clone->asLabel(), preview, nullptr);
            list.popStyle(2);
        }
    }
}

void PlanDelegator::drawAppendixOverlays(DrawList& list) {
    // What the appendices of the selected items draw over them (a POI's custom range, say).
    for (Object* object : selection.all) {
        // A plan object may have no document item, and the appendices hang on the item.
        if (object->item == nullptr) continue;
        for (Appendix* appendix : object->item->GetAppendices()) appendix->drawViewOverlay(list);
    }
}

void PlanDelegator::drawGestureGuides(PlanRenderer& r, Plan::PickChannel& channel, int mode) {
    const Plan::GuideSet& guides = channel.snapping;
    const Plan::GuideStyle guideStyle{9, 0.33f, 0.33f};

    // Guides of the gesture.
    if (guides.constraintActive) {
        if (mode == InteractionMode::Navigation) {
            // One line per selected object that has a copy, through the copy's position instead of
            // the object's own. Objects without a copy get no guide.
            for (Object* object : selection.all) {
                Object* copy = findCopy(object);
                if (copy != nullptr) {
                    r.drawGuideLine(copy->position(), guides.direction, {41, 0.33f, 0.33f},
                                    nullptr);
                }
            }
        } else if (mode == InteractionMode::ShapeEditing && channel.pick.shape != nullptr) {
            // A negative index means that part was not picked. The vertex is tested first, so an
            // edge guide appears only when no vertex is picked.
            if (channel.pick.vertexIndex >= 0) {
                r.drawSnapGuides(guides, guides.snap, nullptr);
            } else if (channel.pick.edgeIndex >= 0) {
                // The line runs through the midpoint of the same edge on the copy, not on the
                // shape being edited; without a copy that is a shape, nothing is drawn.
                if (auto* copy = findCopy(channel.pick.shape); copy && copy->asShape()) {
                    r.drawGuideLine(copy->asShape()->edgeMidpoint(channel.pick.edgeIndex),
                                    guides.direction, guideStyle, nullptr);
                }
            }
        }
    }
}

void PlanDelegator::drawSnapTarget(PlanRenderer& r, DrawList& list, Plan::PickChannel& channel) {
    // The snap target.
    if (Object* target = channel.snapTarget.object) {
        ObjectDrawStyle none;
        r.beginObjectStyle(target, none, nullptr);
        // Has to follow beginObjectStyle: it brightens the line colour in force at that moment,
        // which should be the target's. For the same reason it is popped before endObjectStyle.
        list.pushStyleColor(Slot::lineColor,
                            Plan::BrightenColor(list.style().getColor(Slot::lineColor), 0.33f));
        const Plan::PickRecord& snap = channel.snapTarget;
        // Goes from the most precise target to the least: a shape's vertex, a shape's edge, a
        // graph node, then a graph edge that has both its ends. A target that fits none of them
        // draws nothing.
        if (snap.shape != nullptr && snap.vertexIndex >= 0) {
            const double3 p = snap.shape->vertex(snap.vertexIndex);
            list.drawPoints(&p, 1);
        } else if (snap.shape != nullptr && snap.edgeIndex >= 0) {
            double3 ends[2];
            if (snap.shape->edgePoints(snap.edgeIndex, ends[0], ends[1]))
                list.drawPolyline(ends, 2, false);
        } else if (snap.node != nullptr) {
            list.drawPoints(&snap.node->point, 1);
        } else if (snap.edge != nullptr && snap.edge->from != nullptr && snap.edge->to != nullptr) {
            const double3 ends[2] = {snap.edge->from->point, snap.edge->to->point};
            list.drawPolyline(ends, 2, false);
        }
        list.popStyle(1);
        r.endObjectStyle();
    }
    // Where the click will land, marked before it: a magenta mark over the vertex, point,
    // midpoint, point along an edge or grid crossing the pointer snaps to.
    if (const Plan::SnapHit& snap = snapHit();
        snap.kind != Plan::SnapHit::None && channel.latest.snappedPoint == snap.point) {
        // Reached only when the pointer's latest point equals the hit exactly, so a hit left from
        // another position shows no mark. The counter takes in just the pushes that returned true,
        // so that popStyle removes no more than was added.
        int pushed = 0;
        pushed += list.pushStyleColor(Slot::pointColor, 0xFFFF00FFu) ? 1 : 0;
        pushed += list.pushStyleInt(Slot::pointShape,
                                    mSnap.kind == Plan::SnapHit::Midpoint ||
                                                    mSnap.kind == Plan::SnapHit::Edge
                                            ? 1
                                            : 4)
                          ? 1
                          : 0;
        pushed += list.pushStyleFloat(Slot::pointSize, 10.0f) ? 1 : 0;
        list.drawPoints(&snap.point, 1);
        list.popStyle(pushed);
    }
}

void PlanDelegator::drawModePreview(PlanRenderer& r, DrawList& list, Layer* layer,
                                    Plan::PickChannel& channel, int mode, PlanStateHandler* held,
                                    bool alt) {
    // The preview of the mode.
    const double3 p = channel.latest.snappedPoint;
    const bool activity = pointerActivity();
    const bool dragging = frame.dragInProgress;
    // The first branch that fits is the only one drawn. Shape Editing without a picked shape falls
    // through to the tests below.
    if (mode == InteractionMode::ShapeEditing && channel.pick.shape != nullptr) {
        drawShapeEditingPreview(r, list, channel, alt);
    } else if (Plan::Shape* working = modes.shapeFor(mode); working != nullptr) {
        drawWorkingShapePreview(r, list, working, layer, channel, mode);
    } else if (mode == InteractionMode::Measure) {
        drawMeasurePreview(list, channel);
    } else if (mode == InteractionMode::POIStamping && activity) {
        // The cursor's label is one object kept in the modes and reused, so it has to be moved to
        // the snapped point before it is drawn.
        modes.cursorLabel.point = p;
        const int colours = PushLayerColorStyle(list, layer, 0.0f, displaySettings.offStageAlpha);
        ObjectDrawStyle style;
        style.smaller = dragging;
        Plan::Shape* target = auxiliary.pick.shape;
        // An exact comparison: it holds when the snapped point is the very position of the picked
        // shape, not merely close to it.
        style.extra = target != nullptr && target->position() == p;
        style.target = target;
        r.drawLabel(modes.cursorLabel, style, nullptr);
        list.popStyle(colours);
    } else if (mode == InteractionMode::Navigation && held != nullptr && gestureKeys().space &&
               dragging) {
        // The rectangle spans the cursor's place at the start of the drag and its latest one, as
        // 2D positions with z set to 0.
        const auto a = drag.atBegin.pointer.cursor();
        const auto b = drag.latest.pointer.cursor();
        r.drawSelectionRect(double3(a, 0.0), double3(b, 0.0), nullptr, nullptr);
    }
}

void PlanDelegator::drawMeasurePreview(DrawList& list, Plan::PickChannel& channel) {
    const std::vector<double3>& points = modes.measured;
    int pushed = 0;
    pushed += list.pushStyleColor(Slot::lineColor, 0xFFFF00FFu) ? 1 : 0;
    pushed += list.pushStyleColor(Slot::pointColor, 0xFFFF00FFu) ? 1 : 0;
    pushed += list.pushStyleFloat(Slot::lineWidth, 2.0f) ? 1 : 0;
    if (!points.empty()) {
        // With points A, B and C still open, this draws A-B-C and the branch below adds a line
        // from C to the pointer. Once closed, the outline joins C to A and the pointer's line is
        // gone.
        list.drawPolyline(points.data(), points.size(), modes.measureClosed);
        list.drawPoints(points.data(), points.size());
        if (!modes.measureClosed) {
            const double3 line[2] = {points.back(), channel.latest.snappedPoint};
            list.drawPolyline(line, 2, false);
        }
    }
    list.popStyle(pushed);
}

void PlanDelegator::drawShapeEditingPreview(PlanRenderer& r, DrawList& list,
                                            Plan::PickChannel& channel, bool alt) {
    // Dereferenced without a test: the caller must have checked that a shape is picked, as
    // drawModePreview does.
    Plan::Shape& shape = *channel.pick.shape;
    ObjectDrawStyle none;
    r.beginObjectStyle(&shape, none, nullptr);
    // With Alt held, the mark appears only while the pointer is over the picked shape itself; over
    // another shape or empty space neither branch draws anything.
    if (alt && hover.pick.shape == &shape) {
        int pushed = 0;
        // Colour 0 has no alpha, so only the border shows and the mark is a ring around the point.
        // The ring is 4 larger than the current point size, and its shape tells a vertex from the
        // rest of the shape.
        pushed += list.pushStyleColor(Slot::pointColor, 0u) ? 1 : 0;
        pushed += list.pushStyleFloat(Slot::pointBorderWidth, 1.0f) ? 1 : 0;
        pushed += list.pushStyleColor(
                          Slot::pointBorderColor,
                          Plan::BrightenColor(list.style().getColor(Slot::pointBorderColor), 0.33f))
                          ? 1
                          : 0;
        pushed +=
                list.pushStyleFloat(Slot::pointSize, list.style().getFloat(Slot::pointSize) + 4.0f)
                        ? 1
                        : 0;
        pushed += list.pushStyleInt(Slot::pointShape, hover.pick.vertexIndex >= 0 ? 4 : 1) ? 1 : 0;
        list.drawPoints(&hover.current.pickedPoint, 1);
        list.popStyle(pushed);
    } else if (!alt) {
        const Plan::HaloStyle halo{1, 1, 1.0f, 0.33f, 1.0f};
        // The vertex takes precedence over the edge, and an edge whose end points cannot be had
        // gets no halo.
        if (channel.pick.vertexIndex >= 0) {
            const double3 v = shape.vertex(channel.pick.vertexIndex);
            r.drawHalo(&v, 1, halo, nullptr);
        } else if (channel.pick.edgeIndex >= 0) {
            double3 ends[2];
            if (shape.edgePoints(channel.pick.edgeIndex, ends[0], ends[1]))
                r.drawHalo(ends, 2, halo, nullptr);
        }
    }
    r.endObjectStyle();
}

void PlanDelegator::drawWorkingShapePreview(PlanRenderer& r, DrawList& list, Plan::Shape* working,
                                            Layer* layer, Plan::PickChannel& channel, int mode) {
    const double3 p = channel.latest.snappedPoint;
    const bool activity = pointerActivity();
    const bool dragging = frame.dragInProgress;
    const Plan::GuideStyle guideStyle{9, 0.33f, 0.33f};
    const Plan::GuideSet& guides = channel.snapping;
    // The count of pushed styles is popped in the last line; the code between has to reach it, so
    // it has no early return.
    const int colours = PushLayerColorStyle(list, layer, 0.33f, displaySettings.offStageAlpha);
    const int n = working->vertexCount();
    // Becomes true only in Shape Drawing, when the pointer is back at the first vertex; it then
    // suppresses the guide and the handle at the pointer near the end.
    bool closing = false;
    const auto dot2 = [&list](const double3& q) { list.drawPoints(&q, 1); };
    const auto line = [&list](const double3& a, const double3& b) {
        const double3 ends[2] = {a, b};
        list.drawPolyline(ends, 2, false);
    };
    if (mode == InteractionMode::ShapeDrawing || mode == InteractionMode::GraphDrawing) {
        ObjectDrawStyle style;
        style.unused1 = 1;
        style.points = 1;
        style.fillAlpha = 0.1f;
        r.drawShape(*working, style, nullptr);
        // The test for n also protects the index: with no vertex placed yet, n - 1 would be -1.
        if (activity && n > 0) line(working->vertex(n - 1), p);
        // Closing takes at least three placed vertices, and Graph Drawing has no closing line at
        // all.
        if (mode == InteractionMode::ShapeDrawing && n > 2) {
            const double3 d = p - working->vertex(0);
            // The squared distance is compared, so the pointer must be within 0.0001 of the first
            // vertex; in practice it has to have snapped to it.
            closing = dot(d, d) < 1e-8;
            list.pushStyleFloat(Slot::lineDashLength, 6.0f);
            list.pushStyleFloat(Slot::lineGapLength, 6.0f);
            list.pushStyleFloat(Slot::lineDashSpeed, 0.0f);
            line(working->vertex(0), p);
            list.popStyle(3);
            // The first vertex shows the state: a handle when a click there would meet it,
            // otherwise an enlarged ring with a transparent middle. Each branch pops exactly what
            // it pushed.
            if (closing) {
                list.pushStyleInt(Slot::pointShape, 0);
                r.drawHandle(working->vertex(0), {static_cast<uint8_t>(dragging), 1.33f, 1.0f},
                             nullptr);
                list.popStyle(1);
            } else {
                list.pushStyleFloat(Slot::pointSize, list.style().getFloat(Slot::pointSize) + 4.0f);
                list.pushStyleColor(Slot::pointColor, 0u);
                list.pushStyleFloat(Slot::pointBorderWidth, 1.0f);
                dot2(working->vertex(0));
                list.popStyle(3);
            }
        }
    } else {
        if (n == 1) {
            dot2(working->vertex(0));
            if (activity) line(working->vertex(0), p);
        } else if (n == 2 && activity) {
            // Two placed vertices and the pointer fix the parallelogram. In Ellipse Drawing it
            // stays visible as the frame, and the ellipse built from the same three points is
            // drawn over it.
            const auto corners = ParallelogramCorners(working->vertex(0), working->vertex(1), p);
            list.drawPolyline(corners.data(), corners.size(), true);
            list.drawPoints(corners.data(), corners.size());
            if (mode == InteractionMode::EllipseDrawing) {
                const std::vector<double3> ellipse = BuildTemplateShapeVertices(
                        3, working->vertex(0), working->vertex(1), p, false);
                list.drawPolyline(ellipse.data(), ellipse.size(), false);
            }
        } else if (n == 2) {
            list.drawPoints(working->data.vertices.data(), 2);
            line(working->vertex(0), working->vertex(1));
        }
        const ShapeStampSettings& stamping = ShapeStampSettings::Get();
        const ShapeTemplate* pattern = stamping.currentTemplate();
        if (mode == InteractionMode::ShapeStamping && activity && n > 0 && pattern != nullptr) {
            const double3 a = working->vertex(0);
            double3 b = p, c;
            if (n == 1) {
                // With one vertex placed, the pointer serves as the second point and the third is
                // made up 0.01 to the side in the xz plane. For a = (0, 0, 0) and p = (2, 0, 0),
                // across is (0, 0, 1) and c is (2, 0, 0.01).
                const double3 along = p - a;
                const double3 across = normalize(double3(-along.z, 0.0, along.x));
                c = p + across * 0.01;
            } else {
                b = working->vertex(1);
                c = p;
            }
            // A copy, so that pointing the results at templateShapes leaves the stamp settings as
            // they are.
            Impl::FeatureFillOptions<double> options = stamping.fillOptions;
            options.results = &templateShapes;
            Impl::fillFeatureTemplate(pattern->feature, a, b, c, &options);
            // Read after the fill, which had the options by pointer. With less than one column or
            // row, the contents of templateShapes are not drawn.
            if (options.columns >= 1 && options.rows >= 1) {
                list.pushStyleInt(Slot::drawFlags, 2);
                for (const Impl::FeatureD& shape : templateShapes) list.drawShape(shape);
                list.popStyle(1);
            }
        }
    }
    if (activity && !closing) {
        r.drawGuideLine(p, guides.direction, guideStyle, nullptr);
        if (mode == InteractionMode::GraphDrawing) {
            // As with the cursor's label, one kept node is moved to the pointer and drawn; it
            // takes the place of the handle the other modes show.
            modes.cursorNode.point = p;
            ObjectDrawStyle style;
            style.smaller = dragging;
            r.drawGraphNode(modes.cursorNode, style, nullptr);
        } else {
            r.drawHandle(p, {static_cast<uint8_t>(dragging), 1.33f, 1.0f}, nullptr);
        }
    }
    list.popStyle(colours);
}

} // namespace Tarn::Studio::IntegrationUI
