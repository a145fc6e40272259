// Project transfer against the content server on a loopback port: upload a project with its
// files, download the snapshot into an empty folder, upload again sending only what changed, and
// refuse paths that would leave the project or target folder.
#include "BrowserScript.h"
#include "Studio/IntegrationUI/Cloud/CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "ServerFixture.h"

#include "Server/Store.h"

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/DocumentTransferProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/ProjectTransferList.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::StepUntilEnded;
using Testing::TestServices;
using Testing::WriteAll;

class TransferSessionTest : public Server::Testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        Testing::RegisterTestSerializers();
        test.address = base.substr(0, base.size() - std::string("/tessary-server").size());
        account = AccountSession::Create(test.services);
        ASSERT_TRUE(account->SignIn(kEmail, kPassword));
    }

    // A saved project in folder "source" with files in nested folders, names with blanks and
    // letters beyond ASCII, and its download list.
    Project* makeProject(const std::vector<std::pair<std::string, std::string>>& files) {
        Project* project = CreateDefaultProject();
        EXPECT_TRUE(Saver(project).SaveAs(source / "Mall.tsproj"));
        for (const auto& [path, bytes] : files) WriteAll(source / fs::u8path(path), bytes);
        writeList(*project, files);
        return project;
    }
    void writeList(Project& project,
                   const std::vector<std::pair<std::string, std::string>>& files) {
        nlohmann::json assets = nlohmann::json::array();
        const std::string self = ReadAll(project.path);
        assets.push_back({{"checksum", computeCrc32(0, self.data(), self.size())},
                          {"path", "Mall.tsproj"},
                          {"size", self.size()}});
        for (const auto& [path, bytes] : files) {
            assets.push_back({{"checksum", computeCrc32(0, bytes.data(), bytes.size())},
                              {"path", path},
                              {"size", bytes.size()}});
        }
        std::ofstream(DownloadListPath(project.path)) << nlohmann::json{{"assets", assets}}.dump(4);
    }

    TestServices test;
    std::unique_ptr<AccountSession> account;
    Testing::TestFolder folder;
    fs::path source = folder.Path() / "source";
    fs::path target = folder.Path() / "target";
};

