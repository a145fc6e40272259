// Courses and tours: their project-file form (a tour keeps its courses through a save and a
// load), positions and bounds, removal with undo, and the links between courses, models and
// custom ranges. Generation and the editor's Delete need the expansion (tarn_ar_tests).

#include <gtest/gtest.h>

#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

#include <algorithm>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/ARModel/CoursesTest.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CourseCommands.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/TourAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Core/UUIDGenerator.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double3;
using filament::math::mat4;
using nlohmann::ordered_json;
using Testing::CoursesTest;
using Testing::ListedCourses;
using Testing::ProjectPtr;

// Runs courses and tours through storage, geometry, commands and linking, on a layer whose tour is
// an appendix and not one of its items. A course exists in two places, as an item of the layer and
// as an entry in the tour's list, and appendCourse makes the second; the tests use the difference
// to tell layer order from tour order. Edits go through the command manager, so Flush() has to
// follow each undo or redo request before its effect is checked.
TEST_F(CoursesTest, ATourKeepsItsCoursesThroughSaveAndLoad) {
    GraphNodeItem* a = Node("a", {0.0, 0.0, 0.0});
    GraphNodeItem* b = Node("b", {4.0, 0.0, 2.0});
    auto* video = f.AddItem<VideoARItem>("video");
    auto* model = f.AddItem<ModelItem>("model");
    auto* shape = f.AddItem<GeometryItem>("range");
    auto* first = f.AddItem<CourseAR>("first");
    // A route may pass a node twice, so the repeated entry must survive and not be merged.
    first->graphNodes = {a, b, a};
    first->addModel(model);
    first->addModel(video);
    first->nextRange = 7.5f;
    first->activeTurnSpot = true;
    first->color = {0.25f, 0.5f, 0.75f, 1.0f};
    auto* second = f.AddItem<CourseAR>("second");
    second->graphNodes = {b};
    // Appended against the order in the layer, so a load that rebuilt the list from the items
    // would give the wrong order.
    tour->appendCourse(second);
    tour->appendCourse(first);
    tour->stage.Set(f.stage);
    tour->customRange.Set(shape);

    ordered_json file = Testing::WriteProjectValue(*f.project);
    // Two nodes, the video, the model and the shape come before it, which puts the first course at
    // index 5.
    const ordered_json& course = file["stages"][0]["layers"][0]["items"][5];
    std::vector<std::string> keys;
    for (const auto& entry : course.items()) keys.push_back(entry.key());
    const std::vector<std::string> tail = {"nextRange",       "active.indoor", "active.nextstep",
                                           "active.turnspot", "active.ground", "graphNodes",
                                           "models",          "color"};
    ASSERT_GE(keys.size(), tail.size());
    // Only the last eight keys are compared, so the shared item keys in front may change freely.
    // The size check above keeps the subtraction inside the list.
    EXPECT_EQ(std::vector<std::string>(keys.end() - std::ptrdiff_t(tail.size()), keys.end()), tail);
    EXPECT_EQ(course["itemType"], 102);
    EXPECT_EQ(course["graphNodes"],
              ordered_json({EncodeBase64(a->GetUUID()), EncodeBase64(b->GetUUID()),
                            EncodeBase64(a->GetUUID())}));
    // Entries keep the order of addModel, and each names its kind beside the UUID.
    EXPECT_EQ(course["models"][1]["type"], "VideoARItem");

    Provider provider;
    const std::string written = file.dump(4);
    ProjectPtr loaded = Testing::ReadProjectText(written, provider);
    ASSERT_NE(loaded, nullptr) << provider.Error();
    EXPECT_EQ(Testing::WriteProjectValue(*loaded).dump(4), written);

    Layer* layer = loaded->stages[0]->layers[0];
    // The tour hangs on the layer as an appendix, so it is fetched by type and not by item index.
    auto* readTour = static_cast<TourAR*>(layer->GetAppendix(typeid(TourAR)));
    ASSERT_NE(readTour, nullptr);
    auto* readFirst = AsCourseAR(layer->items[5]);
    auto* readSecond = AsCourseAR(layer->items[6]);
    ASSERT_NE(readFirst, nullptr);
    EXPECT_EQ(ListedCourses(*readTour), (std::vector<CourseAR*>{readSecond, readFirst}));
    EXPECT_EQ(readTour->stage.item, loaded->stages[0]);
    EXPECT_EQ(readTour->customRange.item, layer->items[4]);
    ASSERT_EQ(readFirst->graphNodes.size(), 3u);
    // The third entry is node a again, resolved to the same loaded object as the first.
    EXPECT_EQ(readFirst->graphNodes[2], layer->items[0]);
    EXPECT_EQ(readFirst->models, (std::vector<Identifiable*>{layer->items[3], layer->items[2]}));
    EXPECT_EQ(readFirst->nextRange, 7.5f);
    EXPECT_TRUE(readFirst->activeTurnSpot);
}

