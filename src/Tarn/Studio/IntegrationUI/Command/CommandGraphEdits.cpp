// Graph Node - Merge, Link or Unlink Geometry, Link or Unlink Joint; POI - Link or Unlink
// Geometry.

#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkOrUnlinkJoint.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPOILinkGeometry.h"

#include <algorithm>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Command/OrderedList.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// Links a node or POI to a geometry (none: unlinks it). An unchanged link is left alone; the
// link table follows a change silently (the geometries are not told).
template <class Linked> void SetLinkedGeometry(Linked* object, GeometryItem* geometry) {
    if (object->geometry != geometry) {
        object->SetGeometry(geometry);
    }
}

} // namespace

// --- Graph Node - Merge -------------------------------------------------------------------------

CommandGraphNodeMerge::CommandGraphNodeMerge(GraphNodeItem* a, GraphNodeItem* b)
    : mA(a), mB(b), mGeometryA(a != nullptr ? a->geometry : nullptr),
      mGeometryB(b != nullptr ? b->geometry : nullptr),
      mLayerB(b != nullptr ? b->GetParent() : nullptr), mHeld(b) {
    // Everything redo and undo need is recorded here, before redo rewires the edges and clears B's
    // edge set.
    if (a == nullptr || b == nullptr) return;
    mEdgesA.assign(a->edges.begin(), a->edges.end());
    mEdgesB.reserve(b->edges.size());
    for (GraphEdgeItem* edge : b->edges) {
        mEdgesB.push_back({edge, edge->GetParent()});
    }
    // True for an edge between the two nodes in either direction.
    auto joins = [a, b](const GraphEdgeItem* edge) {
        return (edge->from == a && edge->to == b) || (edge->from == b && edge->to == a);
    };
    for (GraphEdgeItem* edge : mEdgesA) {
        if (joins(edge)) {
            mJoining = edge;
            break;
        }
    }
    // B's edges are searched only when A's list has no joining edge. The first match is kept.
    for (const ChangedEdge& changed : mEdgesB) {
        if (mJoining == nullptr && joins(changed.edge)) {
            mJoining = changed.edge;
            break;
        }
    }
    if (mLayerB != nullptr) {
        // The position of B in its layer is the hint for redo's erase and undo's insert.
        const auto& items = mLayerB->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == b) {
                mIndexB = i;
                break;
            }
        }
    }
}

const char* CommandGraphNodeMerge::name() const { return Localize("Graph Node - Merge"); }

const char* CommandGraphNodeMerge::icon() const { return kIconGraphNodeMerge; }

void CommandGraphNodeMerge::dispose(CommandPool& pool) {
    // mOut is true from a redo until its undo, the time during which B is out of its layer.
    ReleaseHeldOnDispose(*this, mHeld, mOut);
    CommandBase::dispose(pool);
}

// Shared by redo and undo and run before either changes anything, so a refused step leaves the
// graph as it was. Merging a node with itself is refused.
bool CommandGraphNodeMerge::CanRun() const {
    if (mA == nullptr || mA == mB || !mHeld.IsAlive() ||
        AnyDestroyed(mA, mGeometryA, mGeometryB, mLayerB, mJoining)) {
        return false;
    }
    for (const GraphEdgeItem* edge : mEdgesA) {
        if (IsDestroyed(edge)) return false;
    }
    for (const ChangedEdge& changed : mEdgesB) {
        if (AnyDestroyed(changed.edge, changed.layer)) return false;
    }
    return true;
}

// Merges B into A: B is hidden and leaves its layer, its edges are redirected to A and moved to
// A's layer, and A takes over B's geometry link. What is done to each edge is noted in its
// ChangedEdge so that undo reverses exactly that.
bool CommandGraphNodeMerge::redo() {
    if (!CanRun()) return false;
    mB->setHidden(true);
    DetachFromLayer(mB);
    if (mLayerB != nullptr) {
        EraseWithHint(mLayerB->items, static_cast<Item*>(mB), mIndexB);
        mLayerB->pending |= ChangeFlag::kMembers;
    }
    // A's edges are set from the recorded list rather than added to, so repeated redo and undo
    // start from the same set.
    mA->edges.clear();
    mA->edges.insert(mEdgesA.begin(), mEdgesA.end());
    mB->edges.clear();
    Layer* layerA = mA->GetParent();
    for (ChangedEdge& changed : mEdgesB) {
        GraphEdgeItem* edge = changed.edge;
        changed.moved = false;
        // An edge changes lists only when both layers are known and differ.
        if (layerA != nullptr && changed.layer != nullptr && changed.layer != layerA) {
            // Reset on each redo, as the position belongs to the list as it is now; undo uses
            // changed.index to put the edge back.
            changed.index = kUnknownIndex;
            if (EraseWithHint(changed.layer->items, static_cast<Item*>(edge), changed.index)) {
                layerA->items.push_back(edge);
                // Set only after a successful erase, so undo takes out of A's layer only the edges
                // that were put there.
                changed.moved = true;
                changed.layer->pending |= ChangeFlag::kMembers;
                layerA->pending |= ChangeFlag::kMembers;
            }
        }
        AttachToLayer(edge, layerA);
        // Records which ends pointed at B, because afterwards they can't be told from ends that
        // were already on A. A joining edge from A to B becomes A to A with only kTo set, so undo
        // moves just that end back; an edge from B to B gets both bits.
        changed.ends = 0;
        if (edge->from == mB) {
            edge->from = mA;
            changed.ends |= ChangedEdge::kFrom;
        }
        if (edge->to == mB) {
            edge->to = mA;
            changed.ends |= ChangedEdge::kTo;
        }
        edge->pending |= ChangeFlag::kMembers;
        mA->edges.insert(edge);
    }
    // The joining edge is not removed by the merge and stays in A's edge set.
    if (mJoining != nullptr) {
        mA->edges.insert(mJoining);
    }
    // A's own link is replaced even when B had no geometry, in which case A ends up unlinked.
    SetLinkedGeometry(mA, mGeometryB);
    if (mB->geometry != nullptr) {
        mB->SetGeometry(nullptr);
        mB->pending |= ChangeFlag::kLinkedGeometry;
    }
    mA->pending |= ChangeFlag::kEdges;
    mB->pending |= ChangeFlag::kEdges;
    mOut = true;
    return true;
}

