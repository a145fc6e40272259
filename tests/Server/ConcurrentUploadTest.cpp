// Two authors of one shared project, on both stores: a snapshot is only taken on top of the
// project's latest finished one (an upload from an older one is refused before any file is
// sent, naming the newer version's author), another account's upload under way holds the
// project until it ends or is abandoned, a merge names both its parents, and a sharee never
// renames the owner's project. Interleaved uploads of two accounts, through two servers over
// one PostgreSQL database, all end with a clear result.

#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include "Server/Store.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

using nlohmann::json;

constexpr const char* kBob = "bob@example.org";
constexpr const char* kBobPassword = "bob's password";

Reply startUpload(TestClient& c, const std::string& name, const std::string& parent,
                  const std::string& merged = "") {
    TestClient::Fields fields = {{"name", name}, {"description", "edit"}, {"parent", parent}};
    if (!merged.empty()) fields.emplace_back("merged", merged);
    return c.postForm("/api/v1/app/project/upload", fields);
}

/// The one project a client lists, with its snapshots newest first.
json listedProject(TestClient& c) {
    json list = parse(c.get("/api/v1/app/project/list"));
    EXPECT_TRUE(list.is_array() && list.size() == 1) << list.dump();
    return list.is_array() && !list.empty() ? list[0] : json::object();
}

class TwoAuthors : public ServerFixture {
protected:
    TwoAuthors() { settings.uploadIdleSeconds = 600; }

    /// Ada's project "Mall" of one finished snapshot, shared with Bob.
    void makeSharedProject() {
        ada = signIn();
        bob = signIn(kBob, kBobPassword);
        std::tie(project, first) = uploadProject(*ada, "Mall");
        ASSERT_EQ(sendFiles(*ada, first, base1), 2);
        Store& store = server->store();
        ASSERT_EQ(store.shareProject(project, store.findAccount(kBob)->id, clock),
                  Store::ShareResult::Shared);
    }

    const Files base1 = {{"Mall.tsproj", "{\"stages\": [1]}"},
                         {"plan.bin", RandomContent(3000, 1)}};
    std::unique_ptr<TestClient> ada, bob;
    std::string project, first;
};

TEST_P(TwoAuthors, AnUploadOverANewerVersionIsRefusedBeforeAnyFileAndAMergeNamesBothParents) {
    ASSERT_NO_FATAL_FAILURE(makeSharedProject());
    // Ada uploads a newer version while Bob still works on the first one.
    Files adas = base1;
    adas["Mall.tsproj"] = "{\"stages\": [1, 2]}";
    auto [same, second] = uploadProject(*ada, "Mall", first);
    ASSERT_EQ(sendFiles(*ada, second, adas), 1);

    Reply refused = startUpload(*bob, "Bob's mall", first);
    EXPECT_EQ(refused.status, 409);
    json body = parse(refused);
    EXPECT_EQ(body["error"], "a newer version by ada@example.org exists");
    EXPECT_EQ(body["reason"], "newer");
    EXPECT_EQ(body["snapshot"]["id"], second);
    EXPECT_EQ(body["snapshot"]["user_entity"]["email"], kEmail);
    // Nothing was made: no snapshot to send a file to, none listed.
    EXPECT_EQ(listedProject(*ada)["snapshot_entities"].size(), 2u);

    // Bob merges with Ada's version: made on top of it, with his own base as second parent.
    Reply merged = startUpload(*bob, "Bob's mall", second, first);
    ASSERT_EQ(merged.status, 200) << merged.body;
    const std::string third = parse(merged)["snapshot"]["id"];
    Files bobs = adas;
    bobs["notes.txt"] = "merged";
    EXPECT_EQ(sendFiles(*bob, third, bobs), 1);
    json listed = listedProject(*ada);
    EXPECT_EQ(listed["name"], "Mall"); // a sharee's upload never renames the owner's project
    ASSERT_EQ(listed["snapshot_entities"].size(), 3u);
    const json& newest = listed["snapshot_entities"][0];
    EXPECT_EQ(newest["id"], third);
    EXPECT_EQ(newest["user_entity"]["email"], kBob);
    EXPECT_EQ(newest["parents"], json::array({second, first}));
    EXPECT_EQ(listed["snapshot_entities"][1]["parents"], json::array({first}));
    EXPECT_EQ(listed["snapshot_entities"][2]["parents"], json::array());
    EXPECT_EQ(parse(ada->get("/api/v1/app/snapshot/" + third))["parents"],
              json::array({second, first}));
    EXPECT_EQ(download(*ada, third), bobs);

    // The owner's upload still names the project; a merged parent must be of the project.
    auto [otherProject, elsewhere] = uploadProject(*ada, "Cellar");
    EXPECT_EQ(startUpload(*ada, "Mall", third, elsewhere).status, 404);
    EXPECT_EQ(startUpload(*ada, "Mall", "", first).status, 404);
    auto [again, fourth] = uploadProject(*ada, "Grand mall", third);
    ASSERT_EQ(sendFiles(*ada, fourth, bobs), 0);
    json projects = parse(bob->get("/api/v1/app/project/list"));
    ASSERT_EQ(projects.size(), 1u); // Cellar is not shared with Bob
    EXPECT_EQ(projects[0]["name"], "Grand mall");
    EXPECT_TRUE(server->store().checkIntegrity());
}

