#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"

#include <climits>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include "Tarn/OrientedBox.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/ScreenProjectionState.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

constexpr double kPointTolerance = 8.0;
constexpr double kEdgeTolerance = 1.0;

/// The mask a pick mode stands for.
int PickMask(int mode, bool item) {
    if (mode == Locatable::kPickDefault) return item ? Locatable::kPickFirst : Locatable::kPickPoint;
    if (mode == Locatable::kPickDefaultEdges) {
        return item ? Locatable::kPickPoint | Locatable::kPickSecond : Locatable::kPickPoint;
    }
    return mode;
}

} // namespace

float3 Locatable::worldPositionF() const {
    return float3(0.0f);
}

double3 Locatable::worldPosition() const {
    return double3(0.0);
}

float3 Locatable::worldCenterF() const {
    return worldPositionF();
}

double3 Locatable::worldCenter() const {
    return worldPosition();
}

bool Locatable::isInRectF(const double2& min, const double2& max, const mat4f& matrix) {
    return isInRect(min, max, mat4(matrix));
}

OrientedBox& Locatable::GetWorldOrientedBox(OrientedBox& box) const {
    const Item* item = asItem();
    const ItemNode* node = item != nullptr ? item->node() : nullptr;
    box = node != nullptr ? OrientedBox::FromMatrix(node->getOrientedVolume(item->worldTransform()))
                          : OrientedBox{};
    return box;
}

bool Locatable::hitTest(const ScreenProjectionState& pick, int mode) {
    Item* item = asItem();
    Plan::Object* plan = item != nullptr ? item->planObject() : nullptr;
    const ItemNode* node = item != nullptr ? item->node() : nullptr;
    const int mask = PickMask(mode, item != nullptr);
    const PickRay& ray = pick.ray();

    bool result = false;
    if ((mask & kPickPoint) != 0) {
        result = ray.hitPoint(worldPosition(), kPointTolerance, nullptr);
    }
    // A node without bounds has an empty box, which the slab test would take as everywhere.
    if ((mask & kPickBoxRay) != 0 && node != nullptr && !result) {
        OrientedBox box;
        result = !GetWorldOrientedBox(box).isEmpty() &&
                 intersectRayBox(box, ray.shifted.start, ray.shifted.direction, nullptr,
                                 &ray.viewState.origin);
    }
    if ((mask & (kPickFirst | kPickSecond | kPickThird)) == 0) {
        return result;
    }
    if (plan != nullptr) {
        const float tolerance = static_cast<float>(kPointTolerance);
        if ((mask & kPickFirst) != 0 && !result) {
            result = plan->pickVertex(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        if ((mask & kPickSecond) != 0 && !result) {
            result = plan->pickEdge(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        if ((mask & kPickThird) != 0 && !result) {
            result = plan->pickBody(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        return result;
    }
    OrientedBox box;
    if (node != nullptr && !GetWorldOrientedBox(box).isEmpty()) {
        if ((mask & kPickFirst) != 0) {
            return result || intersectRayBox(box, ray.shifted.start, ray.shifted.direction, nullptr,
                                             &ray.viewState.origin);
        }
        if ((mask & kPickSecond) != 0) {
            return result || box.hitEdges(ray, kEdgeTolerance, nullptr);
        }
    }
    return result;
}

} // namespace Tarn::Studio::IntegrationUI