TEST_P(TransferSessionTest, UploadDownloadAndUploadAgainSendingOnlyTheChanges) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 50; ++i) {
        const std::string folderName = i % 3 == 0   ? "floor 1"
                                       : i % 3 == 1 ? "modèles/étage"
                                                    : "images";
        files.push_back({folderName + "/asset " + std::to_string(i) + (i % 2 ? " ü.png" : ".glb"),
                         Server::Testing::RandomContent(100 + std::size_t(i) * 37, unsigned(i))});
    }
    fs::create_directories(source);
    Project* project = makeProject(files);

    // The files' requests go over connections kept alive: about as many as run at once (four
    // offers or uploads, eight downloads), not one a file.
    std::uint64_t connections = server->acceptedConnections();
    SyncUploadSessionImpl upload(test.services, account->cookies(), TransferProjectOf(*project),
                                 "Mall", "first");
    ASSERT_TRUE(upload.start());
    ASSERT_EQ(StepUntilEnded(upload), SESSION_FINISHED);
    EXPECT_LE(server->acceptedConnections() - connections, 6u);
    EXPECT_EQ(upload.queueLength(), 51u);
    EXPECT_EQ(upload.finishedCount(), 51u);
    ASSERT_FALSE(project->syncProject.empty());
    ASSERT_FALSE(project->syncSnapshot.empty());
    const std::string saved = ReadAll(project->path);
    EXPECT_NE(saved.find(project->syncSnapshot), std::string::npos); // the ids went into the file
    // The project as uploaded is kept beside it as the base of a later merge.
    const auto expectBase = [](const fs::path& projectFile, const std::string& snapshot,
                               const std::string& text, std::size_t files) {
        std::string why;
        auto base = ProjectBase::read(projectFile, why);
        ASSERT_TRUE(base) << why;
        EXPECT_EQ(base->snapshotId, snapshot);
        EXPECT_EQ(base->projectText, text);
        EXPECT_EQ(base->files.size(), files);
    };
    expectBase(project->path, project->syncSnapshot, saved, 51u);

    fs::create_directories(target);
    connections = server->acceptedConnections();
    SyncDownloadSessionImpl download(test.services, account->cookies(), project->syncSnapshot);
    ASSERT_TRUE(download.start(target));
    ASSERT_EQ(StepUntilEnded(download), SESSION_FINISHED);
    EXPECT_LE(server->acceptedConnections() - connections, 9u);
    EXPECT_EQ(download.projectFilePath(), fs::weakly_canonical(target) / "Mall.tsproj");
    EXPECT_EQ(ReadAll(target / "Mall.tsproj"), saved);
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(ReadAll(target / fs::u8path(path)), bytes) << path;
    expectBase(target / "Mall.tsproj", project->syncSnapshot, saved, 51u);
    {
        std::string why;
        auto kept = ProjectBase::read(target / "Mall.tsproj", why);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->files[files[3].first],
                  computeCrc32(0, files[3].second.data(), files[3].second.size()));
    }

    // Two files change: only they (and the project file, which now names a new parent) are sent.
    const int stored = Server::Testing::CountFiles(data.path / "assets");
    files[3].second = "changed three";
    files[40].second = "changed forty";
    WriteAll(source / fs::u8path(files[3].first), files[3].second);
    WriteAll(source / fs::u8path(files[40].first), files[40].second);
    writeList(*project, files);
    const std::string firstSnapshot = project->syncSnapshot;
    SyncUploadSessionImpl again(test.services, account->cookies(), TransferProjectOf(*project),
                                "Mall", "second");
    ASSERT_TRUE(again.start());
    ASSERT_EQ(StepUntilEnded(again), SESSION_FINISHED);
    EXPECT_NE(project->syncSnapshot, firstSnapshot);
    EXPECT_EQ(Server::Testing::CountFiles(data.path / "assets"), stored + 3);
    expectBase(project->path, project->syncSnapshot, ReadAll(project->path), 51u);

    // Over the downloaded copy, only what differs comes again.
    SyncDownloadSessionImpl update(test.services, account->cookies(), project->syncSnapshot);
    ASSERT_TRUE(update.start(target));
    ASSERT_EQ(StepUntilEnded(update), SESSION_FINISHED);
    EXPECT_EQ(ReadAll(target / fs::u8path(files[40].first)), "changed forty");
}

