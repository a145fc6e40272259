// The update, issue and link rules of the plan items, and the copies of geometry items and
// points of interest.

#include <math/vec3.h>

#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/SnapAnchor.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

// Clears the bits that are set and answers whether any was.
bool Consume(PendingWord& pending, std::uint32_t bits) {
    // Read before the bits are cleared. Several bits are consumed together: with 0x440 pending and
    // 0x50 asked for, the answer is true and 0x400 stays. Clearing asks for no new visit, so an
    // update() that consumes its bits does not schedule itself again.
    const bool any = (pending & bits) != 0;
    pending &= ~bits;
    return any;
}

bool IsLiveAndActive(const Identifiable* object) {
    // The order matters: isActive() is a call on the object itself and may be made only once
    // IsAlive() has confirmed that it still exists.
    return object != nullptr && ReferenceInfo::IsAlive(object) && object->isActive();
}

Plan::Shape* LiveShape(GeometryItem* geometry) {
    return IsLiveAndActive(geometry) ? geometry->GetPlanShape() : nullptr;
}

} // namespace

// --- GeometryItem ---------------------------------------------------------------------------

void GeometryItem::update() {
    if (Consume(pending, kPendingContent)) {
        MarkChanged();
        if (mShape != nullptr) mShape->markChanged();
    }
}

// The item must already have its plan shape, since the result refers to data inside it.
Impl::FeatureD& GeometryItem::GetShapeData(GeometryItem& item) { return item.mShape->data; }

Identifiable* GeometryItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                                 const std::string& name) const {
    GeometryItem* original = source.asGeometryItem();
    Layer* target = CloneTargetLayer(source, layer);
    if (original == nullptr || target == nullptr) return nullptr;
    Item* created = CreateItemInLayer(target, typeid(GeometryItem), kItemTypeGeometry, name, true);
    GeometryItem* copy = created != nullptr ? created->asGeometryItem() : nullptr;
    if (copy == nullptr) return nullptr;
    // Only the shape's contents are assigned; the copy keeps the plan shape it was created with.
    // If either item has none, this step is left out.
    if (copy->GetPlanShape() != nullptr && original->GetPlanShape() != nullptr) {
        *copy->GetPlanShape() = *original->GetPlanShape();
    }
    copy->featureProperties = original->featureProperties;
    copy->featureId = original->featureId;
    return copy;
}

// --- POIItem --------------------------------------------------------------------------------

bool POIItem::hasIssue() const { return !(isActive() && category != 0); }

void POIItem::update() {
    const std::string& text = textDisplay.Current();
    // The label holds a pointer to the string, so addresses are compared, not contents: setText()
    // runs when Current() gives another string, not when the same one is edited in place.
    if (mLabel != nullptr && mLabel->text != &text) mLabel->setText(&text, false);

    if (Consume(pending, kPendingText | kPendingContent)) {
        MarkChanged();
        // Stored in the state so that displayName() need not search the text again: "Gate\nB2"
        // sets the mark, "Gate B2" clears it.
        if (text.find('\n') != std::string::npos) {
            state |= kMultiLineLabel;
        } else {
            state &= ~kMultiLineLabel;
        }
    }
    if (Consume(pending, kPendingGeometry)) {
        MarkChanged();
        if (mLabel != nullptr) {
            // A geometry that is null, gone or inactive gives no shape, and the label then loses
            // its earlier anchor instead of holding on to that shape.
            if (Plan::Shape* shape = LiveShape(geometry)) {
                mLabel->anchor.init(shape, mLabel->point);
            } else {
                mLabel->anchor = Plan::SnapAnchor{};
            }
        }
    }
}

void POIItem::onLinkedObjectChanged(Identifiable* other) {
    // The null test keeps a null argument from matching an item that has no geometry. Only the bit
    // is raised here; the anchor is recomputed in update().
    if (other != nullptr && other == geometry) pending |= kPendingGeometry;
}

void POIItem::onLinkedObjectRemoved(Identifiable* other) {
    if (other != nullptr && other == geometry) {
        // The pointer is cleared at once, so the update() that this bit brings about finds no
        // shape and unanchors the label.
        pending |= kPendingGeometry;
        geometry = nullptr;
    }
}

