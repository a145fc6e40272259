// The Hierarchy window driven with scripted mouse input in a headless Dear ImGui: drops reorder
// and move items, layers and stages (one history entry each, one undo), refused drops record
// nothing, clicks select, the eye of a stage with Shift shows only that stage, and the filter
// replaces the tree by a sorted list.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Windows/DropIndicator.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;

/// The command project shown in a 500 x 1400 window; stages S1 and S2 are listed by the project.
struct HierarchyDriver : CommandFixture {
    Studio::Testing::HeadlessImGui imgui{ImVec2(500, 1400)};
    Project* previous = nullptr;

    HierarchyDriver() {
        project->stages = {s1, s2};
        GlobalContext& global = GlobalContext::Instance();
        previous = global.GetEditorState();
        global.SetEditorState(project);
        HierarchyWindow::Instance().setFilter("");
        Manager().Reset();
        ImGui::GetIO().MouseDoubleClickTime = 0.0f; // no double clicks from quick test clicks
        frame();
        // Open every stage, group and layer row by clicking its arrow.
        for (Identifiable* row : std::vector<Identifiable*>{s1, l1, l2, ga, s2, l3}) open(row);
    }
    ~HierarchyDriver() {
        Manager().Reset();
        GlobalContext::Instance().SetEditorState(previous);
    }

    void frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false, bool shift = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.KeyShift = shift;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(500, 1400));
        ImGui::Begin("Hierarchy###window.stage", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings);
        RenderHierarchyWindow();
        ImGui::End();
        ImGui::Render();
    }

    const std::array<float, 4>& rect(const Identifiable* object) {
        const std::array<float, 4>* r = HierarchyWindow::Instance().rowRect(object);
        EXPECT_NE(r, nullptr) << object->displayName();
        static const std::array<float, 4> none{};
        return r != nullptr ? *r : none;
    }
    /// A point of the row at the fraction of its height, left of the buttons.
    ImVec2 at(const Identifiable* object, float fraction) {
        const auto& r = rect(object);
        return ImVec2(r[0] + 80.0f, r[1] + fraction * (r[3] - r[1]));
    }
    void click(ImVec2 point, bool shift = false) {
        frame(point, false, shift);
        frame(point, true, shift);
        frame(point, false, shift);
        frame();
    }
    void open(const Identifiable* object) {
        const auto& r = rect(object);
        click(ImVec2(r[0] + ImGui::GetStyle().FramePadding.x + 4.0f, (r[1] + r[3]) * 0.5f));
    }
    /// Presses on the source row, moves in steps to the target point and releases there.
    void drag(const Identifiable* source, const Identifiable* target, float fraction) {
        const ImVec2 from = at(source, 0.5f);
        frame(from);
        frame(from, true);
        for (int step = 1; step <= 4; ++step) {
            const ImVec2 to = at(target, fraction);
            frame(ImVec2(from.x + (to.x - from.x) * step / 4.0f,
                         from.y + (to.y - from.y) * step / 4.0f),
                  true);
        }
        frame(at(target, fraction), true);
        frame(at(target, fraction), false);
        frame();
    }
    int historySize() {
        Manager().Flush();
        return Manager().History().Size();
    }
};

