// The AR project appendix in the project file: key order, byte-equal round trips through open
// and save, the default appendix, and the state machines it carries for the state-machine editor.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProjectFile/ProjectFileTestSupport.h"
#include "ProjectFileTestFolder.h"
#include "Tarn/Studio/IntegrationUI/AR/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Saver.h"
#include "Tarn/UUID.h"
#include "Tarn/VisualFSM/EditorWindow.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Link.h"
#include "Tarn/VisualFSM/SaveLoadEditor.h"
#include "Tarn/VisualFSM/State.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::WriteBytes;
using VisualFSM::GetFSMEditorWindow;

/// A state-machine document with the machines "alpha" and "beta".
nlohmann::json TwoMachines() {
    VisualFSM::FSMProject project;
    project.flagSet = std::make_unique<VisualFSM::FlagSet>();
    VisualFSM::FSM* alpha = project.createFSM("alpha", UUID{}, 1);
    alpha->initialState = alpha->createState("a1", UUID{}, 101, nullptr);
    alpha->createState("a2", UUID{}, 102, nullptr);
    alpha->createTransition("go", UUID{}, 103,
                            VisualFSM::Link{101, 0, 102, VisualFSM::kInputPin}, nullptr);
    VisualFSM::FSM* beta = project.createFSM("beta", UUID{}, 2);
    beta->initialState = beta->createState("b1", UUID{}, 101, nullptr);
    nlohmann::ordered_json document;
    EXPECT_TRUE(VisualFSM::SaveFSMProject(&project, document, 4));
    return nlohmann::json::parse(document.dump());
}

std::vector<std::string> EditorMachines() {
    std::vector<std::string> names;
    VisualFSM::FSMProject* project = GetFSMEditorWindow().editor->project;
    if (project->placeholder) return names;
    nlohmann::ordered_json saved;
    EXPECT_TRUE(GetFSMEditorWindow().save(saved));
    for (const auto& fsm : saved["FSMs"]) names.push_back(fsm["name"]);
    return names;
}

nlohmann::ordered_json ARAppendixOf(const fs::path& file) {
    const auto value = nlohmann::ordered_json::parse(ReadBytes(file));
    for (const auto& appendix : value["appendices"]) {
        if (appendix["type"] == "AppendixARProject") return appendix;
    }
    ADD_FAILURE() << "no AR appendix in " << file;
    return {};
}

class ARProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::TakeLogLines();
        ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    }
    Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }
    /// A saved project with the default AR appendix and the editor's machines.
    fs::path SaveARProject(const std::string& name, const nlohmann::json& fsm) {
        // A new project gets the default AR appendix, so machines made before the first save
        // are saved with it.
        Project* project = CreateDefaultProject();
        EXPECT_NE(project->GetAppendix(typeid(AppendixARProject)), nullptr);
        EXPECT_TRUE(GetFSMEditorWindow().load(fsm));
        const fs::path file = folder / name;
        EXPECT_TRUE(Saver(project).SaveAs(file));
        return file;
    }
    Testing::TestFolder folder;
};

TEST_F(ARProjectFileTest, AppendixKeepsItsKeyOrderAndReopensByteEqual) {
    const fs::path first = SaveARProject("first.tsproj", TwoMachines());
    const nlohmann::ordered_json appendix = ARAppendixOf(first);
    std::vector<std::string> keys;
    for (const auto& [key, value] : appendix.items()) keys.push_back(key);
    const std::vector<std::string> expected = {
            "type", "indicatorConfig", "pathFinderConfig", "poiConfig", "indicatorConfigs",
            "pathFinderConfigs", "poiConfigs", "poiStyle", "misc", "pathfinder.remote.url",
            "pathfinder.remote.tolerance", "fsm"};
    EXPECT_EQ(keys, expected);
    // Two projects given the default appendix share the three configuration UUIDs.
    EXPECT_EQ(appendix["indicatorConfig"], "IndicatorConfigARAAAAA==");
    EXPECT_EQ(appendix["pathFinderConfig"], "PathFinderConfigARAAAA==");
    EXPECT_EQ(appendix["poiConfig"], "POIConfigARAAAAAAAAAAA==");
    EXPECT_EQ(appendix["indicatorConfigs"][0]["uuid"], appendix["indicatorConfig"]);
    EXPECT_EQ(appendix["poiStyle"]["name"], "POIStyle (Default)");
    EXPECT_EQ(appendix["fsm"]["version"], 4);
    ASSERT_EQ(appendix["fsm"]["FSMs"].size(), 2u);

    // Opening puts the file's machines into the editor; saving again gives the same bytes.
    ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    ASSERT_TRUE(OpenProject(first.string()));
    EXPECT_EQ(EditorMachines(), (std::vector<std::string>{"alpha", "beta"}));
    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(second));
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

