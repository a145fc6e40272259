// Items made from assets: one at a time, for a whole selection in one history entry, into a
// chosen layer, at a drop point, and copies of model items.

#include "Studio/IntegrationUI/Document/AssetItemTestSupport.h"
#include "Studio/IntegrationUI/Command/CommandTestSupport.h"

#include "Tarn/Canvas/Figure.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"

#include <math/mat4.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using filament::math::mat4;

namespace {

/// A stage with a General layer (the fixture's), a Reference layer and an Object layer, and
/// asset files on disk for the kinds the loaders know.
class CreateItemFromAssetTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAssetItemTestLoaders();
        CommandManager::Get().Reset();
        reference = AddLayer("reference", kLayerReference);
        object = AddLayer("object", kLayerObject);
        f.project->selection.currentStage = f.stage;
    }
    void TearDown() override { CommandManager::Get().Reset(); }

    Layer* AddLayer(const std::string& name, std::int32_t type) {
        auto* layer = Project::CreateItem<Layer>(f.project, name);
        Layer::ApplyLayerType(layer, type);
        layer->stage = f.stage;
        layer->SetIndex(static_cast<std::int32_t>(f.stage->layers.size()));
        f.stage->layers.push_back(layer);
        layer->node()->setParent(f.stage->node());
        return layer;
    }
    Asset* AddAsset(const std::string& file, std::int32_t type, const std::string& text = "0") {
        auto* asset = Project::CreateItem<Asset>(f.project, file);
        asset->assetType = type;
        asset->SetPath(folder.write(file, text), true);
        f.project->assets.push_back(asset);
        return asset;
    }
    void SelectAssets(const std::vector<Asset*>& assets) {
        std::vector<Identifiable*> objects(assets.begin(), assets.end());
        f.project->selection.Assign(objects.data(), objects.size());
    }
    std::int32_t HistorySize() const { return CommandManager::Get().History().Size(); }

    TempFolder folder;
    ProjectFixture f;
    Layer* reference = nullptr;
    Layer* object = nullptr;
};

TEST_F(CreateItemFromAssetTest, EachAssetTypeMakesItsKindWhereTheLayerTakesIt) {
    struct Case {
        const char* file;
        std::int32_t type;
        std::string text;
        Layer* layer;
        const char* kind; // null: nothing is made
    };
    const Case cases[] = {
            {"plan.png", kAssetTexture, "64x32", reference, "ImageItem"},
            {"plan2.png", kAssetTexture, "64x32", object, nullptr},
            {"box.glb", kAssetModel, "box", object, "ModelItem"},
            {"box2.glb", kAssetModel, "box", reference, nullptr},
            {"cloud.pcd", kAssetPointCloud, "", reference, "PointCloudItem"},
            {"track.h5", kAssetStreetView, "", reference, nullptr},
            {"roads.shp", kAssetVectorMap, "", reference, "VectorMapItem"},
            {"track2.h5", kAssetStreetView, "", f.layer, "StreetViewItem"}, // a General layer
            {"song.mp3", kAssetAudio, "", f.layer, nullptr}, // no expansion makes one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Asset* asset = AddAsset(c.file, c.type, c.text);
        Layer* layer = c.layer;
        const std::size_t before = layer->items.size();
        Item* item = CreateItemFromAsset(asset, layer);
        CommandManager::Get().Flush();
        if (c.kind == nullptr) {
            EXPECT_EQ(item, nullptr);
            EXPECT_EQ(layer->items.size(), before);
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->typeFactory()->name(), c.kind);
        EXPECT_EQ(item->GetName(), c.file);
        EXPECT_EQ(item->GetParent(), layer);
        EXPECT_EQ(layer->items.back(), item);
        EXPECT_EQ(item->asItemAssetable()->assetReference.asset, asset);
    }
    // Only the items made went into the history, one entry each.
    EXPECT_EQ(HistorySize(), 5);
    // Built before the call returned: the image shows its texture at once.
    auto* image = reference->items.front()->asImageItem();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetImageNode(), nullptr);
    EXPECT_EQ(image->GetImageNode()->getParent(), image->node());
}

TEST_F(CreateItemFromAssetTest, ExportOfASelectionIsOneHistoryEntryThatOneUndoRemoves) {
    std::vector<Asset*> assets = {AddAsset("a.glb", kAssetModel), AddAsset("b.glb", kAssetModel),
                                  AddAsset("c.glb", kAssetModel),
                                  AddAsset("d.pcd", kAssetPointCloud)};
    // A General layer takes every type; the current layer's neighbours are chosen by type.
    f.project->selection.currentLayer = object;
    SelectAssets(assets);
    EXPECT_EQ(CountSelectedAssetKinds(f.project), 2u);
    EXPECT_TRUE(CanCreateItemsFromSelectedAssets(f.project));

    CreateItemsFromSelectedAssets(f.project);
    CommandManager::Get().Flush();
    EXPECT_EQ(HistorySize(), 1);
    ASSERT_EQ(object->items.size(), 3u);
    ASSERT_EQ(reference->items.size(), 1u);
    EXPECT_NE(reference->items[0]->asPointCloudItem(), nullptr);
    // The selection holds the new items (as far as its kind rule allows: all of them).
    EXPECT_EQ(f.project->selection.selected.size(), 4u);
    EXPECT_TRUE(f.project->selection.selected.contains(object->items[0]));
    EXPECT_TRUE(f.project->selection.selected.contains(reference->items[0]));

    Undo();
    EXPECT_TRUE(object->items.empty());
    EXPECT_TRUE(reference->items.empty());
    Redo();
    EXPECT_EQ(object->items.size(), 3u);
    EXPECT_EQ(reference->items.size(), 1u);
}

