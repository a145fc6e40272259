#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"

#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <vector>

namespace Tarn::Studio::IntegrationUI {

GeometryItem::~GeometryItem() {
    delete mShape;
}

void GeometryItem::initialize() {
    createPlanObject(mShape);
}

void GeometryItem::notifyDependents() {
    if (mOwner == nullptr) {
        return;
    }
    const ItemLinkTable::LinkSet* linked = mOwner->links.Find(this);
    if (linked == nullptr) {
        return;
    }
    // A dependent's hook may change the link table.
    const std::vector<Identifiable*> dependents(linked->begin(), linked->end());
    for (Identifiable* dependent : dependents) {
        dependent->onLinkedObjectChanged(this);
    }
}

Plan::Object* GeometryItem::planObject() {
    return mShape;
}

} // namespace Tarn::Studio::IntegrationUI
