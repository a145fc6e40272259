// A camera pans over 1,000 frames above a tile map served by a loopback server (256-pixel PNG
// tiles): each frame runs the tile tree's update (selection when the view moved, dispatch to the
// worker pool, upload steps, visible list) and hands the uploads to Filament's no-op driver.
// Reported: the mean and worst frame time of the main thread and the tiles shown per second,
// once with an empty disk cache (every tile downloaded) and once with the cache filled by the
// first pass (no request at all).

#include "Tarn/Scene/Context.h"
#include "Tarn/Tilemap/Tile.h"
#include "Tarn/Tilemap/TileTree.h"
#include "Tarn/Tilemap/TilemapSource.h"
#include "Tarn/Scene/ViewState.h"

#include "TileServer.h"

#include <benchmark/benchmark.h>
#include <math/mat4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

using filament::math::double3;
using filament::math::mat4;

constexpr int kFrames = 1000;
constexpr int kTileSize = 256;
constexpr double kHeight = 3.0e4; // about zoom 13: a few dozen tiles in view

Tarn::ViewState ViewAt(double x, double z) {
    const double3 eye(x, kHeight, z);
    const double3 target(x, 0.0, z - kHeight); // 45 degrees down, looking north
    const mat4 model = mat4::lookAt(eye, target, double3(0, 1, 0));
    const mat4 projection = mat4::perspective(60.0, 16.0 / 9.0, 1.0, 1e7);
    Tarn::ViewState state;
    Tarn::updateViewState(state, inverse(model), projection,
                          Tarn::ClipToScreenMatrix(0, 0, 1280, 720), model, inverse(projection),
                          Tarn::ScreenToClipMatrix(0, 0, 1280, 720));
    return state;
}

struct Fixture {
    Fixture() : server(kTileSize) {
        char pattern[] = "/tmp/tessary-tile-bench-XXXXXX";
        cacheRoot = mkdtemp(pattern);
        setenv("XDG_CACHE_HOME", cacheRoot.c_str(), 1);
        server.setDocument("tilejson/bench", 200, server.tileJson());
        Tarn::TilemapSource source("bench", "Bench", server.address() + "/tilejson/bench");
        loaded = source.load();
        if (loaded) info = *source.info;
        info.tileSize = kTileSize;
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(cacheRoot, ignored);
    }
    Tarn::Testing::TileServer server;
    std::string cacheRoot;
    Tarn::TilemapSourceInfo info;
    bool loaded = false;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void Pan(benchmark::State& state, bool warmCache) {
    Fixture& f = Shared();
    if (!f.loaded) {
        state.SkipWithError("the loopback tile server did not answer");
        return;
    }
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    for (auto _ : state) {
        if (!warmCache) {
            std::error_code ignored;
            std::filesystem::remove_all(f.cacheRoot + "/tessary/tiles", ignored);
            std::filesystem::create_directories(f.cacheRoot + "/tessary/tiles", ignored);
            std::filesystem::permissions(f.cacheRoot + "/tessary/tiles",
                                         std::filesystem::perms::owner_all, ignored);
        }
        f.server.resetCounters();
        Tarn::TileTree tree(&context, &f.info);
        std::size_t shown = 0;
        std::set<std::pair<const Tarn::Tile*, std::int32_t>> previous;
        double total = 0.0, worst = 0.0;
        int worstFrame = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame) {
            // 20 m a frame to the east: 20 km over the run, several tile columns.
            const Tarn::ViewState view = ViewAt(1.4e7 + 20.0 * frame, -4.5e6);
            const auto t0 = std::chrono::steady_clock::now();
            tree.update(view, 0.0, true);
            context.flushAndWait();
            const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count();
            total += ms;
            if (ms > worst) {
                worst = ms;
                worstFrame = frame;
            }
            // A tile that became shown this frame carries a generation it did not have before.
            std::set<std::pair<const Tarn::Tile*, std::int32_t>> now;
            for (const Tarn::Tile* tile : tree.getVisibleTiles()) {
                now.emplace(tile, tile->generation);
                if (!previous.count({tile, tile->generation})) ++shown;
            }
            previous.swap(now);
            // A pause in place of the rest of a frame (rendering, the editor's windows).
            std::this_thread::sleep_for(std::chrono::microseconds(2000));
        }
        const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["frame_ms_mean"] = total / kFrames;
        state.counters["frame_ms_max"] = worst;
        state.counters["tiles_per_s"] = double(shown) / seconds;
        state.counters["requests"] = f.server.tileRequests();
        state.counters["max_in_flight"] = f.server.maxConcurrent();
        std::printf(
                "INFO\ttilemap\tpan-1000\t%s\tframe_ms_mean=%.3f\tframe_ms_max=%.3f (frame %d)\ttiles_shown=%zu"
                "\ttiles_per_s=%.1f\trequests=%d\n",
                warmCache ? "warm-cache" : "cold-cache", total / kFrames, worst, worstFrame, shown,
                double(shown) / seconds, f.server.tileRequests());
    }
}

void BM_PanColdCache(benchmark::State& state) { Pan(state, false); }
void BM_PanWarmCache(benchmark::State& state) { Pan(state, true); }

BENCHMARK(BM_PanColdCache)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PanWarmCache)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
