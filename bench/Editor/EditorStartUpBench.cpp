// The editor from its start to the first drawn frame, and its resident memory once idle with the
// default project, each start a new process against one local content server. The editor reports
// both itself (TESSARY_EXIT_AFTER_FRAMES); goals: first frame under 1.5 s with a warm build (the
// second and later starts), resident memory under 300 MB.
#include "EditorProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using EditorBench::EditorEnvironment;
using EditorBench::LocalServer;
using EditorBench::Run;
namespace fs = std::filesystem;

void BM_EditorStartUp(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    const fs::path folder =
            fs::temp_directory_path() / ("tessary-startup-bench-" + std::to_string(getpid()));
    LocalServer server(folder);
    if (server.address.empty()) {
        state.SkipWithError("the local content server did not start");
        return;
    }
    const std::vector<std::string> env =
            EditorEnvironment(folder, server, {"TESSARY_EXIT_AFTER_FRAMES=120"});
    double firstSum = 0, firstBest = 1e30, memoryMax = 0;
    int runs = 0;
    for (auto _ : state) {
        int status = 0;
        const std::string out = Run({TESSARY_EDITOR_PROGRAM}, env, folder / "editor.log", &status);
        const auto first = EditorBench::Find(out, "first frame after # ms");
        const auto memory = EditorBench::Find(out, "resident memory # MB");
        if (status != 0 || !first || !memory) {
            state.SkipWithError("the editor did not report its start-up");
            break;
        }
        const double ms = std::stod((*first)[0]);
        const double mb = std::stod((*memory)[0]);
        state.SetIterationTime(ms / 1000.0);
        firstSum += ms;
        firstBest = std::min(firstBest, ms);
        memoryMax = std::max(memoryMax, mb);
        ++runs;
    }
    if (runs > 0) {
        state.counters["first_frame_ms_best"] = firstBest;
        state.counters["first_frame_ms_mean"] = firstSum / runs;
        state.counters["resident_MB_max"] = memoryMax;
        std::printf("RESULT editor_first_frame_ms=%.1f (best of %d starts; goal < 1500)\n",
                    firstBest, runs);
        std::printf("RESULT editor_idle_resident_MB=%.1f (after 120 frames; goal < 300)\n",
                    memoryMax);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_EditorStartUp)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