TEST_F(ARProjectFileTest, RemotePathFinderAndMissingMachinesReadAsTheFileSays) {
    const fs::path file = SaveARProject("remote.tsproj", TwoMachines());
    auto value = nlohmann::ordered_json::parse(ReadBytes(file));
    for (auto& appendix : value["appendices"]) {
        if (appendix["type"] != "AppendixARProject") continue;
        appendix["pathfinder.remote.url"] = "https://route.example/api";
        appendix["pathfinder.remote.tolerance"] = 2; // an integer reads as 2.0
        appendix.erase("fsm");
    }
    WriteBytes(file, value.dump(4));
    ASSERT_TRUE(OpenProject(file.string()));
    auto* read = static_cast<AppendixARProject*>(Current()->GetAppendix(typeid(AppendixARProject)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->remoteUrl, "https://route.example/api");
    EXPECT_DOUBLE_EQ(read->remoteTolerance, 2.0);
    // No "fsm": the editor is left with an empty placeholder, not the machines it held.
    EXPECT_TRUE(GetFSMEditorWindow().editor->project->placeholder);

    // A tolerance that is no number fails the open, which leaves the open project alone.
    Project* open = Current();
    for (auto& appendix : value["appendices"]) {
        if (appendix["type"] == "AppendixARProject") appendix["pathfinder.remote.tolerance"] = "2";
    }
    WriteBytes(file, value.dump(4));
    EXPECT_FALSE(OpenProject(file.string()));
    EXPECT_EQ(Current(), open);
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "type must be number, but is string"));
}

TEST_F(ARProjectFileTest, RefusedMachinesNeitherLeakFromTheLastProjectNorGetLost) {
    const fs::path a = SaveARProject("a.tsproj", TwoMachines());
    // Project b holds machines the editor refuses.
    const nlohmann::json refused = {{"version", 4}, {"FSMs", {{{"name", 5}}}}};
    const fs::path b = SaveARProject("b.tsproj", nlohmann::json());
    auto value = nlohmann::ordered_json::parse(ReadBytes(b));
    for (auto& appendix : value["appendices"]) {
        if (appendix["type"] == "AppendixARProject") appendix["fsm"] = refused;
    }
    WriteBytes(b, value.dump(4));

    ASSERT_TRUE(OpenProject(a.string()));
    ASSERT_EQ(EditorMachines().size(), 2u);
    ASSERT_TRUE(OpenProject(b.string()));
    EXPECT_TRUE(EditorMachines().empty()); // a's machines are gone
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "AppendixARProject::deserialize() -> state machines refused"));

    // Saving b writes b's own machines back, never a's.
    const fs::path saved = folder / "b2.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(saved));
    EXPECT_EQ(nlohmann::json(ARAppendixOf(saved)["fsm"]), refused);

    // Once the author makes machines of their own, those are written.
    ASSERT_TRUE(GetFSMEditorWindow().load(TwoMachines()));
    ASSERT_TRUE(Saver(Current()).SaveAs(saved));
    EXPECT_EQ(ARAppendixOf(saved)["fsm"]["FSMs"].size(), 2u);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
