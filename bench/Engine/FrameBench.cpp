// The engine frame's own cost: 1,000 frames of one empty window on Filament's no-op backend,
// without nodes (the frame machinery alone) and with one window node showing an empty screen
// (which adds the scene update and Filament's own view rendering). Needs an X server for
// the SDL window (run under xvfb-run). Reports the CPU time per frame; the goal is under 50 us.
// With the flush flag set (the default) every frame also waits for the engine's driver thread,
// which adds wall time but little CPU time; the case without it shows the machinery alone.

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

bool gVideo = false; // SDL's video system, started once for the whole run

void runFrames(benchmark::State& state, bool withNode, bool flush) {
    if (!gVideo) {
        state.SkipWithError("needs an X server (run under xvfb-run)");
        return;
    }
    {
        Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
        Tarn::WindowManager& manager = *context.getWindowManager();
        Tarn::WindowOptions options;
        options.setWidth(640).setHeight(480);
        const int id = manager.createWindow(&options);
        if (withNode) manager.createWindowNode(manager.findWindow(id), nullptr);
        manager.makeCurrent(id);
        Tarn::Application& application = Tarn::Application::Get();
        application.setContext(&context);
        application.setFlush(flush);
        application.frame(0); // the first frame grows the lists the later ones reuse
        for (auto _ : state) application.frame(0);
        state.counters["frames"] = double(context.getFrameClock().frameCount);
        application.setFlush(true);
        application.setContext(nullptr);
    }
}

void BM_FrameEmptyScreen(benchmark::State& state) { runFrames(state, true, true); }
void BM_FrameEmptyScreenNoFlush(benchmark::State& state) { runFrames(state, true, false); }
void BM_FrameNoNodes(benchmark::State& state) { runFrames(state, false, true); }
void BM_FrameNoNodesNoFlush(benchmark::State& state) { runFrames(state, false, false); }

} // namespace

BENCHMARK(BM_FrameEmptyScreen)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEmptyScreenNoFlush)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameNoNodes)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameNoNodesNoFlush)->Iterations(1000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    for (int attempt = 0; attempt < 3 && !gVideo; ++attempt) gVideo = SDL_Init(SDL_INIT_VIDEO) == 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gVideo) SDL_Quit();
    return 0;
}
