// A merge of the open project with a copy of it on the disk, with the open project reached only
// through its transfer calls: mine is the text its manifest gives, the conflicting objects are
// selected by uuid, and the merged project is handed to the editor to bring in.
#include "CloudTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Cloud/ProjectMergeSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Testing::WriteAll;

/// A project of one stage with two rooms, as its file holds it.
json BaseProject() {
    return json::parse(R"({
  "type": "Project", "uuid": "P", "id": 0, "name": "Mall", "appendices": [], "version": 2,
  "stageGroups": [{"type": "StageGroup", "uuid": "G", "id": 1, "name": "root", "appendices": []}],
  "root": "G",
  "stages": [{"type": "Stage", "uuid": "S1", "id": 2, "name": "Ground", "appendices": [],
    "layers": [
      {"type": "Layer", "uuid": "L1", "id": 3, "name": "Rooms", "appendices": [], "items": [
        {"type": "GeometryItem", "uuid": "R1", "id": 4, "name": "Room 1", "position": [0, 0, 0],
         "vertices": [[0, 0], [1, 0], [1, 1]], "appendices": []},
        {"type": "GeometryItem", "uuid": "R2", "id": 5, "name": "Room 2", "position": [5, 0, 0],
         "vertices": [[0, 0], [2, 0], [2, 2]], "appendices": []}]}]}],
  "assets": [],
  "sync": {"project": "p", "snapshot": "s1"},
  "meta": {"uid": 6}
})");
}

json& Room(json& project, int i) { return project["stages"][0]["layers"][0]["items"][i]; }

/// The open project as its calls show it: its text, what the merge selects and brings in.
struct OpenProject {
    fs::path file;
    json text;
    std::vector<std::string> selected;
    std::vector<json> applied;
    bool refuse = false;

    TransferProject calls() {
        TransferProject project;
        project.manifest = [this](TransferManifest::Depth depth) {
            TransferManifest manifest;
            manifest.projectFile = file;
            if (depth == TransferManifest::Text) manifest.projectText = text.dump();
            return manifest;
        };
        project.select = [this](const std::vector<std::string>& uuids) {
            selected = uuids;
            return uuids.size();
        };
        project.applyMerged = [this](const json& merged, std::string& error) {
            if (refuse) {
                error = "the editor refused it";
                return false;
            }
            applied.push_back(merged);
            return true;
        };
        return project;
    }
};

class ManifestMerge : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.Path().empty());
        open.file = folder.Path() / "mine" / "Mall.tsproj";
        WriteAll(open.file, BaseProject().dump());
        std::string why;
        ASSERT_TRUE(ProjectBase::record(open.file, "s1", {}, why)) << why;
        // Mine renames room 1; theirs renames it too, and room 2.
        open.text = BaseProject();
        Room(open.text, 0)["name"] = "Lobby";
        json theirs = BaseProject();
        Room(theirs, 0)["name"] = "Hall";
        Room(theirs, 1)["name"] = "Shop";
        WriteAll(other, theirs.dump());
    }

    Testing::ScratchFolder folder;
    OpenProject open;
    fs::path other = folder.Path() / "theirs" / "Mall.tsproj";
};

TEST_F(ManifestMerge, MergesMineFromTheManifestAndHandsTheMergedProjectIn) {
    ProjectMergeSession merge(open.calls(), other);
    ASSERT_TRUE(merge.start()) << merge.failure();
    ASSERT_EQ(merge.conflicts().size(), 1u);
    EXPECT_EQ(merge.conflicts()[0].uuid, "R1");
    EXPECT_EQ(merge.selectConflicts(), 1u);
    EXPECT_EQ(open.selected, std::vector<std::string>{"R1"});
    EXPECT_TRUE(open.applied.empty()); // nothing changes before apply

    for (const MergeChoice choice : {MergeChoice::Mine, MergeChoice::Theirs}) {
        SCOPED_TRACE(choice == MergeChoice::Mine ? "mine" : "theirs");
        ProjectMergeSession again(open.calls(), other);
        ASSERT_TRUE(again.start()) << again.failure();
        again.choose("R1", choice);
        ASSERT_TRUE(again.apply()) << again.failure();
        EXPECT_EQ(again.stage(), ProjectMergeSession::Stage::Applied);
        json merged = open.applied.back();
        EXPECT_EQ(Room(merged, 0)["name"], choice == MergeChoice::Mine ? "Lobby" : "Hall");
        EXPECT_EQ(Room(merged, 1)["name"], "Shop"); // theirs alone changed it
    }
}

TEST_F(ManifestMerge, AMergeTheEditorCannotBringInOrOfAnotherProjectFails) {
    open.refuse = true;
    ProjectMergeSession refused(open.calls(), other);
    ASSERT_TRUE(refused.start()) << refused.failure();
    EXPECT_FALSE(refused.apply());
    EXPECT_EQ(refused.stage(), ProjectMergeSession::Stage::Failed);
    EXPECT_NE(refused.failure().find("the editor refused it"), std::string::npos);

    json foreign = BaseProject();
    foreign["uuid"] = "Q";
    WriteAll(other, foreign.dump());
    ProjectMergeSession mismatch(open.calls(), other);
    EXPECT_FALSE(mismatch.start());
    EXPECT_EQ(mismatch.failure(), "their version is not a version of this project");

    OpenProject unsaved; // a project without a file has no base to merge from
    ProjectMergeSession nothing(unsaved.calls(), other);
    EXPECT_FALSE(nothing.start());
    EXPECT_EQ(nothing.failure(), "the project has no file yet: save it first");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
