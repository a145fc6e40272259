// The AR project appendix in the project file: key order, byte-equal round trips through open
// and save, the default appendix, and the state machines it carries for the state-machine editor.

#include <algorithm>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ARTestSupport.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/ARModel/StateMachineStore.h"
#include "Tarn/Studio/IntegrationUI/Editor/StartUp.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARCustomRange.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARModel.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARStage.h"
#include "Tarn/Studio/IntegrationUI/ARModel/CustomRangeLinks.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/POIStyleAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Core/UUID.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/Link.h"
#include "Tarn/VisualFSM/Editor/SaveLoadEditor.h"
#include "Tarn/VisualFSM/State.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ARAppendixOf;
using Testing::ReadBytes;
using Testing::WriteBytes;
using VisualFSM::GetFSMEditorWindow;

/// A state-machine document with the machines "alpha" and "beta".
nlohmann::json TwoMachines() {
    // The machines are built through the model and written by its own saver, so the result has the
    // form the editor reads.
    VisualFSM::FSMProject project;
    project.flagSet = std::make_unique<VisualFSM::FlagSet>();
    VisualFSM::FSM* alpha = project.createFSM("alpha", UUID{}, 1);
    // State ids need to differ only within a machine: beta's state below is 101 as well.
    alpha->initialState = alpha->createState("a1", UUID{}, 101, nullptr);
    alpha->createState("a2", UUID{}, 102, nullptr);
    // The transition has an id of its own, 103, next to the states' 101 and 102. Its link leads
    // from a1 to a2.
    alpha->createTransition("go", UUID{}, 103, VisualFSM::Link{101, 0, 102, VisualFSM::kInputPin},
                            nullptr);
    VisualFSM::FSM* beta = project.createFSM("beta", UUID{}, 2);
    beta->initialState = beta->createState("b1", UUID{}, 101, nullptr);
    nlohmann::ordered_json document;
    EXPECT_TRUE(VisualFSM::SaveFSMProject(&project, document, 4));
    // The saver fills an ordered document while the callers want a plain one; going through the
    // text converts it. The check above is non-fatal because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    return nlohmann::json::parse(document.dump());
}

std::vector<std::string> EditorMachines() {
    std::vector<std::string> names;
    // A placeholder counts as no machines. Otherwise the names are read from what the editor
    // saves, so the list shows what a project file would receive.
    VisualFSM::FSMProject* project = GetFSMEditorWindow().editor->project;
    if (project->placeholder) return names;
    nlohmann::ordered_json saved;
    EXPECT_TRUE(GetFSMEditorWindow().save(saved));
    for (const auto& fsm : saved["FSMs"]) names.push_back(fsm["name"]);
    return names;
}

class ARProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Takes away log lines left by earlier tests, so that searches of the log find only this
        // test's messages.
        Testing::TakeLogLines();
        ConnectStateMachineEditor(); // as the editor's start-up does
        // The editor window is shared between tests. Loading a null document leaves it with an
        // empty placeholder project.
        ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    }
    // Asked again at each use, because opening a project replaces the current one and leaves older
    // pointers dangling.
    Project* Current() { return DocumentContext::Instance().GetCurrentProject(); }
    /// A saved project with the default AR appendix and the editor's machines.
    fs::path SaveARProject(const std::string& name, const nlohmann::json& fsm) {
        // A new project gets the default AR appendix, so machines made before the first save
        // are saved with it.
        Project* project = CreateDefaultProject();
        // The machines are loaded into the editor, not into the project; saving the project
        // collects them from there.
        EXPECT_NE(project->GetAppendix(typeid(AppendixARProject)), nullptr);
        EXPECT_TRUE(GetFSMEditorWindow().load(fsm));
        const fs::path file = folder / name;
        EXPECT_TRUE(Saver(project).SaveAs(file));
        return file;
    }
    Testing::TestFolder folder;
};