TEST_F(CoursesTest, ModelsAcceptTheOlderUUIDFormAndSkipUnknownKinds) {
    auto* model = f.AddItem<ModelItem>("model");
    auto* video = f.AddItem<VideoARItem>("video");
    auto* course = f.AddItem<CourseAR>("course");
    ordered_json file = Testing::WriteProjectValue(*f.project);
    // Four entries: a bare UUID, a typed one, one of an unknown type and one of a type that cannot
    // be a course model. The first two must be kept in this order and the others skipped without
    // failing the load.
    file["stages"][0]["layers"][0]["items"][2]["models"] = {
            EncodeBase64(model->GetUUID()),
            {{"type", "VideoARItem"}, {"uuid", EncodeBase64(video->GetUUID())}},
            {{"type", "NoSuchKind"}, {"uuid", EncodeBase64(video->GetUUID())}},
            {{"type", "Stage"}, {"uuid", EncodeBase64(f.stage->GetUUID())}}};
    (void)course;
    Provider provider;
    ProjectPtr loaded = Testing::ReadProjectText(file.dump(), provider);
    ASSERT_NE(loaded, nullptr) << provider.Error();
    const auto& items = loaded->stages[0]->layers[0]->items;
    EXPECT_EQ(AsCourseAR(items[2])->models, (std::vector<Identifiable*>{items[0], items[1]}));

    // A number is neither a UUID string nor a typed object. Unlike an unknown type, this makes the
    // whole read fail.
    file["stages"][0]["layers"][0]["items"][2]["models"] = {42};
    EXPECT_EQ(Testing::ReadProjectText(file.dump(), provider), nullptr);
}

TEST_F(CoursesTest, PositionAndBoundsComeFromTheLiveNodes) {
    auto* empty = f.AddItem<CourseAR>("empty");
    // Without nodes there is nothing to average, so the position is the origin and the bounds have
    // no extent.
    EXPECT_EQ(empty->worldPosition(), double3(0.0));
    EXPECT_EQ(empty->localBounds().halfExtent, double3(0.0));
    EXPECT_FALSE(empty->hasContent());

    GraphNodeItem* a = Node("a", {0.0, 2.0, 0.0});
    GraphNodeItem* b = Node("b", {4.0, 0.0, 2.0});
    GraphNodeItem* hidden = Node("c", {100.0, 0.0, 100.0});
    auto* course = f.AddItem<CourseAR>("course");
    course->SetIndex(4); // the fifth course is lifted like the first
    course->graphNodes = {a, b, hidden};
    // Hidden nodes stay in graphNodes but must not count. With this one included the mean x would
    // be about 34.7 instead of 2.
    hidden->setHidden(true);
    EXPECT_TRUE(course->hasContent());
    // The mean of (0, 2, 0) and (4, 0, 2).
    EXPECT_EQ(course->worldPosition(), double3(2.0, 1.0, 1.0));
    EXPECT_EQ(course->lift(), 0.25);
    const Box box = course->localBounds();
    EXPECT_NEAR(box.center.x, 2.0, 1e-12);
    // The height of the box comes from the lift of 0.25 alone; the node heights 2 and 0 play no
    // part.
    EXPECT_NEAR(box.center.y, 0.25, 1e-12);
    EXPECT_NEAR(box.center.z, 1.0, 1e-12);
    // Half the span from 0 to 4 plus a margin of 0.05. In z it is half of 2 plus the same margin.
    EXPECT_NEAR(box.halfExtent.x, 2.05, 1e-12);
    EXPECT_NEAR(box.halfExtent.y, 0.05, 1e-12);
    EXPECT_NEAR(box.halfExtent.z, 1.05, 1e-12);
}

