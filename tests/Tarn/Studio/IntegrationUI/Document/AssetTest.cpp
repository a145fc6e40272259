/*
 * Checks how an asset resolves its path, notices that its file changed, vanished or came back, and
 * how a reference learns of changes to its asset. The fixture puts the project into a temporary
 * folder, which is the base for relative paths. The asset tests read the state bits, the checksum
 * and the version in the asset's record. The reference tests make a change, poll, and expect a
 * single report however many changes came before the poll.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "DocumentTestSupport.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed with the fixture.
struct TempFolder {
    TempFolder() {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() / ("tessary-asset-test-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // Removal errors land in ec and are ignored, since a destructor must not throw.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path Write(const fs::path& relative, const std::string& content) const {
        const fs::path file = path / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    fs::path path;
};

struct AssetFixture : ProjectFixture {
    // The folder member is built before this body runs, so its path is ready here. It is also
    // destroyed before the base, so the files go while the project still exists.
    AssetFixture() { project->path = folder.path / "x.tsproj"; }
    Asset* NewAsset() {
        Asset* asset = Project::CreateItem<Asset>(project, "asset");
        project->assets.push_back(asset);
        return asset;
    }
    TempFolder folder;
};

} // namespace

TEST(Asset, PathsAreMadeAbsoluteAgainstTheProjectFolder) {
    AssetFixture f;
    Asset* asset = f.NewAsset();
    const fs::path base = f.folder.path;
    const struct {
        const char* given;
        fs::path expected;
    } cases[] = {
            {"models/a.glb", base / "models/a.glb"},
            {"models\\b.glb", base / "models/b.glb"}, // written on Windows
            {"/srv/data/c.glb", "/srv/data/c.glb"},   // absolute: kept
            {"\\srv\\data\\d.glb", "/srv/data/d.glb"},
            {"../shared/e.png", base / "../shared/e.png"},
    };
    for (const auto& c : cases) {
        // Cleared so that the check below speaks only of what this SetPath call leaves behind.
        asset->pending = 0;
        asset->SetPath(c.given, false);
        // Paths compare element by element, so the last case also shows that ".." is kept and not
        // folded away.
        EXPECT_EQ(asset->path, c.expected) << c.given;
        EXPECT_EQ(asset->pending, 0u) << "the path change is applied at once";
        EXPECT_NE(asset->GetState() & Statable::kAssetMissing, 0u) << "no such file";
    }

    // Without a project file a relative path stays relative.
    f.project->path.clear();
    asset->SetPath("f.glb", false);
    EXPECT_EQ(asset->path, fs::path("f.glb"));
}

TEST(Asset, SettingTheSamePathRecordsNoChange) {
    AssetFixture f;
    Asset* asset = f.NewAsset();
    const fs::path file = f.folder.Write("a.glb", "glTF");
    asset->SetPath(file, false);
    EXPECT_EQ(asset->GetState() & Statable::kAssetMissing, 0u);
    // Both counters are read after the first SetPath, so only the repeated call could raise them.
    const std::uint16_t version = asset->GetRecord()->version;
    const std::uint32_t revision = f.project->selection.revision;
    asset->SetPath(file, false);
    EXPECT_EQ(asset->GetRecord()->version, version);
    EXPECT_EQ(f.project->selection.revision, revision);
}

TEST(Asset, ChecksumMarksAReloadOnlyWithALoadedResource) {
    AssetFixture f;
    Asset* asset = f.NewAsset();
    const fs::path file = f.folder.Write("model.glb", "first content");
    // With true the checksum is already there when the call returns, as the next check expects.
    asset->SetPath(file, true);
    const std::uint32_t first = Tarn::ComputeFileChecksum(file);
    EXPECT_EQ(asset->checksum, first);
    EXPECT_EQ(asset->GetState() & Statable::kAssetReloadDue, 0u); // nothing loaded
    EXPECT_TRUE(asset->IsUsable());

    // The file changes on disk while a resource is loaded.
    f.folder.Write("model.glb", "second content");
    asset->resource = reinterpret_cast<Tarn::Resource*>(0x1); // never dereferenced here
    const std::uint16_t version = asset->GetRecord()->version;
    EXPECT_EQ(asset->GetChecksum(), Tarn::ComputeFileChecksum(file));
    EXPECT_NE(asset->GetState() & Statable::kAssetReloadDue, 0u);
    // The changed checksum raises the version by two. The cast keeps the comparison in 16 bits:
    // version + 2 is an int, and from 65535 the counter wraps to 1.
    EXPECT_EQ(asset->GetRecord()->version, static_cast<std::uint16_t>(version + 2));
    // While a reload is due the asset is not usable now, even though its file is in order.
    EXPECT_FALSE(asset->IsUsableNow());
    // Taken out before update(), so that the reload step finds no resource and never touches the
    // made-up pointer.
    asset->resource = nullptr;
    asset->update(); // nothing to release, but the reload mark goes
    EXPECT_TRUE(asset->IsUsableNow());

    // A file that disappears keeps the last checksum and becomes missing at the next test.
    const std::uint32_t last = asset->checksum;
    fs::remove(file);
    asset->Recheck();
    EXPECT_EQ(asset->checksum, last);
    EXPECT_NE(asset->GetState() & Statable::kAssetMissing, 0u);
    EXPECT_FALSE(asset->IsUsable());
    // It comes back.
    f.folder.Write("model.glb", "second content");
    // The text is the same as before the deletion, so the checksum still fits and only the missing
    // mark has to change.
    asset->Recheck();
    EXPECT_TRUE(asset->IsUsable());

    // A folder is not a usable file.
    fs::create_directories(f.folder.path / "folder.glb");
    // The path exists and has a model's extension, so neither of these may be enough to make an
    // asset usable.
    asset->SetPath(f.folder.path / "folder.glb", true);
    EXPECT_FALSE(asset->IsUsable());
}

TEST(Asset, RelativePathFromTheProjectFolder) {
    AssetFixture f;
    Asset* asset = f.NewAsset();
    asset->SetPath("models/a.glb", false);
    // An empty base stands for the project folder. The other bases need not exist on disk: from
    // "other" the way to "models/a.glb" first goes up one level.
    EXPECT_EQ(Asset::GetRelativePath(*asset, {}), fs::path("models/a.glb"));
    EXPECT_EQ(Asset::GetRelativePath(*asset, f.folder.path / "models"), fs::path("a.glb"));
    EXPECT_EQ(Asset::GetRelativePath(*asset, f.folder.path / "other"), fs::path("../models/a.glb"));
}

TEST(AssetReference, PollReportsOncePerChange) {
    AssetFixture f;
    Asset* asset = f.NewAsset();
    AssetReference reference;
    EXPECT_FALSE(reference.pollChanged()); // empty
    EXPECT_FALSE(reference.isValid());

    reference.Set(asset);
    EXPECT_TRUE(reference.isValid());
    EXPECT_TRUE(reference.pollChanged()); // once after Set
    EXPECT_FALSE(reference.pollChanged());

    // A bare notification counts as a change, even though nothing in the asset differs.
    asset->notifyDependents();
    EXPECT_TRUE(reference.pollChanged());
    EXPECT_FALSE(reference.pollChanged());

    // Two changes between polls are one report.
    asset->MarkChanged();
    asset->SetPath("a.glb", false);
    EXPECT_TRUE(reference.pollChanged());
    EXPECT_FALSE(reference.pollChanged());

    // Removal hides the asset: reported, and the reference is no longer valid.
    asset->setHidden(true);
    EXPECT_TRUE(reference.pollChanged());
    EXPECT_FALSE(reference.isValid());
    asset->setHidden(false);
    EXPECT_TRUE(reference.pollChanged());
    // The reference kept its asset while that was hidden, so it is valid again without another
    // Set.
    EXPECT_TRUE(reference.isValid());
}

TEST(AssetReference, ADestroyedAssetIsReportedOnceAndEmptiesTheReference) {
    // Made without a project, so that the test alone decides when it is deleted.
    Asset* asset = new Asset();
    AssetReference reference;
    reference.Set(asset);
    EXPECT_TRUE(reference.pollChanged());
    delete asset;
    // The asset's memory is gone here, so the answer must not come from the asset itself. Its
    // record outlives it and can still be asked.
    EXPECT_FALSE(reference.isValid());
    EXPECT_TRUE(reference.pollChanged());
    // The poll that reports the loss also clears both pointers, so the next poll sees an empty
    // reference and reports nothing.
    EXPECT_EQ(reference.asset, nullptr);
    EXPECT_EQ(reference.record, nullptr);
    EXPECT_FALSE(reference.pollChanged());
    EXPECT_FALSE(reference.isValid());
}
