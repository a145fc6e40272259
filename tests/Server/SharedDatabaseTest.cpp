// Several servers over one PostgreSQL database and one data folder, as behind a load balancer:
// a session or a sign-in count of one holds on the other, uploads of one snapshot through both
// complete it once, a collection on one never takes what the other uploads, a data folder stays
// with its own database, and a kill -9 of either server loses no acknowledged upload.

#include "ProtocolSteps.h"
#include "ServerFixture.h"

#include "Server/AssetFiles.h"
#include "Server/DataFolderLock.h"
#include "Server/Store.h"
#include "Tarn/Core/Crc32.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// A second server beside the fixture's, over the same database and data folder.
class SharedDatabase : public ServerFixture {
protected:
    SharedDatabase() {
        settings.loginLimits.accountFreeFailures = 3;
        settings.loginLimits.firstDelaySeconds = 2;
    }
    void SetUp() override {
        ServerFixture::SetUp();
        if (HasFatalFailure()) return;
        other = std::make_unique<ExtraServer>(settings);
        ASSERT_TRUE(other->started());
    }
    void TearDown() override {
        other.reset();
        ServerFixture::TearDown();
    }
    std::unique_ptr<TestClient> onOther(const std::string& cookie) {
        auto c = std::make_unique<TestClient>(other->base);
        c->cookie = cookie;
        return c;
    }
    std::unique_ptr<ExtraServer> other;
};

TEST_P(SharedDatabase, ASessionOrASignInCountOfOneServerHoldsOnTheOther) {
    auto first = signIn();
    auto second = onOther(first->cookie);
    EXPECT_EQ(second->get("/auth/ping").status, 200);
    auto [project, snapshot] = uploadProject(*second, "Mall");
    ASSERT_EQ(sendFiles(*second, snapshot, {{"Mall.tsproj", "{}"}}), 1);
    EXPECT_EQ(download(*first, snapshot), (Files{{"Mall.tsproj", "{}"}}));
    EXPECT_EQ(second->get("/auth/logout").status, 200);
    EXPECT_EQ(first->get("/auth/ping").status, 401);

    // Wrong passwords sent to either server count on one line: past the free three, the next
    // try waits, on both.
    TestClient one(base), two(other->base);
    const TestClient::Fields wrong = {{"email", kEmail}, {"password", "guess"}};
    const TestClient::Fields right = {{"email", kEmail}, {"password", kPassword}};
    for (TestClient* c : {&one, &two, &one, &two}) {
        EXPECT_EQ(c->postForm("/auth/login", wrong).status, 401);
    }
    Reply held = one.postForm("/auth/login", right);
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(held.headers["retry-after"], "2");
    EXPECT_EQ(two.postForm("/auth/login", right).status, 429);
    clock += 2;
    EXPECT_EQ(two.postForm("/auth/login", right).status, 200);
}

TEST_P(SharedDatabase, UploadsOfOneSnapshotThroughBothServersCompleteItOnce) {
    auto owner = signIn();
    auto [project, snapshot] = uploadProject(*owner, "Survey");
    constexpr int kFiles = 40;
    Files files;
    for (int i = 0; i < kFiles; ++i) {
        files["scan/" + std::to_string(i) + ".bin"] = RandomContent(5000 + i * 31, 700 + i);
    }
    // Every file is announced first, half of them to each server.
    int index = 0;
    for (const auto& [path, content] : files) {
        TestClient c(index++ % 2 ? other->base : base);
        c.cookie = owner->cookie;
        ASSERT_EQ(bridge(c, snapshot, path, content).status, 404) << path;
    }
    // Four uploaders, two on each server, while a fifth client asks both to finish it: no
    // finish may succeed before the last upload has begun.
    std::atomic<int> begun{0};
    std::atomic<int> acknowledged{0};
    std::atomic<bool> finishedEarly{false};
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 4; ++t) {
        uploaders.emplace_back([&, t] {
            TestClient c(t % 2 ? other->base : base);
            c.cookie = owner->cookie;
            int i = 0;
            for (const auto& [path, content] : files) {
                if (i++ % 4 != t) continue;
                ++begun;
                ASSERT_EQ(c.upload(snapshot, path, content).status, 200) << path;
                ++acknowledged;
            }
        });
    }
    std::thread finisher([&] {
        TestClient a(base), b(other->base);
        a.cookie = b.cookie = owner->cookie;
        while (acknowledged < kFiles) {
            for (TestClient* c : {&a, &b}) {
                long status = finish(*c, snapshot).status;
                if (status == 200 && begun < kFiles) finishedEarly = true;
                EXPECT_TRUE(status == 200 || status == 409) << status;
            }
        }
    });
    for (std::thread& t : uploaders) t.join();
    finisher.join();
    EXPECT_FALSE(finishedEarly) << "a snapshot was finished before its last file";
    auto second = onOther(owner->cookie);
    EXPECT_EQ(finish(*owner, snapshot).status, 200);
    EXPECT_EQ(finish(*second, snapshot).status, 200);
    auto record = server->store().findSnapshot(1, snapshot);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->files, kFiles);
    EXPECT_TRUE(server->store().checkIntegrity());
    json listed = parse(second->get("/api/v1/app/project/list"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["snapshot_entities"].size(), 1u);
    EXPECT_EQ(download(*second, snapshot), files);
}

