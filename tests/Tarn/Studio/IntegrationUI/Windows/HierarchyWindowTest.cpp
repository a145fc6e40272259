// The Hierarchy window driven with scripted mouse input in a headless Dear ImGui: drops reorder
// and move items, layers and stages (one history entry each, one undo), refused drops record
// nothing, clicks select, and the filter replaces the tree by a sorted list. (That what the eyes
// hide is saved is tested in the editor's program, which saves and opens through the
// application.)
#include "Studio/Widgets/HeadlessImGui.h"
#include "Core/LogCapture.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"
#include "Studio/IntegrationUI/Windows/HierarchyFrames.h"

#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Windows/DropIndicator.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;

/// The command project in the Hierarchy; stages S1 and S2 are listed by the project.
struct HierarchyDriver : CommandFixture, HierarchyFrames {
    Project* previous = nullptr;

    HierarchyDriver() {
        project->stages = {s1, s2};
        DocumentContext& document = DocumentContext::Instance();
        previous = document.GetCurrentProject();
        document.SetCurrentProject(project);
        Manager().Reset();
        frame();
        // Open every stage, group and layer row by clicking its arrow.
        for (Identifiable* row : std::vector<Identifiable*>{s1, l1, l2, ga, s2, l3}) open(row);
    }
    ~HierarchyDriver() {
        Manager().Reset();
        DocumentContext::Instance().SetCurrentProject(previous);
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

TEST(HierarchyWindow, ALayerRefusesAnItemOnItsOwnRowAsOnItsItemsRowsAndSaysWhy) {
    HierarchyDriver d;
    Layer::ApplyLayerType(d.l3, kLayerShape); // takes geometries only
    d.frame();
    struct Case {
        const char* what;
        Identifiable* row;
    } cases[] = {{"the layer's row", d.l3}, {"the row of an item in it", d.m4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarnTest::LogCapture log;
        d.drag(d.p1, c.row, 0.5f);
        EXPECT_EQ(d.historySize(), 0);
        EXPECT_EQ(d.p1->GetParent(), d.l1);
        EXPECT_TRUE(log.contains("This layer does not take items of this kind"));
    }
    // What it takes goes in: G1 onto the layer's row, to its end.
    d.drag(d.g1, d.l3, 0.5f);
    EXPECT_EQ(d.historySize(), 1);
    EXPECT_EQ(d.g1->GetParent(), d.l3);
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

    // Shift on the eye of a hidden stage: it is shown, every other stage hidden, in one entry.
    d.s1->SetHiddenByAuthor(true);
    d.frame();
    d.click(d.eye(d.s1), true);
    EXPECT_FALSE(d.s1->isHidden());
    EXPECT_TRUE(d.s2->isHidden());
    EXPECT_EQ(d.historySize(), 1);
    Undo();
    EXPECT_TRUE(d.s1->isHidden());
    EXPECT_FALSE(d.s2->isHidden());
}

// The heights (top and bottom) that the last frame filled with the colour, or (0, 0).
std::pair<float, float> FilledHeights(ImU32 colour) {
    float top = 1e9f, bottom = -1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            if (v.col != colour) continue;
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
        }
    }
    return top <= bottom ? std::make_pair(top, bottom) : std::make_pair(0.0f, 0.0f);
}

// The selected row is filled with the theme's selection colour; the others are not.
TEST(HierarchyWindow, TheSelectedRowShowsTheSelectionColour) {
    HierarchyDriver d;
    d.click(d.at(d.m1, 0.5f));
    ASSERT_EQ(d.project->selection.Front(), d.m1);
    d.frame();
    const auto [top, bottom] = FilledHeights(ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    const auto middle = [&d](const Identifiable* row) { return d.at(row, 0.5f).y; };
    EXPECT_LT(top, middle(d.m1));
    EXPECT_GT(bottom, middle(d.m1));
    EXPECT_FALSE(top < middle(d.m2) && middle(d.m2) < bottom);
}

// Every stage with its layers and the items of each, by UUID: what a save and an open must keep.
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

TEST(HierarchyWindow, TheItemsFoundBecomeOneSelection) {
    HierarchyDriver d;
    HierarchyWindow& window = HierarchyWindow::Instance();
    window.setFilter("kind:Model");
    ASSERT_EQ(window.filteredItems.size(), 4u);
    EXPECT_TRUE(window.selectFound());
    const std::vector<Identifiable*>& selected = d.project->selection.selectedList;
    EXPECT_EQ(std::set<Identifiable*>(selected.begin(), selected.end()),
              (std::set<Identifiable*>{d.m1, d.m2, d.m3, d.m4}));
    window.setFilter("no item has this name");
    EXPECT_FALSE(window.selectFound());
    EXPECT_EQ(d.project->selection.selectedList.size(), 4u); // nothing found changes nothing
    window.setFilter("");
}

// What the search lists follows the document: the items found, selected and removed leave the
// list in the next frame, and one undo brings them all back into it.
TEST(HierarchyWindow, TheListFollowsRemovalAndUndo) {
    HierarchyDriver d;
    HierarchyWindow& window = HierarchyWindow::Instance();
    window.setFilter("kind:Model");
    const std::vector<Item*> found = window.filteredItems;
    ASSERT_EQ(found.size(), 4u);
    ASSERT_TRUE(window.selectFound());
    RemoveSelectedObjects();
    EXPECT_EQ(d.historySize(), 1);
    d.frame();
    EXPECT_TRUE(window.filteredItems.empty());
    EXPECT_FALSE(window.selectFound());
    Undo();
    d.frame();
    EXPECT_EQ(window.filteredItems, found);
    window.setFilter("");
}

TEST(HierarchyWindow, NothingOfAReplacedProjectIsAskedAboutAgain) {
    HierarchyDriver d;
    HierarchyWindow& window = HierarchyWindow::Instance();
    window.setFilter("M"); // a flat list of the old project's items
    PostRequest(GlobalRequest::PopupLayerNewStage, d.s1, 0);
    d.frame();
    ASSERT_FALSE(window.filteredItems.empty());
    // Replaced as File > New replaces it: its records disposed, not forgotten.
    auto* next = new Project();
    next->context = d.project->context;
    Project::Dispose(d.project);
    d.project = next; // the fixture disposes the new one
    DocumentContext::Instance().SetCurrentProject(next);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) d.frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("ReferenceInfo::dispose() -> true"), std::string::npos) << out;
    EXPECT_TRUE(window.filteredItems.empty());
    const NamedSlot* posted = FindSlot(GlobalRequest::PopupLayerNewStage);
    EXPECT_TRUE(posted == nullptr || posted->object == nullptr);
    window.setFilter("");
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
    DocumentContext::Instance().SetFlag(GlobalFlag::HierarchyCollapse, true);
    d.frame();
    d.frame();
    EXPECT_FALSE(DocumentContext::Instance().GetFlag(GlobalFlag::HierarchyCollapse, false));
    EXPECT_EQ(HierarchyWindow::Instance().rowRect(d.m1), nullptr); // L1 closed
    EXPECT_NE(HierarchyWindow::Instance().rowRect(d.m3), nullptr); // L2 stays open
}

