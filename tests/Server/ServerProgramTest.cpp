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
#include <sys/wait.h>
#include <unistd.h>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// Starts the server program on a free port; answers its process id and base address.
pid_t startProgram(const fs::path& dataDir, const fs::path& output, std::string& base) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        (void)out;
        ::execl(TESSARY_SERVER_PROGRAM, "tessary-server", "--data", dataDir.c_str(), "--listen",
                "127.0.0.1:0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string marker = "listening on ";
    for (int i = 0; i < 5000 && base.empty(); ++i) {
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
    for (const SnapshotEntry& entry : store.snapshotFiles(snapshot)) listed[entry.path] = entry;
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

} // namespace
} // namespace Tarn::Server::Testing