TEST_P(SharedDatabase, AFinishRacingAnotherFileLeavesNoFinishedSnapshotMissingIt) {
    // One server finishes a snapshot while the other announces one more file of it: either the
    // file is refused (the snapshot was finished first) or the finish is (the file came first).
    auto owner = signIn();
    auto second = onOther(owner->cookie);
    std::string parent;
    for (int round = 0; round < 40; ++round) {
        auto [project, snapshot] = uploadProject(*owner, "Race", parent);
        ASSERT_EQ(owner->upload(snapshot, "first.bin", "first " + std::to_string(round)).status,
                  200);
        long finished = 0, announced = 0;
        std::thread finisher(
                [&, snapshot = snapshot] { finished = finish(*owner, snapshot).status; });
        announced = bridge(*second, snapshot, "late.bin", "late " + std::to_string(round)).status;
        finisher.join();
        EXPECT_TRUE((finished == 200 && announced == 409) || (finished == 409 && announced == 404))
                << "finish " << finished << ", late file " << announced;
        parent = snapshot;
    }
    EXPECT_TRUE(server->store().checkIntegrity());
}

class SharedCollection : public SharedDatabase {
protected:
    SharedCollection() { settings.contentGraceSeconds = 0; }
};

TEST_P(SharedCollection, ACollectionOnOneServerNeverTakesWhatTheOtherUploads) {
    // Uploads through the first server of contents whose earlier projects are deleted, while
    // the second collects without a pause: what the first pins and records stays.
    auto owner = signIn();
    std::vector<std::string> pool;
    for (int i = 0; i < 5; ++i) pool.push_back(RandomContent(4000 + i * 1013, 90 + i));
    std::atomic<bool> stop{false};
    std::thread collector([&] {
        while (!stop) {
            clock += 1;
            other->server->collect();
        }
    });
    std::string previousProject;
    std::string lastSnapshot;
    Files lastFiles;
    for (int round = 0; round < 30; ++round) {
        Files files;
        for (int i = 0; i < 3; ++i)
            files["f" + std::to_string(i)] = pool[(round + i) % pool.size()];
        auto [project, snapshot] = uploadProject(*owner, "P");
        ASSERT_FALSE(snapshot.empty());
        sendFiles(*owner, snapshot, files);
        if (!previousProject.empty()) {
            ASSERT_TRUE(server->store().deleteProject(previousProject));
        }
        previousProject = project;
        lastSnapshot = snapshot;
        lastFiles = files;
    }
    stop = true;
    collector.join();
    other->server->collect();
    EXPECT_EQ(download(*owner, lastSnapshot), lastFiles);
    for (const std::string& name : server->store().assetFileNames()) {
        EXPECT_TRUE(fs::exists(data.path / "assets" / name)) << name;
    }
}

