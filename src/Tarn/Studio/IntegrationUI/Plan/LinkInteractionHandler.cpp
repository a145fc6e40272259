/*
 * Collects the graph nodes that can be linked to the selection, marks them in the view and links
 * or unlinks the one that is tapped. The handler owns the visitors and the cached state: `refresh`
 * walks the project again only when the project, the selection or the camera view changed, and the
 * visitors hand their candidates back to it. Each frame `update` refreshes, looks for the
 * candidate under the pointer, draws, and then applies a tap. Applying ends in `resetLinks`, so
 * the next frame starts from an empty cache.
 */
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionHandler.h"

#include <cmath>

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandGraphNodeLinkOrUnlinkJoint.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/LinkInteractionJointVisitor.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using Slot = DrawListStyle::Slot;

// --- the walk -----------------------------------------------------------------------------------

void ProjectVisitor::walk(Project* project) {
    // A false from visitProject ends the walk; a false from visitStage or visitLayer skips only
    // what lies below it. The result of visitItem is ignored, and null items are passed on, so
    // visitors must check for them.
    if (project == nullptr || !visitProject(project)) return;
    for (Stage* stage : project->stages) {
        if (stage == nullptr || !visitStage(stage)) continue;
        for (Layer* layer : stage->layers) {
            if (layer == nullptr || !visitLayer(layer)) continue;
            for (Item* item : layer->items) visitItem(item);
        }
    }
}

namespace {

/// The pick test of a candidate: the item's own, with its position and edges (mode 1).
bool HitsCandidate(Item* item, const PickResult& pick) {
    return item != nullptr &&
           item->hitTest(ScreenProjectionState(pick), Locatable::kPickDefaultEdges);
}

/// Whether a world point lies in front of the pick's camera.
bool InView(const PickResult& pick, const double3& point) {
    // The matrix expects points relative to the view origin, hence the subtraction. A point beyond
    // the edges of the screen still passes: only w > 0 and a finite projected x are asked for.
    const ScreenProjectionState view(pick);
    const auto& state = pick.doubleRay.viewState;
    const filament::math::double4 q =
            state.shiftedWorldToScreen * filament::math::double4(point - state.origin, 1.0);
    return q.w > 0.0 && std::isfinite(view.project(point).x);
}

// Compares the view matrices and not the rays, so moving the pointer under a still camera does not
// rebuild the candidates.
bool SamePick(const PickResult& a, const PickResult& b) {
    const auto& m = a.floatRay.viewState.view;
    const auto& n = b.floatRay.viewState.view;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!(m[c][r] == n[c][r])) return false; // NaN differs
        }
    }
    return true;
}

} // namespace

// --- the joint visitor ---------------------------------------------------------------------------

GraphNodeItem* SelectionFirstGraphNode(Project* project) {
    if (project == nullptr) return nullptr;
    Identifiable* first = project->selection.Front();
    return first != nullptr ? first->asGraphNodeItem() : nullptr;
}

// The first selected object decides. If it is not a graph node, the walk stops here and there are
// no candidates, even when graph nodes follow it in the selection.
bool LinkInteractionJointVisitor::visitProject(Project* project) {
    mPrimary = SelectionFirstGraphNode(project);
    return mPrimary != nullptr;
}

bool LinkInteractionJointVisitor::visitLayer(Layer* layer) {
    return layer->layerType == kLayerRoute;
}

bool LinkInteractionJointVisitor::visitItem(Item* item) {
    GraphNodeItem* node = item != nullptr ? item->asGraphNodeItem() : nullptr;
    if (node == nullptr || mPrimary == nullptr) return true;
    // A candidate must be unselected, alive, visible and of the primary's transitType, which may
    // not be 0: a primary of type 2 accepts only nodes of type 2. The plan node is checked for
    // null before the view test reads its point, so that order must stay.
    if ((node->GetState() & Statable::kSelected) || mPrimary->transitType == 0 ||
        !ReferenceInfo::IsAlive(node) || !node->isVisible() ||
        node->transitType != mPrimary->transitType || node->GetPlanNode() == nullptr ||
        (handler->pickCached && !InView(handler->cachedPick, node->GetPlanNode()->point))) {
        return true;
    }
    // The node goes into both lists: this one is drawn, and the handler's is searched for the
    // pointer.
    nodes.push_back(node);
    handler->addCandidate(node);
    return true;
}

