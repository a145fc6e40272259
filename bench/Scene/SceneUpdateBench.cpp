// The per-frame scene update of one screen (traversal, preparation, refill of the Filament
// scene and change stamp) over trees of shown nodes with one renderable each, on the no-op
// backend. Reports the time per frame and per node.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <vector>

namespace {

// A node that shows one (empty) renderable on its own entity, as engine nodes with a single
// renderable do: Filament's entity supply (2^17 at once) holds 100,000 such nodes.
class ShownNode : public Tarn::Node {
public:
    explicit ShownNode(Tarn::Context& context) : Node(context) {
        attachTransform(); // the renderable hangs on the node entity
        filament::RenderableManager::Builder(0)
                .boundingBox({{0, 0, 0}, {1, 1, 1}})
                .build(*context.getEngine(), *this);
    }
    const utils::Entity* getContent() const override { return this; }
    std::size_t getContentCount() const override { return 1; }
};

// With repetitions, the best run besides the mean and median: on a shared machine the other
// runs measure the neighbours' load as much as the code.
double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void SceneUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 1280, 800);
    screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 1000.0);

    // A tree with ten children per node.
    std::vector<Tarn::Node*> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* node = new ShownNode(context);
        node->setParent(i == 0 ? screen->getScene()->getRoot() : nodes[(i - 1) / 10]);
        node->setTransform(filament::math::mat4::translation(
                filament::math::double3(i % 100, i / 100 % 100, i / 10000)));
        nodes.push_back(node);
    }
    context.commitTransforms();

    if (nodes.back()->getEntity().isNull() ||
        context.getNodeTable()->getInstance(*nodes.back()) == 0) {
        state.SkipWithError("Filament has no entity left for every node");
        return;
    }
    std::uint32_t stamp = 0;
    for (auto _ : state) {
        // The scene-graph phase's reset, then the screen's update.
        screen->getScene()->getRoot()->reset();
        for (Tarn::Node* node : nodes) node->reset();
        screen->update();
        stamp ^= screen->getChangeStamp();
    }
    benchmark::DoNotOptimize(stamp);
    state.counters["nodes"] = count;
    state.counters["ns_per_node"] =
            benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

BENCHMARK(SceneUpdate)
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);

} // namespace

BENCHMARK_MAIN();
