// Projects shared between accounts and deleted, on both stores: a shared project is listed,
// downloaded and uploaded by the other account until the share is taken back, a third account
// reaches nothing of it, and a deleted project's contents are collected unless another snapshot
// holds them, they were just used, or an upload is recording them.

#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include "Server/Store.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

using nlohmann::json;

std::int64_t accountId(Store& store, const std::string& email) {
    auto account = store.findAccount(email);
    EXPECT_TRUE(account) << email;
    return account ? account->id : 0;
}

/// The ids of the projects a client lists.
std::vector<std::string> listedProjects(TestClient& c) {
    std::vector<std::string> ids;
    Reply list = c.get("/api/v1/app/project/list");
    EXPECT_EQ(list.status, 200) << list.body;
    json projects = parse(list);
    if (!projects.is_array()) return ids;
    for (const json& project : projects) ids.push_back(project["id"]);
    return ids;
}

/// The asset ids of a snapshot's files, by path, as its owner sees them.
std::map<std::string, std::string> assetIds(TestClient& c, const std::string& snapshot) {
    std::map<std::string, std::string> ids;
    json body = parse(c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true"));
    if (!body.is_object()) return ids;
    for (const json& entry : body["asset_snapshot_entities"]) ids[entry["path"]] = entry["asset"];
    return ids;
}

/// Every request an account makes on a project's snapshot, as the editor would: each one must
/// be refused (404) to an account that may not reach the project.
void expectNothingReached(TestClient& c, const std::string& snapshot, const std::string& asset,
                          const std::string& openSnapshot) {
    EXPECT_EQ(c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true").status, 404);
    EXPECT_EQ(c.get("/api/v1/app/snapshot/" + snapshot).status, 404);
    EXPECT_EQ(c.get("/files/asset/" + asset).status, 404);
    EXPECT_EQ(bridge(c, openSnapshot, "more.bin", "more").status, 404);
    EXPECT_EQ(c.upload(openSnapshot, "more.bin", "more").status, 404);
    EXPECT_EQ(finish(c, openSnapshot).status, 404);
    EXPECT_EQ(c.postForm("/api/v1/app/project/upload",
                         {{"name", "taken"}, {"description", ""}, {"parent", snapshot}})
                      .status,
              404);
}

TEST_P(ServerFixture, ASharedProjectIsListedDownloadedAndUploadedUntilTheShareIsTakenBack) {
    auto ada = signIn();
    auto bob = signIn("bob@example.org", "bob's password");
    auto carol = signIn("carol@example.org", "carol's password");
    Store& store = server->store();
    const Files files = {{"Mall.tsproj", "{\"stages\": []}"},
                         {"floor/plan.bin", RandomContent(40000, 1)},
                         {"models/kiosk.glb", RandomContent(25000, 2)}};
    auto [project, first] = uploadProject(*ada, "Mall");
    ASSERT_EQ(sendFiles(*ada, first, files), 3);
    const std::string plan = assetIds(*ada, first)["floor/plan.bin"];
    EXPECT_TRUE(listedProjects(*bob).empty());
    EXPECT_EQ(bob->get("/api/v1/app/snapshot/" + first + "?assets=true").status, 404);

    ASSERT_EQ(store.shareProject(project, accountId(store, "bob@example.org"), clock),
              Store::ShareResult::Shared);
    EXPECT_EQ(store.shareProject(project, accountId(store, "bob@example.org"), clock),
              Store::ShareResult::AlreadyShared);
    EXPECT_EQ(store.shareProject(project, accountId(store, kEmail), clock),
              Store::ShareResult::Owner);
    EXPECT_EQ(store.shareProject("no-such-project", accountId(store, kEmail), clock),
              Store::ShareResult::NoSuchProject);

    // Bob lists and downloads it, and uploads a snapshot of his own on top: what the project
    // holds is offered by its fingerprint, so only his changed file is sent.
    EXPECT_EQ(listedProjects(*bob), std::vector<std::string>{project});
    EXPECT_EQ(download(*bob, first), files);
    Files changed = files;
    changed["floor/plan.bin"] = RandomContent(41000, 3);
    auto [sameProject, second] = uploadProject(*bob, "Mall", first);
    EXPECT_EQ(sameProject, project);
    EXPECT_EQ(sendFiles(*bob, second, changed), 1);

    // Ada sees Bob's snapshot, by Bob, newest first, and downloads it whole.
    json listed = parse(ada->get("/api/v1/app/project/list"));
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0]["snapshot_entities"].size(), 2u);
    EXPECT_EQ(listed[0]["snapshot_entities"][0]["id"], second);
    EXPECT_EQ(listed[0]["snapshot_entities"][0]["user_entity"]["email"], "bob@example.org");
    EXPECT_EQ(listed[0]["snapshot_entities"][1]["user_entity"]["email"], kEmail);
    EXPECT_EQ(download(*ada, second), changed);

    // Carol reaches nothing of it, whatever ids she knows.
    auto [bobsNext, third] = uploadProject(*bob, "Mall", second);
    EXPECT_TRUE(listedProjects(*carol).empty());
    expectNothingReached(*carol, second, plan, third);

    // Taken back, the share ends at Bob's next request; Ada keeps everything.
    ASSERT_TRUE(store.unshareProject(project, accountId(store, "bob@example.org")));
    EXPECT_FALSE(store.unshareProject(project, accountId(store, "bob@example.org")));
    EXPECT_TRUE(listedProjects(*bob).empty());
    expectNothingReached(*bob, second, plan, third);
    EXPECT_EQ(download(*ada, second), changed);
    EXPECT_EQ(download(*ada, first), files);
}

