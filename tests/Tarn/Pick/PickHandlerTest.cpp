/*
 * Drives a screen's pick handler on the no-op backend and checks which nodes it tests, targets and
 * notifies. A test adds probe boxes, calls pointerAt to run the screen's input step, which fills
 * the candidate list and does hover picking, and then offers hand-built gestures straight to the
 * handler. The probes record hit tests and pick codes, while the handler keeps hover and gesture
 * targets between calls, so the order of calls within a test matters. Gestures reuse the
 * candidates of the last pointerAt, so a test moves the pointer before it offers a tap or a drag
 * begin that should find a node.
 */
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventHandler.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace filament::math;

namespace {

using Tarn::PickHandler;

// A unit box node whose hit test answers as configured and that logs the events it gets.
class ProbeNode : public Tarn::Node {
public:
    explicit ProbeNode(Tarn::Context& context) : Node(context) { addFlags(FLAG_PICKABLE); }
    Tarn::Box getLocalBounds() const override { return {double3(0.0), halfExtent}; }
    // Counts the call before deciding, so a configured miss still shows up in tests. On a miss
    // neither the distance nor the stop flag is written.
    bool hitTest(Tarn::PickContext* context, const mat4*, float* distance) override {
        ++tests;
        if (!hits) return false;
        *distance = hitDistance;
        // Stop ends the search after this node, but the node itself still counts as a hit because
        // true is returned below.
        if (exclusive) context->stop = true;
        return true;
    }
    bool onPickEvent(std::uint32_t code, void*) override {
        events.push_back(code);
        return true;
    }
    // Half the box size on each axis; zero stands for a node without bounds.
    double3 halfExtent{1.0};
    bool hits = true;
    bool exclusive = false;
    float hitDistance = 1.0f;
    int tests = 0;
    // Pick codes in order of arrival, hover codes included, so tests clear it when they care about
    // later events alone.
    std::vector<std::uint32_t> events;
};

class PickHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mScreen = new Tarn::Screen(*mContext, nullptr);
        mScreen->setViewport(0, 0, 320, 200);
        // The half-width is 1.6 times the distance, so from z = 20 the plane z = 0 is 64 units
        // wide on 320 pixels: 5 pixels per unit. A unit box at the origin thus covers roughly
        // pixels 155 to 165 around the centre (160, 100).
        mScreen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 500.0);
        mScreen->getCamera()->setModelMatrix(mat4::translation(double3(0, 0, 20)));
        mHandler = &mScreen->getPickHandler();
        mHandler->flags |= 7;
        // Types left out of this set are accepted without effect, so a test that needs long
        // presses has to insert that type itself.
        mHandler->gestureTypes.insert(Tarn::Gesture::DRAG);
        mHandler->gestureTypes.insert(Tarn::Gesture::TAP);
    }
    void TearDown() override { mContext.reset(); }

    // Position is relative to the parent, the scene root by default. The transforms are committed
    // here so that a following pointerAt can work with the new placement.
    ProbeNode* add(double3 position, Tarn::Node* parent = nullptr) {
        auto* node = new ProbeNode(*mContext);
        node->setParent(parent ? parent : mScreen->getScene()->getRoot());
        node->setTransform(mat4::translation(position));
        mContext->commitTransforms();
        return node;
    }
    // The pointer at window pixels: the screen's input step (the walk and hover picking).
    void pointerAt(float x, float y) {
        Tarn::InputSnapshot snapshot;
        snapshot.pointerX = x;
        snapshot.pointerY = y;
        mScreen->handleInput(snapshot, 0.016f, 0);
    }
    // Defaults to the middle of the viewport, where a box at the origin lies. One button bit is
    // set so that a handler requiring a button accepts the gesture.
    Tarn::Gesture gesture(std::uint16_t type, std::uint8_t state = 0, float x = 160,
                          float y = 100) {
        Tarn::Gesture g;
        g.type = type;
        g.state = state;
        g.buttons = 1;
        g.current[0].x = x;
        g.current[0].y = y;
        return g;
    }
    // Skips the recognizers and any other receivers. The result says whether the handler accepted
    // the gesture; whether it acted on it is read from consumed, and the two can differ.
    bool offer(Tarn::Gesture& g) {
        return mHandler->onGesture(*mScreen, mScreen->getGestureHandler(), g);
    }

    std::unique_ptr<Tarn::Context> mContext;
    Tarn::Screen* mScreen = nullptr;
    PickHandler* mHandler = nullptr;
};

