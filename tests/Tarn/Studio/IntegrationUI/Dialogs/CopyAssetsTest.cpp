// Files imported from outside the project folder: the offer to copy them beside the project, where
// the copies go and what they are called, what Keep and Cancel do, and the warning a save gives
// about assets that stay outside.

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Studio/Widgets/HeadlessImGui.h"
#include "Tarn/Studio/IntegrationUI/Dialogs/ConfirmBoxCopyAssets.h"

#include <imgui.h>
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetPlacement.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::WriteBytes;

class CopyAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        fs::create_directories(site);
        project = CreateDefaultProject();
        ASSERT_TRUE(Saver(project).SaveAs(site / "site.tsproj"));
        ConfirmBoxes::Clear();
        Testing::TakeLogLines();
    }
    void TearDown() override { ConfirmBoxes::Clear(); }
    fs::path Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        WriteBytes(file, bytes);
        return file;
    }
    /// Starts an import that records what it is finally given.
    void Import(std::vector<fs::path> files, const fs::path& base = {}) {
        imported.reset();
        ImportAssetsOfferingCopy(
                std::move(files), [this](const std::vector<fs::path>& final) { imported = final; },
                base);
    }
    ConfirmBoxCopyAssets* Box() {
        return static_cast<ConfirmBoxCopyAssets*>(
                ConfirmBoxes::Find(ConfirmBoxId<ConfirmBoxCopyAssets>()));
    }

    Testing::TestFolder folder;
    const fs::path site = folder / "site";
    Project* project = nullptr;
    std::optional<std::vector<fs::path>> imported;
};

