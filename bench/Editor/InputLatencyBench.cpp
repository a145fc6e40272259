// Time from a key press to the frame that shows it, in the running editor with the default
// project open, under the X server of the run (xvfb-run with Mesa's software renderer; a screen
// of 1280 x 1024, where the sign-in form's fields are where this benchmark clicks). The editor
// signs in as a person does (xdotool), then "P" (the shape tool, which the tool bar shows) is
// tapped again and again at uneven intervals through XTest, press and release back to back. The
// editor reports when each changed frame was on the screen and how long it worked on that frame
// itself (TESSARY_INPUT_PROBE); both clocks are CLOCK_MONOTONIC. Reported: median and 95th
// percentile of the latency and of the editor's frame work (goal: frame work under 16 ms).
// TESSARY_KEY_PROJECT names a project to open instead of the default one (the 100,000
// POIs: a key shown within 200 ms).
//
// The second case pans the view of a large project: the editor opens the 100,000 polygons of the
// shared GeoJSON file (`tarn_plan_frame_bench --save-project` writes the project file into the
// benchmark data folder; TESSARY_PAN_PROJECT names another), signs in, and the pointer drags the
// 3-D view with the left button, as a person does: pressed, moved 4 pixels every 16 ms, 300
// pixels right and back, released; six such drags. The editor reports its frame work for every
// frame on the screen that shows the view moved by the drag (the held pointer elsewhere than in
// the last frame on the screen). Reported: median and 95th percentile of that frame work and the
// frame rate it allows (goal: 30 frames a second or more), and the frames shown on the screen a
// second while the button is down (each drag frame is reported when it was on the screen; goal: 20
// frames a second; at most one a move of the pointer, some 60 a second).
#include "EditorProcess.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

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

/**
 * The editor started with the input probe (and the arguments) against a local content server,
 * signed in through the form as a person does, and the X display that drives it; the editor and
 * the display end with it. `error` says why it is not ready.
 */
struct ProbedEditor {
    Display* display = nullptr;
    fs::path folder;
    fs::path log;
    std::unique_ptr<LocalServer> server;
    pid_t editor = 0;
    std::size_t offset = 0; // how far the editor's log has been read
    std::string error;

