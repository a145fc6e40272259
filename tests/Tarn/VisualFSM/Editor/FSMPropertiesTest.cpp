/*
 * Draws the property panels of the state machine editor in a windowless ImGui context and checks
 * how a transition's trigger shapes its settings. Each test gets a fresh project with one machine,
 * two states and one transition, changes that model directly and hands a drawing call to the
 * fixture's frame helper. The project's selection is shared state: what it holds decides which
 * panel and which title appear for the same machine.
 */
#include <gtest/gtest.h>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/VisualFSM/Editor/FSMProperties.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

using namespace Tarn::VisualFSM;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        project.flagSet = std::make_unique<FlagSet>();
        project.flagSet->add("lit");
        fsm = project.createFSM("panel", Tarn::UUID{}, -1);
        state = fsm->createState("s", Tarn::UUID{}, 101, nullptr);
        fsm->createState("t", Tarn::UUID{}, 102, nullptr);
        transition =
                fsm->createTransition("", Tarn::UUID{}, 103, Link{101, 0, 102, kInputPin}, nullptr);
    }
    /// One frame drawing the panel; ImGui checks its stacks at the end of the frame.
    template <typename Draw> void frame(Draw draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(400, 700));
        ImGui::Begin("properties");
        draw();
        ImGui::End();
        ImGui::Render();
    }

    // Declared before project, so it is built first and destroyed last.
    HeadlessImGui imgui{ImVec2(1024, 768)};
    FSMProject project;
    FSM* fsm = nullptr;
    State* state = nullptr;
    Transition* transition = nullptr;
};

TEST_F(PanelFixture, EventChangesFollowTheTriggerRules) {
    transition->setTrigger("Check Flags");
    // The transition already holds one check at this point, so these two make the three counted
    // below.
    transition->flagChecks.push_back(FlagCheck{1, -1, "lit"});
    transition->flagChecks.push_back(FlagCheck{2, 0, "lit"});
    transition->setTrigger("On Tapped");
    EXPECT_FALSE(transition->isAuto);
    EXPECT_EQ(transition->flagChecks.size(), 3u); // kept, though hidden
    transition->setTrigger("Wait For Seconds");
    EXPECT_TRUE(transition->isAuto);
    EXPECT_EQ(transition->flagChecks, std::vector<FlagCheck>{FlagCheck{}});
    frame([&] { RenderTransitionProperties(*transition); }); // the panel gives it its time setting
    // ASSERT ends the test if drawing set nothing, because the next line reads through the
    // optional.
    ASSERT_TRUE(transition->autoSetting.has_value());
    EXPECT_TRUE(transition->autoSetting->useSmartDuration);
    transition->setTrigger("Beginning");
    EXPECT_FALSE(transition->autoSetting.has_value());
}

// No values are compared here: an unmatched push or pop is reported by ImGui's own check in
// frame().
TEST_F(PanelFixture, EveryPanelAndRunnableEditorDrawsWithBalancedStacks) {
    for (int method = -1; method <= 8; ++method) state->runnables.append().setMethod(method);
    frame([&] { RenderFSMProperties(*fsm); });
    frame([&] { RenderStateProperties(*state); });
    for (std::size_t i = 0; i < state->runnables.items.size(); ++i) {
        frame([&] { RenderRunnableEditor(state->runnables.items[i], static_cast<int>(i)); });
    }
    // One transition passes through these events in turn, so each panel also meets what the event
    // before it left behind.
    for (const char* event : {"Check Flags", "Wait For Seconds", "On Tapped", ""}) {
        transition->setTrigger(event);
        frame([&] { RenderTransitionProperties(*transition); });
    }
    project.selection.insert(state);
    frame([&] { RenderFSMProperties(*fsm); }); // shows the selected state's panel instead
    SUCCEED();
}

TEST_F(PanelFixture, TitlesNameTheKindShownWithTheSelectionFirst) {
    EXPECT_EQ(Component::kindTitle(fsm), std::string(Tarn::kIconStateMachine) + " FSM");
    EXPECT_STREQ(Component::kindTitle(nullptr), " Unknown");
    // The argument stays the same machine; the selected transition alone changes the answer.
    project.selection.insert(transition);
    EXPECT_EQ(Component::kindTitle(fsm), std::string(Tarn::kIconTransition) + " Transition");
}

} // namespace
