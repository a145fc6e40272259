// The project list replies of the transfer popups and the projects and snapshots they preselect.
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"

#include <gtest/gtest.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

// The projects stand at indices 0, 1 and 2 with one, two and no snapshots, and only s1 names an
// author. The expected selections below are these indices.
constexpr const char* kThree = R"([
    {"id":"p1","name":"One","snapshot_entities":[{"id":"s1","description":"a","user_entity":{"email":"x@y"}}]},
    {"id":"p2","name":"Two","snapshot_entities":[{"id":"s2","description":"b"},{"id":"s3","description":"c"}]},
    {"id":"p3","name":"Three","snapshot_entities":[]}])";

TEST(CloudProjectList, DownloadPreselectsTheCurrentProjectOrTheFirst) {
    struct Case {
        const char* body;
        const char* current;
        TransferState state;
        // Indices into the list's projects and into the chosen project's snapshots; -1 means
        // nothing is selected.
        int project, snapshot;
    };
    // A current project without snapshots fails instead of falling back to another: p3 stays
    // selected at 2 with snapshot -1. An object is read like an array, by its values, and an entry
    // without an id makes the whole reply fail.
    const Case cases[] = {
            {kThree, "p2", TRANSFER_READY, 1, 0}, // the current project with its first snapshot
            {kThree, "zz", TRANSFER_READY, 0, 0}, // no match: the first project
            {kThree, "", TRANSFER_READY, 0, 0},
            {kThree, "p3", TRANSFER_FAILED, 2, -1}, // the current project has no snapshot
            {R"([{"id":"p3","name":"Three","snapshot_entities":[]}])", "", TRANSFER_FAILED, 0, -1},
            {"[]", "", TRANSFER_FAILED, -1, -1},
            {R"({"a":{"id":"p9","name":"Nine","snapshot_entities":[{"id":"s9"}]}})", "",
             TRANSFER_READY, 0, 0},
            {"not json", "", TRANSFER_FAILED, -1, -1},
            {R"([{"name":"no id"}])", "", TRANSFER_FAILED, -1, -1},
    };
    for (const Case& c : cases) {
        // A new list for each case, so the expected -1 cannot be left over from an earlier one.
        CloudProjectList list;
        EXPECT_EQ(ReadDownloadProjectList(c.body, c.current, list), c.state)
                << c.body << " / " << c.current;
        EXPECT_EQ(list.selectedProject, c.project) << c.body << " / " << c.current;
        EXPECT_EQ(list.selectedSnapshot, c.snapshot) << c.body << " / " << c.current;
    }
    CloudProjectList list;
    ReadDownloadProjectList(kThree, "", list);
    ASSERT_EQ(list.projects.size(), 3u);
    EXPECT_EQ(list.projects[0].snapshots[0].authorEmail, "x@y");
    EXPECT_EQ(list.projects[1].snapshots[1].description, "c");
}

TEST(CloudProjectList, EachSnapshotShowsItsAuthorAndWhatItWasMadeFrom) {
    constexpr const char* kMerged = R"([{"id":"p1","name":"Mall","snapshot_entities":[
        {"id":"33333333-c","description":"merged","user_entity":{"email":"bob@x"},
         "parents":["22222222-b","11111111-a"]},
        {"id":"22222222-b","description":"rooms","user_entity":{"email":"ada@x"},
         "parents":["11111111-a"]},
        {"id":"11111111-a","description":"first","user_entity":{"email":"ada@x"},"parents":[]}]}])";
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(kMerged, "", list), TRANSFER_READY);
    const CloudProject& mall = list.projects[0];
    ASSERT_EQ(mall.snapshots.size(), 3u);
    EXPECT_EQ(mall.snapshots[0].parents, (std::vector<std::string>{"22222222-b", "11111111-a"}));
    // Parent ids are cut before the dash, so 22222222-b shows as 22222222, and each parent's
    // author is looked up among the project's own snapshots. Two parents read "merge of", in the
    // order listed; a single one reads "from".
    EXPECT_EQ(SnapshotLabel(mall, mall.snapshots[0]),
              "33333333-c (merged) by bob@x, merge of 22222222 by ada@x and 11111111 by ada@x");
    EXPECT_EQ(SnapshotLabel(mall, mall.snapshots[1]),
              "22222222-b (rooms) by ada@x, from 11111111 by ada@x");
    EXPECT_EQ(SnapshotLabel(mall, mall.snapshots[2]), "11111111-a (first) by ada@x");
    // A server of an earlier release lists no parents; a list with broken ones is unreadable.
    ASSERT_EQ(ReadDownloadProjectList(kThree, "", list), TRANSFER_READY);
    EXPECT_EQ(SnapshotLabel(list.projects[1], list.projects[1].snapshots[0]), "s2 (b)");
    // One parent that is a number, not a string, fails the whole reply instead of being skipped.
    EXPECT_EQ(ReadDownloadProjectList(
                      R"([{"id":"p","name":"P","snapshot_entities":[{"id":"s","parents":[7]}]}])",
                      "", list),
              TRANSFER_FAILED);
}

TEST(CloudProjectList, UploadSelectsTheCurrentProjectOrNew) {
    CloudProjectList list;
    std::string name;
    EXPECT_EQ(ReadUploadProjectList(kThree, "p2", "Mall", list, name), TRANSFER_READY);
    EXPECT_EQ(list.selectedProject, 1);
    EXPECT_EQ(name, "Two");
    // An empty list is ready here, though it fails for a download: an upload can still create a
    // project, so -1 is a valid selection and the name falls back to the one passed in.
    EXPECT_EQ(ReadUploadProjectList("[]", "p2", "Mall", list, name), TRANSFER_READY);
    EXPECT_EQ(list.selectedProject, -1); // "New", named after the project file
    EXPECT_EQ(name, "Mall");
    EXPECT_EQ(ReadUploadProjectList("{broken", "", "Mall", list, name), TRANSFER_FAILED);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