// Rows wholly outside the visible part are not drawn again while nothing changes; the rows that
// show stand where a frame drawing every row puts them, before and after scrolling.
TEST(HierarchyWindow, RowsOutOfViewAreSkippedAndTheRowsInViewStayInPlace) {
    HierarchyDriver d;
    std::vector<Stage*> added;
    for (int s = 0; s < 120; ++s) {
        Stage* stage = d.AddStage(d.root, "Floor " + std::to_string(s));
        for (int l = 0; l < 2; ++l) {
            Layer* layer = d.AddLayer(stage, "Layer " + std::to_string(l));
            for (int i = 0; i < 3; ++i) d.AddTo<ModelItem>(layer, "Item " + std::to_string(i));
            layer->state |= 0x40000000u; // opened by the reveal below
        }
        stage->state |= 0x40000000u;
        added.push_back(stage);
    }
    Selection& selection = d.project->selection;
    const auto drawEveryRow = [&] {
        selection.stageChanged = selection.layerChanged = true;
        d.frame();
        selection.stageChanged = selection.layerChanged = false;
    };
    drawEveryRow();
    drawEveryRow(); // the window's scroll bar shows from the second frame
    HierarchyWindow& window = HierarchyWindow::Instance();
    ASSERT_NE(window.rowRect(added.back()), nullptr); // every row drawn, far out of view too
    // The last of the stages whose row shows in the window.
    const auto lastShown = [&] {
        std::size_t last = added.size();
        for (std::size_t i = 0; i < added.size(); ++i) {
            const std::array<float, 4>* r = window.rowRect(added[i]);
            if (r != nullptr && (*r)[3] < 1300.0f) last = i;
        }
        return last;
    };
    const std::size_t inView = lastShown();
    ASSERT_LT(inView, std::size_t(20));
    const std::array<float, 4> firstStage = d.rect(d.s1);
    const std::array<float, 4> lastInView = d.rect(added[inView]);
    d.frame();
    EXPECT_EQ(window.rowRect(added.back()), nullptr); // left out
    EXPECT_EQ(window.rowRect(added[60]), nullptr);
    EXPECT_EQ(d.rect(d.s1), firstStage);
    EXPECT_EQ(d.rect(added[inView]), lastInView);

    // Scrolled down with the wheel: the rows now in view are drawn where drawing every row
    // puts them.
    for (int i = 0; i < 40; ++i) {
        ImGui::GetIO().MouseWheel = -5.0f;
        d.frame(ImVec2(200, 700));
    }
    ImGui::GetIO().MouseWheel = 0.0f;
    d.frame(ImVec2(200, 700));
    const std::size_t shown = lastShown();
    ASSERT_LT(shown, added.size());
    EXPECT_GT(shown, inView + 10);
    EXPECT_EQ(window.rowRect(d.s1), nullptr); // scrolled away and left out
    const std::array<float, 4> skipping = d.rect(added[shown]);
    drawEveryRow();
    EXPECT_EQ(d.rect(added[shown]), skipping);
    EXPECT_NE(window.rowRect(d.s1), nullptr);
}

TEST(HierarchyWindow, NewStagePopupTakesATypedName) {
    HierarchyDriver d;
    DocumentContext::Instance().SetFlag(GlobalFlag::PopupStageNew, true);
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