// Puts back the recorded edge sets, layers, list positions and geometry links. A's current layer
// is read again, as in redo, to find the edges that were moved there.
bool CommandGraphNodeMerge::undo() {
    if (!CanRun()) return false;
    mA->edges.clear();
    mA->edges.insert(mEdgesA.begin(), mEdgesA.end());
    mB->edges.clear();
    // The edges go back in the reverse order of redo, then B: every list position is restored.
    Layer* layerA = mA->GetParent();
    // Each index was taken after the earlier erases. In a list e1, e2, both edges were erased at
    // index 0; putting back e2 at 0 and then e1 at 0 gives e1, e2, while the forward order would
    // swap them. Redo took B out first, so B goes in last.
    for (auto it = mEdgesB.rbegin(); it != mEdgesB.rend(); ++it) {
        const ChangedEdge& changed = *it;
        GraphEdgeItem* edge = changed.edge;
        if (changed.moved && layerA != nullptr) {
            auto& items = layerA->items;
            // Redo appended the edge, but the list may have changed since, so it is searched for
            // instead of being taken from the end.
            auto found = std::find(items.begin(), items.end(), static_cast<Item*>(edge));
            if (found != items.end()) items.erase(found);
            // A copy is passed, which keeps the recorded position unchanged.
            std::uint64_t index = changed.index;
            InsertAtHint(changed.layer->items, static_cast<Item*>(edge), index);
            changed.layer->pending |= ChangeFlag::kMembers;
            layerA->pending |= ChangeFlag::kMembers;
        }
        AttachToLayer(edge, changed.layer);
        if ((changed.ends & ChangedEdge::kFrom) != 0) edge->from = mB;
        if ((changed.ends & ChangedEdge::kTo) != 0) edge->to = mB;
        edge->pending |= ChangeFlag::kMembers;
        mB->edges.insert(edge);
    }
    // Whichever node listed the joining edge at construction, both list it after undo.
    if (mJoining != nullptr) {
        mA->edges.insert(mJoining);
        mB->edges.insert(mJoining);
    }
    mB->RestoreAuthorVisibility();
    if (mLayerB != nullptr) {
        AttachToLayer(mB, mLayerB);
        InsertAtHint(mLayerB->items, static_cast<Item*>(mB), mIndexB);
        mLayerB->pending |= ChangeFlag::kMembers;
    }
    SetLinkedGeometry(mA, mGeometryA);
    SetLinkedGeometry(mB, mGeometryB);
    mA->pending |= ChangeFlag::kEdges;
    mB->pending |= ChangeFlag::kEdges;
    mOut = false;
    return true;
}

// --- Graph Node - Link / Unlink Geometry --------------------------------------------------------

CommandGraphNodeLinkGeometry::CommandGraphNodeLinkGeometry(GraphNodeItem* node,
                                                           GeometryItem* oldGeometry,
                                                           GeometryItem* newGeometry)
    : mNode(node), mOldGeometry(oldGeometry), mNewGeometry(newGeometry) {}

const char* CommandGraphNodeLinkGeometry::name() const {
    return Localize(mNewGeometry != nullptr ? "Graph Node - Link Geometry"
                                            : "Graph Node - Unlink Geometry");
}

const char* CommandGraphNodeLinkGeometry::icon() const { return kIconGraphNode; }

bool CommandGraphNodeLinkGeometry::redo() {
    // Only the geometry about to be linked is checked: a destroyed old geometry does not stop
    // redo, and undo likewise checks only the old one.
    if (mNode == nullptr || AnyDestroyed(mNode, mNewGeometry)) return false;
    SetLinkedGeometry(mNode, mNewGeometry);
    mNode->pending |= ChangeFlag::kLinkedGeometry;
    return true;
}

