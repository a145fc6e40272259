/*
 * Draws, measures and picks a route given as a list of graph nodes, and keeps the set of objects
 * linked to it. Drawing, position, bounds and line tests each walk the nodes afresh and skip those
 * that IsLiveEntry rejects, so no cached geometry has to be updated when a node moves or dies. The
 * overlay, the bounds and the line test all take their height from lift(); a change to the height
 * belongs there, or the line would be picked where it is not drawn. pickTest and hitTest both end
 * in hitsLine.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <string>

#include "Tarn/Core/Box.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

// IsAlive has to come before isActive: the lists hold plain pointers that can outlast their
// object, and isActive may only be called on one that still exists.
bool IsLiveEntry(const Identifiable* object) {
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isActive();
}

// The exact type comparison is what makes the static_cast valid; since CourseAR is final, it
// misses no subclass.
CourseAR* AsCourseAR(Identifiable* object) {
    return object != nullptr && object->typeInfo() == typeid(CourseAR)
                   ? static_cast<CourseAR*>(object)
                   : nullptr;
}

CourseAR::CourseAR() {
    itemType = 102;
    state |= kAlwaysDrawOverlay;
}

TypeFactoryBase* CourseAR::typeFactory() const { return CourseARTypeFactory::Get(); }

void CourseAR::initialize() {
    // With a node already there nothing happens, so a repeated call neither replaces the node nor
    // adds the flags again.
    if (mNode == nullptr && CreateNode()) mNode->addFlags(0x20000 | 0x80000);
}

void CourseAR::drawOverlay(double, SceneVisitor& visitor) {
    DrawList* list = visitor.getCanvas();
    if (list == nullptr || !isNodeActive()) return;
    std::vector<double3> path;
    const double h = lift();
    for (GraphNodeItem* node : graphNodes) {
        // A skipped node leaves no gap: with A, a dead node and C, the line runs straight from A
        // to C, just as hitsLine tests it.
        if (IsLiveEntry(node)) path.push_back(node->worldPosition() + double3(0.0, h, 0.0));
    }
    if (path.empty()) return;
    auto channel = [](float value) {
        // Clamps first, so a channel outside 0 to 1 cannot spill into its neighbour's byte; adding
        // 0.5 rounds to the nearest value, so 0.5 gives 128.
        return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    // Red takes the lowest byte and alpha the highest: the colour (1, 0.5, 0, 1) becomes
    // 0xFF0080FF.
    const std::uint32_t base = channel(color.r) | (channel(color.g) << 8) |
                               (channel(color.b) << 16) | (channel(color.a) << 24);
    const bool selected = (state & kSelected) != 0;
    const std::uint32_t inner = selected ? Plan::BrightenColor(base, -0.5f) : base;
    const std::uint32_t outer = Plan::BrightenColor(base, selected ? 0.25f : -0.5f);
    const float bold = selected ? 1.0f : 0.0f;

    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    list->setLayer(2);
    // Each push adds to this count and popStyle takes them all back at the end, so a style pushed
    // here without being counted would stay on the stack.
    int pushed = list->pushStyleInt(DrawListStyle::drawFlags, 3);
    pushed += list->pushStyleColor(DrawListStyle::pointColor, outer);
    pushed += list->pushStyleFloat(DrawListStyle::pointSize, 4.0f + 2.0f * bold);
    list->drawPoints(path.data(), path.size());
    pushed += list->pushStyleColor(DrawListStyle::lineColor, outer);
    pushed += list->pushStyleFloat(DrawListStyle::lineWidth, 2.0f + bold);
    list->drawPolyline(path.data(), path.size(), false);
    // The inner line goes over the outline, 1 wide on 2 (or on 3 when selected), so 0.5 (or 1) of
    // the outline shows on each side. The end points below are layered the same way.
    pushed += list->pushStyleColor(DrawListStyle::lineColor, inner);
    pushed += list->pushStyleFloat(DrawListStyle::lineWidth, 1.0f);
    list->drawPolyline(path.data(), path.size(), false);
    const double3 ends[2] = {path.front(), path.back()};
    pushed += list->pushStyleFloat(DrawListStyle::pointSize, 8.0f + 2.0f * bold);
    list->drawPoints(ends, 2);
    pushed += list->pushStyleColor(DrawListStyle::pointColor, inner);
    pushed += list->pushStyleFloat(DrawListStyle::pointSize, 6.0f);
    list->drawPoints(ends, 2);
    pushed += list->pushStyleFloat(DrawListStyle::textSize, 10.0f);
    pushed += list->pushStyleColor(DrawListStyle::textColor, 0xFFFFFFFFu);
    pushed += list->pushStyleColor(DrawListStyle::textOutlineColor,
                                   Plan::BrightenColor(base, -0.75f));
    pushed += list->pushStyleFloat(DrawListStyle::textOutlineThickness, 1.0f);
    const std::string number = std::to_string(GetIndex() + 1);
    list->drawText(number.c_str(), number.size(), path.front() + double3(0.0, 0.1, 0.0));
    list->popStyle(pushed);
    list->endView();
    list->popState();
}

double3 CourseAR::worldPosition() const {
    double3 sum(0.0);
    std::size_t count = 0;
    for (GraphNodeItem* node : graphNodes) {
        if (!IsLiveEntry(node)) continue;
        sum += node->worldPosition();
        ++count;
    }
    // The mean is of the nodes' own positions, without the lift; the zero case avoids a division
    // by zero.
    return count == 0 ? double3(0.0) : sum / double(count);
}

float3 CourseAR::worldPositionF() const { return float3(worldPosition()); }

// The double modulo keeps the step within 0 to 3 for a negative index too. Index 0 gives 0.25,
// index 3 gives 1.0, index 4 gives 0.25 again, and -1 gives 1.0.
double CourseAR::lift() const { return double((GetIndex() % 4 + 4) % 4 + 1) * 0.25; }

Box CourseAR::localBounds() const {
    // Inverted start values, so that the first live node sets both corners.
    double3 low(DBL_MAX);
    double3 high(-DBL_MAX);
    bool any = false;
    for (GraphNodeItem* node : graphNodes) {
        if (!IsLiveEntry(node)) continue;
        double3 position = node->worldPosition();
        position.y = 0.0;
        low = min(low, position);
        high = max(high, position);
        any = true;
    }
    if (!any) return Box{}; // no extents to report (not the inverted start values)
    const double h = lift();
    low.x -= 0.05;
    low.z -= 0.05;
    high.x += 0.05;
    high.z += 0.05;
    low.y = h - 0.05;
    high.y = h + 0.05;
    // Box takes the centre and the half extents. For index 0 with nodes at x, z of (0, 0) and (4,
    // 2), the centre is (2, 0.25, 1) and the half extents are (2.05, 0.05, 1.05).
    return Box{(low + high) * 0.5, (high - low) * 0.5};
}

bool CourseAR::hitsLine(const PickRay& ray, double* distance) const {
    constexpr double kTolerance = 4.0;
    const double3 lift(0.0, this->lift(), 0.0);
    const GraphNodeItem* previous = nullptr;
    for (const GraphNodeItem* node : graphNodes) {
        if (!IsLiveEntry(node)) continue;
        // A segment needs two live nodes, so a course with a single one is drawn as a point but
        // cannot be hit here.
        if (previous != nullptr) {
            double squared = 0.0;
            if (ray.hitSegment(previous->worldPosition() + lift, node->worldPosition() + lift,
                               kTolerance, nullptr, &squared)) {
                // hitSegment reports the squared distance, so 9 is written as 3. The search stops
                // at the first segment within tolerance, which need not be the nearest.
                if (distance != nullptr) *distance = std::sqrt(squared);
                return true;
            }
        }
        previous = node;
    }
    return false;
}

bool CourseAR::pickTest(PickContext& context, const mat4*, float* distance) {
    if ((context.eventCode & PickHandler::EVENT_TAP) == 0 || context.result == nullptr)
        return false;
    double found = 0.0;
    if (!hitsLine(context.result->ray(), &found)) return false;
    if (distance != nullptr) *distance = float(found);
    return true;
}

bool CourseAR::hitTest(const ScreenProjectionState& pick, int) {
    return hitsLine(pick.ray(), nullptr);
}

bool CourseAR::hasContent() const {
    return std::any_of(graphNodes.begin(), graphNodes.end(), [](const GraphNodeItem* node) {
        // Asks isVisible where IsLiveEntry asks isActive, so the two tests need not agree on a
        // node.
        return node != nullptr && ReferenceInfo::IsAlive(node) && node->isVisible();
    });
}

bool CourseAR::hasModel(const Identifiable* object) const {
    return std::find(models.begin(), models.end(), object) != models.end();
}

bool CourseAR::toggleModel(Identifiable* object) {
    const auto found = std::find(models.begin(), models.end(), object);
    if (found != models.end()) {
        // Erasing keeps the order of the rest, while linking again appends: toggling A twice in
        // [A, B] gives [B], then [B, A].
        models.erase(found);
        return false;
    }
    models.push_back(object);
    return true;
}

void CourseAR::addModel(Identifiable* object) {
    // Null and repeated objects are ignored, so a caller can pass on the result of a lookup
    // unchecked.
    if (object != nullptr && !hasModel(object)) models.push_back(object);
}

} // namespace Tarn::Studio::IntegrationUI
