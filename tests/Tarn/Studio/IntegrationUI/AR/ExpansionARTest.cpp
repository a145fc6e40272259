// The AR expansion's registrations: one instance under "AR", its kind and layer-type names, and
// the "Stage (Tour)" preset read as a new stage.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Studio/Widgets/HeadlessImGui.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ConfigurationPrototypes.h"
#include "Tarn/Studio/IntegrationUI/AR/ARShellHooks.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/StagePresets.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"
#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/ItemKindNames.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/StageImport.h"
#include "Tarn/Studio/Widgets/ButtonBar.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

// Follows each registered name through the registries: name to type, type to factory, factory to a
// new object, and from that object back to the same type and factory.
TEST(ExpansionARTest, RegistersBeforeMainOnceWithItsNamesAndPresets) {
    // No test of this program asks for the registration: the static initialiser made it.
    ExpansionBase* registered = ExpansionRegistry::Instance().FindByName("AR");
    // An assertion rather than an expectation, because this pointer is the reference for the
    // identity check further down.
    ASSERT_NE(registered, nullptr);
    for (const char* name : {"AppendixARProject", "AppendixARStage", "AppendixARModel",
                             "AppendixARCustomRange", "IndicatorConfigAR", "POIConfigAR"}) {
        SCOPED_TRACE(name);
        const std::type_index type = TypeRegistry::Instance().FindByName(name);
        // VoidType() stands for "no such name" here, so a missing registration stops the test
        // before a factory is looked up for it.
        ASSERT_NE(type, TypeRegistry::VoidType());
        TypeFactoryBase* factory = TypeRegistry::Instance().FindFactory(type);
        ASSERT_NE(factory, nullptr);
        EXPECT_STREQ(factory->name(), name);
        EXPECT_NE(factory->serializer(1, 0), nullptr);
        EXPECT_NE(factory->deserializer(1, 0), nullptr);
        // The bit is asked for twice: it has to be non-zero and stay the same, so a factory that
        // handed out a fresh bit on each call would fail.
        const std::uint32_t bit = factory->typeBit();
        EXPECT_NE(bit, 0u);
        EXPECT_EQ(factory->typeBit(), bit);
        // create() hands over a raw pointer; the unique_ptr owns the object and deletes it at the
        // end of each pass.
        std::unique_ptr<TypeBase> made(factory->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeInfo(), type);
        EXPECT_EQ(made->typeFactory(), factory);
    }
    // ObjectConfigAR is not in the name list above, so its writer and reader are looked up by
    // their own keys instead.
    EXPECT_NE(SerializerRegistry::Instance().Find(ProjectFileWriter<ObjectConfigAR>::Key()),
              nullptr);
    EXPECT_NE(DeserializerRegistry::Instance().Find(ProjectFileReader<ObjectConfigAR>::Key()),
              nullptr);
    for (std::type_index type :
         {std::type_index(typeid(AppendixARProjectMisc)),
          std::type_index(typeid(IndicatorConfigAR)), std::type_index(typeid(POIConfigAR))}) {
        EXPECT_NE(ConfigurationPrototypes::Instance().Find(type), nullptr);
    }

    // Registering again has to be harmless: both calls return the instance found by name at the
    // start, not a second one.
    ExpansionAR* expansion = RegisterExpansionAR();
    EXPECT_EQ(expansion, registered);
    EXPECT_EQ(RegisterExpansionAR(), expansion);
    // The same class under another name is refused with null, so the name passed in cannot be used
    // to get round the single instance.
    EXPECT_EQ(ExpansionRegistry::Instance().Register<ExpansionAR>("AR again"), nullptr);

    const char* kinds[] = {"Video", "Audio", "Course", "InfoPanel"};
    // The kind minus 100 is the index into the names: 100 gives kinds[0], "Video", and 103 gives
    // kinds[3], "InfoPanel". The loop's bounds and the array have to change together.
    for (int kind = 100; kind <= 103; ++kind) {
        EXPECT_STREQ(ItemKindNames::Find(kind), kinds[kind - 100]);
    }
    // Layer types are numbered apart from item kinds: 100 is "Tour" here but "Video" above.
    EXPECT_STREQ(KindName(LayerTypeNames(), 100), "Tour");

    std::vector<std::string> presets;
    for (const auto& [name, text] : GetStagePresets()) presets.push_back(name);
    // The whole list is compared, order included, so another preset or a different registration
    // order fails here.
    EXPECT_EQ(presets, (std::vector<std::string>{"Stage (Default)", "Stage (Tour)"}));
}

