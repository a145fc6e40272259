/*
 * Drives a plan with hand-made events, picks and frames on a no-op backend, and checks state and
 * call order instead of pixels. Recording subclasses of the delegator, renderer and state handler
 * append to one shared log, so a single comparison shows how their calls interleave. The fixture
 * hands these recorders to the plan and keeps raw pointers to set answers and read results. Events
 * must come before the frame they belong to, because a frame draws first and then resets. The last
 * test follows working copies through their slot pool.
 */
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlanTestView.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Plan/DelegatorImpl.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/RendererImpl.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/StateHandler.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

using namespace Tarn::Plan;
using filament::math::double3;
using filament::math::mat4;
using PlanTest::TopView;
using Tarn::InteractableNode;

namespace {

using Log = std::vector<std::string>;

// Logs the frame hooks and samples values that no longer hold when a frame is over. updateState
// and finishFrame still run the base work, so channels and flags behave normally, while prepare,
// drawView and reset only record.
class RecordingDelegator : public DelegatorImpl {
public:
    RecordingDelegator(Plan& plan, Log& log) : DelegatorImpl(plan), log(log) {}
    void updateState() override {
        DelegatorImpl::updateState();
        log.push_back("updateState");
    }
    void prepare(const std::vector<PlanView>& views) override {
        log.push_back("prepare " + std::to_string(views.size()));
        dragHeldObjectInPrepare = drag.pick.object != nullptr;
    }
    void drawView(const PlanView& view) override {
        log.push_back("drawView");
        styleDepthInView = view.drawList->styleStackSize();
    }
    void finishFrame() override {
        log.push_back("finishFrame");
        DelegatorImpl::finishFrame();
    }
    void reset() override { log.push_back("reset"); }
    bool claimPick(Tarn::PickContext*, const mat4*, float*) override { return claims; }

    Log& log;
    bool claims = false;
    bool dragHeldObjectInPrepare = false;
    size_t styleDepthInView = 0;
};

class RecordingRenderer : public RendererImpl {
public:
    RecordingRenderer(Plan& plan, Log& log) : RendererImpl(plan), log(log) {}
    void beginView(const PlanView& view) override {
        RendererImpl::beginView(view);
        log.push_back("renderer.beginView");
    }
    void endFrame() override { log.push_back("renderer.endFrame"); }
    Log& log;
};

// update only logs, so a change to requests during a frame comes from outside this handler.
class RecordingStateHandler : public StateHandler {
public:
    RecordingStateHandler(Plan& plan, Log& log) : StateHandler(plan), log(log) {}
    void update() override { log.push_back("state.update"); }
    bool isPickBlocked(Tarn::PickContext*, const mat4*, float*) override { return blocks; }
    Log& log;
    bool blocks = false;
};

// A graph node that counts its destructions (constructed in copy slots).
struct CountedNode : GraphNode {
    static int destroyed;
    // The destructor is virtual, so a copy destroyed through a base pointer is counted too.
    ~CountedNode() override { ++destroyed; }
};
int CountedNode::destroyed = 0;

class PlanNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        screen = PlanTest::NewTopScreen(*context);
        plan = Plan::create(*context);
        auto d = std::make_unique<RecordingDelegator>(*plan, log);
        // Taken before the move, which leaves d empty; from then on the plan owns the recorder.
        delegator = d.get();
        plan->setDelegator(std::move(d));
        auto r = std::make_unique<RecordingRenderer>(*plan, log);
        renderer = r.get();
        plan->setRenderer(std::move(r));
        auto s = std::make_unique<RecordingStateHandler>(*plan, log);
        state = s.get();
        plan->setStateHandler(std::move(s));
        plan->registerScreen(screen);
    }
    // The log is declared after the context, so member destruction would end it first, while the
    // recorders hold references to it. Resetting here releases the context with the log still
    // alive.
    void TearDown() override { context.reset(); }

    // One frame as the engine runs it after the frame's input events: the draw, then the
    // per-frame reset that precedes the next frame's input.
    void frame() {
        plan->draw();
        plan->reset();
    }

    std::unique_ptr<Tarn::Context> context;
    Tarn::Screen* screen = nullptr;
    Plan* plan = nullptr;
    RecordingDelegator* delegator = nullptr;
    RecordingRenderer* renderer = nullptr;
    RecordingStateHandler* state = nullptr;
    Log log;
};

} // namespace

