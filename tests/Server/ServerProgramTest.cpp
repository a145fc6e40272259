// The server program itself: accounts added from the command line with the password on standard
// input, and a server killed with SIGKILL in the middle of uploads, which restarts with a
// consistent database, every acknowledged file intact and no half-written asset.

#include "ServerFixture.h"

#include "Server/AssetFiles.h"
#include "Server/Credentials.h"
#include "Server/Store.h"
#include "Tarn/Core/Crc32.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

/// In a build with the address sanitizer, the server started keeps no freed memory back for its
/// checks (the sanitizer's quarantine, hundreds of MiB), so that its resident memory is the
/// server's own, as the memory tests measure it. Called in the child before it runs the program.
void KeepNoQuarantine() {
#if defined(__SANITIZE_ADDRESS__)
    const char* given = std::getenv("ASAN_OPTIONS");
    std::string options = given != nullptr ? given : "";
    options += (options.empty() ? "" : ":");
    options += "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
}

/// Runs a command that starts the server program; answers its process id and the base address
/// it reports (empty when it ended first).
pid_t startCommand(std::vector<std::string> command, const fs::path& output, std::string& base) {
    // What an earlier program wrote there is not taken for this one's address.
    std::error_code ec;
    fs::remove(output, ec);
    base.clear();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        (void)out;
        KeepNoQuarantine();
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

/// Starts the server program on a free port, with further arguments (its database); answers its
/// process id and base address.
pid_t startProgram(const fs::path& dataDir, const fs::path& output, std::string& base,
                   const std::vector<std::string>& more = {}) {
    std::vector<std::string> command = {TESSARY_SERVER_PROGRAM, "--data", dataDir.string(),
                                        "--listen", "127.0.0.1:0"};
    command.insert(command.end(), more.begin(), more.end());
    return startCommand(command, output, base);
}

/// A memory figure of a process in MiB, as the kernel records it ("VmHWM:" the peak, "VmRSS:"
/// the present).
double MemoryMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
    }
    return 0;
}

double PeakMiB(pid_t pid) { return MemoryMiB(pid, "VmHWM:"); }

/// Runs the server program with arguments and a text on its standard input until it ends;
/// answers its exit status, and what it wrote (its log and its messages) in output. One still
/// running after half a minute is ended, answering -1.
int runProgram(const std::vector<std::string>& args, const std::string& input,
               std::string* output = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    char errorFile[] = "/tmp/tessary-server-output-XXXXXX";
    int errorFd = ::mkstemp(errorFile);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        ::dup2(errorFd, STDOUT_FILENO);
        ::dup2(errorFd, STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<std::string> command = {TESSARY_SERVER_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    ssize_t written = ::write(pipeFds[1], input.data(), input.size());
    (void)written;
    ::close(pipeFds[1]);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 3000 && !ended; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        status = -1;
    }
    if (output) {
        std::ifstream in(errorFile);
        output->assign(std::istreambuf_iterator<char>(in), {});
    }
    ::close(errorFd);
    ::unlink(errorFile);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Runs "tessary-server add-user EMAIL --data DIR" (and further arguments) with a text on its
/// standard input; answers the exit status.
int addUser(const fs::path& dataDir, const std::string& email, const std::string& input,
            const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"add-user", email, "--data", dataDir.string()};
    args.insert(args.end(), more.begin(), more.end());
    return runProgram(args, input);
}

/// The server program on the store of the test's parameter: the data folder's SQLite file, or
/// a PostgreSQL schema of the test's own (named to the program with --database).
class ServerProgram : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), database)); }
    std::vector<std::string> databaseArgs() const {
        if (database.empty()) return {};
        return {"--database", database};
    }
    ServerSettings settingsFor(const fs::path& dataDir) const {
        ServerSettings settings;
        settings.dataDir = dataDir;
        settings.database = database;
        return settings;
    }
    std::string database;
};

