#include "ServerFixture.h"

#include <fstream>
#include <random>
#include <unistd.h>

namespace Tarn::Server::Testing {

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    static std::atomic<int> counter{0};
    path = fs::temp_directory_path() /
           ("tessary-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

int CountFiles(const fs::path& folder) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) count += entry.is_regular_file();
    return count;
}

std::string RandomContent(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    return content;
}

ServerFixture::ServerFixture() {
    settings.dataDir = data.path;
    settings.host = "127.0.0.1";
    settings.port = 0;
    settings.threads = 8;
    settings.clock = [this] { return clock.load(); };
}

void ServerFixture::SetUp() {
    server = std::make_unique<ContentServer>(settings);
    ASSERT_TRUE(server->open());
    ASSERT_EQ(server->addAccount(kEmail, kPassword), ContentServer::AddAccountResult::Added);
    int port = server->bind();
    ASSERT_GT(port, 0);
    base = "http://127.0.0.1:" + std::to_string(port) + "/tessary-server";
    mThread = std::thread([this] { server->run(); });
    for (int i = 0; i < 5000 && !server->isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server->isRunning());
}

void ServerFixture::TearDown() {
    if (server) server->stop();
    if (mThread.joinable()) mThread.join();
    server.reset();
}

std::unique_ptr<TestClient> ServerFixture::signIn(const std::string& email,
                                                  const std::string& password) {
    server->addAccount(email, password);
    auto c = client();
    Reply reply = c->postForm("/auth/login", {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return c;
}

} // namespace Tarn::Server::Testing
