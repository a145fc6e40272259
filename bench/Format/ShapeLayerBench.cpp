// Shape layers: a polygon shapefile of 1,000,000 vertices (10,000 rings of 100 vertices, from
// splitmix64 with seed 6), written once into the benchmark's data folder, then in one run:
//   tessary-shapefilenode  ShapeFileNode::createFromFile on Filament's no-op backend (read,
//                          thin, draw and build the renderable)
//   tessary-reader         ShapeObjectIterator over the file, every vertex touched
//   shapelib-loop          a plain SHPOpen / SHPReadObject / SHPDestroyObject loop
//   ogrinfo-al-so          GDAL's `ogrinfo -ro -al -so` on the file, as a separate process
// Prints one RESULT line per implementation (vertices per second) and INFO lines with the
// check values, then runs the Google Benchmark cases.

#include "Tarn/Scene/Context.h"
#include "Tarn/Format/ShapeFileNode.h"
#include "Tarn/Format/ShapeObjectIterator.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRings = 10000;
constexpr int kRingVertices = 100; // the last repeats the first, as shapefiles store rings
constexpr long kVertices = long(kRings) * kRingVertices;

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unit(std::uint64_t& state) { return double(splitmix64(state) >> 11) * 0x1.0p-53; }

// Rings around random centres in a 10 km square of projected coordinates, with noisy radii so
// that the thinning keeps most vertices.
const std::string& shapefile() {
    static const std::string path = [] {
        const std::string p = std::string(TARN_BENCH_DATA_DIR) + "/rings-1M.shp";
        if (std::filesystem::exists(p)) return p;
        SHPHandle handle = SHPCreate(p.c_str(), SHPT_POLYGON);
        std::uint64_t state = 6;
        std::vector<double> x(kRingVertices), y(kRingVertices);
        for (int r = 0; r < kRings; ++r) {
            const double cx = 500000.0 + unit(state) * 10000.0;
            const double cy = 4000000.0 + unit(state) * 10000.0;
            for (int k = 0; k + 1 < kRingVertices; ++k) {
                // Clockwise, as shapefile outer rings are.
                const double a = -2.0 * M_PI * k / (kRingVertices - 1);
                const double radius = 20.0 + unit(state) * 5.0;
                x[k] = cx + radius * std::cos(a);
                y[k] = cy + radius * std::sin(a);
            }
            x.back() = x.front();
            y.back() = y.front();
            SHPObject* ring =
                    SHPCreateSimpleObject(SHPT_POLYGON, kRingVertices, x.data(), y.data(), nullptr);
            SHPWriteObject(handle, -1, ring);
            SHPDestroyObject(ring);
        }
        SHPClose(handle);
        return p;
    }();
    return path;
}

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Case {
    const char* impl;
    std::function<void()> run;
    std::vector<double> seconds{};
    long faults = 0;
};

void measure(std::vector<Case>& cases) {
    constexpr int kRuns = 7;
    for (Case& c : cases) c.run(); // warm-up
    for (int i = 0; i < kRuns; ++i) {
        for (Case& c : cases) {
            const long before = minorFaults();
            const auto start = std::chrono::steady_clock::now();
            c.run();
            const auto end = std::chrono::steady_clock::now();
            c.faults += minorFaults() - before;
            c.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    const double mv = double(kVertices) / 1e6;
    for (Case& c : cases) {
        std::sort(c.seconds.begin(), c.seconds.end());
        const double median = c.seconds[kRuns / 2], min = c.seconds.front(), max = c.seconds.back();
        std::printf("RESULT\tshapefile\trings-1M\t%s\t%d\t%.6f\t%.6f\t%.6f\tMvertices/s\t%.3f\t%.3f"
                    "\t%.3f\t%.1f\t%ld\n",
                    c.impl, kRuns, median, min, max, mv / median, mv / max, mv / min,
                    100.0 * (max - min) / median, c.faults / kRuns);
    }
}

// Our reader: every record read, every vertex summed.
double readAll(long& vertices) {
    auto reader = Tarn::Format::ShapeObjectIterator::open(shapefile());
    double sum = 0.0;
    vertices = 0;
    reader->selectAsset(0);
    for (int i = 0; i < reader->objectCount(); ++i) {
        SHPObject* object = reader->readObject(i);
        if (object == nullptr) continue;
        for (int k = 0; k < object->nVertices; ++k) sum += object->padfX[k];
        vertices += object->nVertices;
        reader->releaseObject(object);
    }
    return sum;
}

// A plain shapelib loop, as a program using shapelib directly would write it.
double shapelibLoop(long& vertices) {
    SHPHandle handle = SHPOpen(shapefile().c_str(), "rb");
    int count = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(handle, &count, &type, lo, hi);
    double sum = 0.0;
    vertices = 0;
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(handle, i);
        for (int k = 0; k < object->nVertices; ++k) sum += object->padfX[k];
        vertices += object->nVertices;
        SHPDestroyObject(object);
    }
    SHPClose(handle);
    return sum;
}

bool haveOgrinfo() {
    static const bool have = std::system("ogrinfo --version >/dev/null 2>&1") == 0;
    return have;
}

void printComparison() {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    long readerVertices = 0, loopVertices = 0;
    double readerSum = 0.0, loopSum = 0.0;
    std::size_t primitives = 0;
    std::vector<Case> cases;
    cases.push_back({"tessary-shapefilenode", [&] {
                         auto* node =
                                 Tarn::Format::ShapeFileNode::createFromFile(context, shapefile());
                         primitives = node->primitiveCount(0);
                         context.destroy(node);
                     }});
    cases.push_back({"tessary-reader", [&] { readerSum = readAll(readerVertices); }});
    cases.push_back({"shapelib-loop", [&] { loopSum = shapelibLoop(loopVertices); }});
    if (haveOgrinfo()) {
        const std::string command = "ogrinfo -ro -al -so '" + shapefile() + "' >/dev/null 2>&1";
        cases.push_back({"ogrinfo-al-so", [command] {
                             if (std::system(command.c_str()) != 0)
                                 std::printf("INFO\togrinfo failed\n");
                         }});
    } else {
        std::printf("INFO\tshapefile\trings-1M\togrinfo (gdal-bin) is absent: no reference run\n");
    }
    measure(cases);
    std::printf("INFO\tshapefile\trings-1M\tvertices reader %ld, shapelib %ld; sum of x reader "
                "%.3f, shapelib %.3f; layer primitives %zu\n",
                readerVertices, loopVertices, readerSum, loopSum, primitives);
    std::fflush(stdout);
}

void BM_ShapeFileNodeLoad(benchmark::State& state) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    for (auto _ : state) {
        auto* node = Tarn::Format::ShapeFileNode::createFromFile(context, shapefile());
        benchmark::DoNotOptimize(node->getContentCount());
        context.destroy(node);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ShapeFileNodeLoad)->Unit(benchmark::kMillisecond);

void BM_ShapeReader(benchmark::State& state) {
    long vertices = 0;
    for (auto _ : state) benchmark::DoNotOptimize(readAll(vertices));
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ShapeReader)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    printComparison();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
