// Sixteen clients at once, each uploading a project of twenty assets (project upload, bridge,
// multipart upload, finish) and downloading it again (snapshot list, every file), against one server on
// loopback, with its records in SQLite and in PostgreSQL (a throwaway cluster of Debian's postgresql,
// as the tests start it). Reports requests per second and the 99th-percentile request latency.

#include "PostgresCluster.h"
#include "Server/ContentServer.h"
#include "Tarn/Core/Crc32.h"
#include "TestClient.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tarn::Server;
using namespace Tarn::Server::Testing;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kClients = 16;
// With each offer refused and each file listed, a round makes 1 + 20 + 20 + 1 + 1 + 20 = 63
// requests: project, offers, uploads, finish, list, downloads.
constexpr int kAssets = 20;

// The same size and seed give the same bytes, so runs can be compared; each draw of the generator
// fills one byte with its low eight bits.
std::string content(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::uint32_t crc(const std::string& bytes) {
    return Tarn::computeCrc32(0, bytes.data(), bytes.size());
}

// One simulated editor. A single thread runs its round, and the benchmark reads the latencies and
// failures only after joining that thread, so the fields need no lock.
struct Client {
    std::unique_ptr<TestClient> http;
    // The snapshot made by the round before, sent as the parent of the next one; empty in the
    // first round.
    std::string parent;
    std::vector<double> latencies; // seconds
    int failures = 0;

    // The latency is kept whatever the status, and covers all that the callable does, such as
    // building the form. Costly preparation belongs outside it, as round does with the file's
    // content.
    Reply timed(const std::function<Reply()>& request) {
        auto start = Clock::now();
        Reply reply = request();
        latencies.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (reply.status < 200 || reply.status >= 300) {
            // A bridge refusal is part of the protocol; anything else is a failure.
            if (reply.status != 404) ++failures;
        }
        return reply;
    }

    // One project's whole transfer, each request waiting for the reply before it. A project or
    // list reply that is not a JSON object ends the round early.
    void round(int client, int iteration) {
        using nlohmann::json;
        Reply project = timed([&] {
            return http->postForm("/api/v1/app/project/upload",
                                  {{"name", "Project " + std::to_string(client)},
                                   {"description", "load"},
                                   {"parent", parent}});
        });
        // Parsing without exceptions turns a bad body into a discarded value, which the object
        // test then rejects.
        json ids = json::parse(project.body, nullptr, false);
        if (!ids.is_object()) return;
        std::string snapshot = ids["snapshot"]["id"];
        parent = snapshot;
        for (int a = 0; a < kAssets; ++a) {
            std::string path = "assets/" + std::to_string(a) + ".bin";
            // Client 2, round 1, asset 5 gives 200105. Seeds stay distinct while there are under
            // 100 assets and 1,000 rounds, so files do not repeat one another's content.
            unsigned seed = static_cast<unsigned>(client * 100000 + iteration * 100 + a);
            // The product wraps at 32 bits and its remainder spreads sizes from 4,096 to 135,167
            // bytes: seed 1 leaves 96,689, so the file has 100,785.
            std::string bytes = content(4096 + (seed * 2654435761u) % (128 * 1024), seed);
            Reply offered = timed([&] {
                return http->postForm("/api/v1/app/asset/bridge",
                                      {{"name", std::to_string(a) + ".bin"},
                                       {"checksum", std::to_string(crc(bytes))},
                                       {"size", std::to_string(bytes.size())},
                                       {"snapshot", snapshot},
                                       {"path", path}});
            });
            // Whatever the reason for a status other than 200, the content is sent, as a request
            // with a latency of its own.
            if (offered.status != 200) timed([&] { return http->upload(snapshot, path, bytes); });
        }
        // The editor finishes the snapshot after its last file: only then is it listed.
        timed([&] {
            return http->postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}});
        });
        Reply listed = timed(
                [&] { return http->get("/api/v1/app/snapshot/" + snapshot + "?assets=true"); });
        json files = json::parse(listed.body, nullptr, false);
        if (!files.is_object()) return;
        // The downloads follow the server's list, so a file missing from it is not fetched and
        // does not count as a failure.
        for (const json& file : files["asset_snapshot_entities"]) {
            timed([&] { return http->get("/files/asset/" + file["asset"].get<std::string>()); });
        }
    }
};

void BM_SixteenClientsUploadAndDownload(benchmark::State& state, bool postgres) {
    fs::path data =
            fs::temp_directory_path() / ("tessary-server-bench-" + std::to_string(::getpid()));
    fs::remove_all(data);
    ServerSettings settings;
    settings.dataDir = data;
    settings.threads = 32;
    if (postgres) {
        std::string error;
        PostgresCluster* cluster = PostgresCluster::shared(error);
        // No server thread runs yet, here or at the failed open below, so returning leaves nothing
        // to stop or join.
        if (!cluster) {
            state.SkipWithError(error.c_str());
            return;
        }
        settings.database = cluster->newDatabase();
    }
    ContentServer server(settings);
    if (!server.open()) {
        state.SkipWithError("the server cannot open its data folder");
        return;
    }
    // The port is known once bound, but requests wait until the serving thread reports that it
    // runs.
    int port = server.bind();
    std::thread serving([&] { server.run(); });
    while (!server.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/tessary-server";

    std::vector<Client> clients(kClients);
    // Sign-ins bypass timed, so they enter neither the latencies nor the failures.
    for (int i = 0; i < kClients; ++i) {
        std::string email = "user" + std::to_string(i) + "@example.org";
        server.addAccount(email, "load test password");
        clients[i].http = std::make_unique<TestClient>(base);
        clients[i].http->postForm("/auth/login",
                                  {{"email", email}, {"password", "load test password"}});
    }

    int iteration = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < kClients; ++i) {
            // The index is copied because the loop goes on changing it; the round number can be
            // shared, as it changes only after all threads are joined.
            threads.emplace_back([&, i] { clients[i].round(i, iteration); });
        }
        for (std::thread& t : threads) t.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++iteration;
    }

    std::vector<double> all;
    int failures = 0;
    for (Client& c : clients) {
        all.insert(all.end(), c.latencies.begin(), c.latencies.end());
        failures += c.failures;
    }
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        state.counters["requests"] = static_cast<double>(all.size());
        // Requests are divided by the wall time of the rounds, not by the summed latencies, which
        // overlap between clients.
        state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
        state.counters["p50_ms"] = all[all.size() / 2] * 1000;
        // Of 3,024 sorted samples, counted from zero, the median is entry 1,512 and this one entry
        // 2,993.
        state.counters["p99_ms"] = all[std::min(all.size() - 1, all.size() * 99 / 100)] * 1000;
    }
    state.counters["failed"] = failures;

    // The serving thread stays in run until the server stops, so stop comes before the join, and
    // the folder goes last.
    server.stop();
    serving.join();
    fs::remove_all(data);
}
// Real time is used because the work happens on other threads, which the main thread's CPU time
// would not show.
BENCHMARK_CAPTURE(BM_SixteenClientsUploadAndDownload, sqlite, false)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
BENCHMARK_CAPTURE(BM_SixteenClientsUploadAndDownload, postgresql, true)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
