// The editor's project transfer over loopback against the content server: a project of 1,000
// small assets and 5 files of 100 MB (TESSARY_BENCH_BIG_MB changes the size) uploaded as a new
// snapshot, then downloaded into an empty folder; reports MB/s and files per second each way.
// And a snapshot of 90,000 small files (TESSARY_BENCH_FILES) downloaded, against its files
// fetched one at a time.

#include "Server/ContentServer.h"
#include "SnapshotSeed.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Core/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/CloudDocument/DocumentTransferProject.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tarn::Studio::IntegrationUI;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Content(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t word = random();
        for (std::size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = char(word >> (8 * k));
    }
    return bytes;
}

/// Steps a session until it ends, a step each frame of the given length.
template <typename Session>
bool StepUntilEnded(Session& session,
                    std::chrono::microseconds frame = std::chrono::microseconds(1000)) {
    while (!session.process()) std::this_thread::sleep_for(frame);
    return session.state() == SESSION_FINISHED;
}

// The editor's services towards the server on the port, with no stored session and no notices.
CloudServices BenchServices(int port) {
    CloudServices services = CloudServices::Defaults();
    services.serverAddress = [port] { return "http://127.0.0.1:" + std::to_string(port); };
    services.readStoredSession = [] { return std::string(); };
    services.writeStoredSession = [](const std::string&) {};
    services.notify = [](NotificationKind, const std::string&, const std::string&) {};
    services.sessionKey = [] { return std::string("0123456789abcdef"); };
    return services;
}