TEST(HierarchyDrop, SideAndIndexArithmetic) {
    // Row 0..20: with onto and beside the middle band is 7 high on each side; beside only, none.
    struct Case {
        float y;
        int allow;
        int side;
    };
    const Case cases[] = {{2, 3, -1}, {9, 3, 0},  {16, 3, 0}, {18, 3, 1},
                          {9, 2, -1}, {11, 2, 1}, {2, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DropIndicator::SideOf(c.y, 0, 20, c.allow), c.side) << c.y << " " << c.allow;
    EXPECT_EQ(SameListDropIndex(3, 2, 1), 3);  // lower half of the row above: unchanged
    EXPECT_EQ(SameListDropIndex(0, 2, -1), 1); // above a later row
    EXPECT_EQ(SameListDropIndex(4, 0, -1), 0); // above the first row
}

TEST(HierarchyWindow, DraggingALayerAboveAnotherIsOneEntryAndOneUndo) {
    HierarchyDriver d;
    d.drag(d.l2, d.l1, 0.1f);
    EXPECT_EQ(d.historySize(), 1);
    EXPECT_EQ(d.s1->layers, (std::vector<Layer*>{d.l2, d.l1}));
    Undo();
    EXPECT_EQ(d.s1->layers, (std::vector<Layer*>{d.l1, d.l2}));
}

TEST(HierarchyWindow, ItemDropsReorderMoveOrAreRefused) {
    HierarchyDriver d;
    // M2 on the lower half of M1, the row above it: the order stays and nothing is recorded.
    d.drag(d.m2, d.m1, 0.9f);
    EXPECT_EQ(d.historySize(), 0);
    // M3 of L2 on the bottom edge of M1: inserted just after M1 in L1.
    d.drag(d.m3, d.m1, 0.95f);
    EXPECT_EQ(d.historySize(), 1);
    ASSERT_GE(d.l1->items.size(), 3u);
    EXPECT_EQ(d.l1->items[0], d.m1);
    EXPECT_EQ(d.l1->items[1], d.m3);
    EXPECT_EQ(d.m3->GetParent(), d.l1);
    // A graph node never leaves its layer through a drop on another layer's item.
    d.drag(d.n3, d.m4, 0.05f);
    EXPECT_EQ(d.historySize(), 1);
    EXPECT_EQ(d.n3->GetParent(), d.l2);
    Undo();
    EXPECT_EQ(d.m3->GetParent(), d.l2);
    EXPECT_EQ(d.l2->items.front(), d.m3);
}

TEST(HierarchyWindow, StageDropsGroupMoveOrAreRefused) {
    HierarchyDriver d;
    // A group dropped on a stage: refused.
    d.drag(d.gb, d.s1, 0.5f);
    EXPECT_EQ(d.historySize(), 0);
    // S1 onto the middle of S2: one entry that puts both into a new "StageGroup" in GA.
    d.drag(d.s1, d.s2, 0.5f);
    EXPECT_EQ(d.historySize(), 1);
    ASSERT_NE(d.s1->stageGroup, nullptr);
    EXPECT_EQ(d.s1->stageGroup, d.s2->stageGroup);
    StageGroup* made = d.s1->stageGroup;
    EXPECT_EQ(made->GetName(), "StageGroup");
    EXPECT_EQ(made->stageGroup, d.ga);
    EXPECT_EQ(made->children, (std::vector<StageGroupable*>{d.s1, d.s2}));
    Undo();
    EXPECT_EQ(d.s1->stageGroup, d.root);
    EXPECT_EQ(d.s2->stageGroup, d.ga);
}

TEST(HierarchyWindow, ClicksSelectAndShiftOnAStageEyeLeavesOnlyItShown) {
    HierarchyDriver d;
    Selection& s = d.project->selection;
    d.click(d.at(d.m1, 0.5f));
    EXPECT_EQ(s.Front(), d.m1);
    d.click(d.at(d.m2, 0.5f), true);
    EXPECT_EQ(s.Count(), 2u);
    d.click(d.at(d.l2, 0.5f));
    EXPECT_EQ(s.Front(), d.l2);
    EXPECT_EQ(s.Count(), 1u);

    // The eye is the last button of the stage row.
    d.s1->setHidden(true);
    d.frame();
    const auto& r = d.rect(d.s1);
    const ImVec2 eye(r[2] - ImGui::GetFrameHeight() * 0.5f - 1.0f, (r[1] + r[3]) * 0.5f);
    d.click(eye, true);
    EXPECT_FALSE(d.s1->isHidden());
    EXPECT_TRUE(d.s2->isHidden());
}

TEST(HierarchyWindow, FilterShowsASortedFlatListAndClearingRestoresTheTree) {
    HierarchyDriver d;
    HierarchyWindow& window = HierarchyWindow::Instance();
    window.setFilter("M");
    EXPECT_EQ(window.filteredItems, (std::vector<Item*>{d.m1, d.m2, d.m3, d.m4}));
    d.frame();
    EXPECT_EQ(window.rowRect(d.s1), nullptr); // the tree is not drawn
    EXPECT_NE(window.rowRect(d.m4), nullptr);
    window.setFilter("");
    EXPECT_TRUE(window.filteredItems.empty());
    d.frame();
    EXPECT_NE(window.rowRect(d.s1), nullptr);
}

TEST(HierarchyWindow, OneStageHasNoRemoveButton) {
    HierarchyDriver d;
    d.ga->children.clear(); // S2 leaves the tree: S1 is the only stage shown
    d.frame();
    // The stage row's first button from the right is the eye, then the add-layer button; with
    // one stage a click where the remove button would be queues nothing.
    const auto& r = d.rect(d.s1);
    const float w = ImGui::GetFrameHeight();
    d.click(ImVec2(r[2] - 2.5f * w, (r[1] + r[3]) * 0.5f));
    EXPECT_EQ(d.historySize(), 0);
    EXPECT_EQ(d.root->children.front(), d.s1);
}

TEST(HierarchyWindow, CollapseRequestClosesTheCurrentLayerAndLastsOneFrame) {
    HierarchyDriver d;
    d.project->selection.currentLayer = d.l1;
    ASSERT_NE(HierarchyWindow::Instance().rowRect(d.m1), nullptr);
    GlobalContext::Instance().SetFlag(GlobalFlag::HierarchyCollapse);
    d.frame();
    d.frame();
    EXPECT_FALSE(GlobalContext::Instance().GetFlag(GlobalFlag::HierarchyCollapse, false));
    EXPECT_EQ(HierarchyWindow::Instance().rowRect(d.m1), nullptr); // L1 closed
    EXPECT_NE(HierarchyWindow::Instance().rowRect(d.m3), nullptr); // L2 stays open
}

TEST(HierarchyWindow, NewStagePopupTakesATypedName) {
    HierarchyDriver d;
    GlobalContext::Instance().SetFlag(GlobalFlag::PopupStageNew);
    d.frame();
    d.frame();
    // The name field is the first input of the centred popup: click it, type, confirm.
    ImGuiWindow* popup = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (window->Active && (window->Flags & ImGuiWindowFlags_Modal)) popup = window;
    }
    ASSERT_NE(popup, nullptr);
    const ImVec2 field(popup->Pos.x + popup->Size.x * 0.5f,
                       popup->Pos.y + popup->TitleBarHeight() +
                               ImGui::GetTextLineHeightWithSpacing() * 2.0f + 4.0f);
    d.click(field);
    for (char c : std::string("Upper")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    d.frame(field);
    d.frame(field);
    EXPECT_EQ(HierarchyWindow::Instance().newStageName, "Upper");
    HierarchyWindow::Instance().newStageName.clear();
    ImGui::ClosePopupToLevel(0, false);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