// A began event fills all four entries; a moved event shifts latest into previous, then stores the
// new pointer in current and latest. With x at 10, 20 and 30, the last move leaves previous at 20
// and atBegin at 10.
TEST_F(PlanNodeTest, EventsFillTheChannelEvents) {
    Tarn::ScreenProjectionState a = TopView(10, 10), b = TopView(20, 20), c = TopView(30, 30);
    plan->onPickEvent(InteractableNode::EVENT_DRAG_BEGAN, &a);
    PickChannel& drag = delegator->drag;
    for (const ChannelEvent* e : {&drag.current, &drag.latest, &drag.previous, &drag.atBegin}) {
        EXPECT_EQ(e->pointer.cursorF().x, 10.0f);
    }
    drag.latest.snappedPoint = double3(1, 2, 3); // the editor's points travel with the event
    plan->onPickEvent(InteractableNode::EVENT_DRAG_MOVED, &b);
    EXPECT_EQ(drag.current.pointer.cursorF().x, 20.0f);
    EXPECT_EQ(drag.latest.pointer.cursorF().x, 20.0f);
    EXPECT_EQ(drag.previous.pointer.cursorF().x, 10.0f);
    EXPECT_EQ(drag.previous.snappedPoint, double3(1, 2, 3));
    EXPECT_EQ(drag.atBegin.pointer.cursorF().x, 10.0f);
    plan->onPickEvent(InteractableNode::EVENT_DRAG_MOVED, &c);
    EXPECT_EQ(drag.previous.pointer.cursorF().x, 20.0f);
    EXPECT_EQ(drag.atBegin.pointer.cursorF().x, 10.0f);

    // A tap has no began event, so only current and latest take the pointer; the other two keep
    // their default 0.
    plan->onPickEvent(InteractableNode::EVENT_TAP, &a);
    PickChannel& tap = delegator->tap;
    EXPECT_EQ(tap.current.pointer.cursorF().x, 10.0f);
    EXPECT_EQ(tap.latest.pointer.cursorF().x, 10.0f);
    EXPECT_EQ(tap.previous.pointer.cursorF().x, 0.0f);
    EXPECT_EQ(tap.atBegin.pointer.cursorF().x, 0.0f);

    plan->onPickEvent(InteractableNode::EVENT_HOVER_BEGAN, &b);
    plan->onPickEvent(InteractableNode::EVENT_HOVER_MOVED, &c);
    EXPECT_EQ(delegator->hover.atBegin.pointer.cursorF().x, 20.0f);
    EXPECT_EQ(delegator->hover.latest.pointer.cursorF().x, 30.0f);
}