void BM_ProjectTransfer(benchmark::State& state) {
    const char* big = std::getenv("TESSARY_BENCH_BIG_MB");
    const std::size_t bigBytes = std::size_t(big ? std::atoi(big) : 100) << 20;
    const fs::path root =
            fs::temp_directory_path() / ("tessary-transfer-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path source = root / "source", target = root / "target";
    fs::create_directories(source);

    Tarn::Server::ServerSettings settings;
    settings.dataDir = root / "server";
    Tarn::Server::ContentServer server(settings);
    if (!server.open()) {
        state.SkipWithError("the server cannot open its data folder");
        return;
    }
    const int port = server.bind();
    std::thread serving([&] { server.run(); });
    while (!server.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.addAccount("bench@example.org", "transfer bench password");
    CloudServices services = BenchServices(port);
    auto account = AccountSession::Create(services);
    if (!account->SignIn("bench@example.org", "transfer bench password")) {
        state.SkipWithError("cannot sign in");
        return;
    }

    InitializeProjectFile();
    Project* project = CreateDefaultProject();
    Saver(project).SaveAs(source / "Bench.tsproj");
    nlohmann::json assets = nlohmann::json::array();
    std::uint64_t totalBytes = 0;
    const auto add = [&](const std::string& path, const std::string& bytes) {
        fs::create_directories((source / path).parent_path());
        std::ofstream(source / path, std::ios::binary) << bytes;
        assets.push_back({{"checksum", Tarn::computeCrc32(0, bytes.data(), bytes.size())},
                          {"path", path},
                          {"size", bytes.size()}});
        totalBytes += bytes.size();
    };
    add("Bench.tsproj", std::string()); // refreshed from the saved file by the upload
    for (int i = 0; i < 1000; ++i)
        add("small/" + std::to_string(i % 10) + "/asset " + std::to_string(i) + ".bin",
            Content(1024 + std::size_t(i) * 3, unsigned(i)));
    for (int i = 0; i < 5; ++i)
        add("big/file " + std::to_string(i) + ".bin", Content(bigBytes, 1000u + unsigned(i)));
    std::ofstream(Tarn::DownloadListPath(project->path))
            << nlohmann::json{{"assets", assets}}.dump(4);
    const double megabytes = double(totalBytes) / double(1 << 20);
    const double files = double(assets.size());

    double upSeconds = 0, downSeconds = 0;
    bool ok = true;
    for (auto _ : state) {
        // Fresh content each round would be needed to upload again: the server holds it now, so
        // one round measures what a first transfer costs.
        auto start = Clock::now();
        SyncUploadSessionImpl upload(services, account->cookies(), TransferProjectOf(*project),
                                     "Bench", "");
        upload.start();
        ok = ok && StepUntilEnded(upload);
        upSeconds += std::chrono::duration<double>(Clock::now() - start).count();

        fs::remove_all(target);
        fs::create_directories(target);
        start = Clock::now();
        SyncDownloadSessionImpl download(services, account->cookies(), project->syncSnapshot);
        download.start(target);
        ok = ok && StepUntilEnded(download);
        downSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!ok) state.SkipWithError("a transfer failed");
    const double rounds = double(state.iterations());
    state.counters["upload_MB_per_s"] = megabytes * rounds / upSeconds;
    state.counters["upload_files_per_s"] = files * rounds / upSeconds;
    state.counters["download_MB_per_s"] = megabytes * rounds / downSeconds;
    state.counters["download_files_per_s"] = files * rounds / downSeconds;
    server.stop();
    serving.join();
    fs::remove_all(root);
}

BENCHMARK(BM_ProjectTransfer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

/// A content server serving from a data folder of its own, started again on a new port when
/// asked (its records stay).
struct BenchServer {
    explicit BenchServer(fs::path folder) : data(std::move(folder)) {}

    fs::path data;
    std::unique_ptr<Tarn::Server::ContentServer> server;
    std::thread serving;
    int port = 0;

    bool start() {
        Tarn::Server::ServerSettings settings;
        settings.dataDir = data;
        server = std::make_unique<Tarn::Server::ContentServer>(settings);
        if (!server->open()) return false;
        port = server->bind();
        serving = std::thread([this] { server->run(); });
        while (!server->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port > 0;
    }
    void stop() {
        if (!server) return;
        server->stop();
        serving.join();
        server.reset();
    }
    ~BenchServer() { stop(); }
};

/**
 * A snapshot of many small files (TESSARY_BENCH_FILES, 90,000 by default) downloaded into an
 * empty folder by the editor's download session as the editor runs it (a step each frame of
 * 1/60 s), against the same session fetching one file at a time on a new connection each, as
 * the editor did before (its first 3,000 files: each costs what any other does). The snapshot's
 * files are copies of one uploaded file, put straight into the records.
 */
void BM_DownloadOfManyFiles(benchmark::State& state) {
    const char* count = std::getenv("TESSARY_BENCH_FILES");
    const int files = count ? std::max(std::atoi(count), 10) : 90000;
    const int alone = std::min(files, 3000);
    const fs::path root =
            fs::temp_directory_path() / ("tessary-many-files-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path source = root / "source", target = root / "target";
    fs::create_directories(source);
    BenchServer server{root / "server"};
    if (!server.start()) {
        state.SkipWithError("the server cannot start");
        return;
    }
    server.server->addAccount("bench@example.org", "transfer bench password");
    CloudServices services = BenchServices(server.port);
    auto account = AccountSession::Create(services);
    if (!account->SignIn("bench@example.org", "transfer bench password")) {
        state.SkipWithError("cannot sign in");
        return;
    }
    // Two snapshots: all the files, and the first few for the download one file at a time.
    InitializeProjectFile();
    const std::string small = Content(2048, 7);
    const auto uploadProject = [&](const std::string& name) -> std::string {
        const fs::path folder = source / name;
        fs::create_directories(folder);
        Project* project = CreateDefaultProject();
        Saver(project).SaveAs(folder / (name + ".tsproj"));
        std::ofstream(folder / "small.bin", std::ios::binary) << small;
        nlohmann::json assets = nlohmann::json::array();
        assets.push_back({{"checksum", 0}, {"path", name + ".tsproj"}, {"size", 0}});
        assets.push_back({{"checksum", Tarn::computeCrc32(0, small.data(), small.size())},
                          {"path", "small.bin"},
                          {"size", small.size()}});
        std::ofstream(Tarn::DownloadListPath(project->path))
                << nlohmann::json{{"assets", assets}}.dump(4);
        SyncUploadSessionImpl upload(services, account->cookies(), TransferProjectOf(*project),
                                     name, "");
        upload.start();
        return StepUntilEnded(upload) ? project->syncSnapshot : std::string();
    };
    const std::string many = uploadProject("Many");
    const std::string few = uploadProject("Few");
    std::string error = many.empty() || few.empty() ? "an upload failed" : "";
    server.stop();
    if (!error.empty() ||
        !Tarn::Server::Bench::AddSnapshotCopies(server.data, many, "small.bin", files - 2, error) ||
        !Tarn::Server::Bench::AddSnapshotCopies(server.data, few, "small.bin", alone - 2, error) ||
        !server.start()) {
        state.SkipWithError(("the snapshots cannot be made: " + error).c_str());
        return;
    }
    const auto frame = std::chrono::microseconds(16667);

    /// One download into an empty folder: its seconds, and the connections it opened.
    const auto downloadOnce = [&](const CloudServices& with, const std::string& snapshot,
                                  double& seconds, std::uint64_t& connections) {
        fs::remove_all(target);
        fs::create_directories(target);
        const std::uint64_t before = server.server->acceptedConnections();
        const auto began = Clock::now();
        SyncDownloadSessionImpl download(with, account->cookies(), snapshot);
        download.start(target);
        const bool done = StepUntilEnded(download, frame);
        seconds += std::chrono::duration<double>(Clock::now() - began).count();
        connections = server.server->acceptedConnections() - before;
        if (!done) state.SkipWithError(("a download failed: " + download.failureText()).c_str());
        return done;
    };
    CloudServices oneAtATime = services;
    oneAtATime.downloadsAtOnce = 1;
    oneAtATime.keepConnections = false;

    double seconds = 0, aloneSeconds = 0;
    std::uint64_t connections = 0, aloneConnections = 0;
    for (auto _ : state) {
        if (!downloadOnce(services, many, seconds, connections) ||
            !downloadOnce(oneAtATime, few, aloneSeconds, aloneConnections)) {
            break;
        }
    }
    const double rounds = double(state.iterations());
    const double rate = double(files) * rounds / seconds;
    const double aloneRate = double(alone) * rounds / aloneSeconds;
    state.counters["files"] = files;
    state.counters["download_files_per_s"] = rate;
    state.counters["one_at_a_time_files_per_s"] = aloneRate;
    state.counters["times_faster"] = rate / aloneRate;
    state.counters["connections"] = double(connections);
    state.counters["one_at_a_time_connections"] = double(aloneConnections);
    server.stop();
    fs::remove_all(root);
}

BENCHMARK(BM_DownloadOfManyFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
