/*
 * Exercises the one shared editor through loading, saving, opening, exporting, importing and
 * resetting, and through its dialogs and the machine combo. Most tests load the document from
 * TwoMachines(), call the action or the dialog directly, and then compare machine names, the
 * project pointer and the number of history entries. Requested changes are queued, so
 * FSMHistory().Flush() has to run before their effect or their entry can be seen. Because the
 * window, the history and the dialogs outlive a single test, the fixture resets them before and
 * after each one.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMHistory.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Editor/FSMProjectView.h"
#include "Tarn/VisualFSM/Editor/FileAction.h"
#include "Tarn/VisualFSM/Editor/PopupImportFSM.h"
#include "Tarn/VisualFSM/Editor/PopupLoadTSPROJ.h"
#include "Tarn/VisualFSM/Editor/PopupNewFSM.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"
#include "Tarn/VisualFSM/State.h"

using namespace Tarn::VisualFSM;
namespace fs = std::filesystem;
using Tarn::Studio::Testing::HeadlessImGui;

namespace {

/// An FSM document with the machines "alpha" (two states) and "beta" (one state) and the flag "lit".
nlohmann::ordered_json TwoMachines() {
    // The project lives only for this call; the returned JSON holds its own copy of the values.
    FSMProject project;
    project.flagSet = std::make_unique<FlagSet>();
    project.flagSet->add("lit");
    FSM* alpha = project.createFSM("alpha", Tarn::UUID{}, 1);
    alpha->initialState = alpha->createState("a1", Tarn::UUID{}, 101, nullptr);
    alpha->createState("a2", Tarn::UUID{}, 102, nullptr);
    // A link names its ends by state id and pin, here output 0 of state 101 to the input of state
    // 102.
    alpha->createTransition("beginning", Tarn::UUID{}, 103, Link{101, 0, 102, kInputPin}, nullptr);
    FSM* beta = project.createFSM("beta", Tarn::UUID{}, 2);
    // Reuses id 101 from alpha: each machine has its own state ids, so the two do not clash.
    beta->initialState = beta->createState("b1", Tarn::UUID{}, 101, nullptr);
    nlohmann::ordered_json document;
    EXPECT_TRUE(SaveFSMProject(&project, document, 4));
    return document;
}

/// The single editor with a fresh placeholder project, an empty history and no dialogs; a
/// folder of its own for files.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A null document gives a placeholder project, which replaces whatever the previous test
        // left in the shared editor.
        ASSERT_TRUE(editor().load(nlohmann::json()));
        FSMHistory().Reset();
        Tarn::Studio::ConfirmBoxes::Clear();
        // The process id keeps test processes running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("fsm-editor-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        Tarn::Studio::ConfirmBoxes::Clear();
        FSMHistory().Reset();
        fs::remove_all(folder);
        // A test below relies on finding the window closed.
        GetFSMEditorWindow().open = false;
    }
    static SaveLoadEditor& editor() { return *GetFSMEditorWindow().editor; }
    std::string write(const std::string& name, const std::string& text) const {
        std::string path = (folder / name).string();
        // The temporary stream is destroyed at the end of the statement, so the text is flushed
        // and the file closed before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }
    // Follows the iteration order of fsmsByUuid, so a comparison with a list of names checks that
    // order as well as the content.
    static std::vector<std::string> names(const FSMProject* project) {
        std::vector<std::string> list;
        for (const auto& [key, machine] : project->fsmsByUuid) list.push_back(machine->name);
        return list;
    }
    static std::size_t entries() { return static_cast<std::size_t>(FSMHistory().History().Size()); }

    fs::path folder;
};

TEST_F(EditorFixture, EmptyValuesGivePlaceholdersAndDocumentsReplaceTheProjectAndHistory) {
    EditorWindow& window = GetFSMEditorWindow();
    for (const char* empty : {"null", "{}", "[]"}) {
        EXPECT_TRUE(window.load(nlohmann::json::parse(empty))) << empty;
        EXPECT_TRUE(editor().project->placeholder) << empty;
    }
    // Puts one entry into the history, so that the count of 0 after loading shows that load()
    // emptied it.
    editor().project->requestCreateFSM("pending", nullptr, false);
    FSMHistory().Flush();
    ASSERT_EQ(entries(), 1u);
    nlohmann::json document = TwoMachines();
    EXPECT_TRUE(window.load(document));
    EXPECT_FALSE(editor().project->placeholder);
    EXPECT_EQ(names(editor().project), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(entries(), 0u);
    // Loading leaves no machine shown; one is chosen later, by syncShownFSM() or when the window
    // is rendered.
    EXPECT_EQ(editor().current, nullptr);
}

TEST_F(EditorFixture, ARejectedDocumentKeepsProjectShownMachineAndHistory) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    FSMProject* before = editor().project;
    // Gives the editor a shown machine first. Without it, current would be null both before and
    // after, and the test could not tell whether it was kept.
    editor().syncShownFSM();
    Component* shown = editor().current;
    ASSERT_NE(shown, nullptr);
    editor().project->requestCreateFSM("pending", nullptr, false);
    FSMHistory().Flush();
    // The version and the list are well formed, but a machine name that is a number makes the
    // loader refuse the whole document.
    EXPECT_FALSE(
            GetFSMEditorWindow().load(nlohmann::json{{"version", 4}, {"FSMs", {{{"name", 5}}}}}));
    EXPECT_EQ(editor().project, before);
    EXPECT_EQ(editor().current, shown);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(EditorFixture, SavingWritesVersionFourAndEndsThePlaceholder) {
    nlohmann::ordered_json saved;
    // The project is still the placeholder from SetUp(), and saving it is what turns it into a
    // real one.
    ASSERT_TRUE(GetFSMEditorWindow().save(saved));
    EXPECT_EQ(saved["version"], 4);
    EXPECT_FALSE(editor().project->placeholder);
}

TEST_F(EditorFixture, OpenReadsTheMachinesOfAProjectFileOrAnFSMFile) {
    nlohmann::ordered_json document = TwoMachines();
    // The AR appendix need not be the first one.
    nlohmann::ordered_json projectFile{{"appendices", {{{"type", "other"}}, {{"fsm", document}}}}};
    ASSERT_TRUE(FileAction::OpenFile(&editor(), write("map.tsproj", projectFile.dump())));
    EXPECT_EQ(names(editor().project).size(), 2u);
    EXPECT_FALSE(editor().project->placeholder);

    // A root "FSMs" wins over the appendices.
    nlohmann::ordered_json only = document;
    // Drops beta from the root list only. The appendix still holds both machines, so the names
    // found after opening tell which of the two was read.
    only["FSMs"].erase(1);
    nlohmann::ordered_json both = only;
    both["appendices"] = projectFile["appendices"];
    ASSERT_TRUE(FileAction::OpenFile(&editor(), write("both.json", both.dump())));
    EXPECT_EQ(names(editor().project), (std::vector<std::string>{"alpha"}));

    // A project file whose appendices hold no machines loads as a placeholder.
    ASSERT_TRUE(FileAction::OpenFile(&editor(), write("bare.tsproj", R"({"appendices": []})")));
    EXPECT_TRUE(editor().project->placeholder);
}

TEST_F(EditorFixture, OpenFailuresChangeNothing) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    FSMProject* before = editor().project;
    // The four failures happen at different stages: no file, text that is not JSON, JSON with
    // neither "FSMs" nor "appendices", and a document that the loader rejects.
    EXPECT_FALSE(FileAction::OpenFile(&editor(), (folder / "missing.json").string()));
    EXPECT_FALSE(FileAction::OpenFile(&editor(), write("broken.json", "{\"FSMs\": [")));
    EXPECT_FALSE(FileAction::OpenFile(&editor(), write("neither.json", R"({"stages": []})")));
    EXPECT_FALSE(FileAction::OpenFile(
            &editor(), write("rejected.json", R"({"version": 4, "FSMs": [{"name": 5}]})")));
    // The same pointer means that the old project was never swapped out, not merely rebuilt with
    // equal content.
    EXPECT_EQ(editor().project, before);
}

TEST_F(EditorFixture, ExportWritesVersionThreeThatOpensToTheSameMachines) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    std::string path = (folder / "export.json").string();
    // Asks for version 3, whereas saving through the window writes version 4.
    ASSERT_TRUE(FileAction::ExportFile(&editor(), path, 3));
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("\n    \"FSMs\""), std::string::npos); // indented by four
    nlohmann::json written = nlohmann::json::parse(text);
    EXPECT_EQ(written["version"], 3);

    // Empties the editor first, so the machines found afterwards must come from the exported file.
    ASSERT_TRUE(editor().load(nlohmann::json()));
    ASSERT_TRUE(FileAction::OpenFile(&editor(), path));
    EXPECT_EQ(names(editor().project), (std::vector<std::string>{"alpha", "beta"}));
    FSM* alpha = editor().project->findFSMByName("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->states.size(), 2u);
    EXPECT_EQ(alpha->links.size(), 1u);
    // The initial state is found again as the state with id 101, the one named "a1" in alpha.
    EXPECT_EQ(alpha->initialState->id, 101);
}

TEST_F(EditorFixture, AFailedExportIsReportedAndLeavesTheEarlierFile) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    // The folders "no" and "such" do not exist, and the export fails instead of creating them.
    EXPECT_FALSE(
            FileAction::ExportFile(&editor(), (folder / "no" / "such" / "dir.json").string(), 4));
    // A folder in the way of the file: nothing is replaced.
    fs::create_directories(folder / "taken.json");
    EXPECT_FALSE(FileAction::ExportFile(&editor(), (folder / "taken.json").string(), 4));
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

TEST_F(EditorFixture, NewKeepsOnlyThePresetListedAndTheFlagNamesAndHistory) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    // This entry has to survive the reset, in contrast to loading a document, which empties the
    // history.
    editor().project->requestCreateFSM("pending", nullptr, false);
    FSMHistory().Flush();
    FileAction::ResetProject(&editor());
    FSMProject* project = editor().project;
    EXPECT_EQ(names(project), (std::vector<std::string>{kPresetFadeInOutName}));
    // The preset is still listed, but it does not become the current machine.
    EXPECT_EQ(project->currentFSM(), nullptr);
    EXPECT_TRUE(project->flagSet->contains("lit"));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(EditorFixture, ImportOffersEveryMachineAndCopiesTheTickedOnesAsOneEntry) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    nlohmann::ordered_json other = TwoMachines();
    // New names keep the imported machines apart from the alpha and beta already loaded, so a
    // lookup by name is unambiguous.
    other["FSMs"][0]["name"] = "gamma";
    other["FSMs"][1]["name"] = "delta";
    ASSERT_TRUE(FileAction::ImportFile(&editor(), write("other.json", other.dump())));
    // The cast is sound because the box is looked up by the id belonging to the same type.
    auto* box = static_cast<PopupImportFSM*>(
            Tarn::Studio::ConfirmBoxes::Find(Tarn::Studio::ConfirmBoxId<PopupImportFSM>()));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->entries.size(), 2u);
    EXPECT_TRUE(box->entries[0].import && box->entries[1].import);
    // Both machines start ticked; unticking one shows that the choice is respected.
    box->entries[1].import = false;
    // Closes the dialog by a direct call, without drawing it. The import is only queued here and
    // takes place in the flush that follows.
    box->onClose(2);
    FSMHistory().Flush();
    FSM* gamma = editor().project->findFSMByName("gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(editor().project->findFSMByName("delta"), nullptr);
    // The copy gets a uuid of its own, different from the one in the imported file.
    EXPECT_NE(Tarn::EncodeBase64(gamma->uuid), other["FSMs"][0]["uuid"].get<std::string>());
    EXPECT_EQ(entries(), 1u);
    // This command takes back the last entry: after the flush gamma is gone again.
    FSMHistory().Push<Tarn::Studio::CommandUndo>(Tarn::Studio::CommandAction::Redo);
    FSMHistory().Flush();
    EXPECT_EQ(editor().project->findFSMByName("gamma"), nullptr);
}

TEST_F(EditorFixture, NewFSMDialogNamesTheMachineAndMakesItCurrent) {
    ASSERT_TRUE(editor().load(nlohmann::json(TwoMachines())));
    FSMProject* project = editor().project;
    // With neither a name nor a source to copy from, the dialog falls back to a fixed name.
    PopupNewFSM blank(project);
    EXPECT_EQ(blank.resolvedName(), "(new FSM)");
    PopupNewFSM::Open(project);
    auto* box = static_cast<PopupNewFSM*>(
            Tarn::Studio::ConfirmBoxes::Find(Tarn::Studio::ConfirmBoxId<PopupNewFSM>()));
    ASSERT_NE(box, nullptr);
    // Choosing a source without typing a name derives the name from the source, with " (imported)"
    // appended.
    box->importSource = project->presetFadeInOut();
    EXPECT_EQ(box->resolvedName(), "Preset: Fade In/Out (imported)");
    box->onClose(2);
    FSMHistory().Flush();
    FSM* copy = project->findFSMByName("Preset: Fade In/Out (imported)");
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(copy->id, 0);
    EXPECT_EQ(copy->states.size(), 5u);
    EXPECT_EQ(project->currentFSM(), copy);
    // Creating the copy with its five states and making it current together leave a single history
    // entry.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(EditorFixture, TheWindowShowsOnlyTheNoProjectBoxForAPlaceholder) {
    HeadlessImGui imgui(ImVec2(1280, 800));
    EditorWindow& window = GetFSMEditorWindow();
    // No ImGui frame has been started yet, so a closed window must return without drawing.
    EXPECT_FALSE(window.render()); // closed
    window.open = true;
    ImGui::NewFrame();
    EXPECT_FALSE(window.render());
    ImGui::Render();
    EXPECT_NE(Tarn::Studio::ConfirmBoxes::Find(Tarn::Studio::ConfirmBoxId<PopupLoadTSPROJ>()),
              nullptr);

    // Removes the box raised above, so that finding none after the next frame proves it was not
    // raised again.
    Tarn::Studio::ConfirmBoxes::Clear();
    ASSERT_TRUE(window.load(nlohmann::json(TwoMachines())));
    ImGui::NewFrame();
    EXPECT_TRUE(window.render());
    ImGui::Render();
    EXPECT_EQ(Tarn::Studio::ConfirmBoxes::Find(Tarn::Studio::ConfirmBoxId<PopupLoadTSPROJ>()),
              nullptr);
    // Rendering picked a machine to show, and it is the same one that the project regards as
    // current.
    ASSERT_NE(editor().current, nullptr);
    EXPECT_EQ(editor().current, editor().project->currentFSM());
}

TEST_F(EditorFixture, TheMachineComboRepairsUnresolvedReferences) {
    HeadlessImGui imgui(ImVec2(800, 600));
    FSMProject* project = editor().project; // empty placeholder
    Tarn::UUID none{};
    // Copies the uuid out and then empties both indexes, which leaves a reference that is not nil
    // but leads to no machine.
    Tarn::UUID gone = project->createFSM("gone", Tarn::UUID{}, -1)->uuid;
    project->fsmsByUuid.clear();
    project->fsmsByName.clear();
    // Draws the combo for one frame without any mouse input, so a reported change can only come
    // from the repair and not from a choice.
    auto draw = [&](Tarn::UUID& uuid) {
        ImGui::NewFrame();
        ImGui::Begin("inspector");
        bool changed = ComboFSM(*project, "FSM", uuid);
        ImGui::End();
        ImGui::Render();
        return changed;
    };
    // The reference is nil before and after, yet a change is reported because it resolves to no
    // machine.
    EXPECT_TRUE(draw(none));
    EXPECT_TRUE(none.isNil());
    EXPECT_NE(project->findFSMByName(kPresetFadeInOutName), nullptr); // built for the combo
    EXPECT_TRUE(draw(none)); // every frame while unresolved
    EXPECT_TRUE(draw(gone));
    // A reference to a missing machine is reset to nil, not pointed at some other machine.
    EXPECT_TRUE(gone.isNil());
    Tarn::UUID preset = project->presetFadeInOut()->uuid;
    // A reference that resolves is left alone and reports no change.
    EXPECT_FALSE(draw(preset));
    EXPECT_EQ(preset, project->presetFadeInOut()->uuid);
}

} // namespace
