// A stage's AR appendix keeps the scene in step: the base-map model shows under the stage while
// the stage is shown, an asset already loaded is not loaded again, and a file that cannot be
// loaded leaves no node and marks its asset.

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Document/AssetItemTestSupport.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

class StageSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterARModel();
        Testing::RegisterAssetItemTestLoaders();
        appendix = static_cast<AppendixARStage*>(
                f.stage->GetOrCreateAppendix(typeid(AppendixARStage)));
        ASSERT_NE(appendix, nullptr);
    }
    Asset* AddAsset(const std::string& file, const std::string& text) {
        auto* asset = Project::CreateItem<Asset>(f.project, file);
        asset->assetType = kAssetModel;
        asset->SetPath(folder.write(file, text), true);
        f.project->assets.push_back(asset);
        return asset;
    }

    Testing::TempFolder folder;
    Testing::ProjectFixture f;
    AppendixARStage* appendix = nullptr;
};

TEST_F(StageSceneTest, TheBaseMapFollowsItsAssetAndTheStageVisibility) {
    Asset* first = AddAsset("first.glb", "first");
    Asset* second = AddAsset("second.glb", "second");
    AssignAsset(appendix->map, first);
    const int loads = Testing::Loads().models;
    appendix->update();
    Model* shown = appendix->MapNode();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getParent(), f.stage->node());
    EXPECT_EQ(Testing::Loads().models, loads + 1);
    appendix->update(); // nothing changed: the same node
    EXPECT_EQ(appendix->MapNode(), shown);

    // A hidden stage lets go of the node; shown again, the same node comes back.
    f.stage->setHidden(true);
    appendix->update();
    EXPECT_EQ(shown->getParent(), nullptr);
    f.stage->setHidden(false);
    appendix->update();
    EXPECT_EQ(appendix->MapNode(), shown);
    EXPECT_EQ(shown->getParent(), f.stage->node());

    // An asset whose resource is loaded already swaps the node without a load.
    ASSERT_NE(second->LoadResource(f.project->context), nullptr);
    const int before = Testing::Loads().models;
    AssignAsset(appendix->map, second);
    appendix->update();
    ASSERT_NE(appendix->MapNode(), nullptr);
    EXPECT_EQ(Testing::Loads().models, before);

    // No asset: no node.
    AssignAsset(appendix->map, nullptr);
    appendix->update();
    EXPECT_EQ(appendix->MapNode(), nullptr);
}

TEST_F(StageSceneTest, AFileThatCannotBeLoadedLeavesNoNodeAndMarksTheAsset) {
    Asset* broken = AddAsset("broken.glb", "bad model");
    AssignAsset(appendix->map, broken);
    appendix->update();
    EXPECT_EQ(appendix->MapNode(), nullptr);
    EXPECT_NE(broken->state & Statable::kAssetLoadFailed, 0u);
}

TEST_F(StageSceneTest, AReloadOfTheAssetDropsTheNodeBeforeTheResourceGoes) {
    Asset* asset = AddAsset("map.glb", "map");
    AssignAsset(appendix->map, asset);
    appendix->update();
    ASSERT_NE(appendix->MapNode(), nullptr);
    asset->state |= Statable::kAssetReloadDue;
    asset->ReleaseResource();
    EXPECT_EQ(appendix->MapNode(), nullptr);
    appendix->update(); // rebuilt from the file loaded again
    EXPECT_NE(appendix->MapNode(), nullptr);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
