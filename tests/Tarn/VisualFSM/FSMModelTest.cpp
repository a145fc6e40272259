/*
 * Checks the state machine model: how components get ids and uuids, how transitions are indexed by
 * their links, and how a machine is cleared, given a new initial state and copied. The tests share
 * a fixture with one project, one machine and two states, 3 and 5. A created component is entered
 * in the project's sets as well as in the machine's own lists and maps, so the tests look from
 * both sides. Links refer to states by id, which lets a copy keep its links while its components
 * get new uuids.
 */
#include <gtest/gtest.h>

#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

using namespace Tarn::VisualFSM;

namespace {

struct MachineFixture : ::testing::Test {
    FSMProject project;
    FSM* machine = nullptr;
    State* s3 = nullptr;
    State* s5 = nullptr;

    // The flag set goes in before the first component is created, because each state's runnables
    // hold a pointer to it. The explicit ids 3 and 5 leave the project's counter at 1, the number
    // the machine took.
    void SetUp() override {
        project.flagSet = std::make_unique<FlagSet>();
        machine = project.createFSM("M", Tarn::UUID{}, -1);
        s3 = machine->createState("three", Tarn::UUID{}, 3, nullptr);
        s5 = machine->createState("five", Tarn::UUID{}, 5, nullptr);
    }
};

TEST_F(MachineFixture, CreateAssignsUuidsIdsAndRegisters) {
    EXPECT_FALSE(machine->uuid.isNil());
    EXPECT_EQ(machine->id, 1);
    EXPECT_FALSE(s3->uuid.isNil());
    EXPECT_EQ(s3->uuid.version(), 4);
    EXPECT_NE(s3->uuid, s5->uuid);
    // An id of -1 asks for the next number of the project's counter. Explicit ids do not advance
    // it, so the state gets 2 and not 6.
    State* counted = machine->createState("auto id", Tarn::UUID{}, -1, nullptr);
    EXPECT_EQ(counted->id, 2);
    EXPECT_EQ(project.idCounter, 2);
    EXPECT_EQ(project.componentsByUuid.at(counted->uuid), counted);
    EXPECT_TRUE(project.components.count(counted));
    EXPECT_EQ(machine->byId.at(3), s3);
    EXPECT_EQ(s3->fsm, machine);
    EXPECT_EQ(s3->runnables.flagSet, project.flagSet.get());
    // The list keeps the order of creation, here ids 3, 5, 2, and is not sorted by id.
    EXPECT_EQ((std::vector<State*>{s3, s5, counted}), machine->states);
    // A uuid another component holds is not handed out twice.
    State* clash = machine->createState("clash", s3->uuid, 9, nullptr);
    EXPECT_NE(clash->uuid, s3->uuid);
}

TEST_F(MachineFixture, KindsAnswerTheirOwnTests) {
    Transition* t =
            machine->createTransition("", Tarn::UUID{}, 7, Link{3, 0, 5, kInputPin}, nullptr);
    // Ordered so that the index of each part equals its kind number.
    const Component* parts[] = {machine, s3, t};
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(parts[kind]->kind(), kind);
        EXPECT_EQ(parts[kind]->isFSM(), kind == 0);
        EXPECT_EQ(parts[kind]->isState(), kind == 1);
        EXPECT_EQ(parts[kind]->isTransition(), kind == 2);
    }
    EXPECT_EQ(s3->asTransition(), nullptr);
    // A mismatch of kinds shows only in the returned false, so a caller has to check the result.
    EXPECT_FALSE(s3->copyTo(t));
    EXPECT_FALSE(t->copyTo(s3));
    EXPECT_FALSE(machine->copyTo(s3));
}