TEST(ExpansionARTest, TourPresetMakesTheTourStage) {
    Testing::RegisterTestSerializers();
    // Starts from an empty history, so that the count at the end covers this test's work alone.
    CommandManager::Get().Reset();
    Testing::ProjectFixture f{kLayerShape};
    f.project->stages.push_back(f.stage);
    f.project->stageGroups.push_back(f.root);
    f.project->selection.currentStageGroup = f.root;

    Stage* stage = AddPresetStage("Stage (Tour)", f.project);
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->displayName(), "Stage (Tour)");
    EXPECT_EQ(stage->usage, 1u);
    struct Expected {
        const char* name;
        std::int32_t type;
        std::uint32_t usage;
    } const layers[] = {
            {"Custom Range", 3, 1}, {"Route", 5, 0}, {"Tour", 100, 0}, {"3D Object", 1, 0}};
    // The count is asserted first, since the loop indexes stage->layers by the table's length and
    // would run past the end of a shorter list.
    ASSERT_EQ(stage->layers.size(), std::size(layers));
    for (std::size_t i = 0; i < std::size(layers); ++i) {
        SCOPED_TRACE(layers[i].name);
        EXPECT_STREQ(stage->layers[i]->displayName(), layers[i].name);
        EXPECT_EQ(stage->layers[i]->layerType, layers[i].type);
        EXPECT_EQ(stage->layers[i]->usage, layers[i].usage);
        // Only the immutable bit is tested; other state bits may be set or clear.
        EXPECT_NE(stage->layers[i]->state & Statable::kImmutable, 0u);
    }
    // Flushed before counting, as in the other command tests. The stage and its four layers
    // together make one history entry, not five.
    CommandManager::Get().Flush();
    EXPECT_EQ(CommandManager::Get().History().Size(), 1);
    // Clears the shared command manager while the fixture's project still exists.
    CommandManager::Get().Reset();
}

TEST(ExpansionARTest, ToolBarButtonsAreAsHighAsTheShellsBar) {
    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(800, 200)};
    ExpansionAR* expansion = RegisterExpansionAR();
    // Two heights, so that a button of fixed size cannot pass both rounds.
    for (float height : {30.0f, 56.0f}) {
        ImGui::NewFrame();
        ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0)); // as the shell's bar
        expansion->renderToolBar(height);
        // ImGui reports the size of the last item submitted, so this has to come right after the
        // tool bar is drawn, and it measures that one button only.
        const ImVec2 last = ImGui::GetItemRectSize(); // the path-finding button
        ImGui::PopStyleVar();
        ImGui::End();
        ImGui::Render();
        const std::array<float, 2> expected = ButtonBar::ButtonSize(height);
        EXPECT_FLOAT_EQ(last.x, expected[0]) << height;
        EXPECT_FLOAT_EQ(last.y, expected[1]) << height;
    }
}

// The expansion's keys and its Tools > AR menu reach the shell only through the calls the
// editor's start-up hands in; without them it binds nothing and shows no menu.
TEST(ExpansionARTest, KeysAndTheAtlasMenuGoThroughTheShellHooks) {
    Tarn::Studio::Testing::HeadlessImGui imgui{ImVec2(800, 200)};
    ExpansionAR* expansion = RegisterExpansionAR();
    ARShellHooks& hooks = ARShellHooks::Get();
    // The hooks are shared by the whole program; clearing them makes the first initialize() run
    // with none set.
    hooks = ARShellHooks{};
    std::vector<std::pair<std::string, std::string>> bound;
    expansion->initialize(); // no hook: nothing to bind through
    hooks.bindShortcut = [&bound](const char* key, std::function<void()> action,
                                  const char* label) {
        // Checks that the action holds something callable, without running it.
        EXPECT_TRUE(action);
        bound.emplace_back(key, label);
    };
    expansion->initialize();
    const std::vector<std::pair<std::string, std::string>> expected = {{"I", "Path Finding Mode"},
                                                                       {"K", "Panel Stamp Mode"}};
    EXPECT_EQ(bound, expected);

    // The menu, drawn in a menu bar: submitted when the atlas box is handed in, absent otherwise.
    int opened = 0;
    // Draws one whole frame and tells whether the menu added an item. The hook is set or emptied
    // on each call, so no call depends on the one before.
    auto submitsMenu = [&](bool withHook) {
        hooks.openPOIAtlasGenerator =
                withHook ? std::function<void()>([&opened] { ++opened; }) : std::function<void()>();
        ImGui::NewFrame();
        ImGui::Begin("tools", nullptr, ImGuiWindowFlags_MenuBar | ImGuiWindowFlags_NoSavedSettings);
        ImGui::BeginMenuBar();
        ImGui::Button("before");
        // The button gives a known last item: if renderToolMenu() submits nothing, the ID stays
        // the same, while a menu's title, even closed, replaces it.
        const ImGuiID before = ImGui::GetItemID();
        expansion->renderToolMenu();
        const bool submitted = ImGui::GetItemID() != before;
        ImGui::EndMenuBar();
        ImGui::End();
        ImGui::Render();
        return submitted;
    };
    EXPECT_FALSE(submitsMenu(false));
    EXPECT_TRUE(submitsMenu(true));
    EXPECT_EQ(opened, 0); // shown, not chosen
    // The hooks hold lambdas that refer to the locals `bound` and `opened`, so they have to be
    // emptied before those go out of scope.
    hooks = ARShellHooks{};
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