TEST_F(ARProjectFileTest, StartUpMakesTheStateMachineEditorTheStoreOfTheMachines) {
    StateMachineStore& store = GetStateMachineStore();
    // SetUp() has already connected the editor. Clearing the store first shows that the call below
    // installs it.
    store = StateMachineStore{};
    ConnectStateMachineEditor();
    ASSERT_TRUE(store.installed());
    ASSERT_TRUE(static_cast<bool>(store.pick));
    EXPECT_FALSE(store.holdsMachines()) << "an empty placeholder project";
    // Covers both directions: machines loaded through the store appear in the editor, and saving
    // through the store returns them.
    ASSERT_TRUE(store.load(TwoMachines()));
    EXPECT_TRUE(store.holdsMachines());
    EXPECT_EQ(EditorMachines(), (std::vector<std::string>{"alpha", "beta"}));
    nlohmann::ordered_json saved;
    store.save(saved);
    EXPECT_EQ(saved["FSMs"].size(), 2u);
}

TEST_F(ARProjectFileTest, AppendixKeepsItsKeyOrderAndReopensByteEqual) {
    // Read as an ordered document, because a plain nlohmann::json sorts its keys and would hide
    // the order being tested.
    const fs::path first = SaveARProject("first.tsproj", TwoMachines());
    const nlohmann::ordered_json appendix = ARAppendixOf(first);
    std::vector<std::string> keys;
    for (const auto& [key, value] : appendix.items()) keys.push_back(key);
    const std::vector<std::string> expected = {"type",
                                               "indicatorConfig",
                                               "pathFinderConfig",
                                               "poiConfig",
                                               "indicatorConfigs",
                                               "pathFinderConfigs",
                                               "poiConfigs",
                                               "poiStyle",
                                               "misc",
                                               "pathfinder.remote.url",
                                               "pathfinder.remote.tolerance",
                                               "fsm"};
    // The whole list is compared, so a missing, additional or moved key fails.
    EXPECT_EQ(keys, expected);
    // Two projects given the default appendix share the three configuration UUIDs.
    EXPECT_EQ(appendix["indicatorConfig"], "IndicatorConfigARAAAAA==");
    EXPECT_EQ(appendix["pathFinderConfig"], "PathFinderConfigARAAAA==");
    EXPECT_EQ(appendix["poiConfig"], "POIConfigARAAAAAAAAAAA==");
    // The single key names the selected configuration by UUID, and the list holds the object
    // itself; the two have to agree.
    EXPECT_EQ(appendix["indicatorConfigs"][0]["uuid"], appendix["indicatorConfig"]);
    EXPECT_EQ(appendix["poiStyle"]["name"], "POIStyle (Default)");
    EXPECT_EQ(appendix["poiStyle"]["immutable"], true);
    EXPECT_EQ(appendix["fsm"]["version"], 4);
    ASSERT_EQ(appendix["fsm"]["FSMs"].size(), 2u);

    // Opening puts the file's machines into the editor; saving again gives the same bytes.
    ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    // The editor was emptied on the line above, so the machines it holds afterwards come from the
    // file.
    ASSERT_TRUE(OpenProject(first.string()));
    EXPECT_EQ(EditorMachines(), (std::vector<std::string>{"alpha", "beta"}));
    // The style is the file's, identity included.
    const POIStyleAR* style = AppendixARProject::Of(Current())->poiStyle;
    ASSERT_NE(style, nullptr);
    // The file stores the UUID as Base64 text, so the live one is encoded for the comparison.
    EXPECT_EQ(EncodeBase64(style->GetUUID()), appendix["poiStyle"]["uuid"]);
    EXPECT_NE(style->state & Statable::kImmutable, 0u);
    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(second));
    // Comparing bytes is stricter than comparing parsed documents: it also covers key order,
    // indentation and the way numbers are written.
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

