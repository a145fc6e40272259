// The download list written beside a saved project: its entries and their order, the skipped
// files, paths that must stay inside the project folder, and the failures.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/AR/DownloadListSaver.h"
#include "Tarn/Studio/IntegrationUI/AR/ExpansionAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/IndicatorConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Documentable/DocumentableBinding.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/VisualFSM/Editor/EditorWindow.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::AnyLineContains;
using Testing::ReadBytes;
using Testing::TakeLogLines;
using Testing::WriteBytes;

// Checks the download list that saving a project leaves beside it, by reading the written file
// back and comparing entries, log lines and return values. Each test starts from a fresh default
// project, adds assets and model items to its object layer, may point the global indicator
// configuration at other models, then saves into the fixture's folder. Most tests reach the list
// through Saver, and two call DownloadListSaver directly to see its own result. Log lines are
// taken from a shared store, so setup drains it and a test takes the lines it needs once.
class DownloadListSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VisualFSM::GetFSMEditorWindow().load(nlohmann::json()));
        project = CreateDefaultProject();
        appendix = static_cast<AppendixARProject*>(project->GetAppendix(typeid(AppendixARProject)));
        ASSERT_NE(appendix, nullptr);
        // Cleared first so that the assertion after the loop catches a project without an object
        // layer. The loop does not stop at a match, so the last such layer would win.
        objects = nullptr;
        for (Layer* layer : project->stages[0]->layers) {
            if (layer->layerType == kLayerObject) objects = layer;
        }
        ASSERT_NE(objects, nullptr);
        // Drops what building the project logged, so that later checks see only lines from the
        // test itself.
        TakeLogLines();
    }

    // The asset is named after the file without its extension: gone.glb gives an asset called
    // "gone", the name the skip message is expected to carry.
    Asset* AddAsset(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        WriteBytes(file, bytes);
        Asset* asset = Project::CreateItem<Asset>(project, file.stem().string());
        asset->SetPath(file, true);
        return asset;
    }
    // Every call makes a new item, so passing the same asset twice gives two items that share one
    // file. The item is linked both ways, by its parent and in the layer's list.
    ModelItem* AddModel(Asset* asset) {
        auto* item = Project::CreateItem<ModelItem>(project, "model");
        item->SetParent(objects);
        objects->items.push_back(item);
        item->assetReference.Set(asset);
        return item;
    }
    /// Points the global indicator configuration's turn-spot models at the paths.
    void SetIndicatorModels(const std::vector<std::string>& paths) {
        IndicatorConfigAR* indicator = appendix->GlobalIndicatorConfig();
        // A failed assertion in this helper returns from the helper only; the calling test goes
        // on.
        ASSERT_NE(indicator, nullptr);
        nlohmann::json body;
        // The whole body is written out, only the turn-spot models are replaced, and the result is
        // loaded back, so the other indicator settings keep their values.
        ASSERT_TRUE(indicator->body->serialize(body));
        nlohmann::json& models = body["turnspot"]["models"] = nlohmann::json::array();
        for (const std::string& path : paths) models.push_back({{"name", "m"}, {"asset", path}});
        ASSERT_TRUE(indicator->body->loadValue(&body));
    }
    // The ordered JSON type keeps keys as they stand in the file, where the plain one would sort
    // them and hide a change in their order.
    nlohmann::ordered_json List(const fs::path& file) {
        return nlohmann::ordered_json::parse(ReadBytes(file));
    }

    Testing::TestFolder folder;
    Project* project = nullptr;
    AppendixARProject* appendix = nullptr;
    Layer* objects = nullptr;
};

