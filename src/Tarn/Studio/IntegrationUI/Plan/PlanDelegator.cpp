/*
 * Turns pointer events on the plan into picks, snapped points, live previews and recorded edits.
 * claimPick meets the ray with the current stage's plane and fills a channel with what lies there;
 * prepare then collects the frame's objects, snaps the latest point and moves the dragged objects
 * in place; finishFrame records the drag that ended or hands the point to the drawing tools.
 * Previews rest on saved copies: each starts again from the copy and adds the whole offset, and a
 * drag that records nothing is put back from the copies before they are discarded.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <new>

#include <fmt/format.h>

#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GuideSnapping.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/PlanGeometry.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPOILinkGeometry.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslateMultiple.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeEdgeTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanShapeVertexTranslate.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Command/PlanCommiter.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeStampSettings.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/Notifications.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using Plan::ChannelEvent;
using Plan::Object;
using Plan::ObjectSet;
using Plan::PickChannel;
using Plan::PickRecord;

namespace {

constexpr double kLargest = 1.7976931348623157e308;

/// The POI cursor's text while no POI text is being stamped.
const std::string kEmptyText;

Stage* StageOf(const Item* item) {
    const Layer* layer = item != nullptr ? item->GetParent() : nullptr;
    return layer != nullptr ? layer->stage : nullptr;
}


bool IsDrawingMode(int mode) {
    return mode >= InteractionMode::ShapeDrawing && mode <= InteractionMode::GraphDrawing;
}

/// The pick tests of the plan objects.
enum class Test { Vertex, Edge, Body };

} // namespace

// --- mode objects and filters ------------------------------------------------------------------

PlanModeObjects::PlanModeObjects() {
    // Slot 4 is the working shape of mode 5, since shapeFor indexes by mode - 1. Bits 0, 2 and 3
    // (0xD) are cleared before KindLines is set; the other flags stay as they were.
    Impl::FeatureD& line = shapes[4].data;
    line.flags = (line.flags & ~std::uint32_t{0xD}) | Impl::FeatureD::KindLines;
    cursorLabel.setText(&kEmptyText, false);
}

// Mode 1 gets shapes[0] and mode 5 gets shapes[4]. A mode outside the drawing range gets null, so
// callers have to test the result.
Plan::Shape* PlanModeObjects::shapeFor(int mode) {
    return IsDrawingMode(mode) ? &shapes[mode - 1] : nullptr;
}

// Stays silent when the item has no layer or already lies on the current one, because then the
// layer lock is not what refused it.
void NotifyPickRefused(const Item& item, const Layer* current) {
    const Layer* layer = item.GetParent();
    if (layer == nullptr || layer == current) return;
    // The format string is known only at run time, hence fmt::runtime. A translation has to keep
    // three placeholders, filled in this order: the item, its own layer, the current layer.
    const std::string body = fmt::format(
            fmt::runtime(Localize("\"{}\" lies on the layer \"{}\"; the layer lock takes only "
                                  "items of the current layer \"{}\" (\\ turns it off).")),
            item.displayName(), layer->displayName(),
            current != nullptr ? current->displayName() : "");
    PushNotification(kNotifyInfo, Localize("Not Selected"), body);
}

// The conditions add up, and a null field sets no condition: a default filter admits each object
// that is not null. An object without an item passes only if neither stage nor layer is set.
bool PlanPickFilter::admits(Object* object) const {
    if (object == nullptr || object == excluded) return false;
    if (stage != nullptr && StageOf(object->item) != stage) return false;
    if (layer != nullptr && (object->item == nullptr || object->item->GetParent() != layer)) {
        return false;
    }
    return true;
}

// --- construction ----------------------------------------------------------------------------------

PlanDelegator::PlanDelegator(Plan::Plan& plan, DocumentContext& document,
                             PlanDisplaySettings::Source settings)
    : Plan::DelegatorImpl(plan), document(&document), mSettings(std::move(settings)),
      mCache(std::make_unique<PlanDrawingCache>(plan, document)) {}

PlanDelegator::~PlanDelegator() = default;

PlanStateHandler* PlanDelegator::keys() const {
    return dynamic_cast<PlanStateHandler*>(stateHandler());
}

GestureKeys PlanDelegator::heldKeys() const {
    PlanStateHandler* held = keys();
    if (held == nullptr) return {};
    return {held->isShiftHeld(), held->isCtrlHeld(), held->isAltHeld(), held->isSpaceHeld()};
}

// During a drag the answer is frozen to the keys that followPress latched, so letting go of Ctrl
// before the button does not turn a clone into a move. Outside a drag it is the live state.
GestureKeys PlanDelegator::gestureKeys() const {
    return frame.dragActive ? mPressKeys : heldKeys();
}

void PlanDelegator::followPress() {
    if (frame.dragBegan) {
        // The keys of this frame's snapshot: the one that saw the button go down.
        mPressKeys = heldKeys();
        mDragStarted = false;
    }
    // Sticky for the rest of the press: once the pointer has gone past the slop, coming back near
    // the start does not make the drag a click again.
    if (!frame.dragActive || mDragStarted) return;
    const filament::math::double2 moved =
            drag.current.pointer.cursor() - drag.atBegin.pointer.cursor();
    // The slop grows with the screen scale but does not fall below kDragSlop: a scale of 2 doubles
    // it, a scale of 0.5 leaves it.
    const double slop = kDragSlop * std::max(1.0f, drag.current.pointer.screenScale());
    mDragStarted = dot(moved, moved) > slop * slop;
}

Selection* PlanDelegator::editorState() const { return document->GetSelection(); }

// A drag, or an object still held in the drag's pick, takes precedence over a tap of the same
// frame; the tap channel is chosen only when neither is there.
PickChannel& PlanDelegator::currentChannel() {
    if (drag.pick.object != nullptr || frame.dragActive) return activeChannel();
    if (frame.tapped) return tap;
    return activeChannel();
}

ObjectSet* PlanDelegator::objectsOfChannel(PickChannel& channel) const {
    return plan->findObjectSet(channel.latest.pointer.doubleRay.screen);
}

Object* PlanDelegator::findCopy(Object* object) const {
    return object != nullptr ? plan->findCopy(object) : nullptr;
}

// Returns the existing copy if there is one, so the copy keeps the state from before the first
// preview however often it is asked for. Call it before changing the object. Given a copy, it
// makes a copy of that copy, which previewSelection moves as the clone during a Ctrl-drag. Null
// comes back for a null object or a kind not handled here.
Object* PlanDelegator::savedCopy(Object* object) {
    if (object == nullptr) return nullptr;
    if (Object* copy = plan->findCopy(object)) return copy;
    // The plan provides the memory and the copy is built in it by placement new, so it goes back
    // through discardCopy and must not be deleted here.
    void* slot = plan->takeCopySlot();
    Object* copy = nullptr;
    if (Plan::Shape* shape = object->asShape()) {
        copy = new (slot) Plan::Shape(*shape);
    } else if (Plan::Label* label = object->asLabel()) {
        copy = new (slot) Plan::Label(*label);
    } else if (Plan::GraphNode* node = object->asGraphNode()) {
        auto* made = new (slot) Plan::GraphNode();
        made->copyFrom(*node);
        made->item = node->item;
        copy = made;
    } else if (Plan::GraphEdge* edge = object->asGraphEdge()) {
        copy = new (slot) Plan::GraphEdge(*edge);
        copy->item = edge->item;
    } else {
        return nullptr;
    }
    plan->registerCopy(object, copy);
    mCopied.push_back(object);
    return copy;
}

// Puts the previewed objects back. In a Ctrl-drag of A, with copy C and clone preview K, mCopied
// holds A and C: A takes its state from C, while C is itself the copy of A and is skipped, or it
// would take over the shifted state of K.
void PlanDelegator::restoreFromCopies() {
    for (Object* object : mCopied) {
        Object* copy = plan->findCopy(object);
        // Clone previews are copies of copies: they have nothing to put back.
        const bool isCopy = std::any_of(mCopied.begin(), mCopied.end(), [this, object](Object* o) {
            return plan->findCopy(o) == object;
        });
        if (copy != nullptr && !isCopy) object->copyFrom(*copy);
    }
}

// Goes backwards so that a clone preview is discarded before the copy it was made from: with A and
// C listed, the copy of C goes first and then C itself, as the copy of A.
void PlanDelegator::discardCopies() {
    for (auto it = mCopied.rbegin(); it != mCopied.rend(); ++it) plan->discardCopy(*it);
    mCopied.clear();
}

// --- pick searches -------------------------------------------------------------------------------

namespace {

/// Whether a hit may stand under the channel's constraint; may move an edge hit onto the guide.
bool AcceptUnderConstraint(const PickChannel& channel, Object& object, Test test, int index,
                           const double3& constrained, double3& point) {
    const std::uint32_t constraint = channel.snapping.constraint;
    if (constraint & Plan::GuideSet::ConstrainToPoint) {
        const double3 d = point - constrained;
        // Compares a squared distance: 1e-8 stands for a distance of 1e-4, the same tolerance as
        // the line test below.
        if (dot(d, d) > 1e-8) return false;
    }
    if (constraint & Plan::GuideSet::ConstrainToLine) {
        const double3& direction = channel.snapping.direction;
        if (test == Test::Edge) {
            double3 a, b;
            if (!object.edgePoints(index, a, b)) return false;
            double3 onGuide;
            double r = 0.0;
            // The pointer may hit the edge beside the guide, so the hit is moved to the guide's
            // point nearest the edge's line. The parameter r has to lie strictly between 0 and 1;
            // a meeting at either bound is refused.
            Plan::closestPointsOfLines(constrained, constrained + direction, a, b, &onGuide,
                                       nullptr, nullptr, &r);
            if (!(r > 0.0 && r < 1.0)) return false;
            point = onGuide;
        } else if (length(cross(point - constrained, direction)) >= 1e-4) {
            return false;
        }
    }
    return true;
}

/// Runs one test of one object against an event; fills the record on a hit.
bool TryPick(const PickChannel& channel, Object* object, Test test, ChannelEvent& event,
             bool useLatest, PickRecord& record) {
    // useLatest selects the output: snappedPoint for a snap search, pickedPoint for a pick. The
    // point starts at the constrained point and returns to it after a failed test, so a miss on
    // one object leaves no stray position for the next.
    double3& point = useLatest ? event.snappedPoint : event.pickedPoint;
    point = event.constrainedPoint;
    const auto tolerance = static_cast<float>(channel.pickRadius);
    int index = -1;
    switch (test) {
    case Test::Vertex:
        index = object->pickVertex(&event.pointer, tolerance, &point, 0, INT_MAX);
        break;
    case Test::Edge: index = object->pickEdge(&event.pointer, tolerance, &point, 0, INT_MAX); break;
    case Test::Body: index = object->pickBody(&event.pointer, tolerance, &point, 0, INT_MAX); break;
    }
    if (index < 0) {
        point = event.constrainedPoint;
        return false;
    }
    if (!AcceptUnderConstraint(channel, *object, test, index, event.constrainedPoint, point)) {
        point = event.constrainedPoint;
        return false;
    }
    // The record is touched only after a hit, so a search without one leaves it as the caller
    // cleared it. The test that hit decides which one of the three indices is set, and apply
    // follows when object and index are in place.
    record.clear();
    record.object = object;
    (test == Test::Vertex ? record.vertexIndex
     : test == Test::Edge ? record.edgeIndex
                          : record.bodyIndex) = index;
    record.apply();
    return true;
}

template <class T> Object* SearchList(const PickChannel& channel, const std::vector<T*>& list,
                                      Test test, ChannelEvent& event, bool useLatest,
                                      const PlanPickFilter& filter, PickRecord& record) {
    // Walks the list from its end, so where several objects are hit the last in the list wins. The
    // first hit returns at once, without comparing distances.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Object* object = *it;
        if (!filter.admits(object)) continue;
        if (TryPick(channel, object, test, event, useLatest, record)) return object;
    }
    return nullptr;
}

} // namespace

namespace {

/// One step of a pick search: a kind list of the object set and the test run on it.
enum class Kinds { Shapes, Labels, Nodes, Edges };
struct SearchStep {
    Kinds kinds;
    Test test;
};

/// Runs the steps in order; the first hit ends the search.
Object* Search(const PickChannel& channel, const ObjectSet& objects,
               std::initializer_list<SearchStep> steps, ChannelEvent& event, bool useLatest,
               const PlanPickFilter& filter, PickRecord& record) {
    // The order of the steps is the priority: a hit of an earlier step wins even if a later one
    // would lie nearer the pointer.
    for (const SearchStep& step : steps) {
        Object* found = nullptr;
        switch (step.kinds) {
        case Kinds::Shapes:
            found = SearchList(channel, objects.shapes, step.test, event, useLatest, filter,
                               record);
            break;
        case Kinds::Labels:
            found = SearchList(channel, objects.labels, step.test, event, useLatest, filter,
                               record);
            break;
        case Kinds::Nodes:
            found = SearchList(channel, objects.nodes, step.test, event, useLatest, filter, record);
            break;
        case Kinds::Edges:
            found = SearchList(channel, objects.edges, step.test, event, useLatest, filter, record);
            break;
        }
        if (found != nullptr) return found;
    }
    return nullptr;
}

} // namespace

// Shapes come last because the body of a shape would otherwise hide the labels, nodes and edges
// lying on it. The hit goes into channel.pick and its position into current.pickedPoint.
Object* PlanDelegator::pickBody(PickChannel& channel, const ObjectSet& objects,
                                const PlanPickFilter& filter) {
    channel.pick.clear();
    return Search(channel, objects,
                  {{Kinds::Labels, Test::Body},
                   {Kinds::Nodes, Test::Body},
                   {Kinds::Edges, Test::Body},
                   {Kinds::Shapes, Test::Body}},
                  channel.current, false, filter, channel.pick);
}

// Points are tried before lines, for the graph first and then for the shapes, so near an end the
// node or vertex wins over the edge that runs into it.
Object* PlanDelegator::pickGraph(PickChannel& channel, const ObjectSet& objects,
                                 const PlanPickFilter& filter) {
    channel.pick.clear();
    return Search(channel, objects,
                  {{Kinds::Nodes, Test::Vertex},
                   {Kinds::Edges, Test::Edge},
                   {Kinds::Shapes, Test::Vertex},
                   {Kinds::Shapes, Test::Edge}},
                  channel.current, false, filter, channel.pick);
}

Object* PlanDelegator::pickShape(PickChannel& channel, const ObjectSet& objects,
                                 const PlanPickFilter& filter) {
    channel.pick.clear();
    return Search(channel, objects, {{Kinds::Shapes, Test::Vertex}, {Kinds::Shapes, Test::Edge}},
                  channel.current, false, filter, channel.pick);
}

// Keeps the order of pickShape but works on the latest event and on snapTarget: a hit moves
// snappedPoint and leaves channel.pick, the thing being dragged, alone.
Object* PlanDelegator::pickSnap(PickChannel& channel, const ObjectSet& objects,
                                const PlanPickFilter& filter) {
    channel.snapTarget.clear();
    return Search(channel, objects, {{Kinds::Shapes, Test::Vertex}, {Kinds::Shapes, Test::Edge}},
                  channel.latest, true, filter, channel.snapTarget);
}

// Moves latest.snappedPoint onto a target and returns whether there was one; without one the point
// stays at the constrained point that snapPointer put there. snapTarget and mSnap are emptied
// first, so a target found earlier does not linger.
bool PlanDelegator::snapToTargets(PickChannel& channel, const ObjectSet& objects,
                                  const PlanPickFilter& filter) {
    channel.snapTarget.clear();
    mSnap = {};
    const PlanDisplaySettings& settings = displaySettings;
    if (!settings.snapping) return false;
    // Under a guide only hits that agree with it count, so the search goes through pickSnap. The
    // snapper below is not told of the constraint and could pull the point off the guide.
    if (channel.snapping.constraint != 0) return pickSnap(channel, objects, filter) != nullptr;
    ChannelEvent& latest = channel.latest;
    Plan::Snapper snapper(latest.pointer.doubleRay,
                          std::clamp(double(settings.snapTolerance), 1.0, 100.0),
                          settings.snapTargets);
    // Perpendicular feet from the point drawn or measured last.
    const int mode = document->CurrentMode();
    if (Plan::Shape* working = modes.shapeFor(mode);
        mode == InteractionMode::ShapeDrawing && working != nullptr && working->vertexCount() > 0) {
        snapper.setFrom(working->vertex(working->vertexCount() - 1));
    } else if (mode == InteractionMode::Measure && !modes.measured.empty() &&
               !modes.measureClosed) {
        snapper.setFrom(modes.measured.back());
    }
    for (Plan::Shape* shape : objects.shapes)
        if (filter.admits(shape)) snapper.offerShape(*shape);
    for (Plan::Label* label : objects.labels)
        if (filter.admits(label)) snapper.offerPoint(label->position(), label);
    for (Plan::GraphNode* node : objects.nodes)
        if (filter.admits(node)) snapper.offerPoint(node->position(), node);
    snapper.offerGrid(latest.constrainedPoint, settings.snapGridSpacing);
    if (!snapper.found()) return false;
    mSnap = snapper.hit();
    latest.snappedPoint = mSnap.point;
    // A hit can come without an object; the point has then moved and true is returned, but
    // snapTarget stays empty. A midpoint is recorded under the index of its edge.
    if (mSnap.object != nullptr) {
        PickRecord& record = channel.snapTarget;
        record.object = mSnap.object;
        if (mSnap.kind == Plan::SnapHit::Vertex) record.vertexIndex = mSnap.index;
        else if (mSnap.kind == Plan::SnapHit::Edge || mSnap.kind == Plan::SnapHit::Midpoint)
            record.edgeIndex = mSnap.index;
        else record.bodyIndex = 0;
        record.apply();
    }
    return true;
}

Object* PlanDelegator::pickNodeSnap(PickChannel& channel, const ObjectSet& objects,
                                    const PlanPickFilter& filter) {
    channel.snapTarget.clear();
    ChannelEvent& e = channel.latest;
    PickRecord& r = channel.snapTarget;
    if (Object* o = SearchList(channel, objects.nodes, Test::Vertex, e, true, filter, r)) return o;
    std::vector<Plan::GraphEdge*> edges;
    for (Plan::GraphEdge* edge : objects.edges) {
        // An edge that ends at the excluded node moves along with it; left in the search, the
        // dragged node could snap to its own edges.
        if (filter.excluded == nullptr ||
            (edge->from != filter.excluded && edge->to != filter.excluded)) {
            edges.push_back(edge);
        }
    }
    return SearchList(channel, edges, Test::Edge, e, true, filter, r);
}

void PlanDelegator::sayWhyNotPicked(const ObjectSet& objects) {
    // The same search over every layer, into a record that marks nothing.
    PickRecord found;
    // The steps repeat those of pickBody. If the two lists drift apart, the notice names an item
    // that a tap would not pick with the lock turned off.
    const Object* object = Search(tap, objects,
                                  {{Kinds::Labels, Test::Body},
                                   {Kinds::Nodes, Test::Body},
                                   {Kinds::Edges, Test::Body},
                                   {Kinds::Shapes, Test::Body}},
                                  tap.current, false, PlanPickFilter{}, found);
    found.clear();
    Selection* state = editorState();
    if (object != nullptr && object->item != nullptr && state != nullptr)
        NotifyPickRefused(*object->item, state->currentLayer);
}

Object* PlanDelegator::pickTarget(PickChannel& channel, const ObjectSet& objects,
                                  const PlanPickFilter& filter, PickRecord& record) {
    // Writes to the record it is given and not to channel.pick, so the target shape of a stamped
    // POI stays apart from what the pointer picked.
    record.clear();
    return SearchList(channel, objects.shapes, Test::Body, channel.current, false, filter, record);
}

// --- pick test ------------------------------------------------------------------------------------

bool PlanDelegator::claimPick(PickContext* event, const filament::math::mat4*, float* distance) {
    // Sorts one pick event into its channel, finds its point on the stage's plane and searches the
    // objects there. True is returned in modes 1 to 5, 7 and Measure and with Space held in mode
    // 0; a search of objects returns false even when it hits, its result being in the channel's
    // pick.
    if (event == nullptr || event->result == nullptr) return false;
    const std::uint32_t code = event->eventCode;
    PickChannel* channel = nullptr;
    // The bit groups are tested in this order, so a code with bits of two groups goes to the
    // first: hover for bits 0 to 4, drag for 7 to 11, tap for 12. A code with none of these is
    // turned away.
    if (code & 0x1Fu) {
        channel = &hover;
    } else if (code & 0xF80u) {
        channel = &drag;
    } else if (code & 0x1000u) {
        channel = &tap;
    } else {
        return false;
    }
    const PickResult& result = *event->result;
    const int mode = document->CurrentMode();
    // While the camera is dragged the view moves under the pointer: the drag's steps are the
    // camera's (picking gave its beginning to no object) and nothing is hovered, so neither
    // searches the objects in view until the drag ends. The drawing tools keep their hover
    // pointer, which follows the view.
    Screen* screen = result.doubleRay.screen;
    if (screen != nullptr && screen->isCameraDragged()) {
        if (channel == &drag) return false;
        if (channel == &hover &&
            (mode == InteractionMode::Navigation || mode == InteractionMode::ShapeEditing)) {
            hover.pick.clear();
            return false;
        }
    }
    ObjectSet* objects = plan->findObjectSet(screen);
    Selection* state = editorState();
    if (objects == nullptr || state == nullptr || state->currentStage == nullptr ||
        state->currentLayer == nullptr) {
        return false;
    }
    const double elevation = state->currentStage->elevation;
    double3 hit;
    const PickRay& ray = result.doubleRay;
    // The intersection runs in coordinates relative to the view's origin, so the plane's point has
    // the origin subtracted and the hit gets it added back. With elevation 3 and an origin at
    // height 50 the plane stands at -47, and the hit returns to 3.
    const double3 shift = ray.viewState.origin;
    if (IntersectRayPlane(ray.shifted.start, ray.shifted.end, double3(0.0, elevation, 0.0) - shift,
                          double3(0.0, 1.0, 0.0), &hit, nullptr) != kRayPlaneHit) {
        return false;
    }
    hit += shift;
    ChannelEvent& current = channel->current;
    static_cast<PickResult&>(current.pointer) = result;
    // All four points start at the plane hit, so one that no later step moves is still a position
    // on the stage.
    current.planePoint = current.pickedPoint = current.constrainedPoint = current.snappedPoint =
            hit;
    current.dragOffset = double3(0.0);
    if (distance != nullptr) *distance = static_cast<float>(length(hit - ray.world.start));

    PlanPickFilter filter;
    if (document->GetFlag(GlobalFlag::LayerLock, false)) filter.layer = state->currentLayer;
    PlanStateHandler* held = keys();
    // The hover search of the same ray (a pointer at rest, a camera at rest) over an unchanged
    // plan finds what it found before.
    const bool searchesHover = channel == &hover && ((mode == 0 && drag.pick.object == nullptr &&
                                                      (held == nullptr || !held->isSpaceHeld())) ||
                                                     mode == 6);
    HoverMemo key;
    // Only a search that would really run may be answered from the memo. With Space held or an
    // object being dragged, mode 0 takes other branches below, so those cases skip it.
    if (searchesHover) {
        key = hoverKey(ray, *objects, mode, held != nullptr && held->isAltHeld(), filter.layer);
        if (key == mHoverMemo) {
            hover.pick = mHoverMemo.pick;
            hover.pick.apply();
            current.pickedPoint = mHoverMemo.pickedPoint;
            return false;
        }
    }
    // Returns false in each case, so a mode can end with it. Hits of taps and drags are not
    // stored, or a later hover could be answered with them.
    const auto remember = [&] {
        if (!searchesHover) return false;
        mHoverMemo = key;
        mHoverMemo.valid = true;
        mHoverMemo.pick = hover.pick;
        mHoverMemo.pickedPoint = current.pickedPoint;
        return false;
    };
    switch (mode) {
    case 0: {
        if (held != nullptr && held->isSpaceHeld()) return true; // the rectangle selection
        if (channel == &tap || (channel == &hover && drag.pick.object == nullptr)) {
            if (held != nullptr && held->isAltHeld()) {
                pickGraph(*channel, *objects, filter);
            } else {
                pickBody(*channel, *objects, filter);
            }
            if (channel == &tap && channel->pick.object == nullptr && filter.layer != nullptr)
                sayWhyNotPicked(*objects);
        } else if (code & 0x80u) {
            // The set searched is the selection, not the view: a drag takes hold only of something
            // already selected, and over anything else drag.pick is left empty.
            pickBody(drag, selection, filter);
        }
        return remember();
    }
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case InteractionMode::Measure: return true;
    case 6:
        // Hover searches on each event, the drag only on code 0x80, so the vertex or edge taken
        // hold of stays the same while the shape moves under the pointer. A tap searches nothing
        // here.
        if (channel == &hover || (code & 0x80u)) pickShape(*channel, *objects, filter);
        return remember();
    default: return false;
    }
}

bool PlanDelegator::HoverMemo::operator==(const HoverMemo& other) const {
    return valid == other.valid && screen == other.screen && start == other.start &&
           end == other.end && mode == other.mode && alt == other.alt &&
           layerFilter == other.layerFilter && stage == other.stage &&
           selection == other.selection && contentMarks == other.contentMarks &&
           structure == other.structure && objects == other.objects;
}

// Gathers what the hover search depends on. A new condition in claimPick's search has to be added
// here and to operator== too, or a pointer at rest would go on showing the old hit.
PlanDelegator::HoverMemo PlanDelegator::hoverKey(const PickRay& ray, const ObjectSet& objects,
                                                 int mode, bool alt, Layer* layerFilter) const {
    HoverMemo key;
    key.valid = true;
    key.screen = ray.screen;
    key.start = ray.world.start;
    key.end = ray.world.end;
    key.mode = mode;
    key.alt = alt;
    key.layerFilter = layerFilter;
    const Selection* state = editorState();
    key.stage = state != nullptr ? state->currentStage : nullptr;
    // A fingerprint of the selection: the hash with the count mixed in, so hash 0x10 with 3
    // selected gives 0x13.
    key.selection = state != nullptr ? state->hash ^ std::uint32_t(state->Count()) : 0;
    if (const Project* project = document->GetCurrentProject()) {
        const ChangeTable& changes = project->changes;
        key.contentMarks = changes.ContentMarkCount();
        // One number folded from the structure stamps of six document types, so that a change of
        // structure in one of them shows in the key.
        std::uint32_t structure = 0;
        for (const std::type_info* type :
             {&typeid(Stage), &typeid(Layer), &typeid(GeometryItem), &typeid(POIItem),
              &typeid(GraphNodeItem), &typeid(GraphEdgeItem)}) {
            structure = ChangeTable::Combine(structure, changes.StructureStamp(*type));
        }
        key.structure = structure;
    }
    key.objects = objects.shapes.size() + objects.labels.size() + objects.nodes.size() +
                  objects.edges.size();
    return key;
}

// --- prepare ---------------------------------------------------------------------------------------

void PlanDelegator::collectObjects(const std::vector<Plan::PlanView>& views) {
    auto* r = dynamic_cast<PlanRenderer*>(renderer());
    if (r == nullptr) return;
    // The preference is read once a frame; the renderer draws the frame with what was read.
    displaySettings = PlanDisplaySettings::From(mSettings);
    r->settings = displaySettings;
    // unselectedFillAlpha reads displaySettings, which therefore have to be set before this call.
    // The cache's selection is read after the update.
    mCache->update(views, *r, unselectedFillAlpha(document->CurrentMode()));
    for (Object* object : mCache->selection()) selection.add(object);
}

void PlanDelegator::collectView(Screen* screen, ObjectSet& objects) {
    Selection* state = editorState();
    // Without a current stage and layer the plan shows nothing and nothing is picked.
    if (state == nullptr || state->currentStage == nullptr || state->currentLayer == nullptr)
        return;
    mCache->collectView(screen, objects);
}

// Alt in Navigation is the state in which claimPick looks for nodes, vertices and edges instead of
// bodies, and the fills then fade to 0.02.
float PlanDelegator::unselectedFillAlpha(int mode) const {
    PlanStateHandler* held = keys();
    const bool alt = held != nullptr && held->isAltHeld();
    return mode == InteractionMode::Navigation && alt ? 0.02f : displaySettings.shapeFillAlpha;
}

void PlanDelegator::followMode() {
    const int mode = document->CurrentMode();
    // Until this has run after a change, activeMode lags behind the document's mode. commitDrawing
    // and finishFrame compare the two to hold back a click meant for a drawing not yet emptied.
    if (mode == modes.activeMode) return;
    // An unfinished drawing is dropped with its mode, and a mode always starts with an empty
    // drawing; neither is an edit of the document, so the history stays as it is.
    for (Plan::Shape& shape : modes.shapes) PlanCommiter::abandonDrawing(&shape);
    modes.measured.clear();
    modes.measureClosed = false;
    modes.activeMode = mode;
}

bool PlanDelegator::snapNode(PickChannel& channel, ObjectSet& objects, Object* excluded) {
    // Tries nodes and edges of the graph first and falls back on shapes, in the layer
    // GetWorkingLayer gives for 1 whatever the layer lock says. The state must not be null, which
    // prepare has checked.
    if (!IsDragBeyondThreshold(channel, document->CurrentMode())) return false;
    Selection* state = editorState();
    PlanPickFilter filter{state->currentStage,
                          document->GetFlag(GlobalFlag::LayerLock, false) ? state->currentLayer
                                                                          : nullptr,
                          excluded};
    if (pickNodeSnap(channel, objects, filter) == nullptr) {
        filter.layer = Stage::GetWorkingLayer(state->currentStage, 1);
        pickSnap(channel, objects, filter);
    }
    return channel.snapTarget.object != nullptr;
}

// Carries the latest event through three points: planePoint where the ray met the plane,
// constrainedPoint after a guide, snappedPoint after a nearby target. For a drag, dragOffset is
// kept in step with whichever decided last. The previews and commits read these results.
void PlanDelegator::snapPointer(PickChannel& channel) {
    mSnap = {};
    const int mode = document->CurrentMode();
    PlanStateHandler* held = keys();
    const bool shift = held != nullptr && held->isShiftHeld();
    const bool alt = held != nullptr && held->isAltHeld();
    ChannelEvent& latest = channel.latest;
    Plan::GuideSet& guides = channel.snapping;
    // The constraint is decided anew on each call, whereas constraintActive lasts from one call to
    // the next; it marks that anchorOffset is already taken.
    guides.constraint = 0;
    const bool beyond = IsDragBeyondThreshold(channel, mode);
    Plan::Shape* working = modes.shapeFor(mode);
    const bool dragging = drag.pick.object != nullptr;
    bool guided = false;

    if ((mode == InteractionMode::ShapeDrawing || mode == InteractionMode::GraphDrawing) &&
        working != nullptr) {
        guided = SnapDrawingToGuides(channel, *working, shift);
    } else if ((mode >= InteractionMode::RectangleDrawing &&
                mode <= InteractionMode::ShapeStamping) &&
               working != nullptr) {
        guided = SnapTwoPointDrawingToGuides(channel, *working, shift);
    } else if (mode == InteractionMode::Navigation && shift && channel.pick.object != nullptr &&
               dragging) {
        Object* copy = savedCopy(channel.pick.object);
        const double3 base = copy->position();
        // Retaken until a guide holds and then kept; it carries the grabbed point over to the
        // object's position before the drag. Grabbed at x 5 with the base at 4, the offset is 1; a
        // pointer at 9 is then tested as 8, and a snap to 8 gives a drag offset of 4.
        if (!guides.constraintActive) guides.anchorOffset = channel.atBegin.planePoint - base;
        const ScreenProjectionState moved(
                latest.pointer.atWorldPoint(latest.planePoint - guides.anchorOffset));
        double3 direction;
        double distance = 0.0;
        if (Plan::SnapToGuideLines(moved, base, base + double3(1, 0, 0), latest.constrainedPoint,
                                   direction, distance, 1, kLargest)) {
            guides.direction = direction;
            guides.constraint = Plan::GuideSet::ConstrainToLine;
            guides.constraintActive = 1;
            guided = true;
        }
        if (guides.constraintActive) latest.dragOffset = latest.constrainedPoint - base;
    } else if (mode == InteractionMode::ShapeEditing && shift && channel.pick.shape != nullptr &&
               dragging) {
        auto* copy = static_cast<Plan::Shape*>(savedCopy(channel.pick.shape));
        if (channel.pick.edgeIndex >= 0) {
            const double3 base = copy->edgeMidpoint(channel.pick.edgeIndex);
            if (!guides.constraintActive) guides.anchorOffset = channel.atBegin.planePoint - base;
            const ScreenProjectionState moved(
                    latest.pointer.atWorldPoint(latest.planePoint - guides.anchorOffset));
            double3 direction;
            if (copy->snapToEdgeBisector(moved, channel.pick.edgeIndex, latest.constrainedPoint,
                                         direction, 1, kLargest)) {
                guides.direction = direction;
                guides.constraint = Plan::GuideSet::ConstrainToLine;
                guides.constraintActive = 1;
                guided = true;
            }
            if (guides.constraintActive) latest.dragOffset = latest.constrainedPoint - base;
        } else if (channel.pick.vertexIndex >= 0) {
            if (!mVertexGuidesBuilt) {
                // Built from the copy, so the guides belong to the shape as it was and do not
                // wander with the preview. finishFrame clears the flag when the drag ends.
                copy->buildVertexGuides(guides, channel.pick.vertexIndex);
                mVertexGuidesBuilt = true;
            }
            Plan::GuideSnap snap;
            if (SnapToGuideCandidates(guides, latest.pointer, snap, channel.pickRadius, true)) {
                guides.snap = snap;
                // A crossing fixes the point completely, while a single guide still leaves room to
                // snap along its line.
                guides.constraint = snap.kind == Plan::GuideSnap::AtCrossing
                                            ? Plan::GuideSet::ConstrainToPoint
                                            : Plan::GuideSet::ConstrainToLine;
                guides.constraintActive = 1;
                latest.constrainedPoint = snap.point;
                latest.dragOffset = snap.point - copy->vertex(channel.pick.vertexIndex);
                guided = true;
            }
        }
    }
    if (!guided) {
        // Without a guide the offset is the plain way from where the press met the plane: pressed
        // at x 2 and now at 7, it is 5 along x.
        latest.dragOffset = latest.planePoint - channel.atBegin.planePoint;
        if (guides.constraintActive) guides.reset();
        latest.constrainedPoint = latest.planePoint;
    }
    if (latest.constrainedPoint != latest.planePoint) {
        // Once a guide has moved the point, the pointer is rebuilt through it; otherwise the
        // target searches below would still aim at where the cursor is.
        static_cast<PickResult&>(latest.pointer) =
                latest.pointer.atWorldPoint(latest.constrainedPoint);
    }
    latest.snappedPoint = latest.constrainedPoint;
    // Within the slop a press moves nothing.
    if (&channel == &drag && frame.dragActive && !mDragStarted) latest.dragOffset = double3(0.0);

    // Navigation and shape editing snap only what they drag: a pointer that hovers (or pans the
    // view) needs no search over the objects in view.
    if (!dragging && (mode == InteractionMode::Navigation || mode == InteractionMode::ShapeEditing))
        return;
    Selection* state = editorState();
    ObjectSet* objects = objectsOfChannel(channel);
    if (objects == nullptr) return;
    Layer* shapeLayer = Stage::GetWorkingLayer(state->currentStage, 1);
    if (dragging) {
        if (mode == InteractionMode::ShapeEditing && !alt && channel.pick.shape != nullptr &&
            channel.pick.vertexIndex >= 0 && beyond) {
            // The offset is measured from the vertex before the drag: from x 2 to a target at 5
            // gives 3. The shape itself is excluded from the search, or the vertex could snap to
            // its own shape.
            auto* copy = static_cast<Plan::Shape*>(savedCopy(channel.pick.shape));
            if (snapToTargets(channel, *objects,
                              {state->currentStage, nullptr, channel.pick.shape})) {
                latest.dragOffset = latest.snappedPoint - copy->vertex(channel.pick.vertexIndex);
            }
        } else if (mode == InteractionMode::Navigation && channel.pick.node != nullptr &&
                   selection.size() == 1) {
            if (snapNode(channel, *objects, channel.pick.node)) {
                latest.dragOffset = latest.snappedPoint - savedCopy(channel.pick.node)->position();
            }
        }
    }
    switch (mode) {
    case 1:
        if (!beyond || working == nullptr) break;
        // Closing is tried before the other targets and reaches twice the pick radius. The point
        // becomes the first vertex itself, not a place near it.
        if (working->vertexCount() >= 3 &&
            latest.pointer.doubleRay.hitPoint(working->vertex(0), 2.0 * channel.pickRadius,
                                              nullptr)) {
            latest.snappedPoint = working->vertex(0); // closes the shape
            channel.snapTarget.clear();
        } else {
            snapToTargets(channel, *objects, {state->currentStage, nullptr, nullptr});
        }
        break;
    case 2:
    case 3:
    case 4:
        if (beyond) snapToTargets(channel, *objects, {state->currentStage, nullptr, nullptr});
        break;
    case 5: snapNode(channel, *objects, &modes.cursorNode); break;
    case InteractionMode::Measure:
        // Same rule as for closing a shape. The exact copy of the first point matters here,
        // because addMeasurePoint recognises the closing by equality.
        if (modes.measured.size() >= 3 && !modes.measureClosed &&
            latest.pointer.doubleRay.hitPoint(modes.measured.front(), 2.0 * channel.pickRadius,
                                              nullptr)) {
            latest.snappedPoint = modes.measured.front(); // closes the polygon
            channel.snapTarget.clear();
        } else {
            snapToTargets(channel, *objects, {state->currentStage, nullptr, nullptr});
        }
        break;
    case 7:
        if (!beyond) break;
        // The target is searched while no drag is in progress and in the frame one begins, then
        // kept in auxiliary.pick, so dragging across another shape does not change it.
        // commitDrawing links the new POI to it.
        if (!frame.dragInProgress || frame.dragBegan) {
            pickTarget(channel, *objects, {state->currentStage, shapeLayer, nullptr},
                       auxiliary.pick);
        }
        if (Plan::Shape* target = auxiliary.pick.shape) {
            const double3 reference = target->position();
            if (latest.pointer.doubleRay.hitPoint(reference, channel.pickRadius, nullptr)) {
                latest.snappedPoint = reference;
            }
        }
        break;
    default: break;
    }
}

void PlanDelegator::previewSelection(PickChannel& channel) {
    const double3 offset = channel.latest.dragOffset;
    // Counts the kinds present, not the objects: three shapes and a label make 2. With a single
    // kind selected, anchored labels and nodes are moved themselves.
    const int kinds = int(!selection.shapes.empty()) + int(!selection.labels.empty()) +
                      int(!selection.nodes.empty()) + int(!selection.edges.empty());
    const bool ctrl = gestureKeys().ctrl;
    for (Object* object : selection.all) {
        if (kinds > 1) {
            // Anchored labels and nodes follow what they are anchored to.
            if (const Plan::Label* label = object->asLabel(); label && label->anchor.target)
                continue;
            if (const Plan::GraphNode* node = object->asGraphNode(); node && node->anchor.target)
                continue;
        }
        Object* copy = savedCopy(object);
        if (copy == nullptr) continue;
        // Without this the offsets would add up from frame to frame: an offset of 1 followed by
        // one of 3 has to end at 3 and not at 4.
        object->copyFrom(*copy);
        if (ctrl) {
            Object* clone = savedCopy(copy);
            clone->copyFrom(*copy);
            clone->translate(offset);
        } else {
            object->translate(offset);
        }
    }
}

void PlanDelegator::prepare(const std::vector<Plan::PlanView>& views) {
    // The order matters: the press is latched before its keys are asked for, settings and
    // selection are collected before snapping uses them, and a changed mode empties its drawings
    // before a point is snapped for them.
    followPress();
    PickChannel& channel = currentChannel();
    // Emptied even if the method returns early, so without a current stage and layer no selected
    // objects of an earlier frame remain.
    selection.clear();
    Selection* state = editorState();
    if (state == nullptr || state->currentStage == nullptr || state->currentLayer == nullptr) {
        // Nothing is drawn then, the kept drawing included.
        mCache->withdraw();
        return;
    }
    collectObjects(views);
    followMode();
    if (document->CurrentMode() == InteractionMode::POIStamping)
        modes.cursorLabel.setText(&kEmptyText, false);
    if (!frame.pointerActivity) return;
    snapPointer(channel);
    const int mode = document->CurrentMode();
    const bool alt = gestureKeys().alt;
    if (mode == InteractionMode::Navigation && drag.pick.object != nullptr)
        previewSelection(channel);
    if (mode == InteractionMode::ShapeEditing && !alt && drag.pick.shape != nullptr) {
        Plan::Shape* shape = channel.pick.shape;
        Object* copy = shape != nullptr ? savedCopy(shape) : nullptr;
        if (copy != nullptr) {
            shape->copyFrom(*copy);
            const double3 offset = channel.latest.dragOffset;
            if (channel.pick.vertexIndex >= 0) {
                // vertexAt hands out a pointer into the shape, so the write goes past the shape's
                // own methods and markChanged has to follow.
                if (double3* vertex = shape->vertexAt(channel.pick.vertexIndex)) *vertex += offset;
                shape->markChanged();
            } else if (channel.pick.edgeIndex >= 0) {
                Plan::TranslatePickedVertices(*shape, channel.pick.edgeIndex, offset);
            }
        }
    }
}

// --- commit ----------------------------------------------------------------------------------------

void PlanDelegator::commitDragEnd(PickChannel& channel) {
    // Decides by mode, keys and kind of object what a finished drag records. The preview has
    // already moved the objects, and the translate commands are pushed as Applied. A branch that
    // pushes nothing leaves the pending count unchanged, and finishFrame then puts the preview
    // back.
    Selection* state = editorState();
    const int mode = document->CurrentMode();
    // The keys held when the button went down, whatever was let go with it.
    const GestureKeys held = gestureKeys();
    const bool ctrl = held.ctrl;
    const bool alt = held.alt;
    const bool space = held.space;
    const double3 offset = channel.latest.dragOffset;
    // A press that never left the slop is a click: it selects (as a tap) and changes nothing.
    const bool moved = mDragStarted && dot(offset, offset) >= kPlanDragThreshold;
    CommandManager& manager = CommandManager::Get();
    PickRecord& picked = channel.pick;
    if (mode == InteractionMode::Navigation && space) {
        if (ObjectSet* objects = objectsOfChannel(channel)) {
            // The rectangle is spanned between two cursor positions, so worldToScreen is passed
            // along to compare the objects with it.
            const filament::math::double2 a = channel.atBegin.pointer.cursor();
            const filament::math::double2 b = channel.latest.pointer.cursor();
            PlanCommiter::selectInRectangle(
                    *objects, double3(a, 0.0), double3(b, 0.0),
                    channel.latest.pointer.doubleRay.viewState.worldToScreen, held.shift, alt,
                    state);
        }
    } else if (mode == InteractionMode::Navigation && picked.object != nullptr && !mDragStarted) {
        // A click on a selected object: no move, no clone, no link.
    } else if (mode == InteractionMode::Navigation && picked.object != nullptr) {
        if (ctrl && (picked.shape != nullptr || picked.label != nullptr)) {
            PlanCommiter::cloneDraggedObjects(selection, offset, state);
        } else if (picked.node != nullptr) {
            // Called even if moved is false, so what happens to a node that came back to its place
            // is left to commitGraphNodeDrag, which also gets the snap target.
            PlanCommiter::commitGraphNodeDrag(*picked.node, selection, offset,
                                              channel.snapTarget.object, channel.snapTarget.shape,
                                              ctrl, state);
        } else if (ctrl) {
            // A Ctrl-drag of anything else only showed a preview.
        } else if (picked.edge != nullptr) {
            if (moved) PlanCommiter::CommitGraphEdgeMove(*picked.edge, selection, offset);
        } else if (moved && selection.size() == 1) {
            manager.Push<CommandPlanObjectTranslate>(CommandAction::Applied, selection.all[0],
                                                     offset);
        } else if (moved && selection.size() > 1) {
            manager.Push<CommandPlanObjectTranslateMultiple>(
                    CommandAction::Applied, selection.all.data(), selection.all.size(), offset);
        }
    } else if (mode == InteractionMode::ShapeEditing && !alt && picked.shape != nullptr) {
        if (moved && picked.vertexIndex >= 0) {
            manager.Push<CommandPlanShapeVertexTranslate>(
                    CommandAction::Applied, picked.shape, offset,
                    static_cast<std::uint32_t>(picked.vertexIndex));
        } else if (moved && picked.edgeIndex >= 0) {
            manager.Push<CommandPlanShapeEdgeTranslate>(CommandAction::Applied, picked.shape,
                                                        offset, picked.edgeIndex);
        }
    } else if (mode == InteractionMode::ShapeEditing && alt && picked.shape != nullptr) {
        // The element under the pointer: the hover channel's when it is on the same shape.
        const PickRecord& under = hover.pick.shape == picked.shape ? hover.pick : picked;
        const double3 point = hover.pick.shape == picked.shape ? hover.current.pickedPoint
                                                               : channel.atBegin.pickedPoint;
        // Alt needs no movement: a vertex is removed, an edge gets a new vertex at the point.
        // Index and point come from the same channel, so an edge of the press is not paired with a
        // hover position.
        if (under.vertexIndex >= 0) {
            PlanCommiter::removeShapeVertex(*picked.shape, under.vertexIndex);
        } else if (under.edgeIndex >= 0) {
            PlanCommiter::insertShapeVertex(*picked.shape, under.edgeIndex, point);
        }
    }
}

// Runs in each frame of a drawing or POI mode that has a current stage, click or not; clicked() is
// passed on to the commiter with the point. The keys are read live here, not as latched at the
// press.
void PlanDelegator::commitDrawing(PickChannel& channel) {
    Selection* state = editorState();
    const int mode = document->CurrentMode();
    PlanStateHandler* held = keys();
    const bool confirm = held != nullptr && (held->requests & Plan::StateHandler::RequestConfirm);
    const bool ctrl = held != nullptr && held->isCtrlHeld();
    const double3 point = channel.latest.snappedPoint;
    PlanCommiter commiter(state->currentLayer, document->GetFlag(GlobalFlag::ShapeAsLines, false));
    if (mode == InteractionMode::POIStamping) {
        if (!clicked() || state->currentLayer == nullptr) return;
        CommandManager& manager = CommandManager::Get();
        // Creating the POI and linking it to the target shape belong to one batch, so EndBatch has
        // to be reached on each path after this. A POI that could not be created just skips the
        // link.
        manager.BeginBatch();
        POIItem* poi = CreatePOIInLayer(point, state->currentLayer);
        Item* target = auxiliary.pick.object != nullptr ? auxiliary.pick.object->item : nullptr;
        GeometryItem* geometry = target != nullptr ? target->asGeometryItem() : nullptr;
        if (poi != nullptr && geometry != nullptr && poi->geometry != geometry) {
            QueueEdit<CommandPOILinkGeometry>(true, poi, poi->geometry, geometry);
            poi->refresh();
        }
        manager.EndBatch();
        return;
    }
    Plan::Shape* working = modes.shapeFor(mode);
    // If the mode changed after prepare, the working shape has not been emptied for it yet, so the
    // point is not added.
    if (working == nullptr || mode != modes.activeMode) return;
    switch (mode) {
    case 1: commiter.addShapeVertex(*working, point, clicked(), confirm); break;
    case 2:
    case 3: commiter.commitTwoPointShape(*working, point, mode, clicked()); break;
    case 4: {
        ShapeStampSettings& stamping = ShapeStampSettings::Get();
        const ShapeTemplate* pattern = stamping.currentTemplate();
        std::string refusal;
        commiter.drawTemplate(*working, point, pattern != nullptr ? &pattern->feature : nullptr,
                              pattern != nullptr ? pattern->name : std::string(),
                              pattern != nullptr && pattern->conjunction, stamping.fillOptions,
                              clicked(), &refusal);
        // The Message window has the warning; the toast says it where the person looks.
        if (!refusal.empty())
            PushNotification(kNotifyWarning, Localize("Nothing Stamped"), refusal);
        break;
    }
    case 5:
        commiter.commitGraph(*working, point, channel.snapTarget.object, clicked(), ctrl, confirm);
        break;
    default: break;
    }
}

// Adds a vertex from given coordinates as if it had been clicked, without confirming the drawing.
// In graph drawing the snap target is null, so the point ignores what lies under the pointer. A
// mode that takes no such points gives false.
bool PlanDelegator::addTypedVertex(const double3& point) {
    Selection* state = editorState();
    const int mode = document->CurrentMode();
    // A vertex typed in the frame the mode was chosen in: the mode's drawing begins with it.
    followMode();
    Plan::Shape* working = modes.shapeFor(mode);
    if (working == nullptr || state == nullptr || state->currentLayer == nullptr) return false;
    PlanCommiter commiter(state->currentLayer, document->GetFlag(GlobalFlag::ShapeAsLines, false));
    switch (mode) {
    case InteractionMode::ShapeDrawing:
        return commiter.addShapeVertex(*working, point, true, false);
    case InteractionMode::RectangleDrawing:
    case InteractionMode::EllipseDrawing:
        return commiter.commitTwoPointShape(*working, point, mode, true);
    case InteractionMode::GraphDrawing:
        return commiter.commitGraph(*working, point, nullptr, true, false, false);
    default: return false;
    }
}

// Points A, B, C and then A again close the polygon: three points stay stored and the flag is set.
// The next point empties the list and starts over. A point equal to the last one is dropped, so a
// repeated click adds no segment of zero length.
void PlanDelegator::addMeasurePoint(const double3& point) {
    if (modes.measureClosed) {
        modes.measured.clear();
        modes.measureClosed = false;
    }
    if (modes.measured.size() >= 3 && point == modes.measured.front()) {
        modes.measureClosed = true;
    } else if (modes.measured.empty() || point != modes.measured.back()) {
        modes.measured.push_back(point);
    }
}

// Uses activeMode, the mode the working shape belongs to, which may differ from the document's by
// now. Measured points are emptied by the next followMode.
void PlanDelegator::cancelDrawing() {
    PlanCommiter::abandonDrawing(modes.shapeFor(modes.activeMode));
    document->SetCurrentMode(InteractionMode::Navigation);
}

// The commit comes first, as its outcome decides whether the objects are restored; the copies are
// discarded only after that. Cancel follows the drawing step, so it also drops an unfinished
// drawing that got a click in the same frame.
void PlanDelegator::finishFrame() {
    PickChannel& channel = currentChannel();
    Selection* state = editorState();
    const bool ready = state != nullptr && state->currentStage != nullptr;
    const int mode = document->CurrentMode();
    CommandManager& manager = CommandManager::Get();
    // Compared after commitDragEnd: an unchanged number of pending commands means that the drag
    // recorded nothing.
    const std::size_t pending = manager.Pending().size();
    if (ready && frame.dragEnded) commitDragEnd(channel);
    // A drag that records nothing (too short, or aborted) leaves the document as it was.
    if ((frame.dragEnded || frame.dragAborted) && manager.Pending().size() == pending) {
        restoreFromCopies();
    }
    if (ready && (IsDrawingMode(mode) || mode == InteractionMode::POIStamping))
        commitDrawing(channel);
    if (ready && mode == InteractionMode::Measure && mode == modes.activeMode && clicked())
        addMeasurePoint(channel.latest.snappedPoint);
    PlanStateHandler* held = keys();
    if (held != nullptr && (held->requests & Plan::StateHandler::RequestCancel)) cancelDrawing();
    if (frame.dragEnded || frame.dragAborted) {
        discardCopies();
        mVertexGuidesBuilt = false;
    }
    // Comes last, because the steps above still read the frame's flags and the channels.
    Plan::DelegatorImpl::finishFrame();
}

void PlanDelegator::reset() {
    Plan::DelegatorImpl::reset();
    selection.clear();
    // The drawings are emptied but activeMode is kept, so the next followMode acts only if the
    // document's mode has changed.
    for (Plan::Shape& shape : modes.shapes) shape.clear();
    modes.cursorNode.anchor = Plan::SnapAnchor{};
    modes.measured.clear();
    modes.measureClosed = false;
    edgeSet.clear();
    templateShapes.clear();
    mCache->reset();
    mCopied.clear(); // the plan node frees every copy after this reset
    mVertexGuidesBuilt = false;
    mSnap = {};
}

} // namespace Tarn::Studio::IntegrationUI
