// Coordinate conversion: 1,000,000 points EPSG:4326 -> EPSG:3857 through Tarn::Coord::Transformer
// (one forward2D call per point) and through one bare proj_trans_generic call over the same
// points, with the same kind of operation (created from the two systems and normalised for
// visualisation) on the same context, in one run.
//
// Prints one RESULT line per implementation (see the shared benchmark README), the ratio of the
// two medians and a check sum as INFO lines, then runs the Google Benchmark cases.
//
// The goal is counted in instructions, which the machine's load does not change: `--once` runs
// each of the two conversions once over the points and nothing else, for
//   valgrind --tool=callgrind tarn_coord_bench --once
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'runTransformer|runBare'
// (goal: runTransformer at most 1.02 times runBare). Debian's valgrind 3.19 gives up on this
// build's debug information: run it on a copy made with `objcopy --strip-debug`.

#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/ProjContext.h"
#include "Tarn/Coord/Transformer.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

using Tarn::Coord::CRSRegistry;
using Tarn::Coord::Transformer;

constexpr std::size_t kPoints = 1000000;

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unit(std::uint64_t& state) {
    return static_cast<double>(splitmix64(state) >> 11) * 0x1.0p-53;
}

// Longitudes in [-180, 180), latitudes in [-85, 85): all inside Pseudo-Mercator's domain.
struct Points {
    std::vector<double> x, y;
    Points() : x(kPoints), y(kPoints) {
        std::uint64_t state = 12;
        for (std::size_t i = 0; i < kPoints; ++i) {
            x[i] = unit(state) * 360.0 - 180.0;
            y[i] = unit(state) * 170.0 - 85.0;
        }
    }
};

const Points& points() {
    static const Points p;
    return p;
}

// The bare PROJ operation, as a caller of PROJ would make it.
struct BareOperation {
    PJ* operation = nullptr;
    BareOperation() {
        PJ_CONTEXT* context = Tarn::Coord::sharedProjContext();
        PJ* raw = proj_create_crs_to_crs(context, "EPSG:4326", "EPSG:3857", nullptr);
        operation = proj_normalize_for_visualization(context, raw);
        proj_destroy(raw);
    }
    ~BareOperation() { proj_destroy(operation); }
};

std::unique_ptr<Transformer> makeTransformer() {
    return Transformer::create(CRSRegistry::find("EPSG:4326"), CRSRegistry::find("EPSG:3857"),
                               Transformer::Origin{}, Transformer::Origin{}, true);
}

// Converts every point; returns the number converted.
[[gnu::noinline]] std::size_t runTransformer(const Transformer* transformer,
                                             std::vector<double>& outX, std::vector<double>& outY) {
    const double* x = points().x.data();
    const double* y = points().y.data();
    double* toX = outX.data();
    double* toY = outY.data();
    std::size_t converted = 0;
    for (std::size_t i = 0; i < kPoints; ++i) {
        converted += Transformer::forward2D(transformer, x[i], y[i], toX[i], toY[i],
                                            Transformer::KeepOrder);
    }
    return converted;
}

// proj_trans_generic converts in place: the input is copied first (not timed).
void copyInput(std::vector<double>& outX, std::vector<double>& outY) {
    const Points& in = points();
    std::copy(in.x.begin(), in.x.end(), outX.begin());
    std::copy(in.y.begin(), in.y.end(), outY.begin());
}

[[gnu::noinline]] std::size_t runBare(PJ* operation, std::vector<double>& outX,
                                      std::vector<double>& outY) {
    return proj_trans_generic(operation, PJ_FWD, outX.data(), sizeof(double), kPoints, outY.data(),
                              sizeof(double), kPoints, nullptr, 0, 0, nullptr, 0, 0);
}

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Timing {
    double median, min, max;
    long faults;
};

// One implementation: what to prepare before a run (not timed) and the run itself.
struct Case {
    const char* impl;
    std::function<void()> prepare;
    std::function<void()> run;
    std::vector<double> seconds;
    long faults = 0;
};

