// The items that show assets: loading and sharing, rebuilds after a file change, display
// settings, and the axis and box helpers they use.

#include "Studio/IntegrationUI/Document/AssetItemTestSupport.h"
#include "Core/LogCapture.h"

#include "Tarn/Canvas/Figure.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Core/TransformBox.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/AxisConvention.h"
#include "Tarn/Studio/IntegrationUI/Document/ImageItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/PointCloudItem.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/StreetView/StreetView.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/VectorMapItem.h"
#include "Tarn/Format/ShapeFileNode.h"

#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Tarn::Studio::IntegrationUI {
namespace {

using namespace filament::math;

class AssetItemsTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::RegisterAssetItemTestLoaders(); }

    Asset* AddAsset(const std::string& file, const std::string& text, std::int32_t type) {
        auto* asset = Project::CreateItem<Asset>(f.project, file);
        asset->assetType = type;
        asset->SetPath(folder.write(file, text), true);
        f.project->assets.push_back(asset);
        return asset;
    }
    template <class T> T* AddShowing(Asset* asset) {
        T* item = f.AddItem<T>(asset->GetName());
        item->node()->setParent(f.layer->node());
        item->assetReference.Set(asset);
        return item;
    }
    /// A few frames of the project's update.
    void Frames(int count = 3) {
        for (int i = 0; i < count; ++i) f.project->update();
    }
    /// Frames until `done` holds (an HDF5 file is looked at in a child process first, while the
    /// frames go on), for at most about ten seconds; whether it came to hold.
    template <typename Done> bool FramesUntil(Done done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            f.project->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    Testing::TempFolder folder;
    Testing::ProjectFixture f;
};

TEST_F(AssetItemsTest, TwoModelItemsShareOneLoadAndBothRebuildWhenTheFileChanges) {
    Asset* asset = AddAsset("box.glb", "first", kAssetModel);
    auto* a = AddShowing<ModelItem>(asset);
    auto* b = AddShowing<ModelItem>(asset);
    const int before = Testing::Loads().models;
    Frames();
    EXPECT_EQ(Testing::Loads().models, before + 1);
    ASSERT_NE(asset->resource, nullptr);
    ASSERT_NE(a->GetModel(), nullptr);
    ASSERT_NE(b->GetModel(), nullptr);
    EXPECT_NE(a->GetModel(), b->GetModel());
    EXPECT_EQ(a->GetShownResource(), asset->resource);
    EXPECT_EQ(b->GetShownResource(), asset->resource);
    EXPECT_EQ(a->GetModel()->getParent(), a->node());
    EXPECT_EQ(a->localBounds().halfExtent, a->GetModel()->getLocalBounds().halfExtent);

    // New content on disk: the checksum changes, the resource is released and loaded again,
    // and both items show the new one.
    folder.write("box.glb", "second");
    asset->GetChecksum();
    Frames(4);
    EXPECT_EQ(Testing::Loads().models, before + 2);
    ASSERT_NE(asset->resource, nullptr);
    ASSERT_NE(a->GetModel(), nullptr);
    ASSERT_NE(b->GetModel(), nullptr);
    EXPECT_EQ(a->GetShownResource(), asset->resource);
    EXPECT_EQ(b->GetShownResource(), asset->resource);
}

