/*
 * Passes selection, placement and view tests of a plan item on to the object that planObject()
 * answers, so no position is stored here. The object is asked for anew in every call, and the
 * placement setters do nothing without one. The float variants convert and go through the double
 * ones, so overriding a double method changes both. The link helpers work on the owner's link
 * table instead and leave a pending bit behind.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemPlannable.h"

#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <cmath>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

void ItemPlannable::select() {
    Identifiable::select();
    if (Plan::Object* object = planObject()) {
        object->flags |= Plan::Object::Selected;
    }
}

void ItemPlannable::deselect() {
    Identifiable::deselect();
    if (Plan::Object* object = planObject()) {
        // The cast makes the complement unsigned, so only the Selected bit is cleared and the
        // other flags survive.
        object->flags &= ~static_cast<std::uint32_t>(Plan::Object::Selected);
    }
}

float3 ItemPlannable::worldPositionF() const { return float3(worldPosition()); }

bool ItemPlannable::canFocus() const {
    if (!Item::canFocus()) return false;
    // planObject() is not const, hence the cast; the object is only read here.
    auto* object = const_cast<ItemPlannable*>(this)->planObject();
    if (object == nullptr || object->vertexCount() <= 0) return false;
    const double3& position = object->position();
    // One NaN or infinite coordinate would spoil a mean of centres, such as the one
    // Layer::worldCenter builds from focusable items.
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

double3 ItemPlannable::worldPosition() const {
    auto* object = const_cast<ItemPlannable*>(this)->planObject();
    return object != nullptr ? object->position() : double3(0.0);
}

void ItemPlannable::transformCoordinates(const CoordinateTransform& convert) {
    if (Plan::Object* object = planObject()) {
        object->transformVertices([&convert](double3& point, int) { convert(point); });
    }
}

void ItemPlannable::setTransform(const mat4& transform) {
    if (Plan::Object* object = planObject()) {
        object->transform(transform);
    }
}

void ItemPlannable::setTransformF(const mat4f& transform) { setTransform(mat4(transform)); }

void ItemPlannable::translate(const double3& offset) {
    if (Plan::Object* object = planObject()) {
        object->translate(offset);
    }
}

void ItemPlannable::translateF(const float3& offset) { translate(double3(offset)); }

void ItemPlannable::setPosition(const double3& position) {
    if (Plan::Object* object = planObject()) {
        object->setPosition(position);
    }
}

void ItemPlannable::setPositionF(const float3& position) { setPosition(double3(position)); }

bool ItemPlannable::isInView(const ScreenProjectionState& pick) {
    Plan::Plan* plan = mOwner != nullptr ? mOwner->plan : nullptr;
    // A missing plan and a screen without a set both end as null, which counts as in view.
    const Plan::ObjectSet* shown =
            plan != nullptr ? plan->findObjectSet(pick.ray().screen) : nullptr;
    return shown == nullptr || shown->contains(planObject());
}

bool ItemPlannable::isInRect(const double2& min, const double2& max, const mat4& matrix) {
    Plan::Object* object = planObject();
    return object != nullptr &&
           object->intersectsRect(double3(min, 0.0), double3(max, 0.0), matrix);
}

void ItemPlannable::relinkGeometry(GeometryItem*& slot, GeometryItem* target) {
    // The old link must go first: slot is a reference, and once overwritten the previous geometry
    // is no longer known.
    unlinkGeometry(slot);
    slot = target;
    if (mOwner != nullptr && target != nullptr) {
        mOwner->links.link(target, this, false);
    }
    // Raised even when target is null or the same geometry as before.
    pending |= kPendingGeometry;
}

void ItemPlannable::unlinkGeometry(GeometryItem* geometry) {
    if (mOwner != nullptr && geometry != nullptr) {
        mOwner->links.unlink(geometry, this, false);
    }
}

} // namespace Tarn::Studio::IntegrationUI
