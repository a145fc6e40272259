/*
 * Drives the graph view with scripted mouse input and checks the machine, the selection and the
 * history that result. Each fixture frame draws the graph and then flushes the history, so a
 * command queued by a gesture has run by the time frame() returns. Gestures aim at pin positions
 * known from frames already drawn, which is why a frame follows each change made directly to the
 * machine. Tests without the fixture cover attribute ids, fitting the view and the validity of
 * transitions.
 */
#include <gtest/gtest.h>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Editor/FSMGraph.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"
#include "Tarn/VisualFSM/Editor/ViewOperations.h"

using namespace Tarn::VisualFSM;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

const ImVec2 kIdle(790.0f, 590.0f); // empty canvas

/// A machine of states 1 (0, 0), 2 (300, 0) and 3 (300, 250) drawn in an 800 x 600 window
/// without decoration, driven by scripted pointer input one frame at a time.
class GraphFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FSMHistory().Reset();
        // RenderFSMGraph() is given only the machine and reaches the node editor through this
        // pointer, so it must be set before the first frame.
        NodeEditor::SetCurrent(&editor);
        project.flagSet = std::make_unique<FlagSet>();
        fsm = project.createFSM("graph", Tarn::UUID{}, -1);
        project.current = fsm;
        const ImVec2 places[] = {{0, 0}, {300, 0}, {300, 250}};
        for (int id : {1, 2, 3}) {
            State* state = fsm->createState("state", Tarn::UUID{}, id, nullptr);
            // The position is written to both the state and the node editor, so that the two agree
            // from the start.
            state->x = places[id - 1].x;
            state->y = places[id - 1].y;
            editor.setNodeGridPos(id, places[id - 1]);
        }
        // New ids count up from here: the first transition made by dragging gets 101.
        fsm->incremental = 100;
        // Draws the graph before any test asks for a pin position or a node corner.
        for (int i = 0; i < 3; ++i) frame(kIdle, false);
    }
    void TearDown() override {
        // The history is shared and outlives the test, so it is emptied while the machine its
        // commands worked on still exists.
        FSMHistory().Reset();
        NodeEditor::SetCurrent(nullptr);
    }

    void frame(ImVec2 mouse, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        // With the window at the origin, of fixed size and without padding, the canvas covers the
        // whole 800 x 600 display.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("graph", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // Padding is read by Begin(), so it can be restored at once and does not affect what the
        // graph draws.
        ImGui::PopStyleVar();
        RenderFSMGraph(*fsm);
        ImGui::End();
        ImGui::Render();
        FSMHistory().Flush();
    }
    // The frame at the midpoint makes the pointer travel with the button held before it reaches
    // the target. The last frame moves it away, so nothing stays hovered.
    void drag(ImVec2 from, ImVec2 to) {
        frame(from, false);
        frame(from, true);
        frame(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2), true);
        frame(to, true);
        frame(to, false);
        frame(kIdle, false);
    }
    ImVec2 pin(int attribute) const {
        ImVec2 position(-1, -1);
        EXPECT_TRUE(editor.pinPosition(attribute, &position)) << std::hex << attribute;
        return position;
    }
    std::size_t entries() const { return static_cast<std::size_t>(FSMHistory().History().Size()); }

    HeadlessImGui imgui{ImVec2(800, 600)};
    NodeEditor editor;
    FSMProject project;
    FSM* fsm = nullptr;
};

TEST(GraphAttributes, PackStateIdAndPinAsSigned16BitHalves) {
    // For state 5 the upper half is 5 and the lower half 0x8001, giving 0x58001. Read as a signed
    // 16-bit number, 0x8001 is -32767, so it cannot collide with output pins, which count up from
    // 0.
    EXPECT_EQ(InputAttributeId(5), (5 << 16) | 0x8001);
    EXPECT_EQ(OutputAttributeId(5, 0), 5 << 16);
    int state = 0, pin = 0;
    DecodeAttributeId(InputAttributeId(5), &state, &pin);
    EXPECT_EQ(state, 5);
    EXPECT_EQ(pin, kInputPin);
    DecodeAttributeId(OutputAttributeId(7, 3), &state, &pin);
    EXPECT_EQ(state, 7);
    EXPECT_EQ(pin, 3);
}

