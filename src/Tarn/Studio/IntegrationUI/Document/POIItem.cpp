/*
 * Ties a point of interest to the plan label it owns, and drops the geometry link before deleting
 * that label.
 */
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

#include "Tarn/Plan/Label.h"

namespace Tarn::Studio::IntegrationUI {

POIItem::~POIItem() {
    unlinkGeometry(geometry);
    delete mLabel;
}

void POIItem::initialize() { createPlanObject(mLabel); }

Plan::Object* POIItem::planObject() { return mLabel; }

void POIItem::SetGeometry(GeometryItem* target) { relinkGeometry(geometry, target); }

} // namespace Tarn::Studio::IntegrationUI
