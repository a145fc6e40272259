/*
 * Ties a tour to the courses on its layer. Courses known by UUID wait in a pending list until the
 * tour's host is a layer, and are then turned into item references by update or by the first
 * access through Courses. The reference point is found separately, by walking the layer's items.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"

#include <algorithm>

#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

TypeFactoryBase* TourAR::typeFactory() const { return TourARTypeFactory::Get(); }

Layer* TourAR::layer() const {
    Identifiable* host = GetHost();
    return host != nullptr ? host->asLayer() : nullptr;
}

void TourAR::update() {
    ResolvePendingCourses();
    stage.pollChanged();
    customRange.pollChanged();
}

bool TourAR::watchesOthers() const {
    // Stays true while courses wait to be resolved or either reference has a record, the things
    // update works on.
    return !mPendingCourses.empty() || stage.record != nullptr || customRange.record != nullptr;
}

std::vector<ItemReference>& TourAR::Courses() {
    ResolvePendingCourses();
    return mCourses;
}

void TourAR::appendCourse(CourseAR* course) {
    if (course == nullptr) return;
    // Resolves waiting courses first, so the duplicate test sees the full list.
    std::vector<ItemReference>& courses = Courses();
    const bool listed = std::any_of(courses.begin(), courses.end(),
                                    [course](const ItemReference& r) { return r.item == course; });
    if (listed) return;
    ItemReference reference;
    reference.Set(course);
    courses.push_back(reference);
}

void TourAR::ResolvePendingCourses() {
    Layer* owner = layer();
    if (mPendingCourses.empty() || owner == nullptr) return;
    std::vector<UUID> pending;
    // The swap empties the member before appendCourse calls back into this method through Courses.
    // The nested call then returns at once instead of recursing, and the loop runs over a list
    // nobody else changes. A UUID that matches no course on the layer is not put back.
    pending.swap(mPendingCourses);
    for (const UUID& uuid : pending) {
        for (Item* item : owner->items) {
            CourseAR* course = AsCourseAR(item);
            if (course != nullptr && course->GetUUID() == uuid) {
                appendCourse(course);
                break;
            }
        }
    }
}

// Takes the first live node of the first course that has one, in layer order, not in the order of
// the tour's own list.
std::optional<double3> TourAR::referencePoint() {
    Layer* owner = layer();
    if (owner == nullptr) return std::nullopt;
    for (Item* item : owner->items) {
        CourseAR* course = AsCourseAR(item);
        if (course == nullptr) continue;
        for (GraphNodeItem* node : course->graphNodes) {
            if (!IsLiveEntry(node)) continue;
            const double3 position = node->worldPosition();
            // The pending bit is raised when the position differs from the cached one, so calls
            // with an unmoved node signal nothing.
            if (!(position.x == cachedReferencePoint.x && position.y == cachedReferencePoint.y &&
                  position.z == cachedReferencePoint.z)) {
                cachedReferencePoint = position;
                pending |= kPendingReferencePoint;
            }
            return cachedReferencePoint;
        }
    }
    return std::nullopt;
}

TourAR* FindTourOfItem(Identifiable* item) {
    if (item == nullptr) return nullptr;
    Layer* layer = item->asLayer();
    // An item leads to its tour through its parent layer, while a layer is used directly. An item
    // without a parent gives null.
    if (layer == nullptr && item->asItem() != nullptr) layer = item->asItem()->GetParent();
    return layer != nullptr ? static_cast<TourAR*>(layer->GetAppendix(typeid(TourAR))) : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
