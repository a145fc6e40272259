/*
 * Checks that edits to a machine or a project reach the history as single entries and that undo
 * and redo bring back the same objects. The tests make a request, call flush() to run it, look at
 * the model and then step back or forward. A link is recorded in several places (the links map,
 * byId, the lists of both end states and the transition itself), and a command has to change them
 * together. Removed objects stay alive for undo, so the tests keep using their pointers.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "VisualFSM/FSMCommandFixture.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandSystem.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/VisualFSM/CommandTransitionReconnect.h"
#include "Tarn/VisualFSM/EditOperations.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

using namespace Tarn::VisualFSM;
using Tarn::VisualFSM::Testing::CommandFixture;
using Tarn::Studio::CommandAction::Redo;

namespace {

TEST_F(CommandFixture, DeletingTheInitialStateAndALinkIsOneEntryThatUndoesAtOnce) {
    project.selection = {states[0], a};
    DeleteSelection(fsm, project.selection);
    // The call itself empties the selection; the machine is looked at only after the flush.
    EXPECT_TRUE(project.selection.empty());
    flush();
    EXPECT_EQ(entries(), 1u);
    // The first state left takes over: state 2 here, state 3 when 1 and 2 go together, and none
    // when all three go.
    EXPECT_EQ(fsm->initialState, states[1]);
    EXPECT_EQ(position(states[0]), -1);
    EXPECT_EQ(fsm->links.count(Link{1, 0, 2, kInputPin}), 0u);
    EXPECT_FALSE(linked(states[1], a));
    EXPECT_EQ(fsm->byId.count(10), 0u);

    undo();
    // State 1 returns to index 0, not to the end of the list.
    EXPECT_EQ(position(states[0]), 0);
    EXPECT_EQ(fsm->initialState, states[0]);
    EXPECT_EQ(fsm->links.at(Link{1, 0, 2, kInputPin}), a);
    EXPECT_TRUE(linked(states[0], a));
    EXPECT_TRUE(linked(states[1], a));
    EXPECT_FALSE(a->removed());
}

TEST_F(CommandFixture, ADeletedInitialStateIsNeverReplacedByAnotherDeletedOne) {
    project.selection = {states[0], states[1]};
    DeleteSelection(fsm, project.selection);
    flush();
    EXPECT_EQ(fsm->initialState, states[2]);
    EXPECT_TRUE(fsm->links.empty()); // both links touched a deleted state
    undo();
    EXPECT_EQ(fsm->initialState, states[0]);
    EXPECT_EQ(fsm->links.size(), 2u);

    // Filled again because the first DeleteSelection emptied it.
    project.selection = {states[0], states[1], states[2]};
    DeleteSelection(fsm, project.selection);
    flush();
    EXPECT_EQ(fsm->initialState, nullptr);
    EXPECT_TRUE(fsm->states.empty());
}

TEST_F(CommandFixture, DeletingANonInitialStateLeavesTheInitialState) {
    project.selection = {states[2]};
    DeleteSelection(fsm, project.selection);
    flush();
    EXPECT_EQ(fsm->initialState, states[0]);
    EXPECT_EQ(fsm->links.count(Link{2, 0, 3, kInputPin}), 0u);
    EXPECT_FALSE(linked(states[1], b));
}

TEST_F(CommandFixture, ReconnectMovesTheLinkAndUndoRestoresTheEarlierKey) {
    Link moved{1, 0, 3, kInputPin};
    // The old key is read from a->link while it still says 1 -> 2; undo has to return the
    // transition to that key.
    FSMHistory().Push<CommandTransitionReconnect>(Redo, fsm, a, a->link, moved);
    flush();
    EXPECT_EQ(fsm->links.count(Link{1, 0, 2, kInputPin}), 0u);
    EXPECT_EQ(fsm->links.at(moved), a);
    EXPECT_FALSE(linked(states[1], a));
    EXPECT_TRUE(linked(states[2], a));
    undo();
    EXPECT_EQ(fsm->links.at(Link{1, 0, 2, kInputPin}), a);
    EXPECT_EQ(fsm->links.count(moved), 0u);
    EXPECT_TRUE(linked(states[1], a));
    EXPECT_FALSE(linked(states[2], a));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(a->link, (Link{1, 0, 2, kInputPin}));
}

TEST_F(CommandFixture, ConnectRecordsTheTransitionItAlreadyMade) {
    Transition* made = fsm->connect(Link{3, 0, 1, kInputPin});
    // The ids in use end at 11, yet the new one is 101, since a machine's counter does not start
    // below 100.
    EXPECT_EQ(made->id, 101);
    EXPECT_EQ(made->name, "");
    EXPECT_EQ(fsm->links.at(Link{3, 0, 1, kInputPin}), made); // before any flush
    flush();
    EXPECT_EQ(entries(), 1u);
    undo();
    EXPECT_EQ(fsm->links.count(Link{3, 0, 1, kInputPin}), 0u);
    EXPECT_TRUE(made->removed());
    redo();
    EXPECT_EQ(fsm->links.at(Link{3, 0, 1, kInputPin}), made);
    EXPECT_EQ(fsm->byId.at(101), made);
}

TEST_F(CommandFixture, CreatedMachineIsListedAndCurrentAgainAfterUndoRedo) {
    FSM* copy = project.requestCreateFSM("copy", fsm, true);
    flush();
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(project.current, copy);
    EXPECT_EQ(copy->states.size(), 3u);
    // The copy has three states of its own with new uuids, not those of the source machine.
    EXPECT_NE(copy->states[0]->uuid, states[0]->uuid);

    undo();
    EXPECT_EQ(project.current, fsm);
    EXPECT_EQ(project.findFSM(copy->uuid), nullptr);
    EXPECT_EQ(project.fsmsByName.count("copy"), 0u);
    redo();
    EXPECT_EQ(project.current, copy);
    EXPECT_EQ(project.findFSM(copy->uuid), copy);
    EXPECT_EQ(project.fsmsByName.count("copy"), 1u);
}

TEST_F(CommandFixture, RemovingTheCurrentMachineHandsOverToAnotherInOneEntry) {
    // createFSM works directly on the project and adds no entry, so the one entry counted below
    // covers both the removal and the hand-over.
    FSM* other = project.createFSM("other", Tarn::UUID{}, -1);
    fsm->requestRemove();
    flush();
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(project.current, other);
    EXPECT_EQ(project.findFSM(fsm->uuid), nullptr);
    EXPECT_EQ(project.fsmsByName.count("machine"), 0u);
    undo();
    EXPECT_EQ(project.current, fsm);
    EXPECT_EQ(project.findFSM(fsm->uuid), fsm);

    other->requestRemove(); // not current: no hand-over
    flush();
    EXPECT_EQ(project.current, fsm);
    EXPECT_EQ(project.findFSM(other->uuid), nullptr);
}

TEST_F(CommandFixture, ImportCopiesTickedMachinesAsOneEntryAndMergesFlags) {
    auto* source = new FSMProject();
    source->flagSet = std::make_unique<FlagSet>();
    source->flagSet->add("door.open");
    FSM* first = source->createFSM("first", Tarn::UUID{}, 5);
    first->createState("only", Tarn::UUID{}, 101, nullptr);
    FSM* second = source->createFSM("second", Tarn::UUID{}, 6);
    // Each entry names a source machine, the project to copy into and whether it is ticked; only
    // first is ticked.
    std::vector<ImportEntry> entries_{{first, &project, true}, {second, &project, false}};
    // With 2 the ticked machines are copied; with 1, as in the next test, even a ticked one is
    // not. After this call source, first and second must not be used.
    ImportSelectedFSMs(2, entries_, &project, source); // deletes the source
    flush();
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(project.flagSet->contains("door.open"));
    FSM* copied = project.findFSMByName("first");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->states.size(), 1u);
    EXPECT_EQ(project.findFSMByName("second"), nullptr);
    EXPECT_EQ(project.current, fsm);
    undo();
    EXPECT_EQ(project.findFSMByName("first"), nullptr);
}

TEST_F(CommandFixture, ImportWithNothingTickedOrCancelledCreatesNothing) {
    auto* source = new FSMProject();
    FSM* only = source->createFSM("only", Tarn::UUID{}, 5);
    std::vector<ImportEntry> none{{only, &project, false}};
    std::size_t before = project.fsmsByUuid.size();
    ImportSelectedFSMs(2, none, &project, source);
    flush();
    EXPECT_EQ(project.fsmsByUuid.size(), before);

    // A second source, because the first was handed over to the import above.
    auto* cancelled = new FSMProject();
    FSM* ticked = cancelled->createFSM("ticked", Tarn::UUID{}, 5);
    std::vector<ImportEntry> entry{{ticked, &project, true}};
    ImportSelectedFSMs(1, entry, &project, cancelled);
    flush();
    EXPECT_EQ(project.fsmsByUuid.size(), before);
}

TEST(FSMHistory, IsSeparateFromTheMainHistory) {
    EXPECT_NE(&FSMHistory(), &Tarn::Studio::CommandSystem::Instance().MainManager());
    // Both calls must return the very same object, so addresses are compared.
    EXPECT_EQ(&FSMHistory(), &Tarn::Studio::CommandSystem::Instance().GetManager("VisualFSM"));
}

} // namespace
