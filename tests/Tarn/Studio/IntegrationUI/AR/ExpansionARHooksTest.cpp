// The AR expansion's hooks over the AR model: layers take the AR kinds and assets become AR
// items, every model item gets its AR appendix, the editor's Delete takes a course out of its
// tour, and courses are generated from the selected graph nodes into a tour.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <math/mat4.h>

#include "Studio/IntegrationUI/ARModel/CoursesTest.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/CreateItemFromAsset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using filament::math::double3;
using filament::math::mat4;
using Testing::CoursesTest;
using Testing::ListedCourses;

TEST(ExpansionARHooksTest, EveryModelItemGetsItsAppendixAndWithItItsObjectConfiguration) {
    RegisterExpansionAR();
    Testing::ProjectFixture f{kLayerObject};
    auto* item = f.AddItem<ModelItem>("chair");
    auto* appendix = static_cast<AppendixARModel*>(item->GetAppendix(typeid(AppendixARModel)));
    ASSERT_NE(appendix, nullptr);
    EXPECT_EQ(GetObjectConfig(item), &appendix->objectConfig);
    EXPECT_EQ(GetCustomRangeLink(item), &appendix->objectConfig.customRange);
}

TEST(ExpansionARHooksTest, AssetsOnObjectLayersBecomeItemsAndCopiesKeepTheirSettings) {
    RegisterExpansionAR();
    CommandManager::Get().Reset();
    Testing::ProjectFixture objects{kLayerObject};
    Project* project = objects.project;
    Asset* clip = Project::CreateItem<Asset>(project, "clip");
    clip->assetType = kAssetVideo;
    clip->SetPath(fs::path(TESSARY_TEST_DATA_DIR) / "ar" / "video_320x180.mp4", false);
    project->assets.push_back(clip);
    Asset* sound = Project::CreateItem<Asset>(project, "sound");
    sound->assetType = kAssetAudio;
    sound->SetPath("/nonexistent/sound.ogg", false);
    project->assets.push_back(sound);

    EXPECT_TRUE(Layer::AcceptsAssetType(objects.layer, kAssetVideo));
    EXPECT_TRUE(Layer::AcceptsAssetType(objects.layer, kAssetAudio));
    EXPECT_TRUE(Layer::AcceptsItemKind(objects.layer, 103));
    EXPECT_FALSE(Layer::AcceptsItemKind(objects.layer, 102));

    Item* made = CreateItemFromAsset(clip, objects.layer);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->typeInfo(), std::type_index(typeid(VideoARItem)));
    auto* video = static_cast<VideoARItem*>(made);
    EXPECT_EQ(video->GetName(), "clip");
    EXPECT_EQ(video->assetReference.asset, clip);
    EXPECT_EQ(video->videoWidth, 320u); // refreshed at creation
    video->width = 4.0f;
    video->fit = 1;
    video->audioConfig.isLoop = true;
    video->objectConfig.actionRange = 9.0f;
    video->setTransform(mat4::translation(double3(5.0, 0.0, 1.0)));

    auto* copy = static_cast<VideoARItem*>(
            VideoARItemTypeFactory::Get()->cloneItem(*video, nullptr, ""));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, video);
    EXPECT_EQ(copy->GetName(), "clip");
    EXPECT_EQ(copy->width, 4.0f);
    EXPECT_EQ(copy->fit, 1);
    EXPECT_TRUE(copy->audioConfig.isLoop);
    EXPECT_EQ(copy->objectConfig.actionRange, 9.0f);
    EXPECT_EQ(copy->node()->getTransform()[3].x, 5.0);
    ASSERT_EQ(project->selection.selected.size(), 1u);
    EXPECT_EQ(*project->selection.selected.begin(), copy);

    Item* audio = CreateItemFromAsset(sound, objects.layer);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->typeInfo(), std::type_index(typeid(AudioARItem)));

    // A video whose asset is gone cannot be copied.
    video->assetReference.Set(nullptr);
    EXPECT_EQ(VideoARItemTypeFactory::Get()->cloneItem(*video, nullptr, "x"), nullptr);

    // Shape layers take neither.
    Testing::ProjectFixture shapes{kLayerShape};
    EXPECT_FALSE(Layer::AcceptsAssetType(shapes.layer, kAssetVideo));
    EXPECT_FALSE(Layer::AcceptsItemKind(shapes.layer, 100));
}