// Runs the cases in turn, one run each per round, so that load changes on the machine fall on
// every case alike.
void measure(std::vector<Case>& cases) {
    constexpr int kRuns = 9;
    for (Case& c : cases) { // warm-up
        c.prepare();
        c.run();
    }
    for (int i = 0; i < kRuns; ++i) {
        for (Case& c : cases) {
            c.prepare();
            const long faultsBefore = minorFaults();
            const auto start = std::chrono::steady_clock::now();
            c.run();
            const auto end = std::chrono::steady_clock::now();
            c.faults += minorFaults() - faultsBefore;
            c.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    const double mpts = static_cast<double>(kPoints) / 1e6;
    for (Case& c : cases) {
        std::sort(c.seconds.begin(), c.seconds.end());
        const double median = c.seconds[kRuns / 2], min = c.seconds.front(), max = c.seconds.back();
        std::printf("RESULT\tproj\t4326-to-3857-1M\t%s\t%d\t%.6f\t%.6f\t%.6f\tMpts/s\t%.3f\t%.3f"
                    "\t%.3f\t%.1f\t%ld\n",
                    c.impl, kRuns, median, min, max, mpts / median, mpts / max, mpts / min,
                    100.0 * (max - min) / median, c.faults / kRuns);
    }
}

double median(const Case& c) { return c.seconds[c.seconds.size() / 2]; }

void printComparison() {
    const auto transformer = makeTransformer();
    const BareOperation bare;
    std::vector<double> tx(kPoints), ty(kPoints), bx(kPoints), by(kPoints), px(kPoints),
            py(kPoints);
    std::size_t converted = 0, bareConverted = 0;

    std::vector<Case> cases;
    cases.push_back({"tessary-transformer",
                     [] {},
                     [&] { converted = runTransformer(transformer.get(), tx, ty); },
                     {}});
    cases.push_back({"proj_trans_generic",
                     [&] { copyInput(bx, by); },
                     [&] { bareConverted = runBare(bare.operation, bx, by); },
                     {}});
    // PROJ's own per-point call, for scale: what a loop over proj_trans costs.
    cases.push_back({"proj_trans-per-point",
                     [] {},
                     [&] {
                         const Points& in = points();
                         for (std::size_t i = 0; i < kPoints; ++i) {
                             const PJ_COORD r =
                                     proj_trans(bare.operation, PJ_FWD,
                                                proj_coord(in.x[i], in.y[i], 0.0, HUGE_VAL));
                             px[i] = r.v[0];
                             py[i] = r.v[1];
                         }
                     },
                     {}});
    measure(cases);

    double sum = 0.0, worst = 0.0;
    for (std::size_t i = 0; i < kPoints; ++i) {
        sum += tx[i] + ty[i];
        worst = std::max({worst, std::fabs(tx[i] - bx[i]), std::fabs(ty[i] - by[i])});
    }
    std::printf("INFO\tproj\t4326-to-3857-1M\tconverted %zu / %zu (reference %zu), sum of x+y "
                "%.6f, largest difference to reference %.3g m\n",
                converted, kPoints, bareConverted, sum, worst);
    std::printf("INFO\tproj\t4326-to-3857-1M\tratio transformer / proj_trans_generic (median) "
                "%.3f (goal <= 1.1)\n",
                median(cases[0]) / median(cases[1]));
    std::fflush(stdout);
}

void BM_TransformerForward2D(benchmark::State& state) {
    const auto transformer = makeTransformer();
    std::vector<double> x(kPoints), y(kPoints);
    for (auto _ : state) {
        benchmark::DoNotOptimize(runTransformer(transformer.get(), x, y));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}
BENCHMARK(BM_TransformerForward2D)->Unit(benchmark::kMillisecond);

void BM_ProjTransGeneric(benchmark::State& state) {
    const BareOperation bare;
    std::vector<double> x(kPoints), y(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        copyInput(x, y);
        state.ResumeTiming();
        benchmark::DoNotOptimize(runBare(bare.operation, x, y));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}
BENCHMARK(BM_ProjTransGeneric)->Unit(benchmark::kMillisecond);

} // namespace

// One conversion of every point by each side, for an instruction count.
int runOnce() {
    const auto transformer = makeTransformer();
    const BareOperation bare;
    std::vector<double> tx(kPoints), ty(kPoints), bx(kPoints), by(kPoints);
    copyInput(bx, by);
    const std::size_t converted = runTransformer(transformer.get(), tx, ty);
    const std::size_t bareConverted = runBare(bare.operation, bx, by);
    const bool same = tx == bx && ty == by;
    std::printf("INFO\tproj\t4326-to-3857-1M\tone run each: converted %zu (reference %zu), "
                "results %s\n",
                converted, bareConverted, same ? "identical" : "DIFFERENT");
    return converted == kPoints && bareConverted == kPoints && same ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--once") return runOnce();
    printComparison();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