bool CommandGraphNodeLinkGeometry::undo() {
    if (mNode == nullptr || AnyDestroyed(mNode, mOldGeometry)) return false;
    SetLinkedGeometry(mNode, mOldGeometry);
    mNode->pending |= ChangeFlag::kLinkedGeometry;
    return true;
}

// --- POI - Link / Unlink Geometry ---------------------------------------------------------------

CommandPOILinkGeometry::CommandPOILinkGeometry(POIItem* poi, GeometryItem* oldGeometry,
                                               GeometryItem* newGeometry)
    : mPOI(poi), mOldGeometry(oldGeometry), mNewGeometry(newGeometry) {}

const char* CommandPOILinkGeometry::name() const {
    return Localize(mNewGeometry != nullptr ? "POI - Link Geometry" : "POI - Unlink Geometry");
}

const char* CommandPOILinkGeometry::icon() const { return kIconLink; }

// Works as for graph nodes: the flag is set even when SetLinkedGeometry finds the link unchanged,
// and a null new geometry unlinks the POI.
bool CommandPOILinkGeometry::redo() {
    if (mPOI == nullptr || AnyDestroyed(mPOI, mNewGeometry)) return false;
    SetLinkedGeometry(mPOI, mNewGeometry);
    mPOI->pending |= ChangeFlag::kLinkedGeometry;
    return true;
}

bool CommandPOILinkGeometry::undo() {
    if (mPOI == nullptr || AnyDestroyed(mPOI, mOldGeometry)) return false;
    SetLinkedGeometry(mPOI, mOldGeometry);
    mPOI->pending |= ChangeFlag::kLinkedGeometry;
    return true;
}

// --- Graph Node - Link / Unlink Joint -----------------------------------------------------------

template <int Unlink>
CommandGraphNodeLinkOrUnlinkJoint<Unlink>::CommandGraphNodeLinkOrUnlinkJoint(GraphNodeItem* a,
                                                                             GraphNodeItem* b)
    : mA(a), mB(b) {
    // The two sides are read separately, since only one may exist. If A holds B with 2.5 and B
    // does not hold A, then mWeightOfB is 2.5 with mHadB set, while mWeightOfA stays 1 with mHadA
    // false. Linking then adds A to B's joints with weight 1, and undo leaves only the 2.5 entry.
    if (a == nullptr || b == nullptr) return;
    if (auto found = a->joints.find(b); found != a->joints.end()) {
        mWeightOfB = found->second;
        mHadB = true;
    }
    if (auto found = b->joints.find(a); found != b->joints.end()) {
        mWeightOfA = found->second;
        mHadA = true;
    }
}

template <int Unlink> const char* CommandGraphNodeLinkOrUnlinkJoint<Unlink>::name() const {
    return Localize(Unlink == 0 ? "Graph Node - Link Joint" : "Graph Node - Unlink Joint");
}

template <int Unlink> const char* CommandGraphNodeLinkOrUnlinkJoint<Unlink>::icon() const {
    return kIconGraphNode;
}

template <int Unlink> bool CommandGraphNodeLinkOrUnlinkJoint<Unlink>::AddJoint() {
    if (mA == nullptr || mB == nullptr || AnyDestroyed(mA, mB)) return false;
    mA->joints.insert({mB, mWeightOfB});
    mB->joints.insert({mA, mWeightOfA});
    mA->pending |= ChangeFlag::kLayersOrJoints;
    mB->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

// Erasing an entry that is not there does nothing, so a joint held by one side only is removed
// too.
template <int Unlink> bool CommandGraphNodeLinkOrUnlinkJoint<Unlink>::RemoveJoint() {
    if (mA == nullptr || mB == nullptr || AnyDestroyed(mA, mB)) return false;
    mA->joints.erase(mB);
    mB->joints.erase(mA);
    mA->pending |= ChangeFlag::kLayersOrJoints;
    mB->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

// Serves as undo for both variants. The entries are erased first because insert would not replace
// an existing one; this way the construction weights return even if a weight has changed since.
template <int Unlink> bool CommandGraphNodeLinkOrUnlinkJoint<Unlink>::Restore() {
    if (mA == nullptr || mB == nullptr || AnyDestroyed(mA, mB)) return false;
    mA->joints.erase(mB);
    mB->joints.erase(mA);
    if (mHadB) mA->joints.insert({mB, mWeightOfB});
    if (mHadA) mB->joints.insert({mA, mWeightOfA});
    mA->pending |= ChangeFlag::kLayersOrJoints;
    mB->pending |= ChangeFlag::kLayersOrJoints;
    return true;
}

// The header declares both variants as extern templates, so their members are generated here for
// the units that include it.
template class CommandGraphNodeLinkOrUnlinkJoint<0>;
template class CommandGraphNodeLinkOrUnlinkJoint<1>;

} // namespace Tarn::Studio::IntegrationUI
