// What a file costs the content server as its snapshot grows: the time of one bridge offer of
// held content (the editor's request for every file the server has already) into a snapshot of
// none, 20,000 and 90,000 files, with the database steps it takes; the reply time of another
// session's keep-alive while a client keeps uploading into the 90,000-file snapshot, and while 16
// editors download such a snapshot. Loopback, the tests' libcurl client.

#include "Server/ContentServer.h"
#include "Server/Store.h"
#include "ProtocolSteps.h"
#include "SnapshotSeed.h"
#include "TestClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Tarn::Server;
using namespace Tarn::Server::Testing;
using Clock = std::chrono::steady_clock;

constexpr const char* kEmail = "bench@example.org";
constexpr const char* kPassword = "large snapshot bench";
const std::string kHeld = "content the server holds";

/// A server whose account has one open snapshot of a given number of files, all of one held
/// content; made once per size for the run.
struct SnapshotServer {
    fs::path data;
    std::unique_ptr<ContentServer> server;
    std::thread serving;
    std::string base;
    std::string cookie;
    std::string snapshot;
    int next = 0;

    /// A finished snapshot can be downloaded; an open one takes more files.
    explicit SnapshotServer(int files, bool finished = false) {
        data = fs::temp_directory_path() / ("tessary-snapshot-bench-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(files));
        fs::remove_all(data);
        start();
        TestClient c(base);
        c.postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}});
        cookie = c.cookie;
        Reply created = c.postForm("/api/v1/app/project/upload",
                                   {{"name", "Survey"}, {"description", ""}, {"parent", ""}});
        snapshot = nlohmann::json::parse(created.body)["snapshot"]["id"];
        c.upload(snapshot, "held.bin", kHeld);
        if (files > 1) {
            // The other files straight into the records, as the tests do: sending them takes long.
            stop();
            std::string error;
            if (!Bench::AddSnapshotCopies(data, snapshot, "held.bin", files - 1, error)) {
                std::fprintf(stderr, "the snapshot's files cannot be made: %s\n", error.c_str());
            }
            start();
        }
        if (finished) {
            TestClient f(base);
            f.cookie = cookie;
            f.postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}});
        }
    }
    ~SnapshotServer() {
        stop();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    void start() {
        ServerSettings settings;
        settings.dataDir = data;
        server = std::make_unique<ContentServer>(settings);
        server->open();
        server->addAccount(kEmail, kPassword);
        int port = server->bind();
        base = "http://127.0.0.1:" + std::to_string(port) + "/tessary-server";
        serving = std::thread([this] { server->run(); });
        while (!server->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (!server) return;
        server->stop();
        serving.join();
        server.reset();
    }

    /// The offer of held content for a path not in the snapshot yet, as the editor makes it
    /// (with the content's hash: the server takes content as held only by its hash, and tells
    /// an offer of CRC-32 and size alone to upload).
    Reply offerHeld(TestClient& c) {
        return bridge(c, snapshot, "new/" + std::to_string(next++) + ".bin", kHeld);
    }
};

SnapshotServer& serverOf(int files, bool finished = false) {
    static std::map<std::pair<int, bool>, std::unique_ptr<SnapshotServer>> servers;
    auto& made = servers[{files, finished}];
    if (!made) made = std::make_unique<SnapshotServer>(files, finished);
    return *made;
}

void BM_FileIntoSnapshot(benchmark::State& state) {
    SnapshotServer& s = serverOf(static_cast<int>(state.range(0)));
    TestClient c(s.base);
    c.cookie = s.cookie;
    std::uint64_t steps = 0;
    int failures = 0;
    for (auto _ : state) {
        std::uint64_t before = s.server->store().databaseWork();
        failures += s.offerHeld(c).status != 200;
        steps += s.server->store().databaseWork() - before;
    }
    state.counters["db_steps_per_file"] =
            benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["failures"] = failures;
    // A refused offer takes another path (the content announced for an upload): its time is not
    // the one asked for.
    if (failures > 0) state.SkipWithError("offers of held content were refused");
}
BENCHMARK(BM_FileIntoSnapshot)
        ->ArgName("files")
        ->Arg(0)
        ->Arg(20000)
        ->Arg(90000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(500);

void BM_PingBesideUploadsIntoALargeSnapshot(benchmark::State& state) {
    SnapshotServer& s = serverOf(90000);
    std::atomic<bool> stop{false};
    std::thread uploader([&] {
        TestClient c(s.base);
        c.cookie = s.cookie;
        for (int i = 0; !stop; ++i) {
            c.upload(s.snapshot, "up/" + std::to_string(i) + ".bin",
                     kHeld + std::to_string(i) + std::string(20000, 'x'));
        }
    });
    TestClient other(s.base);
    other.postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}});
    std::vector<double> times;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        other.get("/auth/ping");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    uploader.join();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}