// Both pick objects are set in each case, so acceptance turns on the index: -1 is no hit, while 0
// or 2 counts. Hover hits go into bodyIndex and drag hits into vertexIndex; either kind is enough.
TEST_F(PlanNodeTest, PickAcceptanceFollowsBlockThenClaimThenChannel) {
    GraphNode node;
    Tarn::PickContext event;
    float distance = 5.0f;
    struct Case {
        uint32_t event;
        bool blocks, claims;
        int hoverHit, dragHit;
        bool accepted;
    } cases[] = {
            // Hover over nothing.
            {InteractableNode::EVENT_HOVER_MOVED, false, false, -1, -1, false},
            // Hover channel holds a pick.
            {InteractableNode::EVENT_HOVER_MOVED, false, false, 0, -1, true},
            // Blocked beats everything.
            {InteractableNode::EVENT_HOVER_MOVED, true, true, 0, 0, false},
            // Claimed.
            {InteractableNode::EVENT_HOVER_MOVED, false, true, -1, -1, true},
            // A drag needs the drag channel.
            {InteractableNode::EVENT_DRAG_MOVED, false, false, 0, -1, false},
            // The drag pick holds after the pointer left.
            {InteractableNode::EVENT_DRAG_ENDED, false, false, -1, 2, true},
            // A tap needs the tap channel.
            {InteractableNode::EVENT_TAP, false, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        state->blocks = c.blocks;
        delegator->claims = c.claims;
        delegator->hover.pick.object = &node;
        delegator->hover.pick.bodyIndex = c.hoverHit;
        delegator->drag.pick.object = &node;
        delegator->drag.pick.vertexIndex = c.dragHit;
        event.eventCode = c.event;
        event.stop = false;
        distance = 5.0f;
        EXPECT_EQ(plan->hitTest(&event, nullptr, &distance), c.accepted) << std::hex << c.event;
        // The recorder's claimPick leaves its arguments alone, so hitTest itself must bring the
        // distance from 5 to 0 and stop the event. Both are set afresh before each call to rule
        // out leftovers.
        if (c.claims && !c.blocks) {
            EXPECT_EQ(distance, 0.0f);
            EXPECT_TRUE(event.stop);
        }
    }
}

TEST_F(PlanNodeTest, DrawRunsThePoliciesInOrderPerActiveScreen) {
    Tarn::DrawList* list = screen->getScene()->getCanvas();
    const size_t depth = list->styleStackSize();
    // Confirm and cancel last for one frame; the extra bit 0x4 shows that the frame clears those
    // two and not the whole word.
    state->requests = StateHandler::RequestConfirm | StateHandler::RequestCancel | 0x4;
    Tarn::ScreenProjectionState pointer = TopView(5, 5);
    plan->onPickEvent(InteractableNode::EVENT_HOVER_BEGAN, &pointer);
    frame();
    // updateState precedes prepare, so objects can be chosen by the current picks; finishFrame
    // follows drawView, so picks that end with the frame stay readable while drawing.
    EXPECT_EQ(log, (Log{"updateState", "state.update", "prepare 1", "renderer.beginView",
                        "drawView", "finishFrame", "renderer.endFrame"}));
    EXPECT_GT(delegator->styleDepthInView, depth); // the base style was pushed for the view
    EXPECT_EQ(list->styleStackSize(), depth);
    EXPECT_EQ(state->requests, 0x4u);
    EXPECT_FALSE(plan->hasFlags(InteractableNode::STATE_HOVER_MASK));
    ASSERT_EQ(plan->views().size(), 1u);
    EXPECT_EQ(plan->views()[0].screen, screen);
    EXPECT_EQ(renderer->drawList, list);

    // An inactive screen gets no view; its object set stays.
    GraphNode node;
    plan->findObjectSet(screen)->add(&node);
    screen->setActive(false);
    log.clear();
    frame();
    // Without an active screen the per-view calls drop out, but prepare still gets an empty list
    // and the frame is still closed.
    EXPECT_EQ(log, (Log{"updateState", "state.update", "prepare 0", "finishFrame",
                        "renderer.endFrame"}));
    EXPECT_EQ(plan->findObjectSet(screen)->size(), 1u);
    EXPECT_EQ(plan->findObjectSet(nullptr), nullptr);

    // Never culled.
    const Tarn::ProjectedRect bounds = plan->getWorldBounds(mat4(), nullptr);
    // The width is the largest double and x is minus half of it, so the box spans minus half to
    // plus half of that range and both ends stay finite.
    EXPECT_EQ(bounds.x, -8.988465674311579e307);
    EXPECT_EQ(bounds.width, 1.7976931348623157e308);
    EXPECT_EQ(bounds.depth, -1.0);
}

// The drag spans three frames: began, held and ended. Its pick and flags are gone by the end of
// the third, so the fourth prepare finds nothing.
TEST_F(PlanNodeTest, ChannelsFollowTheGestures) {
    Shape shape;
    GraphNode node;
    Tarn::ScreenProjectionState pointer = TopView(5, 5);

    // A drag: the editor puts the object under the pointer into the drag and auxiliary channels.
    plan->onPickEvent(InteractableNode::EVENT_DRAG_BEGAN, &pointer);
    // updateState turns picks into flags on the objects, so the pick must be in place before the
    // frame. Only object is set here; pick.shape is filled in during the frame.
    delegator->drag.pick.object = &shape;
    delegator->drag.pick.vertexIndex = 1;
    delegator->auxiliary.pick.object = &node;
    delegator->auxiliary.pick.bodyIndex = 0;
    frame();
    EXPECT_TRUE(shape.flags & Object::UnderDrag);
    EXPECT_TRUE(node.flags & Object::UnderAuxiliary);
    EXPECT_EQ(delegator->drag.pick.shape, &shape);
    EXPECT_TRUE(delegator->frame.dragBegan);
    frame(); // held
    EXPECT_TRUE(delegator->frame.dragHeld);
    EXPECT_EQ(&delegator->activeChannel(), &delegator->drag);
    plan->onPickEvent(InteractableNode::EVENT_DRAG_ENDED, &pointer);
    frame(); // the drag ends: still readable in this frame's prepare
    EXPECT_TRUE(delegator->frame.dragEnded);
    EXPECT_TRUE(delegator->dragHeldObjectInPrepare);
    EXPECT_EQ(delegator->drag.pick.object, nullptr);
    EXPECT_FALSE(shape.flags & Object::UnderDrag);
    EXPECT_FALSE(node.flags & Object::UnderAuxiliary);
    frame();
    EXPECT_FALSE(delegator->dragHeldObjectInPrepare);

    // A tap pick lives for the frame of the tap only.
    plan->onPickEvent(InteractableNode::EVENT_TAP, &pointer);
    delegator->tap.pick.object = &node;
    delegator->tap.pick.bodyIndex = 0;
    // Called singly because finishFrame already drops the flag and the pick, so frame() would
    // leave no point at which to see them.
    delegator->updateState();
    EXPECT_TRUE(node.flags & Object::UnderTap);
    EXPECT_TRUE(delegator->frame.tapped);
    delegator->finishFrame();
    EXPECT_FALSE(node.flags & Object::UnderTap);
    EXPECT_EQ(delegator->tap.pick.object, nullptr);
}

// With the drag state set, a drag pick wins, then a hover pick, then the drag channel even without
// a pick. An index alone marks a drag pick as held: its object is null here.
TEST_F(PlanNodeTest, ActiveChannelAndStateHash) {
    Shape shape;
    EXPECT_EQ(&delegator->activeChannel(), &delegator->hover);
    plan->addFlags(InteractableNode::STATE_DRAG_STATIONARY);
    EXPECT_EQ(&delegator->activeChannel(), &delegator->drag); // pointer left the dragged object
    delegator->hover.pick.object = &shape;
    delegator->hover.pick.edgeIndex = 0;
    EXPECT_EQ(&delegator->activeChannel(), &delegator->hover);
    delegator->drag.pick.vertexIndex = 3;
    EXPECT_EQ(&delegator->activeChannel(), &delegator->drag);

    // The hash depends on the picks and on the argument, but not on the pointer position, so mere
    // pointer movement leaves it unchanged.
    const uint32_t before = plan->getContentHash(7);
    delegator->hover.current.pointer = TopView(50, 50); // only the pointer moves
    EXPECT_EQ(plan->getContentHash(7), before);
    EXPECT_NE(plan->getContentHash(8), before);
    delegator->hover.pick.edgeIndex = 1;
    EXPECT_NE(plan->getContentHash(7), before);
    // Back to the value in the first hash, so the next difference can come only from the tap pick.
    delegator->hover.pick.edgeIndex = 0;
    delegator->tap.pick.object = &shape;
    EXPECT_NE(plan->getContentHash(7), before);
}

TEST_F(PlanNodeTest, ResetDestroysWorkingCopiesAndEmptiesTheSets) {
    CountedNode::destroyed = 0;
    // Seventy exceeds one block of 64, so the pool must grow. Sizing the vector builds the nodes
    // in place, without temporaries that would disturb the count.
    std::vector<CountedNode> originals(70);
    for (CountedNode& original : originals) {
        void* slot = plan->takeCopySlot();
        // The slot is raw memory: the caller constructs the copy in it, and after registerCopy the
        // plan runs the destructor, so nothing here deletes it.
        auto* copy = new (slot) CountedNode();
        copy->copyFrom(original);
        plan->registerCopy(&original, copy);
    }
    EXPECT_EQ(plan->slotCapacity(), 128u); // grew by a block of 64
    EXPECT_EQ(plan->copyCount(), 70u);
    Object* copy = plan->findCopy(&originals[3]);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(plan->discardCopy(&originals[3]));
    EXPECT_FALSE(plan->discardCopy(&originals[3]));
    EXPECT_EQ(CountedNode::destroyed, 1);
    GraphNode drawn;
    plan->findObjectSet(screen)->add(&drawn);

    plan->resetPlan();
    // discardCopy destroyed one copy and resetPlan the remaining 69; the originals are still alive
    // and not counted.
    EXPECT_EQ(CountedNode::destroyed, 70);
    EXPECT_EQ(plan->copyCount(), 0u);
    EXPECT_EQ(plan->slotsInUse(), 0u);
    EXPECT_EQ(plan->findCopy(&originals[0]), nullptr);
    ASSERT_NE(plan->findObjectSet(screen), nullptr);
    EXPECT_TRUE(plan->findObjectSet(screen)->empty());
    EXPECT_EQ(log.back(), "reset");
    // Freed slots come back zeroed and are reused before the pool grows.
    auto* bytes = static_cast<unsigned char*>(plan->takeCopySlot());
    for (size_t i = 0; i < Plan::kSlotSize; ++i) ASSERT_EQ(bytes[i], 0u);
    EXPECT_EQ(plan->slotCapacity(), 128u);
    // A second copy of one object replaces the first.
    auto* first = new (bytes) CountedNode();
    plan->registerCopy(&originals[0], first);
    auto* second = new (plan->takeCopySlot()) CountedNode();
    plan->registerCopy(&originals[0], second);
    // Registering the second copy destroys the first and frees its slot: 70 + 1 = 71 destructions,
    // with two slots taken and one still in use.
    EXPECT_EQ(CountedNode::destroyed, 71);
    EXPECT_EQ(plan->slotsInUse(), 1u);
    EXPECT_EQ(plan->findCopy(&originals[0]), second);
    CountedNode::destroyed = 0;
}