TEST_F(GraphFixture, StatesShowAPinPerOutgoingTransitionAndOneFreePin) {
    fsm->createTransition("", Tarn::UUID{}, 20, Link{1, 0, 2, kInputPin}, nullptr);
    // Uses pin 2 and leaves pin 1 empty. State 1 then shows its used pins 0 and 2 and the free pin
    // 3, one past the highest, but not the gap.
    fsm->createTransition("", Tarn::UUID{}, 21, Link{1, 2, 3, kInputPin}, nullptr);
    frame(kIdle, false);
    ImVec2 unused;
    for (int shown : {0, 2, 3})
        EXPECT_TRUE(editor.pinPosition(OutputAttributeId(1, shown), &unused)) << shown;
    EXPECT_FALSE(editor.pinPosition(OutputAttributeId(1, 1), &unused));
    EXPECT_TRUE(editor.pinPosition(OutputAttributeId(2, 0), &unused)); // no transitions: pin 0
    EXPECT_FALSE(editor.pinPosition(OutputAttributeId(2, 1), &unused));
    EXPECT_TRUE(editor.pinPosition(InputAttributeId(2), &unused));
}

TEST_F(GraphFixture, DraggingAFreePinToAnInputCreatesOneTransitionOnce) {
    drag(pin(OutputAttributeId(1, 0)), pin(InputAttributeId(2)));
    ASSERT_EQ(fsm->links.size(), 1u);
    Transition* made = fsm->links.begin()->second;
    EXPECT_EQ(made->link, (Link{1, 0, 2, kInputPin}));
    EXPECT_EQ(made->id, 101);
    EXPECT_EQ(entries(), 1u);

    // Pin 1 is now the free pin of state 1; a second link to state 2 is refused.
    drag(pin(OutputAttributeId(1, 1)), pin(InputAttributeId(2)));
    // The refusal depends on the two states and not on the pin, and a refused link leaves no
    // history entry.
    EXPECT_EQ(fsm->links.size(), 1u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(GraphFixture, DraggingFromAnInputToAnOutputGivesTheSameLink) {
    // The drag runs backwards, but the stored link still names the output end first.
    drag(pin(InputAttributeId(2)), pin(OutputAttributeId(1, 0)));
    ASSERT_EQ(fsm->links.size(), 1u);
    EXPECT_EQ(fsm->links.begin()->first, (Link{1, 0, 2, kInputPin}));
}

TEST_F(GraphFixture, ALinkEndDroppedOnTheCanvasIsDeletedUndoably) {
    // Created directly on the machine and not through a command, so the single entry counted later
    // is the deletion.
    Transition* t = fsm->createTransition("", Tarn::UUID{}, 20, Link{1, 0, 2, kInputPin}, nullptr);
    frame(kIdle, false);
    // Pin 0 already carries a link, so dragging from it picks up that link instead of starting a
    // new one.
    drag(pin(OutputAttributeId(1, 0)), ImVec2(150, 500));
    EXPECT_TRUE(fsm->links.empty());
    EXPECT_TRUE(t->removed());
    EXPECT_EQ(t->stateBits & kComponentDragging, 0u);
    EXPECT_EQ(entries(), 1u);
    FSMHistory().Push<Tarn::Studio::CommandUndo>(Tarn::Studio::CommandAction::Redo);
    frame(kIdle, false);
    // The same object returns under its old link, once the frame has flushed the undo.
    EXPECT_EQ(fsm->links.at(Link{1, 0, 2, kInputPin}), t);
}

TEST_F(GraphFixture, ALinkEndReleasedOnAnotherInputIsReconnected) {
    Transition* t = fsm->createTransition("", Tarn::UUID{}, 20, Link{1, 0, 2, kInputPin}, nullptr);
    frame(kIdle, false);
    // The drag starts at the output pin, but it is the far end that moves: pin 0 of state 1 stays
    // and the target changes from 2 to 3.
    drag(pin(OutputAttributeId(1, 0)), pin(InputAttributeId(3)));
    EXPECT_EQ(t->link, (Link{1, 0, 3, kInputPin}));
    // Transitions are indexed by their link, so reconnecting must also move the entry to the new
    // key.
    EXPECT_EQ(fsm->links.at(Link{1, 0, 3, kInputPin}), t);
    EXPECT_EQ(t->stateBits & kComponentDragging, 0u);
    EXPECT_FALSE(t->removed());
}

TEST_F(GraphFixture, MovingANodeRecordsOnePositionCommandAndAClickNone) {
    ImVec2 corner = editor.gridToScreen(ImVec2(300, 0));
    // A point slightly inside the node's top left corner, where the node itself is grabbed and not
    // a pin.
    ImVec2 grab(corner.x + 10, corner.y + 6);
    ImVec2 dropped(grab.x + 50, grab.y + 30);
    frame(grab, false);
    frame(grab, true);
    frame(dropped, true);
    frame(dropped, false);
    State* moved = fsm->findState(2);
    EXPECT_EQ(entries(), 1u);
    // At zoom 1 the node follows the pointer exactly: 300 + 50 = 350 and 0 + 30 = 30.
    EXPECT_FLOAT_EQ(moved->x, 350.0f);
    EXPECT_FLOAT_EQ(moved->y, 30.0f);
    EXPECT_FLOAT_EQ(moved->x, editor.nodeGridPos(2).x);

    // The corner is computed again because the node has moved. Pressing and releasing on one spot
    // changes no position, so no entry is added.
    ImVec2 again = editor.gridToScreen(ImVec2(moved->x, moved->y));
    frame(ImVec2(again.x + 10, again.y + 6), false);
    frame(ImVec2(again.x + 10, again.y + 6), true);
    frame(ImVec2(again.x + 10, again.y + 6), false);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(GraphFixture, TheGraphSelectionBecomesTheProjectSelection) {
    ImVec2 corner = editor.gridToScreen(ImVec2(300, 250));
    ImVec2 click(corner.x + 10, corner.y + 6);
    frame(click, false);
    frame(click, true);
    frame(click, false);
    ASSERT_EQ(project.selection.size(), 1u);
    EXPECT_EQ(*project.selection.begin(), fsm->findState(3));
    frame(kIdle, true); // click on empty canvas
    frame(kIdle, false);
    EXPECT_TRUE(project.selection.empty());
}

TEST_F(GraphFixture, ANewlyShownMachineIsFittedOrWithoutStatesReset) {
    editor.setZoom(2.0f);
    editor.setPanning(ImVec2(40, 40));
    // The mark is used up by the next frame, so the view is fitted once and later zooming and
    // panning are left alone.
    fsm->stateBits |= kComponentNewlyShown;
    frame(kIdle, false);
    EXPECT_EQ(fsm->stateBits & kComponentNewlyShown, 0u);
    EXPECT_NE(editor.zoom(), 2.0f);
    // Every node lies inside the canvas now.
    for (State* state : fsm->states) {
        // Tests the top left corner of each node.
        ImVec2 p = editor.gridToScreen(editor.nodeGridPos(state->id));
        EXPECT_TRUE(editor.canvasContains(p)) << state->id;
    }

    FSM* empty = project.createFSM("empty", Tarn::UUID{}, -1);
    // frame() draws whatever fsm points to, so swapping the pointers makes it show the empty
    // machine.
    std::swap(fsm, empty);
    editor.setZoom(2.0f);
    fsm->stateBits |= kComponentNewlyShown;
    frame(kIdle, false);
    // Without nodes there is no box to fit, so the view goes back to zoom 1 and no panning.
    EXPECT_EQ(editor.zoom(), 1.0f);
    EXPECT_EQ(editor.panning().x, 0.0f);
    EXPECT_EQ(editor.panning().y, 0.0f);
}

TEST(FocusOnScreen, FitsTheBoxOfAllNodesWithAMargin) {
    NodeEditor editor;
    NodeEditor::SetCurrent(&editor);
    FSMProject project;
    FSM* fsm = project.createFSM("one", Tarn::UUID{}, -1);
    fsm->createState("only", Tarn::UUID{}, 101, nullptr);
    editor.setCanvas(ImVec2(0, 0), ImVec2(800, 600));
    editor.setNodeGridPos(101, ImVec2(0, 0));
    // Lay the node out as 100 x 50 through a frame of its own.
    HeadlessImGui imgui(ImVec2(800, 600));
    ImGui::NewFrame();
    ImGui::Begin("size");
    editor.begin();
    editor.beginNode(101);
    // The node adds 16 to its content in each direction, so 84 x 34 comes out as 100 x 50.
    ImGui::Dummy(ImVec2(100 - 16, 50 - 16));
    editor.endNode();
    editor.end();
    ImGui::End();
    ImGui::Render();
    ASSERT_FLOAT_EQ(editor.nodeDimensions(101).x, 100.0f);
    ASSERT_FLOAT_EQ(editor.nodeDimensions(101).y, 50.0f);
    // The node was drawn inside a different window, so the canvas that the numbers below assume is
    // set again.
    editor.setCanvas(ImVec2(0, 0), ImVec2(800, 600));

    FocusOnScreen(fsm);
    // The height decides: 50 plus a margin of 64 above and below is 178, and 600 / 178 is about
    // 3.37. With the same margin the width would allow 800 / 228, about 3.51, and the smaller zoom
    // lets both fit. The result may exceed the 2.0 at which wheel zoom stops.
    float zoom = 600.0f / 178.0f;
    EXPECT_FLOAT_EQ(editor.zoom(), zoom);
    // The middle of the 100 x 50 node must land in the middle of the canvas.
    ImVec2 centre = editor.gridToScreen(ImVec2(50, 25));
    EXPECT_NEAR(centre.x, 400.0f, 1e-3);
    EXPECT_NEAR(centre.y, 300.0f, 1e-3);
    NodeEditor::SetCurrent(nullptr);
}

TEST(TransitionValidity, FollowsTheTriggerAndTheFlagsOfChecks) {
    FSMProject project;
    project.flagSet = std::make_unique<FlagSet>();
    project.flagSet->add("door");
    FSM* fsm = project.createFSM("m", Tarn::UUID{}, -1);
    // States 1 and 2 do not exist in this machine; validity looks at the trigger and its flags,
    // not at the ends of the link.
    Transition* t = fsm->createTransition("", Tarn::UUID{}, 10, Link{1, 0, 2, kInputPin}, nullptr);
    EXPECT_FALSE(TransitionIsValid(*t)); // no event chosen yet
    t->name = "Wait For Seconds";
    EXPECT_TRUE(TransitionIsValid(*t));
    t->name = "Check Flags";
    t->flagChecks = {FlagCheck{-1, -1, "door"}};
    EXPECT_TRUE(TransitionIsValid(*t));
    // The transition itself is unchanged, so validity is worked out from the present flag set and
    // can be lost when a flag is removed.
    project.flagSet->remove("door");
    EXPECT_FALSE(TransitionIsValid(*t));
    t->name = "On Tapped"; // checks are kept but only count for "Check Flags"
    EXPECT_TRUE(TransitionIsValid(*t));
}

} // namespace