BENCHMARK(BM_PingBesideUploadsIntoALargeSnapshot)->UseRealTime()->Iterations(200);

/**
 * Another account's keep-alive, a new connection each as the editor sends it every 5 s (here
 * every 20 ms), while 16 editors download a finished snapshot of 90,000 files from the default
 * SQLite store: each reads the snapshot's whole file list, then fetches its files 8 at once over
 * kept-alive connections, again and again.
 */
void BM_PingBesideSixteenDownloads(benchmark::State& state) {
    SnapshotServer& s = serverOf(90000, true);
    TestClient ask(s.base);
    ask.cookie = s.cookie;
    std::string assetId;
    {
        Reply list = ask.get("/api/v1/app/snapshot/" + s.snapshot + "?assets=true&offset=0");
        auto body = nlohmann::json::parse(list.body, nullptr, false);
        if (body.is_object() && body.contains("asset_snapshot_entities") &&
            !body["asset_snapshot_entities"].empty()) {
            assetId = body["asset_snapshot_entities"][0].value("asset", "");
        }
    }
    const std::string other = "other@example.org";
    s.server->addAccount(other, kPassword);
    if (assetId.empty()) {
        state.SkipWithError("the snapshot lists no file");
        return;
    }
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> files{0}, lists{0}, failures{0};
    std::vector<std::thread> editors;
    for (int e = 0; e < 16; ++e) {
        editors.emplace_back([&] {
            while (!stop) {
                TestClient c(s.base);
                c.cookie = s.cookie;
                Reply list = c.get("/api/v1/app/snapshot/" + s.snapshot + "?assets=true");
                if (list.status != 200) ++failures;
                ++lists;
                std::vector<std::thread> fetchers;
                for (int f = 0; f < 8; ++f) {
                    fetchers.emplace_back([&] {
                        TestClient d(s.base);
                        d.cookie = s.cookie;
                        for (int i = 0; i < 90000 / 8 && !stop; ++i) {
                            if (d.get("/files/asset/" + assetId).status == 200) {
                                ++files;
                            } else {
                                ++failures;
                            }
                        }
                    });
                }
                for (std::thread& t : fetchers) t.join();
            }
        });
    }
    std::vector<double> times;
    std::string pingCookie;
    {
        TestClient c(s.base);
        c.postForm("/auth/login", {{"email", other}, {"password", kPassword}});
        pingCookie = c.cookie;
    }
    const Clock::time_point began = Clock::now();
    for (auto _ : state) {
        TestClient c(s.base);
        c.cookie = pingCookie;
        Clock::time_point start = Clock::now();
        if (c.get("/auth/ping").status != 200) ++failures;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    stop = true;
    for (std::thread& t : editors) t.join();
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["max_ms"] = times.back();
    state.counters["files_per_s"] = double(files.load()) / seconds;
    state.counters["lists"] = double(lists.load());
    state.counters["failures"] = double(failures.load());
}
BENCHMARK(BM_PingBesideSixteenDownloads)->UseRealTime()->Iterations(500);

} // namespace

BENCHMARK_MAIN();
