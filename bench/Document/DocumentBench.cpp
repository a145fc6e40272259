// Creating, linking and disposing projects of many items, on Filament's no-op backend.
//
// Each iteration builds a project of N items in one layer (a third model items with scene
// nodes, a third geometry items, a third points of interest linked to a geometry) and disposes
// it. The create and dispose phases are timed separately and reported per item.

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Tarn::Studio::IntegrationUI;

namespace {

Tarn::Context& EngineContext() {
    static auto* context = new Tarn::Context(nullptr, Tarn::Context::BACKEND_NOOP);
    return *context;
}

Project* BuildProject(std::int64_t count) {
    auto* project = new Project();
    project->context = &EngineContext();
    auto* root = Project::CreateItem<StageGroup>(project, "root");
    project->root = root;
    auto* stage = Project::CreateItem<Stage>(project, "stage");
    stage->stageGroup = root;
    root->children.push_back(stage);
    auto* layer = Project::CreateItem<Layer>(project, "layer");
    layer->stage = stage;
    stage->layers.push_back(layer);
    layer->items.reserve(static_cast<std::size_t>(count));

    GeometryItem* geometry = nullptr;
    for (std::int64_t i = 0; i < count; ++i) {
        Item* item = nullptr;
        switch (i % 3) {
        case 0: item = Project::CreateItem<ModelItem>(project); break;
        case 1: item = geometry = Project::CreateItem<GeometryItem>(project); break;
        default: {
            auto* poi = Project::CreateItem<POIItem>(project);
            poi->SetGeometry(geometry);
            item = poi;
            break;
        }
        }
        item->SetParent(layer);
        layer->items.push_back(item);
    }
    return project;
}

void BM_CreateLinkDispose(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    double createSeconds = 0.0;
    double disposeSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Project* project = BuildProject(count);
        const auto built = std::chrono::steady_clock::now();
        Project::Dispose(project);
        const auto end = std::chrono::steady_clock::now();
        createSeconds += std::chrono::duration<double>(built - start).count();
        disposeSeconds += std::chrono::duration<double>(end - built).count();
        state.PauseTiming();
        ReferenceRegistry::Instance().Clear(); // as a project replacement does
        state.ResumeTiming();
    }
    const double items = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.counters["create_ns_per_item"] = createSeconds * 1e9 / items;
    state.counters["dispose_ns_per_item"] = disposeSeconds * 1e9 / items;
    state.SetItemsProcessed(static_cast<std::int64_t>(items));
}

BENCHMARK(BM_CreateLinkDispose)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateLinkDispose)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
