/*
 * Turns hover and tap picks into the two endpoints of the current project's route preview and
 * draws that route on a canvas. The event methods only record a point, whether it is valid and,
 * for a tap, that one is pending; nothing in the project changes until a step. A step consumes the
 * tap, looks up the route preview through the document's selection, applies the tap and then draws
 * cursor, path and endpoints from the updated state. The drawing functions take their data as
 * arguments and pop the styles they push, so their order affects only what lies on top.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/PathFindingModeInteractionHandler.h"

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using Slot = DrawListStyle::Slot;

namespace {

// Without pick data, or when the pick misses the elevation plane, valid becomes false and the
// point must not be used.
void PickPathPoint(void* data, double3& point, bool& valid) {
    valid = data != nullptr && PickOnElevationPlane(*static_cast<const PickResult*>(data), point);
}

/// One icon glyph at a point, in the text style the caller pushed.
void DrawGlyph(DrawList& list, const char* glyph, const double3& at) {
    list.drawText(glyph, 3, at);
}

// Fills in the stage as soon as a selection with a project exists, so it can be set even when the
// result is null. Callers therefore have to test both. The returned pointer is borrowed from the
// project's appendix.
RoutePreview* CurrentRouting(Stage** stage) {
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (selection == nullptr || selection->project == nullptr) return nullptr;
    *stage = selection->currentStage;
    AppendixARProject* appendix = AppendixARProject::Of(selection->project);
    return appendix != nullptr ? appendix->routing.get() : nullptr;
}

} // namespace

PathFindingModeInteractionHandler::PathFindingModeInteractionHandler(Context& context)
    : InteractionHandler(context) {
    acceptedEvents = kEvents;
}

void PathFindingModeInteractionHandler::onHoverBegan(void* data) {
    PickPathPoint(data, cursorPoint, cursorValid);
}
void PathFindingModeInteractionHandler::onHoverMoved(void* data) {
    PickPathPoint(data, cursorPoint, cursorValid);
}
void PathFindingModeInteractionHandler::onTap(void* data) {
    // A tap that misses the plane is still marked pending, but with tapValid false, so the next
    // step consumes it without effect. A second tap before that step overwrites the first.
    PickPathPoint(data, tapPoint, tapValid);
    mTapPending = true;
}

void PathFindingModeInteractionHandler::update(float, SceneVisitor& visitor) {
    Screen* screen = visitor.getScreen();
    // Without a screen the pointer counts as outside, which suppresses the cursor but not the path
    // or the endpoints.
    step(visitor.getCanvas(),
         screen != nullptr && (screen->getInputFlags() & InputHandler::INPUT_INSIDE) != 0);
}

void PathFindingModeInteractionHandler::step(DrawList* list, bool pointerInside) {
    // A tap is taken by the first step after it, once, whatever the number of screens.
    const bool tapped = mTapPending;
    // Cleared before the mode check, so a tap left over from outside the mode is dropped instead
    // of being applied when the mode is entered later.
    mTapPending = false;
    if (DocumentContext::Instance().CurrentMode() != kMode) return;
    Stage* stage = nullptr;
    RoutePreview* routing = CurrentRouting(&stage);
    if (routing == nullptr || stage == nullptr) return;
    // Applied before the drawing and before the canvas test: the same step already shows the new
    // endpoint without the outdated route, and a tap counts even on a screen without a canvas.
    if (tapped && tapValid) ApplyRouteTap(*routing, tapPoint, stage);
    if (list == nullptr) return;
    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    // No hover-end event is handled here, so cursorValid keeps its last value after the pointer
    // leaves; pointerInside is what hides the stale cursor.
    if (cursorValid && pointerInside) DrawRouteCursor(*list, routing->pickTarget, cursorPoint);
    DrawRoutePath(*list, *routing);
    DrawRouteEndpoints(*list, *routing);
    list->endView();
    list->popState();
}

bool ApplyRouteTap(RoutePreview& routing, const double3& point, Stage* stage) {
    if (routing.pickTarget != 0 && routing.pickTarget != 1) return false;
    RouteEndpoint& endpoint = routing.pickTarget == 0 ? routing.from : routing.to;
    const RouteEndpoint candidate{point, stage};
    // Moves on before the comparison, so tapping the existing endpoint again still advances. From
    // target 0, two taps set from and to and leave the target at 2, where a third tap is rejected
    // above.
    routing.pickTarget += 1;
    if (candidate == endpoint) return false;
    endpoint = candidate;
    // The segments were found for the previous endpoints and no longer match.
    routing.segments.clear();
    return true;
}

void DrawRouteCursor(DrawList& list, std::int32_t pickTarget, const double3& point) {
    if (pickTarget != 0 && pickTarget != 1) return;
    // Packed as alpha, blue, green, red from the high byte down: 0x7FFF3F3F is a half-transparent
    // blue and 0x7F3F3FFF the matching red. DrawRouteEndpoints uses the same hues with alpha 0xFF
    // for endpoints already set.
    const std::uint32_t color = pickTarget == 0 ? 0x7FFF3F3Fu : 0x7F3F3FFFu;
    list.setLayer(3);
    int pushed = list.pushStyleFloat(Slot::textSize, 12.0f);
    pushed += list.pushStyleInt(Slot::textAnchor, 7);
    pushed += list.pushStyleFloat(Slot::textOutlineThickness, 0.0f);
    pushed += list.pushStyleColor(Slot::textColor, color);
    DrawGlyph(list, kIconPickedPoint, point);
    list.popStyle(pushed);
}

void DrawRoutePath(DrawList& list, const RoutePreview& routing) {
    // True while the previous segment was drawn, in which case last holds its final point. Three
    // drawable segments in a row give two connectors.
    bool joined = false;
    double3 last(0.0);
    for (const RouteSegment& segment : routing.segments) {
        if (segment.stage == nullptr || segment.points.empty()) {
            // A segment without a stage or points breaks the chain, so no connector is drawn
            // across the gap it leaves.
            joined = false;
            continue;
        }
        const double3* points = segment.points.data();
        const std::size_t count = segment.points.size();
        list.setLayer(2);
        int pushed = list.pushStyleColor(Slot::lineColor, 0xFFFFFFFFu);
        pushed += list.pushStyleFloat(Slot::lineWidth, 2.0f);
        // The wide white line and the larger white points form a rim: the route colour goes over
        // them with half the width (1 over 2) and half the point size (2.25 over 4.5).
        list.drawPolyline(points, count, false);
        pushed += list.pushStyleInt(Slot::pointShape, 1);
        pushed += list.pushStyleColor(Slot::pointColor, 0xFFFFFFFFu);
        pushed += list.pushStyleFloat(Slot::pointSize, 4.5f);
        list.drawPoints(points, count);
        pushed += list.pushStyleColor(Slot::pointColor, kRouteColor);
        pushed += list.pushStyleFloat(Slot::pointSize, 2.25f);
        list.drawPoints(points, count);
        list.setLayer(3);
        pushed += list.pushStyleColor(Slot::lineColor, kRouteColor);
        pushed += list.pushStyleFloat(Slot::lineWidth, 1.0f);
        list.drawPolyline(points, count, false);
        if (joined) {
            // Pushed only after the segment's own line is drawn, so just the connector is dashed.
            // The pop at the end of the pass removes the dashes before the next segment.
            pushed += list.pushStyleFloat(Slot::lineDashLength, 6.0f);
            pushed += list.pushStyleFloat(Slot::lineGapLength, 6.0f);
            pushed += list.pushStyleFloat(Slot::lineDashSpeed, 0.0f);
            const double3 link[2] = {last, points[0]};
            list.drawPolyline(link, 2, false);
            pushed += list.pushStyleFloat(Slot::textSize, 9.0f);
            pushed += list.pushStyleColor(Slot::textOutlineColor, 0xFFFFFFFFu);
            pushed += list.pushStyleFloat(Slot::textOutlineThickness, 1.0f);
            pushed += list.pushStyleColor(Slot::textColor, kRouteColor);
            DrawGlyph(list, kIconReorder, last);
            DrawGlyph(list, kIconReorder, points[0]);
        }
        last = points[count - 1];
        joined = true;
        list.popStyle(pushed);
    }
}

void DrawRouteEndpoints(DrawList& list, const RoutePreview& routing) {
    // The null test comes first, so IsAlive is asked only about an endpoint that has a stage.
    const bool fromAlive =
            routing.from.stage != nullptr && ReferenceInfo::IsAlive(routing.from.stage);
    const bool toAlive = routing.to.stage != nullptr && ReferenceInfo::IsAlive(routing.to.stage);
    if (!fromAlive && !toAlive) return;
    list.setLayer(3);
    int pushed = list.pushStyleFloat(Slot::textSize, 12.0f);
    pushed += list.pushStyleColor(Slot::textOutlineColor, 0xFFFFFFFFu);
    pushed += list.pushStyleFloat(Slot::textOutlineThickness, 1.0f);
    pushed += list.pushStyleInt(Slot::textAnchor, 7);
    if (fromAlive) {
        pushed += list.pushStyleColor(Slot::textColor, 0xFFFF3F3Fu);
        DrawGlyph(list, kIconPickedPoint, routing.from.position);
    }
    if (toAlive) {
        pushed += list.pushStyleColor(Slot::textColor, 0xFF3F3FFFu);
        DrawGlyph(list, kIconPickedPoint, routing.to.position);
    }
    list.popStyle(pushed);
}

} // namespace Tarn::Studio::IntegrationUI