TEST_P(TwoAuthors, AnotherAccountsStartWaitsForAnUploadUnderWayUntilItEndsOrIsAbandoned) {
    ASSERT_NO_FATAL_FAILURE(makeSharedProject());
    // Ada's upload is under way: Bob is told, and her upload goes on unharmed.
    auto [same, second] = uploadProject(*ada, "Mall", first);
    ASSERT_EQ(ada->upload(second, "a.bin", "one").status, 200);
    Reply busy = startUpload(*bob, "Mall", first);
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(parse(busy)["error"], "ada@example.org is uploading a newer version");
    EXPECT_EQ(parse(busy)["reason"], "uploading");
    clock += 500;
    EXPECT_EQ(ada->upload(second, "b.bin", "two").status, 200);
    clock += 500; // idle since the last file for less than the limit: still under way
    EXPECT_EQ(startUpload(*bob, "Mall", first).status, 409);
    EXPECT_EQ(finish(*ada, second).status, 200);
    // Ended, it is the newer version Bob's start is told of.
    EXPECT_EQ(parse(startUpload(*bob, "Mall", first))["error"],
              "a newer version by ada@example.org exists");

    // Bob's upload is abandoned: once idle longer than the limit, Ada's start ends it, and
    // Bob's next file and finish are refused (his client says so; nothing was listed).
    Reply bobs = startUpload(*bob, "Mall", second);
    ASSERT_EQ(bobs.status, 200) << bobs.body;
    const std::string abandoned = parse(bobs)["snapshot"]["id"];
    ASSERT_EQ(bob->upload(abandoned, "c.bin", "three").status, 200);
    clock += 600;
    EXPECT_EQ(startUpload(*ada, "Mall", second).status, 409);
    clock += 1;
    auto [still, third] = uploadProject(*ada, "Mall", second);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(bob->upload(abandoned, "d.bin", "four").status, 409);
    EXPECT_EQ(finish(*bob, abandoned).status, 409);
    // An account starting again ends its own earlier upload without waiting.
    auto [mine, fourth] = uploadProject(*ada, "Mall", second);
    EXPECT_EQ(ada->upload(third, "e.bin", "five").status, 409);
    EXPECT_EQ(sendFiles(*ada, fourth, {{"f.bin", "six"}}), 1);
    EXPECT_EQ(listedProject(*bob)["snapshot_entities"][0]["id"], fourth);
    EXPECT_TRUE(server->store().checkIntegrity());
}

