#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <math/vec3.h>

#include "DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;


TEST(Selection, KindsMixOnlyWhenAllowed) {
    ProjectFixture f;
    Selection& s = f.project->selection;
    auto* a = f.AddItem<AnnotationItem>();
    auto* b = f.AddItem<AnnotationItem>();
    Layer* other = AddLayer(f, f.stage, kLayerGeneral);

    s.Add(a);
    s.Add(b);
    EXPECT_EQ(Selected(s), (std::vector<Identifiable*>{a, b}));
    s.Add(other); // another kind: refused
    EXPECT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.primary, b);

    // Re-adding a selected object calls no select but makes it primary.
    a->state &= ~Statable::kSelected;
    s.Add(a);
    EXPECT_EQ(s.primary, a);
    EXPECT_EQ(a->state & Statable::kSelected, 0u);

    s.allowMixedKinds = true;
    s.Add(other);
    EXPECT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.kindMask,
              AnnotationItemTypeFactory::Get()->typeBit() | LayerTypeFactory::Get()->typeBit());
    s.allowMixedKinds = false;

    // A list of mixed kinds added to an empty selection is taken whole; the mask, made of two
    // bits then, refuses every single addition afterwards.
    s.Reset();
    Identifiable* mixed[] = {a, other};
    s.AddMany(mixed, 2);
    EXPECT_EQ(s.Count(), 2u);
    s.Add(b);
    EXPECT_EQ(s.Count(), 2u);
}

TEST(Selection, RefreshHashesCountAndIdsInOrder) {
    ProjectFixture f;
    Selection& s = f.project->selection;
    s.Refresh();
    EXPECT_EQ(s.hash, 0u);
    auto* item = Project::CreateItem<AnnotationItem>(f.project, "a", 5);
    item->SetParent(f.layer);
    f.layer->items.push_back(item);
    s.Select(item);
    EXPECT_EQ(s.hash, 0x9E3779FFu); // 1 ^ (5 + 64 + 0 + 0x9E3779B9)
    EXPECT_EQ(s.selectedList, std::vector<Identifiable*>{item});

    // Two objects in the other order hash differently.
    auto* other = f.AddItem<AnnotationItem>();
    Identifiable* ab[] = {item, other};
    Identifiable* ba[] = {other, item};
    s.Assign(ab, 2);
    const std::uint32_t first = s.hash;
    s.Assign(ba, 2);
    EXPECT_NE(s.hash, first);

    // A primary that was removed (hidden) is dropped by the next refresh.
    s.primary = item;
    item->setHidden(true);
    s.Refresh();
    EXPECT_EQ(s.primary, nullptr);
}

TEST(Selection, SelectToggleAndRemove) {
    ProjectFixture f;
    Selection& s = f.project->selection;
    auto* a = f.AddItem<AnnotationItem>();
    auto* b = f.AddItem<AnnotationItem>();
    Layer* layer2 = AddLayer(f, f.stage, kLayerGeneral);

    s.Select(a);
    s.Toggle(b);
    EXPECT_EQ(Selected(s), (std::vector<Identifiable*>{a, b}));
    s.Toggle(a); // selected: removed
    EXPECT_EQ(Selected(s), std::vector<Identifiable*>{b});
    EXPECT_EQ(a->state & Statable::kSelected, 0u);
    EXPECT_EQ(s.primary, a);
    s.Toggle(layer2); // does not fit the kind: replaces the selection
    EXPECT_EQ(Selected(s), std::vector<Identifiable*>{layer2});

    Identifiable* notSelected[] = {a, b};
    s.Remove(notSelected, 2); // nothing selected among them: no change
    EXPECT_EQ(s.primary, layer2);
    Identifiable* both[] = {a, layer2};
    s.Remove(both, 2);
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_EQ(s.kindMask, 0u);

    b->setHidden(true);
    s.Select(b); // not visible: ignored
    EXPECT_EQ(s.Count(), 0u);
}

