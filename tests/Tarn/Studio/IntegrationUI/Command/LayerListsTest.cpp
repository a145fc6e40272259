// Layer lists and current-layer navigation under the editor's mode kind.

#include <gtest/gtest.h>

#include <vector>

#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/LayerLists.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;

namespace {

// A stage with layers [Shape, Route, Shape] numbered 0, 1, 2, and a geometry item (not in any
// layer) to ask with.
struct LayerStage : ProjectFixture {
    // ProjectFixture supplies the stage and its first Shape layer; the two others are joined by
    // hand, with both the back pointer and the list entry. Position indexes are set for all three,
    // because the nearest-layer search measures with them.
    LayerStage() : ProjectFixture(kLayerShape) {
        route = Project::CreateItem<Layer>(project, "route");
        route->layerType = kLayerRoute;
        shape2 = Project::CreateItem<Layer>(project, "shape2");
        shape2->layerType = kLayerShape;
        for (Layer* added : {route, shape2}) {
            added->stage = stage;
            stage->layers.push_back(added);
        }
        for (std::size_t i = 0; i < stage->layers.size(); ++i) {
            stage->layers[i]->SetIndex(static_cast<std::int32_t>(i));
        }
        geometry = Project::CreateItem<GeometryItem>(project, "g");
        state().currentStage = stage;
    }
    Selection& state() { return project->selection; }

    Layer* route = nullptr;
    Layer* shape2 = nullptr;
    GeometryItem* geometry = nullptr;
};

} // namespace

TEST(LayerLists, StepsToTheNextFittingLayerWithAndWithoutWrap) {
    LayerStage s;
    Layer* const shape0 = s.layer;
    s.state().currentLayer = shape0;
    // Route is passed over, since it takes no geometry.
    EXPECT_EQ(FindNextAcceptingLayer(s.stage, s.geometry, false), s.shape2);
    s.state().currentLayer = s.shape2;
    EXPECT_EQ(FindNextAcceptingLayer(s.stage, s.geometry, false), nullptr);
    EXPECT_EQ(FindNextAcceptingLayer(s.stage, s.geometry, true), shape0);
    // Going back from 2 passes Route and reaches 0 before any wrap is needed.
    EXPECT_EQ(FindPreviousAcceptingLayer(s.stage, s.geometry, true), shape0);

    // Without a current layer: forward starts at the first layer, backward at the last.
    s.state().currentLayer = nullptr;
    EXPECT_EQ(FindNextAcceptingLayer(s.stage, nullptr, false), shape0);
    EXPECT_EQ(FindPreviousAcceptingLayer(s.stage, nullptr, false), s.shape2);

    // Mode kind "graph node": only the Route layer fits, from either side.
    s.state().kindFilter = kItemTypeGraphNode;
    s.state().currentLayer = shape0;
    EXPECT_EQ(SelectNextLayer(s.stage, nullptr, false), s.route);
    // With Route current already, a further step answers Route again instead of null.
    EXPECT_EQ(SelectNextLayer(s.stage, nullptr, false), s.route);
    EXPECT_EQ(SelectPreviousLayer(s.stage, nullptr, false), s.route);
    EXPECT_EQ(s.state().currentLayer, s.route);

    // No layer fits: nothing found, the current layer stays.
    EXPECT_EQ(SelectNextLayer(s.stage, s.geometry, false), nullptr);
    // The Shape layers take the item but do not fit the mode; Route fits the mode but does not
    // take the item.
    EXPECT_EQ(FindNearestAcceptingLayer(s.stage, s.geometry), nullptr);
    EXPECT_EQ(s.state().currentLayer, s.route);
}

TEST(LayerLists, NearestUsesPositionIndexesAndTheCurrentLayerFirst) {
    LayerStage s;
    s.state().currentLayer = s.route;
    EXPECT_EQ(FindNearestAcceptingLayer(s.stage, nullptr), s.route);    // no item: as it is
    // Layers 0 and 2 both lie one step from Route at 1.
    EXPECT_EQ(FindNearestAcceptingLayer(s.stage, s.geometry), s.layer); // tie: the earlier
    // Position indexes, not list places, measure the distance.
    s.layer->SetIndex(5);
    // The first layer is now 4 away (5 against 1) and the last still 1, though both stand next to
    // Route in the list.
    EXPECT_EQ(FindNearestAcceptingLayer(s.stage, s.geometry), s.shape2);
    // Choose, unlike Find, also makes the result the current layer.
    EXPECT_EQ(ChooseNearestAcceptingLayer(s.stage, s.geometry, false), s.shape2);
    EXPECT_EQ(s.state().currentLayer, s.shape2);
}

