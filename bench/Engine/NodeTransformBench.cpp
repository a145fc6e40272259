// World-transform updates of a large node tree: a complete 5-ary tree of 50,000 or 100,000 nodes
// (depth 7 or 8, root at depth 0), far from the world origin. Each case reports the time per
// node. The second argument says what the nodes are: 0, group nodes that hang nothing on their
// entity (no Filament transform); 1, nodes that all host content (each one a Filament transform
// to update, as figures and models are).

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::mat4;

constexpr int kBranching = 5;

struct Tree {
    Tree(int count, bool hosting)
        : context(nullptr, Tarn::Context::BACKEND_NOOP), hosting(hosting) {
        nodes.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto* node = new Tarn::Node(context);
            if (hosting) node->attachTransform();
            if (i > 0) {
                node->setParent(nodes[(i - 1) / kBranching]);
                node->setTransform(
                        mat4::translation(double3{0.5 * (i % kBranching), 0.25, -0.125}) *
                        mat4::rotation(0.01 * (i % 7), double3{0.0, 1.0, 0.0}));
            }
            nodes.push_back(node);
        }
        context.setWorldOrigin({1234567.0, 0.0, -7654321.0});
        context.commitTransforms();
    }

    // Every node has its row, and its entity when it hosts content (Filament's entity supply is
    // bounded).
    bool complete() const {
        const Tarn::Node* last = nodes.back();
        return (!hosting || !last->getEntity().isNull()) &&
               context.getNodeTable()->getInstance(*last) != 0;
    }

    Tarn::Context context;
    bool hosting;
    std::vector<Tarn::Node*> nodes;
};

// Built once per size (making the nodes is not what is measured); one tree at a time, since the
// entities of all nodes come from one process-wide supply.
Tree* tree(benchmark::State& state) {
    static std::unique_ptr<Tree> instance;
    const int count = int(state.range(0));
    const bool hosting = state.range(1) != 0;
    if (!instance || int(instance->nodes.size()) != count || instance->hosting != hosting) {
        instance.reset();
        instance = std::make_unique<Tree>(count, hosting);
    }
    state.SetLabel(hosting ? "hosting content" : "group nodes");
    if (!instance->complete()) {
        state.SkipWithError("Filament has no entity left for every node");
        return nullptr;
    }
    return instance.get();
}

// With repetitions, the best run besides the mean and median: on a shared machine the other
// runs measure the neighbours' load as much as the code.
double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void report(benchmark::State& state, std::int64_t nodesPerIteration) {
    state.SetItemsProcessed(state.iterations() * nodesPerIteration);
    state.counters["time_per_node"] = benchmark::Counter(
            double(nodesPerIteration),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Moving the root recomputes every world transform and hands every node to Filament.
void BM_CommitWholeTree(benchmark::State& state) {
    Tree* tp = tree(state);
    if (!tp) return;
    Tree& t = *tp;
    const int count = int(t.nodes.size());
    double x = 1234567.891;
    for (auto _ : state) {
        x += 0.001;
        t.nodes[0]->setTransform(mat4::translation(double3{x, 0.1, -7654321.123}));
        t.context.commitTransforms();
    }
    report(state, count);
}
BENCHMARK(BM_CommitWholeTree)
        ->ArgsProduct({{50000, 100000}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);

// A far camera move: the world origin follows the camera, every node stays where it is. Only
// the nodes with a Filament transform need handing to Filament again.
void BM_FarCameraMove(benchmark::State& state) {
    Tree* tp = tree(state);
    if (!tp) return;
    Tree& t = *tp;
    double x = 1234567.0;
    for (auto _ : state) {
        x += 5000.0;
        t.context.setWorldOrigin({x, 0.0, -7654321.0});
        t.context.commitTransforms();
    }
    report(state, std::int64_t(t.nodes.size()));
}
BENCHMARK(BM_FarCameraMove)
        ->ArgsProduct({{100000}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);

// The same move as the engine frame makes it: every node reset, then the move committed.
// BM_StillFrame is that frame without the move. The frames "in one transaction" are the frame
// as it was, inside a Filament transaction opened for the whole frame, whose commit (Filament
// recomputing the world transforms of every transform it holds) came with every frame: kept
// for comparison in the same run.
void frame(benchmark::State& state, bool move, bool outerTransaction) {
    Tree* tp = tree(state);
    if (!tp) return;
    Tree& t = *tp;
    filament::TransformManager& tm = *t.context.getTransformManager();
    double x = 1234567.0;
    for (auto _ : state) {
        x += 5000.0;
        t.context.resetNodes();
        if (outerTransaction) tm.openLocalTransformTransaction();
        if (move) t.context.setWorldOrigin({x, 0.0, -7654321.0});
        t.context.commitTransforms();
        if (outerTransaction) tm.commitLocalTransformTransaction();
    }
    report(state, std::int64_t(t.nodes.size()));
}
void BM_FarCameraMoveFrame(benchmark::State& state) { frame(state, true, false); }
void BM_StillFrame(benchmark::State& state) { frame(state, false, false); }
void BM_FarCameraMoveFrameInOneTransaction(benchmark::State& state) { frame(state, true, true); }
void BM_StillFrameInOneTransaction(benchmark::State& state) { frame(state, false, true); }
BENCHMARK(BM_FarCameraMoveFrame)
        ->ArgsProduct({{100000}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);
BENCHMARK(BM_StillFrame)
        ->ArgsProduct({{100000}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);
BENCHMARK(BM_FarCameraMoveFrameInOneTransaction)
        ->ArgsProduct({{100000}, {1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);
BENCHMARK(BM_StillFrameInOneTransaction)
        ->ArgsProduct({{100000}, {1}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);

// The double-precision part alone: every row recomputed, nothing handed to Filament.
void BM_UpdateTableOnly(benchmark::State& state) {
    Tree* tp = tree(state);
    if (!tp) return;
    Tree& t = *tp;
    Tarn::NodeTable& table = *t.context.getNodeTable();
    for (auto _ : state) {
        table.markAllDirty();
        benchmark::DoNotOptimize(table.updateWorldTransforms(nullptr, t.context.getWorldOrigin()));
    }
    report(state, std::int64_t(table.size() - 1));
}
BENCHMARK(BM_UpdateTableOnly)
        ->ArgsProduct({{50000, 100000}, {0}})
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("best", best);

// A frame in which one leaf in a hundred moved: only those rows are recomputed.
void BM_CommitScatteredLeaves(benchmark::State& state) {
    Tree* tp = tree(state);
    if (!tp) return;
    Tree& t = *tp;
    const int count = int(t.nodes.size());
    const int firstLeaf = (count - 2) / kBranching + 1; // node i has children from 5i + 1 on
    double offset = 0.0;
    std::int64_t moved = 0;
    for (auto _ : state) {
        offset += 0.001;
        moved = 0;
        for (int i = firstLeaf; i < count; i += 100) {
            t.nodes[i]->setTransform(mat4::translation(double3{offset, 0.0, 0.0}));
            ++moved;
        }
        t.context.commitTransforms();
    }
    report(state, moved);
}
BENCHMARK(BM_CommitScatteredLeaves)
        ->ArgsProduct({{50000, 100000}, {0, 1}})
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("best", best);

} // namespace

BENCHMARK_MAIN();