/// Two servers over one database where the store allows it (PostgreSQL), else one.
class InterleavedAuthors : public TwoAuthors {
protected:
    void SetUp() override {
        TwoAuthors::SetUp();
        if (HasFatalFailure() || GetParam() != StoreKind::PostgreSQL) return;
        other = std::make_unique<ExtraServer>(settings);
        ASSERT_TRUE(other->started());
    }
    void TearDown() override {
        other.reset();
        TwoAuthors::TearDown();
    }
    std::unique_ptr<ExtraServer> other;
};

TEST_P(InterleavedAuthors, TwoAccountsUploadingOneProjectAtOnceAllEndWithAClearResult) {
    ASSERT_NO_FATAL_FAILURE(makeSharedProject());
    struct Outcome {
        int finished = 0, newer = 0, uploading = 0, cutOff = 0;
    };
    std::map<std::string, Outcome> outcomes;
    std::mutex mutex;
    auto author = [&](const std::string& cookie, const std::string& serverBase,
                      const std::string& who) {
        TestClient c(serverBase);
        c.cookie = cookie;
        std::string parent = first;
        Outcome outcome;
        for (int round = 0; round < 400 && outcome.finished < 4; ++round) {
            // Only the owner's name is the project's.
            Reply start = startUpload(c, who == "ada" ? "Mall" : "Bob's mall", parent);
            json body = parse(start);
            if (start.status == 409) {
                // A clear refusal before anything is sent: merge with the newer version, or
                // wait for the other's upload to end.
                std::string reason = body.value("reason", "");
                if (reason == "newer") {
                    ++outcome.newer;
                    parent = body["snapshot"]["id"];
                } else {
                    EXPECT_EQ(reason, "uploading") << start.body;
                    ++outcome.uploading;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                continue;
            }
            ASSERT_EQ(start.status, 200) << start.body;
            const std::string snapshot = body["snapshot"]["id"];
            Files files = {{"Mall.tsproj", who + std::to_string(round)},
                           {"plan.bin", RandomContent(2000 + round, round)}};
            // Once started, nothing of the other account's cuts this upload off (sendFiles
            // checks every file's reply).
            sendFiles(c, snapshot, files, false);
            if (finish(c, snapshot).status != 200) {
                ++outcome.cutOff;
            } else {
                ++outcome.finished;
                parent = snapshot;
                // A moment's pause, as between two uploads of a person.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::lock_guard lock(mutex);
        outcomes[who] = outcome;
    };
    const std::string otherBase = other ? other->base : base;
    std::thread adaThread(author, ada->cookie, base, "ada");
    std::thread bobThread(author, bob->cookie, otherBase, "bob");
    adaThread.join();
    bobThread.join();
    int finished = 1; // the first snapshot
    int newer = 0;
    for (const auto& [who, outcome] : outcomes) {
        newer += outcome.newer;
        EXPECT_EQ(outcome.cutOff, 0) << who;
        EXPECT_EQ(outcome.finished, 4) << who;
        finished += outcome.finished;
    }
    // Whoever uploaded second after the other's upload was told of the newer version.
    EXPECT_GT(newer, 0);
    // The finished snapshots form one line, each made on top of the one finished before it,
    // and the project kept its owner's name.
    json listed = listedProject(*ada);
    EXPECT_EQ(listed["name"], "Mall");
    const json& snapshots = listed["snapshot_entities"];
    ASSERT_EQ(static_cast<int>(snapshots.size()), finished);
    for (std::size_t i = 0; i + 1 < snapshots.size(); ++i) {
        EXPECT_EQ(snapshots[i]["parents"], json::array({snapshots[i + 1]["id"]})) << i;
    }
    EXPECT_TRUE(server->store().checkIntegrity());
}

TESSARY_ON_BOTH_STORES(TwoAuthors);
TESSARY_ON_BOTH_STORES(InterleavedAuthors);

} // namespace
} // namespace Tarn::Server::Testing
