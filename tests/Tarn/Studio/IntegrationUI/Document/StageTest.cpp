/*
 * Tests how a stage picks, cycles and remembers its layers, passes elevation and clip range
 * changes down, names and locks itself, and finds its centre, and how an asset drop chooses a view
 * and a layer. StageFixture builds a project whose stage has layers of chosen types, and the tests
 * mostly compare results by layer index, with -1 for null. The locale config, the document context
 * and the engine context are shared between tests, so a test that changes the locale or a flag
 * puts it back. World transforms and centres of placed items are read after commitTransforms().
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <cmath>

#include <math/mat4.h>

#include "DocumentTestSupport.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// The fixture's stage with further layers of the given types appended after its first one.
struct StageFixture : ProjectFixture {
    // The base fixture makes the project, the stage and the first layer; the loop wires each
    // further layer by hand, so the item, its stage link, its index, the stage's list and the
    // scene node must all agree.
    StageFixture(std::int32_t firstType, std::vector<std::int32_t> moreTypes)
        : ProjectFixture(firstType) {
        layers.push_back(layer);
        for (std::int32_t type : moreTypes) {
            Layer* added = Project::CreateItem<Layer>(project, "layer");
            Layer::ApplyLayerType(added, type);
            added->stage = stage;
            // Set before the push, so the current size is the position the layer is about to take:
            // the first added layer gets index 1 when the stage already holds one.
            added->SetIndex(static_cast<std::int32_t>(stage->layers.size()));
            stage->layers.push_back(added);
            // Hangs the layer's node under the stage's, so that the layer's world transform
            // includes the stage's elevation.
            added->node()->setParent(stage->node());
            layers.push_back(added);
        }
    }
    // Gives -1 for null as well as for a layer outside the fixture, which lets the tables write
    // "no layer" as a plain number.
    int IndexOf(const Layer* found) const {
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (layers[i] == found) return static_cast<int>(i);
        }
        return -1;
    }
    void SetCurrent(int index) {
        project->selection.currentLayer = index < 0 ? nullptr : layers[index];
    }
    // Plain pointers in stage order as built. The list is a copy: clearing or changing
    // stage->layers later does not alter it.
    std::vector<Layer*> layers;
};

/// An item of no kind that counts the notices of its stage's clip range.
struct ClipRangeProbe : Item {
    void onStageClipRangeChanged() override { ++notices; }
    int notices = 0;
};

} // namespace

TEST(StageLayerChoice, NextAndPreviousWithAndWithoutWrap) {
    // 0 Symbol, 1 Shape, 2 Route, 3 Shape, 4 Symbol
    StageFixture f(kLayerSymbol, {kLayerShape, kLayerRoute, kLayerShape, kLayerSymbol});
    enum Dir { Next, Previous };
    // A scan starts beside the current layer. With none, Next starts at index 0 and Previous at
    // the last: Previous for geometry passes 4 (Symbol) and returns 3. With wrap, Next from 3
    // passes 4 and 0 and returns 1.
    const struct {
        std::int32_t kind;
        int current; // -1: no current layer
        Dir direction;
        bool wrap;
        int expected; // -1: null
    } cases[] = {
            {kItemTypeGeometry, -1, Next, false, 1},
            {kItemTypeGeometry, 1, Next, false, 3},
            {kItemTypeGeometry, 3, Next, false, -1},
            {kItemTypeGeometry, 3, Next, true, 1},
            {kItemTypeGeometry, -1, Previous, false, 3},
            {kItemTypeGeometry, 3, Previous, false, 1},
            {kItemTypeGeometry, 1, Previous, false, -1},
            {kItemTypeGeometry, 1, Previous, true, 3},
            {kItemTypePOI, 4, Next, true, 0},
            // The only qualifying layer is the current one: tested last, after the wrap.
            {kItemTypeGraphNode, 2, Next, false, -1},
            {kItemTypeGraphNode, 2, Next, true, 2},
            {kItemTypeGraphEdge, 2, Previous, true, 2},
            // Nothing qualifies: every layer is scanned once.
            {kItemTypeStreetView, -1, Next, true, -1},
            {kItemTypeStreetView, -1, Previous, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " current " << c.current
                     << (c.direction == Next ? " next" : " previous") << (c.wrap ? " wrap" : ""));
        f.SetCurrent(c.current);
        Layer* found = c.direction == Next
                               ? Stage::NextLayerForItemKind(f.stage, c.kind, c.wrap)
                               : Stage::PreviousLayerForItemKind(f.stage, c.kind, c.wrap);
        EXPECT_EQ(f.IndexOf(found), c.expected);
    }
}

TEST(StageLayerChoice, FindTakesTheCurrentLayerElseTheClosest) {
    // 0 Object, 1 Reference, 2 Object, 3 General
    StageFixture f(kLayerObject, {kLayerReference, kLayerObject, kLayerGeneral});
    // The current layer accepts models itself, so it is returned before distance matters.
    f.SetCurrent(2);
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetModel)), 2);
    // From the Reference layer, layers 0 and 2 are equally close: the first in order wins.
    f.SetCurrent(1);
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetModel)), 0);
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetTexture)), 1);
    // The current layer 1 does not take POIs, and neither do its neighbours 0 and 2, so the search
    // goes out to the General layer at distance 2.
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForItemKind(f.stage, kItemTypePOI)), 3);
    f.SetCurrent(-1); // counts as index 0
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetPointCloud)), 1);
    // No layer accepts an unknown asset type, so the result is null and not some default layer.
    EXPECT_EQ(Stage::FindLayerForAssetType(f.stage, kAssetUnknown), nullptr);

    // A kind filter the current layer does not pass: find still returns it, next skips it.
    f.project->selection.kindFilter = kItemTypePOI;
    f.SetCurrent(2);
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetModel)), 2);
    // Of the layers that accept a model, only the General one passes the POI filter. Next reaches
    // 3 directly from 2; Previous passes 1 and 0 and wraps round to 3.
    EXPECT_EQ(f.IndexOf(Stage::NextLayerForAssetType(f.stage, kAssetModel, true)), 3);
    EXPECT_EQ(f.IndexOf(Stage::PreviousLayerForAssetType(f.stage, kAssetModel, true)), 3);
    f.SetCurrent(1);
    // The exemption from the filter holds for the current layer alone. Layer 1 does not take
    // models, so the search moves on, and the filter rules out 0 and 2 although they are closer
    // than 3.
    EXPECT_EQ(f.IndexOf(Stage::FindLayerForAssetType(f.stage, kAssetModel)), 3);

    // The list form applies the kind filter too, which leaves the General layer alone in it.
    std::vector<Layer*>& accepting = Stage::LayersAcceptingAssetType(f.stage, kAssetModel);
    EXPECT_EQ(accepting, std::vector<Layer*>{f.layers[3]});
    // -1 switches the kind filter off, so both Object layers count again beside the General one.
    f.project->selection.kindFilter = -1;
    // Room for the fixture's four layers, so the call can't write past the end even if every layer
    // qualified.
    Layer* out[4];
    // Starts at a value the call can't produce here, so a count that was never written would show
    // up.
    std::size_t count = 99;
    Stage::LayersAcceptingAssetType(f.stage, kAssetModel, out, count);
    // Must stop the test on a mismatch: entries of out beyond count are uninitialised and may not
    // be read.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(out[0], f.layers[0]);
    EXPECT_EQ(out[1], f.layers[2]);
    EXPECT_EQ(out[2], f.layers[3]);
}

TEST(StageLayerChoice, SelectingFormsEmptyTheSelectionAndMoveTheCurrentLayer) {
    StageFixture f(kLayerShape, {kLayerSymbol, kLayerShape});
    Selection& selection = f.project->selection;
    selection.currentStage = f.stage;
    f.SetCurrent(0);
    // Puts one entry into the selection, so the later counts can tell whether a call emptied it.
    selection.Select(f.layers[1]);
    ASSERT_EQ(selection.Count(), 1u);

    // The Symbol layer at 1 is skipped and the current layer moves from 0 to 2. With false as last
    // argument the selection still counts one entry afterwards; the call below passes true and
    // leaves none.
    EXPECT_EQ(Stage::SelectNextLayerForItemKind(f.stage, kItemTypeGeometry, false), f.layers[2]);
    EXPECT_EQ(selection.currentLayer, f.layers[2]);
    EXPECT_EQ(selection.Count(), 1u);
    // Next with wrap comes back to the first Shape layer; this time the selection is emptied.
    EXPECT_EQ(Stage::SelectNextLayerForItemKind(f.stage, kItemTypeGeometry, true), f.layers[0]);
    EXPECT_EQ(selection.currentLayer, f.layers[0]);
    EXPECT_EQ(selection.Count(), 0u);
    // When no layer qualifies, the call returns null and leaves the current layer where it was
    // instead of clearing it.
    EXPECT_EQ(Stage::SelectLayerForItemKind(f.stage, kItemTypeStreetView, false), nullptr);
    EXPECT_EQ(selection.currentLayer, f.layers[0]);
}

TEST(StageLayerChoice, WorkingLayerCycleUsesEachCategorysOwnKind) {
    // 0 Symbol, 1 Shape, 2 Route, 3 Shape
    StageFixture f(kLayerSymbol, {kLayerShape, kLayerRoute, kLayerShape});
    Selection& selection = f.project->selection;
    // The current layer and the POI filter are there to mislead: a cycle that started from the
    // current layer 2 would give 3 in the first step, not 1.
    f.SetCurrent(2);
    selection.kindFilter = kItemTypePOI;

    // The order of the rows matters, because each step starts from the working layer its category
    // recorded before. The third row runs off the end and records null, so the backward step after
    // it starts from the end of the stage and finds 3, then 1.
    const struct {
        int category;
        int direction;
        int expected;
        std::uint32_t pendingBit;
    } steps[] = {
            {Stage::kCategoryShapes, Stage::kCycleForward, 1, 0x200},
            {Stage::kCategoryShapes, Stage::kCycleForward, 3, 0x200},
            {Stage::kCategoryShapes, Stage::kCycleForward, -1, 0x200}, // no wrap
            {Stage::kCategoryShapes, Stage::kCycleBackward, 3, 0x200},
            {Stage::kCategoryShapes, Stage::kCycleBackward, 1, 0x200},
            {Stage::kCategoryPOIs, Stage::kCycleForward, 0, 0x400},
            {Stage::kCategoryRouteGraph, Stage::kCycleBackward, 2, 0x800},
            {Stage::kCategoryShapes, 0, -1, 0x200}, // unknown direction records null
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << "category " << step.category << " direction " << step.direction);
        // Cleared for each step, so the exact comparison below shows that the cycle raised its own
        // category's bit and no other.
        f.stage->pending = 0;
        Layer* result = Stage::CycleWorkingLayer(f.stage, step.category, step.direction);
        EXPECT_EQ(f.IndexOf(result), step.expected);
        EXPECT_EQ(Stage::GetWorkingLayer(f.stage, step.category), result);
        // The bit is raised even when the result is null, as in the third and the last row:
        // recording "no working layer" is a change too.
        EXPECT_EQ(f.stage->pending, step.pendingBit);
        // The editor's current layer and filter are untouched.
        EXPECT_EQ(selection.currentLayer, f.layers[2]);
        EXPECT_EQ(selection.kindFilter, kItemTypePOI);
    }
    // Categories 0 and 4 lie outside the ones that have a working layer, and both calls answer
    // null.
    EXPECT_EQ(Stage::CycleWorkingLayer(f.stage, 0, Stage::kCycleForward), nullptr);
    EXPECT_EQ(Stage::GetWorkingLayer(f.stage, 4), nullptr);

    // Category -1 follows the editing context: the POI placing mode (7).
    f.stage->workingLayers[Stage::kCategoryPOIs - 1] = nullptr;
    // With the POI slot emptied just before, the backward cycle starts at the last layer and
    // passes 3, 2 and 1 before it reaches the Symbol layer at 0.
    DocumentContext::Instance().SetCurrentMode(InteractionMode::POIStamping);
    EXPECT_EQ(f.IndexOf(Stage::CycleWorkingLayer(f.stage, -1, Stage::kCycleBackward)), 0);
    // Navigation stands for none of the categories, so -1 resolves to nothing and the result is
    // null.
    DocumentContext::Instance().SetCurrentMode(InteractionMode::Navigation);
    EXPECT_EQ(Stage::CycleWorkingLayer(f.stage, -1, Stage::kCycleForward), nullptr);
}

TEST(StageLayerChoice, NoShapeLayerRecordsNullAsTheWorkingLayer) {
    StageFixture f(kLayerSymbol, {kLayerRoute});
    // Seeds the slot with a real layer, so the null found afterwards must have been written by the
    // cycle and was not there from the start.
    f.stage->workingLayers[0] = f.layers[1];
    EXPECT_EQ(Stage::CycleWorkingLayer(f.stage, Stage::kCategoryShapes, Stage::kCycleForward),
              nullptr);
    EXPECT_EQ(f.stage->workingLayers[0], nullptr);
    EXPECT_EQ(f.stage->pending & Stage::kPendingShapesLayer, Stage::kPendingShapesLayer);
}

TEST(StageLayerChoice, PreferredLayer) {
    {
        // Shape, Symbol, Route and nothing remembered: the middle one.
        StageFixture f(kLayerShape, {kLayerSymbol, kLayerRoute});
        EXPECT_EQ(Stage::PreferredLayer(f.stage), f.layers[1]);
        // A remembered layer of the stage wins; a removed one does not.
        f.stage->currentByKind.insert_or_assign(typeid(Layer), f.layers[2]);
        EXPECT_EQ(Stage::PreferredLayer(f.stage), f.layers[2]);
        // Hiding is what rules the remembered layer out here. Its entry in currentByKind stays,
        // yet the choice falls back to the middle layer at index 1.
        f.layers[2]->setHidden(true);
        EXPECT_EQ(Stage::PreferredLayer(f.stage), f.layers[1]);
    }
    {
        StageFixture f(kLayerShape, {kLayerSymbol, kLayerObject, kLayerObject});
        // Nothing is remembered, and of the four layers index 2 is returned: it is both 4 / 2 and
        // the first Object layer.
        EXPECT_EQ(Stage::PreferredLayer(f.stage), f.layers[2]);
    }
    StageFixture empty(kLayerShape, {});
    // Empties the stage's own list only. A stage without layers and a null stage both have to give
    // null.
    empty.stage->layers.clear();
    EXPECT_EQ(Stage::PreferredLayer(empty.stage), nullptr);
    EXPECT_EQ(Stage::PreferredLayer(nullptr), nullptr);
}

TEST(StageUpdate, ElevationMovesTheStageAndCountersReferenceAndArrowLayers) {
    // 0 Shape, 1 Reference, 2 Arrow
    StageFixture f(kLayerShape, {kLayerReference, kLayerArrow});
    // One probe in each layer; only those of the Reference and Arrow layers hear of the range.
    ClipRangeProbe probes[3];
    // The probes live on the stack and are put straight into the layers' lists, so they must be
    // taken out again before the fixture goes away.
    for (int i = 0; i < 3; ++i) f.layers[i]->items.push_back(&probes[i]);

    f.stage->elevation = 3.5f;
    // The new elevation takes effect through this bit: update() acts on it and clears it.
    f.stage->pending |= Stage::kPendingElevation;
    f.stage->update();
    EXPECT_EQ(f.stage->pending & Stage::kPendingElevation, 0u);
    // The world transforms checked below depend on the parent's new transform, so the pending
    // transforms are committed before they are read.
    EngineContext().commitTransforms();

    // Matrices are column-major, so [3][1] is the y part of the translation.
    EXPECT_DOUBLE_EQ(f.stage->transform()[3][1], 3.5);
    EXPECT_DOUBLE_EQ(f.layers[0]->transform()[3][1], 0.0);
    // Reference and Arrow layers get the negated elevation as their local height: 3.5 from the
    // stage plus -3.5 here gives a world height of 0. The Shape layer keeps 0 and rises with the
    // stage.
    EXPECT_DOUBLE_EQ(f.layers[1]->transform()[3][1], -3.5);
    EXPECT_DOUBLE_EQ(f.layers[2]->transform()[3][1], -3.5);
    EXPECT_DOUBLE_EQ(f.stage->worldTransform()[3][1], 3.5);
    EXPECT_DOUBLE_EQ(f.layers[0]->worldTransform()[3][1], 3.5);
    EXPECT_DOUBLE_EQ(f.layers[1]->worldTransform()[3][1], 0.0); // absolute height kept
    // One elevation change brings exactly one notice to the items of the layers that counter it,
    // and none to the Shape layer's item.
    EXPECT_EQ(probes[0].notices, 0);
    EXPECT_EQ(probes[1].notices, 1);
    EXPECT_EQ(probes[2].notices, 1);

    // The clip range alone reaches the same items.
    f.stage->pending |= Stage::kPendingClipRange;
    f.stage->update();
    EXPECT_EQ(probes[0].notices, 0);
    EXPECT_EQ(probes[1].notices, 2);
    EXPECT_EQ(probes[2].notices, 2);
    EXPECT_EQ(f.stage->pending, 0u);
    for (int i = 0; i < 3; ++i) f.layers[i]->items.pop_back(); // the probes are not the project's
}

TEST(StageDisplay, LabelOfThePrimaryLocaleThenNameThenId) {
    ProjectFixture f;
    Stage* stage = f.stage;
    // A full copy of the shared config, written back below so that later tests see the locale they
    // expect.
    const LocaleConfig saved = LocaleConfig::Current();
    LocaleConfig::Current().primary = 0;
    stage->label.texts[0] = "Ground\tFloor\nEast";
    stage->label.texts[1] = "1F";
    EXPECT_STREQ(stage->displayName(), "Ground\tFloor\nEast");
    // Tabs and line breaks turn into spaces only while this state bit is set; without it the text
    // came back unchanged above.
    stage->state |= Statable::kMultiLineLabel;
    EXPECT_STREQ(stage->displayName(), "Ground Floor East");
    LocaleConfig::Current().primary = 1;
    EXPECT_STREQ(stage->displayName(), "1F");
    LocaleConfig::Current().primary = 2; // no text in this locale
    EXPECT_STREQ(stage->displayName(), "stage");
    // With no text in the locale and no name either, the last resort is built from the id and the
    // type.
    stage->SetName("");
    EXPECT_EQ(std::string(stage->displayName()), "#" + std::to_string(stage->GetId()) + " (Stage)");
    LocaleConfig::Current() = saved;

    // A label longer than a scratch buffer is cut at 511 characters.
    stage->label.texts[saved.primary] = std::string(600, 'x') + "\n";
    // The multi-line bit is still set from above. 511 characters plus the terminating zero fill
    // 512 bytes, and the newline after the 600 x's falls into the part that is cut off.
    EXPECT_EQ(std::string(stage->displayName()), std::string(511, 'x'));
}

// The lock needs both conditions: the global flag is on, and the stage isn't the selection's
// current one. Making it current unlocks it while the flag stays set.
TEST(StageDisplay, LockedWhileTheFlagIsSetAndTheStageIsNotCurrent) {
    ProjectFixture f;
    DocumentContext& context = DocumentContext::Instance();
    EXPECT_FALSE(f.stage->isLocked());
    context.SetFlag(GlobalFlag::StageLock, true);
    EXPECT_TRUE(f.stage->isLocked());
    f.project->selection.currentStage = f.stage;
    EXPECT_FALSE(f.stage->isLocked());
    // The flag belongs to the shared context and would lock stages in later tests. The EXPECT
    // checks above don't leave the test on failure, so this line is reached.
    context.SetFlag(GlobalFlag::StageLock, false);
}

TEST(AssetDrop, TheViewUnderThePointerTakesIt) {
    StageFixture f(kLayerReference, {kLayerObject});
    f.project->selection.currentStage = f.stage;
    Asset* model = Project::CreateItem<Asset>(f.project, "model.glb");
    model->assetType = kAssetModel;
    // A perspective view looking north and down, and a top view straight down on (3, -4):
    // each meets the ground somewhere under any pointer, wherever the view lies.
    auto makeScreen = [](float left, float width, const filament::math::mat4& pose) {
        auto* screen = new Tarn::Screen(EngineContext(), nullptr);
        screen->setViewport(left, 0, width, 100);
        // The frustum is symmetric, so a pointer in the middle of the viewport looks straight
        // along the camera's axis, whatever the view's width.
        screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(pose);
        return screen;
    };
    using filament::math::double3;
    using filament::math::mat4;
    // The rotation applies first and the translation after it. A camera looks along its own -Z,
    // and a quarter turn of -90 degrees about X points that straight down from (3, 50, -4).
    const mat4 down =
            mat4::translation(double3(3, 50, -4)) * mat4::rotation(-M_PI / 2, double3(1, 0, 0));
    // The axis dips 0.4 radians from a height of 10, so it meets the ground 10 / tan(0.4), about
    // 23.7, ahead of z = 20, near z = -3.7.
    const mat4 slanted =
            mat4::translation(double3(0, 10, 20)) * mat4::rotation(-0.4, double3(1, 0, 0));
    // In the first two cases both views fill the same 100 pixels, so only which one is active can
    // decide. In the other two both are active, and the pointer's place decides.
    struct Case {
        const char* what;
        float perspectiveWidth; // from the left edge; the top view takes the rest, or all
        bool perspectiveShown, topShown;
        double pointerX; // the pointer: the middle of the view that is to take the drop
        bool top;
    } cases[] = {
            {"the top view alone (the perspective view hidden)", 100, false, true, 50, true},
            {"the perspective view alone", 100, true, false, 50, false},
            {"side by side, the pointer over the top view", 50, true, true, 75, true},
            {"side by side, the pointer over the perspective view", 50, true, true, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool split = c.perspectiveWidth < 100;
        Tarn::Screen* perspective = makeScreen(0, c.perspectiveWidth, slanted);
        // In a split the top view covers 50 to 100, so the pointer at 75 is its middle; otherwise
        // it covers 0 to 100 with its middle at 50.
        Tarn::Screen* top = makeScreen(split ? 50 : 0, split ? 50 : 100, down);
        perspective->setActive(c.perspectiveShown);
        top->setActive(c.topShown);
        // Views hold a pointer to the ground height, so this variable has to outlive the call.
        const double ground = 0.0;
        const AssetDropView views[] = {{perspective, AssetDropView::kAcceptsDrops, &ground},
                                       {top, AssetDropView::kAcceptsDrops, &ground}};
        AssetDrop drop;
        ComputeAssetDropPosition(model, views, c.pointerX, 50, drop);
        // The result points into the caller's array, so the addresses are compared, and the array
        // must live as long as the result is used.
        ASSERT_EQ(drop.view, &views[c.top ? 1 : 0]);
        if (c.top) { // straight under the top view's camera
            EXPECT_NEAR(drop.position.x, 3.0, 1e-3);
            EXPECT_NEAR(drop.position.z, -4.0, 1e-3);
        }
        perspective->destroy();
        top->destroy();
    }
}

TEST(AssetDrop, FirstViewThatTakesDropsAndSeesTheGround) {
    StageFixture f(kLayerReference, {kLayerObject});
    f.project->selection.currentStage = f.stage;
    Asset* model = Project::CreateItem<Asset>(f.project, "model.glb");
    model->assetType = kAssetModel;

    // Two screens looking straight down from 50 m above (3, 50, -4).
    auto makeScreen = [] {
        auto* screen = new Tarn::Screen(EngineContext(), nullptr);
        screen->setViewport(0, 0, 200, 100);
        // Twice as wide as high, like the 200 by 100 viewport, so the pointer at (100, 50) looks
        // straight down the axis.
        screen->getCamera()->setProjection(0, -0.2, 0.2, -0.1, 0.1, 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(
                filament::math::mat4::translation(filament::math::double3(3, 50, -4)) *
                filament::math::mat4::rotation(-M_PI / 2, filament::math::double3(1, 0, 0)));
        return screen;
    };
    Tarn::Screen* top = makeScreen();
    Tarn::Screen* other = makeScreen();
    const double ground = 2.5;
    // The first entry lacks the flag and is passed over, so the second takes the drop although the
    // third would accept it as well.
    const AssetDropView views[] = {
            {top, 0, &ground}, // takes no drops
            {other, AssetDropView::kAcceptsDrops, &ground},
            {top, AssetDropView::kAcceptsDrops, &ground}, // a third view is not looked at
    };

    AssetDrop drop;
    ComputeAssetDropPosition(model, views, 100, 50, drop);
    EXPECT_EQ(drop.view, &views[1]);
    // The drop also names the target layer: a model goes to the Object layer, not to the Reference
    // layer before it.
    EXPECT_EQ(drop.layer, f.layers[1]);
    // The ray runs straight down from (3, 50, -4) and stops at the reported ground of 2.5, so x
    // and z stay those of the camera.
    EXPECT_NEAR(drop.position.x, 3.0, 1e-4); // the viewport matrices are single precision
    EXPECT_NEAR(drop.position.y, 2.5, 1e-9);
    EXPECT_NEAR(drop.position.z, -4.0, 1e-4);

    // Without an elevation report no view takes it; without an asset nothing changes at all.
    const AssetDropView silent[] = {{other, AssetDropView::kAcceptsDrops, nullptr}};
    // The result still holds the earlier hit. A miss has to reset view and layer to null, or the
    // caller would act on the old target.
    ComputeAssetDropPosition(model, silent, 100, 50, drop);
    EXPECT_EQ(drop.view, nullptr);
    EXPECT_EQ(drop.layer, nullptr);
    // A marker value no drop here produces, so any write by the call with a null asset would be
    // seen.
    drop.position = filament::math::double3(7.0);
    ComputeAssetDropPosition(nullptr, views, 100, 50, drop);
    EXPECT_EQ(drop.position, filament::math::double3(7.0));
    top->destroy();
    other->destroy();
}

TEST(StageDisplay, EmptyGeometryAddsNothingToTheFraming) {
    // Shapes without a vertex (a project of empty geometry items) leave nothing to frame: the
    // stage cannot be focused, so the views keep a finite camera.
    StageFixture f(kLayerShape, {kLayerShape, kLayerShape});
    std::vector<GeometryItem*> empties;
    for (Layer* layer : f.layers) {
        for (int i = 0; i < 3; ++i) {
            auto* item = Project::CreateItem<GeometryItem>(f.project);
            // Setting the parent and adding to the layer's list are separate steps, and the test
            // does both.
            item->SetParent(layer);
            layer->items.push_back(item);
            empties.push_back(item);
        }
    }
    f.project->update();
    for (GeometryItem* item : empties) EXPECT_FALSE(item->canFocus());
    EXPECT_FALSE(f.layers[0]->canFocus());
    EXPECT_FALSE(f.stage->canFocus());
    // Having nothing to focus carries upwards: items, then layer, then stage, then root.
    EXPECT_FALSE(f.root->canFocus());

    // One square among them: the centre is the square's, finite.
    auto* square = Project::CreateItem<GeometryItem>(f.project);
    square->SetParent(f.layers[1]);
    f.layers[1]->items.push_back(square);
    // A reference to the item's own data, so the vertices and the segment below are written in
    // place.
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*square);
    data.vertices = {{4, 0, -2}, {6, 0, -2}, {6, 0, -4}, {4, 0, -4}};
    Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
    // Writing to the data directly doesn't mark the shape, so the flag is set by hand before
    // update() is called.
    square->GetPlanShape()->flags |= Tarn::Plan::Object::Changed;
    square->GetPlanShape()->update();
    EXPECT_TRUE(square->canFocus());
    EXPECT_TRUE(f.stage->canFocus());
    const filament::math::double3 centre = f.stage->worldCenter();
    EXPECT_TRUE(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z));
    // The corners span x from 4 to 6 and z from -2 to -4, giving 5 and -3. Counting any of the
    // nine empty items as a point at the origin would pull the centre away from these.
    EXPECT_DOUBLE_EQ(centre.x, 5.0);
    EXPECT_DOUBLE_EQ(centre.z, -3.0);
}

TEST(StageDisplay, CentresAreMeansOverWhatCanBeFocused) {
    StageFixture f(kLayerGeneral, {kLayerGeneral, kLayerGeneral});
    EXPECT_FALSE(f.stage->canFocus());
    EXPECT_FALSE(f.root->canFocus());
    // Adds an annotation at the given x; the position is set after the item has its parent.
    auto place = [&](Layer* layer, double x) {
        auto* item = Project::CreateItem<AnnotationItem>(f.project);
        item->SetParent(layer);
        layer->items.push_back(item);
        item->setPosition(filament::math::double3(x, 0, 0));
    };
    place(f.layers[0], 2.0);
    place(f.layers[0], 4.0); // layer 0 centre: 3
    place(f.layers[2], 9.0); // layer 2 centre: 9; layer 1 is empty and does not count
    EngineContext().commitTransforms();
    EXPECT_TRUE(f.stage->canFocus());
    // A mean of the layer centres, not of the items: (3 + 9) / 2 = 6, while the three items alone
    // would average 5, and counting the empty layer as 0 would give 4.
    EXPECT_DOUBLE_EQ(f.stage->worldCenter().x, 6.0);
    EXPECT_FLOAT_EQ(f.stage->worldCenterF().x, 6.0f);
    EXPECT_TRUE(f.root->canFocus());
    // The root holds a single stage, so its centre equals that stage's.
    EXPECT_DOUBLE_EQ(f.root->worldCenter().x, 6.0);
}