TEST_P(ServerFixture, ADisabledAccountOrANewPasswordEndsItsSessionsAtOnce) {
    auto bob = signIn("bob@example.org", "bob's password");
    Store& store = server->store();
    const std::int64_t id = accountId(store, "bob@example.org");
    const TestClient::Fields rightPassword = {{"email", "bob@example.org"},
                                              {"password", "bob's password"}};
    ASSERT_EQ(store.setAccountDisabled(id, true), Store::WriteResult::Done);
    EXPECT_EQ(bob->get("/auth/ping").status, 401);
    // A disabled account signs in as one that does not exist.
    Reply refused = client()->postForm("/auth/login", rightPassword);
    EXPECT_EQ(refused.status, 401);
    EXPECT_NE(refused.body.find("wrong e-mail or password"), std::string::npos);
    ASSERT_EQ(store.setAccountDisabled(id, false), Store::WriteResult::Done);
    auto again = client();
    ASSERT_EQ(again->postForm("/auth/login", rightPassword).status, 200);
    ASSERT_EQ(store.setPasswordHash(id, store.findAccount(kEmail)->passwordHash),
              Store::WriteResult::Done);
    EXPECT_EQ(again->get("/auth/ping").status, 401);
    EXPECT_EQ(client()->postForm("/auth/login", rightPassword).status, 401);
    EXPECT_EQ(client()->postForm("/auth/login",
                                 {{"email", "bob@example.org"}, {"password", kPassword}})
                      .status,
              200);
}

class DeletedProjects : public ServerFixture {
protected:
    DeletedProjects() { settings.contentGraceSeconds = 100; }
};

