/*
 * Checks adding a state at a pointer position as one undoable step, using a node editor whose
 * canvas is set by hand. AddState hands back the new state, and flush() runs before the machine
 * and the history are examined. The position lives in two places, the node editor and the state's
 * own x and y, and the undo test follows it from one to the other and back.
 */
#include <gtest/gtest.h>

#include "VisualFSM/FSMCommandFixture.h"
#include "Tarn/VisualFSM/Editor/FSMGraph.h"
#include "Tarn/VisualFSM/Editor/NodeEditor.h"

using namespace Tarn::VisualFSM;

namespace {

/// The command fixture's machine with a node editor over an 800 x 600 canvas, where a state is
/// added at the pointer.
class AddStateFixture : public Testing::CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        NodeEditor::SetCurrent(&editor);
        editor.setCanvas(ImVec2(0, 0), ImVec2(800, 600));
    }
    void TearDown() override {
        CommandFixture::TearDown();
        // The editor is a member of the fixture, so the current pointer is cleared before it dies.
        NodeEditor::SetCurrent(nullptr);
    }

    NodeEditor editor;
};

TEST_F(AddStateFixture, AddStateUndoKeepsTheNodePositionAndRedoRestoresListPlace) {
    State* added = AddState(&project, &editor, 200.0f, 100.0f);
    ASSERT_NE(added, nullptr);
    flush();
    EXPECT_EQ(added->name, "(new state)");
    EXPECT_EQ(added->id, 101);
    // The machine starts with three states at 0 to 2, so index 3 is the end of the list.
    EXPECT_EQ(position(added), 3);
    EXPECT_EQ(entries(), 1u);
    EXPECT_FLOAT_EQ(editor.nodeGridPos(added->id).x, 200.0f);

    editor.setNodeGridPos(added->id, ImVec2(40.0f, 60.0f)); // moved in the graph
    undo();
    EXPECT_EQ(position(added), -1);
    EXPECT_TRUE(added->removed());
    EXPECT_EQ(added->parent, nullptr);
    EXPECT_FLOAT_EQ(added->x, 40.0f);
    EXPECT_FLOAT_EQ(added->y, 60.0f);

    // Moves the node while its state is removed, so the 40, 60 seen after redo can only come from
    // what undo stored on the state.
    editor.setNodeGridPos(added->id, ImVec2(0.0f, 0.0f));
    redo();
    EXPECT_EQ(position(added), 3);
    EXPECT_FALSE(added->removed());
    EXPECT_EQ(added->parent, fsm);
    EXPECT_FLOAT_EQ(editor.nodeGridPos(added->id).x, 40.0f);
    EXPECT_FLOAT_EQ(editor.nodeGridPos(added->id).y, 60.0f);
}

TEST_F(AddStateFixture, AddStateNeedsACurrentMachineAndThePointerOnTheCanvas) {
    EXPECT_EQ(AddState(&project, &editor, 800.0f, 10.0f), nullptr); // right edge is outside
    EXPECT_EQ(AddState(&project, &editor, 10.0f, -1.0f), nullptr);
    project.current = nullptr;
    // The point (0, 0) is on the canvas, so this refusal is due to the missing machine alone.
    EXPECT_EQ(AddState(&project, &editor, 0.0f, 0.0f), nullptr);
    flush();
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(fsm->states.size(), 3u);
}

} // namespace
