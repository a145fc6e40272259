/*
 * These tests feed pick events to an InteractableNode and check the three things each event
 * affects: the return value, the state bits in the node's flags and the virtual handler called. A
 * logging subclass records the handlers by name. Other tests follow the states over frames, where
 * reset() drops the short-lived ones, input sets new ones and prepare() or updateInteraction()
 * moves them on, and cast a pick ray at a distant box. The context uses the no-op backend, so
 * nothing is drawn.
 */
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/InteractableNode.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Tarn::InteractableNode;

// Logs every handler call by name.
class LoggingNode : public InteractableNode {
public:
    using InteractableNode::InteractableNode;
    void onHoverBegan(void*) override { log.push_back("hoverBegan"); }
    void onHoverMoved(void*) override { log.push_back("hoverMoved"); }
    // This handler and onDragging() take no data because prepare() calls them for a lasting state,
    // with no event behind the call.
    void onHovering() override { log.push_back("hovering"); }
    void onHoverStationary(void*) override { log.push_back("hoverStationary"); }
    void onHoverEnded(void*) override { log.push_back("hoverEnded"); }
    void onHoverCancelled(void*) override { log.push_back("hoverCancelled"); }
    void onFocusGained(void*) override { log.push_back("focusGained"); }
    void onFocusLost(void*) override { log.push_back("focusLost"); }
    void onDragBegan(void*) override { log.push_back("dragBegan"); }
    void onDragMoved(void*) override { log.push_back("dragMoved"); }
    void onDragging() override { log.push_back("dragging"); }
    void onDragStationary(void*) override { log.push_back("dragStationary"); }
    void onDragEnded(void*) override { log.push_back("dragEnded"); }
    void onDragCancelled(void*) override { log.push_back("dragCancelled"); }
    void onTap(void*) override { log.push_back("tap"); }
    void onLongPress(void*) override { log.push_back("longPress"); }
    std::vector<std::string> log;
};

// The first constant covers bits 21 to 31 and the second bits 32 to 35, so the mask and whatever
// it is applied to must be 64 bits wide. The flags a new node starts with lie outside it.
constexpr std::uint64_t kStates = 0xFFE00000ull | 0xF00000000ull; // bits 21-35

class InteractableNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        // The fixture keeps a plain pointer and never deletes the node; it is used only while the
        // context lives.
        mNode = new LoggingNode(*mContext);
    }
    void TearDown() override { mContext.reset(); }

    std::uint64_t states() const { return mNode->getFlags() & kStates; }

    std::unique_ptr<Tarn::Context> mContext;
    LoggingNode* mNode = nullptr;
};

TEST_F(InteractableNodeTest, NewNodeIsPickableDraggableAndTakesInput) {
    // The value sets bits 6, 17, 18 and 19, and no state bit among them.
    EXPECT_EQ(mNode->getFlags(), 0xE0040u);
}