TEST(Selection, CopyConstructionAndAssignmentCopyDifferentFields) {
    ProjectFixture f;
    Selection& s = f.project->selection;
    auto* a = f.AddItem<AnnotationItem>();
    s.currentStage = f.stage;
    s.currentLayer = f.layer;
    s.kindFilter = 6;
    s.Select(a);
    s.CopyToClipboard();
    s.stageChanged = true;

    const Selection copy(s);
    EXPECT_EQ(copy.project, nullptr);
    EXPECT_EQ(copy.currentStage, f.stage);
    EXPECT_EQ(copy.currentLayer, f.layer);
    EXPECT_EQ(Selected(copy), std::vector<Identifiable*>{a});
    EXPECT_EQ(copy.hash, s.hash);
    EXPECT_EQ(copy.kindFilter, 6);
    EXPECT_TRUE(copy.clipboard.empty());
    EXPECT_TRUE(copy.selectedList.empty());
    EXPECT_FALSE(copy.stageChanged);

    Selection target(f.project);
    target = s;
    EXPECT_EQ(target.project, f.project);
    EXPECT_EQ(Selected(target), std::vector<Identifiable*>{a});
    EXPECT_EQ(target.kindMask, s.kindMask);
    EXPECT_TRUE(target.clipboard.empty());

    // The clipboard keeps what was copied when the selection changes afterwards.
    s.Reset();
    EXPECT_EQ(std::vector<Identifiable*>(s.clipboard.begin(), s.clipboard.end()),
              std::vector<Identifiable*>{a});
}

TEST(Selection, SyncMovesTheCurrentStageAndLayer) {
    ProjectFixture f;
    Selection& s = f.project->selection;
    f.project->pending |= Project::kPendingStructure;
    f.project->update(); // builds the flat stage list
    s.SyncCurrent();
    EXPECT_EQ(s.currentStage, f.stage);
    EXPECT_EQ(s.currentLayer, f.layer);
    EXPECT_TRUE(s.stageChanged);
    EXPECT_NE(f.stage->state & Statable::kCurrent, 0u);

    // A second stage with an item: selecting the item makes its layer and stage current.
    Stage* stage2 = Project::CreateItem<Stage>(f.project, "stage 2");
    stage2->stageGroup = f.root;
    f.root->children.push_back(stage2);
    f.root->pending |= StageGroup::kPendingRefresh;
    f.project->update();
    Layer* layer2 = AddLayer(f, stage2, kLayerGeneral);
    auto* item = AddTo<AnnotationItem>(layer2);
    s.Select(item);
    s.SyncCurrent();
    EXPECT_EQ(s.currentStage, stage2);
    EXPECT_EQ(s.currentLayer, layer2);
    EXPECT_EQ(s.currentStageIndex, 1);
    EXPECT_EQ(s.currentStageGroup, f.root);
    EXPECT_TRUE(s.selectionChanged && s.stageChanged && s.layerChanged);
    EXPECT_EQ(f.stage->state & Statable::kCurrent, 0u);
    EXPECT_EQ(f.layer->state & Statable::kCurrent, 0u);
    EXPECT_NE(stage2->state & Statable::kCurrent, 0u);
    EXPECT_NE(layer2->state & Statable::kCurrent, 0u);

    s.SyncCurrent(); // nothing changed since
    EXPECT_FALSE(s.selectionChanged || s.stageChanged || s.layerChanged);

    // Selecting the first stage: its remembered layer is gone, so its preferred one is taken.
    s.Select(f.stage);
    s.SyncCurrent();
    EXPECT_EQ(s.currentStage, f.stage);
    EXPECT_EQ(s.currentLayer, f.layer);

    // The current stage removed (as the remove command does) and the selection empty: the
    // stage now at the remembered index 0 becomes current, with its preferred layer.
    s.Reset();
    f.root->children.erase(f.root->children.begin());
    f.stage->setHidden(true);
    f.root->pending |= StageGroup::kPendingRefresh;
    f.project->update();
    s.SyncCurrent();
    EXPECT_EQ(s.currentStage, stage2);
    EXPECT_EQ(s.currentLayer, layer2);
    EXPECT_EQ(s.currentStageIndex, 0);
}