void LinkInteractionJointVisitor::draw() {
    DrawList* list = handler->drawList;
    if (!handler->pickCached || list == nullptr) return;
    for (GraphNodeItem* node : nodes) {
        const bool joined = mPrimary != nullptr && mPrimary->joints.contains(node);
        const bool hovered = handler->hovered == node;
        // Joined candidates in green, the others in amber; the hovered one larger.
        int pushed = list->pushStyleColor(Slot::pointColor, joined ? 0xFF40C040u : 0xFF20A0F0u);
        pushed += list->pushStyleFloat(Slot::pointSize, hovered ? 14.0f : 10.0f);
        pushed += list->pushStyleInt(Slot::pointShape, 1);
        list->drawPoints(&node->GetPlanNode()->point, 1);
        list->popStyle(pushed);
    }
}

// Links or unlinks the tapped node with every selected graph node. It reads handler->tapped, so it
// must run before resetLinks clears that.
void LinkInteractionJointVisitor::apply() {
    GraphNodeItem* target =
            handler->tapped != nullptr ? handler->tapped->asGraphNodeItem() : nullptr;
    Selection* selection = DocumentContext::Instance().GetSelection();
    if (target == nullptr || selection == nullptr ||
        TypeRegistry::Instance().FindFactory(typeid(GraphNodeItem)) == nullptr) {
        return;
    }
    std::vector<GraphNodeItem*> selected;
    for (Identifiable* object : selection->selected) {
        if (GraphNodeItem* node = object != nullptr ? object->asGraphNodeItem() : nullptr) {
            // The target is left out so that it is not joined to itself. If nothing else remains,
            // the return below comes before BeginBatch and no empty batch is made.
            if (node != target) selected.push_back(node);
        }
    }
    if (selected.empty()) return;
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    for (GraphNodeItem* node : selected) {
        // Decided per node: with A and B selected and only A joined to the target, A takes variant
        // 1 and B variant 0, in one batch. A joint held by just one of the two ends counts as not
        // joined and takes variant 0.
        if (node->joints.contains(target) && target->joints.contains(node)) {
            manager.Push<CommandGraphNodeLinkOrUnlinkJoint<1>>(CommandAction::Redo, node, target);
        } else {
            manager.Push<CommandGraphNodeLinkOrUnlinkJoint<0>>(CommandAction::Redo, node, target);
        }
    }
    manager.EndBatch();
}

// --- the handler ---------------------------------------------------------------------------------

LinkInteractionHandler::LinkInteractionHandler(Context& context) : InteractionHandler(context) {
    Context* engine = &context;
    // The predicate is asked anew each time, so changes of mode, selection or Space count at once.
    // It captures the context's address, and the context must therefore outlive the handler.
    enabled = [engine] {
        Selection* selection = DocumentContext::Instance().GetSelection();
        return !IsSpaceHeld(*engine) &&
               DocumentContext::Instance().CurrentMode() == InteractionMode::Link &&
               selection != nullptr && selection->Count() > 0;
    };
}

namespace {
LinkInteractionHandler* gActiveLinkHandler = nullptr; // not owned
} // namespace

LinkInteractionHandler::~LinkInteractionHandler() {
    // Clears the global only if it still refers to this handler; another one may have been made
    // active since.
    if (gActiveLinkHandler == this) gActiveLinkHandler = nullptr;
}

LinkInteractionHandler* LinkInteractionHandler::Active() { return gActiveLinkHandler; }

void LinkInteractionHandler::SetActive(LinkInteractionHandler* handler) {
    gActiveLinkHandler = handler;
}

bool LinkInteractionHandler::addVisitor(std::unique_ptr<LinkInteractionVisitor> visitor) {
    if (!visitor) return false;
    // The key is the visitor's dynamic type, so there is at most one visitor per concrete class. A
    // refused duplicate is destroyed with the argument.
    const std::type_index type(typeid(*visitor));
    if (visitors.contains(type)) return false;
    visitors.emplace(type, std::move(visitor));
    return true;
}