TEST_F(InteractableNodeTest, EventsSetOneStatePerGroup) {
    using N = InteractableNode;
    // Each row pairs an event with the only state and the only handler it may lead to. Where an
    // event carries two bits of one group, one of them wins: moved and ended together count as
    // moved. Of the drag events only the beginning is listed, as the others depend on an earlier
    // one.
    const struct {
        std::uint32_t event;
        std::uint64_t state;
        const char* handler;
    } cases[] = {
            {N::EVENT_HOVER_BEGAN, N::STATE_HOVER_BEGAN, "hoverBegan"},
            {N::EVENT_HOVER_MOVED, N::STATE_HOVER_MOVED, "hoverMoved"},
            {N::EVENT_HOVER_STATIONARY, N::STATE_HOVER_STATIONARY, "hoverStationary"},
            {N::EVENT_HOVER_ENDED, N::STATE_HOVER_ENDED, "hoverEnded"},
            {N::EVENT_HOVER_CANCELLED, N::STATE_HOVER_CANCELLED, "hoverCancelled"},
            {N::EVENT_HOVER_MOVED | N::EVENT_HOVER_ENDED, N::STATE_HOVER_MOVED, "hoverMoved"},
            {N::EVENT_FOCUS_GAINED, N::STATE_FOCUS_GAINED, "focusGained"},
            {N::EVENT_FOCUS_LOST, N::STATE_FOCUS_LOST, "focusLost"},
            {N::EVENT_DRAG_BEGAN, N::STATE_DRAG_BEGAN, "dragBegan"},
            {N::EVENT_TAP, N::STATE_TAPPED, "tap"},
            {N::EVENT_LONG_PRESS, N::STATE_LONG_PRESSED, "longPress"},
            // Bits of two groups: the first group (hover) takes it.
            {N::EVENT_HOVER_BEGAN | N::EVENT_FOCUS_GAINED, N::STATE_HOVER_BEGAN, "hoverBegan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        // Puts the flags of a new node back, so that no state of the previous row remains. A focus
        // state, for instance, would otherwise stand beside a later row's tap.
        mNode->setFlags(0xE0040u);
        mNode->log.clear();
        EXPECT_TRUE(mNode->onPickEvent(c.event, nullptr));
        EXPECT_EQ(states(), c.state);
        EXPECT_EQ(mNode->log, std::vector<std::string>{c.handler});
    }
}

TEST_F(InteractableNodeTest, DragContinuationsNeedADragThatBegan) {
    using N = InteractableNode;
    for (std::uint32_t event : {N::EVENT_DRAG_MOVED, N::EVENT_DRAG_STATIONARY, N::EVENT_DRAG_ENDED,
                                N::EVENT_DRAG_CANCELLED}) {
        // A refused event returns false, sets no state and calls no handler.
        EXPECT_FALSE(mNode->onPickEvent(event, nullptr));
    }
    EXPECT_EQ(states(), 0u);
    EXPECT_TRUE(mNode->log.empty());

    int data = 0;
    // Keeps the data pointer, which the log by name does not record, to show that it reaches the
    // handler unchanged.
    struct Recorder : LoggingNode {
        using LoggingNode::LoggingNode;
        void onDragMoved(void* d) override { seen = d; }
        void* seen = nullptr;
    };
    auto* node = new Recorder(*mContext);
    node->onPickEvent(N::EVENT_DRAG_BEGAN, nullptr);
    EXPECT_TRUE(node->onPickEvent(N::EVENT_DRAG_MOVED, &data));
    EXPECT_EQ(node->seen, &data);
    // The comparison is exact: the moved state has replaced the began state and was not added to
    // it.
    EXPECT_EQ(node->getFlags() & kStates, N::STATE_DRAG_MOVED);
    EXPECT_TRUE(node->onPickEvent(N::EVENT_DRAG_ENDED, nullptr));
    // The drag also goes on from the moved state, so a continuation does not need the began state
    // itself to be still set.
    EXPECT_EQ(node->getFlags() & kStates, N::STATE_DRAG_ENDED);
}

TEST_F(InteractableNodeTest, StatesAdvanceOverFrames) {
    using N = InteractableNode;
    // Frame n: hover and drag begin during input; prepare makes them stationary.
    mNode->reset();
    mNode->onPickEvent(N::EVENT_HOVER_BEGAN, nullptr);
    mNode->onPickEvent(N::EVENT_DRAG_BEGAN, nullptr);
    mNode->onPickEvent(N::EVENT_FOCUS_GAINED, nullptr);
    mNode->onPickEvent(N::EVENT_TAP, nullptr);
    // States of different groups stand side by side; only those within a group exclude each other.
    EXPECT_EQ(states(),
              N::STATE_HOVER_BEGAN | N::STATE_DRAG_BEGAN | N::STATE_FOCUS_GAINED | N::STATE_TAPPED);
    mNode->log.clear();
    mNode->updateInteraction();
    // The step from began to stationary is silent: the handlers for lasting states are first
    // called in the following frame.
    EXPECT_TRUE(mNode->log.empty());
    EXPECT_EQ(states(), N::STATE_HOVER_STATIONARY | N::STATE_DRAG_STATIONARY |
                                N::STATE_FOCUS_GAINED | N::STATE_TAPPED);

    // Frames n+1 and n+2: the stationary states call their handlers at every prepare; the tap
    // is gone after the reset, the focus stays.
    for (int frame = 0; frame < 2; ++frame) {
        mNode->reset();
        mNode->log.clear();
        // Both states are already stationary here, so each prepare calls their handlers again,
        // hover before drag.
        mNode->prepare();
        EXPECT_EQ(mNode->log, (std::vector<std::string>{"hovering", "dragging"}));
    }
    EXPECT_EQ(states(),
              N::STATE_HOVER_STATIONARY | N::STATE_DRAG_STATIONARY | N::STATE_FOCUS_GAINED);

    // Ended, cancelled and lost states last until the next reset.
    mNode->onPickEvent(N::EVENT_HOVER_ENDED, nullptr);
    mNode->onPickEvent(N::EVENT_DRAG_CANCELLED, nullptr);
    mNode->onPickEvent(N::EVENT_FOCUS_LOST, nullptr);
    // Unlike the began states, these three pass through the update unchanged, so they can still be
    // read during the rest of the frame.
    mNode->updateInteraction();
    EXPECT_EQ(states(), N::STATE_HOVER_ENDED | N::STATE_DRAG_CANCELLED | N::STATE_FOCUS_LOST);
    // Set by hand so that the check below shows reset() clearing it, whatever the earlier calls
    // left.
    mNode->addFlags(Tarn::Base::FLAG_PREPARED);
    mNode->reset();
    EXPECT_EQ(states(), 0u);
    EXPECT_FALSE(mNode->hasFlags(Tarn::Base::FLAG_PREPARED));
}

TEST_F(InteractableNodeTest, HitTestCastsThePickRayAgainstTheVolume) {
    using namespace filament::math;
    // A 2 x 2 x 2 box 1,000 km out, and a pick ray in coordinates relative to a view origin
    // five units in front of it.
    const double3 far{1000000.0, 0.0, -2000000.0};
    const mat4 volume = mat4::translation(far);
    Tarn::PickResult result;
    // The large part of the position stays in this double-precision origin and the ray itself
    // keeps small numbers. Near 2,000,000 a float moves in steps of 0.125, too coarse for an exact
    // distance.
    result.doubleRay.viewState.origin = far + double3(0, 0, 5);
    result.doubleRay.shifted.start = {0.0, 0.0, 0.0};
    result.doubleRay.shifted.direction = {0.0, 0.0, -1.0};
    Tarn::PickContext pick;
    pick.result = &result;

    float distance = 0.0f;
    EXPECT_TRUE(mNode->hitTest(&pick, &volume, &distance));
    // The ray starts 5 units in front of the box's centre and the near face lies 1 unit before it,
    // so the hit is at 5 - 1 = 4.
    EXPECT_FLOAT_EQ(distance, 4.0f);
    // The box reaches 1 unit to each side of its centre, so a parallel ray at 1.5 misses it.
    result.doubleRay.shifted.start = {1.5, 0.0, 0.0}; // beside the box
    EXPECT_FALSE(mNode->hitTest(&pick, &volume, &distance));
    EXPECT_FALSE(mNode->hitTest(&pick, nullptr, &distance)); // no volume, no hit
    // The qualified name bypasses the override and calls the base class's version, which refuses
    // even a tap that InteractableNode accepts.
    EXPECT_FALSE(mNode->Tarn::Pickable::onPickEvent(InteractableNode::EVENT_TAP, nullptr));
}

} // namespace