const char* POIItem::displayName() const {
    const std::string& text = textDisplay.Current();
    if (!text.empty()) return LabelForDisplay(text, (state & kMultiLineLabel) != 0);
    return Identifiable::displayName();
}

Identifiable* POIItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                            const std::string& name) const {
    POIItem* original = source.asPOIItem();
    Layer* target = CloneTargetLayer(source, layer);
    if (original == nullptr || target == nullptr) return nullptr;
    // The copy is made with an empty name: the name argument does not apply to POIs.
    Item* created = CreateItemInLayer(target, typeid(POIItem), kItemTypePOI, std::string(), true);
    POIItem* copy = created != nullptr ? created->asPOIItem() : nullptr;
    if (copy == nullptr) return nullptr;
    // The link to a geometry is not among the values carried over.
    copy->textFull = original->textFull;
    copy->textDisplay = original->textDisplay;
    copy->category = original->category;
    copy->visibility = original->visibility;
    copy->featureProperties = original->featureProperties;
    copy->featureId = original->featureId;
    // Makes the copy's update() work out the multi-line mark from the text just assigned.
    copy->pending |= POIItem::kPendingText;
    copy->setPositionF(original->worldPositionF());
    copy->refresh();
    return copy;
}

// --- GraphNodeItem --------------------------------------------------------------------------

bool GraphNodeItem::hasIssue() const {
    if (!isActive()) return true;
    for (const Appendix* appendix : GetAppendices()) {
        if (appendix != nullptr && appendix->hasIssue()) return true;
    }
    if (edges.empty()) return true;
    // Joints and a live, visible geometry are asked for only from here on: a node with transitType
    // 0 and one edge has no issue without either.
    if (transitType > 0) {
        if (joints.empty()) return true;
        if (geometry == nullptr || !ReferenceInfo::IsAlive(geometry) || !geometry->isVisible()) {
            return true;
        }
    }
    return false;
}

void GraphNodeItem::update() {
    if (Consume(pending, kPendingText | kPendingContent)) {
        MarkChanged();
        if (mNode != nullptr) {
            // Mirrors transitType into the plan node's flag, touching no other flag.
            if (transitType != 0) {
                mNode->flags |= Plan::Object::NodeTransit;
            } else {
                mNode->flags &= ~Plan::Object::NodeTransit;
            }
        }
    }
    if (Consume(pending, kPendingGeometry)) {
        MarkChanged();
        if (mNode != nullptr) {
            Plan::Shape* shape = LiveShape(geometry);
            // The shape is tested first, so no snap is tried without one. A successful snap fills
            // the anchor, which resolve() then uses to move the node's point onto the edge; the
            // two steps cannot be swapped. On failure both the anchor and its flag are reset, so
            // that they stay in agreement.
            if (shape != nullptr && Plan::snapToShapeEdges(mNode->anchor, shape, mNode->point)) {
                mNode->point = mNode->anchor.resolve(mNode->point);
                mNode->flags |= Plan::Object::NodeAnchoredToEdge;
            } else {
                mNode->anchor = Plan::SnapAnchor{};
                mNode->flags &= ~Plan::Object::NodeAnchoredToEdge;
            }
        }
    }
}

void GraphNodeItem::onLinkedObjectChanged(Identifiable* other) {
    if (other == nullptr) return;
    // The object is asked for its kind here, which onLinkedObjectRemoved() must not do. Each kind
    // of neighbour raises its own bit, and an object that is not linked to this node raises none.
    if (other == geometry) {
        pending |= kPendingGeometry;
    } else if (GraphEdgeItem* edge = other->asGraphEdgeItem();
               edge != nullptr && edges.contains(edge)) {
        pending |= kPendingEdges;
    } else if (GraphNodeItem* node = other->asGraphNodeItem();
               node != nullptr && joints.contains(node)) {
        pending |= kPendingJoints;
    }
}