// glTF files read by the engine's own loader: the quad of the loader tests (2 x 2 in x and y),
// its node moved to `at`, its picture named `picture` (beside the file or not).
class GltfItemsTest : public AssetItemsTest {
protected:
    void SetUp() override {
        AssetItemsTest::SetUp();
        Tarn::Context& context = Testing::EngineContext();
        context.getResourceRegistry()->registerLoader<Tarn::LoaderGLTF>({"gltf"}, context);
        const std::string data = std::string(TESSARY_TEST_DATA_DIR) + "/resources/";
        std::filesystem::copy_file(data + "textured_quad.bin", folder.path / "textured_quad.bin");
        std::filesystem::copy_file(data + "red_green.png", folder.path / "red_green.png");
        std::ifstream in(data + "textured_quad.gltf", std::ios::binary);
        quad = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Asset* AddQuad(const std::string& file, double3 at, const std::string& picture) {
        std::string text = quad;
        text.replace(text.find("\"red_green.png\""), 15, "\"" + picture + "\"");
        const std::string node = "\"mesh\": 0";
        text.replace(text.find(node), node.size(),
                     node + ", \"translation\": [" + std::to_string(at.x) + ", " +
                             std::to_string(at.y) + ", " + std::to_string(at.z) + "]");
        return AddAsset(file, text, kAssetModel);
    }
    std::string quad;
};

// A model whose picture cannot be read shows, untextured, in every item of it: the editor died
// on the second copy of such a model (and so on every open of a project holding it).
TEST_F(GltfItemsTest, ModelItemsOfAModelWhosePictureIsMissingShowIt) {
    Asset* asset = AddQuad("house.gltf", double3(0.0), "house_walls.png");
    auto* first = AddShowing<ModelItem>(asset);
    auto* second = AddShowing<ModelItem>(asset);
    Frames();
    ASSERT_NE(asset->resource, nullptr);
    for (ModelItem* item : {first, second}) {
        ASSERT_NE(item->GetModel(), nullptr);
        EXPECT_EQ(item->GetModel()->getContentCount(), 1u);
        EXPECT_EQ(item->localBounds().halfExtent, double3(1.0, 1.0, 0.0));
    }
}

// What a drop shows lands at the pointer: a model whose geometry lies away from its own origin
// is set off by its box (it landed with its handles at the pointer and the model out of view).
TEST_F(GltfItemsTest, ADroppedModelLandsWithItsBoxOverThePointer) {
    const struct {
        const char* file;
        double3 at;       // where the quad lies in its file
        double3 position; // where its item goes for a drop at (5, 0, 7)
    } cases[] = {
            {"centred.gltf", {0, 0, 0}, {5, 0, 7}},
            {"away.gltf", {12, 0, -12}, {-7, 0, 19}},    // its height kept: it reaches the ground
            {"above.gltf", {12, 12, 12}, {-7, -11, -5}}, // brought down onto the plane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AssetDrop drop;
        drop.layer = f.layer;
        drop.position = double3(5.0, 2.0, 7.0);
        Item* item = CreateItemAtDrop(drop, AddQuad(c.file, c.at, "red_green.png"));
        ASSERT_NE(item, nullptr);
        const double3 position = item->transform()[3].xyz;
        EXPECT_NEAR(position.x, c.position.x, 1e-4);
        EXPECT_NEAR(position.y, c.position.y, 1e-4);
        EXPECT_NEAR(position.z, c.position.z, 1e-4);
        // The box in the world: over the pointer, on or above the plane.
        const Box box = item->asModelItem()->localBounds();
        EXPECT_NEAR(position.x + box.center.x, 5.0, 1e-4);
        EXPECT_NEAR(position.z + box.center.z, 7.0, 1e-4);
        EXPECT_GE(position.y + box.center.y - box.halfExtent.y, -1.0 - 1e-4);
    }
    EXPECT_EQ(DropOffsetOfModel(Box{}), double3(0.0));
}

TEST_F(AssetItemsTest, ShadowSwitchesReachEveryRenderableOfTheModel) {
    auto* item = AddShowing<ModelItem>(AddAsset("box.glb", "box", kAssetModel));
    Frames();
    ASSERT_NE(item->GetModel(), nullptr);
    item->isShadowReceiver = false;
    item->pending |= ModelItem::kPendingReceiveShadows;
    Frames(1);
    filament::RenderableManager& rm = Testing::EngineContext().getEngine()->getRenderableManager();
    const utils::Entity* renderables = item->GetModel()->getContent();
    ASSERT_GT(item->GetModel()->getContentCount(), 0u);
    for (std::size_t i = 0; i < item->GetModel()->getContentCount(); ++i) {
        const auto instance = rm.getInstance(renderables[i]);
        ASSERT_TRUE(instance.isValid());
        EXPECT_TRUE(rm.isShadowCaster(instance));
        EXPECT_FALSE(rm.isShadowReceiver(instance));
    }
}

TEST_F(AssetItemsTest, AFailedLoadIsRetriedOnceTheFileChanges) {
    Asset* asset = AddAsset("broken.glb", "bad bytes", kAssetModel);
    auto* item = AddShowing<ModelItem>(asset);
    const int failed = Testing::Loads().failed;
    Frames();
    EXPECT_EQ(Testing::Loads().failed, failed + 1); // tried once, not every frame
    EXPECT_EQ(item->GetModel(), nullptr);
    EXPECT_NE(asset->GetState() & Statable::kAssetLoadFailed, 0u);

    folder.write("broken.glb", "a model at last");
    asset->GetChecksum();
    EXPECT_EQ(asset->GetState() & Statable::kAssetLoadFailed, 0u);
    Frames();
    EXPECT_NE(item->GetModel(), nullptr);
}

// Models of Assimp's formats import in a process of their own while the frames go on: the item
// shows nothing meanwhile, then the model; a damaged one ends empty, its reason logged once.
TEST_F(AssetItemsTest, AssimpModelsImportInTheBackgroundWhileTheFramesGoOn) {
    Tarn::Context& context = Testing::EngineContext();
    context.getResourceRegistry()->registerLoader<Tarn::LoaderAssimp>({"obj", "dae"}, context);
    // A grid of 150 x 150 quads: its import outlasts a frame many times over.
    std::string obj;
    constexpr int kSide = 150;
    for (int j = 0; j <= kSide; ++j) {
        for (int i = 0; i <= kSide; ++i) {
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " " +
                   std::to_string((i * 7 + j * 13) % 5) + "\n";
        }
    }
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const int a = j * (kSide + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + kSide + 2) + " " + std::to_string(a + kSide + 1) + "\n";
        }
    }
    std::ifstream in(std::string(TESSARY_TEST_DATA_DIR) +
                             "/Assimp/refused/accessor_stride_beyond.dae",
                     std::ios::binary);
    const std::string dae((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(dae.empty());

    TarnTest::LogCapture log;
    Asset* grid = AddAsset("grid.obj", obj, kAssetModel);
    Asset* damaged = AddAsset("damaged.dae", dae, kAssetModel);
    auto* item = AddShowing<ModelItem>(grid);
    auto* other = AddShowing<ModelItem>(grid);
    auto* empty = AddShowing<ModelItem>(damaged);
    f.project->update();
    EXPECT_TRUE(grid->IsLoading());
    EXPECT_EQ(item->GetModel(), nullptr);
    int framesWhileLoading = 0;
    ASSERT_TRUE(FramesUntil([&] {
        if (grid->IsLoading()) ++framesWhileLoading;
        return item->GetModel() != nullptr && other->GetModel() != nullptr && !damaged->IsLoading();
    })) << log.all();
    EXPECT_GE(framesWhileLoading, 2);
    ASSERT_NE(grid->resource, nullptr);
    EXPECT_EQ(item->GetShownResource(), grid->resource);
    EXPECT_EQ(other->GetShownResource(), grid->resource); // one load for both
    EXPECT_EQ(grid->resource->getRenderableCount(), 1u);
    EXPECT_GT(item->localBounds().halfExtent.x, 70.0);

    Frames();
    EXPECT_EQ(empty->GetModel(), nullptr);
    EXPECT_EQ(damaged->resource, nullptr);
    EXPECT_NE(damaged->GetState() & Statable::kAssetLoadFailed, 0u);
    EXPECT_EQ(log.count("LoaderAssimp::load() -> damaged model : "), 1) << log.all();
    EXPECT_EQ(log.count("Asset::LoadResource() -> cannot load : "), 1) << log.all();
}

TEST_F(AssetItemsTest, ImageLiesFlatAtAHundredPixelsAUnitAndTakesItsOpacity) {
    auto* item = AddShowing<ImageItem>(AddAsset("plan.png", "1024x512", kAssetTexture));
    item->opacity = 0.25f;
    Frames();
    Figure* figure = item->GetImageNode();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->getParent(), item->node());
    const mat4 scale = figure->getTransform();
    EXPECT_DOUBLE_EQ(scale[0][0], 10.24);
    EXPECT_DOUBLE_EQ(scale[1][1], 1.0);
    EXPECT_DOUBLE_EQ(scale[2][2], 5.12);
    const Box bounds = item->localBounds();
    EXPECT_NEAR(bounds.halfExtent.x, 5.12, 1e-6);
    EXPECT_NEAR(bounds.halfExtent.z, 2.56, 1e-6);
    EXPECT_EQ(item->pending & ImageItem::kPendingOpacity, 0u); // the opacity went to the material

    // A model file in an image item is no picture: the quad goes and the asset is marked.
    auto* wrong = AddShowing<ImageItem>(AddAsset("box.glb", "box", kAssetTexture));
    Frames();
    EXPECT_EQ(wrong->GetImageNode()->getParent(), nullptr);
    EXPECT_NE(wrong->assetReference.asset->GetState() & Statable::kAssetLoadFailed, 0u);
}

