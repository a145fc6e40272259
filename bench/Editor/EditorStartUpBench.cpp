// The editor from its start to the first drawn frame, and its resident memory once idle with the
// default project, each start a new process against one local content server. The editor reports
// both itself (TESSARY_EXIT_AFTER_FRAMES): the memory after 120 frames of the editor signed in with
// the default project open (the first start signs in through the form as a person does, with
// xdotool; the later ones with the session it kept), and beside it the memory after 120 frames
// of the sign-in form of that first start. Goals: first frame under 1.5 s with a warm build (the
// second and later starts), resident memory signed in under 300 MB.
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

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForLine(const fs::path& log, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (ReadText(log).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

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
    double firstSum = 0, firstBest = 1e30, memoryMax = 0, memoryMin = 1e30, formMemory = 0;
    int runs = 0;
    for (auto _ : state) {
        int status = 0;
        const fs::path log = folder / "editor.log";
        std::string out;
        if (runs == 0) {
            // The first start shows the sign-in form: its memory, then the account typed in.
            pid_t editor = 0;
            Run({TESSARY_EDITOR_PROGRAM}, env, log, &status, false, &editor);
            if (!WaitForLine(log, "at the sign-in form after", std::chrono::seconds(60))) {
                kill(editor, SIGTERM);
            } else {
                EditorBench::TypeSignIn(folder);
            }
            waitpid(editor, &status, 0);
            status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            out = ReadText(log);
            if (const auto form =
                        EditorBench::Find(out, "resident memory # MB at the sign-in form"))
                formMemory = std::stod((*form)[0]);
        } else {
            out = Run({TESSARY_EDITOR_PROGRAM}, env, log, &status);
        }
        const auto first = EditorBench::Find(out, "first frame after # ms");
        const auto memory = EditorBench::Find(out, "resident memory # MB signed in");
        if (status != 0 || !first || !memory) {
            std::fprintf(stderr, "the editor's log: %s\n", log.c_str());
            state.SkipWithError("the editor did not report its start-up");
            break;
        }
        const double ms = std::stod((*first)[0]);
        const double mb = std::stod((*memory)[0]);
        state.SetIterationTime(ms / 1000.0);
        firstSum += ms;
        firstBest = std::min(firstBest, ms);
        memoryMax = std::max(memoryMax, mb);
        memoryMin = std::min(memoryMin, mb);
        ++runs;
    }
    if (runs > 0) {
        state.counters["first_frame_ms_best"] = firstBest;
        state.counters["first_frame_ms_mean"] = firstSum / runs;
        state.counters["resident_MB_max"] = memoryMax;
        std::printf("RESULT editor_first_frame_ms=%.1f (best of %d starts; goal < 1500)\n",
                    firstBest, runs);
        std::printf("RESULT editor_idle_resident_MB=%.1f (the most of %d starts, the least %.1f; "
                    "signed in, the default project open, after 120 frames; goal < 300)\n",
                    memoryMax, runs, memoryMin);
        std::printf("RESULT editor_sign_in_form_resident_MB=%.1f (after 120 frames)\n", formMemory);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_EditorStartUp)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