// Rebuilds the candidates if something they depend on has changed. It must run before
// findCandidate, which searches the list as it stands.
void LinkInteractionHandler::refresh(const PickResult& pick) {
    Selection* selection = DocumentContext::Instance().GetSelection();
    Project* current = selection != nullptr ? selection->project : nullptr;
    if (current != project) {
        project = current;
        dirty = true;
        tapped = nullptr;
    }
    // Mixes the count into the hash, so a hash of 0x10 with 3 objects selected gives 0x13. Without
    // a selection the stamp is 0, the same value that resetLinks stores.
    const std::uint32_t stamp =
            selection != nullptr ? selection->hash ^ static_cast<std::uint32_t>(selection->Count())
                                 : 0u;
    if (stamp != selectionStamp) {
        selectionStamp = stamp;
        dirty = true;
    }
    // The candidates depend on the camera through the view test, which reads cachedPick. The new
    // pick must therefore be stored before the walk below.
    if (!pickCached || !SamePick(pick, cachedPick)) {
        cachedPick = pick;
        pickCached = true;
        dirty = true;
    }
    if (!dirty) return;
    dirty = false;
    // The walk appends, so the handler's list and the visitors' own lists are emptied first;
    // otherwise each rebuild would add the same nodes again. A null project leaves them empty.
    candidates.clear();
    for (auto& entry : visitors) entry.second->reset();
    for (auto& entry : visitors) entry.second->walk(project);
}

Item* LinkInteractionHandler::findCandidate(const PickResult& pick) {
    // Searches from the back, so where candidates overlap the one walked last wins: of A, B and C
    // with A and C under the pointer, C is returned.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if (HitsCandidate(*it, pick)) return *it;
    }
    return nullptr;
}

Item* LinkInteractionHandler::pickTapped(const PickResult& pick) {
    refresh(pick);
    tapped = findCandidate(pick);
    return tapped;
}

Item* LinkInteractionHandler::pickHovered(const PickResult& pick) {
    refresh(pick);
    hovered = findCandidate(pick);
    return hovered;
}

void LinkInteractionHandler::applyPending() {
    if (tapped != nullptr) applyAndReset();
}

// All visitors see the same tapped item before it is dropped. The reset keeps the tap from being
// applied again in the next frame and discards joints and candidates gathered before the change.
void LinkInteractionHandler::applyAndReset() {
    for (auto& entry : visitors) entry.second->apply();
    resetLinks();
}

// Forgets every object pointer held here and in the visitors, which is why it also runs when a
// project is disposed. Clearing pickCached and setting `dirty` both force the next refresh to walk
// again.
void LinkInteractionHandler::resetLinks() {
    cachedPick = PickResult{};
    pickCached = false;
    project = nullptr;
    tapped = nullptr;
    hovered = nullptr;
    selectionStamp = 0;
    candidates.clear();
    for (auto& entry : visitors) entry.second->reset();
    dirty = true;
}

void LinkInteractionHandler::update(float, SceneVisitor& visitor) {
    Screen* screen = visitor.getScreen();
    const bool here = screen != nullptr && (screen->getInputFlags() & InputHandler::INPUT_INSIDE);
    if (!here || !isEnabled()) {
        // Leaving the mode resets once, guarded by `active`. A screen that merely lacks the
        // pointer changes nothing while the handler is enabled, since another screen may be using
        // the cached state.
        if (active && !isEnabled()) {
            active = false;
            resetLinks();
        }
        return;
    }
    const PickHandler& picks = screen->getPickHandler();
    const bool tap = hasFlags(STATE_TAPPED);
    // A tap is tested with the pick of the gesture, and a hover with the current input pick. On a
    // tap frame `hovered` keeps its earlier value.
    const PickResult& pick = tap ? picks.gesturePick : picks.inputPick;
    refresh(pick);
    Item* found = findCandidate(pick);
    if (tap) {
        tapped = found;
    } else {
        hovered = found;
    }
    drawList = visitor.getCanvas();
    if (drawList != nullptr) {
        drawList->beginView(screen);
        // Drawing comes before applyPending, whose reset empties the visitors' lists; in the other
        // order the markers would be missing on the frame of a tap.
        for (auto& entry : visitors) entry.second->draw();
    }
    // Runs even without a canvas, so a tap is not lost when nothing can be drawn. The reset leaves
    // drawList alone, and the view opened above can still be closed.
    applyPending();
    if (drawList != nullptr) drawList->endView();
    active = true;
}

} // namespace Tarn::Studio::IntegrationUI
