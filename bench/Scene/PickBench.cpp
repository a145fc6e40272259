// Picking on one screen among 100,000 pickable nodes spread over a grid in front of the camera,
// on the no-op backend: the screen's input step (the walk, the ranking and hover picking) and
// a tap resolved against the same walk. Reports the time per pointer event.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <math/mat4.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace filament::math;

namespace {

// A small box that the default ray test hits.
class BoxNode : public Tarn::Node {
public:
    explicit BoxNode(Tarn::Context& context) : Node(context) {
        addFlags(FLAG_PICKABLE | FLAG_TAKES_DRAG);
    }
    Tarn::Box getLocalBounds() const override { return {double3(0.0), double3(0.4)}; }
};

struct PickScene {
    explicit PickScene(int count) {
        context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        screen = new Tarn::Screen(*context, nullptr);
        screen->setViewport(0, 0, 1280, 800);
        screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 5000.0);
        screen->getCamera()->setModelMatrix(mat4::translation(double3(0, 0, 400)));
        Tarn::PickHandler& handler = screen->getPickHandler();
        handler.flags |= 7;
        handler.gestureTypes.insert(Tarn::Gesture::TAP);
        const int side = 317; // 317 x 317 > 100,000
        for (int i = 0; i < count; ++i) {
            auto* node = new BoxNode(*context);
            node->setParent(screen->getScene()->getRoot());
            node->setTransform(
                    mat4::translation(double3(i % side - side / 2, i / side - side / 2, -(i % 7))));
        }
        context->commitTransforms();
    }
    std::unique_ptr<Tarn::Context> context;
    Tarn::Screen* screen = nullptr;
};

void BM_PickPointerEvent(benchmark::State& state) {
    PickScene scene(static_cast<int>(state.range(0)));
    Tarn::InputSnapshot snapshot;
    float x = 600.0f;
    for (auto _ : state) {
        snapshot.pointerX = x;
        snapshot.pointerY = 400.0f;
        x = x > 700.0f ? 600.0f : x + 1.0f;
        scene.screen->handleInput(snapshot, 0.016f, 0);
        Tarn::Gesture tap;
        tap.type = Tarn::Gesture::TAP;
        tap.buttons = 1;
        tap.current[0].x = x;
        tap.current[0].y = 400.0f;
        scene.screen->getPickHandler().onGesture(*scene.screen, scene.screen->getGestureHandler(),
                                                 tap);
        benchmark::DoNotOptimize(scene.screen->getPickHandler().getGestureTarget());
    }
    state.counters["candidates"] =
            static_cast<double>(scene.screen->getPickHandler().candidateCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PickPointerEvent)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