void GraphNodeItem::onLinkedObjectRemoved(Identifiable* other) {
    if (other == nullptr) return;
    if (other == geometry) {
        // Unlinking needs the old pointer, so it comes before the field is cleared.
        unlinkGeometry(geometry);
        pending |= kPendingGeometry;
        geometry = nullptr;
        return;
    }
    // The object may be in its destructor: compare addresses only, never call it.
    for (auto it = edges.begin(); it != edges.end(); ++it) {
        // The stored pointer is converted to the base type, so that both sides are addresses of
        // the same base object. A lookup with contains() would first need other as a
        // GraphEdgeItem, and getting that takes a call on it.
        if (static_cast<Identifiable*>(*it) == other) {
            // Erasing invalidates the iterator, so the loop is left straight away.
            edges.erase(it);
            pending |= kPendingEdges;
            return;
        }
    }
    for (auto it = joints.begin(); it != joints.end(); ++it) {
        if (static_cast<Identifiable*>(it->first) == other) {
            joints.erase(it);
            pending |= kPendingJoints;
            return;
        }
    }
}

// --- GraphEdgeItem --------------------------------------------------------------------------

bool GraphEdgeItem::Connects(const Identifiable* object) const {
    // Compares addresses only, which lets onLinkedObjectRemoved() use it on an object that is
    // being destroyed.
    return object != nullptr && (object == from || object == to);
}

// Hiding or deactivating either end node makes the edge inactive too, without any change to the
// edge's own state.
bool GraphEdgeItem::isActive() const { return (state & kHidden) == 0 && HasBothEnds(); }

bool GraphEdgeItem::HasBothEnds() const { return IsLiveAndActive(from) && IsLiveAndActive(to); }

bool GraphEdgeItem::isInDocument() const {
    auto kept = [](const GraphNodeItem* node) {
        return node != nullptr && ReferenceInfo::IsAlive(node) && node->isInDocument();
    };
    // An edge counts as in the document only while both its nodes do, so taking out one node takes
    // its edges out of the count as well.
    return ItemPlannable::isInDocument() && kept(from) && kept(to);
}

bool GraphEdgeItem::isVisible() const {
    if (isHidden()) return false;
    auto visible = [](const GraphNodeItem* node) {
        return node != nullptr && ReferenceInfo::IsAlive(node) && node->isVisible();
    };
    return visible(from) && visible(to);
}

void GraphEdgeItem::update() {
    if (!Consume(pending, kPendingContent)) return;
    MarkChanged();
    if (mEdge == nullptr) return;
    // Besides wiring the plan edge to the plan node, this enters the edge in the node's own set.
    // GraphNodeItem::hasIssue() reports a node whose set is empty, and the node's link handlers
    // recognise only edges found there. The other end is handled in the same way.
    if (from != nullptr) {
        mEdge->from = from->GetPlanNode();
        from->edges.insert(this);
    }
    if (to != nullptr) {
        mEdge->to = to->GetPlanNode();
        to->edges.insert(this);
    }
    std::uint32_t direction = Plan::Object::EdgeBothWays;
    // Exactly -1 is the marker, not any negative weight: {1, -1} gives EdgeSecondWeightNegative,
    // {-1, 2} gives EdgeFirstWeightNegative, and {-0.5, 2} stays both ways. The second weight is
    // tested first, so it decides when both are -1.
    if (weights[1] == -1.0f) {
        direction = Plan::Object::EdgeSecondWeightNegative;
    } else if (weights[0] == -1.0f) {
        direction = Plan::Object::EdgeFirstWeightNegative;
    }
    // The old direction is masked out before the new one is set; a plain OR would mix the two.
    // Flags outside the mask are kept.
    mEdge->flags = (mEdge->flags & ~Plan::Object::EdgeDirectionMask) | direction;
}

void GraphEdgeItem::onLinkedObjectChanged(Identifiable* other) {
    // The content bit makes update() fetch the plan nodes of both ends again and work out the
    // direction anew.
    if (Connects(other)) pending |= kPendingContent;
}

void GraphEdgeItem::onLinkedObjectRemoved(Identifiable* other) {
    if (Connects(other)) pending |= kPendingContent;
}

} // namespace Tarn::Studio::IntegrationUI