TEST_F(PickHandlerTest, FreshHandlerIgnoresEverythingUntilEnabled) {
    // Assignment, not OR: it drops the bits from SetUp while the gesture types stay registered, so
    // the flags alone make the handler ignore the input.
    mHandler->flags = PickHandler::FLAG_REQUIRE_BUTTON;
    ProbeNode* node = add(double3(0.0));
    pointerAt(160, 100);
    EXPECT_EQ(mHandler->candidateCount(), 0u);
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    EXPECT_FALSE(offer(tap));
    EXPECT_TRUE(node->events.empty());

    // Enabled but the gesture lacks the required input bit.
    mHandler->flags |= 7;
    tap.buttons = 0;
    EXPECT_FALSE(offer(tap));
    // A type outside the set, or one the handler does not know, is taken without effect.
    Tarn::Gesture longPress = gesture(Tarn::Gesture::LONG_PRESS);
    EXPECT_TRUE(offer(longPress));
    EXPECT_EQ(longPress.consumed, 0);
    // The pointer has not moved since the handler was enabled, and neither later gesture led to a
    // pick, so the count is still zero.
    EXPECT_EQ(node->tests, 0);
}

TEST_F(PickHandlerTest, CandidatesAndRanking) {
    ProbeNode* far = add(double3(0, 0, -5));
    ProbeNode* near = add(double3(0, 0, 0));
    ProbeNode* empty = add(double3(0, 0, 0));
    empty->halfExtent = double3(0.0); // no bounds: no box to project
    // At 5 pixels per unit this lies about 500 pixels right of the centre, well outside the
    // 320-pixel viewport.
    ProbeNode* offscreen = add(double3(100, 0, 0));
    ProbeNode* parent = add(double3(3, 0, 0));
    // The flag keeps the child out of the list while the parent stays in: six nodes are added, but
    // empty, offscreen and hidden drop out, which leaves three.
    parent->addFlags(PickHandler::NODE_PICK_NO_CHILDREN);
    ProbeNode* hidden = add(double3(0, 0, 0), parent);
    (void)offscreen;
    (void)hidden;
    pointerAt(160, 100);
    ASSERT_EQ(mHandler->candidateCount(), 3u); // near, parent, far
    // Equal priority: nearer boxes first.
    EXPECT_EQ(mHandler->candidates()[2]->node, far);
    EXPECT_EQ(empty->tests, 0);

    // Equal priority: the smaller hit distance is the pick.
    near->hitDistance = 5.0f;
    // List order and hit distance now disagree: near comes earlier in the list with 5, far later
    // with 2. The tap must compare the distances rather than take the first hit.
    far->hitDistance = 2.0f;
    parent->hits = false;
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    EXPECT_EQ(mHandler->getGestureTarget(), far);
    // A higher priority wins regardless of distance.
    near->addFlags(PickHandler::NODE_PRIORITY_MASK);
    // Priority is part of the ranking, so the list is rebuilt before the next tap. Near then wins
    // with distance 5 against 2.
    pointerAt(160, 100);
    EXPECT_EQ(mHandler->candidates()[0]->node, near);
    tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    EXPECT_EQ(mHandler->getGestureTarget(), near);
    // Far gets its release when the second tap moves the target to near. No hover code appears,
    // since at the first pointerAt both stood at distance 1 and far did not win the tie.
    EXPECT_EQ(far->events, (std::vector<std::uint32_t>{PickHandler::EVENT_TARGET_ACQUIRED,
                                                       PickHandler::EVENT_TAP,
                                                       PickHandler::EVENT_TARGET_RELEASED}));
}

TEST_F(PickHandlerTest, ProjectedRectangleNarrowerThanTheToleranceIsNeverTested) {
    // Seen edge-on: a box flat in x and y projects to a rectangle of no width.
    auto* flat = new ProbeNode(*mContext);
    flat->setParent(mScreen->getScene()->getRoot());
    // Scaling applies before translation. The box sits exactly under the pointer but is only about
    // 1e-8 pixels wide, so its width is what excludes it, not its place.
    flat->setTransform(mat4::translation(double3(0, 0, 0)) *
                       mat4::scaling(double3(1e-9, 1e-9, 1.0)));
    mContext->commitTransforms();
    pointerAt(160, 100);
    EXPECT_EQ(mHandler->candidateCount(), 0u);
    EXPECT_EQ(flat->tests, 0);
}

TEST_F(PickHandlerTest, HoverEnterMoveLeaveAndSuppression) {
    ProbeNode* node = add(double3(0.0));
    pointerAt(160, 100);
    pointerAt(161, 100);
    pointerAt(5, 5); // beside the box
    // One pixel sideways stays inside the box and gives a move; (5, 5) is 155 pixels to the left
    // and gives the leave.
    EXPECT_EQ(node->events, (std::vector<std::uint32_t>{PickHandler::EVENT_HOVER_ENTER,
                                                        PickHandler::EVENT_HOVER_MOVE,
                                                        PickHandler::EVENT_HOVER_LEAVE}));

    node->events.clear();
    node->addFlags(PickHandler::NODE_NO_HOVER);
    pointerAt(160, 100);
    pointerAt(5, 5);
    EXPECT_TRUE(node->events.empty());
    // It still becomes the gesture target.
    pointerAt(160, 100);
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    // The flag silences hover codes alone; picking by gesture and its events go on as before.
    EXPECT_EQ(node->events, (std::vector<std::uint32_t>{PickHandler::EVENT_TARGET_ACQUIRED,
                                                        PickHandler::EVENT_TAP}));
}