TEST_P(ServerProgram, AddUserTakesThePasswordFromStandardInput) {
    TemporaryFolder data;
    EXPECT_EQ(addUser(data.path, "ada@example.org", "correct horse\n", databaseArgs()), 0);
    EXPECT_EQ(addUser(data.path, "ADA@example.org", "another one\n", databaseArgs()),
              1); // exists already
    EXPECT_EQ(addUser(data.path, "bob@example.org", "short\n", databaseArgs()), 2); // too short
    EXPECT_EQ(addUser(data.path, "no-at-sign", "long enough\n", databaseArgs()), 2);

    ServerSettings settings = settingsFor(data.path);
    ContentServer server(settings);
    ASSERT_TRUE(server.open());
    auto account = server.store().findAccount("ada@example.org");
    ASSERT_TRUE(account);
    EXPECT_TRUE(Credentials::verifyPassword(account->passwordHash, "correct horse"));
    EXPECT_EQ(account->passwordHash.find("correct horse"), std::string::npos);
    EXPECT_FALSE(account->administrator);
    EXPECT_FALSE(server.store().findAccount("bob@example.org"));

    // --admin adds an administrator, or makes an existing account one without asking for a
    // password (none is read; the old one stays).
    std::vector<std::string> admin = databaseArgs();
    admin.push_back("--admin");
    EXPECT_EQ(addUser(data.path, "cy@example.org", "cy's password\n", admin), 0);
    EXPECT_EQ(addUser(data.path, "ADA@example.org", "", admin), 0);
    EXPECT_TRUE(server.store().findAccount("cy@example.org")->administrator);
    account = server.store().findAccount("ada@example.org");
    EXPECT_TRUE(account->administrator);
    EXPECT_TRUE(Credentials::verifyPassword(account->passwordHash, "correct horse"));
}

