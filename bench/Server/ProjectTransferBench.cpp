// The editor's project transfer over loopback against the content server: a project of 1,000
// small assets and 5 files of 100 MB (TESSARY_BENCH_BIG_MB changes the size) uploaded as a new
// snapshot, then downloaded into an empty folder. Reports MB/s and files per second each way.

#include "Server/ContentServer.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncUploadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPath.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

template <typename Session> bool StepUntilEnded(Session& session) {
    while (!session.process()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return session.state() == SESSION_FINISHED;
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
    CloudServices services = CloudServices::Defaults();
    services.serverAddress = [port] { return "http://127.0.0.1:" + std::to_string(port); };
    services.readStoredSession = [] { return std::string(); };
    services.writeStoredSession = [](const std::string&) {};
    services.notify = [](NotificationKind, const std::string&, const std::string&) {};
    services.sessionKey = [] { return std::string("0123456789abcdef"); };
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
    std::ofstream(DownloadListPath(project->path)) << nlohmann::json{{"assets", assets}}.dump(4);
    const double megabytes = double(totalBytes) / double(1 << 20);
    const double files = double(assets.size());

    double upSeconds = 0, downSeconds = 0;
    bool ok = true;
    for (auto _ : state) {
        // Fresh content each round would be needed to upload again: the server holds it now, so
        // one round measures what a first transfer costs.
        auto start = Clock::now();
        SyncUploadSessionImpl upload(services, account->cookies(), *project, "Bench", "");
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

} // namespace

BENCHMARK_MAIN();
