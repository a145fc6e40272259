// What a file costs the content server as its snapshot grows: the time of one bridge offer of
// held content (the editor's request for every file the server has already) into a snapshot of
// none, 20,000 and 90,000 files, with the database steps it takes; and the reply time of another
// session's keep-alive while a client keeps uploading into the 90,000-file snapshot. Loopback,
// the tests' libcurl client.

#include "Server/ContentServer.h"
#include "Server/Store.h"
#include "Tarn/Core/Crc32.h"
#include "TestClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
/// The held content's BLAKE2b hash as the editor offers it (the server takes content as held
/// only by its hash: an offer of CRC-32 and size alone is told to upload).
const std::string& heldHash() {
    static const std::string hash = [] {
        unsigned char digest[32];
        crypto_generichash(digest, sizeof digest,
                           reinterpret_cast<const unsigned char*>(kHeld.data()), kHeld.size(),
                           nullptr, 0);
        char hex[sizeof digest * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
        return std::string(hex);
    }();
    return hash;
}

struct SnapshotServer {
    fs::path data;
    std::unique_ptr<ContentServer> server;
    std::thread serving;
    std::string base;
    std::string cookie;
    std::string snapshot;
    int next = 0;

    explicit SnapshotServer(int files) {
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
        if (files > 0) {
            // The other files straight into the records, as the tests do: sending them takes long.
            stop();
            sqlite3* db = nullptr;
            sqlite3_open((data / "tessary.db").c_str(), &db);
            const std::string sql =
                    "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < " +
                    std::to_string(files - 1) +
                    ") INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, asset_id) "
                    "SELECT e.snapshot_id, 'old/' || n.i || '.bin', e.checksum, e.size, e.asset_id "
                    "FROM n, snapshot_entries e; UPDATE snapshots SET files = " +
                    std::to_string(files) + "; COMMIT;";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            start();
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

    /// The offer of held content for a path not in the snapshot yet.
    Reply offerHeld(TestClient& c) {
        const std::string path = "new/" + std::to_string(next++) + ".bin";
        return c.postForm(
                "/api/v1/app/asset/bridge",
                {{"name", "x.bin"},
                 {"checksum", std::to_string(Tarn::computeCrc32(0, kHeld.data(), kHeld.size()))},
                 {"size", std::to_string(kHeld.size())},
                 {"hash", heldHash()},
                 {"snapshot", snapshot},
                 {"path", path}});
    }
};

SnapshotServer& serverOf(int files) {
    static std::map<int, std::unique_ptr<SnapshotServer>> servers;
    auto& made = servers[files];
    if (!made) made = std::make_unique<SnapshotServer>(files);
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

} // namespace

BENCHMARK_MAIN();
