// A frame with 10,000 info panels in one screen's scene, every one animating (ping-pong
// appearance) on the context's tweens, on the no-op backend: the screen's update (traversal
// and each panel's update) plus the tween manager's advance. Reports CPU time per frame; a
// second case rebuilds every panel's mesh in the frame (all texts changed).

#include "Tarn/Carto/InfoPanel.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Tween/Tween.h"
#include "Tarn/Tween/TweenManager.h"

#include <math/mat4.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Tarn::Carto::InfoPanel;

struct PanelScene {
    explicit PanelScene(int count) {
        screen = new Tarn::Screen(context, nullptr);
        screen->setViewport(0, 0, 1280, 800);
        screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(
                filament::math::mat4::translation(filament::math::double3(50, 50, 150)));
        InfoPanel::LoadStyles(context);
        panels.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            InfoPanel* panel = InfoPanel::Create(context);
            panel->setType(std::uint8_t(200 + i % 5));
            panel->setText("Room " + std::to_string(i), 0);
            panel->setParent(screen->getScene()->getRoot());
            panel->setTransform(filament::math::mat4::translation(
                    filament::math::double3(i % 100, i / 100, 0)));
            panels.push_back(panel);
        }
        frame(); // the first frame builds every panel
        for (InfoPanel* panel : panels) panel->play("Appearance", Tarn::Tween::MODE_PING_PONG);
        frame();
    }
    void frame() {
        screen->getScene()->getRoot()->reset();
        for (InfoPanel* panel : panels) panel->reset();
        screen->update();
        context.getTweenManager()->update(1.0f / 60.0f);
    }

    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::Screen* screen = nullptr;
    std::vector<InfoPanel*> panels;
};

void AnimatedFrame(benchmark::State& state) {
    PanelScene scene(int(state.range(0)));
    for (auto _ : state) scene.frame();
    state.counters["panels"] = double(scene.panels.size());
}

void RebuildFrame(benchmark::State& state) {
    PanelScene scene(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (std::size_t i = 0; i < scene.panels.size(); ++i) {
            scene.panels[i]->setText("Room " + std::to_string(i + std::size_t(round)), 0);
        }
        scene.frame();
    }
    state.counters["panels"] = double(scene.panels.size());
}

BENCHMARK(AnimatedFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(RebuildFrame)
        ->Arg(10000)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