// An upload carries every file the project refers to and the files those name (a model's
// buffer, pictures and material files, a Potree folder's files), not only the download list
// (which held the project file alone here: of a project with many asset files a few reached
// the server, and the downloaded copy could not show its models). What it cannot carry is named
// before it starts; a download into an empty folder brings back every file, byte for byte.
TEST_P(TransferSessionTest, EveryFileTheProjectRefersToTravelsOrIsNamedBeforehand) {
    fs::create_directories(source);
    Project* project = makeProject({});
    const std::map<std::string, std::string> files = {
            {"models/house.gltf",
             R"({"asset":{"version":"2.0"},"buffers":[{"uri":"house.bin","byteLength":4}],)"
             R"("images":[{"uri":"house_walls.png"},{"uri":"tex/roof%201.png"}]})"},
            {"models/house.bin", "bin!"},
            {"models/house_walls.png", "walls"},
            {"models/tex/roof 1.png", "roof"},
            {"models/hut.obj", "mtllib hut.mtl\nv 0 0 0\n"},
            {"models/hut.mtl", "newmtl a\nmap_Kd house_walls.png\nnewmtl b\nmap_Kd missing.png\n"},
            {"cloud/metadata.json", "{}"},
            {"cloud/hierarchy.bin", "hierarchy"},
            {"cloud/octree.bin", "octree"},
            {"views/street.sv", "panoramas"},
    };
    for (const auto& [path, bytes] : files) WriteAll(source / fs::u8path(path), bytes);
    WriteAll(folder.Path() / "outside.glb", "far");
    for (const fs::path& file :
         {source / "models/house.gltf", source / "models/hut.obj", source / "cloud/metadata.json",
          source / "views/street.sv", folder.Path() / "outside.glb"}) {
        Asset* asset = Project::CreateItem<Asset>(project, file.filename().string());
        asset->SetPath(file, true);
        project->assets.push_back(asset);
    }
    ASSERT_TRUE(Saver(project).Save());

    const TransferManifest planned = ProjectTransferList::Build(*project);
    std::vector<std::string> paths;
    for (const auto& file : planned.files) paths.push_back(file.path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                             "Mall.tsproj", "models/house.gltf", "models/house.bin",
                             "models/house_walls.png", "models/tex/roof 1.png", "models/hut.obj",
                             "models/hut.mtl", "cloud/metadata.json", "cloud/hierarchy.bin",
                             "cloud/octree.bin", "views/street.sv"}));
    ASSERT_EQ(planned.leftBehind.size(), 2u);
    EXPECT_EQ(planned.leftBehind[0].name, "missing.png");
    EXPECT_EQ(planned.leftBehind[0].reason, "not found, named by hut.mtl");
    EXPECT_EQ(planned.leftBehind[1].name, "outside.glb");
    EXPECT_EQ(planned.leftBehind[1].reason, "outside the project folder");
    const std::string said = planned.describeLeftBehind();
    EXPECT_NE(said.find("2 file(s) of the project stay behind"), std::string::npos) << said;
    EXPECT_NE(said.find("(11 are sent)"), std::string::npos) << said;
    EXPECT_NE(said.find("missing.png (not found, named by hut.mtl)"), std::string::npos) << said;

    SyncUploadSessionImpl upload(test.services, account->cookies(), TransferProjectOf(*project),
                                 "Mall", "all");
    ASSERT_TRUE(upload.start());
    ASSERT_EQ(StepUntilEnded(upload), SESSION_FINISHED);
    EXPECT_EQ(upload.queueLength(), 11u);
    EXPECT_EQ(upload.failedCount(), 0u);

    fs::create_directories(target);
    SyncDownloadSessionImpl download(test.services, account->cookies(), project->syncSnapshot);
    ASSERT_TRUE(download.start(target));
    ASSERT_EQ(StepUntilEnded(download), SESSION_FINISHED);
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(ReadAll(target / fs::u8path(path)), bytes) << path;
    EXPECT_FALSE(fs::exists(target / "outside.glb"));
}

TEST_P(TransferSessionTest, PathsLeavingTheFoldersAreNeverSentNorWritten) {
    fs::create_directories(source);
    const fs::path secret = folder.Path() / "secret.key";
    WriteAll(secret, "do not send");
    Project* project = makeProject({{"ok.png", "fine"}});
    // The list names a file outside the project folder.
    nlohmann::json list = nlohmann::json::parse(ReadAll(DownloadListPath(project->path)));
    list["assets"].push_back({{"checksum", 1}, {"path", "../secret.key"}, {"size", 11}});
    std::ofstream(DownloadListPath(project->path)) << list.dump(4);

    const int stored = Server::Testing::CountFiles(data.path / "assets");
    // The author is told before the upload starts.
    const TransferManifest planned = ProjectTransferList::Build(*project);
    ASSERT_EQ(planned.leftBehind.size(), 1u);
    EXPECT_EQ(planned.leftBehind[0].name, "../secret.key");
    EXPECT_EQ(planned.leftBehind[0].reason, "outside the project folder");
    SyncUploadSessionImpl upload(test.services, account->cookies(), TransferProjectOf(*project),
                                 "Mall", "");
    ASSERT_TRUE(upload.start());
    EXPECT_EQ(StepUntilEnded(upload), SESSION_FINISHED);
    EXPECT_EQ(upload.queueLength(), 2u);
    EXPECT_EQ(Server::Testing::CountFiles(data.path / "assets"),
              stored + 2); // project file and ok.png

    // A snapshot reply naming paths outside the target folder, and a file whose bytes do not
    // match its checksum: nothing is written outside, and no file lands under its final name.
    Http::Testing::FakeServer fake([](const std::string& request) {
        if (request.find("/api/v1/app/snapshot/") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(200, R"({"asset_snapshot_entities":[
                {"asset":"a1","path":"../escape.txt","asset_entity":{"checksum":1,"size":1}},
                {"asset":"a2","path":"/etc/passwd","asset_entity":{"checksum":1,"size":1}},
                {"asset":"a3","path":"sub/good.txt","asset_entity":{"checksum":123,"size":5}}]})");
        }
        return Http::Testing::FakeServer::Reply(200, "wrong");
    });
    TestServices fakeServices;
    fakeServices.address = fake.address();
    fs::create_directories(target);
    SyncDownloadSessionImpl download(fakeServices.services, {}, "s1");
    ASSERT_TRUE(download.start(target));
    EXPECT_EQ(StepUntilEnded(download), SESSION_FAILED);
    EXPECT_EQ(download.queueLength(), 1u);
    EXPECT_EQ(download.failedCount(), 2u); // a snapshot that names such paths is not fetched
    EXPECT_NE(download.failureText().find("../escape.txt: "), std::string::npos);
    for (const std::string& request : fake.requests())
        EXPECT_EQ(request.find("/files/asset/"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.Path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(target / "sub" / "good.txt"));
    EXPECT_FALSE(fs::exists(target / "sub" / "good.txt.part"));
}

