// GeoJSON-to-GLB conversion of stages of 10,000 rooms.
//
// ConvertStage: the shared generator's polygons (given the properties and layer table the editor
// writes), filled by the test suite's fan source: the conversion's own cost without the styles.
// ReadStage: the GeoJSON reading alone. Input: cmake --build build --target tarn_bench_g2g_stage
//
// ConvertWalledStage: a 100 x 100 grid of rooms with a door each, drawn with the wall style (band,
// doors cut out, outline strip, floor, extruded and shaded walls) by the converter's own layer
// sources; rooms and output bytes per second of the whole conversion. OffsetWalledStage: the
// offsetting and clipping alone that the wall style does for the same rooms (door masks, band and
// inner part, strip and floor), with its share of the whole conversion as a counter.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "FanMeshSource.h"
#include "g2g/ConvertGeojsonToGlb.h"
#include "g2g/ConverterConfig.h"
#include "g2g/Geojson/Document.h"
#include "g2g/OffsetGeometry.h"
#include "g2g/OpeningMasks.h"
#include "g2g/RingBoxIndex.h"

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
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(stage["features"].size()));
}
BENCHMARK(ReadStage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kGrid = 100;

/// 10,000 rooms of 4.6 x 3.6 m on a 5 x 4 m grid, each with a door in its south wall.
const Json& WalledStage() {
    static const Json stage = [] {
        Json features = Json::array();
        for (int i = 0; i < kGrid * kGrid; ++i) {
            const double x = 2000.0 + 5.0 * (i % kGrid);
            const double y = 7000.0 + 4.0 * (i / kGrid);
            const std::string uuid = "room-" + std::to_string(i);
            features.push_back(
                    {{"type", "Feature"},
                     {"properties", {{"type", 0}, {"layer", 0}, {"uuid", uuid}}},
                     {"geometry",
                      {{"type", "Polygon"},
                       {"coordinates",
                        {{{x, y}, {x + 4.6, y}, {x + 4.6, y + 3.6}, {x, y + 3.6}, {x, y}}}}}}});
            features.push_back(
                    {{"type", "Feature"},
                     {"properties",
                      {{"type", 2}, {"uuid", "door-" + std::to_string(i)}, {"geometry", uuid}}},
                     {"geometry", {{"type", "Point"}, {"coordinates", {x + 2.3, y}}}}});
        }
        return Json{{"type", "FeatureCollection"},
                    {"layerName", {{"Rooms", 0}}},
                    {"features", std::move(features)}};
    }();
    return stage;
}

g2g::GlbExportOptions WallOptions() {
    g2g::GlbExportOptions options;
    options.layers = {{true, 0, -1, g2g::POLYGON_STYLE_WALL, {0.8f, 0.4f, 0.2f}}};
    return options;
}

/// One whole conversion of the walled stage; returns the GLB's size in bytes, or -1.
std::int64_t ConvertWalled() {
    Json copy = WalledStage();
    g2g::GlbExportOptions options = WallOptions();
    std::ostringstream out(std::ios::binary);
    if (!g2g::ConvertGeojsonToGlb(std::move(copy), options, out)) {
        return -1;
    }
    return static_cast<std::int64_t>(out.tellp());
}

void ConvertWalledStage(benchmark::State& state) {
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = ConvertWalled();
        if (bytes < 0) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rooms"] = kGrid * kGrid;
    state.counters["glb_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(ConvertWalledStage)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void OffsetWalledStage(benchmark::State& state) {
    // The median of three whole conversions, for the share.
    std::vector<double> whole;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ConvertWalled();
        whole.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(whole.begin(), whole.end());

    // The settings the conversion publishes, and the parsed stage it works on.
    Json copy = WalledStage();
    g2g::GlbExportOptions options = WallOptions();
    g2g::PublishConverterConfig(options);
    const g2g::Geojson::Document collection(std::move(copy));
    const g2g::PolygonStyleDescriptor& wall = g2g::GetConverterConfig().styleTable[0];
    const float halfDoor = g2g::GetConverterConfig().styleDoorWidth * 0.5f;

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const g2g::OpeningMaskList masks =
                g2g::BuildOpeningMasks(collection, 0, halfDoor, wall.strokeWidth * 1.1f);
        const g2g::RingBoxIndex index(masks.get());
        std::vector<g2g::Ring> near;
        std::size_t pieces = 0;
        for (const g2g::Geojson::Geometry& room : collection.geometries()) {
            for (const g2g::Geojson::Polygon& polygon : room.polygons) {
                const std::array<float, 4> box = g2g::RingBoxIndex::OuterBox(polygon);
                index.select(box[0], box[1], box[2], box[3], near);
                const g2g::PolygonPair band =
                        g2g::SplitStrokeBand(polygon, wall.strokeWidth, &near);
                const g2g::PolygonPair floor =
                        g2g::OffsetPolygonPaths(band.first, band.second, wall.outlineWidth);
                pieces += band.first.size() + floor.first.size() + floor.second.size();
            }
        }
        benchmark::DoNotOptimize(pieces);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
    state.counters["rooms"] = kGrid * kGrid;
    state.counters["offset_share_pct"] =
            100.0 * seconds / static_cast<double>(state.iterations()) / whole[1];
}
BENCHMARK(OffsetWalledStage)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
