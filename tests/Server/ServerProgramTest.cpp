// The server program itself: accounts added from the command line with the password on standard
// input, and a server killed with SIGKILL in the middle of uploads, which restarts with a
// consistent database, every acknowledged file intact and no half-written asset.

#include "ServerFixture.h"

#include "Server/AssetFiles.h"
#include "Server/Credentials.h"
#include "Server/Store.h"
#include "Tarn/Core/Crc32.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// Runs a command that starts the server program; answers its process id and the base address
/// it reports (empty when it ended first).
pid_t startCommand(std::vector<std::string> command, const fs::path& output, std::string& base) {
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
            std::size_t at = line.find(marker);
            if (at != std::string::npos) base = line.substr(at + marker.size());
        }
    }
    return pid;
}

/// Starts the server program on a free port; answers its process id and base address.
pid_t startProgram(const fs::path& dataDir, const fs::path& output, std::string& base) {
    return startCommand(
            {TESSARY_SERVER_PROGRAM, "--data", dataDir.string(), "--listen", "127.0.0.1:0"}, output,
            base);
}

/// The peak resident memory of a process in MiB, as the kernel records it.
double PeakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

/// Runs "tessary-server add-user EMAIL --data DIR" with a text on its standard input; answers
/// the exit status.
int addUser(const fs::path& dataDir, const std::string& email, const std::string& input) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl(TESSARY_SERVER_PROGRAM, "tessary-server", "add-user", email.c_str(), "--data",
                dataDir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    ssize_t written = ::write(pipeFds[1], input.data(), input.size());
    (void)written;
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServerProgram, AddUserTakesThePasswordFromStandardInput) {
    TemporaryFolder data;
    EXPECT_EQ(addUser(data.path, "ada@example.org", "correct horse\n"), 0);
    EXPECT_EQ(addUser(data.path, "ADA@example.org", "another one\n"), 1); // exists already
    EXPECT_EQ(addUser(data.path, "bob@example.org", "short\n"), 2);       // too short
    EXPECT_EQ(addUser(data.path, "no-at-sign", "long enough\n"), 2);

    ServerSettings settings;
    settings.dataDir = data.path;
    ContentServer server(settings);
    ASSERT_TRUE(server.open());
    auto account = server.store().findAccount("ada@example.org");
    ASSERT_TRUE(account);
    EXPECT_TRUE(Credentials::verifyPassword(account->passwordHash, "correct horse"));
    EXPECT_EQ(account->passwordHash.find("correct horse"), std::string::npos);
    EXPECT_FALSE(server.store().findAccount("bob@example.org"));
}

TEST(ServerProgram, KilledDuringUploadsRestartsConsistentWithoutHalfWrittenAssets) {
    TemporaryFolder data;
    ServerSettings settings;
    settings.dataDir = data.path;
    {
        ContentServer setup(settings);
        ASSERT_TRUE(setup.open());
        ASSERT_EQ(setup.addAccount("ada@example.org", "correct horse"),
                  ContentServer::AddAccountResult::Added);
    }
    std::string base;
    pid_t pid = startProgram(
            data.path, data.path.parent_path() / (data.path.filename().string() + ".out"), base);
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(base.empty()) << "the server did not report its address";

    TestClient owner(base);
    ASSERT_EQ(owner.postForm("/auth/login",
                             {{"email", "ada@example.org"}, {"password", "correct horse"}})
                      .status,
              200);
    Reply created = owner.postForm("/api/v1/app/project/upload",
                                   {{"name", "P"}, {"description", ""}, {"parent", ""}});
    ASSERT_EQ(created.status, 200);
    const std::string snapshot = json::parse(created.body)["snapshot"]["id"];

    std::atomic<bool> stop{false};
    std::atomic<int> acknowledgedCount{0};
    std::mutex mutex;
    std::map<std::string, std::string> acknowledged; // path -> content, answered 200
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 4; ++t) {
        uploaders.emplace_back([&, t] {
            TestClient c(base);
            c.cookie = owner.cookie;
            for (int i = 0; !stop; ++i) {
                std::string path = "t" + std::to_string(t) + "/file" + std::to_string(i) + ".bin";
                std::string content = RandomContent(256 * 1024 + 4096 * i, 100 * t + i);
                if (c.upload(snapshot, path, content).status != 200) break;
                std::lock_guard lock(mutex);
                acknowledged[path] = content;
                ++acknowledgedCount;
            }
        });
    }
    for (int i = 0; i < 1000 && acknowledgedCount < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    stop = true;
    for (std::thread& t : uploaders) t.join();
    ASSERT_GE(acknowledgedCount.load(), 12);

    // Restart on the same folder.
    ContentServer restarted(settings);
    ASSERT_TRUE(restarted.open());
    Store& store = restarted.store();
    EXPECT_TRUE(store.checkIntegrity());
    EXPECT_EQ(CountFiles(data.path / "tmp"), 0);

    // Every stored file is complete (its content matches its name) and recorded.
    std::set<std::string> recorded = store.assetFileNames();
    for (const auto& entry : fs::directory_iterator(data.path / "assets")) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(recorded.count(name)) << name;
        std::uint64_t size = fs::file_size(entry.path());
        EXPECT_EQ(
                name.rfind(AssetFiles::fileNameOf(ComputeFileChecksum(entry.path()), size, ""), 0),
                0u)
                << name;
    }
    // Every acknowledged upload is listed with its content.
    std::map<std::string, SnapshotEntry> listed;
    for (const SnapshotEntry& entry : store.snapshotFiles(snapshot, 0, 1000000).items)
        listed[entry.path] = entry;
    for (const auto& [path, content] : acknowledged) {
        ASSERT_TRUE(listed.count(path)) << path;
        EXPECT_EQ(listed[path].size, content.size());
        EXPECT_EQ(listed[path].checksum, computeCrc32(0, content.data(), content.size()));
    }
    for (const auto& [path, entry] : listed) {
        auto asset = store.findAsset(1, entry.assetId);
        ASSERT_TRUE(asset) << path;
        EXPECT_TRUE(fs::exists(data.path / "assets" / asset->fileName)) << path;
    }
}

