// The indicator, POI and object configurations: template defaults, independent values, their
// JSON, and the appendix's lists and selections through save and reopen.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ARTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ARAppendixOf;
using Testing::ReadBytes;

// Serializes the body into fresh JSON, so editing the result leaves the configuration untouched.
// The checks are EXPECT because gtest's ASSERT macros need a void function; a null body is
// recorded as a failure and yields null JSON.
nlohmann::json BodyOf(const ConfigurationAR& config) {
    nlohmann::json body;
    EXPECT_NE(config.body, nullptr);
    if (config.body != nullptr) {
        EXPECT_TRUE(config.body->serialize(body));
    }
    return body;
}

// Changes one member by a round trip: the whole body is serialized, the key replaced and
// everything loaded back, so the other members are passed in with their present values.
void SetMember(ConfigurationAR& config, const char* key, const nlohmann::json& member) {
    nlohmann::json body = BodyOf(config);
    body[key] = member;
    ASSERT_TRUE(config.body->loadValue(&body));
}

// Gives each test a new default project and its AR appendix. A failed ASSERT in SetUp keeps gtest
// from running the test body, so the tests use both pointers without checking them again.
class ConfigurationARTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VisualFSM::GetFSMEditorWindow().load(nlohmann::json()));
        project = CreateDefaultProject();
        ASSERT_NE(project, nullptr);
        appendix = AppendixOf(project);
        ASSERT_NE(appendix, nullptr);
        Testing::TakeLogLines();
    }
    // The lookup key and the cast name the same type, which the unchecked static_cast relies on. A
    // null result stays null through the cast, and callers assert on it.
    static AppendixARProject* AppendixOf(Project* of) {
        return static_cast<AppendixARProject*>(of->GetAppendix(typeid(AppendixARProject)));
    }
    Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }

    Testing::TestFolder folder;
    // Both pointers are set in SetUp and not updated by OpenProject, so checks on a reopened
    // project go through Current() and AppendixOf() instead.
    Project* project = nullptr;
    AppendixARProject* appendix = nullptr;
};

TEST_F(ConfigurationARTest, NewConfigurationsHoldTheTemplateDefaultsAndOwnTheirValues) {
    auto* first = Project::CreateItem<IndicatorConfigAR>(project, "first");
    auto* second = Project::CreateItem<IndicatorConfigAR>(project, "second");
    ASSERT_NE(first, nullptr);
    const nlohmann::json body = BodyOf(*first);
    EXPECT_EQ(body["nodeSpacing"], 1.5);
    EXPECT_EQ(body["dynamicNodeGeneration"], true);
    const std::pair<const char*, std::size_t> sections[] = {
            {"ground", 2}, {"turnspot", 6}, {"indoor", 4}, {"nextstep", 3}};
    std::size_t models = 0;
    for (const auto& [section, count] : sections) {
        SCOPED_TRACE(section);
        ASSERT_EQ(body[section]["models"].size(), count);
        models += count;
        for (const auto& model : body[section]["models"]) {
            EXPECT_TRUE(model["asset"].get<std::string>().starts_with("Contents/Indicator/"));
        }
    }
    // 2 + 6 + 4 + 3 over the four sections; a changed count in the table has to be matched here.
    EXPECT_EQ(models, 15u);
    // Index 3 exists because the loop has asserted six turnspot models; the entry's type number
    // equals its position here.
    EXPECT_EQ(body["turnspot"]["models"][3]["name"], "up");
    EXPECT_EQ(body["turnspot"]["models"][3]["type"], 3);
    EXPECT_EQ(body["nextstep"]["models"][2]["position"], nlohmann::json({0.0, -1.75, -5.0}));

    // Same format, separate values.
    EXPECT_EQ(first->body->format(), second->body->format());
    SetMember(*first, "nodeSpacing", 2.0);
    EXPECT_EQ(BodyOf(*first)["nodeSpacing"], 2.0);
    EXPECT_EQ(BodyOf(*second)["nodeSpacing"], 1.5);

    auto* poi = Project::CreateItem<POIConfigAR>(project, "poi");
    const nlohmann::json poiBody = BodyOf(*poi);
    ASSERT_EQ(poiBody.size(), 5u);
    // 1.8 and 0.66 have no exact binary form, so these members are read as float and compared with
    // a tolerance; 1.5 and 2.0 above are exact and can use plain equality.
    EXPECT_FLOAT_EQ(poiBody["actionRange"].get<float>(), 3.0f);
    EXPECT_FLOAT_EQ(poiBody["renderingRange"].get<float>(), 7.0f);
    EXPECT_FLOAT_EQ(poiBody["baseHeight"].get<float>(), 1.8f);
    EXPECT_FLOAT_EQ(poiBody["scale"].get<float>(), 0.66f);
    EXPECT_EQ(poiBody["isSemantic"], true);
}