/// A PCD text of points on a grid at the given heights.
std::string HeightsCloud(float low, float high) {
    std::string text = "VERSION .7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 4\n"
                       "HEIGHT 1\nPOINTS 4\nDATA ascii\n";
    text += "0 " + std::to_string(low) + " 0\n";
    text += "2 " + std::to_string(high) + " 0\n";
    text += "0 " + std::to_string(low) + " 4\n";
    text += "2 " + std::to_string(high) + " 4\n";
    return text;
}

TEST_F(AssetItemsTest, PointCloudFitsItsRangesAndFeedsFourViews) {
    Layer::ApplyLayerType(f.layer, kLayerReference);
    f.stage->clipRangeY = {-20.0f, 30.0f};
    f.stage->elevation = 2.0f;
    Asset* asset = AddAsset("cloud.pcd", HeightsCloud(-1.2f, 3.7f), kAssetPointCloud);
    auto* item = AddShowing<PointCloudItem>(asset);
    item->main.useOverrideClipRangeY = true;
    Frames();
    ASSERT_TRUE(item->HasPointClouds());
    // Fitted ranges: the height rounded outwards to halves, in both records.
    EXPECT_EQ(item->main.clipRangeY, float2(-1.5f, 4.0f));
    EXPECT_EQ(item->blueprint.colormapRange, float2(-1.5f, 4.0f));
    const std::uint32_t views[] = {1, 2, 4, 8};
    for (int i = 0; i < PointCloudItem::kNodeCount; ++i) {
        PointCloud* node = item->GetPointCloud(i);
        SCOPED_TRACE(i);
        EXPECT_EQ((node->getVisibilityMask() >> 16) & 0xFFu, views[i]);
        EXPECT_EQ(node->getParent(), item->GetCloudRoot());
        EXPECT_EQ(node->parameters.clipOffset, float3(0.0f, 2.0f, 0.0f));
        // Main is Medium quality (2,097,152 points), the blueprint High.
        EXPECT_EQ(node->loadSettings.pointBudget, i == 0 ? 2097152u : 4194304u);
        // The main record keeps its own vertical clip; the clones follow the stage's.
        EXPECT_EQ(node->parameters.clipRangeY,
                  i == 0 ? float2(-1.5f, 4.0f) : float2(-20.0f, 30.0f));
    }
    EXPECT_EQ(item->GetPointCloud(7), item->GetPointCloud(0));
    // No reader sets the fit hint: a new cloud keeps point size 1, opacity 0.05, no depth test.
    EXPECT_FALSE(item->GetPointCloud(0)->loadSettings.fitHint);
    EXPECT_EQ(item->main.pointSize, 1.0f);
    EXPECT_FALSE(item->main.useDepthTest);
    EXPECT_EQ(item->GetPointCloud(0)->parameters.opacity, 0.05f);

    // Centred on the footprint, the bottom at 0, in the scene's axes.
    item->centralize = true;
    item->pending |= PointCloudItem::kPendingTransform;
    Frames(1);
    const mat4 root = item->GetCloudRoot()->getTransform();
    EXPECT_NEAR(root[3].x, -1.0, 1e-6);
    EXPECT_NEAR(root[3].y, 1.2, 1e-5);
    EXPECT_NEAR(root[3].z, -2.0, 1e-6);

    // Settings read from a file are kept when the cloud is shown.
    auto* read = AddShowing<PointCloudItem>(asset);
    read->main.fitOnLoad = false;
    read->main.clipRangeY = {-7.0f, 7.0f};
    Frames();
    EXPECT_EQ(read->main.clipRangeY, float2(-7.0f, 7.0f));
}

