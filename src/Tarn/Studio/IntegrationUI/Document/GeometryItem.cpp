/*
 * Owns a geometry item's plan shape, draws its link highlight and passes its changes on to linked
 * objects. initialize must create the shape before planObject can return one; until then it is
 * null and drawLinkMarker skips the outline. notifyDependents finds the dependents in the owning
 * project's link table, so an item without an owner notifies nobody.
 */
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <vector>

namespace Tarn::Studio::IntegrationUI {

GeometryItem::~GeometryItem() { delete mShape; }

void GeometryItem::initialize() { createPlanObject(mShape); }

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

Plan::Object* GeometryItem::planObject() { return mShape; }

void GeometryItem::drawLinkMarker(DrawList& list, std::uint32_t flags) {
    // Only the low 24 bits select the mode; the bits above are masked off so that they cannot
    // spoil the comparisons.
    const std::uint32_t mode = flags & 0xFFFFFFu;
    if (mode != kLinkCandidate && mode != kLinkLinked) return;
    if (mShape != nullptr) {
        DrawListState saved;
        list.pushState(saved);
        list.setLayer(2);
        // Each push returns a count, and the sum tells popStyle how much to undo before the saved
        // state is restored.
        int pushed = list.pushStyleInt(DrawListStyle::drawFlags, 2);
        pushed += list.pushStyleFloat(DrawListStyle::lineWidth, 1.0f);
        pushed += list.pushStyleColor(DrawListStyle::lineColor,
                                      (flags & kLinkHovered) != 0 ? 0xBFFFFFFFu : 0x40FFFFFFu);
        list.drawShape(GetShapeData(*this));
        list.popStyle(pushed);
        list.popState();
    }
    Locatable::drawLinkMarker(list, flags);
}

} // namespace Tarn::Studio::IntegrationUI
