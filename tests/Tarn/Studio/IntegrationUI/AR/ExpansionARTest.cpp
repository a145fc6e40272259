// The AR expansion's registrations: one instance under "AR", its kind and layer-type names, and
// the "Stage (Tour)" preset read as a new stage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Document/DocumentTestSupport.h"
#include "ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Loader.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(ExpansionARTest, RegistersOnceWithItsNamesAndPresets) {
    ExpansionAR* expansion = RegisterExpansionAR();
    ASSERT_NE(expansion, nullptr);
    EXPECT_EQ(RegisterExpansionAR(), expansion);
    EXPECT_EQ(ExpansionRegistry::Instance().FindByName("AR"), expansion);
    EXPECT_EQ(ExpansionRegistry::Instance().Register<ExpansionAR>("AR again"), nullptr);

    const char* kinds[] = {"Video", "Audio", "Course", "InfoPanel"};
    for (int kind = 100; kind <= 103; ++kind) {
        EXPECT_STREQ(ItemKindNames::Find(kind), kinds[kind - 100]);
    }
    EXPECT_STREQ(KindName(LayerTypeNames(), 100), "Tour");

    std::vector<std::string> presets;
    for (const auto& [name, text] : GetStagePresets()) presets.push_back(name);
    EXPECT_EQ(presets, (std::vector<std::string>{"Stage (Default)", "Stage (Tour)"}));
}

TEST(ExpansionARTest, TourPresetMakesTheTourStage) {
    RegisterExpansionAR();
    Testing::RegisterTestSerializers();
    CommandManager::Get().Reset();
    Testing::ProjectFixture f{kLayerShape};
    f.project->stages.push_back(f.stage);
    f.project->stageGroups.push_back(f.root);
    f.project->selection.currentStageGroup = f.root;

    Stage* stage = Loader::Deserialize("Stage (Tour)", f.project);
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->displayName(), "Stage (Tour)");
    EXPECT_EQ(stage->usage, 1u);
    struct Expected {
        const char* name;
        std::int32_t type;
        std::uint32_t usage;
    } const layers[] = {{"Custom Range", 3, 1}, {"Route", 5, 0}, {"Tour", 100, 0}, {"3D Object", 1, 0}};
    ASSERT_EQ(stage->layers.size(), std::size(layers));
    for (std::size_t i = 0; i < std::size(layers); ++i) {
        SCOPED_TRACE(layers[i].name);
        EXPECT_STREQ(stage->layers[i]->displayName(), layers[i].name);
        EXPECT_EQ(stage->layers[i]->layerType, layers[i].type);
        EXPECT_EQ(stage->layers[i]->usage, layers[i].usage);
        EXPECT_NE(stage->layers[i]->state & Statable::kImmutable, 0u);
    }
    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 1);
    CommandManager::Get().Reset();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
