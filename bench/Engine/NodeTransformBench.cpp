// World-transform updates of a large node tree: a complete 5-ary tree of 50,000 or 100,000 nodes
// (depth 7 or 8, root at depth 0), far from the world origin. Each case reports the time per
// node. The second argument says what the nodes are: 0, group nodes that hang nothing on their
// entity (no Filament transform); 1, nodes that all host content (each one a Filament transform
// to update, as figures and models are).
//
// After the Google benchmarks (or alone, with --results-only; --no-results leaves it out) it prints
// the RESULT lines of the scene's goals, each beside Filament's own share of the same step on the
// same transforms, in turn in one process: a commit of every host ("filament-transforms": each
// host's float matrix handed over by its cached instance in one transaction, and the commit) and a
// far camera move (the anchors handed over in one transaction, and the commit).

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/NodeTable.h"

#include "RunTimes.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <math/vec3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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
std::unique_ptr<Tree> gTree;

Tree& tree(int count, bool hosting) {
    if (!gTree || int(gTree->nodes.size()) != count || gTree->hosting != hosting) {
        gTree.reset();
        gTree = std::make_unique<Tree>(count, hosting);
    }
    return *gTree;
}

Tree* tree(benchmark::State& state) {
    const bool hosting = state.range(1) != 0;
    Tree& t = tree(int(state.range(0)), hosting);
    state.SetLabel(hosting ? "hosting content" : "group nodes");
    if (!t.complete()) {
        state.SkipWithError("Filament has no entity left for every node");
        return nullptr;
    }
    return &t;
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

// The RESULT runs: ours and Filament's share in turn, seven runs each after a warm-up.
constexpr int kRuns = 7;

// A commit of every host: ours moves the root and commits; Filament's share is the handing over
// of every host's float matrix (by its cached instance, in one transaction) and the commit.
void compareCommit(int count) {
    Tree& t = tree(count, true);
    if (!t.complete()) {
        std::printf("INFO\tscene\tcommit-hosts\tFilament has no entity left for every node\n");
        return;
    }
    filament::TransformManager& tm = *t.context.getTransformManager();
    std::vector<filament::TransformManager::Instance> instances;
    std::vector<filament::math::mat4f> placements;
    for (const Tarn::Node* node : t.nodes) {
        const auto ti = tm.getInstance(node->getEntity());
        instances.push_back(ti);
        placements.push_back(tm.getTransform(ti));
    }
    char name[64];
    std::snprintf(name, sizeof(name), "commit-hosts-%dk", count / 1000);
    RunTimes ours(name, "tessary-node-table", count);
    RunTimes filament(name, "filament-transforms", count);
    double x = 1234567.891;
    const auto oursStep = [&] {
        x += 0.001;
        t.nodes[0]->setTransform(mat4::translation(double3{x, 0.1, -7654321.123}));
        t.context.commitTransforms();
    };
    float dx = 0.0f;
    const auto filamentStep = [&] {
        dx = dx == 0.0f ? 0.001f : 0.0f;
        tm.openLocalTransformTransaction();
        for (std::size_t i = 0; i < instances.size(); ++i) {
            filament::math::mat4f m = placements[i];
            m[3].x += dx;
            tm.setTransform(instances[i], m);
        }
        tm.commitLocalTransformTransaction();
    };
    const int iterations = count >= 100000 ? 20 : 40;
    oursStep();
    filamentStep();
    for (int r = 0; r < kRuns; ++r) {
        ours.run(iterations, oursStep);
        filament.run(iterations, filamentStep);
    }
    oursStep(); // the transforms as the table has them
    ours.print();
    filament.print();
    std::printf("INFO\tscene\t%s\tgoal_ns_per_node=25\tours_minus_filament_ns_per_node=%.2f\t"
                "ours_over_filament=%.2f (goal: at most 2)\tin processor time %.2f\n",
                name, ours.nanosecondsPerNode() - filament.nanosecondsPerNode(),
                ours.median() / filament.median(), ours.cpuMedian() / filament.cpuMedian());
}

// A far camera move at 100,000 hosts: ours moves the world origin and commits; Filament's share
// is the handing over of the anchors (in one transaction) and the commit, which recomputes every
// host below them.
void compareFarMove() {
    constexpr int count = 100000;
    Tree& t = tree(count, true);
    if (!t.complete()) {
        std::printf("INFO\tscene\tfar-move-hosts\tFilament has no entity left for every node\n");
        return;
    }
    filament::TransformManager& tm = *t.context.getTransformManager();
    const Tarn::NodeTable& table = *t.context.getNodeTable();
    std::vector<filament::TransformManager::Instance> anchors;
    for (const Tarn::Node* node : t.nodes) {
        const auto ai = tm.getInstance(table.getAnchorEntity(table.getInstance(*node)));
        if (ai && std::find(anchors.begin(), anchors.end(), ai) == anchors.end()) {
            anchors.push_back(ai);
        }
    }
    std::printf("INFO\tscene\tfar-move-hosts-100k\tanchors=%zu\n", anchors.size());
    RunTimes ours("far-move-hosts-100k", "tessary-node-table", count);
    RunTimes filament("far-move-hosts-100k", "filament-transforms", count);
    double x = t.context.getWorldOrigin().x;
    const auto oursStep = [&] {
        x += 5000.0;
        t.context.setWorldOrigin({x, 0.0, -7654321.0});
        t.context.commitTransforms();
    };
    float shift = 5000.0f;
    const auto filamentStep = [&] {
        shift = -shift; // back and forth, so that the anchors stay near where they are
        tm.openLocalTransformTransaction();
        for (const auto ai : anchors) {
            filament::math::mat4f m = tm.getTransform(ai);
            m[3].x += shift;
            tm.setTransform(ai, m);
        }
        tm.commitLocalTransformTransaction();
    };
    oursStep();
    filamentStep();
    for (int r = 0; r < kRuns; ++r) {
        ours.run(20, oursStep);
        filament.run(20, filamentStep);
    }
    oursStep(); // the anchors where the table has them
    ours.print();
    filament.print();
    std::printf("INFO\tscene\tfar-move-hosts-100k\tgoal_ms=0.5\n");
}

} // namespace

int main(int argc, char** argv) {
    const RunTimes::Options options = RunTimes::takeOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (options.benchmarks) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (options.results) {
        compareCommit(50000);
        compareCommit(100000);
        compareFarMove();
    }
    gTree.reset();
    return 0;
}