TEST_F(DownloadListSaverTest, SavingListsProjectAssetsAndIndicatorModelsOnce) {
    Asset* chair = AddAsset(folder / "models" / "chair.glb", "chair bytes");
    Asset* gone = AddAsset(folder / "models" / "gone.glb", "soon gone");
    AddModel(chair);
    AddModel(gone);
    AddModel(chair); // listed once
    fs::create_directories(folder / "Contents" / "Indicator");
    WriteBytes(folder / "Contents" / "Indicator" / "TurnSpot_L.glb", "left arrow");
    // One path that exists, one that does not, a repeat of the first and one that climbs out of
    // the project folder: only the first may add an entry.
    SetIndicatorModels({"Contents/Indicator/TurnSpot_L.glb", "Contents/Indicator/Missing.glb",
                        "Contents/Indicator/TurnSpot_L.glb", "../outside.glb"});
    // Removed only after the asset took its path, so the save meets an asset whose file has
    // disappeared.
    fs::remove(folder / "models" / "gone.glb");

    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    const fs::path listFile = folder / "Mall.download.asset";
    ASSERT_TRUE(fs::exists(listFile));
    const std::string text = ReadBytes(listFile);
    // Parsing and dumping again must give the same text, which pins the layout: four spaces of
    // indent and no newline at the end.
    EXPECT_EQ(text, List(listFile).dump(4));
    const nlohmann::ordered_json entries = List(listFile)["assets"];
    // Fatal on a mismatch, because the loop below indexes three entries and reading past the end
    // of a const JSON array is undefined.
    ASSERT_EQ(entries.size(), 3u) << text;
    struct Expected {
        std::string path;
        fs::path file;
    } const expected[] = {{"Mall.tsproj", folder / "Mall.tsproj"},
                          {"models/chair.glb", folder / "models" / "chair.glb"},
                          {"Contents/Indicator/TurnSpot_L.glb",
                           folder / "Contents" / "Indicator" / "TurnSpot_L.glb"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].path);
        std::vector<std::string> keys;
        for (const auto& [key, value] : entries[i].items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"checksum", "path", "size"}));
        EXPECT_EQ(entries[i]["path"], expected[i].path);
        // For the project file this also pins the order of the save: the checksum must describe
        // the bytes finally on disk.
        EXPECT_EQ(entries[i]["checksum"], ComputeFileChecksum(expected[i].file));
        EXPECT_EQ(entries[i]["size"], fs::file_size(expected[i].file));
    }
    const auto lines = TakeLogLines();
    EXPECT_TRUE(AnyLineContains(lines, "DownloadListSaver::Save() -> file not exists : " +
                                               (folder / "models" / "gone.glb").string() +
                                               ", skipped (asset gone)"));
    EXPECT_TRUE(AnyLineContains(
            lines,
            "DownloadListSaver::Save() -> file not exists : Contents/Indicator/Missing.glb, skipped"));
    EXPECT_TRUE(AnyLineContains(lines, "outside the project folder : ../outside.glb, skipped"));
    EXPECT_TRUE(AnyLineContains(lines, "DownloadListSaver::Save() -> " + listFile.string()));
}

// A folder inside the project named in another encoding than UTF-8: the list is written with
// replacement characters (its writer once threw out of the save and ended the program).
TEST_F(DownloadListSaverTest, PathsThatAreNotUtf8AreWrittenWithReplacementCharacters) {
    // The byte E8 opens a three-byte UTF-8 sequence, but the letter l follows it, so the folder
    // name is not valid UTF-8.
    AddModel(AddAsset(folder / "mod\xE8les" / "chair.glb", "chair bytes"));
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    const fs::path listFile = folder / "Mall.download.asset";
    const nlohmann::ordered_json entries = List(listFile)["assets"];
    ASSERT_EQ(entries.size(), 2u);
    // EF BF BD is the UTF-8 form of U+FFFD, so the single bad byte becomes three and the letters
    // around it stay.
    EXPECT_EQ(entries[1]["path"], "mod\xEF\xBF\xBDles/chair.glb");
    const auto lines = TakeLogLines();
    EXPECT_TRUE(AnyLineContains(lines, "DownloadListSaver::Save() -> paths that are not UTF-8 are "
                                       "written with replacement characters"));
}

TEST_F(DownloadListSaverTest, DefaultIndicatorModelsFollowTheAssetsInTemplateOrder) {
    AddModel(AddAsset(folder / "a.glb", "a"));
    fs::create_directories(folder / "Contents" / "Indicator");
    // NextStep is created first and also sorts first by name, yet is expected last, so neither
    // creation order nor sorting can pass for template order.
    WriteBytes(folder / "Contents" / "Indicator" / "NextStep_Text.glb", "text");
    WriteBytes(folder / "Contents" / "Indicator" / "TurnSpot_G_Front.glb", "front");
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    const nlohmann::ordered_json list = List(folder / "Mall.download.asset");
    std::vector<std::string> paths;
    for (const auto& entry : list["assets"]) paths.push_back(entry["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"Mall.tsproj", "a.glb",
                                               "Contents/Indicator/TurnSpot_G_Front.glb",
                                               "Contents/Indicator/NextStep_Text.glb"}));
    // The other built-in names are the app's own models: counted once, no warning each.
    const auto lines = TakeLogLines();
    EXPECT_FALSE(AnyLineContains(lines, "file not exists")) << ::testing::PrintToString(lines);
    // The two files written above are not part of this count, so it changes with them or with the
    // built-in set.
    EXPECT_TRUE(AnyLineContains(
            lines, "built-in indicator models without a file in the project folder : 13"));
}

