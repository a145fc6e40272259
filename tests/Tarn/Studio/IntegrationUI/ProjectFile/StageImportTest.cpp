// Importing the stages of a project file into an open project: APPEND, UPSERT and failures.

#include "ProjectFileTestSupport.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {
namespace {

using nlohmann::json;
using Testing::MarkItem;

// A project with one stage under the root group and two layers, each holding one mark: a Shape
// layer, whose items an import brings along, and an Object layer, whose items it leaves out. The
// tests save this project and import its stage back into the same project, so every UUID in the
// file is already taken.
struct StageImportTest : ::testing::Test {
    void SetUp() override {
        Testing::RegisterTestSerializers();
        Testing::TakeLogLines();
        // The command history is shared by the whole process, and one test counts its entries, so
        // it is emptied before and after each test.
        CommandManager::Get().Reset();
        f.project->SetId(0);
        f.project->stages.push_back(f.stage);
        f.project->stageGroups.push_back(f.root);
        Layer::ApplyLayerType(f.layer, kLayerShape);
        objects = Project::CreateItem<Layer>(f.project, "objects");
        Layer::ApplyLayerType(objects, kLayerObject);
        objects->stage = f.stage;
        f.stage->layers.push_back(objects);
        shapeMark = f.AddItem<MarkItem>("shape mark");
        objectMark = Project::CreateItem<MarkItem>(f.project, "object mark");
        objectMark->SetParent(objects);
        // The parent pointer and the layer's list are two separate links, and both are needed: the
        // tests look at the item through either one.
        objects->items.push_back(objectMark);
        f.project->selection.currentStageGroup = f.root;
    }
    void TearDown() override { CommandManager::Get().Reset(); }

    // Saves the project and reads the text back. The trip through dump and parse turns the
    // writer's ordered_json into a plain json, the type that the tests edit and compare.
    json Saved() {
        nlohmann::ordered_json value;
        EXPECT_TRUE(ProjectFileWriter<Project>{}.Write(*f.project, value));
        return json::parse(value.dump());
    }
    // Counts instead of testing for presence, so that a stage listed twice in the root group is
    // noticed.
    std::size_t CountInGroups(const Stage* stage) {
        std::size_t count = 0;
        for (const StageGroup* group : {f.root}) {
            count += std::count(group->children.begin(), group->children.end(), stage);
        }
        return count;
    }

    Testing::ProjectFixture f{kLayerGeneral};
    Layer* objects = nullptr;
    MarkItem* shapeMark = nullptr;
    MarkItem* objectMark = nullptr;
};

TEST_F(StageImportTest, AppendAddsAFilteredCopyAsOneUndoableEntry) {
    const json saved = Saved();
    StageImport import;
    import.setDocument(saved);
    ASSERT_EQ(import.StageCount(), 1u);
    // The file's stage has the UUID of f.stage. Append must answer with a copy under a new UUID,
    // placed last in the root group.
    Stage* copy = import.ImportStage(0, f.project, ResolveMode::Append);
    EXPECT_EQ(import.Document(), saved); // the filter leaves the document as it was
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, f.stage);
    EXPECT_NE(copy->GetUUID(), f.stage->GetUUID());
    EXPECT_EQ(copy->stageGroup, f.root);
    EXPECT_EQ(CountInGroups(copy), 1u);
    EXPECT_EQ(f.root->children.back(), copy);
    ASSERT_EQ(copy->layers.size(), 2u);
    ASSERT_EQ(copy->layers[0]->items.size(), 1u); // the Shape layer keeps its items
    EXPECT_NE(copy->layers[0]->items[0], shapeMark);
    EXPECT_TRUE(copy->layers[1]->items.empty()); // the Object layer arrives empty
    EXPECT_EQ(objects->items.size(), 1u);        // and the source keeps its own

    // Commands are queued, so the history is read after a Flush, and so is the effect of the undo.
    // Making the stage, its layers and its items has to count as one entry.
    CommandManager::Get().Flush();
    ASSERT_EQ(CommandManager::Get().History().Size(), 1);
    RequestUndo();
    CommandManager::Get().Flush();
    // Undo takes the stage off the group's list without destroying it, so copy may still be read
    // here.
    EXPECT_EQ(CountInGroups(copy), 0u);
    EXPECT_TRUE(copy->isHidden());
}

TEST_F(StageImportTest, UpsertReadsOverInPlaceAndKeepsOtherLayersItems) {
    json saved = Saved();
    // A changed name proves that the stage was read over and not merely found.
    saved["stages"][0]["name"] = "renamed";
    const std::size_t groupSize = f.root->children.size();
    StageImport import;
    import.setDocument(saved);
    Stage* stage = import.ImportStage(0, f.project, ResolveMode::Upsert);
    // Upsert matches by UUID, so the result is the same object as before. The group list must not
    // grow either, since the stage already stands in it.
    EXPECT_EQ(stage, f.stage);
    EXPECT_EQ(f.stage->GetName(), "renamed");
    EXPECT_EQ(f.root->children.size(), groupSize);
    EXPECT_EQ(CountInGroups(f.stage), 1u);
    ASSERT_EQ(objects->items.size(), 1u); // a non-plan layer read over keeps its items
    EXPECT_EQ(objects->items[0], objectMark);
    EXPECT_EQ(objectMark->GetParent(), objects);
    EXPECT_EQ(f.layer->items.size(), 1u);
}

TEST_F(StageImportTest, AFailedStageDestroysOnlyWhatItMade) {
    json saved = Saved();
    // The fault sits in a layer, so it comes up when the read of the stage is already under way
    // and, under Append, new objects may have been made that have to go again.
    saved["stages"][0]["layers"][0].erase("layerType"); // a required key
    const std::size_t groupSize = f.root->children.size();
    const std::size_t stages = f.project->stages.size();
    StageImport import;
    import.setDocument(saved);
    EXPECT_EQ(import.ImportStage(0, f.project, ResolveMode::Append), nullptr);
    EXPECT_EQ(f.root->children.size(), groupSize);
    EXPECT_EQ(f.project->stages.size(), stages);
    // The same broken document under Upsert: here the stage belonged to the project before the
    // import, so the clean-up after the failure must leave it alive.
    EXPECT_EQ(import.ImportStage(0, f.project, ResolveMode::Upsert), nullptr);
    EXPECT_TRUE(ReferenceInfo::IsAlive(f.stage)); // found, not made: it stays
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(), "invalid format"));

    // Three wrong shapes: "stages" is not a list, the document is not an object, and a stage is
    // not an object. Each must give null and leave the group alone instead of throwing.
    for (const char* text : {R"({"stages": 3})", "[]", R"({"stages": [7]})"}) {
        import.setDocument(json::parse(text));
        EXPECT_EQ(import.ImportStage(0, f.project, ResolveMode::Append), nullptr) << text;
    }
    EXPECT_EQ(f.root->children.size(), groupSize);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