TEST_F(PickHandlerTest, DragPhases) {
    ProbeNode* node = add(double3(0.0));
    // Without this flag the begin below would find no target, as a drag is given only to nodes
    // that take it.
    node->addFlags(Tarn::Base::FLAG_TAKES_DRAG);
    pointerAt(160, 100);
    struct Step {
        std::uint8_t phase;
        std::vector<std::uint32_t> sent;
        bool consumed;
    };
    // Moves before any begin send nothing; an end sends its code even without a begin.
    const Step steps[] = {
            {Tarn::Gesture::MOVED, {}, false},
            {Tarn::Gesture::STATIONARY, {}, false},
            {Tarn::Gesture::ENDED, {}, false}, // no target yet
            {Tarn::Gesture::BEGAN,
             {PickHandler::EVENT_TARGET_ACQUIRED, PickHandler::EVENT_DRAG_BEGAN},
             true},
            {Tarn::Gesture::MOVED, {PickHandler::EVENT_DRAG_MOVED}, true},
            {Tarn::Gesture::STATIONARY, {PickHandler::EVENT_DRAG_HELD}, true},
            {Tarn::Gesture::ENDED, {PickHandler::EVENT_DRAG_ENDED}, true},
            {Tarn::Gesture::MOVED, {}, false}, // the drag flag ended with the drag
            {Tarn::Gesture::ENDED, {PickHandler::EVENT_DRAG_ENDED}, true}, // the target stays
    };
    // The rows share one handler, so each depends on the target and drag state left by those
    // before it; reordering them changes the expected codes.
    for (const Step& step : steps) {
        node->events.clear();
        // (400, 400) is outside the viewport, so codes sent for these phases show that they go to
        // the stored target and are not picked again by position.
        Tarn::Gesture drag = gesture(Tarn::Gesture::DRAG, step.phase, 400, 400); // off the node
        if (step.phase == Tarn::Gesture::BEGAN) drag = gesture(Tarn::Gesture::DRAG, step.phase);
        EXPECT_TRUE(offer(drag));
        EXPECT_EQ(node->events, step.sent) << int(step.phase);
        EXPECT_EQ(drag.consumed != 0, step.consumed) << int(step.phase);
    }

    // Without drag events the gesture is still handled.
    node->addFlags(PickHandler::NODE_NO_DRAG);
    node->events.clear();
    Tarn::Gesture drag = gesture(Tarn::Gesture::DRAG, Tarn::Gesture::MOVED);
    Tarn::Gesture begin = gesture(Tarn::Gesture::DRAG, Tarn::Gesture::BEGAN);
    offer(begin);
    offer(drag);
    // The begin reports the acquisition again although this node was already the target of the
    // previous drag.
    EXPECT_EQ(node->events, std::vector<std::uint32_t>{
                                    PickHandler::EVENT_TARGET_ACQUIRED}); // drag codes suppressed
    EXPECT_EQ(drag.consumed, 1);
}

TEST_F(PickHandlerTest, DragStopsAtAHitOnANodeThatTakesNoDrag) {
    ProbeNode* draggable = add(double3(0, 0, -5));
    draggable->addFlags(Tarn::Base::FLAG_TAKES_DRAG);
    ProbeNode* blocker = add(double3(0, 0, 0)); // nearer: tested first
    pointerAt(160, 100);
    // Reset so that the zero expected below speaks for the drag search alone.
    draggable->tests = 0; // hover picking tested it
    Tarn::Gesture begin = gesture(Tarn::Gesture::DRAG, Tarn::Gesture::BEGAN);
    offer(begin);
    // The blocker's hit ends the search even though it cannot take the drag, so a node is not
    // dragged through one in front of it. The begin stays unconsumed and remains free for other
    // receivers.
    EXPECT_EQ(mHandler->getGestureTarget(), nullptr);
    EXPECT_EQ(draggable->tests, 0);
    EXPECT_EQ(begin.consumed, 0);
    // A blocker that misses lets the search go on.
    blocker->hits = false;
    offer(begin);
    EXPECT_EQ(mHandler->getGestureTarget(), draggable);
}

