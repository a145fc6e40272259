/*
 * Draws what goes over the plan's objects: joint links between graph nodes, and selected graph
 * nodes with their drag trail. Joints are matched in both nodes' maps, then laid out in window
 * pixels, so gaps and offsets keep their size at any zoom, and turned back into world points for
 * the draw list. Styles form a stack on that list, so each function pops what it pushed, except
 * the layer colour push, which returns its count for the caller to pop.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlanOverlays.h"

#include <algorithm>
#include <cmath>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double2;
using filament::math::double3;
using Slot = DrawListStyle::Slot;

namespace {

// Rounds the 0 to 1 channel to a byte before adding the brightening, then clamps: 0.5 with amount
// 0 gives 128, and with amount 1 the sum 383 stops at 255 rather than spilling into the next
// channel.
std::uint32_t Channel(float value, float amount) {
    const float scaled = std::round(value * 255.0f) + amount * 255.0f;
    return static_cast<std::uint32_t>(std::clamp(scaled, 0.0f, 255.0f));
}

// Alpha sits in the top byte, so the low 24 bits pass through unchanged. The product is truncated:
// 255 times 0.15 is 38.25 and becomes 38. A factor above 1 saturates at 255.
std::uint32_t WithAlpha(std::uint32_t color, float factor) {
    const auto alpha = static_cast<float>(color >> 24) * factor;
    const auto byte = static_cast<std::uint32_t>(std::clamp(alpha, 0.0f, 255.0f));
    return (color & 0x00FFFFFFu) | (byte << 24);
}

} // namespace

// `out` is written only on success. A joint listed by one node alone does not count, and the
// weights may differ per direction because each is read from its own node's map.
bool FindJoint(GraphNodeItem* a, GraphNodeItem* b, JointRecord& out) {
    if (a == nullptr || b == nullptr) return false;
    const auto ab = a->joints.find(b);
    const auto ba = b->joints.find(a);
    if (ab == a->joints.end() || ba == b->joints.end()) return false;
    out = {a, b, ab->second, ba->second};
    return true;
}

int PushLayerColorStyle(DrawList& list, const Layer* layer, float amount, float offStageAlpha) {
    const filament::math::float3 c = layer != nullptr ? layer->color : filament::math::float3(0.0f);
    // Packed with red in the lowest byte and opaque alpha in the highest, the layout `WithAlpha`
    // relies on. A null layer gives black before the brightening.
    std::uint32_t color = Channel(c.r, amount) | (Channel(c.g, amount) << 8) |
                          (Channel(c.b, amount) << 16) | 0xFF000000u;
    const Selection* state = DocumentContext::Instance().GetSelection();
    // A null layer or a missing selection counts as off stage and so takes the faded branch.
    const bool current =
            layer != nullptr && state != nullptr && layer->stage == state->currentStage;
    const DrawListStyle& style = list.style();
    // Both branches push the same three text slots, even where the value stays as it was, so the
    // total is 3 + 4 = 7 either way and callers can pop without knowing the stage.
    if (current) {
        list.pushStyleColor(Slot::textColor, style.getColor(Slot::textColor));
        list.pushStyleColor(Slot::textOutlineColor, style.getColor(Slot::textOutlineColor));
        list.pushStyleFloat(Slot::textOutlineThickness, style.getFloat(Slot::textOutlineThickness));
    } else {
        list.pushStyleColor(Slot::textColor, WithAlpha(style.getColor(Slot::textColor), 0.15f));
        list.pushStyleColor(Slot::textOutlineColor,
                            WithAlpha(style.getColor(Slot::textOutlineColor), 0.0f));
        list.pushStyleFloat(Slot::textOutlineThickness, 0.0f);
        color = WithAlpha(color, offStageAlpha);
    }
    list.pushStyleColor(Slot::pointColor, color);
    list.pushStyleColor(Slot::pointBorderColor, color);
    list.pushStyleColor(Slot::fillColor, color);
    list.pushStyleColor(Slot::lineColor, color);
    return 7;
}

void DrawJointLink(PlanRenderer& renderer, const JointRecord& joint) {
    DrawList* list = renderer.drawList;
    GraphNodeItem* a = joint.a;
    GraphNodeItem* b = joint.b;
    if (list == nullptr || a == nullptr || b == nullptr) return;
    if (!ReferenceInfo::IsAlive(a) || !ReferenceInfo::IsAlive(b) || !a->isVisible() ||
        !b->isVisible() || a->GetPlanNode() == nullptr || b->GetPlanNode() == nullptr) {
        return;
    }
    const double3 pa = renderer.project(a->GetPlanNode()->point);
    const double3 pb = renderer.project(b->GetPlanNode()->point);
    const double2 d = pb.xy - pa.xy;
    const double span = length(d);
    // Written as a negated comparison so that a NaN span, which a degenerate projection can give,
    // is refused as well. It also keeps the division below away from zero.
    if (!(span >= 24.0)) return;
    const double2 u = d / span;
    const float angle = static_cast<float>(std::atan2(u.y, -u.x) - M_PI / 2.0);
    // A quarter turn from the link's direction, 4 pixels long. With a at (100, 100) and b at (200,
    // 100), `side` is (0, -4): the a-to-b line runs at y = 104 and the b-to-a line at y = 96, both
    // between x = 124 and x = 176. A one-way link stays on the centre line.
    const double2 side = joint.weightAB > 0.0f && joint.weightBA > 0.0f
                                 ? double2(u.y * 4.0, -u.x * 4.0)
                                 : double2(0.0);
    const double2 nearA = pa.xy + u * 24.0;
    const double2 nearB = pb.xy - u * 24.0;
    // Each end keeps the depth of its own node, so the shortened line still lies between the two
    // nodes in the world and not on a flat screen plane.
    const double3 aPlus = renderer.unproject(double3(nearA + side, pa.z));
    const double3 bPlus = renderer.unproject(double3(nearB + side, pb.z));
    const double3 aMinus = renderer.unproject(double3(nearA - side, pa.z));
    const double3 bMinus = renderer.unproject(double3(nearB - side, pb.z));

    // Counts only the pushes that report success, so the final pop matches what is really on the
    // stack.
    int pushed = list->pushStyleFloat(Slot::pointSize, 8.0f) ? 1 : 0;
    pushed += list->pushStyleInt(Slot::pointShape, 2) ? 1 : 0;
    pushed += list->pushStyleFloat(Slot::lineWidth, 0.1f) ? 1 : 0;
    const float offStage = renderer.settings.offStageAlpha;
    // Draws one direction; `from` is the end that gets the marker, so callers pass the
    // destination's end first.
    const auto direction = [list, offStage](const Layer* layer, float rotation, const double3& from,
                                            const double3& to) {
        const int colours = PushLayerColorStyle(*list, layer, 0.0f, offStage);
        list->pushStyleFloat(Slot::pointRotation, rotation);
        list->drawPoints(&from, 1);
        const double3 line[2] = {from, to};
        list->drawPolyline(line, 2, false);
        // The layer colours and the rotation come off together, so the other direction starts from
        // the shared marker and line style.
        list->popStyle(colours + 1);
    };
    // Each direction takes the colours of the layer its source node belongs to, and the second
    // marker is turned by half a circle to point the other way.
    if (joint.weightAB > 0.0f) direction(a->GetParent(), angle, bMinus, aMinus);
    if (joint.weightBA > 0.0f)
        direction(b->GetParent(), angle + static_cast<float>(M_PI), aPlus, bPlus);
    list->popStyle(pushed);
}

void DrawSelectedGraphNode(PlanRenderer& renderer, PlanDelegator& delegator,
                           Plan::GraphNode& node) {
    const bool dragged = delegator.drag.pick.object == &node && delegator.drag.pick.hasHit();
    Plan::ObjectDrawStyle style;
    style.selected = 1;
    style.smaller = dragged ? 1 : 0;
    // The picked node stays highlighted even when the pointer is no longer over it or the pick has
    // no hit.
    style.highlighted =
            (node.flags & Plan::Object::UnderHover) != 0 || delegator.drag.pick.object == &node ? 1
                                                                                                : 0;
    renderer.beginObjectStyle(&node, style, nullptr);
    renderer.drawGraphNode(node, style, nullptr);
    renderer.endObjectStyle();
    Plan::Object* copy = delegator.findCopy(&node);
    DrawList* list = renderer.drawList;
    // The node itself is drawn by now; only the trail is left out. It needs a copy to start from,
    // and belongs to the node under the drag alone, not to the others selected with it.
    if (copy == nullptr || list == nullptr || delegator.drag.pick.object != &node ||
        !renderer.singleKindSelection) {
        return;
    }
    int pushed = 0;
    pushed += list->pushStyleFloat(Slot::lineDashLength, 6.0f) ? 1 : 0;
    pushed += list->pushStyleFloat(Slot::lineGapLength, 6.0f) ? 1 : 0;
    pushed += list->pushStyleFloat(Slot::lineDashSpeed, 0.0f) ? 1 : 0;
    // Zero alpha leaves the inside of the end points clear, so their 1 pixel border is what shows.
    pushed += list->pushStyleColor(Slot::pointColor, 0u) ? 1 : 0;
    pushed += list->pushStyleFloat(Slot::pointBorderWidth, 1.0f) ? 1 : 0;
    const double3 trail[2] = {copy->position(), node.position()};
    list->drawPolyline(trail, 2, false);
    list->drawPoints(trail, 2);
    list->popStyle(pushed);
}

} // namespace Tarn::Studio::IntegrationUI
