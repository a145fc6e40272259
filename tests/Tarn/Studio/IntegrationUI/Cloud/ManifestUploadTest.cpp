// The upload session over a project's transfer manifest alone, as the client sees a project: the
// parent it sends, the ids it has saved, the files it offers and the finish step, against the
// content server and fake servers on a loopback port. No document model is linked here.
#include "CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "ServerFixture.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/Merge/ProjectBase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::StepUntilEnded;
using Testing::TestServices;
using Testing::WriteAll;

/**
 * A project as the editor hands it to the client: a project file with files beside it, and the
 * ids it holds. Saving with the server's ids writes them into the project file's text, as the
 * editor's save does, unless the project has no file yet.
 */
struct FileProject {
    fs::path file;
    std::vector<std::string> paths{}; ///< the files an upload sends besides the project file
    std::string cloudProject{};
    std::string cloudSnapshot{};
    std::vector<std::pair<std::string, std::string>> saves{}; ///< the ids of each save asked for

    TransferManifest manifest() const {
        TransferManifest manifest;
        manifest.projectFile = file;
        manifest.cloudProject = cloudProject;
        manifest.cloudSnapshot = cloudSnapshot;
        if (file.empty()) return manifest;
        std::vector<std::string> all{file.filename().string()};
        all.insert(all.end(), paths.begin(), paths.end());
        for (const std::string& path : all) {
            const std::string bytes = ReadAll(file.parent_path() / fs::u8path(path));
            manifest.files.push_back(
                    {path, computeCrc32(0, bytes.data(), bytes.size()), bytes.size()});
        }
        manifest.checksum = manifest.files.front().checksum;
        return manifest;
    }
    TransferProject calls() {
        TransferProject project;
        project.manifest = [this](TransferManifest::Depth) { return manifest(); };
        project.saveWithIds = [this](const std::string& projectId, const std::string& snapshotId) {
            saves.emplace_back(projectId, snapshotId);
            cloudProject = projectId;
            cloudSnapshot = snapshotId;
            if (file.empty()) return false;
            WriteAll(file,
                     R"({"project": ")" + projectId + R"(", "snapshot": ")" + snapshotId + R"("})");
            return true;
        };
        return project;
    }
};

class ManifestUploadTest : public Server::Testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        test.address = base.substr(0, base.size() - std::string("/tessary-server").size());
        account = AccountSession::Create(test.services);
        ASSERT_TRUE(account->SignIn(kEmail, kPassword));
    }

    void upload(FileProject& project, const std::string& description) {
        SyncUploadSessionImpl session(test.services, account->cookies(), project.calls(), "Mall",
                                      description);
        ASSERT_TRUE(session.start());
        ASSERT_EQ(StepUntilEnded(session), SESSION_FINISHED) << session.failureText();
        EXPECT_EQ(session.queueLength(), 1 + project.paths.size());
        EXPECT_EQ(session.snapshotId(), project.cloudSnapshot);
    }

    TestServices test;
    std::unique_ptr<AccountSession> account;
    Testing::ScratchFolder folder;
};

// Two uploads of one project and a download of each: the ids the server gives are saved into the
// project file before its files are offered (so the file the server holds names them), the
// second upload names the first as its parent, and each snapshot downloads byte for byte, with
// the base of a later merge kept beside the project.
TEST_P(ManifestUploadTest, UploadsTheManifestsFilesAndSavesTheServersIdsFirst) {
    const fs::path source = folder.Path() / "source";
    FileProject project{source / "Mall.tsproj", {"models/house.glb", "floor 1/Käse.png"}};
    WriteAll(project.file, "{}");
    WriteAll(source / "models/house.glb", "glTF bytes");
    WriteAll(source / fs::u8path("floor 1/Käse.png"), "picture");
    upload(project, "first");
    ASSERT_EQ(project.saves.size(), 1u);
    EXPECT_FALSE(project.saves[0].first.empty());
    const std::string first = project.cloudSnapshot;
    EXPECT_NE(ReadAll(project.file).find(first), std::string::npos);
    std::string why;
    const std::optional<ProjectBase> base = ProjectBase::read(project.file, why);
    ASSERT_TRUE(base) << why;
    EXPECT_EQ(base->snapshotId, first);
    EXPECT_EQ(base->files.size(), 3u);

    WriteAll(source / "models/house.glb", "changed glTF bytes");
    upload(project, "second");
    ASSERT_EQ(project.saves.size(), 2u);
    EXPECT_EQ(project.saves[1].first, project.saves[0].first); // the same server project
    const std::string second = project.cloudSnapshot;
    EXPECT_NE(second, first);

    const Http::Response reply = RequestProjectList(test.services, account->cookies()).get();
    CloudProjectList list;
    ASSERT_EQ(ReadDownloadProjectList(reply.text, project.cloudProject, list), TRANSFER_READY);
    const auto snapshots = list.projects[std::size_t(list.selectedProject)].snapshots;
    ASSERT_EQ(snapshots.size(), 2u);
    for (const CloudSnapshot& snapshot : snapshots) {
        if (snapshot.id == second) {
            EXPECT_EQ(snapshot.parents, std::vector<std::string>{first});
        }
        if (snapshot.id == first) {
            EXPECT_TRUE(snapshot.parents.empty());
        }
    }

    for (const auto& [snapshot, model] : {std::pair<std::string, std::string>{first, "glTF bytes"},
                                          {second, "changed glTF bytes"}}) {
        const fs::path target = folder.Path() / ("target-" + snapshot);
        fs::create_directories(target);
        SyncDownloadSessionImpl download(test.services, account->cookies(), snapshot);
        ASSERT_TRUE(download.start(target));
        ASSERT_EQ(StepUntilEnded(download), SESSION_FINISHED) << download.failureText();
        EXPECT_EQ(ReadAll(target / "models/house.glb"), model);
        EXPECT_EQ(ReadAll(target / fs::u8path("floor 1/Käse.png")), "picture");
        EXPECT_EQ(fs::path(download.projectFilePath()).filename(), "Mall.tsproj");
    }
    // The second snapshot's project file names the ids it was uploaded as.
    EXPECT_NE(ReadAll(folder.Path() / ("target-" + second) / "Mall.tsproj").find(second),
              std::string::npos);
}

