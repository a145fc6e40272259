/*
 * Derives a course's position, bounds and visibility from its graph nodes and keeps its list of
 * linked models. Positions and bounds are computed afresh on each call, so they follow moved nodes
 * without any notification. Entries may be null or dead, and each loop over the nodes has to
 * filter them.
 */
#include "Tarn/Studio/IntegrationUI/AR/CourseAR.h"

#include <algorithm>
#include <cfloat>

#include "Tarn/Box.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;

bool IsLiveEntry(const Identifiable* object) {
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isActive();
}

CourseAR* AsCourseAR(Identifiable* object) {
    return object != nullptr && object->typeInfo() == typeid(CourseAR)
                   ? static_cast<CourseAR*>(object)
                   : nullptr;
}

CourseAR::CourseAR() {
    itemType = 102;
    state |= kAlwaysDrawOverlay;
}

TypeFactoryBase* CourseAR::typeFactory() const {
    return CourseARTypeFactory::Get();
}

void CourseAR::initialize() {
    // The null check makes repeated calls harmless, and the flags are added only when a node was
    // really created.
    if (mNode == nullptr && CreateNode()) mNode->addFlags(0x20000 | 0x80000);
}

double3 CourseAR::worldPosition() const {
    double3 sum(0.0);
    std::size_t count = 0;
    for (GraphNodeItem* node : graphNodes) {
        if (!IsLiveEntry(node)) continue;
        sum += node->worldPosition();
        ++count;
    }
    // Without live nodes the origin is returned, which avoids a division by zero.
    return count == 0 ? double3(0.0) : sum / double(count);
}

float3 CourseAR::worldPositionF() const {
    return float3(worldPosition());
}

// Spreads courses over four heights by index. The remainder of a negative number is negative in
// C++, so 4 is added before the second remainder: index 0 gives 0.25, 5 gives 0.5 and -1 gives
// 1.0.
double CourseAR::lift() const {
    return double((GetIndex() % 4 + 4) % 4 + 1) * 0.25;
}

Box CourseAR::localBounds() const {
    double3 low(DBL_MAX);
    double3 high(-DBL_MAX);
    bool any = false;
    for (GraphNodeItem* node : graphNodes) {
        if (!IsLiveEntry(node)) continue;
        double3 position = node->worldPosition();
        // Node heights are ignored; the vertical extent comes from lift() alone.
        position.y = 0.0;
        low = min(low, position);
        high = max(high, position);
        any = true;
    }
    if (!any) return Box{};   // no extents to report (not the inverted start values)
    const double h = lift();
    // The margin keeps the box from being flat: a single node gives a box 0.1 wide on each axis.
    // Box takes the centre and the half extents.
    low.x -= 0.05;
    low.z -= 0.05;
    high.x += 0.05;
    high.z += 0.05;
    low.y = h - 0.05;
    high.y = h + 0.05;
    return Box{(low + high) * 0.5, (high - low) * 0.5};
}

// Tests visibility, whereas the position and the bounds test whether a node is active.
bool CourseAR::hasContent() const {
    return std::any_of(graphNodes.begin(), graphNodes.end(), [](const GraphNodeItem* node) {
        return node != nullptr && ReferenceInfo::IsAlive(node) && node->isVisible();
    });
}

bool CourseAR::hasModel(const Identifiable* object) const {
    return std::find(models.begin(), models.end(), object) != models.end();
}

bool CourseAR::toggleModel(Identifiable* object) {
    const auto found = std::find(models.begin(), models.end(), object);
    if (found != models.end()) {
        models.erase(found);
        return false;
    }
    models.push_back(object);
    return true;
}

void CourseAR::addModel(Identifiable* object) {
    if (object != nullptr && !hasModel(object)) models.push_back(object);
}

} // namespace Tarn::Studio::IntegrationUI
