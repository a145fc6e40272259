// The tool modes' panels in the "Editable" window: template choice wraps, Tab cycles templates
// (and keeps -1 without any), and the linkable-layer combos follow the stage's layers.
#include "EditableTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editable/InspWindow.h"
#include "Tarn/Studio/IntegrationUI/Editable/ModePanels.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ShapeStampSettings.h"

#include <imgui_internal.h>

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

// Presses Tab and picks combo rows in the inspector window while a tool mode is set, then reads
// the result from the stamp library, the document's flags or the stage. The mode has to be set
// before a frame is drawn, since it decides which panel the window shows. Mode, flags and library
// are reached through global accessors, so the fixture puts the mode and library back afterwards.
constexpr int kTabKey = 2;

class ModePanelsTest : public InspectorTest {
protected:
    ModePanelsTest() {
        ImGui::GetIO().KeyMap[ImGuiKey_Tab] = kTabKey;
        // The combos work on the current stage and its layers, so both are chosen before a panel
        // is drawn.
        f.project->selection.currentStage = f.s1;
        f.project->selection.currentLayer = f.l1;
    }
    ~ModePanelsTest() override {
        DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
        // Brings back the templates, which one of the tests clears.
        ShapeStampSettings::Get().reset();
    }

    static std::function<void()> window() {
        return [] { InspectorWindow::Render(); };
    }

    // One frame with the key down and one with it up make a single press; without the release, the
    // next call would not be a new press.
    void pressTab() {
        ImGui::GetIO().KeysDown[kTabKey] = true;
        frame(window());
        ImGui::GetIO().KeysDown[kTabKey] = false;
        frame(window());
    }
};

TEST(TemplateChoice, RowsAndTabWrapAroundTheTemplates) {
    struct Case {
        std::int32_t row, count, chosen, next;
    };
    const Case cases[] = {
            {0, 0, -1, -1}, // no templates: always none
            {5, 1, 0, 0},   // one template: always it
            {2, 3, 2, 0},   {3, 3, 0, 1}, {4, 3, 1, 2}, {-1, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " of " << c.count);
        EXPECT_EQ(ChooseTemplateIndex(c.row, c.count), c.chosen);
        EXPECT_EQ(NextTemplateIndex(c.chosen, c.count), c.next);
    }
}

TEST_F(ModePanelsTest, TabCyclesTheStampTemplatesAndKeepsNoneWithoutAny) {
    DocumentContext::Instance().SetCurrentMode(InteractionMode::ShapeStamping);
    ShapeStampSettings& library = ShapeStampSettings::Get();
    ASSERT_GE(library.templates.size(), 2u);
    const auto count = static_cast<std::int32_t>(library.templates.size());
    // Starts on the last template so that the first press has to wrap.
    library.current = count - 1;
    pressTab();
    EXPECT_EQ(library.current, 0) << "the last template wraps to the first";
    pressTab();
    EXPECT_EQ(library.current, 1);

    library.templates.clear();
    library.current = -1;
    pressTab();
    EXPECT_EQ(library.current, -1);
}

TEST_F(ModePanelsTest, TabInADrawingModeTogglesShapeAsLines) {
    DocumentContext& document = DocumentContext::Instance();
    document.SetCurrentMode(InteractionMode::RectangleDrawing);
    document.SetFlag(GlobalFlag::ShapeAsLines, false);
    pressTab();
    EXPECT_TRUE(document.GetFlag(GlobalFlag::ShapeAsLines, false));
    pressTab();
    EXPECT_FALSE(document.GetFlag(GlobalFlag::ShapeAsLines, false));
    // The flag is off at this point, so a toggle outside the drawing modes would turn it on.
    document.SetCurrentMode(InteractionMode::Navigation);
    pressTab();
    EXPECT_FALSE(document.GetFlag(GlobalFlag::ShapeAsLines, false)) << "no drawing mode, no toggle";
}

TEST_F(ModePanelsTest, TheGraphLinkableLayerComboFollowsTheStagesLayers) {
    DocumentContext::Instance().SetCurrentMode(InteractionMode::GraphDrawing);
    const ImGuiID combo = id("Graph Linkable Layer###Graph Linkable Layer");
    // The panel is drawn once before the layer is added, so the combo must pick up a layer that is
    // new since its last frame.
    frame(window());
    Layer* added = f.AddLayer(f.s1, "L4"); // rows: "*", L1, L2, L4
    // Cleared after adding the layer, so the flag checked below comes from the pick.
    f.s1->pending = 0;
    ASSERT_TRUE(pickRow(combo, 3, window()));
    // Slots are indexed by category minus one.
    EXPECT_EQ(f.s1->workingLayers[Stage::kCategoryRouteGraph - 1], added);
    EXPECT_NE(f.s1->pending & Stage::kPendingRouteGraphLayer, 0u);

    ASSERT_TRUE(pickRow(combo, 0, window()));
    EXPECT_EQ(f.s1->workingLayers[Stage::kCategoryRouteGraph - 1], nullptr) << "\"*\" clears it";
}

TEST_F(ModePanelsTest, ThePOILinkableLayerIsChosenForTheCurrentStage) {
    DocumentContext::Instance().SetCurrentMode(InteractionMode::POIStamping);
    const ImGuiID combo = id("POI Linkable Layer###POI Linkable Layer");
    f.s1->pending = 0;
    // Row 0 is "*" and row 1 is L1, so row 2 is l2.
    ASSERT_TRUE(pickRow(combo, 2, window()));
    EXPECT_EQ(f.s1->workingLayers[Stage::kCategoryPOIs - 1], f.l2);
    EXPECT_NE(f.s1->pending & Stage::kPendingPOIsLayer, 0u);
    // The choice for POIs must leave the route graph's slot empty.
    EXPECT_EQ(f.s1->workingLayers[Stage::kCategoryRouteGraph - 1], nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
