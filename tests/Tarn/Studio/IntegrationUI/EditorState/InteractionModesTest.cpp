/*
 * Checks how an editor mode decides what may be edited: the item kind it works on, whether it is
 * allowed, which layer becomes current and which plan edit category follows from mode and
 * selection. It also checks that the setters and toggles of the global flags reach the document.
 * The tests act on the one DocumentContext instance, while each ModeFixture supplies a stage with
 * the listed layers. That instance outlives a test, so each flag is set to a known value before it
 * is toggled.
 */
#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/EditorState/InteractionModes.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::ModeFixture;

TEST(InteractionModes, ModeItemKindsAndAllowedModes) {
    DocumentContext& document = DocumentContext::Instance();
    // Each pair is a mode number and the kind expected for it. Modes 1 to 4 and 6 share kind 5,
    // and 100 gives 0 just as 11 does, so a number far past the others still gets a kind, not -1.
    const std::pair<int, int> kinds[] = {{0, -1},  {1, 5},  {2, 5},  {3, 5},  {4, 5},
                                         {5, 7},   {6, 5},  {7, 6},  {8, 11}, {9, -1},
                                         {10, -1}, {11, 0}, {100, 0}};
    for (auto [mode, kind] : kinds) EXPECT_EQ(InteractionModes::ItemKind(mode), kind) << mode;

    {
        ModeFixture fixture({kLayerShape, kLayerRoute});
        EXPECT_FALSE(InteractionModes::IsAllowed(InteractionMode::POIStamping))
                << "POI stamping without a symbol layer";
        EXPECT_TRUE(InteractionModes::IsAllowed(InteractionMode::ShapeDrawing));
        EXPECT_TRUE(InteractionModes::IsAllowed(InteractionMode::GraphDrawing));
        EXPECT_TRUE(InteractionModes::IsAllowed(InteractionMode::Link));
        EXPECT_TRUE(InteractionModes::IsAllowed(100));
        // Toggling a mode that is not allowed must leave the document in Navigation.
        InteractionModes::Toggle(InteractionMode::POIStamping);
        EXPECT_EQ(document.CurrentMode(), InteractionMode::Navigation);
        // Without a current stage shape drawing is refused, although it was allowed a moment ago,
        // while Navigation needs no stage.
        fixture.project->selection.currentStage = nullptr;
        EXPECT_FALSE(InteractionModes::IsAllowed(InteractionMode::ShapeDrawing));
        EXPECT_TRUE(InteractionModes::IsAllowed(InteractionMode::Navigation));
    }
    {
        // Link mode leaves the current layer and the selection alone.
        ModeFixture fixture({kLayerSymbol, kLayerShape});
        InteractionModes::Toggle(InteractionMode::Link);
        EXPECT_EQ(fixture.project->selection.currentLayer, fixture.layer);
        EXPECT_EQ(fixture.project->selection.kindFilter, -1);
    }
    {
        // Of two shape layers at the same distance, the earlier one wins.
        ModeFixture fixture({kLayerShape, kLayerRoute, kLayerSymbol, kLayerRoute, kLayerShape});
        // The current layer is index 2, a symbol layer. The shape layers at 0 and 4 are both two
        // steps away, and the nearer route layers at 1 and 3 are of the wrong kind, so the tie
        // goes to index 0.
        fixture.project->selection.currentLayer = fixture.stage->layers[2];
        InteractionModes::Toggle(InteractionMode::ShapeDrawing);
        EXPECT_EQ(fixture.project->selection.currentLayer, fixture.stage->layers[0]);
    }
}

TEST(InteractionModes, PlanEditCategoryAndTargets) {
    DocumentContext& document = DocumentContext::Instance();
    ModeFixture fixture({kLayerGeneral});
    auto* shape = fixture.AddItem<GeometryItem>("shape");
    auto* poi = fixture.AddItem<POIItem>("poi");
    Selection& selection = fixture.project->selection;
    EXPECT_EQ(InteractionModes::PlanEditCategory(fixture.stage), 0)
            << "empty selection, navigation";
    // Set before Assign, so that the shape and the POI can be selected together. The count is
    // asserted because a selection that kept one of them would no longer test mixed kinds.
    selection.allowMixedKinds = true;
    Identifiable* both[] = {shape, poi};
    selection.Assign(both, 2);
    ASSERT_EQ(selection.Count(), 2u);
    EXPECT_EQ(InteractionModes::PlanEditCategory(fixture.stage), 0) << "mixed kinds";
    // The mixed selection is unchanged, so the mode alone turns category 0 into 1.
    document.SetCurrentMode(InteractionMode::ShapeEditing);
    EXPECT_EQ(InteractionModes::PlanEditCategory(fixture.stage), 1);
    document.SetCurrentMode(InteractionMode::ShapeStamping);
    EXPECT_EQ(InteractionModes::PlanEditCategory(fixture.stage), 0)
            << "stamping is not shape editing";
    document.SetCurrentMode(InteractionMode::Navigation);
    // Back in Navigation the selection decides again: a single POI gives category 2.
    Identifiable* one[] = {poi};
    selection.Assign(one, 1);
    EXPECT_EQ(InteractionModes::PlanEditCategory(fixture.stage), 2);

    // Cleared so that the bits read below come from the next call.
    fixture.stage->pending = 0;
    // With -1 the target follows the planned category. The selected POI gives 2, so the layer
    // lands in slot 1, one below the category, and of the three layer bits just the POI one is
    // set.
    SetPlanEditTarget(fixture.stage, fixture.layer, -1);
    EXPECT_EQ(fixture.stage->workingLayers[1], fixture.layer);
    EXPECT_EQ(fixture.stage->pending & (Stage::kPendingShapesLayer | Stage::kPendingPOIsLayer |
                                        Stage::kPendingRouteGraphLayer),
              Stage::kPendingPOIsLayer);
    // An explicit category 3 fills slot 2, whatever is selected. The POI bit was not cleared in
    // between, so only the route graph bit is tested.
    SetPlanEditTarget(fixture.stage, fixture.layer, 3);
    EXPECT_EQ(fixture.stage->workingLayers[2], fixture.layer);
    EXPECT_TRUE(fixture.stage->pending & Stage::kPendingRouteGraphLayer);
    fixture.stage->pending = 0;
    SetPlanEditTarget(fixture.stage, nullptr, 4);
    EXPECT_EQ(fixture.stage->pending, 0u);
    selection.ClearAll();
}

// Each GetFlag call passes the opposite of the value it expects, so a getter that merely handed
// its second argument back would fail.
TEST(InteractionModes, FlagTogglesWriteTheDocumentsFlags) {
    DocumentContext& document = DocumentContext::Instance();
    SetShapeAsLines(false);
    ToggleShapeAsLines();
    EXPECT_TRUE(document.GetFlag(GlobalFlag::ShapeAsLines, false));
    SetShapeAsLines(false);
    EXPECT_FALSE(document.GetFlag(GlobalFlag::ShapeAsLines, true));
    SetLayerLock(true);
    EXPECT_TRUE(document.GetFlag(GlobalFlag::LayerLock, false));
    ToggleLayerLock();
    EXPECT_FALSE(document.GetFlag(GlobalFlag::LayerLock, true));
    SetStageLock(true);
    ToggleStageLock();
    EXPECT_FALSE(document.GetFlag(GlobalFlag::StageLock, true));
    SetMeasureHelper(false);
    ToggleMeasureHelper();
    EXPECT_TRUE(document.GetFlag(GlobalFlag::MeasureHelper, false));
    SetMeasureHelper(false);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