TEST_P(DeletedProjects, ContentsGoUnlessAnotherSnapshotHoldsThemOrTheyWereJustUsed) {
    auto ada = signIn();
    Store& store = server->store();
    const std::string shared = RandomContent(30000, 1);
    const std::string onlyA = RandomContent(20000, 2);
    const std::string onlyB = RandomContent(10000, 3);
    auto [projectA, snapshotA] = uploadProject(*ada, "A");
    ASSERT_EQ(sendFiles(*ada, snapshotA, {{"shared.bin", shared}, {"a.bin", onlyA}}), 2);
    auto [projectB, snapshotB] = uploadProject(*ada, "B");
    ASSERT_EQ(sendFiles(*ada, snapshotB, {{"shared.bin", shared}, {"b.bin", onlyB}}), 1);
    const std::string assetA = assetIds(*ada, snapshotA)["a.bin"];
    const int stored = CountFiles(data.path / "assets");
    ASSERT_EQ(stored, 3);

    ASSERT_TRUE(store.deleteProject(projectA));
    EXPECT_FALSE(store.deleteProject(projectA));
    EXPECT_EQ(listedProjects(*ada), std::vector<std::string>{projectB});
    EXPECT_EQ(ada->get("/api/v1/app/snapshot/" + snapshotA + "?assets=true").status, 404);
    EXPECT_EQ(ada->postForm("/api/v1/app/project/upload",
                            {{"name", "A"}, {"description", ""}, {"parent", snapshotA}})
                      .status,
              404);
    // Its own content was used a moment ago: kept for the grace time.
    EXPECT_EQ(server->collect().contents, 0);
    EXPECT_EQ(CountFiles(data.path / "assets"), stored);
    clock += 101;
    ContentServer::Collection collected = server->collect();
    EXPECT_EQ(collected.contents, 1);
    EXPECT_EQ(collected.files, 1);
    EXPECT_EQ(CountFiles(data.path / "assets"), stored - 1);
    EXPECT_EQ(ada->get("/files/asset/" + assetA).status, 404);
    EXPECT_EQ(download(*ada, snapshotB), (Files{{"shared.bin", shared}, {"b.bin", onlyB}}));
    // Unused for a while, content another snapshot holds stays; so does content attached just
    // now to a new snapshot, though its project is gone before the collection.
    clock += 1000;
    auto [projectC, snapshotC] = uploadProject(*ada, "C");
    ASSERT_EQ(sendFiles(*ada, snapshotC, {{"b.bin", onlyB}}), 0);
    ASSERT_TRUE(store.deleteProject(projectB));
    EXPECT_EQ(server->collect().contents, 1); // shared.bin: nothing holds it any more
    EXPECT_EQ(download(*ada, snapshotC), (Files{{"b.bin", onlyB}}));
    EXPECT_TRUE(store.checkIntegrity());
}

class BusyCollection : public ServerFixture {
protected:
    BusyCollection() { settings.contentGraceSeconds = 0; }
};

TEST_P(BusyCollection, CollectionsWhileUploadsRunNeverTakeAnAcknowledgedFile) {
    // Two authors upload projects made of a few contents again and again, each deleting its
    // earlier projects, while collections run without a pause and every content unused since
    // the last second may go: an upload that finds its content stored, or one that offers it
    // by its fingerprint, races the removal of that very file.
    auto owner = signIn();
    std::vector<std::string> pool;
    for (int i = 0; i < 6; ++i) pool.push_back(RandomContent(3000 + i * 997, 50 + i));
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::map<std::string, Files> kept; // snapshot -> its files, for the projects still there
    std::vector<std::thread> authors;
    for (int t = 0; t < 2; ++t) {
        authors.emplace_back([&, t] {
            TestClient c(base);
            c.cookie = owner->cookie;
            std::string previous;
            for (int round = 0; round < 40 && !stop; ++round) {
                Files files;
                for (int i = 0; i < 4; ++i) {
                    files["f" + std::to_string(i) + ".bin"] = pool[(round + i + t) % pool.size()];
                }
                auto [project, snapshot] = uploadProject(c, "P" + std::to_string(t));
                if (snapshot.empty()) return;
                sendFiles(c, snapshot, files);
                std::lock_guard lock(mutex);
                kept[snapshot] = files;
                if (!previous.empty()) {
                    std::string previousProject = previous.substr(0, previous.find(' '));
                    EXPECT_TRUE(server->store().deleteProject(previousProject));
                    kept.erase(previous.substr(previous.find(' ') + 1));
                }
                previous = project + " " + snapshot;
            }
        });
    }
    std::thread collector([&] {
        while (!stop) {
            clock += 1;
            server->collect();
        }
    });
    for (std::thread& t : authors) t.join();
    stop = true;
    collector.join();
    server->collect();
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& [snapshot, files] : kept) {
        EXPECT_EQ(download(*owner, snapshot), files);
    }
    EXPECT_TRUE(server->store().checkIntegrity());
    // Every record's file is there, and nothing waits aside.
    for (const std::string& name : server->store().assetFileNames()) {
        EXPECT_TRUE(std::filesystem::exists(data.path / "assets" / name)) << name;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path / "tmp")) {
        EXPECT_EQ(entry.path().filename().string().rfind("aside-", 0), std::string::npos);
    }
}

TESSARY_ON_BOTH_STORES(DeletedProjects);
TESSARY_ON_BOTH_STORES(BusyCollection);

} // namespace
} // namespace Tarn::Server::Testing
