#include "ServerFixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace Tarn::Server::Testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

namespace {

/// The share of a core (0-1) that a spinning thread gets on the cores this process may run on,
/// over the time given: one thread per core up to two, as many as a test's server keeps busy.
double SpinningShare(int cores, std::chrono::milliseconds sample) {
    const int spinners = std::clamp(cores, 1, 2);
    std::vector<double> shares(spinners, 1.0);
    std::vector<std::thread> threads;
    for (int i = 0; i < spinners; ++i) {
        threads.emplace_back([&shares, i, sample] {
            auto cpuNow = [] {
                timespec t{};
                ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
            };
            const auto wallStart = std::chrono::steady_clock::now();
            const auto cpuStart = cpuNow();
            auto wall = std::chrono::steady_clock::duration::zero();
            while ((wall = std::chrono::steady_clock::now() - wallStart) < sample) {
            }
            shares[i] = std::chrono::duration<double>(cpuNow() - cpuStart).count() /
                        std::chrono::duration<double>(wall).count();
        });
    }
    for (std::thread& t : threads) t.join();
    double sum = 0;
    for (double share : shares) sum += share;
    return std::clamp(sum / spinners, 0.01, 1.0);
}

} // namespace

double LoadScale() {
    // The cores of the affinity, not of the machine: a test pinned to two cores of a large
    // machine is as busy as those two are, whatever the others do.
    const unsigned machineCores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                   ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                                   : machineCores;
    // What a thread of ours gets of a core now tells how busy those cores are. A spinning thread
    // does not see what the other cores take of what all share (the memory a password hash
    // streams through, the disk): the machine's load average per core of the machine stays a
    // floor (trailing a minute behind, it also catches a burst that the short sample missed).
    double scale = std::max(1.0, 1.0 / SpinningShare(static_cast<int>(cores), 500ms));
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) scale = std::max(scale, load[0] / machineCores);
    return scale;
}

std::chrono::milliseconds LoadScaled(std::chrono::milliseconds limit, double scale) {
#if defined(__SANITIZE_ADDRESS__)
    // The server's own code runs about twice as long under the address sanitizer, on any load.
    constexpr double kBuild = 2.0;
#else
    constexpr double kBuild = 1.0;
#endif
    return std::chrono::milliseconds(
            static_cast<long long>(limit.count() * kBuild * std::max(1.0, scale)));
}

void RunAtIdlePriority() {
    sched_param none{};
    none.sched_priority = 0;
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
}

std::string RandomContent(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    return content;
}

bool writeSelfSignedCertificate(const fs::path& certFile, const fs::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san =
                X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
        ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    if (ok) {
        std::FILE* out = std::fopen(certFile.c_str(), "w");
        ok = out && PEM_write_X509(out, cert);
        if (out) std::fclose(out);
        out = std::fopen(keyFile.c_str(), "w");
        ok = ok && out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (out) std::fclose(out);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

ServerFixture::ServerFixture() {
    settings.dataDir = data.path;
    settings.host = "127.0.0.1";
    settings.port = 0;
    settings.threads = 8;
    settings.clock = [this] { return clock.load(); };
}

void ServerFixture::SetUp() {
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), settings.database));
    server = std::make_unique<ContentServer>(settings);
    ASSERT_TRUE(server->open());
    ASSERT_EQ(server->addAccount(kEmail, kPassword), ContentServer::AddAccountResult::Added);
    start();
}

void ServerFixture::restart() {
    TearDown();
    server = std::make_unique<ContentServer>(settings);
    ASSERT_TRUE(server->open());
    start();
}

void StartServing(ContentServer& server, std::thread& thread, std::string& base) {
    int port = server.bind();
    ASSERT_GT(port, 0);
    thread = std::thread([&server] { server.run(); });
    for (int i = 0; i < 5000 && !server.isRunning(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server.isRunning());
    base = "http://127.0.0.1:" + std::to_string(port) + "/tessary-server";
}

void StopServing(ContentServer& server, std::thread& thread) {
    server.stop();
    if (thread.joinable()) thread.join();
}

ExtraServer::ExtraServer(const ServerSettings& settings)
    : server(std::make_unique<ContentServer>(settings)) {
    if (!server->open()) {
        ADD_FAILURE() << "the extra server did not open";
        return;
    }
    StartServing(*server, mThread, base);
}

ExtraServer::~ExtraServer() { StopServing(*server, mThread); }

void ServerFixture::start() { ASSERT_NO_FATAL_FAILURE(StartServing(*server, mThread, base)); }

void ServerFixture::TearDown() {
    if (server) StopServing(*server, mThread);
    server.reset();
}

void StoreFixture::SetUp() {
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), database));
    std::filesystem::create_directories(data.path);
    store = Store::make(database, data.path, 4);
    ASSERT_TRUE(store->open());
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
