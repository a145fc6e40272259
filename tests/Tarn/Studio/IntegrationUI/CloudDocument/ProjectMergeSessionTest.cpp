// Two authors of one shared project over the content server on a loopback port: the second
// upload from the same base is refused naming the newer version, the editor downloads it, merges
// from the base kept beside the project and uploads the merge naming both parents; the first
// author then downloads every change of both. A conflict is settled per object, and a copy of
// the project on the disk merges the same way (File > Merge Project...).
#include "Studio/IntegrationUI/Cloud/CloudTestSupport.h"
#include "ServerFixture.h"

#include "Server/Store.h"

#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/DocumentTransferProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ProjectMergeSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Testing::TestServices;

// Tests of merging two diverged copies of one project, run against a server in the same process.
// The fixture leaves two authors holding the same uploaded snapshot, so that edits to either copy
// start from a common base. Each test changes layers in one or both copies, brings the sides
// together through a ProjectMergeSession, and checks the project in memory or the file that comes
// back from the server. Sessions are polled until they end, while merges and undo reach the
// project through the global CommandManager, which has to be flushed before results are read.
constexpr const char* kBobEmail = "bob@example.org";
constexpr const char* kBobSecret = "bob's password";

// Reads in binary mode so the bytes arrive unchanged. A file that cannot be opened yields an empty
// text, not an error, so a missing file shows up only in the check or parse that follows.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Polls process() up to 4000 times with 5 ms between calls, so a stuck session gives up after at
// least 20 seconds. True means only that the session ended, perhaps in failure; callers must still
// check its state() or stage().
template <typename Session> bool RunToEnd(Session& session) {
    for (int frame = 0; frame < 4000; ++frame) {
        if (session.process()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// The names of every layer of the project's file, and of every item, stage by stage.
std::vector<std::string> Names(const json& project) {
    // The project is const, so operator[] neither adds nor checks keys: "stages", "layers",
    // "items" and "name" must all be present in the file.
    std::vector<std::string> names;
    for (const json& stage : project["stages"]) {
        for (const json& layer : stage["layers"]) {
            names.push_back(layer["name"].get<std::string>());
            for (const json& item : layer["items"])
                names.push_back(item["name"].get<std::string>());
        }
    }
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Holds both authors' copies for one test. SetUp depends on its order: Ada's upload fills in the
// project and snapshot ids that sharing and Bob's download then use.
class ProjectMergeSessionTest : public Server::Testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        Testing::RegisterTestSerializers();
        // The command manager is shared by the whole process; clearing it lets a test count
        // history entries from zero.
        CommandManager::Get().Reset();
        // Cuts the server's path off the end of the base address, leaving the part the editor's
        // services expect. Bob gets the same address, so both authors talk to one server.
        test.address = base.substr(0, base.size() - std::string("/tessary-server").size());
        bobs.address = test.address;
        signIn(kBobEmail, kBobSecret); // Bob's account
        ada = AccountSession::Create(test.services);
        ASSERT_TRUE(ada->SignIn(kEmail, kPassword));
        bob = AccountSession::Create(bobs.services);
        ASSERT_TRUE(bob->SignIn(kBobEmail, kBobSecret));

        // Ada's project, uploaded and shared with Bob; Bob downloads it into his own folder.
        fs::create_directories(adaFolder);
        adaProject = CreateDefaultProject();
        ASSERT_NE(adaProject, nullptr);
        ASSERT_TRUE(Saver(adaProject).SaveAs(adaFolder / "Mall.tsproj"));
        upload(test, *ada, *adaProject, "first");
        // Sharing is done directly on the store. Bob's account must exist by now, because the
        // result of findAccount is dereferenced unchecked.
        Server::Store& store = server->store();
        ASSERT_EQ(store.shareProject(adaProject->syncProject, store.findAccount(kBobEmail)->id,
                                     clock),
                  Server::Store::ShareResult::Shared);
        fs::create_directories(bobFolder);
        SyncDownloadSessionImpl download(bobs.services, bob->cookies(), adaProject->syncSnapshot);
        ASSERT_TRUE(download.start(bobFolder));
        ASSERT_TRUE(RunToEnd(download));
        ASSERT_EQ(download.state(), SESSION_FINISHED) << download.failureText();
        bobProject = Testing::ReadProjectText(FileText(bobFolder / "Mall.tsproj"), provider);
        ASSERT_NE(bobProject, nullptr);
        // Only the text was handed to the reader, so the path is set by hand. The merge looks
        // beside this path for the base that the download kept there.
        bobProject->path = bobFolder / "Mall.tsproj";
    }
    void TearDown() override {
        // The history goes first, since its commands act on bobProject, which is destroyed next.
        CommandManager::Get().Reset();
        bobProject.reset();
        ServerFixture::TearDown();
    }

    // Uploads and expects success. Pass merged only for an upload that follows a merge, where it
    // names the second parent. A failed ASSERT leaves this helper but not its caller.
    void upload(TestServices& who, AccountSession& account, Project& project,
                const std::string& description, const std::string& merged = "") {
        SyncUploadSessionImpl session(who.services, account.cookies(), TransferProjectOf(project),
                                      "Mall", description);
        session.setMergedParent(merged);
        ASSERT_TRUE(session.start());
        ASSERT_TRUE(RunToEnd(session));
        ASSERT_EQ(session.state(), SESSION_FINISHED) << session.failureText();
    }

    /// Bob's upload after Ada's: refused over her newer version, which it names.
    NewerVersion refusedUpload() {
        // This method returns a value, so it can use only EXPECT checks; ASSERT needs a void
        // function. If no newer version was named, the test goes on with a blank one after
        // recording the failure.
        SyncUploadSessionImpl session(bobs.services, bob->cookies(), TransferProjectOf(*bobProject),
                                      "Mall", "bob");
        EXPECT_TRUE(session.start());
        EXPECT_TRUE(RunToEnd(session));
        EXPECT_EQ(session.state(), SESSION_FAILED);
        std::optional<NewerVersion> newer = session.newerVersion();
        EXPECT_TRUE(newer.has_value()) << session.failureText();
        return newer.value_or(NewerVersion{});
    }

    /// Ada's first stage's layer i.
    Layer* adaLayer(std::size_t i) { return adaProject->stages.at(0)->layers.at(i); }
    // Bob's copy was read from Ada's upload, so the same index means the same layer in both
    // projects. The tests use indices 0 and 1; at() throws if the default project has fewer
    // layers.
    Layer* bobLayer(std::size_t i) { return bobProject->stages.at(0)->layers.at(i); }

    // Declared before the account sessions made from them, so the services are destroyed after
    // those sessions.
    TestServices test, bobs;
    std::unique_ptr<AccountSession> ada, bob;
    // Must stay above adaFolder and bobFolder, whose initializers call folder.Path().
    Testing::TestFolder folder;
    fs::path adaFolder = folder.Path() / "ada";
    fs::path bobFolder = folder.Path() / "bob";
    Project* adaProject = nullptr; // the current project
    // Declared before bobProject, which is read with it, so that it is destroyed later.
    Provider provider;
    Testing::ProjectPtr bobProject;
};

TEST_P(ProjectMergeSessionTest, TheSecondUploadMergesWithTheNewerVersionAndBothEditsArrive) {
    // Ada adds a POI and renames a layer, and uploads.
    auto* kiosk = Project::CreateItem<POIItem>(adaProject, "kiosk");
    // redo() is called directly on a temporary, so this addition does not enter the command
    // history. That is why the history later holds exactly one entry, the merge.
    CommandItemAddOrRemove<0>(adaProject, adaLayer(0), kiosk).redo();
    adaLayer(0)->SetName("shops");
    ASSERT_TRUE(Saver(adaProject).Save());
    upload(test, *ada, *adaProject, "ada");
    const std::string adaSnapshot = adaProject->syncSnapshot;

    // Bob, from the same base, renames another layer; his upload is refused before any file.
    bobLayer(1)->SetName("corridors");
    // Copied now because applying the merge moves syncSnapshot on to Ada's snapshot.
    const std::string bobBase = bobProject->syncSnapshot;
    const NewerVersion newer = refusedUpload();
    EXPECT_EQ(newer.snapshotId, adaSnapshot);
    EXPECT_EQ(newer.author, kEmail);
    EXPECT_EQ(newer.message, std::string("a newer version by ") + kEmail + " exists");

    ProjectMergeSession merge(bobs.services, bob->cookies(), TransferProjectOf(*bobProject), newer);
    ASSERT_TRUE(merge.start());
    ASSERT_TRUE(RunToEnd(merge));
    ASSERT_EQ(merge.stage(), ProjectMergeSession::Stage::Ready) << merge.failure();
    // Ada touched layer 0 and Bob layer 1, so no object was changed on both sides.
    EXPECT_TRUE(merge.conflicts().empty());
    EXPECT_EQ(merge.baseSnapshot(), bobBase);
    ASSERT_TRUE(merge.apply()) << merge.failure();
    // The merge is applied as a command; flushing makes it run before the history and project are
    // inspected.
    CommandManager::Get().Flush();
    ASSERT_EQ(CommandManager::Get().History().Size(), 1);
    EXPECT_STREQ(CommandManager::Get().History().CommandAt(0)->name(), "Project - Merge");
    EXPECT_EQ(bobProject->syncSnapshot, adaSnapshot);           // made on top of hers
    EXPECT_FALSE(fs::exists(bobFolder / ".tessary" / "merge")); // their copy is gone

    // After the merge syncSnapshot already names Ada's version, which is one parent. The snapshot
    // Bob started from is passed as the other.
    upload(bobs, *bob, *bobProject, "merged", merge.baseSnapshot());
    const std::string merged = bobProject->syncSnapshot;

    // The snapshot names both parents, and Ada downloads every change of both.
    Http::Response reply = RequestProjectList(test.services, ada->cookies()).get();
    ASSERT_TRUE(reply.ok()) << DescribeFailure(reply);
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(reply.text, "", list), TRANSFER_READY);
    ASSERT_EQ(list.projects.size(), 1u);
    EXPECT_EQ(list.projects[0].name, "Mall"); // Bob's upload never renames Ada's project
    ASSERT_FALSE(list.projects[0].snapshots.empty());
    // Snapshots are listed newest first, so index 0 is the merge just uploaded.
    EXPECT_EQ(list.projects[0].snapshots[0].id, merged);
    // A fresh folder ensures the names checked below come from the download and not from files Ada
    // already had.
    const fs::path again = folder.Path() / "ada again";
    fs::create_directories(again);
    SyncDownloadSessionImpl download(test.services, ada->cookies(), merged);
    ASSERT_TRUE(download.start(again));
    ASSERT_TRUE(RunToEnd(download));
    ASSERT_EQ(download.state(), SESSION_FINISHED) << download.failureText();
    const std::vector<std::string> names = Names(json::parse(FileText(again / "Mall.tsproj")));
    EXPECT_TRUE(Has(names, "kiosk"));
    EXPECT_TRUE(Has(names, "shops"));
    EXPECT_TRUE(Has(names, "corridors"));
}

TEST_P(ProjectMergeSessionTest, AConflictIsSettledPerObjectAndUndoGivesBackMyProject) {
    adaLayer(0)->SetName("shops");
    ASSERT_TRUE(Saver(adaProject).Save());
    upload(test, *ada, *adaProject, "ada");
    // Both authors rename layer 0 from the same base, "shops" against "stores", which gives
    // exactly one conflict.
    bobLayer(0)->SetName("stores");
    // Taken after Bob's rename but before the merge, as the state that undo has to restore.
    std::string mine;
    ASSERT_TRUE(WriteProjectText(*bobProject, mine));

    ProjectMergeSession merge(bobs.services, bob->cookies(), TransferProjectOf(*bobProject),
                              refusedUpload());
    ASSERT_TRUE(merge.start());
    ASSERT_TRUE(RunToEnd(merge));
    ASSERT_EQ(merge.stage(), ProjectMergeSession::Stage::Ready) << merge.failure();
    ASSERT_EQ(merge.conflicts().size(), 1u);
    const MergeConflict& conflict = merge.conflicts()[0];
    EXPECT_EQ(conflict.mine["name"], "stores");
    EXPECT_EQ(conflict.theirs["name"], "shops");
    EXPECT_EQ(merge.choice(conflict.uuid), MergeChoice::Mine);
    // The view shows the object in conflict selected.
    EXPECT_EQ(merge.selectConflicts(), 1u);
    EXPECT_EQ(bobProject->selection.Front(), bobLayer(0));
    // A conflict starts out as Mine, so without this call the merge would keep "stores".
    merge.chooseAll(MergeChoice::Theirs);
    EXPECT_EQ(merge.choice(conflict.uuid), MergeChoice::Theirs);
    ASSERT_TRUE(merge.apply()) << merge.failure();
    CommandManager::Get().Flush();
    EXPECT_EQ(bobLayer(0)->GetName(), "shops");

    // Undo is only requested here and takes effect at the flush. Comparing the whole project text
    // catches anything the merge left behind, not just the layer's name.
    RequestUndo();
    CommandManager::Get().Flush();
    std::string undone;
    ASSERT_TRUE(WriteProjectText(*bobProject, undone));
    EXPECT_EQ(Testing::FirstDifference(undone, mine), "");
    EXPECT_EQ(bobLayer(0)->GetName(), "stores");
}

TEST_P(ProjectMergeSessionTest, ACopyOnTheDiskMergesFromTheBaseKeptBesideIt) {
    // Ada's copy of the project, changed and saved; Bob merges the file without the network.
    adaLayer(0)->SetName("shops");
    // The merge reads Ada's file, so her rename has to be on the disk first. It is never uploaded.
    ASSERT_TRUE(Saver(adaProject).Save());
    bobLayer(1)->SetName("corridors");
    ProjectMergeSession merge(TransferProjectOf(*bobProject), adaProject->path);
    // With a file on the disk start() does all the work, so the result is read at once without
    // polling.
    ASSERT_TRUE(merge.start()) << merge.failure();
    EXPECT_TRUE(merge.conflicts().empty());
    ASSERT_TRUE(merge.apply()) << merge.failure();
    CommandManager::Get().Flush();
    EXPECT_EQ(bobLayer(0)->GetName(), "shops");
    EXPECT_EQ(bobLayer(1)->GetName(), "corridors");

    // A file of another project does not merge, and says so.
    const fs::path other = folder.Path() / "other" / "Other.tsproj";
    fs::create_directories(other.parent_path());
    json text = json::parse(FileText(adaProject->path));
    // Only the uuid differs from Ada's mergeable file, so the refusal below must come from the
    // project's identity.
    text["uuid"] = "AAAAAAAAAAAAAAAAAAAAAA==";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // session opens it.
    std::ofstream(other) << text.dump(4);
    ProjectMergeSession foreign(TransferProjectOf(*bobProject), other);
    EXPECT_FALSE(foreign.start());
    EXPECT_EQ(foreign.stage(), ProjectMergeSession::Stage::Failed);
    EXPECT_NE(foreign.failure().find("not a version of this project"), std::string::npos)
            << foreign.failure();
}

// TEST_P cases run only once their suite is instantiated; without this line none of the tests
// above would run.
TESSARY_ON_BOTH_STORES(ProjectMergeSessionTest);

} // namespace
} // namespace Tarn::Studio::IntegrationUI