// Saves edited configurations, checks the JSON, reopens the file and saves it again, so a value
// lost in either direction shows up as a wrong member or as differing bytes.
TEST_F(ConfigurationARTest, ListsAndSelectionsReopenEqualAndByteEqual) {
    auto* indicator = Project::CreateItem<IndicatorConfigAR>(project, "Mall indicators");
    SetMember(*indicator, "nodeSpacing", 2.0);
    auto* poi = Project::CreateItem<POIConfigAR>(project, "Mall POIs");
    SetMember(*poi, "isSemantic", false);
    appendix->indicatorConfig = indicator;
    appendix->poiConfig = poi;
    // Copied before the project is reopened, so the later comparison does not depend on the old
    // item still existing.
    const int indicatorId = indicator->GetId();
    const UUID indicatorUuid = indicator->GetUUID();

    const fs::path first = folder / "first.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(first));
    const nlohmann::ordered_json saved = ARAppendixOf(first);
    // The default project already holds one configuration of each kind, so the added ones come
    // second: index 1 is "Mall indicators", index 0 the immutable one.
    ASSERT_EQ(saved["indicatorConfigs"].size(), 2u);
    ASSERT_EQ(saved["poiConfigs"].size(), 2u);
    const nlohmann::ordered_json& element = saved["indicatorConfigs"][1];
    std::vector<std::string> keys;
    for (const auto& [key, value] : element.items()) keys.push_back(key);
    ASSERT_GE(keys.size(), 6u);
    // Key order is part of the format: the item's own fields come first, then the body's members
    // follow directly beside them instead of in a nested object.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
              (std::vector<std::string>{"type", "id", "uuid", "name", "appendices",
                                        "dynamicNodeGeneration"}));
    EXPECT_EQ(element["type"], "IndicatorConfigAR");
    // The stored body holds plain member names only.
    EXPECT_EQ(element.dump().find("$$"), std::string::npos);
    EXPECT_EQ(element.dump().find("##"), std::string::npos);
    // The selection is stored as a reference, the UUID of a list element, not as a second copy of
    // the configuration.
    EXPECT_EQ(saved["indicatorConfig"], element["uuid"]);
    EXPECT_EQ(saved["indicatorConfigs"][0]["immutable"], true);

    ASSERT_TRUE(OpenProject(first.string()));
    AppendixARProject* read = AppendixOf(Current());
    ASSERT_NE(read, nullptr);
    IndicatorConfigAR* global = read->GlobalIndicatorConfig();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetName(), "Mall indicators");
    EXPECT_EQ(global->GetId(), indicatorId);
    EXPECT_EQ(global->GetUUID(), indicatorUuid);
    // 2.0 rather than the template's 1.5 shows that the value came from the file; the false
    // isSemantic below does the same against a default of true.
    EXPECT_EQ(BodyOf(*global)["nodeSpacing"], 2.0);
    ASSERT_NE(read->GlobalPOIConfig(), nullptr);
    EXPECT_EQ(BodyOf(*read->GlobalPOIConfig())["isSemantic"], false);

    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(second));
    // Byte equality needs ids, UUIDs, key order and number formatting to survive loading; an id
    // generated anew on reading would fail here.
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

// The test destroys the selected configurations without clearing the appendix's two selection
// fields, so the saver has to cope with selections whose target is gone.
TEST_F(ConfigurationARTest, DeletedSelectionsWriteEmptyTextAndReadBackAsNone) {
    project->DestroyObject(appendix->indicatorConfig);
    project->DestroyObject(appendix->poiConfig);
    const fs::path file = folder / "deleted.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(file));
    const nlohmann::ordered_json saved = ARAppendixOf(file);
    EXPECT_EQ(saved["indicatorConfig"], "");
    EXPECT_EQ(saved["poiConfig"], "");
    // Compared with an empty array because null JSON would not equal it: an emptied list is still
    // written as a list.
    EXPECT_EQ(saved["indicatorConfigs"], nlohmann::ordered_json::array());
    EXPECT_EQ(saved["poiConfigs"], nlohmann::ordered_json::array());

    ASSERT_TRUE(OpenProject(file.string()));
    AppendixARProject* read = AppendixOf(Current());
    ASSERT_NE(read, nullptr);
    // Opening does not fall back to a default configuration when the stored selection is empty.
    EXPECT_EQ(read->indicatorConfig, nullptr);
    EXPECT_EQ(read->poiConfig, nullptr);
}

TEST_F(ConfigurationARTest, ObjectConfigurationWritesItsKeysAndResolvesItsRange) {
    Testing::ProjectFixture f{kLayerShape};
    auto* shape = f.AddItem<GeometryItem>("room");
    ObjectConfigAR record;
    record.visibility = ObjectConfigAR::kAlways;
    record.renderingRange = 12.5f;
    record.customRange.Assign(shape);
    // The key present beforehand shows that the writer adds to the object it is given: classId
    // stays first in the text below. actionRange was not set on the record, so its 3.0 is the
    // default.
    nlohmann::ordered_json value = {{"classId", "door"}};
    ASSERT_TRUE(ProjectFileWriter<ObjectConfigAR>{}.Write(record, value));
    EXPECT_EQ(value.dump(), R"({"classId":"door","renderingRange":12.5,"actionRange":3.0,)"
                            R"("visibility":2,"customRange":")" +
                                    EncodeBase64(shape->GetUUID()) + R"("})");

    Provider provider;
    // Bound to the fixture's project so that the UUID text resolves to the existing shape, which
    // the pointer comparison below demands.
    provider.Reset(f.project, ResolveMode::Upsert);
    ObjectConfigAR copy;
    // Differs from the default 3.0, so a reader that reset absent members would be noticed.
    copy.actionRange = 9.0f;
    nlohmann::json partial = {{"visibility", 1}, {"customRange", EncodeBase64(shape->GetUUID())}};
    ASSERT_TRUE(ProjectFileReader<ObjectConfigAR>{}.Read(copy, partial, &provider));
    EXPECT_EQ(copy.visibility, ObjectConfigAR::kNavigation);
    EXPECT_EQ(copy.actionRange, 9.0f); // absent: unchanged
    EXPECT_EQ(copy.customRange.Get(), shape);

    // A deleted range is written as the empty text.
    f.project->DestroyObject(shape);
    // Writes into the same JSON again, so the UUID text from the first write must be replaced, not
    // left standing. The record itself was not changed in between.
    ASSERT_TRUE(ProjectFileWriter<ObjectConfigAR>{}.Write(record, value));
    EXPECT_EQ(value["customRange"], "");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