TEST_F(AssetItemsTest, StreetViewOpensItsTrackAndFocusesThroughAPanorama) {
    Tarn::Context& context = Testing::EngineContext();
    const auto& screens = context.getScreens();
    auto live = std::find_if(screens.begin(), screens.end(),
                             [](const Tarn::Screen* s) { return s != nullptr; });
    Tarn::Screen* main =
            live != screens.end()
                    ? *live
                    : new Tarn::Screen(context, nullptr); // registered with the context
    std::ifstream file(std::string(TESSARY_TEST_DATA_DIR) + "/streetview/v2.sv", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    auto* item = AddShowing<StreetViewItem>(AddAsset("track.sv", bytes, kAssetStreetView));
    Frames(1);
    // The first frame asked for the look at the file and went on without it.
    EXPECT_EQ(item->viewer->objectCount(), 0u);
    ASSERT_TRUE(FramesUntil([item] { return item->viewer->objectCount() > 0; }));
    ASSERT_TRUE(item->canFocus());
    ASSERT_EQ(item->viewer->objectCount(), 2u);
    ASSERT_EQ(item->viewer->screens.size(), 1u);
    EXPECT_EQ(item->viewer->screens[0], main);
    const mat4 world = item->viewer->getWorldTransform();
    const double3 centre = (world * double4(item->viewer->centre, 1.0)).xyz;
    EXPECT_NEAR(length(item->worldCenter() - centre), 0.0, 1e-9);

    // Through a panorama: the camera stands at the panorama's camera, looking along it.
    StreetView::Object* panorama = item->viewer->objectAt(1);
    item->viewer->select(&panorama, 1);
    item->viewer->updateSelection();
    item->focusCamera();
    const mat4 camera = main->getCamera()->getModelMatrix();
    const double3 eye = (world * double4(panorama->getPosition(), 1.0)).xyz;
    const double3 along = normalize(world.upperLeft() * panorama->getViewDirection());
    EXPECT_NEAR(length(camera[3].xyz - eye), 0.0, 1e-6);
    EXPECT_NEAR(length(-camera[2].xyz - along), 0.0, 1e-6);
}

TEST_F(AssetItemsTest, VectorMapShowsItsShapeFileUnderItsNode) {
    // The same four polygons as a shapefile and as a SQLite table of WKB geometry.
    const std::string data = std::string(TESSARY_TEST_DATA_DIR) + "/Format/";
    auto copy = [&](const std::string& name) {
        std::ifstream in(data + name, std::ios::binary);
        return folder.write(name, std::string(std::istreambuf_iterator<char>(in), {}));
    };
    copy("polygons.shx");
    // What the view is told (a toast in the editor).
    std::vector<std::string> notices;
    DocumentContext::Instance().SetNoticeCall(
            [&notices](int level, const std::string&, const std::string& text) {
                notices.push_back(std::to_string(level) + " " + text);
            });
    for (const char* file : {"polygons.shp", "polygons.sqlite"}) {
        SCOPED_TRACE(file);
        notices.clear();
        Layer::ApplyLayerType(f.layer, kLayerReference);
        auto* asset = Project::CreateItem<Asset>(f.project, file);
        asset->assetType = kAssetVectorMap;
        asset->SetPath(copy(file), true);
        f.project->assets.push_back(asset);
        auto* item = AddShowing<VectorMapItem>(asset);
        Frames();
        Format::ShapeFileNode* layer = item->GetShapeNode();
        ASSERT_NE(layer, nullptr);
        // In the scene: under the item's node, with a renderable of lines for its one asset.
        EXPECT_EQ(layer->getParent(), item->node());
        ASSERT_EQ(layer->getContentCount(), 1u);
        EXPECT_GT(layer->lineSegmentCount(0), 0u);
        EXPECT_GT(layer->materialInstanceCount(0), 0u);
        const Box bounds = item->localBounds();
        EXPECT_GT(bounds.halfExtent.x, 0.0);
        EXPECT_GT(bounds.halfExtent.z, 0.0);
        // The table names EPSG:4326, which a project without a system cannot use: the author
        // is told (a shapefile without ".prj" names nothing).
        if (std::string(file) == "polygons.sqlite") {
            EXPECT_EQ(notices, std::vector<std::string>{
                                       "3 polygons.sqlite: the project has no coordinate system: "
                                       "the coordinates of the file (in EPSG:4326) are taken as "
                                       "they are."});
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
    DocumentContext::Instance().SetNoticeCall({});
}

TEST(PointCloudItemFit, FitHintShowsANewCloudOpaque) {
    struct Case {
        const char* what;
        bool fitOnLoad;
        bool fitHint;
        float2 clip;
        float pointSize;
        float opacity;
        bool depthTest;
    } cases[] = {
            {"new item, hint", true, true, {-1.5f, 4.0f}, 2.0f, 1.0f, true},
            {"new item, no hint", true, false, {-1.5f, 4.0f}, 1.0f, 0.05f, false},
            {"read from a file", false, true, {-300.0f, 300.0f}, 1.0f, 0.05f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (PointCloudDisplayPreference preference :
             {PointCloudDisplayPreference{}, PointCloudDisplayPreference::Blueprint()}) {
            preference.fitOnLoad = c.fitOnLoad;
            PointCloudItem::FitPreference(preference, {-1.5f, 4.0f}, c.fitHint);
            EXPECT_EQ(preference.clipRangeY, c.clip);
            EXPECT_EQ(preference.colormapRange, c.clip);
            EXPECT_EQ(preference.pointSize, c.pointSize);
            EXPECT_EQ(preference.opacity, c.opacity);
            EXPECT_EQ(preference.useDepthTest, c.depthTest);
        }
    }
}

// Damaged HDF5 files shown by items: the frames go on while the files are looked at in a child
// process, and then the items show nothing, with the reason in the log; the next file shows.
TEST_F(AssetItemsTest, DamagedHdf5FilesLeaveTheirItemsEmptyWithoutHoldingTheFrames) {
    const auto bytes = [](const std::string& name) {
        std::ifstream file(std::string(TESSARY_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    };
    TarnTest::LogCapture log;
    auto* track = AddShowing<StreetViewItem>(
            AddAsset("damaged.sv", bytes("streetview/damaged.sv"), kAssetStreetView));
    auto* cloud = AddShowing<PointCloudItem>(
            AddAsset("deep.h5", bytes("pointcloud/potree_deep.h5"), kAssetPointCloud));
    auto* good = AddShowing<PointCloudItem>(
            AddAsset("grid.h5", bytes("pointcloud/grid.h5"), kAssetPointCloud));
    ASSERT_TRUE(FramesUntil([&] {
        return log.contains("damaged file") && good->GetPointCloud(0) != nullptr;
    })) << log.all();
    Frames();
    EXPECT_EQ(track->viewer->objectCount(), 0u);
    EXPECT_EQ(cloud->GetPointCloud(0), nullptr);
    EXPECT_TRUE(log.contains("Hdf5FileCheck::check() -> damaged file : ")) << log.all();
    EXPECT_TRUE(log.contains("Metadata::Load() -> hierarchy depth 2000000000 is beyond 32"))
            << log.all();
}

TEST_F(AssetItemsTest, StreetViewRootTakesTheFilesAxes) {
    auto* item = AddShowing<StreetViewItem>(AddAsset("track.h5", "panoramas", kAssetStreetView));
    item->coordinate = 6;
    item->pending |= StreetViewItem::kPendingTransform;
    Frames(1);
    EXPECT_EQ(item->node()->streetView, 1);
    ASSERT_NE(item->GetViewerRoot(), nullptr);
    // The viewer hangs under the root; its file did not open, so there is nothing to focus.
    ASSERT_NE(item->viewer, nullptr);
    EXPECT_EQ(item->viewer->getParent(), item->GetViewerRoot());
    EXPECT_FALSE(item->canFocus());
    // Its group is the item's layer; the layer's colour goes to the markers, opaque.
    EXPECT_EQ(item->viewer->ownGroupCallback(item->viewer), item->GetParent()->GetId());
    item->GetParent()->color = {1.0f, 0.5f, 0.0f};
    Tarn::DrawListStyle style;
    item->viewer->styleCallback(item->GetParent()->GetId(), style);
    EXPECT_EQ(style.getColor(Tarn::DrawListStyle::pointColor), 0xff0080ffu);
    EXPECT_EQ(item->GetViewerRoot()->getParent(), item->node());
    const mat4 m = item->GetViewerRoot()->getTransform();
    EXPECT_EQ(m * double4(0, 0, 1, 0), double4(0, 1, 0, 0)); // Z up becomes Y up
    EXPECT_FALSE(item->canFocus());                          // no viewer shows the track
}

TEST(AssetItemGeometry, AxisConversionsAndTransformedBoxes) {
    struct Case {
        std::int32_t from;
        double4 in;
        double4 out;
    };
    const Case cases[] = {
            {4, {1, 2, 3, 1}, {1, 2, 3, 1}},   // the scene's own: identity
            {6, {1, 2, 3, 1}, {1, 3, -2, 1}},  // right-handed Z up: Z becomes Y
            {0, {1, 2, 3, 1}, {-1, 2, 3, 1}},  // left-handed Y up: X negated
            {5, {1, 2, 3, 1}, {1, -2, -3, 1}}, // Y down: half turn about X
            {2, {1, 2, 3, 1}, {-1, 3, -2, 1}}, // left-handed Z up: both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const double4 out = AxisConversion(c.from, kAxisScene) * c.in;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-12);
    }
    EXPECT_EQ(AxisConversion(4, 4), mat4());

    Box box;
    box.center = {1, 0, 0};
    box.halfExtent = {1, 2, 3};
    const Box turned =
            TransformBox(box, mat4::translation(double3(0, 5, 0)) *
                                      mat4::rotation(std::numbers::pi / 2, double3(0, 0, 1)));
    EXPECT_NEAR(turned.center.x, 0.0, 1e-12);
    EXPECT_NEAR(turned.center.y, 6.0, 1e-12);
    EXPECT_NEAR(turned.halfExtent.x, 2.0, 1e-12);
    EXPECT_NEAR(turned.halfExtent.y, 1.0, 1e-12);
    EXPECT_NEAR(turned.halfExtent.z, 3.0, 1e-12);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