// A link reads as source state, source pin, next state and next pin, with -1 for an end that is
// not set. A transition with an open end still exists and is found by id, but it stays out of the
// link maps of the machine and of the state it does name.
TEST_F(MachineFixture, OnlyCompleteLinksEnterTheMaps) {
    Transition* complete = machine->createTransition("beginning", Tarn::UUID{}, 10,
                                                     Link{3, 0, 5, kInputPin}, nullptr);
    Transition* openEnd =
            machine->createTransition("", Tarn::UUID{}, 11, Link{3, 0, -1, kInputPin}, nullptr);
    Transition* noPin =
            machine->createTransition("", Tarn::UUID{}, 12, Link{3, -1, 5, kInputPin}, nullptr);
    EXPECT_EQ(complete->name, "Beginning");
    EXPECT_EQ(machine->links.size(), 1u);
    EXPECT_EQ(machine->links.at(Link{3, 0, 5, kInputPin}), complete);
    EXPECT_EQ(s3->links.size(), 1u);
    EXPECT_EQ(s5->links.size(), 1u);
    EXPECT_EQ(machine->byId.at(11), openEnd);
    EXPECT_EQ(machine->byId.at(12), noPin);
    // A new transition starts with one default flag check, not with an empty list.
    ASSERT_EQ(complete->flagChecks.size(), 1u);
    EXPECT_EQ(complete->flagChecks[0], FlagCheck{});
}

TEST_F(MachineFixture, SelfLoopIsEnteredOnceAndReplacedLinksLeaveTheirStates) {
    Transition* loop =
            machine->createTransition("", Tarn::UUID{}, 10, Link{3, 0, 3, kInputPin}, nullptr);
    // State 3 is both ends of this link, yet its links hold the transition once, so the size is 1
    // and not 2.
    EXPECT_EQ(s3->links.size(), 1u);
    Transition* again =
            machine->createTransition("", Tarn::UUID{}, 11, Link{3, 0, 3, kInputPin}, nullptr);
    // The second transition has an equal link and takes over the map entry. The first has to leave
    // s3's links too, or the state would list a transition that the machine no longer finds by
    // link. The displaced object is still alive here, since its link serves as the key.
    EXPECT_EQ(machine->links.at(loop->link), again);
    ASSERT_EQ(s3->links.size(), 1u);
    EXPECT_EQ(*s3->links.begin(), again);
}

TEST_F(MachineFixture, TransitionAtFindsTheTransitionLeavingAPin) {
    State* s1 = machine->createState("one", Tarn::UUID{}, 1, nullptr);
    Transition* in =
            machine->createTransition("", Tarn::UUID{}, 20, Link{1, 0, 3, kInputPin}, nullptr);
    Transition* out0 =
            machine->createTransition("", Tarn::UUID{}, 21, Link{3, 0, 5, kInputPin}, nullptr);
    Transition* out2 =
            machine->createTransition("", Tarn::UUID{}, 22, Link{3, 2, 1, kInputPin}, nullptr);
    // Only the source end of a link counts. Pin 1 of state 3 lies unused between two used pins,
    // state 5 has only an incoming link, and state 42 does not exist; all three give null.
    EXPECT_EQ(machine->transitionAt(3, 0), out0);
    EXPECT_EQ(machine->transitionAt(3, 1), nullptr);
    EXPECT_EQ(machine->transitionAt(3, 2), out2);
    EXPECT_EQ(machine->transitionAt(1, 0), in);
    EXPECT_EQ(machine->transitionAt(5, 0), nullptr);
    EXPECT_EQ(machine->transitionAt(42, 0), nullptr);
    // State 1 counts both directions: transition 20 leaves it and transition 22 enters it.
    EXPECT_EQ(s1->links.size(), 2u);
}

TEST_F(MachineFixture, ClearDeletesEverythingAndResetsCounters) {
    machine->createTransition("", Tarn::UUID{}, 10, Link{3, 0, 5, kInputPin}, nullptr);
    machine->initialState = s3;
    machine->incremental = 140;
    std::size_t before = project.components.size();
    machine->clear();
    EXPECT_EQ(machine->incremental, 100);
    EXPECT_EQ(machine->initialState, nullptr);
    EXPECT_TRUE(machine->states.empty());
    EXPECT_TRUE(machine->links.empty());
    EXPECT_TRUE(machine->byId.empty());
    // The two states and the transition go, while the machine itself stays registered in the
    // project, hence 3 and not 4.
    EXPECT_EQ(project.components.size(), before - 3);
    EXPECT_EQ(project.componentsByUuid.size(), project.components.size());
}

