// The per-frame update of a large project when nothing changed, on Filament's no-op backend.
//
// The project holds 1,000 stages of 10 layers with 100 items each (1,000,000 items: geometry
// items, points of interest, graph nodes and edges, and 10% model items, each showing one of
// 100 assets). Every benchmark iteration is one frame of the project's update: the
// stage-group tree, the flat lists, the assets and the asset dictionary. Reported per frame;
// "items/s" counts the items the frame covers.
//
// A second case marks one geometry item per frame as changed, a third one model item, to show
// the cost of a frame that has something to do.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

using namespace Tarn::Studio::IntegrationUI;

namespace {

constexpr int kStages = 1000;
constexpr int kLayersPerStage = 10;
constexpr int kItemsPerLayer = 100;
constexpr int kAssets = 100;

Tarn::Context& EngineContext() {
    static auto* context = new Tarn::Context(nullptr, Tarn::Context::BACKEND_NOOP);
    return *context;
}

template <class T> T* AddItem(Project* project, Layer* layer) {
    T* item = Project::CreateItem<T>(project);
    item->SetParent(layer);
    layer->items.push_back(item);
    return item;
}

struct BigProject {
    BigProject() {
        project = new Project();
        project->context = &EngineContext();
        for (int a = 0; a < kAssets; ++a) {
            Asset* asset = Project::CreateItem<Asset>(project, "model.glb");
            project->assets.push_back(asset);
        }
        StageGroup* root = Project::CreateItem<StageGroup>(project, "root");
        project->root = root;
        for (int s = 0; s < kStages; ++s) {
            Stage* stage = Project::CreateItem<Stage>(project, "stage");
            stage->stageGroup = root;
            root->children.push_back(stage);
            for (int l = 0; l < kLayersPerStage; ++l) {
                Layer* layer = Project::CreateItem<Layer>(project, "layer");
                layer->stage = stage;
                stage->layers.push_back(layer);
                layer->items.reserve(kItemsPerLayer);
                GraphNodeItem* previous = nullptr;
                for (int i = 0; i < kItemsPerLayer; ++i) {
                    switch (i % 10) {
                    case 0:
                    case 1:
                    case 2:
                    case 3:
                    case 4: geometries.push_back(AddItem<GeometryItem>(project, layer)); break;
                    case 5:
                    case 7: AddItem<POIItem>(project, layer); break;
                    case 6: {
                        auto* model = AddItem<ModelItem>(project, layer);
                        model->assetReference.Set(project->assets[models.size() % kAssets]);
                        models.push_back(model);
                        break;
                    }
                    case 8: previous = AddItem<GraphNodeItem>(project, layer); break;
                    default: {
                        auto* edge = AddItem<GraphEdgeItem>(project, layer);
                        edge->from = edge->to = previous;
                        break;
                    }
                    }
                    items.push_back(layer->items.back());
                }
                layer->pending |= 0x10;
            }
            stage->pending |= 0x100;
        }
        root->pending |= 0x10;
        project->pending |= 0x50;
        project->update(); // the first frame consumes every pending bit
        project->update();
    }
    ~BigProject() { Project::Dispose(project); }

    Project* project = nullptr;
    std::vector<Item*> items;
    std::vector<GeometryItem*> geometries;
    std::vector<ModelItem*> models;
};

BigProject& Shared() {
    static auto* big = new BigProject(); // built once for both cases
    return *big;
}

void BM_ProjectUpdateNothingChanged(benchmark::State& state) {
    BigProject& big = Shared();
    for (auto _ : state) {
        big.project->update();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(big.items.size()));
    state.counters["items"] = static_cast<double>(big.items.size());
}
BENCHMARK(BM_ProjectUpdateNothingChanged)->Unit(benchmark::kMillisecond);

// Each frame one item of the list (a different one each time) asks for its update.
template <class T>
void ChangeOneItemPerFrame(benchmark::State& state, const std::vector<T*>& list) {
    BigProject& big = Shared();
    std::size_t next = 0;
    for (auto _ : state) {
        Item* item = list[next];
        next = (next + 7919) % list.size();
        item->pending |= 0x10;
        big.project->update();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(big.items.size()));
    state.counters["changed kind"] = static_cast<double>(list.size());
}

void BM_ProjectUpdateOneItemChanged(benchmark::State& state) {
    ChangeOneItemPerFrame(state, Shared().geometries);
}
BENCHMARK(BM_ProjectUpdateOneItemChanged)->Unit(benchmark::kMillisecond);

void BM_ProjectUpdateOneModelItemChanged(benchmark::State& state) {
    ChangeOneItemPerFrame(state, Shared().models);
}
BENCHMARK(BM_ProjectUpdateOneModelItemChanged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