TEST(ServerProgram, ThirtyTwoSignInsAtOnceStayUnderAStatedMemoryFigure) {
    // Each password hash takes 64 MiB; the server computes four at a time. Sign-ins of one
    // account beyond the free attempts in flight, and beyond the few that may wait for a hash,
    // are told to come back (429 or 503 with Retry-After), as the editor's author then does.
    TemporaryFolder data;
    ASSERT_EQ(addUser(data.path, "ada@example.org", "correct horse\n"), 0);
    std::string base;
    pid_t pid = startProgram(data.path, data.path / "program.out", base);
    ASSERT_FALSE(base.empty()) << "the server did not report its address";
    std::atomic<int> signedIn{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 32; ++i) {
        clients.emplace_back([&] {
            TestClient c(base);
            for (int attempt = 0; attempt < 60; ++attempt) {
                Reply reply = c.postForm("/auth/login", {{"email", "ada@example.org"},
                                                         {"password", "correct horse"}});
                if (reply.status != 429 && reply.status != 503) {
                    signedIn += reply.status == 200;
                    return;
                }
                int wait = std::stoi(reply.headers["retry-after"]);
                EXPECT_GE(wait, 1);
                std::this_thread::sleep_for(std::chrono::seconds(wait));
            }
        });
    }
    for (std::thread& t : clients) t.join();
    const double peak = PeakMiB(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(signedIn.load(), 32);
    EXPECT_LT(peak, 384.0);
}

TEST(ServerProgram, AFullDiskAnswers507AndRecordsNothing) {
    // The program runs in a mount namespace of its own, its data on a 2 MiB memory file system.
    TemporaryFolder data;
    fs::create_directories(data.path);
    const fs::path output = data.path.parent_path() / (data.path.filename().string() + ".out");
    const std::string script =
            "mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 77\n"
            "printf 'correct horse\\n' | \"$0\" add-user ada@example.org --data \"$1\" 2>/dev/null || exit 1\n"
            "exec \"$0\" --data \"$1\" --listen 127.0.0.1:0\n";
    std::string base;
    pid_t pid = startCommand({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script,
                              TESSARY_SERVER_PROGRAM, data.path.string()},
                             output, base);
    if (base.empty()) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::remove(output);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 1) {
            GTEST_SKIP() << "no mount namespace with a memory file system here";
        }
        FAIL() << "the server did not start";
    }
    const fs::path seen = "/proc/" + std::to_string(pid) + "/root" + data.path.string();
    TestClient c(base);
    ASSERT_EQ(
            c.postForm("/auth/login", {{"email", "ada@example.org"}, {"password", "correct horse"}})
                    .status,
            200);
    Reply created = c.postForm("/api/v1/app/project/upload",
                               {{"name", "P"}, {"description", ""}, {"parent", ""}});
    ASSERT_EQ(created.status, 200);
    const std::string snapshot = json::parse(created.body)["snapshot"]["id"];

    Reply full = c.upload(snapshot, "big.bin", RandomContent(4 << 20, 3));
    EXPECT_EQ(full.status, 507) << full.body;
    EXPECT_EQ(CountFiles(seen / "tmp"), 0);
    EXPECT_EQ(CountFiles(seen / "assets"), 0);
    EXPECT_EQ(c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true").status,
              409); // holds nothing

    // The space is free again: a small file is stored and the snapshot holds only it.
    const std::string small = RandomContent(10000, 4);
    EXPECT_EQ(c.upload(snapshot, "small.bin", small).status, 200);
    EXPECT_EQ(c.postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}}).status, 200);
    Reply listed = c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true");
    ASSERT_EQ(listed.status, 200);
    json files = json::parse(listed.body)["asset_snapshot_entities"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["path"], "small.bin");
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove(output);
}

} // namespace
} // namespace Tarn::Server::Testing