TEST_F(MachineFixture, DeletedInitialStateIsReplacedFirst) {
    machine->initialState = s3;
    // The argument is the state about to go. As s5 is not the initial state, nothing changes;
    // passing s3 makes the machine choose another.
    machine->reassignInitialState(s5);
    EXPECT_EQ(machine->initialState, s3);
    machine->reassignInitialState(s3);
    EXPECT_EQ(machine->initialState, s5);
    // The removed mark alone rules s3 out as a successor, although the object is still in the
    // machine. With s5 excluded as the argument, no candidate is left.
    s3->stateBits |= kComponentRemoved;
    machine->reassignInitialState(s5);
    EXPECT_EQ(machine->initialState, nullptr);
}

TEST_F(MachineFixture, CopyKeepsIdsLinksAndContentWithNewUuids) {
    s3->x = 1.5f;
    s3->y = -2.0f;
    // The reference is compared with the copy further down, so nothing more may be appended to
    // this list in between.
    Runnable& fade = s3->runnables.append();
    fade.setMethod(kMethodFade);
    fade.setFloatAt(RunnableField::kFadeDuration, 2.0f);
    s3->lastFadeDuration = 2.0f;
    Transition* t =
            machine->createTransition("auto", Tarn::UUID{}, 10, Link{3, 1, 5, kInputPin}, nullptr);
    t->isAuto = true;
    t->autoSetting = AutoSetting{false, 4.0f};
    t->flagChecks = {FlagCheck{1, 0, "Door"}};
    // Deliberately not the first state, so a copy that simply took the first one would fail.
    machine->initialState = s5;
    machine->incremental = 130;

    FSMProject other;
    other.flagSet = std::make_unique<FlagSet>();
    FSM* target = other.createFSM("Copy", Tarn::UUID{}, -1);
    // Content the target had before the copy must be gone afterwards, while its own name stays.
    target->createState("stale", Tarn::UUID{}, 77, nullptr);
    ASSERT_TRUE(machine->copyTo(target));
    EXPECT_EQ(target->name, "Copy");
    EXPECT_EQ(target->incremental, 130);
    ASSERT_EQ(target->states.size(), 2u);
    EXPECT_EQ(target->findState(77), nullptr);
    ASSERT_NE(target->initialState, nullptr);
    EXPECT_EQ(target->initialState->id, 5);
    const State* c3 = target->findState(3);
    ASSERT_NE(c3, nullptr);
    EXPECT_NE(c3->uuid, s3->uuid);
    EXPECT_EQ(c3->x, 1.5f);
    EXPECT_EQ(c3->y, -2.0f);
    ASSERT_EQ(c3->runnables.items.size(), 1u);
    // The runnables compare equal although their flag sets differ: equality covers the content,
    // and the copy is bound to the flag set of the project it now lives in.
    EXPECT_EQ(c3->runnables.items[0], fade);
    EXPECT_EQ(c3->runnables.items[0].flagSet, other.flagSet.get());
    EXPECT_EQ(c3->lastFadeDuration, 2.0f);
    const Transition* ct = target->transitionAt(3, 1);
    ASSERT_NE(ct, nullptr);
    EXPECT_NE(ct->uuid, t->uuid);
    EXPECT_EQ(ct->id, 10);
    // The trigger key "auto" was turned into its display text at creation, so the copy carries
    // that text.
    EXPECT_EQ(ct->name, "Wait For Seconds");
    EXPECT_TRUE(ct->isAuto);
    EXPECT_EQ(ct->autoSetting, t->autoSetting);
    EXPECT_EQ(ct->flagChecks, t->flagChecks);
    EXPECT_EQ(target->states[0]->fsm, target);
}

} // namespace