TEST_P(ServerProgram, KilledDuringUploadsRestartsConsistentWithoutHalfWrittenAssets) {
    TemporaryFolder data;
    ServerSettings settings = settingsFor(data.path);
    {
        ContentServer setup(settings);
        ASSERT_TRUE(setup.open());
        ASSERT_EQ(setup.addAccount("ada@example.org", "correct horse"),
                  ContentServer::AddAccountResult::Added);
    }
    std::string base;
    const fs::path output = data.path.parent_path() / (data.path.filename().string() + ".out");
    struct RemovedAtTheEnd {
        fs::path path;
        ~RemovedAtTheEnd() {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } removed{output};
    pid_t pid = startProgram(data.path, output, base, databaseArgs());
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

/// A client of the program signed in as ada, or one that failed (status checked by the caller).
std::unique_ptr<TestClient> signedInClient(const std::string& base) {
    auto c = std::make_unique<TestClient>(base);
    EXPECT_EQ(c->postForm("/auth/login",
                          {{"email", "ada@example.org"}, {"password", "correct horse"}})
                      .status,
              200);
    return c;
}

std::string newSnapshotOf(TestClient& c, const std::string& parent = "") {
    Reply created = c.postForm("/api/v1/app/project/upload",
                               {{"name", "P"}, {"description", ""}, {"parent", parent}});
    EXPECT_EQ(created.status, 200) << created.body;
    json body = json::parse(created.body, nullptr, false);
    return body.is_object() ? body["snapshot"]["id"].get<std::string>() : std::string();
}

void stopProgram(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

/// Ends a started program when a test leaves early, so that none outlives it.
struct ProgramGuard {
    pid_t& pid;
    ~ProgramGuard() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(SqliteServerProgram, OneServerOwnsADataFolderAndAccountsAddedBesideItCostNoUpload) {
    TemporaryFolder data;
    ASSERT_EQ(addUser(data.path, "ada@example.org", "correct horse\n"), 0);
    std::string base;
    pid_t pid = startProgram(data.path, data.path / "program.out", base);
    ProgramGuard guard{pid};
    ASSERT_FALSE(base.empty()) << "the server did not report its address";

    // A second server on the folder refuses to start, and says who holds it.
    std::string errors;
    EXPECT_EQ(runProgram({"--data", data.path.string(), "--listen", "127.0.0.1:0"}, "", &errors),
              1);
    EXPECT_NE(errors.find("is in use by another server (process " + std::to_string(pid) + ", " +
                          base + ")"),
              std::string::npos)
            << errors;

    // Four clients upload while accounts are added beside the running server, each add-user a
    // process of its own on the same folder.
    auto owner = signedInClient(base);
    const std::string snapshot = newSnapshotOf(*owner);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::map<std::string, std::string> acknowledged; // path -> content, answered 200
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 4; ++t) {
        uploaders.emplace_back([&, t] {
            TestClient c(base);
            c.cookie = owner->cookie;
            for (int i = 0; !stop; ++i) {
                std::string path = "t" + std::to_string(t) + "/file" + std::to_string(i) + ".bin";
                std::string content = RandomContent(20 * 1024 + 97 * i, 1000 * t + i);
                Reply sent = c.upload(snapshot, path, content);
                ASSERT_EQ(sent.status, 200) << path << " " << sent.body;
                std::lock_guard lock(mutex);
                acknowledged[path] = content;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(addUser(data.path, "user" + std::to_string(i) + "@example.org",
                          "a long enough password\n"),
                  0);
    }
    stop = true;
    for (std::thread& t : uploaders) t.join();
    ASSERT_GT(acknowledged.size(), 20u);

    // Every acknowledged upload comes back byte for byte, and every account signs in.
    ASSERT_EQ(owner->postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}}).status, 200);
    Reply listed = owner->get("/api/v1/app/snapshot/" + snapshot + "?assets=true");
    ASSERT_EQ(listed.status, 200);
    std::map<std::string, std::string> assetOf;
    const json entries = json::parse(listed.body)["asset_snapshot_entities"];
    for (const json& entry : entries) assetOf[entry["path"]] = entry["asset"];
    for (const auto& [path, content] : acknowledged) {
        ASSERT_TRUE(assetOf.count(path)) << path;
        Reply file = owner->get("/files/asset/" + assetOf[path]);
        EXPECT_EQ(file.status, 200) << path;
        EXPECT_TRUE(file.body == content) << path;
    }
    TestClient added(base);
    EXPECT_EQ(added.postForm("/auth/login", {{"email", "user19@example.org"},
                                             {"password", "a long enough password"}})
                      .status,
              200);

    // Killed, the server leaves the folder to the next one at once.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::string next;
    pid = startProgram(data.path, data.path / "program.out", next);
    EXPECT_FALSE(next.empty()) << "the folder stayed locked";
    stopProgram(pid);
}

TEST(ServerListening, ASecondServerOnAPortInUseIsRefused) {
    TemporaryFolder first;
    TemporaryFolder second;
    std::string base;
    pid_t pid = startProgram(first.path, first.path.string() + ".out", base);
    ProgramGuard guard{pid};
    ASSERT_FALSE(base.empty());
    const std::string port =
            base.substr(base.rfind(':') + 1, base.find('/', 7) - base.rfind(':') - 1);
    std::string errors;
    EXPECT_EQ(runProgram({"--data", second.path.string(), "--listen", "127.0.0.1:" + port}, "",
                         &errors),
              1);
    EXPECT_NE(errors.find("port " + port + " on 127.0.0.1 is in use"), std::string::npos) << errors;
    // The first still answers every connection.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(TestClient(base).get("/api/v1/version").status, 200);
    stopProgram(pid);
    fs::remove(first.path.string() + ".out");
}

TEST(ServerListening, ConnectionsArrivingAtOnceWaitInTheQueueForTheServer) {
    // Three hundred editors connect in the same moment while the server cannot take any (it is
    // stopped): every connection is made at once, in the system's queue, rather than dropped
    // and tried again a second or more later. Then each is served.
    TemporaryFolder data;
    std::string base;
    pid_t pid = startProgram(data.path, data.path.string() + ".out", base);
    ProgramGuard guard{pid};
    ASSERT_FALSE(base.empty());
    const int port = std::stoi(base.substr(base.rfind(':') + 1));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    constexpr int kClients = 300;
    std::vector<int> sockets;
    for (int i = 0; i < kClients; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        sockets.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int made = 0;
    for (int fd : sockets) {
        pollfd entry{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (::poll(&entry, 1, 0) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            ++made;
        }
    }
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(made, kClients);
    const std::string request = "GET /tessary-server/api/v1/version HTTP/1.1\r\nHost: x\r\n"
                                "Connection: close\r\n\r\n";
    int served = 0;
    for (int fd : sockets) {
        int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char reply[16] = {};
            served += ::recv(fd, reply, 12, MSG_WAITALL) == 12 &&
                      std::string(reply, 12) == "HTTP/1.1 200";
        }
        ::close(fd);
    }
    EXPECT_EQ(served, kClients);
    stopProgram(pid);
    fs::remove(data.path.string() + ".out");
}

TEST_P(ServerProgram, SixteenListsOfANinetyThousandFileSnapshotAtOnceStayInLittleMemory) {
    TemporaryFolder data;
    ASSERT_EQ(addUser(data.path, "ada@example.org", "correct horse\n", databaseArgs()), 0);
    std::string base;
    pid_t pid = startProgram(data.path, data.path / "program.out", base, databaseArgs());
    ProgramGuard guard{pid};
    ASSERT_FALSE(base.empty());
    auto owner = signedInClient(base);
    const std::string snapshot = newSnapshotOf(*owner);
    ASSERT_EQ(owner->upload(snapshot, "held.bin", "held content").status, 200);
    stopProgram(pid);
    {
        // Ninety thousand more files of that content, written straight into the records.
        const std::string counts = "UPDATE snapshots SET files = files + 90000, "
                                   "bytes = bytes + 90000 * 12;";
        if (database.empty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((data.path / "tessary.db").c_str(), &db), SQLITE_OK);
            const std::string sql =
                    "BEGIN;"
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "89999) INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, "
                    "asset_id) SELECT e.snapshot_id, 'survey/scan ' || printf('%05d', n.i) || "
                    "'.bin', e.checksum, e.size, e.asset_id FROM n, snapshot_entries e;" +
                    counts + "COMMIT;";
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                    << sqlite3_errmsg(db);
            sqlite3_close(db);
        } else {
            std::string error;
            EXPECT_TRUE(PostgresCluster::run(
                    database,
                    "BEGIN; INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, "
                    "asset_id) SELECT e.snapshot_id, 'survey/scan ' || lpad(n::text, 5, '0') || "
                    "'.bin', e.checksum, e.size, e.asset_id FROM generate_series(0, 89999) n, "
                    "snapshot_entries e;" +
                            counts + "COMMIT;",
                    error))
                    << error;
        }
    }
    pid = startProgram(data.path, data.path / "program.out", base, databaseArgs());
    ASSERT_FALSE(base.empty());
    owner = signedInClient(base);
    ASSERT_EQ(owner->postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}}).status, 200);
    const double before = PeakMiB(pid);
    std::atomic<int> whole{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i) {
        clients.emplace_back([&] {
            TestClient c(base);
            c.cookie = owner->cookie;
            c.timeoutMs = 180000; // sixteen 17 MB lists on a loaded machine
            Reply listed = c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true");
            json body = json::parse(listed.body, nullptr, false);
            whole += listed.status == 200 && body.is_object() &&
                     body["asset_snapshot_entities"].size() == 90001;
        });
    }
    for (std::thread& t : clients) t.join();
    const double peak = PeakMiB(pid);
    const double after = MemoryMiB(pid, "VmRSS:");
    stopProgram(pid);
    EXPECT_EQ(whole.load(), 16);
    // Each reply is about 17 MB of JSON: whole in memory, sixteen of them took gigabytes, and
    // kept them.
    EXPECT_LT(peak - before, 64.0) << "from " << before << " MiB to " << peak << " MiB";
    EXPECT_LT(after - before, 32.0) << "from " << before << " MiB to " << after << " MiB";
}