TEST_F(CreateItemFromAssetTest, CountsAndExportsToAChosenLayer) {
    // Two types with layers: "Export To" (exactly one) is off, "Export" on.
    Asset* texture = AddAsset("t.png", kAssetTexture, "8x8");
    Asset* model = AddAsset("m.glb", kAssetModel);
    SelectAssets({texture, model});
    EXPECT_EQ(CountSelectedAssetKinds(f.project), 2u);

    // A stage whose layers take none of the types: both operations are off.
    Layer::ApplyLayerType(f.layer, kLayerShape);
    Layer::ApplyLayerType(reference, kLayerShape);
    Layer::ApplyLayerType(object, kLayerShape);
    EXPECT_EQ(CountSelectedAssetKinds(f.project), 0u);
    EXPECT_FALSE(CanCreateItemsFromSelectedAssets(f.project));

    // Export to a layer that takes none: a batch with nothing in it, and the assets deselected.
    ExportSelectedAssetsToLayer(f.project, object);
    CommandManager::Get().Flush();
    EXPECT_TRUE(object->items.empty());
    EXPECT_TRUE(f.project->selection.selected.empty());
    const std::int32_t history = HistorySize();

    // Export to a layer that takes one of them: the texture only, whatever the kind filter.
    Layer::ApplyLayerType(reference, kLayerReference);
    f.project->selection.kindFilter = kItemTypePOI;
    SelectAssets({texture, model});
    ExportSelectedAssetsToLayer(f.project, reference);
    CommandManager::Get().Flush();
    ASSERT_EQ(reference->items.size(), 1u);
    EXPECT_NE(reference->items[0]->asImageItem(), nullptr);
    EXPECT_EQ(HistorySize(), history + 1);

    // Items rather than assets in the selection: nothing happens, no batch.
    Identifiable* item = reference->items[0];
    f.project->selection.Assign(&item, 1);
    CreateItemsFromSelectedAssets(f.project);
    CommandManager::Get().Flush();
    EXPECT_EQ(HistorySize(), history + 1);
    EXPECT_EQ(CountSelectedAssetKinds(f.project), 0u);
}

TEST_F(CreateItemFromAssetTest, DropsPlaceModelsAtTheDropPointButNotPointClouds) {
    AssetDrop drop;
    drop.layer = object;
    drop.position = double3(12.5, 3.0, -4.0);
    Item* model = CreateItemAtDrop(drop, AddAsset("m.glb", kAssetModel));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->transform()[3].xyz, double3(12.5, 0.0, -4.0));
    EXPECT_TRUE(f.project->selection.selected.contains(model));

    drop.layer = reference;
    Item* cloud = CreateItemAtDrop(drop, AddAsset("c.pcd", kAssetPointCloud));
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->transform()[3].xyz, double3(0.0));

    drop.layer = nullptr;
    EXPECT_EQ(CreateItemAtDrop(drop, AddAsset("n.glb", kAssetModel)), nullptr);
}

TEST_F(CreateItemFromAssetTest, ModelCopiesTakeNameTransformAndSettings) {
    Asset* asset = AddAsset("tower.glb", kAssetModel);
    auto* source = CreateItemFromAsset(asset, object)->asModelItem();
    ASSERT_NE(source, nullptr);
    source->setTransform(mat4::translation(double3(4.0, 1.0, 2.0)));
    source->autoRotate = 2;
    source->isShadowCaster = false;
    source->isInteractable = true;
    TypeFactoryBase* factory = source->typeFactory();

    struct Case {
        const char* sourceName;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"north", "copy", "copy"}, {"north", "", "north"}, {"", "", "tower.glb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        source->SetName(c.sourceName);
        auto* copy = static_cast<Item*>(factory->cloneItem(*source, nullptr, c.name));
        ASSERT_NE(copy, nullptr);
        ModelItem* model = copy->asModelItem();
        EXPECT_EQ(model->GetName(), c.expected);
        EXPECT_EQ(model->GetParent(), object);
        EXPECT_EQ(model->transform()[3].xyz, double3(4.0, 1.0, 2.0));
        EXPECT_EQ(model->autoRotate, 2);
        EXPECT_FALSE(model->isShadowCaster);
        EXPECT_TRUE(model->isShadowReceiver);
        EXPECT_TRUE(model->isInteractable);
        EXPECT_EQ(model->assetReference.asset, asset);
        EXPECT_TRUE(f.project->selection.selected.contains(model));
    }

    // A removed (hidden) asset cannot be copied from: nothing is made.
    const std::size_t before = object->items.size();
    asset->setHidden(true);
    EXPECT_EQ(factory->cloneItem(*source, nullptr, "again"), nullptr);
    EXPECT_EQ(object->items.size(), before);
}

} // namespace