/// A server taking an upload as "p1"/"s1" and every file, with the finish answered as given.
Http::Testing::FakeServer UploadServer(int finishStatus, std::string finishBody) {
    return Http::Testing::FakeServer([finishStatus, finishBody](const std::string& request) {
        const std::string line = Http::Testing::RequestHeadLines(request).at(0);
        if (line.find("/api/v1/app/project/upload") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(
                    200, R"({"project":{"id":"p1"},"snapshot":{"id":"s1"}})",
                    {"Content-Type: application/json"});
        }
        if (line.find("/api/v1/app/asset/bridge") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(404, "not held");
        }
        if (line.find("/api/v1/app/asset/upload") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(200, "{}");
        }
        if (line.find("/api/v1/app/project/finish") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(finishStatus, finishBody);
        }
        return Http::Testing::FakeServer::Reply(500, "unexpected");
    });
}

// A server of the protocol before the finish step stores the files and has no finish route: 404
// (or 405 where the path is known for other methods) from it ends the upload complete; the
// route's own 404 for a snapshot it does not hold, and any other failure, still fail it.
TEST(UploadFinishTest, AServerWithoutTheFinishRouteCountsTheUploadComplete) {
    struct Case {
        int finishStatus;
        const char* body;
        SessionState ended;
    };
    for (const Case c :
         {Case{404, R"({"error":"not found"})", SESSION_FINISHED}, Case{404, "", SESSION_FINISHED},
          Case{405, R"({"error":"method not allowed"})", SESSION_FINISHED},
          Case{404, R"({"error":"no such snapshot"})", SESSION_FAILED},
          Case{500, "{}", SESSION_FAILED}, Case{200, "{}", SESSION_FINISHED}}) {
        Http::Testing::FakeServer server = UploadServer(c.finishStatus, c.body);
        TestServices test;
        test.address = server.address();
        Testing::ScratchFolder folder;
        FileProject project{folder.Path() / "Mall.tsproj"};
        WriteAll(project.file, "{}");
        SyncUploadSessionImpl upload(test.services, Http::Cookies{}, project.calls(), "Mall",
                                     "old");
        ASSERT_TRUE(upload.start());
        EXPECT_EQ(StepUntilEnded(upload), c.ended) << c.finishStatus << upload.failureText();
        EXPECT_EQ(upload.failedCount(), c.ended == SESSION_FINISHED ? 0u : 1u) << c.finishStatus;
        EXPECT_EQ(project.saves, (std::vector<std::pair<std::string, std::string>>{{"p1", "s1"}}));
        int finishes = 0;
        for (const std::string& request : server.requests()) {
            finishes += request.find("/api/v1/app/project/finish") != std::string::npos ? 1 : 0;
            if (request.find("/api/v1/app/project/finish") != std::string::npos) {
                EXPECT_NE(request.find("snapshot=s1"), std::string::npos);
            }
        }
        EXPECT_EQ(finishes, 1) << c.finishStatus; // asked once, not retried
    }
}

// A project with no file yet cannot keep the server's ids: the save is asked for, and the
// editor's Save Project As is run in its place.
TEST(UploadFinishTest, AProjectWithoutAFileRunsSaveAs) {
    Http::Testing::FakeServer server = UploadServer(200, "{}");
    TestServices test;
    test.address = server.address();
    FileProject project;
    int saveAs = 0;
    SyncUploadSessionImpl upload(test.services, Http::Cookies{}, project.calls(), "Mall", "",
                                 [&] { ++saveAs; });
    ASSERT_TRUE(upload.start());
    StepUntilEnded(upload);
    EXPECT_EQ(project.saves, (std::vector<std::pair<std::string, std::string>>{{"p1", "s1"}}));
    EXPECT_EQ(saveAs, 1);
}

TESSARY_ON_SQLITE(ManifestUploadTest);

} // namespace
} // namespace Tarn::Studio::IntegrationUI
