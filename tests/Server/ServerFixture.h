#pragma once

#include "Server/ContentServer.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <atomic>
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

/// Random bytes of a given length, reproducible from the seed.
std::string RandomContent(std::size_t size, unsigned seed);

/**
 * A content server on a free loopback port with its own data folder and a clock the test moves,
 * serving on a thread of its own; one account "ada@example.org" / "correct horse".
 */
class ServerFixture : public ::testing::Test {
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
    /// Stops the server and starts it again on the same data folder (a new port).
    void restart();

    /// A client signed in to an account (added when it does not exist yet).
    std::unique_ptr<TestClient> signIn(const std::string& email = kEmail,
                                       const std::string& password = kPassword);
    std::unique_ptr<TestClient> client() { return std::make_unique<TestClient>(base); }

private:
    void start();
    std::thread mThread;
};

} // namespace Tarn::Server::Testing
