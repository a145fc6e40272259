/*
 * Checks how a project's asset dictionary lists the contents of a folder and finds assets by their
 * file path. The tests work on a real temporary folder that also holds the project's path: they
 * write files, register assets where needed, and call Rebuild before they read listings through
 * Scan or assets through FindByPath. Listings are cached per folder, so the tests also settle what
 * refreshes them: a new asset or an explicit Rescan does, a file that merely appears on disk does
 * not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetDictionary.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
namespace fs = std::filesystem;

namespace {

struct DictionaryFixture : ProjectFixture {
    DictionaryFixture() {
        static std::atomic<int> counter{0};
        // Symbolic links in the temporary path are resolved first, because the tests compare this
        // folder with the dictionary's paths by plain equality. The process id and the counter
        // keep the folders of parallel runs and of several fixtures apart.
        folder = fs::weakly_canonical(fs::temp_directory_path()) /
                 ("tessary-dictionary-test-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++));
        fs::create_directories(folder);
        // The project file itself is never written; the dictionary takes its root from the folder
        // part of this path.
        project->path = folder / "x.tsproj";
    }
    ~DictionaryFixture() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(folder, ec);
    }
    fs::path Touch(const fs::path& relative) const {
        const fs::path file = folder / relative;
        fs::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(file) << relative.string();
        return file;
    }
    Asset* AddAsset(const fs::path& relative) {
        Asset* asset = Project::CreateItem<Asset>(project, relative.filename().string());
        // A relative path is resolved against the project folder, so project->path has to be set
        // before an asset is added.
        asset->SetPath(relative, false);
        project->assets.push_back(asset);
        return asset;
    }
    // "name" for a file, "name/" for a folder, "name=" for a registered asset.
    static std::vector<std::string> Names(const std::vector<AssetDictionaryEntry>& entries) {
        std::vector<std::string> names;
        for (const auto& e : entries) {
            names.push_back(e.name.string() + (e.isFolder ? "/" : e.asset != nullptr ? "=" : ""));
        }
        return names;
    }
    fs::path folder;
};

} // namespace

TEST(AssetDictionary, ListsFoldersThenAssetsThenAddableFiles) {
    DictionaryFixture f;
    // Made in reverse order, so the listing has to sort the folders itself. The inner files must
    // not show up in the listing of the root.
    f.Touch("zeta/inner.png");
    f.Touch("alpha/inner.png");
    f.Touch("Model.GLB");
    // The extension txt belongs to no asset type, so this file is missing from the expected
    // listing.
    f.Touch("notes.txt");
    f.Touch("b.png");
    f.Touch("scan.PCD");
    f.Touch("house.dae"); // COLLADA, FBX and 3DS models are listed as the others
    f.Touch("tower.FBX");
    f.Touch("old.3ds");
    f.Touch("registered.glb");
    f.Touch("a-registered.ktx");
    f.AddAsset("registered.glb");
    f.AddAsset("a-registered.ktx");
    f.AddAsset("missing.glb"); // registered, but there is no such file

    AssetDictionary& dictionary = f.project->assetDictionary;
    dictionary.Rebuild(f.project);
    EXPECT_EQ(dictionary.root, f.folder);
    EXPECT_EQ(dictionary.current, f.folder);
    // Each of the three groups is sorted on its own, with capitals before small letters:
    // "Model.GLB" precedes "b.png". A registered file appears once, as an asset, and "missing.glb"
    // is listed although nothing is on disk.
    EXPECT_EQ(DictionaryFixture::Names(dictionary.Scan(f.folder, false)),
              (std::vector<std::string>{"alpha/", "zeta/", "a-registered.ktx=", "missing.glb=",
                                        "registered.glb=", "Model.GLB", "b.png", "house.dae",
                                        "old.3ds", "scan.PCD", "tower.FBX"}));
    EXPECT_EQ(dictionary.FindByPath(f.folder / "registered.glb"), f.project->assets[0]);
    EXPECT_EQ(dictionary.FindByPath(f.folder / "b.png"), nullptr);

    // The name is taken relative to the current folder, and the result is the new current folder.
    EXPECT_EQ(dictionary.EnterFolder("zeta"), f.folder / "zeta");
    EXPECT_EQ(DictionaryFixture::Names(dictionary.Scan(dictionary.current, false)),
              std::vector<std::string>{"inner.png"});
}

TEST(AssetDictionary, TheFirstAssetOfAFileKeepsIt) {
    DictionaryFixture f;
    f.Touch("same.glb");
    Asset* first = f.AddAsset("same.glb");
    // Another spelling of the same file. Both must lead to one key, which stays with the asset
    // registered first.
    f.AddAsset("./same.glb");
    f.project->assetDictionary.Rebuild(f.project);
    EXPECT_EQ(f.project->assetDictionary.FindByPath(f.folder / "same.glb"), first);
    EXPECT_EQ(f.project->assetDictionary.byPath.size(), 1u);
}

TEST(AssetDictionary, RebuildDoesNothingWhileNothingChanged) {
    DictionaryFixture f;
    f.Touch("a.glb");
    f.AddAsset("a.glb");
    AssetDictionary& dictionary = f.project->assetDictionary;
    dictionary.Rebuild(f.project);
    // The address is kept to prove later that Scan returned the cached listing and not an equal
    // new one. It must not be read after the listings are dropped.
    const auto* listing = &dictionary.Scan(f.folder, false);
    ASSERT_EQ(listing->size(), 1u);

    // Frames without change keep the cached listing, even when an asset's path changes.
    f.Touch("b.glb");
    f.project->assets[0]->SetPath("b.glb", false);
    for (int frame = 0; frame < 3; ++frame) dictionary.Rebuild(f.project);
    EXPECT_EQ(dictionary.listings.size(), 1u);
    EXPECT_EQ(&dictionary.Scan(f.folder, false), listing);
    EXPECT_EQ(DictionaryFixture::Names(*listing), std::vector<std::string>{"a.glb="});

    // A new asset changes the Asset kind's structure stamp: the next rebuild starts over.
    f.AddAsset("c.glb");
    dictionary.Rebuild(f.project);
    // Rebuild only drops the listings; the next Scan of a folder fills them again. The path index
    // is made anew at once, so the asset moved to "b.glb" is found now.
    EXPECT_TRUE(dictionary.listings.empty());
    EXPECT_NE(dictionary.FindByPath(f.folder / "b.glb"), nullptr);
    EXPECT_NE(dictionary.FindByPath(f.folder / "c.glb"), nullptr);

    // Saving under another folder moves the root and resets the current folder.
    dictionary.EnterFolder("sub");
    f.project->path = f.folder / "saved" / "y.tsproj";
    dictionary.Rebuild(f.project);
    EXPECT_EQ(dictionary.root, f.folder / "saved");
    EXPECT_EQ(dictionary.current, f.folder / "saved");
}

TEST(AssetDictionary, AFolderThatCannotBeListedIsEmptyAndTheEditorGoesOn) {
    DictionaryFixture f;
    f.Touch("kept.glb");
    f.Touch("gone.glb");
    Asset* kept = f.AddAsset("kept.glb");
    f.AddAsset("gone.glb");
    AssetDictionary& dictionary = f.project->assetDictionary;
    dictionary.Rebuild(f.project);
    ASSERT_EQ(dictionary.byPath.size(), 2u);
    EXPECT_TRUE(dictionary.Scan(f.folder / "no-such-folder", false).empty());
    dictionary.append("", nullptr, false);   // refused with a warning
    dictionary.remove(f.folder / "", false); // names no file: refused, nothing goes
    EXPECT_EQ(dictionary.byPath.size(), 2u);
    // The file name alone matches a registered asset, so this shows that removal compares the
    // whole path.
    dictionary.remove(f.folder / "no-such-folder" / "gone.glb", false); // another folder's
    EXPECT_EQ(dictionary.byPath.size(), 2u);
    dictionary.remove(f.folder / "gone.glb", false);
    EXPECT_EQ(dictionary.FindByPath(f.folder / "gone.glb"), nullptr);
    EXPECT_EQ(dictionary.FindByPath(f.folder / "kept.glb"), kept);
    EXPECT_EQ(dictionary.byPath.size(), 1u);
}

TEST(AssetDictionary, RescanListsTheFolderAnew) {
    DictionaryFixture f;
    f.Touch("a.png");
    AssetDictionary& dictionary = f.project->assetDictionary;
    dictionary.Rebuild(f.project);
    EXPECT_EQ(DictionaryFixture::Names(dictionary.Scan(f.folder, false)),
              std::vector<std::string>{"a.png"});
    f.Touch("b.png");
    EXPECT_EQ(DictionaryFixture::Names(dictionary.Scan(f.folder, false)),
              std::vector<std::string>{"a.png"}); // cached
    // Rescan replaces the cached listing, where Scan above still gave the old one.
    EXPECT_EQ(DictionaryFixture::Names(dictionary.Rescan(f.folder)),
              (std::vector<std::string>{"a.png", "b.png"}));
}
