/*
 * Connects a document item to the scene graph: a visit draws the item's overlays and walks the
 * children that need it, and picks and drags become item tests and moves. livelyChildren and
 * isQuiet call each other down the tree, and each node keeps its own result until a revision
 * counter moves. hitTest applies the editor's locks and decides whether a drag may land on the
 * node. onPickEvent then moves the item as a preview, takes the preview back at the end and queues
 * one edit for the whole move.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

ItemNode::ItemNode(Context& context, Identifiable* item) : Node(context), mItem(item) {
    // Drags are taken only by the nodes whose items drag by their body (see hitTest).
    addFlags(FLAG_UPDATE_EVERY_SCENE | FLAG_TAKES_DRAG);
}

ItemNode* ItemNode::create(Identifiable* item) {
    Project* owner = item != nullptr ? item->GetOwner() : nullptr;
    if (owner == nullptr || owner->context == nullptr) {
        return nullptr;
    }
    return new ItemNode(*owner->context, item); // registered with, and destroyed by, the context
}

void ItemNode::update(float deltaSeconds, SceneVisitor& visitor) {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    if (nodable != nullptr && nodable->isLocked()) {
        visitor.skipChildren = 1;
        return;
    }
    if (mItem == nullptr) {
        return;
    }
    // Overlays are drawn at the node's first visit of the frame, and at every screen's visit
    // for an item or appendix that asks for it.
    const bool first = !hasFlags(FLAG_PREPARED);
    const bool always = (mItem->GetState() & Statable::kAlwaysDrawOverlay) != 0;
    if (first || always) {
        mItem->drawOverlay(deltaSeconds, visitor);
    }
    // An item that asks for its overlay at each visit takes all its appendices along; an appendix
    // that asks on its own is drawn again without the others.
    for (Appendix* appendix : mItem->GetAppendices()) {
        if (first || always || (appendix->GetState() & Statable::kAlwaysDrawOverlay) != 0) {
            appendix->drawOverlay(deltaSeconds, visitor);
        }
    }
    // The quiet children stay out of the pass: the node walks the others itself.
    if (!hasChildren()) return;
    const std::vector<Node*>* lively = livelyChildren();
    // Null means that all children are lively. skipChildren is left alone, so the pass walks them
    // as usual.
    if (lively == nullptr) return;
    for (Node* child : *lively) child->accept(visitor);
    // The lively children were visited just above, so the pass must not enter them a second time.
    visitor.skipChildren = 1;
}

bool ItemNode::isQuiet() {
    if (mItem == nullptr || (getFlags() & FLAG_FACING_MASK) != 0 ||
        (mItem->GetState() & Statable::kAlwaysDrawOverlay) != 0) {
        return false;
    }
    for (const Appendix* appendix : mItem->GetAppendices()) {
        if ((appendix->GetState() & Statable::kAlwaysDrawOverlay) != 0) return false;
    }
    // This has to come before livelyChildren, which returns null for a node without children as
    // well, since 0 kept out of 0 counts as all.
    if (!hasChildren()) return true;
    const std::vector<Node*>* lively = livelyChildren();
    // Null stands for every child being lively, and there is at least one here, so it means the
    // opposite of an empty list.
    return lively != nullptr && lively->empty();
}

const std::vector<Node*>* ItemNode::livelyChildren() {
    if (!mLively) mLively = std::make_unique<Lively>();
    Lively& kept = *mLively;
    const std::uint32_t subtree = getSubtreeRevision();
    const std::uint32_t arrivals = Identifiable::AppendixArrivals();
    // Nothing else discards the kept list, so a change that makes a child quiet or lively has to
    // move one of these two counters to be noticed.
    if (!kept.known || kept.subtree != subtree || kept.arrivals != arrivals) {
        kept.known = true;
        kept.subtree = subtree;
        kept.arrivals = arrivals;
        std::vector<Node*> children(getChildCount());
        getChildren(children.data(), children.size());
        kept.children.clear();
        // Newest first in the table: the walk visits them oldest first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* node = dynamic_cast<ItemNode*>(*it);
            // A child that is not an ItemNode cannot be asked whether it is quiet, so it is always
            // walked.
            if (node == nullptr || !node->isQuiet()) kept.children.push_back(*it);
        }
        // With 2 quiet children out of 5 the list holds the other 3. With none quiet it would only
        // repeat the node's own children, so it is emptied and the flag speaks for it.
        kept.all = kept.children.size() == children.size();
        if (kept.all) kept.children = {};
    }
    return kept.all ? nullptr : &kept.children;
}

Box ItemNode::getLocalBounds() const {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    return nodable != nullptr ? nodable->localBounds() : Box{};
}

ProjectedRect ItemNode::getWorldBounds(const mat4& viewProjection, const mat4* volume) const {
    const ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    return nodable != nullptr ? nodable->worldBounds(viewProjection, volume)
                              : Node::getWorldBounds(viewProjection, volume);
}

void ItemNode::setHidden(bool hidden) {
    // Hiding twice would save the screen bits after they were cleared, and showing the node would
    // then bring back nothing.
    if (hidden == mHidden) {
        return;
    }
    mHidden = hidden;
    if (hidden) {
        // A mask of 0x01010003 puts 0x3 aside and becomes 0x01010000; showing the node turns it
        // back into 0x01010003.
        mShownScreens = mVisibilityMask & kScreenBits;
        mVisibilityMask &= ~kScreenBits;
    } else {
        mVisibilityMask |= mShownScreens;
    }
}

bool ItemNode::PassesLocks(Identifiable* item) {
    if (item == nullptr) return true;
    DocumentContext& document = DocumentContext::Instance();
    Project* project = item->GetOwner();
    const Selection* state = project != nullptr ? &project->selection : nullptr;
    // Stages and layers are items of the tree too: ask for them first.
    Stage* stage = item->asStage();
    Layer* layer = item->asLayer();
    if (stage == nullptr && layer != nullptr) {
        stage = layer->stage;
    } else if (stage == nullptr) {
        // A plain item takes its parent as its layer and that layer's stage as its stage. An
        // object that has neither keeps both null, and both locks below let it pass.
        Item* plain = item->asItem();
        layer = plain != nullptr ? plain->GetParent() : nullptr;
        stage = layer != nullptr ? layer->stage : nullptr;
    }
    if (document.GetFlag(GlobalFlag::LayerLock, false) && item->asStage() == nullptr) {
        const Layer* current = state != nullptr ? state->currentLayer : nullptr;
        // A layer must itself be the current one, while another item is refused only if it has a
        // layer that is not current. With layer B current, an item in layer A is refused and one
        // without a layer passes. Without a project there is no current layer, so anything that
        // has a layer is refused.
        if (item->asLayer() != nullptr ? layer != current
                                       : (layer != nullptr && layer != current)) {
            return false;
        }
    }
    if (document.GetFlag(GlobalFlag::StageLock, false) && stage != nullptr) {
        if (state == nullptr || stage != state->currentStage) return false;
    }
    return true;
}

namespace {

Identifiable*& RefusedTap() {
    static Identifiable* item = nullptr;
    return item;
}

} // namespace

Identifiable* ItemNode::TakeRefusedTap() {
    // Read and cleared together, so a refused tap is handed out once.
    Identifiable* item = RefusedTap();
    RefusedTap() = nullptr;
    return item;
}

// The locks come first, so they also hold for whole-pick nodes and for drags. A drag already under
// way skips the dragsByBody question, so the node keeps receiving it even if the selection or the
// mode changes in between.
bool ItemNode::hitTest(PickContext* context, const mat4* volume, float* distance) {
    if (!PassesLocks(mItem)) {
        // A tap on an item the layer lock refuses: the selection says why (if its own pick
        // hits the item at all).
        ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
        if (context != nullptr && (context->eventCode & PickHandler::EVENT_TAP) != 0 &&
            nodable != nullptr && mItem->asItem() != nullptr &&
            DocumentContext::Instance().GetFlag(GlobalFlag::LayerLock, false)) {
            // Asked on a copy: the refused node must not steer the rest of the pick.
            PickContext asked = *context;
            float ignored = 0.0f;
            if (nodable->pickTest(asked, volume, &ignored)) RefusedTap() = mItem;
        }
        return false;
    }
    // A drag on an item that does not move by it goes on to what lies behind (the view).
    if (context != nullptr && (context->eventCode & 0xF80u) != 0 && !mBodyDrag.active &&
        !dragsByBody())
        return false;
    // Returns without writing the distance, so the caller's value stands.
    if (wholePick != 0) return true;
    ItemNodable* nodable = mItem != nullptr ? mItem->asItemNodable() : nullptr;
    if (nodable != nullptr && context != nullptr)
        return nodable->pickTest(*context, volume, distance);
    return Node::hitTest(context, volume, distance);
}

bool ItemNode::dragsByBody() const {
    const Item* item = mItem != nullptr ? mItem->asItem() : nullptr;
    // onPickEvent asks this again when a drag begins but not while it runs. An item with a plan
    // object answers false and so does not move along this path.
    return item != nullptr && (item->state & Statable::kSelected) != 0 && item->isTransformable() &&
           item->planObject() == nullptr &&
           DocumentContext::Instance().CurrentMode() == InteractionMode::Navigation;
}

namespace {

/// Where the event's ray meets the level plane at the height, false when it runs along it.
bool GroundOf(const void* event, double height, filament::math::double3& ground) {
    using filament::math::double3;
    const auto* result = static_cast<const PickResult*>(event);
    if (result == nullptr) return false;
    const PickRay& ray = result->doubleRay;
    const double3 shift = ray.viewState.origin;
    // The ray's points are relative to the view origin, so the plane is shifted into that frame
    // and the hit is shifted back. With origin (100, 2, 50) and height 5 the plane lies at y = 3,
    // and a hit at (1, 3, 4) becomes (101, 5, 54).
    if (IntersectRayPlane(ray.shifted.start, ray.shifted.end, double3(0.0, height, 0.0) - shift,
                          double3(0.0, 1.0, 0.0), &ground, nullptr) != kRayPlaneHit) {
        return false;
    }
    ground += shift;
    return true;
}

} // namespace

bool ItemNode::onPickEvent(std::uint32_t kind, void* event) {
    using filament::math::double2;
    using filament::math::double3;
    constexpr double kSlop = 4.0; // window pixels: less is a click
    Item* item = mItem != nullptr ? mItem->asItem() : nullptr;
    BodyDrag& drag = mBodyDrag;
    if (item == nullptr) return false;
    const auto* result = static_cast<const PickResult*>(event);
    const double height = getWorldTransform()[3].y;
    if (kind & PickHandler::EVENT_DRAG_BEGAN) {
        // Reset before the checks, so a refused press leaves nothing of an earlier drag behind.
        drag = BodyDrag{};
        if (!dragsByBody() || result == nullptr || !GroundOf(event, height, drag.pressGround))
            return false;
        drag.active = true;
        drag.pressCursor = result->doubleRay.point;
        return true;
    }
    if (!drag.active) return false;
    const bool ended = (kind & PickHandler::EVENT_DRAG_ENDED) != 0;
    const bool cancelled = (kind & 0x800u) != 0;
    double3 ground(0.0);
    // A ray that misses the plane leaves the preview where it was, and the end of the drag is
    // still handled below.
    if (!cancelled && result != nullptr && GroundOf(event, height, ground)) {
        const double2 moved = result->doubleRay.point - drag.pressCursor;
        // Squared lengths are compared: a move of (3, 2) pixels gives 13, which is under 16 and
        // still a click, while (3, 3) gives 18 and starts the drag. Once set, started stays set,
        // so the pointer may come back close to the press point.
        if (dot(moved, moved) > kSlop * kSlop) drag.started = true;
        if (drag.started) {
            const double3 offset(ground.x - drag.pressGround.x, 0.0, ground.z - drag.pressGround.z);
            // The offset is the whole move since the press, so only the part not yet applied is
            // added. With (2, 0, 0) applied and a new offset of (5, 0, 1), the item moves by (3,
            // 0, 1).
            item->translate(offset - drag.applied);
            drag.applied = offset;
        }
    }
    if (ended || cancelled) {
        // The preview goes; the whole move comes back as one undoable edit.
        const double3 total = drag.applied;
        // The item must be back at its starting place before the command is queued, or the move
        // would count twice. For a cancelled drag this is the whole of the undoing.
        item->translate(-total);
        // The limit applies to the squared length, so it stands for a move of 0.0001. A drag that
        // returns to its starting point queues no edit.
        if (ended && drag.started && dot(total, total) > 1e-8)
            QueueEdit<CommandItemTranslate>(false, item, filament::math::float3(total));
        drag = BodyDrag{};
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
