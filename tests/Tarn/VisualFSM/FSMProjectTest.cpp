/*
 * Checks how a project creates, finds and selects its machines, and how it builds the built-in
 * fade preset. Machines are indexed by uuid and by name, and the project remembers a current
 * machine between calls to selectCurrent. The preset lives in the same index as the other
 * machines, so the tests also cover what happens when its name is taken and when it is the only
 * machine there.
 */
#include <gtest/gtest.h>

#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

using namespace Tarn::VisualFSM;

namespace {

TEST(FSMProject, CreateFSMIndexesAndCountsIds) {
    FSMProject project;
    FSM* b = project.createFSM("beta", Tarn::UUID{}, -1);
    FSM* a = project.createFSM("Alpha", Tarn::UUID{}, -1);
    FSM* b2 = project.createFSM("Beta", Tarn::UUID{}, 40);
    // The explicit 40 did not move the counter, so this machine gets 3.
    FSM* a2 = project.createFSM("alpha", Tarn::UUID{}, -1);
    EXPECT_EQ(b->id, 1);
    EXPECT_EQ(a->id, 2);
    EXPECT_EQ(b2->id, 40);
    EXPECT_EQ(a2->id, 3);
    EXPECT_EQ(project.findFSM(a->uuid), a);
    EXPECT_EQ(project.findFSMByName("Beta"), b2);
    // Lookup by name is exact in case, although the name index sorts without regard to case.
    EXPECT_EQ(project.findFSMByName("BETA"), nullptr);
    // "beta" was created first but sorts after "Alpha", so the first machine is not the first by
    // name.
    EXPECT_EQ(project.firstFSM(), b);
    // Names that differ only in case stay next to each other in the order they were created:
    // "Alpha" before "alpha", and "beta" before "Beta".
    std::vector<FSM*> byName;
    for (const auto& [name, uuid] : project.fsmsByName) byName.push_back(project.findFSM(uuid));
    EXPECT_EQ(byName, (std::vector<FSM*>{a, a2, b, b2}));
}

TEST(FSMProject, PresetIsBuiltOnceWithItsStatesAndLinks) {
    FSMProject project;
    project.flagSet = std::make_unique<FlagSet>();
    FSM* preset = project.presetFadeInOut();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(project.presetFadeInOut(), preset);
    EXPECT_EQ(project.fsmsByUuid.size(), 1u);
    EXPECT_EQ(preset->id, -1);
    // The machine's own counter starts at 100. Five states take 101 to 105 and six transitions 106
    // to 111, so it ends at 111.
    EXPECT_EQ(preset->incremental, 111);
    EXPECT_EQ(preset->flagSet, project.flagSet.get());
    ASSERT_EQ(preset->states.size(), 5u);
    const char* names[] = {"Start", "Idle", "Appearance", "Looping", "Disappearance"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(preset->states[i]->id, 101 + i);
        EXPECT_EQ(preset->states[i]->name, names[i]);
    }
    EXPECT_EQ(preset->initialState, preset->states[0]);
    const State* appearance = preset->findState(103);
    ASSERT_EQ(appearance->runnables.items.size(), 2u);
    EXPECT_EQ(appearance->runnables.items[1].method, kMethodFade);
    EXPECT_TRUE(appearance->runnables.items[1].boolAt(RunnableField::kFadeIn));
    EXPECT_EQ(appearance->runnables.items[1].floatAt(RunnableField::kFadeDuration), 2.0f);
    EXPECT_EQ(preset->findState(102)->runnables.items[0].method, kMethodSetOpacity);

    ASSERT_EQ(preset->links.size(), 6u);
    const Transition* exiting = preset->transitionAt(103, 1);
    ASSERT_NE(exiting, nullptr);
    EXPECT_EQ(exiting->id, 109);
    EXPECT_EQ(exiting->name, "Exited Rendering Range");
    EXPECT_EQ(exiting->link.nextState, 105);
    const Transition* back = preset->transitionAt(105, 0);
    EXPECT_EQ(back->id, 111);
    EXPECT_TRUE(back->isAuto);
    EXPECT_EQ(back->autoSetting, (AutoSetting{true, 2.0f}));
    // The links of a state hold both directions: transition 109 enters state 105 and transition
    // 111 leaves it.
    EXPECT_EQ(preset->findState(105)->links.size(), 3u);
}

// When another machine already holds the preset's name, the call returns null and adds nothing, so
// callers must be ready for null.
TEST(FSMProject, AnAuthorsMachineOfThePresetNameBlocksThePreset) {
    FSMProject project;
    project.createFSM(kPresetFadeInOutName, Tarn::UUID{}, -1);
    EXPECT_EQ(project.presetFadeInOut(), nullptr);
    EXPECT_EQ(project.fsmsByUuid.size(), 1u);
}

TEST(FSMProject, SelectCurrentNeverPicksThePreset) {
    FSMProject project;
    // The preset is the only machine now, and it must not be offered as a fallback for an empty
    // name.
    project.presetFadeInOut();
    EXPECT_EQ(project.selectCurrent(""), nullptr);
    FSM* own = project.createFSM("Own", Tarn::UUID{}, -1);
    EXPECT_EQ(project.selectCurrent(""), own);
    FSM* other = project.createFSM("Other", Tarn::UUID{}, -1);
    EXPECT_EQ(project.selectCurrent("Other"), own); // a live current machine is kept
    // Marking the current machine as removed is enough to make the next call choose again; only
    // then does the requested name count.
    own->stateBits |= kComponentRemoved;
    EXPECT_EQ(project.selectCurrent("Other"), other);
    other->stateBits |= kComponentRemoved;
    // The preset still exists here, so null shows that it is passed over in the last fallback too.
    EXPECT_EQ(project.selectCurrent("Missing"), nullptr);
}

} // namespace