TEST(LayerLists, CollectedListsRotateThroughSixteenScratchLists) {
    LayerStage s;
    std::vector<Layer*>& first = CollectLayersAcceptingKind(s.stage, kItemTypeGeometry);
    EXPECT_EQ(first, (std::vector<Layer*>{s.layer, s.shape2}));
    std::vector<Layer*>* previous = &first;
    // The first call used one list and these fifteen use others, so a returned reference keeps its
    // content for fifteen further calls.
    for (int call = 2; call <= 16; ++call) {
        std::vector<Layer*>& list = CollectLayersAcceptingItem(s.stage, nullptr);
        EXPECT_NE(&list, &first);
        previous = &list;
    }
    // With no item and no mode kind nothing is excluded, so all three layers are listed.
    EXPECT_EQ(previous->size(), 3u);
    // Call seventeen comes round to the first list and overwrites it, so the old reference now
    // shows Route alone.
    EXPECT_EQ(&CollectLayersAcceptingKind(s.stage, kItemTypeGraphEdge), &first);
    EXPECT_EQ(first, (std::vector<Layer*>{s.route}));

    Layer* out[3] = {};
    // A start value that is no possible result shows that the count is set, not added to.
    std::size_t count = 99;
    s.state().kindFilter = kItemTypeGeometry;
    CollectLayersAcceptingItemInto(s.stage, nullptr, out, count);
    EXPECT_EQ(count, 2u);
    // The mode kind applies on top of the asked kind: Route takes graph nodes but does not fit the
    // geometry mode, and the Shape layers fit the mode but take no graph nodes.
    CollectLayersAcceptingKindInto(s.stage, kItemTypeGraphNode, out, count);
    EXPECT_EQ(count, 0u);
}

TEST(LayerLists, ModeKindMovesTheCurrentLayerOnlyWhenItMust) {
    LayerStage s;
    s.state().currentLayer = s.shape2;
    s.state().selected.insert(s.geometry);

    EXPECT_TRUE(s.state().SetModeKind(kItemTypeGeometry)); // the current layer takes it
    EXPECT_EQ(s.state().selected.size(), 1u);
    EXPECT_EQ(s.state().currentLayer, s.shape2);
    EXPECT_TRUE(s.state().LayerFitsMode(s.layer));
    EXPECT_FALSE(s.state().LayerFitsMode(s.route));

    // Route has to take over because a Shape layer takes no graph nodes; the selection is dropped
    // with the change.
    EXPECT_TRUE(s.state().SetModeKind(kItemTypeGraphNode));
    EXPECT_TRUE(s.state().selected.empty());
    EXPECT_EQ(s.state().currentLayer, s.route);
    EXPECT_TRUE(s.state().StageHasLayerForMode(s.stage));

    EXPECT_FALSE(s.state().SetModeKind(kItemTypeStreetView)); // no Arrow layer
    EXPECT_FALSE(s.state().StageHasLayerForMode(s.stage));
    // -1 lifts the restriction, and then even a null stage counts as having a layer.
    EXPECT_TRUE(s.state().SetModeKind(-1));
    EXPECT_TRUE(s.state().StageHasLayerForMode(nullptr));

    EXPECT_TRUE(Layer::AcceptsItemOf(s.route, nullptr));
    EXPECT_FALSE(Layer::AcceptsItemOf(s.route, s.geometry));
}

TEST(LayerLists, CurrentStageShortcutsClearTheSelection) {
    LayerStage s;
    // The shortcuts take no stage and go by the context's current project, so that has to be set
    // first.
    DocumentContext::Instance().SetCurrentProject(s.project);
    s.state().currentLayer = s.layer;
    s.state().selected.insert(s.geometry);
    EXPECT_EQ(SelectNextLayerInCurrentStage(), s.route);
    EXPECT_TRUE(s.state().selected.empty());
    EXPECT_EQ(SelectPreviousLayerInCurrentStage(), s.layer);
    // The fixture is destroyed at the end of the test, so the shared context must let go of its
    // project.
    DocumentContext::Instance().SetCurrentProject(nullptr);
}
