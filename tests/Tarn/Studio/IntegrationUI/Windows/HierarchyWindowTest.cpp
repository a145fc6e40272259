// The Hierarchy window driven with scripted mouse input in a headless Dear ImGui: drops reorder
// and move items, layers and stages (one history entry each, one undo), refused drops record
// nothing, clicks select, the eyes hide as undoable edits that a save keeps (Shift on a stage's
// eye shows only that stage), and the filter replaces the tree by a sorted list.
#include "Studio/Widgets/HeadlessImGui.h"
#include "Core/LogCapture.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Windows/DropIndicator.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace Testing;
namespace fs = std::filesystem;

/// The Hierarchy window of the current project drawn in a 500 x 1400 window, clicked and dragged
/// with the pointer as a person does.
struct HierarchyFrames {
    Studio::Testing::HeadlessImGui imgui{ImVec2(500, 1400)};

    HierarchyFrames() {
        HierarchyWindow::Instance().setFilter("");
        ImGui::GetIO().MouseDoubleClickTime = 0.0f; // no double clicks from quick test clicks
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
    /// The row's visibility toggle: the last of its buttons.
    ImVec2 eye(const Identifiable* object) {
        const auto& r = rect(object);
        return ImVec2(r[2] - ImGui::GetFrameHeight() * 0.5f - 1.0f, (r[1] + r[3]) * 0.5f);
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

/// The command project in the Hierarchy; stages S1 and S2 are listed by the project.
struct HierarchyDriver : CommandFixture, HierarchyFrames {
    Project* previous = nullptr;

    HierarchyDriver() {
        project->stages = {s1, s2};
        GlobalContext& global = GlobalContext::Instance();
        previous = global.GetEditorState();
        global.SetEditorState(project);
        Manager().Reset();
        frame();
        // Open every stage, group and layer row by clicking its arrow.
        for (Identifiable* row : std::vector<Identifiable*>{s1, l1, l2, ga, s2, l3}) open(row);
    }
    ~HierarchyDriver() {
        Manager().Reset();
        GlobalContext::Instance().SetEditorState(previous);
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
std::vector<std::string> Outline(const Project& project) {
    std::vector<std::string> lines;
    for (const Stage* stage : project.stages) {
        lines.push_back(EncodeBase64(stage->GetUUID()) + (stage->isHidden() ? " hidden" : ""));
        for (const Layer* layer : stage->layers) {
            std::string line = "  " + EncodeBase64(layer->GetUUID()) +
                               ((layer->state & Statable::kHidden) != 0 ? " hidden" : "");
            for (const Item* item : layer->items) {
                line += " " + EncodeBase64(item->GetUUID()) +
                        ((item->state & Statable::kHidden) != 0 ? "(hidden)" : "");
            }
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(HierarchyWindow, WhatTheEyesHideIsSavedAndOpensHidden) {
    enum Target { kItem, kLayer, kStage, kOtherStages };
    struct Case {
        const char* what;
        Target target;
        bool shift;
    } cases[] = {
            {"a model item's eye", kItem, false},
            {"a layer's eye", kLayer, false},
            {"the only stage's eye", kStage, false},
            {"Shift on a stage's eye: only it stays shown", kOtherStages, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Testing::TestFolder folder;
        HierarchyFrames h;
        Project* project = CreateDefaultProject();
        ASSERT_NE(project, nullptr);
        Stage* stage = project->stages[0];
        Layer* block = stage->layers[2];
        Layer* objects = stage->layers[9];
        auto* model = Project::CreateItem<ModelItem>(project, "box");
        model->SetParent(objects);
        objects->items.push_back(model);
        Stage* upper = nullptr;
        if (c.target == kOtherStages) {
            HierarchyWindow::Instance(); // registers the built-in stage preset
            upper = Loader::Deserialize("Stage (Default)", project);
            ASSERT_NE(upper, nullptr);
            // Shift on a shown stage's eye hides only it: the upper stage starts hidden.
            upper->SetHiddenByAuthor(true);
        }
        // Saved and opened once, so that the project is as the editor opens it.
        const UUID blockId = block->GetUUID(), objectsId = objects->GetUUID();
        const UUID modelId = model->GetUUID(), upperId = upper ? upper->GetUUID() : UUID{};
        const fs::path path = folder / "hidden.tsproj";
        ASSERT_TRUE(Saver(project).SaveAs(path));
        ASSERT_TRUE(OpenProject(path.string()));
        project = DocumentContext::Instance().GetCurrentProject();
        ASSERT_TRUE(Saver(project).Save());
        EXPECT_FALSE(ProjectChangedSinceSave(project));
        Identifiable* stageRow = project->stages[0];
        Identifiable* blockRow = project->FindObject(blockId);
        Identifiable* objectsRow = project->FindObject(objectsId);
        Identifiable* modelRow = project->FindObject(modelId);
        Identifiable* upperRow = upper != nullptr ? project->FindObject(upperId) : nullptr;
        ASSERT_TRUE(stageRow && blockRow && objectsRow && modelRow);

        // Open the stage and the layer of the model, unless the tree shows them open already.
        for (auto [row, child] : {std::pair{stageRow, blockRow}, std::pair{objectsRow, modelRow}}) {
            h.frame();
            if (HierarchyWindow::Instance().rowRect(child) == nullptr) h.open(row);
        }
        Identifiable* clicked = c.target == kItem    ? modelRow
                                : c.target == kLayer ? blockRow
                                : c.target == kStage ? stageRow
                                                     : upperRow;
        h.click(h.eye(clicked), c.shift);
        Identifiable* hidden = c.target == kOtherStages ? stageRow : clicked;
        EXPECT_TRUE(hidden->isHidden());
        if (clicked != hidden) {
            EXPECT_FALSE(clicked->isHidden());
        }
        EXPECT_EQ(h.historySize(), 1);
        EXPECT_TRUE(ProjectChangedSinceSave(project));
        if (c.target != kOtherStages) {
            // Hiding is an edit: undo shows the object again and the project is as saved.
            Undo();
            EXPECT_FALSE(hidden->isHidden());
            EXPECT_FALSE(ProjectChangedSinceSave(project));
            Redo();
            EXPECT_TRUE(hidden->isHidden());
        }

        const std::vector<std::string> before = Outline(*project);
        const UUID hiddenId = hidden->GetUUID();
        ASSERT_TRUE(Saver(project).Save());
        ASSERT_TRUE(OpenProject(path.string()));
        Project* opened = DocumentContext::Instance().GetCurrentProject();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(Outline(*opened), before);
        Identifiable* reopened = opened->FindObject(hiddenId);
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(reopened->isHidden());
        EXPECT_FALSE(ProjectChangedSinceSave(opened));
    }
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
    GlobalContext::Instance().PostRequest(GlobalRequest::PopupLayerNewStage, d.s1, 0);
    d.frame();
    ASSERT_FALSE(window.filteredItems.empty());
    // Replaced as File > New replaces it: its records disposed, not forgotten.
    auto* next = new Project();
    next->context = d.project->context;
    Project::Dispose(d.project);
    d.project = next; // the fixture disposes the new one
    GlobalContext::Instance().SetEditorState(next);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) d.frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("ReferenceInfo::dispose() -> true"), std::string::npos) << out;
    EXPECT_TRUE(window.filteredItems.empty());
    const NamedSlot* posted = GlobalContext::Instance().FindSlot(GlobalRequest::PopupLayerNewStage);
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
    GlobalContext::Instance().SetFlag(GlobalFlag::HierarchyCollapse);
    d.frame();
    d.frame();
    EXPECT_FALSE(GlobalContext::Instance().GetFlag(GlobalFlag::HierarchyCollapse, false));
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