// Opening a project changes nothing in its folder: no download list appears beside a project
// that has none (it did, at every open), and every file keeps its bytes.
TEST_F(ARProjectFileTest, OpeningAProjectLeavesItsFolderAsItWas) {
    // A project whose stage has a base map: its download list names the map.
    Project* project = CreateDefaultProject();
    WriteBytes(folder / "map.glb", "map bytes");
    auto* map = Project::CreateItem<Asset>(project, "map");
    // The map lies inside the project's folder, so it belongs to the contents compared below.
    map->SetPath(folder / "map.glb", true);
    map->assetType = kAssetModel;
    project->assets.push_back(map);
    // The appendix is returned as its base type. The cast is valid because this very type was
    // requested.
    AssignAsset(static_cast<AppendixARStage*>(
                        project->stages[0]->GetOrCreateAppendix(typeid(AppendixARStage)))
                        ->map,
                map);
    const fs::path file = folder / "site.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(file));
    // The list takes the project's file name with another ending: site.tsproj gives
    // site.download.asset.
    const fs::path list = folder / "site.download.asset";
    ASSERT_TRUE(fs::exists(list)); // the save writes it
    // With the list removed, finding it after the open would mean that the open had written it.
    fs::remove(list);
    // Records the relative path and the bytes of each regular file below the folder. Directory
    // iteration has no guaranteed order, so the entries are sorted before two snapshots are
    // compared.
    auto contents = [&] {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().lexically_relative(folder.Path()).string(),
                                   ReadBytes(entry.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    // Taken after the list is removed and before the open, so nothing but the open lies between
    // the two snapshots.
    const auto before = contents();
    ASSERT_TRUE(OpenProject(file.string()));
    EXPECT_EQ(contents(), before);
    EXPECT_FALSE(fs::exists(list));
    // Saved, it has its list again.
    ASSERT_TRUE(Saver(Current()).Save());
    // Save() is given no path, so the list has to appear beside the file the project was opened
    // from.
    EXPECT_TRUE(fs::exists(list));
}

// A project whose machines include the built-in preset (an AR item's machine combo makes it):
// opened, it has no unsaved changes, and saved again it is the same file.
TEST_F(ARProjectFileTest, AProjectHoldingThePresetOpensUnchangedAndSavesByteEqual) {
    Project* project = CreateDefaultProject();
    // A document with empty lists is not the same as a null one: a null document leaves a
    // placeholder, which EditorMachines() reports as empty whatever is asked of it.
    ASSERT_TRUE(GetFSMEditorWindow().load({{"version", 4},
                                           {"FSMs", nlohmann::json::array()},
                                           {"flags", nlohmann::json::array()}}));
    // The call is made for its effect as much as for its result. The document loaded above has no
    // machines, so the preset found after reopening was created here.
    ASSERT_NE(GetFSMEditorWindow().editor->project->presetFadeInOut(), nullptr);
    const fs::path first = folder / "first.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(first));

    ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    ASSERT_TRUE(OpenProject(first.string()));
    EXPECT_EQ(EditorMachines(), (std::vector<std::string>{VisualFSM::kPresetFadeInOutName}));
    // Asked directly after the open, before anything else touches the project, so a preset that
    // counted as an edit would show up.
    EXPECT_FALSE(ProjectChangedSinceSave(Current()));
    const fs::path second = folder / "second.tsproj";
    ASSERT_TRUE(Saver(Current()).SaveAs(second));
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not two complete
    // project files.
    EXPECT_TRUE(ReadBytes(second) == ReadBytes(first)) << "saved again, the project differs";
}

TEST_F(ARProjectFileTest, RemotePathFinderAndMissingMachinesReadAsTheFileSays) {
    const fs::path file = SaveARProject("remote.tsproj", TwoMachines());
    // An ordered document keeps the file's key order, so writing it back changes only the values
    // edited below.
    auto value = nlohmann::ordered_json::parse(ReadBytes(file));
    for (auto& appendix : value["appendices"]) {
        // The appendices share one array and are told apart by their "type"; the others stay
        // untouched.
        if (appendix["type"] != "AppendixARProject") continue;
        appendix["pathfinder.remote.url"] = "https://route.example/api";
        appendix["pathfinder.remote.tolerance"] = 2; // an integer reads as 2.0
        appendix.erase("fsm");
    }
    WriteBytes(file, value.dump(4));
    // The editor still holds alpha and beta from the save above, so this open has to clear them
    // itself.
    ASSERT_TRUE(OpenProject(file.string()));
    auto* read = static_cast<AppendixARProject*>(Current()->GetAppendix(typeid(AppendixARProject)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->routing->remoteClient->url, "https://route.example/api");
    EXPECT_DOUBLE_EQ(read->routing->remoteClient->tolerance, 2.0);
    // No "fsm": the editor is left with an empty placeholder, not the machines it held.
    EXPECT_TRUE(GetFSMEditorWindow().editor->project->placeholder);

    // A tolerance that is no number fails the open, which leaves the open project alone.
    Project* open = Current();
    for (auto& appendix : value["appendices"]) {
        // The text "2" in place of the number 2. The document is the one edited before, so its
        // "fsm" key is still missing too.
        if (appendix["type"] == "AppendixARProject") appendix["pathfinder.remote.tolerance"] = "2";
    }
    WriteBytes(file, value.dump(4));
    EXPECT_FALSE(OpenProject(file.string()));
    // The same pointer as before the attempt shows that the failed open did not replace the
    // project.
    EXPECT_EQ(Current(), open);
    // Looks for the JSON library's own reason in the log, so a failure for some other cause does
    // not pass.
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "type must be number, but is string"));
}

/// The live POI styles of the project.
std::vector<POIStyleAR*> StylesOf(Project* project) {
    // The change table lists objects by type and may have no list for this one, which yields an
    // empty result. Entries that are no longer alive are left out, so the size counts usable
    // styles only.
    std::vector<POIStyleAR*> styles;
    if (const auto* objects = project->changes.Objects(typeid(POIStyleAR))) {
        for (Statable* object : *objects) {
            if (ReferenceInfo::IsAlive(object)) styles.push_back(static_cast<POIStyleAR*>(object));
        }
    }
    return styles;
}

TEST_F(ARProjectFileTest, AnAppendixWithoutAPOIStyleGetsOneImmutableDefault) {
    const fs::path file = SaveARProject("style.tsproj", nlohmann::json());
    // Parsed once and copied in each pass, so the edit of the first pass does not carry over into
    // the second.
    const auto saved = nlohmann::ordered_json::parse(ReadBytes(file));
    // The style can be absent in two ways, as a missing key or as an explicit null, and both have
    // to lead to the same default.
    for (const bool keyPresent : {false, true}) {
        SCOPED_TRACE(keyPresent ? "\"poiStyle\": null" : "no \"poiStyle\"");
        auto value = saved;
        for (auto& appendix : value["appendices"]) {
            if (appendix["type"] != "AppendixARProject") continue;
            if (keyPresent) appendix["poiStyle"] = nullptr;
            else appendix.erase("poiStyle");
        }
        WriteBytes(file, value.dump(4));
        ASSERT_TRUE(OpenProject(file.string()));
        const std::vector<POIStyleAR*> styles = StylesOf(Current());
        // Exactly one style: none would leave the appendix without a default, and two would mean
        // that it was made twice. The lines below also depend on element 0.
        ASSERT_EQ(styles.size(), 1u);
        EXPECT_EQ(AppendixARProject::Of(Current())->poiStyle, styles[0]);
        EXPECT_EQ(styles[0]->GetName(), "POIStyle (Default)");
        EXPECT_NE(styles[0]->state & Statable::kImmutable, 0u);

        // Saved, the project now carries the style.
        const fs::path again = folder / "style-again.tsproj";
        ASSERT_TRUE(Saver(Current()).SaveAs(again));
        const nlohmann::ordered_json style = ARAppendixOf(again)["poiStyle"];
        // The UUID ties the saved style to the live object, so a different default written at save
        // time would fail here.
        EXPECT_EQ(style["uuid"], EncodeBase64(styles[0]->GetUUID()));
        EXPECT_EQ(style["name"], "POIStyle (Default)");
        EXPECT_EQ(style["immutable"], true);
    }
}

TEST_F(ARProjectFileTest, RefusedMachinesNeitherLeakFromTheLastProjectNorGetLost) {
    const fs::path a = SaveARProject("a.tsproj", TwoMachines());
    // Project b holds machines the editor refuses.
    const nlohmann::json refused = {{"version", 4}, {"FSMs", {{{"name", 5}}}}};
    // Saved with an empty editor; the refused machines are then written into the file directly,
    // since the editor would not take them. Their machine has the number 5 where a name belongs.
    const fs::path b = SaveARProject("b.tsproj", nlohmann::json());
    auto value = nlohmann::ordered_json::parse(ReadBytes(b));
    for (auto& appendix : value["appendices"]) {
        if (appendix["type"] == "AppendixARProject") appendix["fsm"] = refused;
    }
    WriteBytes(b, value.dump(4));

    // Project a is opened first so that the editor really holds two machines, which would be
    // visible if they leaked into b.
    ASSERT_TRUE(OpenProject(a.string()));
    ASSERT_EQ(EditorMachines().size(), 2u);
    ASSERT_TRUE(OpenProject(b.string()));
    EXPECT_TRUE(EditorMachines().empty()); // a's machines are gone
    EXPECT_TRUE(Testing::AnyLineContains(
            Testing::TakeLogLines(), "AppendixARProject::deserialize() -> state machines refused"));

    // Saving b writes b's own machines back, never a's.
    const fs::path saved = folder / "b2.tsproj";
    // The editor holds no machines now, so the refused ones can reach the new file only if the
    // appendix has kept them as read.
    ASSERT_TRUE(Saver(Current()).SaveAs(saved));
    // The conversion to a plain document drops the key order, so that only the content is
    // compared.
    EXPECT_EQ(nlohmann::json(ARAppendixOf(saved)["fsm"]), refused);

    // Once the author makes machines of their own, those are written.
    ASSERT_TRUE(GetFSMEditorWindow().load(TwoMachines()));
    // Writes over the same file. The editor's two machines now take the place of the refused ones
    // that were kept.
    ASSERT_TRUE(Saver(Current()).SaveAs(saved));
    EXPECT_EQ(ARAppendixOf(saved)["fsm"]["FSMs"].size(), 2u);
}

/// The first layer of the stage with the type (and the name, when given).
Layer* LayerOf(Stage* stage, std::int32_t type, const char* name = nullptr) {
    // The first match in the stage's order wins. Without one the helper records a failure but
    // returns null and does not stop the test, so callers should ask only for layers the default
    // project has.
    for (Layer* layer : stage->layers) {
        if (layer->layerType == type && (name == nullptr || layer->GetName() == name)) return layer;
    }
    ADD_FAILURE() << "no layer of type " << type;
    return nullptr;
}

template <class T> T* AddItem(Project* project, Layer* layer, const std::string& name) {
    // The link is made in both directions by hand: the item learns its parent, and the layer lists
    // the item.
    T* item = Project::CreateItem<T>(project, name);
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

template <class T> T* AppendixOf(Identifiable* host) {
    // The cast is valid because the appendix is requested by the same type. An appendix the host
    // already has is used as it is.
    return static_cast<T*>(host->GetOrCreateAppendix(typeid(T)));
}

/// The object of the kind with the UUID in the project, or null.
template <class T> T* Found(Project* project, const UUID& uuid) {
    // An unknown UUID is recorded as a failure here. An object of another type gives null without
    // a message, and the caller's comparison has to catch it. The type must match exactly; a
    // derived type does not count.
    Identifiable* object = project->FindObject(uuid);
    EXPECT_NE(object, nullptr) << EncodeBase64(uuid);
    return object != nullptr && object->typeInfo() == typeid(T) ? static_cast<T*>(object) : nullptr;
}

TEST_F(ARProjectFileTest, AProjectWithEveryARKindReopensEqualAndSavesByteEqual) {
    Project* project = CreateDefaultProject();
    ASSERT_TRUE(GetFSMEditorWindow().load(TwoMachines()));
    auto* ar = static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)));
    ASSERT_NE(ar, nullptr);
    Stage* stage = project->stages[0];

    // Configurations: a second one of each kind, edited and selected.
    auto* indicator = Project::CreateItem<IndicatorConfigAR>(project, "Mall indicators");
    nlohmann::json body;
    // The defaults are written to JSON, two values are changed, and the result is loaded back. The
    // same document later serves as the expected content of the reopened configuration.
    ASSERT_TRUE(indicator->body->serialize(body));
    body["nodeSpacing"] = 2.0;
    body["indoor"]["models"][0]["asset"] = "Contents/Mall/Arrow.glb";
    ASSERT_TRUE(indicator->body->loadValue(&body));
    auto* poi = Project::CreateItem<POIConfigAR>(project, "Mall POIs");
    // Only the indicator configuration is selected for the whole project. The POI configuration is
    // used by the stage alone, so the two ways of choosing one are both covered.
    ar->indicatorConfig = indicator;
    ar->routing->remoteClient->url = "https://route.example/api";
    ar->routing->remoteClient->tolerance = 1.5;
    nlohmann::json misc;
    // Same pattern as for the configuration: the edited document is kept and compared after the
    // reopen.
    ASSERT_TRUE(ar->misc->serialize(misc));
    misc["misc"]["map"]["forwardOffset"] = 6.0;
    ASSERT_TRUE(ar->misc->loadValue(&misc));

    // The stage overrides the POI configuration and has a base map.
    WriteBytes(folder / "map.glb", "map bytes");
    auto* map = Project::CreateItem<Asset>(project, "map");
    map->SetPath(folder / "map.glb", true);
    map->assetType = kAssetModel;
    project->assets.push_back(map);
    auto* stageAR = AppendixOf<AppendixARStage>(stage);
    stageAR->poiConfig.Assign(poi);
    AssignAsset(stageAR->map, map);
    // The POI style signs POIs with the same model.
    ASSERT_NE(ar->poiStyle, nullptr);
    // The asset now has two users, the stage and the style, yet the download list checked at the
    // end names it once.
    AssignAsset(ar->poiStyle->signPOI, map);
    const UUID styleId = ar->poiStyle->GetUUID();

    // A semantic room with a model, a POI and a route node that take it as their range.
    Layer* sector = LayerOf(stage, kLayerShape, "Sector");
    // The layer is chosen by name as well as type, and the room depends on it being a semantic
    // area already in the default project.
    ASSERT_TRUE(Layer::IsSemanticArea(sector));
    auto* room = AddItem<GeometryItem>(project, sector, "room");
    Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*room);
    // A square of 10 by 10 lying flat at y = 0 and extending towards negative z. The closing tag
    // joins the last vertex to the first, so the first is not repeated.
    shape.vertices = {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}};
    Tarn::ShapeData::addSegment(shape, 4, Tarn::ShapeData::ClosedRing{});
    auto* model = AddItem<ModelItem>(project, LayerOf(stage, kLayerObject), "kiosk");
    auto* modelAR = AppendixOf<AppendixARModel>(model);
    modelAR->classId = "kiosk";
    modelAR->objectConfig.visibility = ObjectConfigAR::kAlways;
    modelAR->objectConfig.customRange.Assign(room);
    // The machine is held as a plain UUID and not as an object reference, so the round trip
    // compares the value itself.
    modelAR->fsm = DecodeUUID(std::string(TwoMachines()["FSMs"][0]["uuid"]));
    auto* shop = AddItem<POIItem>(project, LayerOf(stage, kLayerSymbol), "shop");
    AppendixOf<AppendixARCustomRange>(shop)->customRange.Assign(room);
    auto* node = AddItem<GraphNodeItem>(project, LayerOf(stage, kLayerRoute), "node");
    // The node gets the appendix but no range, so that an unset link goes through the file as
    // well.
    AppendixOf<AppendixARCustomRange>(node);

    // Opening the file replaces (and frees) this project: keep what identifies its objects.
    const UUID indicatorId = indicator->GetUUID(), poiId = poi->GetUUID(), mapId = map->GetUUID(),
               roomId = room->GetUUID(), modelId = model->GetUUID(), shopId = shop->GetUUID(),
               nodeId = node->GetUUID(), fsm = modelAR->fsm;
    const fs::path first = folder / "every.tsproj";
    ASSERT_TRUE(Saver(project).SaveAs(first));
    ASSERT_TRUE(GetFSMEditorWindow().load(nlohmann::json()));
    ASSERT_TRUE(OpenProject(first.string()));
    // From here on only objects reached through this project may be used; the pointers gathered
    // above belong to the replaced one.
    Project* read = Current();

    auto* readAR = static_cast<AppendixARProject*>(read->GetAppendix(typeid(AppendixARProject)));
    ASSERT_NE(readAR, nullptr);
    // Compares pointers, so the selection has to lead to the loaded configuration itself and not
    // to a copy with equal content.
    EXPECT_EQ(readAR->GlobalIndicatorConfig(), Found<IndicatorConfigAR>(read, indicatorId));
    nlohmann::json readBody;
    ASSERT_TRUE(readAR->GlobalIndicatorConfig()->body->serialize(readBody));
    // The complete documents are compared, which covers the two edited values and the defaults
    // around them.
    EXPECT_EQ(readBody, body);
    EXPECT_EQ(readAR->routing->remoteClient->url, "https://route.example/api");
    nlohmann::json readMisc;
    ASSERT_TRUE(readAR->misc->serialize(readMisc));
    EXPECT_EQ(readMisc, misc);
    EXPECT_EQ(EditorMachines(), (std::vector<std::string>{"alpha", "beta"}));

    auto* readStage =
            static_cast<AppendixARStage*>(read->stages[0]->GetAppendix(typeid(AppendixARStage)));
    ASSERT_NE(readStage, nullptr);
    EXPECT_EQ(readStage->poiConfig.Get(), Found<POIConfigAR>(read, poiId));
    // Only the POI configuration was overridden, so the stage's indicator link has to stay empty
    // and not pick up the project's choice.
    EXPECT_EQ(readStage->indicatorConfig.target, nullptr);
    EXPECT_EQ(readStage->map.asset, Found<Asset>(read, mapId));
    EXPECT_EQ(readAR->poiStyle, Found<POIStyleAR>(read, styleId));
    // The style and the stage both have to resolve to the one loaded asset. The atlas was never
    // assigned and stays null.
    EXPECT_EQ(readAR->poiStyle->signPOI.asset, Found<Asset>(read, mapId));
    EXPECT_EQ(readAR->poiStyle->atlas.asset, nullptr);

    GeometryItem* readRoom = Found<GeometryItem>(read, roomId);
    auto* readModel = Found<ModelItem>(read, modelId);
    ASSERT_NE(readModel, nullptr);
    ObjectConfigAR* readConfig = GetObjectConfig(readModel);
    ASSERT_NE(readConfig, nullptr);
    EXPECT_EQ(readConfig->visibility, ObjectConfigAR::kAlways);
    // Found() has already recorded a failure if the room is missing, so two nulls cannot pass here
    // unnoticed.
    EXPECT_EQ(readConfig->customRange.Get(), readRoom);
    auto* readModelAR =
            static_cast<AppendixARModel*>(readModel->GetAppendix(typeid(AppendixARModel)));
    EXPECT_EQ(readModelAR->classId, "kiosk");
    EXPECT_EQ(readModelAR->fsm, fsm);
    EXPECT_EQ(GetCustomRangeLink(Found<POIItem>(read, shopId))->Get(), readRoom);
    ObjectReference<GeometryItem>* nodeRange =
            GetCustomRangeLink(Found<GraphNodeItem>(read, nodeId));
    // A link without a target differs from having no link at all: the appendix must be there, and
    // its range must be empty.
    ASSERT_NE(nodeRange, nullptr);
    EXPECT_EQ(nodeRange->target, nullptr);

    const fs::path second = folder / "again.tsproj";
    ASSERT_TRUE(Saver(read).SaveAs(second));
    // The two files have different names, so equal bytes also show that the name is not written
    // into the content.
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));

    // The download list names the project file, the stage's map and no missing model.
    const auto list = nlohmann::ordered_json::parse(ReadBytes(folder / "again.download.asset"));
    // Two entries, the project and the map. The indicator configuration names
    // Contents/Mall/Arrow.glb, a file this test never writes, and that path must not be listed.
    ASSERT_EQ(list["assets"].size(), 2u);
    EXPECT_EQ(list["assets"][0]["path"], "again.tsproj");
    EXPECT_EQ(list["assets"][1]["path"], "map.glb");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
