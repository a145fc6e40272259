// The per-frame walk of a Potree cloud over an in-memory hierarchy of 1,000,000 nodes (a full
// octree to level 6 and level-7 children under the first level-6 nodes), every node loaded with
// one point, on Filament's no-op backend: frustum and clip tests, the point budget, keep-alive
// counting, the visible-node texture and the renderable. Reports the main thread's CPU time per
// frame (the "CPU" column) beside the wall time.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/PointCloud/PointCloudImplPotree.h"
#include "Tarn/PointCloud/PotreeOctree.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <math/mat3.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

namespace {

using namespace filament::math;
constexpr std::size_t kNodes = 1000000;

std::unique_ptr<Tarn::PotreeOctree> MakeOctree() {
    auto octree = std::make_unique<Tarn::PotreeOctree>();
    octree->boundingBoxMin = {0, 0, 0};
    octree->boundingBoxMax = {1024, 1024, 1024};
    octree->spacing = 8.0;
    octree->depth = 8;
    Tarn::PotreeNode* root = octree->createNode();
    root->name =
            std::string("r"); // a literal assigned here draws a false GCC 12 -Wrestrict warning
    root->boxMax = octree->boundingBoxMax;
    octree->root = root;
    std::deque<Tarn::PotreeNode*> open{root};
    while (octree->nodes.size() < kNodes && !open.empty()) {
        Tarn::PotreeNode* parent = open.front();
        open.pop_front();
        for (int i = 0; i < 8 && octree->nodes.size() < kNodes; ++i) {
            Tarn::PotreeNode* child = octree->createNode();
            child->parent = parent;
            child->childIndex = i;
            child->level = parent->level + 1;
            for (int a = 0; a < 3; ++a) {
                const double half = (parent->boxMax[a] - parent->boxMin[a]) * 0.5;
                const bool upper = i & (1 << (2 - a));
                child->boxMin[a] = parent->boxMin[a] + (upper ? half : 0.0);
                child->boxMax[a] = child->boxMin[a] + half;
            }
            parent->children[std::size_t(i)] = child;
            open.push_back(child);
        }
    }
    for (auto& node : octree->nodes) {
        node->nodeType = 0;
        node->numPoints = 1;
        node->loaded = true;
    }
    return octree;
}

void BM_PotreeWalk(benchmark::State& state) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    auto* screen = new Tarn::Screen(context, nullptr);
    screen->setViewport(0, 0, 1920, 1080);
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.056, 0.056, 0.1, 10000.0);
    screen->getCamera()->setModelMatrix(mat4(mat3(1.0), double3(512, 512, 1400)));
    Tarn::SceneVisitor visitor(context);
    auto* cloud = new Tarn::PointCloud(context);
    auto* impl = new Tarn::PointCloudImplPotree(*cloud);
    cloud->setImpl(impl);
    cloud->parameters.clipRangeY = float2(-1e6f, 1e6f);
    if (!impl->loadOctree(MakeOctree())) {
        state.SkipWithError("the octree was not taken");
        return;
    }
    context.commitTransforms();
    visitor.begin(*screen);
    std::size_t visible = 0;
    for (auto _ : state) {
        cloud->update(0.016f, visitor);
        visible = impl->visibleNodes().size();
    }
    state.counters["nodes"] = double(impl->octree()->nodes.size());
    state.counters["visible"] = double(visible);
    std::printf("INFO potree walk over %zu nodes, %zu visible per frame\n",
                impl->octree()->nodes.size(), visible);
    context.destroy(cloud);
}
BENCHMARK(BM_PotreeWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