TEST_F(CoursesTest, RemovingACourseHidesItAndUndoPutsItAtTheEnd) {
    auto* one = f.AddItem<CourseAR>("one");
    auto* two = f.AddItem<CourseAR>("two");
    auto* three = f.AddItem<CourseAR>("three");
    for (CourseAR* course : {one, two, three}) tour->appendCourse(course);

    ASSERT_TRUE(RemoveCourseFromTour(two));
    // Removal hides the course and takes it off the tour's list, but the object lives on, which is
    // what lets undo bring it back.
    EXPECT_TRUE(two->isHidden());
    EXPECT_EQ(ListedCourses(*tour), (std::vector<CourseAR*>{one, three}));
    // The change is already visible above; the history is asked only after the flush.
    CommandManager::Get().Flush();
    ASSERT_TRUE(CommandManager::Get().CanUndo());

    // The second round shows that undo and redo land on the same two states each time, with no
    // duplicate entry in the list.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RequestUndo();
        CommandManager::Get().Flush();
        EXPECT_FALSE(two->isHidden());
        // The old position is not restored: the course stood second and comes back last.
        EXPECT_EQ(ListedCourses(*tour), (std::vector<CourseAR*>{one, three, two}));
        RequestRedo();
        CommandManager::Get().Flush();
        EXPECT_TRUE(two->isHidden());
        EXPECT_EQ(ListedCourses(*tour), (std::vector<CourseAR*>{one, three}));
    }

    // A course missing from the list is still hidden, and undo lists it.
    auto* stray = f.AddItem<CourseAR>("stray");
    ASSERT_TRUE(RemoveCourseFromTour(stray));
    EXPECT_TRUE(stray->isHidden());
    CommandManager::Get().Flush();
    RequestUndo();
    CommandManager::Get().Flush();
    EXPECT_FALSE(stray->isHidden());
    // Undo appends the course even though it was not listed before the removal.
    EXPECT_EQ(ListedCourses(*tour).back(), stray);
}

TEST_F(CoursesTest, LinksToggleModelsAndCustomRanges) {
    auto* model = f.AddItem<ModelItem>("model");
    auto* video = f.AddItem<VideoARItem>("video");
    auto* course = f.AddItem<CourseAR>("course");
    auto* shape = f.AddItem<GeometryItem>("range");
    Selection& selection = f.project->selection;

    selection.Select(model);
    // Links the selected item with the one passed in. The same call again takes the link away, as
    // the next step shows.
    ASSERT_TRUE(ApplyARLink(course));
    EXPECT_TRUE(course->hasModel(model));
    ApplyARLink(course);
    EXPECT_FALSE(course->hasModel(model));

    selection.Select(course);
    // The roles are swapped, with the course selected and the video passed in, yet the link is
    // still stored in the course.
    ASSERT_TRUE(ApplyARLink(video));
    EXPECT_TRUE(course->hasModel(video));
    ApplyARLink(video);
    EXPECT_FALSE(course->hasModel(video));

    selection.Select(video);
    ASSERT_TRUE(ApplyARLink(shape));
    // Here the link is stored in the video's own configuration, as its custom range.
    EXPECT_EQ(video->objectConfig.customRange.target, shape);
    ApplyARLink(shape);
    EXPECT_EQ(video->objectConfig.customRange.target, nullptr);

    selection.Select(model);
    EXPECT_FALSE(ApplyARLink(video)); // only a course links to a video

    CommandManager& manager = CommandManager::Get();
    manager.Flush();
    // Three links and three unlinks. The refused call added no entry.
    EXPECT_EQ(manager.History().Size(), 6);
    // Reverts the last unlink, so the custom range is back.
    RequestUndo();
    manager.Flush();
    EXPECT_EQ(video->objectConfig.customRange.target, shape);
    // Takes back, in turn, the range link, the video unlink, the video link and the model unlink.
    // Only the first entry, the model link, remains applied.
    for (int i = 0; i < 4; ++i) {
        RequestUndo();
        manager.Flush();
    }
    EXPECT_TRUE(course->hasModel(model)); // as after the first link
    EXPECT_FALSE(course->hasModel(video));
    EXPECT_EQ(video->objectConfig.customRange.target, nullptr);
    // Repeats the model unlink, the second entry of the history.
    RequestRedo();
    manager.Flush();
    EXPECT_FALSE(course->hasModel(model));
}

TEST_F(CoursesTest, ReferencePointIsTheFirstLiveNodeOfTheFirstCourse) {
    auto* first = f.AddItem<CourseAR>("first");
    auto* second = f.AddItem<CourseAR>("second");
    // Both courses exist but have no nodes, so there is no point to give.
    EXPECT_FALSE(tour->referencePoint().has_value());
    GraphNodeItem* hidden = Node("hidden", {9.0, 0.0, 9.0});
    hidden->setHidden(true);
    first->graphNodes = {hidden};
    // The only node of the first course is hidden, so the search has to go on to this course.
    // Neither course was appended to the tour, and the point is found all the same.
    second->graphNodes = {Node("b", {3.0, 0.0, -1.0})};
    // Clears every pending bit, so the last check proves that asking for the point raised its bit.
    tour->pending &= 0u;
    const auto point = tour->referencePoint();
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(*point, double3(3.0, 0.0, -1.0));
    EXPECT_NE(tour->pending & TourAR::kPendingReferencePoint, 0u);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