/// Waits until the clock the system stamps files with has passed the last change of a file.
void waitForTheFileClockToPass(const fs::path& path) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    const AssetFiles::Time changed(std::chrono::duration_cast<AssetFiles::Time::duration>(
            std::chrono::seconds(info.st_ctim.tv_sec) +
            std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
    for (int i = 0; i < 2000 && AssetFiles::now() <= changed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(AssetFiles::now(), changed);
}

TEST_P(SharedDatabase, AFilePinnedByOneServerOutlivesCollectionsUntilThatServerEnds) {
    // An upload pins the stored file it is about to record; a collection on another server
    // leaves the file alone until the pin goes, or its server ends.
    auto owner = signIn();
    auto [project, snapshot] = uploadProject(*owner, "P");
    ASSERT_EQ(sendFiles(*owner, snapshot, {{"a.bin", RandomContent(9000, 4)}}), 1);
    std::set<std::string> names = server->store().assetFileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string file = *names.begin();
    ASSERT_TRUE(server->store().deleteProject(project));
    clock += settings.contentGraceSeconds + 1;
    // A third server starts: its temporary folder is the one that is new.
    auto folders = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data.path / "tmp")) {
            if (entry.is_directory()) names.insert(entry.path().filename().string());
        }
        return names;
    };
    const std::set<std::string> before = folders();
    auto third = std::make_unique<ExtraServer>(settings);
    ASSERT_TRUE(third->started());
    std::string instance;
    for (const std::string& name : folders()) {
        if (!before.count(name)) instance = name;
    }
    ASSERT_FALSE(instance.empty());
    ASSERT_FALSE(server->store().addPin(file, instance, clock).empty());
    ContentServer::Collection collected = server->collect();
    EXPECT_EQ(collected.contents, 1);
    EXPECT_EQ(collected.files, 0);
    EXPECT_TRUE(fs::exists(data.path / "assets" / file));
    // That server ends: its pin holds nothing any more, and its folder goes.
    third.reset();
    // The collection put the file back, which stamps it; a collection sweeps only files changed
    // before it began, by the clock files are stamped with, so the next waits for that clock's
    // next tick.
    ASSERT_NO_FATAL_FAILURE(waitForTheFileClockToPass(data.path / "assets" / file));
    collected = other->server->collect();
    EXPECT_EQ(collected.files, 1);
    EXPECT_FALSE(fs::exists(data.path / "assets" / file));
    EXPECT_EQ(folders(), before);
    EXPECT_TRUE(server->store().pins().empty());
}

TEST_P(SharedDatabase, ADataFolderStaysWithItsOwnDatabase) {
    // While servers share the folder, a server with a database of its own (the folder's SQLite
    // file) may not start on it; afterwards the folder's store.id keeps it away, as it keeps a
    // server of another PostgreSQL database away.
    ServerSettings alone = settings;
    alone.database.clear();
    EXPECT_FALSE(ContentServer(alone).open());
    ServerSettings elsewhere = settings;
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(StoreKind::PostgreSQL, elsewhere.database));
    EXPECT_FALSE(ContentServer(elsewhere).open());
    // Refused before anything was made: the other database holds no table of the server.
    std::string error;
    EXPECT_FALSE(PostgresCluster::run(elsewhere.database, "SELECT 1 FROM meta", error));
    other.reset();
    server->stop();
    TearDown();
    EXPECT_FALSE(ContentServer(alone).open());
    EXPECT_FALSE(ContentServer(elsewhere).open());
    // The database keeps its contents in this folder: another, empty one is refused too, and an
    // SQLite server's folder holding contents of its own is no shared database's.
    TemporaryFolder empty;
    ServerSettings moved = settings;
    moved.dataDir = empty.path;
    EXPECT_FALSE(ContentServer(moved).open());
    EXPECT_FALSE(fs::exists(empty.path / DataFolderLock::kFileName)); // left as it was found
    TemporaryFolder sqlite;
    ServerSettings own;
    own.dataDir = sqlite.path;
    {
        ContentServer local(own);
        ASSERT_TRUE(local.open());
        std::ofstream(sqlite.path / "assets" / "00000000-1-x") << "x";
    }
    fs::remove(sqlite.path / "store.id");
    elsewhere.dataDir = sqlite.path;
    EXPECT_FALSE(ContentServer(elsewhere).open());
    // The same database on its own folder starts again.
    EXPECT_TRUE(ContentServer(settings).open());
}

