// Path-finder configurations: their project-file form inside the AR appendix, the layer-rule
// moves of the list editor, and the inspector under scripted input.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/Editable/EditableTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AREditables/EditablePathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerBase.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using RouteLayer = Route::RoutePathConfig::Layer;

// Keeps only the names, in list order, so a test can compare a whole layer order in one
// expectation. The checkRegion and checkLOS flags are dropped and need checks of their own.
std::vector<std::string> Names(const std::vector<RouteLayer>& layers) {
    std::vector<std::string> names;
    for (const RouteLayer& layer : layers) names.push_back(layer.name);
    return names;
}

// The result is an ordered_json because callers compare key order and dumped text; a plain json
// would sort the keys. A failed serialize is reported but doesn't stop the test, so the caller
// goes on with whatever the value holds by then.
nlohmann::ordered_json Written(PathFinderConfigAR& config) {
    nlohmann::ordered_json value;
    EXPECT_TRUE(SerializerForPathFinderConfig()->serialize(&config, &value, nullptr));
    return value;
}

TEST(PathFinderConfigAR, ElementsReadWithDefaultsForWhatTheyLeaveOut) {
    RegisterExpansionAR();
    Testing::ProjectFixture f;
    struct Case {
        const char* element;
        const char* written; // the options and layers written back
    } cases[] = {
            {R"({})",
             R"({"searchAroundStart":false,"searchAroundEnd":false,"pathSearchRadius":10.0,)"
             R"("startPointInObject":false,"endPointInObject":false,"stepBackOnTransition":false,)"
             R"("stepBackDistance":0.5,"use4DirectionSearch":false,"layers":[]})"},
            {R"({"layers":[{"layer":"Sector"}]})",
             R"({"searchAroundStart":false,"searchAroundEnd":false,"pathSearchRadius":10.0,)"
             R"("startPointInObject":false,"endPointInObject":false,"stepBackOnTransition":false,)"
             R"("stepBackDistance":0.5,"use4DirectionSearch":false,)"
             R"("layers":[{"layer":"Sector","checkRegion":false,"checkLOS":false}]})"},
            {R"({"searchAroundEnd":true,"pathSearchRadius":2.5,"use4DirectionSearch":true,)"
             R"("stepBackDistance":1,"layers":[{"layer":"Wall","checkLOS":true},)"
             R"({"layer":"Room","checkRegion":true}]})",
             R"({"searchAroundStart":false,"searchAroundEnd":true,"pathSearchRadius":2.5,)"
             R"("startPointInObject":false,"endPointInObject":false,"stepBackOnTransition":false,)"
             R"("stepBackDistance":1.0,"use4DirectionSearch":true,)"
             R"("layers":[{"layer":"Wall","checkRegion":false,"checkLOS":true},)"
             R"({"layer":"Room","checkRegion":true,"checkLOS":false}]})"},
    };
    // Fetched once and used for all cases, so it must not carry state from one element to the
    // next. The null check is an ASSERT because the loop dereferences it.
    DeserializerBase* reader = PathFinderConfigARTypeFactory::Get()->deserializer(1, 0);
    ASSERT_NE(reader, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // A new configuration per case: options that an earlier element set would otherwise pass
        // for defaults in a later one.
        auto* config = Project::CreateItem<PathFinderConfigAR>(f.project, "config");
        Provider provider;
        provider.Reset(f.project, ResolveMode::Upsert);
        // A plain json sorts its keys, so the reader gets them in alphabetical order whatever the
        // case text says. The order checked below therefore comes from the serializer alone.
        const nlohmann::json element = nlohmann::json::parse(c.element);
        ASSERT_TRUE(reader->deserialize(config, &element, &provider, nullptr));
        nlohmann::ordered_json written = Written(*config);
        // The identity comes first, then the options in their fixed order.
        std::vector<std::string> head;
        for (const auto& [key, value] : written.items()) head.push_back(key);
        // Cuts the list to the first five keys, or pads it with empty strings if there are fewer,
        // so the comparison covers just the head and fails cleanly on a short object.
        head.resize(5);
        EXPECT_EQ(head, (std::vector<std::string>{"type", "id", "uuid", "name", "appendices"}));
        // The identity values belong to the object created here, not to the element, so they are
        // removed before the text is compared. What remains must match to the character, number
        // form included: a stepBackDistance read as 1 is written as 1.0.
        for (const char* key : {"type", "id", "uuid", "name", "appendices"}) written.erase(key);
        EXPECT_EQ(written.dump(), c.written);
    }
}

TEST(PathFinderConfigAR, MovedLayerRulesLandWhereTheListEditorDroppedThem) {
    struct Case {
        // Indices refer to the list before the move, and the entry goes in front of position
        // target + offset. Taking it out first shifts later positions down by one: for 0, 2, 0 the
        // gap is at 2, which becomes 1, giving B A C D. For 0, 3, 1 it is at 4, which becomes 3,
        // the end. Source 4 is past the last of four entries, so the list stays as it is.
        int source, target, offset;
        std::vector<std::string> order;
    } cases[] = {
            {2, 0, 0, {"C", "A", "B", "D"}}, // the third onto the first becomes the first
            {0, 2, 0, {"B", "A", "C", "D"}}, // the first onto the third lands second
            {0, 3, 1, {"B", "C", "D", "A"}}, // after the last
            {1, 1, 0, {"A", "B", "C", "D"}}, {4, 0, 0, {"A", "B", "C", "D"}}, // no such entry
    };
    for (const Case& c : cases) {
        // Built again for each case, as MoveLayerRule edits the list in place.
        std::vector<RouteLayer> layers;
        for (const char* name : {"A", "B", "C", "D"}) layers.push_back({name, false, false});
        MoveLayerRule(layers, c.source, c.target, c.offset);
        EXPECT_EQ(Names(layers), c.order) << c.source << " -> " << c.target << " + " << c.offset;
    }
}

