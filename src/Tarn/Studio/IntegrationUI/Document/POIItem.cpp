#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

#include "Tarn/Plan/Label.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

POIItem::~POIItem() {
    if (geometry != nullptr && mOwner != nullptr) {
        mOwner->links.unlink(geometry, this, false);
    }
    delete mLabel;
}

void POIItem::initialize() {
    if (mLabel == nullptr) {
        mLabel = new Plan::Label();
        mLabel->item = this;
    }
}

Plan::Object* POIItem::planObject() {
    return mLabel;
}

void POIItem::SetGeometry(GeometryItem* target) {
    if (mOwner != nullptr && geometry != nullptr) {
        mOwner->links.unlink(geometry, this, false);
    }
    geometry = target;
    if (mOwner != nullptr && target != nullptr) {
        mOwner->links.link(target, this, false);
    }
    pending |= 0x400u;
}

} // namespace Tarn::Studio::IntegrationUI