TEST_F(CoursesTest, DeletingASelectedCourseTakesItOutOfItsTour) {
    auto* one = f.AddItem<CourseAR>("one");
    auto* two = f.AddItem<CourseAR>("two");
    for (CourseAR* course : {one, two}) tour->appendCourse(course);
    DocumentContext::Instance().SetCurrentProject(f.project);
    f.project->selection.Select(one);
    RemoveSelectedObjects(); // the editor's Delete
    CommandManager::Get().Flush();
    EXPECT_TRUE(one->isHidden());
    EXPECT_EQ(ListedCourses(*tour), (std::vector<CourseAR*>{two}));
    RequestUndo();
    CommandManager::Get().Flush();
    EXPECT_FALSE(one->isHidden());
    EXPECT_EQ(ListedCourses(*tour), (std::vector<CourseAR*>{two, one}));
    DocumentContext::Instance().SetCurrentProject(nullptr);
}


TEST_F(CoursesTest, GeneratedCoursesTakeTheSelectedNodesAndJoinTheTour) {
    GraphNodeItem* a = Node("a", {0.0, 0.0, 0.0});
    GraphNodeItem* b = Node("b", {1.0, 0.0, 0.0});
    GraphNodeItem* c = Node("c", {2.0, 0.0, 0.0});
    auto* other = f.AddItem<GeometryItem>("not a node");
    Selection& selection = f.project->selection;
    selection.Select(c);
    selection.Add(other);
    selection.Add(a);
    selection.Add(b);

    ApplyTourCourseChoice(tour, nullptr, true);
    CourseAR* made = AsCourseAR(f.layer->items.back());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->graphNodes, (std::vector<GraphNodeItem*>{c, a, b}));
    EXPECT_EQ(made->color.a, 1.0f);
    EXPECT_EQ(ListedCourses(*tour), std::vector<CourseAR*>{made});

    // Choosing the existing course makes it of the new selection.
    selection.Select(b);
    ApplyTourCourseChoice(tour, made, false);
    EXPECT_EQ(made->graphNodes, std::vector<GraphNodeItem*>{b});
    // Neither a course with "New.." nor nothing at all does anything.
    ApplyTourCourseChoice(tour, made, true);
    ApplyTourCourseChoice(tour, nullptr, false);
    EXPECT_EQ(ListedCourses(*tour).size(), 1u);

    // The creation and the new nodes are one entry each; undo gives the nodes back, then
    // takes the course out of its layer and its tour.
    CommandManager& manager = CommandManager::Get();
    manager.Flush();
    EXPECT_EQ(manager.History().Size(), 2);
    RequestUndo();
    manager.Flush();
    EXPECT_EQ(made->graphNodes, (std::vector<GraphNodeItem*>{c, a, b}));
    RequestUndo();
    manager.Flush();
    EXPECT_TRUE(ListedCourses(*tour).empty());
    EXPECT_EQ(std::count(f.layer->items.begin(), f.layer->items.end(), made), 0);
    RequestRedo();
    manager.Flush();
    EXPECT_EQ(ListedCourses(*tour), std::vector<CourseAR*>{made});
    EXPECT_EQ(made->graphNodes, (std::vector<GraphNodeItem*>{c, a, b}));

    // A layer that takes no courses gets none, and the history no entry.
    Layer::ApplyLayerType(f.layer, kLayerObject);
    const int entries = manager.History().Size();
    EXPECT_EQ(CreateCourseInTour(tour), nullptr);
    manager.Flush();
    EXPECT_EQ(manager.History().Size(), entries);
}

// Each link is one history entry: undo and redo give the links back.

} // namespace
} // namespace Tarn::Studio::IntegrationUI