// --- the server program -------------------------------------------------------------------------

/// Starts the server program on a free port; answers its process id, and its base address once
/// it listens (empty when it ended first).
pid_t startServer(const std::vector<std::string>& args, const fs::path& output, std::string& base) {
    std::error_code ec;
    fs::remove(output, ec);
    base.clear();
    std::vector<std::string> command = {TESSARY_SERVER_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        (void)out;
        std::vector<char*> argv;
        for (std::string& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const std::string marker = "listening on ";
    for (int i = 0; i < 5000 && base.empty(); ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            if (std::size_t at = line.find(marker); at != std::string::npos) {
                base = line.substr(at + marker.size());
            }
        }
    }
    return pid;
}

/// Two server programs on one database and data folder, with the account ada@example.org; both
/// killed at the end.
class SharedDatabasePrograms : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), database));
        settings.dataDir = data.path;
        settings.database = database;
        {
            ContentServer setup(settings);
            ASSERT_TRUE(setup.open(ContentServer::OpenMode::Accounts));
            ASSERT_EQ(setup.addAccount("ada@example.org", "correct horse"),
                      ContentServer::AddAccountResult::Added);
        }
        args = {"--data", data.path.string(), "--listen", "127.0.0.1:0", "--database", database};
        outputs = data.path.parent_path() / (data.path.filename().string() + ".out");
        for (int s = 0; s < 2; ++s) {
            pids[s] = startServer(args, outputs.string() + std::to_string(s), bases[s]);
            ASSERT_FALSE(bases[s].empty()) << "server " << s << " did not start";
        }
    }
    void TearDown() override {
        for (int s = 0; s < 2; ++s) {
            if (pids[s] > 0) {
                ::kill(pids[s], SIGKILL);
                ::waitpid(pids[s], nullptr, 0);
            }
            std::error_code ec;
            fs::remove(outputs.string() + std::to_string(s), ec);
        }
    }

    TemporaryFolder data;
    std::string database;
    ServerSettings settings;
    std::vector<std::string> args;
    fs::path outputs;
    std::string bases[2];
    pid_t pids[2] = {-1, -1};
};

