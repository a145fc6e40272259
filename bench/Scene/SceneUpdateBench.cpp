// The per-frame scene update of one screen (traversal, preparation, refill of the Filament
// scene and change stamp) over trees of shown nodes with one renderable each, on the no-op
// backend. Reports the time per frame and per node. After the Google benchmarks (or alone, with
// --results-only; --no-results leaves it out) it prints a RESULT line per size (seven rounds of
// runs in one process, the sizes in turn; the goal is 30 ns per node at every size).

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"

#include "../Engine/RunTimes.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <math/mat4.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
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

// One screen over a tree of `count` shown nodes with ten children per node.
struct ShownTree {
    explicit ShownTree(int count) : context(nullptr, Tarn::Context::BACKEND_NOOP) {
        screen = new Tarn::Screen(context, nullptr);
        screen->setViewport(0, 0, 1280, 800);
        screen->getCamera()->setProjection(0, -0.16, 0.16, -0.1, 0.1, 0.1, 1000.0);
        nodes.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto* node = new ShownNode(context);
            node->setParent(i == 0 ? screen->getScene()->getRoot() : nodes[(i - 1) / 10]);
            node->setTransform(filament::math::mat4::translation(
                    filament::math::double3(i % 100, i / 100 % 100, i / 10000)));
            nodes.push_back(node);
        }
        context.commitTransforms();
    }

    // Filament's entity supply (2^17 at once) held a renderable for every node.
    bool complete() const {
        return !nodes.back()->getEntity().isNull() &&
               context.getNodeTable()->getInstance(*nodes.back()) != 0;
    }

    // The scene-graph phase's reset, then the screen's update.
    std::uint32_t frame() {
        screen->getScene()->getRoot()->reset();
        for (Tarn::Node* node : nodes) node->reset();
        screen->update();
        return screen->getChangeStamp();
    }

    Tarn::Context context;
    Tarn::Screen* screen = nullptr;
    std::vector<Tarn::Node*> nodes;
};

void SceneUpdate(benchmark::State& state) {
    const int count = int(state.range(0));
    ShownTree tree(count);
    if (!tree.complete()) {
        state.SkipWithError("Filament has no entity left for every node");
        return;
    }
    std::uint32_t stamp = 0;
    for (auto _ : state) stamp ^= tree.frame();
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

// Seven rounds; in each, a run of frames over every size in turn, each run about as long and
// after a few frames that bring its tree back into the caches. Taken in turn, a change of the
// neighbours' load on this shared machine meets every size alike, so the ratio of the sizes is
// the code's. Prints a RESULT line per size and returns each size's times per node, run by run
// (none for a tree that could not be built).
std::vector<std::vector<double>> printResults(const std::vector<int>& counts) {
    std::vector<std::unique_ptr<ShownTree>> trees;
    std::vector<std::string> names;
    std::vector<RunTimes> times;
    names.reserve(counts.size());
    for (const int count : counts) {
        names.push_back("scene-update-" + std::to_string(count / 1000) + "k");
        trees.push_back(std::make_unique<ShownTree>(count));
        times.emplace_back(names.back().c_str(), "tessary-scene", count);
    }
    std::uint32_t stamp = 0;
    for (int r = 0; r < 7; ++r) {
        for (std::size_t i = 0; i < trees.size(); ++i) {
            if (!trees[i]->complete()) continue;
            ShownTree& tree = *trees[i];
            const auto step = [&] { stamp ^= tree.frame(); };
            const int iterations = std::max(10, 2000000 / counts[i]);
            for (int k = 0; k < (r == 0 ? iterations : 3); ++k) step();
            times[i].run(iterations, step);
        }
    }
    benchmark::DoNotOptimize(stamp);
    std::vector<std::vector<double>> result(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i) {
        if (!trees[i]->complete()) {
            std::printf("INFO\tscene\t%s\tFilament has no entity left for every node\n",
                        names[i].c_str());
            continue;
        }
        times[i].print();
        std::printf("INFO\tscene\t%s\tgoal_ns_per_node=30\n", names[i].c_str());
        for (const double seconds : times[i].seconds())
            result[i].push_back(seconds * 1e9 / counts[i]);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    const RunTimes::Options options = RunTimes::takeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (options.benchmarks) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (options.results) {
        const std::vector<std::vector<double>> perNode = printResults({1000, 10000, 100000});
        const std::vector<double>& small = perNode.front();
        const std::vector<double>& large = perNode.back();
        // The cost per node must not grow with the tree: the ratio of the runs of one round, which
        // ran close together in time, and the median of those ratios.
        if (!small.empty() && small.size() == large.size()) {
            std::vector<double> ratios;
            for (std::size_t r = 0; r < small.size(); ++r) ratios.push_back(large[r] / small[r]);
            std::sort(ratios.begin(), ratios.end());
            std::printf("INFO\tscene\tscene-update\tns_per_node_100k_over_1k=%.2f (median of the "
                        "rounds, %.2f-%.2f; goal: at most 1.2)\n",
                        ratios[ratios.size() / 2], ratios.front(), ratios.back());
        }
    }
    return 0;
}