TEST_F(PickHandlerTest, TapOnEmptySpaceReleasesAndPostsWithoutSender) {
    ProbeNode* node = add(double3(0.0));
    std::vector<std::pair<std::uint16_t, void*>> posted;
    for (std::uint16_t type : {PickHandler::POSTED_TAP, PickHandler::POSTED_LONG_PRESS}) {
        // The null sender filter lets events from any sender through, including those posted with
        // none. The callback holds posted by reference, so dispatching has to happen while this
        // test body runs.
        mContext->getEventManager()->addHandler(
                Tarn::EventHandler::create([&](void*, Tarn::Event* e) {
                    posted.push_back({e->type, e->sender});
                    EXPECT_NE(e->getData(), nullptr);
                }),
                0, nullptr, type);
    }
    mHandler->gestureTypes.insert(Tarn::Gesture::LONG_PRESS);
    pointerAt(160, 100);
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    Tarn::Gesture miss = gesture(Tarn::Gesture::TAP, 0, 5, 5);
    offer(miss);
    // A tap that hits nothing is still consumed; it drops the current target and posts an event
    // with a null sender.
    EXPECT_EQ(miss.consumed, 1);
    EXPECT_EQ(mHandler->getGestureTarget(), nullptr);
    Tarn::Gesture press = gesture(Tarn::Gesture::LONG_PRESS);
    offer(press);
    // The long press adds only an acquisition here: it sends the node no code of its own and is
    // reported through the posted event.
    EXPECT_EQ(node->events, (std::vector<std::uint32_t>{PickHandler::EVENT_HOVER_ENTER,
                                                        PickHandler::EVENT_TARGET_ACQUIRED,
                                                        PickHandler::EVENT_TAP,
                                                        PickHandler::EVENT_TARGET_RELEASED,
                                                        PickHandler::EVENT_TARGET_ACQUIRED}));
    mContext->getEventManager()->dispatch();
    mContext->getEventManager()->dispatch();
    // Tap, miss and long press give one event each, and the count holds after a second dispatch,
    // so none is delivered twice.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].second, node);
    EXPECT_EQ(posted[1].second, nullptr);
    EXPECT_EQ(posted[2].first, PickHandler::POSTED_LONG_PRESS);

    // With posting off a long press only moves the target.
    mHandler->flags &= ~PickHandler::FLAG_POST_EVENTS;
    node->events.clear();
    // The same gesture objects are offered again with consumed already set on the miss, which does
    // not stop the handler from processing them.
    offer(miss);
    offer(press);
    EXPECT_EQ(node->events, (std::vector<std::uint32_t>{PickHandler::EVENT_TARGET_RELEASED,
                                                        PickHandler::EVENT_TARGET_ACQUIRED}));
}

TEST_F(PickHandlerTest, EightHitsAtMostAndExclusiveHits) {
    std::vector<ProbeNode*> nodes;
    for (int i = 0; i < 10; ++i) nodes.push_back(add(double3(0, 0, -i)));
    pointerAt(160, 100);
    int tested = 0;
    for (ProbeNode* node : nodes) tested += node->tests;
    // All ten boxes lie behind one another under the pointer and all report hits, so a single
    // hover pick stops after the eighth.
    EXPECT_EQ(tested, 8);

    for (ProbeNode* node : nodes) node->tests = 0;
    nodes[1]->exclusive = true;
    // Farther than the 1 reported by nodes[0], which shows that an exclusive hit ends the search
    // even when it is not the closest so far.
    nodes[1]->hitDistance = 9.0f;
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    EXPECT_EQ(nodes[2]->tests, 0);
    EXPECT_EQ(nodes[0]->tests, 1);
}

TEST_F(PickHandlerTest, DestroyedTargetsAreForgottenWithoutEvents) {
    ProbeNode* node = add(double3(0.0));
    ProbeNode* other = add(double3(0, 0, -5));
    // A miss for now, so that both the hover and the gesture target are the node about to be
    // destroyed.
    other->hits = false;
    pointerAt(160, 100);
    Tarn::Gesture tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    ASSERT_EQ(mHandler->getHoverTarget(), node);
    // The handler must drop both targets here. The local pointer is dead as well, so the checks
    // below read only the other node's log.
    mContext->destroy(node);
    other->hits = true;
    pointerAt(160, 100); // no leave to the dead node (it would crash under a sanitizer)
    EXPECT_EQ(mHandler->getHoverTarget(), other);
    tap = gesture(Tarn::Gesture::TAP);
    offer(tap);
    EXPECT_EQ(mHandler->getGestureTarget(), other);
    EXPECT_EQ(other->events, (std::vector<std::uint32_t>{PickHandler::EVENT_HOVER_ENTER,
                                                         PickHandler::EVENT_TARGET_ACQUIRED,
                                                         PickHandler::EVENT_TAP}));
}

} // namespace