class PathFinderConfigProjectFile : public ::testing::Test {
protected:
    void SetUp() override { RegisterExpansionAR(); }
    // Looked up on each call, because OpenProject changes which project is current; a pointer
    // taken before it doesn't refer to the project just read.
    Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }
    // The cast is unchecked and relies on the appendix being stored under its own type. A null
    // result stays null through the cast, so callers can test for it.
    AppendixARProject* AppendixOf(Project* project) {
        return static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)));
    }
    Testing::TestFolder folder;
};

TEST_F(PathFinderConfigProjectFile, ConfigurationsAreProjectObjectsThatSaveAndReopenEqual) {
    Project* project = CreateDefaultProject();
    AppendixARProject* appendix = AppendixOf(project);
    ASSERT_NE(appendix, nullptr);
    PathFinderConfigAR* global = appendix->pathFinderConfig;
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetName(), "PathFinderConfig (Default)");
    EXPECT_NE(global->GetState() & Statable::kImmutable, 0u);
    EXPECT_EQ(Names(global->data.layers), (std::vector<std::string>{"Sector", "Object"}));

    // A second configuration, selected as the global one.
    auto* own = Project::CreateItem<PathFinderConfigAR>(project, "Mall");
    // These values differ from the defaults (false, and the layers Sector and Object), so finding
    // them after reopening shows that they came from the file.
    own->data.searchAroundStart = true;
    own->data.layers = {{"Walls", false, true}};
    // Only the selection changes: the default configuration stays in the project beside this one,
    // which matters for the count after the deletion below.
    appendix->pathFinderConfig = own;
    const fs::path first = folder / "first.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(first));

    ASSERT_TRUE(OpenProject(first.string()));
    AppendixARProject* read = AppendixOf(Current());
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->pathFinderConfig, nullptr);
    EXPECT_EQ(read->pathFinderConfig->GetName(), "Mall");
    EXPECT_TRUE(read->pathFinderConfig->data.searchAroundStart);
    ASSERT_EQ(read->pathFinderConfig->data.layers.size(), 1u);
    EXPECT_TRUE(read->pathFinderConfig->data.layers[0].checkLOS);
    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(second));
    // Equal bytes cover what the single checks above don't: ids, key order and number form must
    // all survive reading and writing again.
    EXPECT_EQ(Testing::ReadBytes(second), Testing::ReadBytes(first));

    // A deleted global configuration is written as "" and reads back as none.
    Project* open = Current();
    ASSERT_EQ(open->DestroyObject(AppendixOf(open)->pathFinderConfig), 1u);
    // Cleared by hand before saving, so that the appendix doesn't keep pointing at the destroyed
    // object.
    AppendixOf(open)->pathFinderConfig = nullptr;
    const fs::path third = folder / "third.tsproj";
    ASSERT_TRUE(Saver(open).SaveAs(third));
    const auto value = nlohmann::json::parse(Testing::ReadBytes(third));
    for (const auto& element : value["appendices"]) {
        if (element["type"] != "AppendixARProject") continue;
        EXPECT_EQ(element["pathFinderConfig"], "");
        // Of the two configurations, Mall was destroyed and the default one is left.
        EXPECT_EQ(element["pathFinderConfigs"].size(), 1u);
    }
    ASSERT_TRUE(OpenProject(third.string()));
    EXPECT_EQ(AppendixOf(Current())->pathFinderConfig, nullptr);
}

// --- the inspector --------------------------------------------------------------------------

class PathFinderConfigInspector : public Testing::InspectorTest {
protected:
    // The type is registered before the configuration is created, and the inspectors are connected
    // before a test shows it.
    PathFinderConfigInspector() {
        RegisterExpansionAR();
        ConnectARInspectors(); // as the editor's start-up does
        config = Project::CreateItem<PathFinderConfigAR>(f.project, "Config");
        config->data.layers = {{"Sector", false, false}};
    }
    PathFinderConfigAR* config = nullptr;
};

TEST_F(PathFinderConfigInspector, AnEditSetsTheRebuildBitAndAnUneditableConfigurationStaysAsItIs) {
    auto body = show(config);
    // ImGui hashes a label together with the ID stack at the time of the call, so the lookup is
    // passed as a function instead of a ready value. The label goes through Localize to match the
    // displayed text.
    const ImGuiID check = id([] { return ImGui::GetID(Localize("Search Around Start")); });
    ImVec2 at;
    ASSERT_TRUE(locate(check, body, &at));

    config->state |= Statable::kUneditable;
    click(at, body);
    // The refused click must leave both the value and the pending bit alone; a bit set without an
    // edit would ask for a needless rebuild.
    EXPECT_FALSE(config->data.searchAroundStart);
    EXPECT_EQ(config->pending & PathFinderConfigAR::kPendingOptions, 0u);

    config->state &= ~Statable::kUneditable;
    // The same click at the same place now works, which shows that the uneditable bit stopped the
    // first one and not a missed position.
    click(at, body);
    EXPECT_TRUE(config->data.searchAroundStart);
    EXPECT_NE(config->pending & PathFinderConfigAR::kPendingOptions, 0u);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