// A model's list entry is followed by the files it names (a client cannot show it without its
// textures and material files), each listed once however many models name it.
TEST_F(DownloadListSaverTest, AModelIsListedWithTheFilesItNames) {
    AddModel(AddAsset(folder / "models" / "house.gltf",
                      R"({"asset":{"version":"2.0"},"images":[{"uri":"house_walls.png"},)"
                      R"({"uri":"lost.png"}]})"));
    WriteBytes(folder / "models" / "house_walls.png", "walls");
    AddModel(AddAsset(folder / "models" / "hut.obj", "mtllib hut.mtl\nv 0 0 0\n"));
    // The texture is reached through two steps, hut.obj to hut.mtl to house_walls.png, and is
    // already listed under house.gltf, so it gets no second entry.
    WriteBytes(folder / "models" / "hut.mtl", "newmtl a\nmap_Kd house_walls.png\n");
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    const auto entries = List(folder / "Mall.download.asset")["assets"];
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"Mall.tsproj", "models/house.gltf",
                                               "models/house_walls.png", "models/hut.obj",
                                               "models/hut.mtl"}));
    EXPECT_EQ(entries[2]["checksum"], ComputeFileChecksum(folder / "models" / "house_walls.png"));
    // The file holds the five letters of "walls".
    EXPECT_EQ(entries[2]["size"], 5);
    EXPECT_TRUE(AnyLineContains(TakeLogLines(),
                                "DownloadListSaver::Save() -> file not exists : " +
                                        (folder / "models" / "lost.png").string() +
                                        ", skipped (named by " +
                                        (folder / "models" / "house.gltf").string() + ")"));
}

TEST_F(DownloadListSaverTest, AssetsOutsideTheProjectFolderAreNotListed) {
    // The project goes one level below the test folder, so far.glb exists on disk but lies outside
    // the project.
    const fs::path inner = folder / "project";
    AddModel(AddAsset(folder / "far.glb", "far away"));
    AddModel(AddAsset(inner / "near.glb", "close by"));
    ASSERT_TRUE(Saver(project).SaveAs(inner / "Mall.tsproj"));
    const auto entries = List(inner / "Mall.download.asset")["assets"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1]["path"], "near.glb");
    EXPECT_TRUE(AnyLineContains(TakeLogLines(),
                                "outside the project folder : " + (folder / "far.glb").string()));
}

TEST_F(DownloadListSaverTest, NothingToListOrNoFileWritesNoList) {
    // Not saved yet.
    EXPECT_FALSE(DownloadListSaver::Save(project));
    EXPECT_TRUE(AnyLineContains(TakeLogLines(),
                                "DownloadListSaver::Save() -> project is not saved to a disk yet"));

    // Indicator models alone do not make a list, and an old list goes.
    fs::create_directories(folder / "Contents");
    WriteBytes(folder / "Contents" / "a.glb", "a");
    SetIndicatorModels({"Contents/a.glb"});
    WriteBytes(folder / "Mall.download.asset", "stale");
    // Having nothing to list does not fail the save itself; only the list is left out.
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    EXPECT_FALSE(fs::exists(folder / "Mall.download.asset"));
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "DownloadListSaver::Save() -> no assets found"));
}

TEST_F(DownloadListSaverTest, AWriteErrorIsReportedAndTheOldListStays) {
    AddModel(AddAsset(folder / "a.glb", "a"));
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    const std::string before = ReadBytes(folder / "Mall.download.asset");
    ASSERT_FALSE(before.empty());
    // No file may grow past a few bytes for the moment, as on a full disk.
    AddModel(AddAsset(folder / "b.glb", "b"));
    // Clears the first save's lines, so that the error found below can only come from the limited
    // write.
    TakeLogLines();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, the write fails with an error instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after limit and signal handler are restored, since the
    // limit covers the whole process and a fatal assertion here would skip the restoring.
    const bool saved16 = DownloadListSaver::Save(project);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved16);
    EXPECT_TRUE(AnyLineContains(TakeLogLines(), "DownloadListSaver::Save() -> cannot write"));
    // The new list would also name b.glb, so equal bytes show that the old list was not replaced.
    EXPECT_EQ(ReadBytes(folder / "Mall.download.asset"), before);
}

TEST_F(DownloadListSaverTest, ALinkPlantedBesideTheListIsNeverWrittenThrough) {
    // Someone who may write in the project folder plants links where the list, or a temporary
    // beside it, goes: saving replaces the list and leaves what the links lead to alone.
    AddModel(AddAsset(folder / "a.glb", "a"));
    const fs::path victim = folder / "notes.txt";
    WriteBytes(victim, "precious");
    fs::create_symlink(victim, folder / "Mall.download.asset.tmp");
    fs::create_symlink(victim, folder / "Mall.download.asset");
    ASSERT_TRUE(Saver(project).SaveAs(folder / "Mall.tsproj"));
    // A write that followed either link would have put list text in this file.
    EXPECT_EQ(ReadBytes(victim), "precious");
    // Looks at the link itself, not its target, so a list written through the link would fail
    // here.
    EXPECT_FALSE(fs::is_symlink(folder / "Mall.download.asset"));
    const nlohmann::json list = nlohmann::json::parse(ReadBytes(folder / "Mall.download.asset"));
    EXPECT_EQ(list["assets"][0]["path"], "Mall.tsproj");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
