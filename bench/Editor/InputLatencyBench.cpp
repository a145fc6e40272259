// Time from a key press to the frame that shows it, in the running editor with the default
// project open, under the X server of the run (xvfb-run with Mesa's software renderer; a screen
// of 1280 x 1024, where the sign-in form's fields are where this benchmark clicks). The editor
// signs in as a person does (xdotool), then "P" (the shape tool, which the tool bar shows) is
// tapped again and again at uneven intervals through XTest, press and release back to back. The
// editor reports when each changed frame was on the screen and how long it worked on that frame
// itself (TESSARY_INPUT_PROBE); both clocks are CLOCK_MONOTONIC. Reported: median and 95th
// percentile of the latency and of the editor's frame work (goal: frame work under 16 ms).
#include "EditorProcess.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using EditorBench::EditorEnvironment;
using EditorBench::LocalServer;
using EditorBench::Run;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Waits until the file holds a match of the pattern (EditorBench::Find) after the given offset;
/// what its fields took.
std::optional<std::vector<std::string>> WaitFor(const fs::path& log, const std::string& pattern,
                                                std::size_t& offset,
                                                std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        const std::string text = ReadFile(log);
        std::size_t matchEnd = 0;
        if (offset < text.size()) {
            if (auto fields = EditorBench::Find(text, pattern, offset, &matchEnd)) {
                offset = matchEnd;
                return fields;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
            std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void Xdotool(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = 0;
    Run(argv, {}, log, &status);
}

void BM_KeyPressToFrame(benchmark::State& state) {
    Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
    if (display == nullptr) {
        state.SkipWithError("needs an X server (run under xvfb-run -s \"-screen 0 1280x1024x24\")");
        return;
    }
    const fs::path folder =
            fs::temp_directory_path() / ("tessary-input-bench-" + std::to_string(getpid()));
    LocalServer server(folder);
    if (server.address.empty()) {
        state.SkipWithError("the local content server did not start");
        XCloseDisplay(display);
        return;
    }
    const std::vector<std::string> env =
            EditorEnvironment(folder, server, {"TESSARY_INPUT_PROBE=1"});
    const fs::path log = folder / "editor.log";
    pid_t editor = 0;
    int status = 0;
    Run({TESSARY_EDITOR_PROGRAM}, env, log, &status, false, &editor);

    std::size_t offset = 0;
    std::vector<double> latencies, work;
    // Its fields: the key, when shown, the frame work, when applied.
    const std::string shownLine = "key # shown at # ns, frame work # ms, applied at # ns";
    std::vector<double> reached; // from the press to the frame that takes the key in
    const bool signedIn = WaitFor(log, "sign-in form shown", offset, std::chrono::seconds(60)) &&
                          (std::this_thread::sleep_for(std::chrono::seconds(1)), true) &&
                          (Xdotool({"mousemove", "640", "483", "click", "1", "sleep", "0.3", "type",
                                    "--delay", "30", "bench@localhost"},
                                   folder / "xdotool.log"),
                           Xdotool({"mousemove", "640", "551", "click", "1", "sleep", "0.3", "type",
                                    "--delay", "30", "bench-pass"},
                                   folder / "xdotool.log"),
                           Xdotool({"key", "Return"}, folder / "xdotool.log"), true) &&
                          WaitFor(log, "editor shown", offset, std::chrono::seconds(30));
    if (!signedIn) {
        std::fprintf(stderr, "the editor's log: %s\n", log.c_str());
        state.SkipWithError("the editor did not sign in (see the editor's log)");
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the default project settles
        const KeyCode key = XKeysymToKeycode(display, XK_p);
        XTestFakeMotionEvent(display, -1, 640, 600, 0); // over the view, clear of the panels
        XFlush(display);
        std::uint32_t seed = 12345;
        for (auto _ : state) {
            for (int i = 0; i < 40; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Uneven pauses: some presses come while the editor is busy, others after idling.
                std::this_thread::sleep_for(std::chrono::milliseconds(120 + (seed >> 16) % 400));
                const Clock::time_point pressed = Clock::now();
                XTestFakeKeyEvent(display, key, True, 0);
                XTestFakeKeyEvent(display, key, False, 0);
                XFlush(display);
                const auto shown = WaitFor(log, shownLine, offset, std::chrono::seconds(5));
                if (!shown) {
                    state.SkipWithError("a key press showed no changed frame within 5 s");
                    break;
                }
                const double at = std::stod((*shown)[1]);
                const double start = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                    pressed.time_since_epoch())
                                                    .count());
                latencies.push_back((at - start) / 1e6);
                reached.push_back((std::stod((*shown)[3]) - start) / 1e6);
                work.push_back(std::stod((*shown)[2]));
            }
            if (!latencies.empty()) state.SetIterationTime(Percentile(latencies, 0.5) / 1000.0);
        }
    }
    kill(editor, SIGTERM);
    waitpid(editor, nullptr, 0);
    XCloseDisplay(display);
    if (!latencies.empty()) {
        state.counters["latency_ms_median"] = Percentile(latencies, 0.5);
        state.counters["latency_ms_p95"] = Percentile(latencies, 0.95);
        state.counters["frame_work_ms_median"] = Percentile(work, 0.5);
        state.counters["frame_work_ms_p95"] = Percentile(work, 0.95);
        std::printf("RESULT key_to_frame_ms median=%.1f p95=%.1f (%zu presses)\n",
                    Percentile(latencies, 0.5), Percentile(latencies, 0.95), latencies.size());
        std::printf("RESULT key_to_input_step_ms median=%.1f p95=%.1f\n", Percentile(reached, 0.5),
                    Percentile(reached, 0.95));
        std::printf("RESULT editor_frame_work_ms median=%.1f p95=%.1f (goal < 16)\n",
                    Percentile(work, 0.5), Percentile(work, 0.95));
    }
    if (!latencies.empty()) fs::remove_all(folder); // kept for a look when nothing was measured
}
BENCHMARK(BM_KeyPressToFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