TEST_F(CopyAssetsTest, OutsideFilesAreOfferedForCopyingAndTheAnswerDecides) {
    const fs::path model = Write(folder / "outside" / "tri.glb", "model");
    const fs::path inside = Write(site / "floor.png", "floor");
    const struct {
        const char* name;
        int answer;
        std::optional<std::vector<fs::path>> imported; // nullopt: nothing imported
        bool copied;
    } cases[] = {
            {"Cancel", ConfirmBoxDelegatorBase::Cancelled, std::nullopt, false},
            {"Keep", ConfirmBoxCopyAssets::kKeep, std::vector<fs::path>{model, inside}, false},
            {"Copy", ConfirmBoxCopyAssets::kCopy, std::vector<fs::path>{site / "tri.glb", inside},
             true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(site / "tri.glb");
        Import({model, inside});
        ASSERT_NE(Box(), nullptr);
        EXPECT_FALSE(imported.has_value()); // nothing before the answer
        EXPECT_EQ(Box()->outside, (std::vector<bool>{true, false}));
        OnCopyAssetsClosed(c.answer);
        EXPECT_EQ(imported, c.imported);
        EXPECT_EQ(fs::exists(site / "tri.glb"), c.copied);
        if (c.copied) {
            EXPECT_EQ(ReadBytes(site / "tri.glb"), "model");
        }
        EXPECT_EQ(ReadBytes(model), "model"); // the original stays
        ConfirmBoxes::Clear();
    }
}

TEST_F(CopyAssetsTest, NoQuestionWhenNothingLiesOutsideOrTheProjectHasNoFolder) {
    const fs::path inside = Write(site / "textures" / "a.png", "a");
    Import({inside});
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(imported, (std::vector<fs::path>{inside}));

    // A path that only seems to be inside.
    const fs::path sneaky = Write(folder / "b.png", "b");
    Import({site / ".." / "b.png"});
    ASSERT_NE(Box(), nullptr);
    ConfirmBoxes::Clear();

    // A project never saved has no folder to copy into.
    CreateDefaultProject();
    Import({sneaky});
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(imported, (std::vector<fs::path>{sneaky}));
}

TEST_F(CopyAssetsTest, CopiesTakeFreeNamesAndKeepAFolderImportsLayout) {
    const fs::path outside = folder / "outside";
    const fs::path same = Write(outside / "same.glb", "same bytes");
    Write(site / "same.glb", "same bytes");
    const fs::path clash = Write(outside / "clash.glb", "new bytes");
    Write(site / "clash.glb", "other bytes");
    Write(site / "clash (2).glb", "more other bytes");
    const struct {
        fs::path file;
        fs::path base;
        fs::path copy; // relative to the project folder
        const char* bytes;
    } cases[] = {
            {same, {}, "same.glb", "same bytes"},      // the same file is used as it is
            {clash, {}, "clash (3).glb", "new bytes"}, // others keep their places
            {Write(outside / "tex" / "wall.png", "wall"), outside, "outside/tex/wall.png", "wall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        Import({c.file}, c.base);
        ASSERT_NE(Box(), nullptr);
        OnCopyAssetsClosed(ConfirmBoxCopyAssets::kCopy);
        ASSERT_TRUE(imported.has_value());
        EXPECT_EQ(*imported, (std::vector<fs::path>{site / c.copy}));
        EXPECT_EQ(ReadBytes(site / c.copy), c.bytes);
        ConfirmBoxes::Clear();
    }
    EXPECT_EQ(ReadBytes(site / "clash.glb"), "other bytes");
    EXPECT_EQ(ReadBytes(site / "clash (2).glb"), "more other bytes");

    // A copy that cannot be made (a file stands where its folder would go) imports the original
    // and says so.
    const fs::path stuck = Write(folder / "kit" / "sub" / "stuck.glb", "stuck");
    Write(site / "kit", "a file, not a folder");
    Import({stuck}, folder / "kit");
    ASSERT_NE(Box(), nullptr);
    ImGuiEx::ToastList().clear();
    OnCopyAssetsClosed(ConfirmBoxCopyAssets::kCopy);
    EXPECT_EQ(imported, (std::vector<fs::path>{stuck}));
    ASSERT_FALSE(ImGuiEx::ToastList().empty());
    EXPECT_EQ(ImGuiEx::ToastList().back().kind, ImGuiEx::ToastWarning);
    EXPECT_EQ(ReadBytes(site / "kit"), "a file, not a folder");
}

// A model copied into the project folder takes the files it names along, in their places
// relative to it (an upload sent the model alone); the box lists them, a clash moves the whole set
// into a folder of its own, and what cannot go along is said.
TEST_F(CopyAssetsTest, AModelIsCopiedWithTheFilesItNames) {
    const fs::path outside = folder / "outside";
    const fs::path gltf = Write(outside / "house.gltf",
                                R"({"asset":{"version":"2.0"},)"
                                R"("buffers":[{"uri":"house.bin","byteLength":4}],)"
                                R"("images":[{"uri":"house_walls.png"},{"uri":"tex/roof%201.png"},)"
                                R"({"uri":"../shared/sky.png"}]})");
    Write(outside / "house.bin", "bin!");
    Write(outside / "house_walls.png", "walls");
    Write(outside / "tex" / "roof 1.png", "roof");
    Write(folder / "shared" / "sky.png", "sky");
    const fs::path obj = Write(outside / "hut.obj", "mtllib hut.mtl\nv 0 0 0\n");
    Write(outside / "hut.mtl", "newmtl a\nmap_Kd house_walls.png\nnewmtl b\nmap_Kd gone.png\n");

    Import({gltf, obj});
    ASSERT_NE(Box(), nullptr);
    ASSERT_EQ(Box()->companions.size(), 2u);
    std::vector<std::string> listed;
    for (const auto& files : Box()->companions) {
        for (const AssetCompanion& c : files) {
            listed.push_back(c.path.filename().string() +
                             (CompanionLeftBehindReason(c).empty() ? "" : "!"));
        }
    }
    EXPECT_EQ(listed,
              (std::vector<std::string>{"house.bin", "house_walls.png", "roof 1.png", "sky.png!",
                                        "hut.mtl", "house_walls.png", "gone.png!"}));
    // The box draws them and stays open until it is answered.
    {
        Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
        ImGui::NewFrame();
        RenderConfirmBoxes();
        ImGui::Render();
    }
    ASSERT_NE(Box(), nullptr);
    ImGuiEx::ToastList().clear();
    OnCopyAssetsClosed(ConfirmBoxCopyAssets::kCopy);
    EXPECT_EQ(imported, (std::vector<fs::path>{site / "house.gltf", site / "hut.obj"}));
    EXPECT_EQ(ReadBytes(site / "house.bin"), "bin!");
    EXPECT_EQ(ReadBytes(site / "house_walls.png"), "walls");
    EXPECT_EQ(ReadBytes(site / "tex" / "roof 1.png"), "roof");
    EXPECT_EQ(ReadBytes(site / "hut.mtl"),
              "newmtl a\nmap_Kd house_walls.png\nnewmtl b\nmap_Kd gone.png\n");
    // What could not go along is said.
    ASSERT_FALSE(ImGuiEx::ToastList().empty());
    const std::string& text = ImGuiEx::ToastList().back().text;
    EXPECT_NE(text.find("2 file(s) that the copied files name were not copied"), std::string::npos)
            << text;
    EXPECT_NE(text.find("sky.png"), std::string::npos) << text;
    EXPECT_NE(text.find("gone.png (not found)"), std::string::npos) << text;
    ConfirmBoxes::Clear();

    // Another model whose picture has the name of a different file already in the project: the
    // set goes into a folder of its own, the file there keeps its bytes.
    const fs::path other =
            Write(folder / "other" / "house.gltf",
                  R"({"asset":{"version":"2.0"},"images":[{"uri":"house_walls.png"}]})");
    Write(folder / "other" / "house_walls.png", "other walls");
    Import({other});
    ASSERT_NE(Box(), nullptr);
    OnCopyAssetsClosed(ConfirmBoxCopyAssets::kCopy);
    EXPECT_EQ(imported, (std::vector<fs::path>{site / "house" / "house.gltf"}));
    EXPECT_EQ(ReadBytes(site / "house" / "house_walls.png"), "other walls");
    EXPECT_EQ(ReadBytes(site / "house_walls.png"), "walls");
}

// Saving a project with assets outside its folder works, and says which ones stay behind.
TEST_F(CopyAssetsTest, SavingWarnsAboutAssetsOutsideTheFolder) {
    const fs::path far = Write(folder / "far" / "far.glb", "far");
    const fs::path near = Write(site / "near.glb", "near");
    for (const fs::path& file : {far, near}) {
        Asset* asset = Project::CreateItem<Asset>(project, file.filename().string());
        asset->SetPath(file, true);
        project->assets.push_back(asset);
    }
    const std::vector<Asset*> outside = AssetsOutsideProjectFolder(*project);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0]->path, far);

    ImGuiEx::ToastList().clear();
    ASSERT_TRUE(Saver(project).Save());
    bool warned = false;
    for (const ImGuiEx::ToastEntry& toast : ImGuiEx::ToastList()) {
        if (toast.kind != ImGuiEx::ToastWarning) continue;
        warned = true;
        EXPECT_EQ(toast.title, "Assets Outside The Project Folder");
        EXPECT_NE(toast.text.find("1 asset lies outside the project folder"), std::string::npos)
                << toast.text;
        EXPECT_NE(toast.text.find("far.glb"), std::string::npos) << toast.text;
        EXPECT_EQ(toast.text.find("near.glb"), std::string::npos) << toast.text;
    }
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