TEST_P(ServerProgram, ThirtyTwoSignInsAtOnceStayUnderAStatedMemoryFigure) {
    // Each password hash takes 64 MiB; the server computes four at a time. Sign-ins of one
    // account beyond the free attempts in flight, and beyond the few that may wait for a hash,
    // are told to come back (429 or 503 with Retry-After), as the editor's author then does.
    TemporaryFolder data;
    ASSERT_EQ(addUser(data.path, "ada@example.org", "correct horse\n", databaseArgs()), 0);
    std::string base;
    pid_t pid = startProgram(data.path, data.path / "program.out", base, databaseArgs());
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

TEST(SqliteServerProgram, AFullDiskAnswers507AndRecordsNothing) {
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

    // With the disk full to the last byte, records cannot be written either: a new project and
    // a sign-in say so too, and work again once there is room.
    const fs::path filler = seen / "filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(64 * 1024, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    {
        // What the block above could not fit.
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        while (out.put('x')) out.flush();
    }
    Reply project = c.postForm("/api/v1/app/project/upload",
                               {{"name", "Q"}, {"description", ""}, {"parent", ""}});
    EXPECT_EQ(project.status, 507) << project.body;
    TestClient other(base);
    Reply signIn = other.postForm("/auth/login",
                                  {{"email", "ada@example.org"}, {"password", "correct horse"}});
    EXPECT_EQ(signIn.status, 507) << signIn.body;
    fs::remove(filler);
    EXPECT_EQ(c.postForm("/api/v1/app/project/upload",
                         {{"name", "Q"}, {"description", ""}, {"parent", ""}})
                      .status,
              200);
    EXPECT_EQ(other.postForm("/auth/login",
                             {{"email", "ada@example.org"}, {"password", "correct horse"}})
                      .status,
              200);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove(output);
}

TESSARY_ON_BOTH_STORES(ServerProgram);

} // namespace
} // namespace Tarn::Server::Testing