    ProbedEditor(const char* name, const std::vector<std::string>& arguments) {
        display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
        if (display == nullptr) {
            error = "needs an X server (run under xvfb-run -s \"-screen 0 1280x1024x24\")";
            return;
        }
        folder = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
        server = std::make_unique<LocalServer>(folder);
        if (server->address.empty()) {
            error = "the local content server did not start";
            return;
        }
        log = folder / "editor.log";
        std::vector<std::string> argv = {TESSARY_EDITOR_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int status = 0;
        Run(argv, EditorEnvironment(folder, *server, {"TESSARY_INPUT_PROBE=1"}), log, &status,
            false, &editor);
        if (!WaitFor(log, "sign-in form shown", offset, std::chrono::seconds(60))) {
            error = "the editor showed no sign-in form (see " + log.string() + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EditorBench::TypeSignIn(folder);
        if (!WaitFor(log, "editor shown", offset, std::chrono::seconds(60)))
            error = "the editor did not sign in (see " + log.string() + ")";
    }
    ~ProbedEditor() {
        if (editor > 0) {
            kill(editor, SIGTERM);
            waitpid(editor, nullptr, 0);
        }
        if (display != nullptr) XCloseDisplay(display);
    }
};

void BM_KeyPressToFrame(benchmark::State& state) {
    const char* project = std::getenv("TESSARY_KEY_PROJECT");
    ProbedEditor probed("tessary-input-bench", project != nullptr
                                                       ? std::vector<std::string>{project}
                                                       : std::vector<std::string>{});
    Display* display = probed.display;
    const fs::path& log = probed.log;
    std::size_t& offset = probed.offset;
    std::vector<double> latencies, work;
    // Its fields: the key, when shown, the frame work, when applied.
    const std::string shownLine = "key # shown at # ns, frame work # ms, applied at # ns";
    std::vector<double> reached; // from the press to the frame that takes the key in
    if (!probed.error.empty()) {
        state.SkipWithError(probed.error.c_str());
    } else {
        // The project settles (a large one opens and draws its first frames).
        std::this_thread::sleep_for(std::chrono::seconds(project != nullptr ? 15 : 2));
        const KeyCode key = XKeysymToKeycode(display, XK_p);
        XTestFakeMotionEvent(display, -1, 640, 600, 0); // over the view, clear of the panels
        XFlush(display);
        std::uint32_t seed = 12345;
        for (auto _ : state) {
            // A named project: ten presses, each given 30 s to show.
            const int presses = project != nullptr ? 10 : 40;
            const auto patience = std::chrono::seconds(project != nullptr ? 30 : 5);
            for (int i = 0; i < presses; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // Uneven pauses: some presses come while the editor is busy, others after idling.
                std::this_thread::sleep_for(std::chrono::milliseconds(120 + (seed >> 16) % 400));
                const Clock::time_point pressed = Clock::now();
                XTestFakeKeyEvent(display, key, True, 0);
                XTestFakeKeyEvent(display, key, False, 0);
                XFlush(display);
                const auto shown = WaitFor(log, shownLine, offset, patience);
                if (!shown) {
                    state.SkipWithError("a key press showed no changed frame in time");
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
    if (!latencies.empty()) fs::remove_all(probed.folder); // kept for a look otherwise
}
BENCHMARK(BM_KeyPressToFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanFrameWork(benchmark::State& state) {
    const char* named = std::getenv("TESSARY_PAN_PROJECT");
    const fs::path project = named != nullptr
                                     ? fs::path(named)
                                     : fs::path(TESSARY_BENCH_DATA_DIR) / "features-100k.tsproj";
    if (!fs::exists(project)) {
        state.SkipWithError(("no project to pan: " + project.string() +
                             " (tarn_plan_frame_bench --save-project writes it)")
                                    .c_str());
        return;
    }
    ProbedEditor probed("tessary-pan-bench", {project.string()});
    Display* display = probed.display;
    std::size_t& offset = probed.offset;
    std::vector<double> work;
    std::vector<std::pair<double, double>> held; // press and release of each drag, in ns
    std::size_t shownWhileHeld = 0;
    const auto nanoseconds = [] {
        return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              Clock::now().time_since_epoch())
                              .count());
    };
    if (!probed.error.empty()) {
        state.SkipWithError(probed.error.c_str());
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(5)); // the first frames draw it all
        for (auto _ : state) {
            for (int drag = 0; drag < 6; ++drag) {
                int x = 540, y = 620;
                XTestFakeMotionEvent(display, -1, x, y, 0);
                XFlush(display);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                XTestFakeButtonEvent(display, 1, True, 0);
                XFlush(display);
                held.emplace_back(nanoseconds(), 0.0);
                for (int step = 0; step < 150; ++step) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(16));
                    x += step < 75 ? 4 : -4;
                    XTestFakeMotionEvent(display, -1, x, y, 0);
                    XFlush(display);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                XTestFakeButtonEvent(display, 1, False, 0);
                XFlush(display);
                held.back().second = nanoseconds();
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const std::string text = ReadFile(probed.log);
            std::size_t end = 0;
            while (auto fields = EditorBench::Find(
                           text, "drag frame shown at # ns, frame work # ms", offset, &end)) {
                work.push_back(std::stod((*fields)[1]));
                const double at = std::stod((*fields)[0]);
                for (const auto& [press, release] : held) {
                    if (at >= press && at <= release) ++shownWhileHeld;
                }
                offset = end;
            }
            if (!work.empty()) state.SetIterationTime(Percentile(work, 0.5) / 1000.0);
        }
    }
    if (work.empty()) {
        if (probed.error.empty())
            state.SkipWithError("no frame was drawn while the view was dragged");
        return;
    }
    state.counters["frame_work_ms_median"] = Percentile(work, 0.5);
    state.counters["frame_work_ms_p95"] = Percentile(work, 0.95);
    std::printf("RESULT pan_frame_work_ms median=%.1f p95=%.1f (%zu frames) = %.0f frames a second "
                "of frame work (goal 30)\n",
                Percentile(work, 0.5), Percentile(work, 0.95), work.size(),
                1000.0 / Percentile(work, 0.5));
    double heldSeconds = 0.0;
    for (const auto& [press, release] : held) heldSeconds += (release - press) / 1e9;
    state.counters["frames_shown_per_s"] = double(shownWhileHeld) / heldSeconds;
    std::printf("RESULT pan_frames_shown_per_s %.1f (%zu frames on the screen in %.1f s of drags; "
                "goal 20)\n",
                double(shownWhileHeld) / heldSeconds, shownWhileHeld, heldSeconds);
    fs::remove_all(probed.folder);
}
BENCHMARK(BM_PanFrameWork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
