// GeoJSON-to-GLB conversion of a stage of 10,000 rooms (the shared generator's polygons, given the
// properties and layer table the editor writes). Reports rooms per second and output bytes per
// second of the whole conversion (parse, recentre, publish, assemble, write), and the GeoJSON
// reading alone. The room meshes come from the test suite's fan source, which stands in for the
// polygon styles.
//
// Input: cmake --build build --target tarn_bench_g2g_stage

#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "FanMeshSource.h"
#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/Geojson/Document.h"

namespace {

using Json = nlohmann::json;

/// The generated collection as the editor would hand it over: every feature a geometry item of
/// layer 0 with a uuid, and the layer table.
const Json& Stage() {
    static const Json stage = [] {
        std::ifstream in(TESSARY_G2G_STAGE);
        if (!in) {
            return Json();
        }
        Json collection = Json::parse(in);
        int serial = 0;
        for (Json& feature : collection["features"]) {
            Json& properties = feature["properties"];
            properties["type"] = 0;
            properties["layer"] = 0;
            properties["uuid"] = "room-" + std::to_string(serial++);
        }
        collection["layerName"] = {{"Rooms", 0}};
        return collection;
    }();
    return stage;
}

void ConvertStage(benchmark::State& state) {
    const Json& stage = Stage();
    if (stage.is_null()) {
        state.SkipWithError("no input: build the target tarn_bench_g2g_stage first");
        return;
    }
    const auto rooms = static_cast<std::int64_t>(stage["features"].size());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = stage;
        std::ostringstream out(std::ios::binary);
        g2g::GlbExportOptions options;
        options.layers = {{true, 0, -1, 1, {0.5f, 0.5f, 0.5f}}};
        state.ResumeTiming();
        if (!g2g::ConvertGeojsonToGlb(std::move(copy), options, out, g2g::test::FanLayers({0}))) {
            state.SkipWithError("conversion failed");
            return;
        }
        bytes = static_cast<std::int64_t>(out.tellp());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * rooms);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rooms"] = static_cast<double>(rooms);
    state.counters["glb_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(ConvertStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReadStage(benchmark::State& state) {
    const Json& stage = Stage();
    if (stage.is_null()) {
        state.SkipWithError("no input: build the target tarn_bench_g2g_stage first");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = stage;
        state.ResumeTiming();
        const g2g::Geojson::Document document(std::move(copy));
        benchmark::DoNotOptimize(document.geometries().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stage["features"].size()));
}
BENCHMARK(ReadStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