/// The ids of the snapshots the server lists for download.
std::set<std::string> ListedSnapshots(const CloudServices& services, const Http::Cookies& cookies) {
    Http::Response reply = RequestProjectList(services, cookies).get();
    EXPECT_TRUE(reply.ok()) << DescribeFailure(reply);
    CloudProjectList list;
    ReadDownloadProjectList(reply.text, "", list);
    std::set<std::string> ids;
    for (const CloudProject& project : list.projects) {
        for (const CloudSnapshot& snapshot : project.snapshots) ids.insert(snapshot.id);
    }
    return ids;
}

TEST_P(TransferSessionTest, AnUploadIsListedOnlyOnceEveryFileIsInAndAFailureSaysWhy) {
    fs::create_directories(source);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 7; ++i)
        files.push_back(
                {"f" + std::to_string(i) + ".bin", Server::Testing::RandomContent(4000, i)});
    Project* project = makeProject(files);

    // Cut off after its first batch: the snapshot was made, some files are in, and it is not
    // offered for download.
    SyncUploadSessionImpl cut(test.services, account->cookies(), TransferProjectOf(*project),
                              "Mall", "cut");
    ASSERT_TRUE(cut.start());
    for (int frame = 0; frame < 4000 && cut.finishedCount() < 4; ++frame) {
        cut.process();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(cut.finishedCount(), 4u);
    cut.cancel();
    const std::string cutSnapshot = project->syncSnapshot;
    ASSERT_FALSE(cutSnapshot.empty());
    EXPECT_EQ(ListedSnapshots(test.services, account->cookies()).count(cutSnapshot), 0u);

    // Uploaded whole, it is finished and offered.
    SyncUploadSessionImpl whole(test.services, account->cookies(), TransferProjectOf(*project),
                                "Mall", "whole");
    ASSERT_TRUE(whole.start());
    ASSERT_EQ(StepUntilEnded(whole), SESSION_FINISHED) << whole.failureText();
    EXPECT_EQ(ListedSnapshots(test.services, account->cookies()),
              std::set<std::string>{project->syncSnapshot});

    // A file changed since the list was written is refused, and the author is told why; the
    // snapshot is left unfinished, so nobody downloads it half-made. A file of 4 GiB or more
    // (held sparse here) is not sent at all.
    WriteAll(source / "g.bin", "changed since the list was written");
    { std::ofstream huge(source / "huge.bin"); }
    fs::resize_file(source / "huge.bin", (std::uintmax_t(4) << 30) + 5);
    nlohmann::json list = nlohmann::json::parse(ReadAll(DownloadListPath(project->path)));
    list["assets"].push_back({{"checksum", 99}, {"path", "g.bin"}, {"size", 10}});
    list["assets"].push_back({{"checksum", 7}, {"path", "huge.bin"}, {"size", 5}});
    std::ofstream(DownloadListPath(project->path)) << list.dump(4);
    Testing::CapturedLog log;
    SyncUploadSessionImpl stale(test.services, account->cookies(), TransferProjectOf(*project),
                                "Mall", "stale");
    ASSERT_TRUE(stale.start());
    EXPECT_EQ(StepUntilEnded(stale), SESSION_FAILED);
    EXPECT_EQ(stale.failedCount(), 2u);
    const std::string why = stale.failureText();
    EXPECT_NE(why.find("g.bin: the server answered 400: checksum or size does not match the "
                       "announced file"),
              std::string::npos)
            << why;
    EXPECT_NE(why.find("huge.bin: 4294967301 bytes, more than the largest file the server takes"),
              std::string::npos)
            << why;
    EXPECT_TRUE(log.contains("SyncUploadSessionImpl::uploadAssetInQueueAt() -> failed : g.bin: "
                             "the server answered 400"));
    EXPECT_FALSE(server->store().findEntry(project->syncSnapshot, "huge.bin"));
    EXPECT_EQ(ListedSnapshots(test.services, account->cookies()).count(project->syncSnapshot), 0u);
    fs::remove(source / "huge.bin");
}

