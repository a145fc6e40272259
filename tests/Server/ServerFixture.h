#pragma once

#include "PostgresCluster.h"
#include "Server/ContentServer.h"
#include "Server/Store.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace Tarn::Server::Testing {

/// A fresh data folder under the system's temporary folder, removed at the end.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder();
    ~TemporaryFolder();
};

/// The number of regular files in a folder (0 when it does not exist).
int CountFiles(const std::filesystem::path& folder);

/// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
bool writeSelfSignedCertificate(const std::filesystem::path& certFile,
                                const std::filesystem::path& keyFile);

/// How many times longer than on idle cores the steps of a flood may take on the cores this
/// process may run on, at least 1, or the machine's load per core where that is more: measured
/// (for about half a second) before the flood starts, whose own threads would count otherwise. Only a flood's own time limits are scaled, never
/// the editor's.
double LoadScale();

/// A flood's time limit of an idle machine stretched by a LoadScale() measured before it (and
/// doubled in a build with the address sanitizer).
std::chrono::milliseconds LoadScaled(std::chrono::milliseconds limit, double scale);

/// Puts the calling thread below every other (SCHED_IDLE): it runs on what the cores leave.
/// A test's attacker threads share their cores with the server and with the tests beside it,
/// which a flood from another machine does not: at normal priority a few hundred of them in
/// connect loops outweigh the few threads that serve the owner, and starve the suites that run
/// beside the test (whose own sign-ins then miss the editor's 5 s).
void RunAtIdlePriority();

/// Random bytes of a given length, reproducible from the seed.
std::string RandomContent(std::size_t size, unsigned seed);

/// Binds a server that is open to a free loopback port and serves on a thread of its own; the
/// base address goes into base (call it inside ASSERT_NO_FATAL_FAILURE).
void StartServing(ContentServer& server, std::thread& thread, std::string& base);
/// Stops a server that StartServing started, and waits for its thread.
void StopServing(ContentServer& server, std::thread& thread);

/**
 * One more server of a test, on settings of its own (another server's data folder and
 * database, for two servers over one PostgreSQL database), serving until the object ends.
 */
class ExtraServer {
public:
    /// Opens and starts the server (check started()).
    explicit ExtraServer(const ServerSettings& settings);
    ~ExtraServer();
    bool started() const { return !base.empty(); }

    std::unique_ptr<ContentServer> server;
    std::string base;

private:
    std::thread mThread;
};

/**
 * A content server on a free loopback port with its own data folder and a clock the test moves,
 * serving on a thread of its own; one account "ada@example.org" / "correct horse". Its records
 * are in the store of the test's parameter: the data folder's SQLite file, or a schema of its
 * own in the process's PostgreSQL cluster (TESSARY_ON_BOTH_STORES instantiates a suite on both).
 */
class ServerFixture : public ::testing::TestWithParam<StoreKind> {
protected:
    static constexpr const char* kEmail = "ada@example.org";
    static constexpr const char* kPassword = "correct horse";

    /// Settings before the server starts; tests change them in their constructor.
    ServerSettings settings;
    std::atomic<std::int64_t> clock{1'700'000'000};
    TemporaryFolder data;
    std::unique_ptr<ContentServer> server;
    std::string base; ///< "http://127.0.0.1:PORT/tessary-server"

    ServerFixture();
    void SetUp() override;
    void TearDown() override;
    /// Stops the server and starts it again on the same data folder and database (a new port).
    void restart();
    /// The work the database has done so far (Store::databaseWork).
    std::uint64_t databaseWork() { return server->store().databaseWork(); }

    /// A client signed in to an account (added when it does not exist yet).
    std::unique_ptr<TestClient> signIn(const std::string& email = kEmail,
                                       const std::string& password = kPassword);
    std::unique_ptr<TestClient> client() { return std::make_unique<TestClient>(base); }

private:
    void start();
    std::thread mThread;
};

/// A store of the test's parameter, open, over a data folder of its own.
class StoreFixture : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override;

    TemporaryFolder data;
    std::string database;
    std::unique_ptr<Store> store;
};

} // namespace Tarn::Server::Testing