TEST(Selection, PasteCopiesWhatTheCurrentLayerTakes) {
    ProjectFixture f(kLayerGeneral);
    Selection& s = f.project->selection;
    auto* p1 = f.AddItem<POIItem>();
    auto* p2 = f.AddItem<POIItem>();
    auto* shape = f.AddItem<GeometryItem>();
    p1->setPosition(double3(1, 2, 3));
    p2->setPosition(double3(-4, 5, 6));
    s.allowMixedKinds = true;
    Identifiable* all[] = {p1, shape, p2};
    s.AddMany(all, 3);
    s.allowMixedKinds = false;
    s.CopyToClipboard();

    Layer* symbols = AddLayer(f, f.stage, kLayerSymbol);
    s.currentLayer = symbols;
    std::srand(7);
    for (int round = 0; round < 20; ++round) {
        s.Paste(true);
        ASSERT_EQ(s.Count(), 2u);
        auto* c1 = s.selectedList[0]->asPOIItem();
        auto* c2 = s.selectedList[1]->asPOIItem();
        ASSERT_TRUE(c1 != nullptr && c2 != nullptr);
        EXPECT_EQ(c1->GetParent(), symbols);
        const double3 d1 = c1->worldPosition() - double3(1, 2, 3);
        const double3 d2 = c2->worldPosition() - double3(-4, 5, 6);
        EXPECT_NEAR(d1.x, d2.x, 1e-9); // one offset for every copy
        EXPECT_NEAR(d1.z, d2.z, 1e-9);
        EXPECT_EQ(d1.y, 0.0); // never a change of height
        EXPECT_LE(std::abs(d1.x), 1.0 + 1e-6);
        EXPECT_LE(std::abs(d1.z), 1.0 + 1e-6);
    }
    // Without the random offset the copies sit on the originals.
    s.Paste(false);
    ASSERT_EQ(s.Count(), 2u);
    EXPECT_EQ(s.selectedList[0]->asItem()->worldPosition(), double3(1, 2, 3));

    // A Route layer takes none of them; no current layer takes nothing: the selection empties.
    s.currentLayer = AddLayer(f, f.stage, kLayerRoute);
    s.Paste(true);
    EXPECT_EQ(s.Count(), 0u);
    s.Select(p1);
    s.currentLayer = nullptr;
    s.Paste(false);
    EXPECT_EQ(s.Count(), 0u);

    // Graph nodes have no copy.
    Layer* route = AddLayer(f, f.stage, kLayerRoute);
    auto* node = AddTo<GraphNodeItem>(route);
    s.Select(node);
    s.CopyToClipboard();
    s.currentLayer = route;
    s.Paste(false);
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_EQ(route->items.size(), 1u);
}

TEST(Selection, StagePlanItemsMixKindsOfShapeSymbolAndRouteLayers) {
    ProjectFixture f(kLayerShape);
    Selection& s = f.project->selection;
    auto* shape = f.AddItem<GeometryItem>();
    Layer* objects = AddLayer(f, f.stage, kLayerGeneral);
    AddTo<AnnotationItem>(objects);
    Layer* route = AddLayer(f, f.stage, kLayerRoute);
    auto* node = AddTo<GraphNodeItem>(route);
    Layer* symbols = AddLayer(f, f.stage, kLayerSymbol);
    auto* poi = AddTo<POIItem>(symbols);
    s.SelectStagePlanItems(f.stage);
    EXPECT_EQ(Selected(s), (std::vector<Identifiable*>{shape, node, poi}));
    EXPECT_FALSE(s.allowMixedKinds);
}