/// Two accounts of a team: one shares a project with the other on the server's accounts page,
/// in a browser; the other's editor lists the project and downloads it.
class SharedOnThePage : public TransferSessionTest {
protected:
    SharedOnThePage() { settings.staffDomain = "example.org"; }
};

TEST_P(SharedOnThePage, AProjectSharedInTheBrowserIsListedAndDownloadedByTheOthersEditor) {
    fs::create_directories(source);
    const std::vector<std::pair<std::string, std::string>> files = {
            {"floor 1/plan.bin", Server::Testing::RandomContent(30000, 1)},
            {"models/kiosk.glb", Server::Testing::RandomContent(12000, 2)}};
    Project* project = makeProject(files);
    SyncUploadSessionImpl upload(test.services, account->cookies(), TransferProjectOf(*project),
                                 "Mall", "for Bob");
    ASSERT_TRUE(upload.start());
    ASSERT_EQ(StepUntilEnded(upload), SESSION_FINISHED) << upload.failureText();

    // In Debian's headless Chromium, Ada signs in to the page, adds Bob's account and shares
    // the project with it; the page shows Bob's password once.
    Server::Testing::BrowserRun run;
    ASSERT_NO_FATAL_FAILURE(Server::Testing::RunAccountsPageBrowser(
            {"share", base + "/admin/", kEmail, kPassword, "Mall", "bob@example.org"}, run));
    ASSERT_EQ(run.status, 0) << run.errors;
    nlohmann::json shown = nlohmann::json::parse(run.output, nullptr, false);
    ASSERT_TRUE(shown.is_object() && shown["password"].is_string()) << run.output;

    // Bob's editor signs in with it, lists the project and downloads it whole.
    TestServices bobs;
    bobs.address = test.address;
    auto bob = AccountSession::Create(bobs.services);
    ASSERT_TRUE(bob->SignIn("bob@example.org", shown["password"].get<std::string>()));
    Http::Response reply = RequestProjectList(bobs.services, bob->cookies()).get();
    ASSERT_TRUE(reply.ok()) << DescribeFailure(reply);
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(reply.text, "", list), TRANSFER_READY);
    ASSERT_EQ(list.projects.size(), 1u);
    EXPECT_EQ(list.projects[0].name, "Mall");
    ASSERT_EQ(list.projects[0].snapshots.size(), 1u);
    EXPECT_EQ(list.projects[0].snapshots[0].id, project->syncSnapshot);
    EXPECT_EQ(list.projects[0].snapshots[0].authorEmail, kEmail);
    fs::create_directories(target);
    SyncDownloadSessionImpl download(bobs.services, bob->cookies(),
                                     list.projects[0].snapshots[0].id);
    ASSERT_TRUE(download.start(target));
    ASSERT_EQ(StepUntilEnded(download), SESSION_FINISHED) << download.failureText();
    EXPECT_EQ(ReadAll(target / "Mall.tsproj"), ReadAll(project->path));
    for (const auto& [path, bytes] : files)
        EXPECT_EQ(ReadAll(target / fs::u8path(path)), bytes) << path;
}

class PagedTransferTest : public TransferSessionTest {
protected:
    PagedTransferTest() {
        settings.pageSizes.projectSnapshots = 2;
        settings.pageSizes.snapshotFiles = 3;
    }
};