TEST_P(SharedDatabasePrograms, AKillOfEitherServerLosesNoAcknowledgedUpload) {
    // Two server programs on one database and folder take uploads of one snapshot; one is
    // killed, started again (its clean-up runs while the other's uploads go on), then the other
    // is killed. Every upload either answered 200 downloads byte for byte.

    TestClient owner(bases[0]);
    ASSERT_EQ(owner.postForm("/auth/login",
                             {{"email", "ada@example.org"}, {"password", "correct horse"}})
                      .status,
              200);
    auto [project, snapshot] = uploadProject(owner, "P");
    ASSERT_FALSE(snapshot.empty());
    std::mutex mutex;
    std::string live[2] = {bases[0], bases[1]};      // guarded by mutex: where each server listens
    std::map<std::string, std::string> acknowledged; // path -> content
    std::atomic<bool> stop{false};
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 4; ++t) {
        uploaders.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                std::string base;
                {
                    std::lock_guard lock(mutex);
                    base = live[(t + i) % 2];
                }
                TestClient c(base);
                c.cookie = owner.cookie;
                c.timeoutMs = 10000;
                std::string path = "t" + std::to_string(t) + "/" + std::to_string(i) + ".bin";
                std::string content = RandomContent(64 * 1024 + 512 * i, 1000 * t + i);
                if (c.upload(snapshot, path, content).status != 200) continue;
                std::lock_guard lock(mutex);
                acknowledged[path] = content;
            }
        });
    }
    auto waitFor = [&](std::size_t count) {
        for (int i = 0; i < 3000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (acknowledged.size() >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    auto killAndRestart = [&](int s, bool restart) {
        ::kill(pids[s], SIGKILL);
        ::waitpid(pids[s], nullptr, 0);
        pids[s] = -1;
        {
            std::lock_guard lock(mutex);
            live[s] = live[1 - s];
        }
        if (!restart) return;
        std::string base;
        pids[s] = startServer(args, outputs.string() + std::to_string(s), base);
        ASSERT_FALSE(base.empty()) << "server " << s << " did not start again";
        std::lock_guard lock(mutex);
        live[s] = base;
    };
    ASSERT_TRUE(waitFor(12));
    killAndRestart(0, true);
    std::size_t before = 0;
    {
        std::lock_guard lock(mutex);
        before = acknowledged.size();
    }
    ASSERT_TRUE(waitFor(before + 12));
    killAndRestart(1, false);
    {
        std::lock_guard lock(mutex);
        before = acknowledged.size();
    }
    ASSERT_TRUE(waitFor(before + 8));
    stop = true;
    for (std::thread& t : uploaders) t.join();

    TestClient check(live[0]);
    check.cookie = owner.cookie;
    ASSERT_EQ(finish(check, snapshot).status, 200);
    Files stored = download(check, snapshot);
    for (const auto& [path, content] : acknowledged) {
        ASSERT_TRUE(stored.count(path)) << path;
        EXPECT_TRUE(stored[path] == content) << path;
    }
    ContentServer inspect(settings);
    ASSERT_TRUE(inspect.open(ContentServer::OpenMode::Accounts));
    EXPECT_TRUE(inspect.store().checkIntegrity());
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, SharedDatabase, ::testing::Values(StoreKind::PostgreSQL),
                         StoreParamName);
INSTANTIATE_TEST_SUITE_P(PostgreSQL, SharedCollection, ::testing::Values(StoreKind::PostgreSQL),
                         StoreParamName);
TEST_P(SharedDatabasePrograms,
       AServerKilledWhileSignInsAreCheckedLeavesTheAccountUsableOnTheOther) {
    // Sign-ins of the account from several addresses are under way on one server when it is
    // killed: their counts stay in the database, arming both of the account's lines. Still the
    // owner, from where it signed in before, signs in on the other server at once, and so does
    // an address that never signed in: the other server finds the killed one ended and its
    // sign-ins under way count no more.
    auto signIn = [&](const std::string& base, const char* from, const char* password) {
        TestClient c(base);
        c.sourceAddress = from;
        c.timeoutMs = 5000;
        return c.postForm("/auth/login", {{"email", "ada@example.org"}, {"password", password}})
                .status;
    };
    ASSERT_EQ(signIn(bases[1], "127.0.0.200", "correct horse"), 200); // the owner's address

    std::vector<std::thread> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.emplace_back([&, i] {
            const std::string from = "127.0.0." + std::to_string(70 + i);
            signIn(bases[0], from.c_str(), "a wrong guess");
        });
    }
    // Killed once both lines hold as many sign-ins under way as they let through at once.
    auto store = Store::make(database, data.path, 1);
    ASSERT_TRUE(store->open());
    const int freeFailures = LoginLimits{}.accountFreeFailures;
    auto full = [&](const LoginCounter& line) {
        return line.inFlight > 0 && line.failures + line.inFlight >= freeFailures;
    };
    bool armed = false;
    for (int i = 0; i < 2500 && !armed; ++i) {
        store->updateLoginCounters({"account:ada@example.org", "clean:ada@example.org"},
                                   [&](std::map<std::string, LoginCounter>& counters) {
                                       armed = full(counters["account:ada@example.org"]) &&
                                               full(counters["clean:ada@example.org"]);
                                   });
        if (!armed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(armed);
    ::kill(pids[0], SIGKILL);
    ::waitpid(pids[0], nullptr, 0);
    pids[0] = -1;
    for (std::thread& t : guesses) t.join();

    EXPECT_EQ(signIn(bases[1], "127.0.0.200", "correct horse"), 200);
    EXPECT_EQ(signIn(bases[1], "127.0.0.201", "correct horse"), 200);
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, SharedDatabasePrograms,
                         ::testing::Values(StoreKind::PostgreSQL), StoreParamName);

} // namespace
} // namespace Tarn::Server::Testing
