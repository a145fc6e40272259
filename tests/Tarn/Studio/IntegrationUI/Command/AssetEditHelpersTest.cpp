// Registering files as assets: one file, a folder tree and the dialog ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "CommandTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/AssetEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
namespace fs = std::filesystem;

namespace {

/**
 * A folder tree in the temporary folder, removed at the end:
 *   a.PNG  b.glb  notes.txt  loop -> loop  looped.png -> looped.png
 *   d1/d2/.../d8/deep8.ply            (eight levels below the root: imported)
 *   d1/d2/.../d8/d9/deep9.png         (nine levels: not imported)
 * An empty project is current.
 */
struct AssetTree : ProjectFixture {
    AssetTree() {
        root = fs::temp_directory_path() /
               ("tessary-assets-" + std::to_string(std::random_device{}()));
        fs::create_directories(root);
        Write(root / "a.PNG");
        Write(root / "b.glb");
        Write(root / "notes.txt");
        fs::create_symlink(root / "loop", root / "loop");
        fs::create_symlink(root / "looped.png", root / "looped.png");
        fs::path folder = root;
        for (int level = 1; level <= 9; ++level) {
            folder /= "d" + std::to_string(level);
            fs::create_directory(folder);
            if (level == 8) Write(folder / "deep8.ply");
            if (level == 9) Write(folder / "deep9.png");
        }
        project->assets.clear();
        DocumentContext::Instance().SetCurrentProject(project);
    }
    ~AssetTree() {
        DocumentContext::Instance().SetCurrentProject(nullptr);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void Write(const fs::path& path) { std::ofstream(path) << path.filename().string(); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (Asset* asset : project->assets) names.push_back(asset->GetName());
        return names;
    }

    fs::path root;
};

} // namespace

TEST(AssetHelpers, FolderImportTakesKnownKindsEightLevelsDeepInOneEntry) {
    AssetTree t;
    ImportAssetFolderContents(t.root.string());
    Manager().Flush();
    ASSERT_EQ(Manager().History().Size(), 1);
    EXPECT_STREQ(Manager().History().Current()->command->name(), "Asset - Add");
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"a.PNG", "b.glb", "deep8.ply"}));
    EXPECT_EQ(t.project->assets[0]->assetType, kAssetTexture);
    EXPECT_EQ(t.project->assets[1]->assetType, kAssetModel);
    EXPECT_EQ(t.project->assets[2]->assetType, kAssetPointCloud);

    // A second import finds every file registered: nothing new is recorded.
    ImportAssetFolderContents(t.root.string());
    AddAsset(t.project, t.root / "d1" / ".." / "b.glb", 0);
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 1);
    EXPECT_EQ(t.project->assets.size(), 3u);

    Undo();
    EXPECT_TRUE(t.project->assets.empty());
}

TEST(AssetHelpers, FiltersDialogsAndFailedWalks) {
    AssetTree t;
    ImportAssetFolder(3, t.root.string(), {"png", "glb"}); // chooser cancelled
    ImportAssetFolder(2, t.root.string(), {});             // nothing ticked
    ImportAssetFolderContents((t.root / "missing").string());
    ImportAssetFiles(0, {(t.root / "a.PNG").string()}); // dialog cancelled
    Manager().Flush();
    EXPECT_TRUE(t.project->assets.empty());
    EXPECT_EQ(Manager().History().Size(), 0);

    ImportAssetFolder(2, t.root.string(), {"glb", "png"});
    Manager().Flush();
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"a.PNG", "b.glb"})); // deep9.png too deep

    // The file dialog: every path in order, repeats ignored, one entry; a file of a kind the
    // editor does not import is named in the log.
    TarnTest::LogCapture log;
    ImportAssetFiles(1, {(t.root / "d1/d2/d3/d4/d5/d6/d7/d8/d9/deep9.png").string(),
                         (t.root / "notes.txt").string(), (t.root / "a.PNG").string(),
                         (t.root / "d1/d2/d3/d4/d5/d6/d7/d8/d9/deep9.png").string()});
    Manager().Flush();
    EXPECT_EQ(Manager().History().Size(), 2);
    EXPECT_EQ(t.Names(), (std::vector<std::string>{"a.PNG", "b.glb", "deep9.png"}));
    EXPECT_TRUE(log.contains("AddAsset() -> not a kind of file the editor imports : " +
                             (t.root / "notes.txt").string()))
            << log.all();
}

TEST(AssetHelpers, ExtensionsAreLowerCasedAsciiOnly) {
    EXPECT_EQ(AssetExtension("x/Model.GLB"), "glb");
    EXPECT_EQ(AssetExtension("x/archive.tar.Gz"), "gz");
    EXPECT_EQ(AssetExtension("x/noextension"), "");
    EXPECT_EQ(AssetExtension("x/\xC3\x84.\xC3\x84PNG"), "\xC3\x84png");
}