TEST_P(PagedTransferTest, ListsOfManyPagesAreTakenWhole) {
    fs::create_directories(source);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 10; ++i)
        files.push_back(
                {"scan " + std::to_string(i) + ".bin", Server::Testing::RandomContent(300, i)});
    Project* project = makeProject(files);
    // Three snapshots of the project, so that its snapshots go on from one page to the next.
    std::vector<std::string> snapshots;
    for (int i = 0; i < 3; ++i) {
        SyncUploadSessionImpl upload(test.services, account->cookies(), TransferProjectOf(*project),
                                     "Mall", "cut " + std::to_string(i));
        ASSERT_TRUE(upload.start());
        ASSERT_EQ(StepUntilEnded(upload), SESSION_FINISHED) << upload.failureText();
        snapshots.push_back(project->syncSnapshot);
    }
    Http::Response reply = RequestProjectList(test.services, account->cookies()).get();
    ASSERT_TRUE(reply.ok());
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(reply.text, project->syncProject, list), TRANSFER_READY);
    ASSERT_EQ(list.projects.size(), 1u);
    ASSERT_EQ(list.projects[0].snapshots.size(), 3u);
    EXPECT_EQ(list.projects[0].snapshots[0].id, snapshots[2]); // newest first
    EXPECT_EQ(list.projects[0].snapshots[2].id, snapshots[0]);

    // Eleven files in pages of three.
    fs::create_directories(target);
    SyncDownloadSessionImpl download(test.services, account->cookies(), project->syncSnapshot);
    ASSERT_TRUE(download.start(target));
    ASSERT_EQ(StepUntilEnded(download), SESSION_FINISHED) << download.failureText();
    EXPECT_EQ(download.queueLength(), 11u);
    for (const auto& [path, bytes] : files) EXPECT_EQ(ReadAll(target / path), bytes) << path;
}

TEST_P(TransferSessionTest, AProjectListOfMoreThanFourMegabytesIsRead) {
    // 1,100 projects, each with a description of 4 KiB: over 4 MiB of list.
    Server::Store& store = server->store();
    auto user = store.findAccount(kEmail);
    ASSERT_TRUE(user);
    Server::AssetRecord asset;
    const std::string description(4096, 'd');
    for (int i = 0; i < 1100; ++i) {
        Server::SnapshotMade made;
        ASSERT_EQ(store.addSnapshot(user->id, {"Project " + std::to_string(i), description}, made),
                  Server::Store::SnapshotResult::Created);
        const std::string& snapshotId = made.snapshotId;
        ASSERT_EQ(i == 0 ? store.recordUpload(user->id, snapshotId, "p.tsproj", 1, 1, "hash",
                                              "file", 0, asset)
                         : store.attachEntry(snapshotId, "p.tsproj", asset, 0),
                  Server::Store::EntryResult::Done);
        ASSERT_EQ(store.finishSnapshot(snapshotId), Server::Store::FinishResult::Finished);
    }
    Http::Response reply = RequestProjectList(test.services, account->cookies()).get();
    ASSERT_TRUE(reply.ok()) << DescribeFailure(reply);
    EXPECT_GT(reply.text.size(), std::size_t(4) << 20);
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(reply.text, "", list), TRANSFER_READY);
    EXPECT_EQ(list.projects.size(), 1100u);
}

// The default save of a project's transfer calls (as without the editor): a text that
// is not UTF-8 is written with replacement characters and a warning, the text the editor's save
// writes, instead of failing every later save of the project.
TEST(WriteProjectFileQuietly, WritesTextsThatAreNotUtf8WithReplacementCharacters) {
    Testing::RegisterTestSerializers();
    Testing::TestFolder folder;
    Project* project = CreateDefaultProject();
    project->path = folder / "Latin.tsproj";
    project->stages[0]->SetName("Caf\xE9");
    Testing::TakeLogLines();
    ASSERT_TRUE(WriteProjectFileQuietly(*project));
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "WriteProjectFileQuietly() -> texts that are not UTF-8 "
                                         "are written with replacement characters : " +
                                                 project->path.string()));
    const std::string text = ReadAll(project->path);
    ASSERT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()); // valid UTF-8
    EXPECT_NE(text.find("Caf\xEF\xBF\xBD"), std::string::npos);
    std::string saved;
    ASSERT_TRUE(Saver::WriteText(*project, saved));
    EXPECT_EQ(text, saved);
}

TESSARY_ON_SQLITE(TransferSessionTest);
TESSARY_ON_SQLITE(PagedTransferTest);
TESSARY_ON_BOTH_STORES(SharedOnThePage);

} // namespace
} // namespace Tarn::Studio::IntegrationUI
