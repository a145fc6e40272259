// Triangulation benchmark: reads the shared ring files, times PolygonTriangulator on each, prints
// one RESULT line per case with INFO lines for the triangle count and the area error, then runs
// the reference ear clipper (python3-mapbox-earcut) on the same files, which prints its own
// lines. Google Benchmark cases over the same inputs follow.

#include "Tarn/Core/PolygonTriangulator.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct RingFile {
    std::string name;
    std::vector<double> xy;
    std::vector<Tarn::RingRange> rings;
};

bool readRings(const std::string& path, RingFile& out) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("TESSARY-RINGS", 0) == 0 ||
            line.rfind("rings ", 0) == 0) {
            continue;
        }
        if (line.rfind("ring ", 0) == 0) {
            out.rings.push_back({out.xy.size() / 2, 0});
            continue;
        }
        double x = 0.0, y = 0.0;
        if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) != 2 || out.rings.empty()) {
            return false;
        }
        out.xy.push_back(x);
        out.xy.push_back(y);
        ++out.rings.back().count;
    }
    return !out.rings.empty();
}

double ringArea(const RingFile& f, const Tarn::RingRange& r) {
    double a = 0.0;
    for (uint64_t i = 0; i < r.count; ++i) {
        const uint64_t j = r.start + (i + 1) % r.count;
        const uint64_t k = r.start + i;
        a += f.xy[2 * k] * f.xy[2 * j + 1] - f.xy[2 * j] * f.xy[2 * k + 1];
    }
    return std::abs(a) / 2.0;
}

double areaError(const RingFile& f, const std::vector<uint32_t>& indices) {
    double expected = ringArea(f, f.rings[0]);
    for (size_t r = 1; r < f.rings.size(); ++r) {
        expected -= ringArea(f, f.rings[r]);
    }
    double sum = 0.0;
    for (size_t i = 0; i < indices.size(); i += 3) {
        const double* a = &f.xy[2 * indices[i]];
        const double* b = &f.xy[2 * indices[i + 1]];
        const double* c = &f.xy[2 * indices[i + 2]];
        sum += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2.0;
    }
    return std::abs(sum - expected) / expected;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::vector<RingFile>& inputs() {
    static std::vector<RingFile> files;
    return files;
}

void printResult(const RingFile& f, int runs) {
    Tarn::PolygonTriangulator triangulator;
    triangulator.rings = f.rings;
    const size_t vertexCount = f.xy.size() / 2;
    triangulator.triangulatePolygon(f.xy.data(), vertexCount, 2); // warm-up

    std::vector<double> seconds;
    const long faultsBefore = minorFaults();
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        triangulator.triangulatePolygon(f.xy.data(), vertexCount, 2);
        const auto t1 = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    const double faultsPerRun = double(minorFaults() - faultsBefore) / runs;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double lo = seconds.front();
    const double hi = seconds.back();
    const double mv = double(vertexCount) / 1e6;
    std::printf("RESULT\tearcut\t%s\ttessary-triangulator\t%d\t%.6f\t%.6f\t%.6f\tMvertex/s\t%.3f\t"
                "%.3f\t%.3f\t%.1f\t%.0f\n",
                f.name.c_str(), runs, median, lo, hi, mv / median, mv / hi, mv / lo,
                100.0 * (hi - lo) / median, faultsPerRun);
    std::printf("INFO\tearcut\t%s\ttessary-triangulator\ttriangles %zu\tarea_error %.3e\n",
                f.name.c_str(), triangulator.indices.size() / 3,
                areaError(f, triangulator.indices));
    std::fflush(stdout);
}

void runReference(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {TESSARY_PYTHON, TESSARY_REFERENCE_SCRIPT};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::printf("INFO\tearcut\treference\tmapbox-earcut\tnot run (%s unavailable)\n", argv[0]);
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("INFO\tearcut\treference\tmapbox-earcut\texited with status %d\n", status);
    }
}

void BM_Triangulate(benchmark::State& state) {
    const RingFile& f = inputs()[static_cast<size_t>(state.range(0))];
    Tarn::PolygonTriangulator triangulator;
    triangulator.rings = f.rings;
    for (auto _ : state) {
        triangulator.triangulatePolygon(f.xy.data(), f.xy.size() / 2, 2);
        benchmark::DoNotOptimize(triangulator.indices.data());
    }
    state.SetLabel(f.name);
    state.SetItemsProcessed(state.iterations() * int64_t(f.xy.size() / 2));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> names = {"star-10k-holes100", "circle-100k-noisy"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string path = std::string(TESSARY_RINGS_DIR) + "/" + name + ".rings";
        RingFile f;
        f.name = name;
        if (!readRings(path, f)) {
            std::fprintf(stderr, "cannot read %s (build the tarn_bench_rings target)\n",
                         path.c_str());
            return 1;
        }
        inputs().push_back(std::move(f));
        paths.push_back(path);
    }
    for (const RingFile& f : inputs()) {
        printResult(f, 9);
    }
    runReference(paths);

    for (size_t i = 0; i < inputs().size(); ++i) {
        benchmark::RegisterBenchmark("Triangulate", BM_Triangulate)
                ->Arg(int64_t(i))
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
