// Stage presets: the table the expansions fill and new stages made from a preset.

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::AnyLineContains;
using Testing::TakeLogLines;

// Adds nothing of its own: constructing it runs the base constructor, which puts the default
// preset into the table.
struct PresetExpansion : ExpansionBase {};

/// The process-wide preset table as a test found it, put back when the test ends: presets a
/// test registers would otherwise stay for the tests after it in the same process.
class PresetTableKeeper {
public:
    // Takes a full copy of the table, which the destructor assigns back. A keeper therefore has to
    // exist before the first change that is to be undone.
    PresetTableKeeper() : mSaved(GetStagePresets()) {}
    ~PresetTableKeeper() { GetStagePresets() = mSaved; }

private:
    StagePresetTable mSaved;
};

// Gives the names in the order in which the table is walked, which is what the order check needs.
std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    for (const auto& [name, text] : GetStagePresets()) names.push_back(name);
    return names;
}

TEST(StagePresets, TheBaseExpansionRegistersTheDefaultOnceAndOrderIsKept) {
    PresetTableKeeper keeper;
    // Emptied so that the default found afterwards can come from nowhere but the expansion made
    // next.
    GetStagePresets().clear();
    PresetExpansion first;
    const std::string_view text = GetStagePresets().at("Stage (Default)");
    EXPECT_TRUE(RegisterStagePreset("Stage (Later)", "{}"));
    PresetExpansion second; // a later expansion changes nothing
    // A name already taken is refused with false, and its text stays. The comparison with text at
    // the end confirms that neither this call nor the second expansion replaced it.
    EXPECT_FALSE(RegisterStagePreset("Stage (Default)", "{}"));
    const std::vector<std::string> names = PresetNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Stage (Default)");
    EXPECT_EQ(names[1], "Stage (Later)");
    EXPECT_EQ(GetStagePresets().at("Stage (Default)"), text);
}

// A project with one stage under the root group and the default preset registered. AddPresetStage
// puts its stage into selection.currentStageGroup, so SetUp selects the root, and a test that
// wants another group changes the selection.
class StagePresetLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        // Its constructor is all that is needed: the preset stays in the table after this local
        // object is gone.
        PresetExpansion expansion;
        CommandManager::Get().Reset();
        f.project->stages.push_back(f.stage);
        f.project->stageGroups.push_back(f.root);
        f.project->selection.currentStageGroup = f.root;
        // Done last, so that lines logged during the set-up are dropped too. One test requires the
        // log to be empty after its call.
        TakeLogLines();
    }
    void TearDown() override { CommandManager::Get().Reset(); }

    static std::size_t Count(const StageGroup* group, const Stage* stage) {
        return std::size_t(std::count(group->children.begin(), group->children.end(), stage));
    }
    // The first Flush carries out what is still queued, so that there is an entry to undo. The
    // request is queued as well and takes effect in the second Flush.
    void Undo() {
        CommandManager::Get().Flush();
        RequestUndo();
        CommandManager::Get().Flush();
    }

    // Members are built before SetUp runs and destroyed after TearDown, so the saved table is the
    // one from before SetUp registered the default preset.
    PresetTableKeeper mPresets;
    Testing::ProjectFixture f{kLayerShape};
};

TEST_F(StagePresetLoadTest, DefaultPresetUnderTheRootIsOneUndoableAdd) {
    Stage* stage = AddPresetStage("Stage (Default)", f.project);
    ASSERT_NE(stage, nullptr);
    EXPECT_NE(stage, f.stage);
    // The preset is read as a copy with fresh identities, so that the same preset can be added
    // again without meeting the earlier stage.
    EXPECT_NE(stage->GetUUID(), f.stage->GetUUID());
    EXPECT_STREQ(stage->displayName(), "Stage");
    struct Expected {
        const char* name;
        std::int32_t type;
        std::int32_t hint;
    };
    // Name, layerType and hint in layer order. The type alone does not tell the layers apart:
    // Ground, Block, Sector, Object and Facility share type 3 and differ by the hints 1 to 5.
    const Expected layers[] = {{"Reference", 2, 0},   {"Ground", 3, 1},  {"Block", 3, 2},
                               {"Sector", 3, 3},      {"Object", 3, 4},  {"Facility", 3, 5},
                               {"POI", 4, 6},         {"Route", 5, 0},   {"3D Object", 1, 0},
                               {"Street View", 6, 0}, {"Labeling", 7, 0}};
    // Must hold before the loop, which uses the index of a stage layer for the table of expected
    // layers as well.
    ASSERT_EQ(stage->layers.size(), std::size(layers));
    for (std::size_t i = 0; i < stage->layers.size(); ++i) {
        EXPECT_STREQ(stage->layers[i]->displayName(), layers[i].name);
        EXPECT_EQ(stage->layers[i]->layerType, layers[i].type) << layers[i].name;
        EXPECT_EQ(stage->layers[i]->hint, layers[i].hint) << layers[i].name;
        EXPECT_EQ(stage->layers[i]->stage, stage);
    }
    EXPECT_EQ(stage->stageGroup, f.root);
    EXPECT_EQ(Count(f.root, stage), 1u);
    EXPECT_EQ(f.root->children.back(), stage);

    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 1);
    Undo();
    EXPECT_EQ(Count(f.root, stage), 0u);
    // The undo takes away the added stage and leaves the one that was in the group before.
    EXPECT_EQ(Count(f.root, f.stage), 1u);
}

TEST_F(StagePresetLoadTest, AnotherCurrentGroupGetsTheStageInOneEntry) {
    auto* group = Project::CreateItem<StageGroup>(f.project, "group");
    // The link up, the parent's list and the project's list are separate and are all set by hand,
    // so that the group is as complete as one made by the application.
    group->stageGroup = f.root;
    f.root->children.push_back(group);
    f.project->stageGroups.push_back(group);
    f.project->selection.currentStageGroup = group;

    Stage* stage = AddPresetStage("Stage (Default)", f.project);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageGroup, group);
    EXPECT_EQ(Count(group, stage), 1u);
    // The stage must be in its own group alone. Together with the single history entry below, this
    // rules out an add to the root followed by a move as a second step, which would take two
    // undos.
    EXPECT_EQ(Count(f.root, stage), 0u);

    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 1);
    Undo();
    EXPECT_EQ(Count(group, stage), 0u);
    // Checked again after the undo, which must not put the stage back into the root instead of
    // removing it.
    EXPECT_EQ(Count(f.root, stage), 0u);
}

TEST_F(StagePresetLoadTest, UnknownAndUnreadablePresetsMakeNothing) {
    const std::size_t before = f.root->children.size();
    // A name that is not in the table gives null without a log line, unlike a preset that is found
    // but cannot be read.
    EXPECT_EQ(AddPresetStage("No Such Preset", f.project), nullptr);
    EXPECT_TRUE(TakeLogLines().empty());

    // The text is valid JSON with a wrong type for "layers", so the failure comes while the stage
    // is being read and not while the text is parsed.
    RegisterStagePreset("Stage (Broken)",
                        R"({"id": 1, "name": "Broken", "itemType": 0, "layers": 5})");
    EXPECT_EQ(AddPresetStage("Stage (Broken)", f.project), nullptr);
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "Loader::Deserialize() -> invalid format"));
    EXPECT_EQ(f.root->children.size(), before);
    EXPECT_EQ(f.project->stages.size(), 1u);
    // Without the Flush a command left in the queue by the failed call would not show in the
    // count.
    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 0);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
