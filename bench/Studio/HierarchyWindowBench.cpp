// CPU time of one frame of the Hierarchy window over a project of 100,000 items (10 stages of
// 10 layers of 1,000 items), with every branch open (the item lists go through the list
// clipper) and with the layers collapsed; and over 1,000,000 items in 1,000 stages of 10 layers
// of 100 items, the same two ways. Goal: under 2 ms per frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"
#include "BenchImGui.h"

namespace {

using namespace Tarn::Studio::IntegrationUI;

struct BigProject {
    Project* project = new Project();
    int items = 0;
    BigProject(int stages, int layers, int itemsPerLayer) : items(stages * layers * itemsPerLayer) {
        project->root = Project::CreateItem<StageGroup>(project, "root");
        for (int s = 0; s < stages; ++s) {
            Stage* stage = Project::CreateItem<Stage>(project, "Stage " + std::to_string(s));
            stage->stageGroup = project->root;
            project->root->children.push_back(stage);
            project->stages.push_back(stage);
            for (int l = 0; l < layers; ++l) {
                Layer* layer = Project::CreateItem<Layer>(project, "Layer " + std::to_string(l));
                layer->stage = stage;
                stage->layers.push_back(layer);
                for (int i = 0; i < itemsPerLayer; ++i) {
                    ModelItem* item =
                            Project::CreateItem<ModelItem>(project, "Item " + std::to_string(i));
                    item->SetParent(layer);
                    layer->items.push_back(item);
                }
            }
        }
    }
};

/// The two projects, built once each.
BigProject& Project100k() {
    static BigProject big(10, 10, 1000);
    return big;
}
BigProject& Project1m() {
    static BigProject big(1000, 10, 100);
    return big;
}

void Frame() {
    Tarn::Studio::Bench::BenchImGui::Frame("Hierarchy###window.stage", RenderHierarchyWindow);
}

void HierarchyFrame(benchmark::State& state, BigProject& big, bool open) {
    DocumentContext::Instance().SetCurrentProject(big.project);
    Tarn::Studio::Bench::BenchImGui imgui(ImVec2(400, 1000));
    // Every stage and layer row opens (or stays closed) through the selection's reveal request.
    Selection& selection = big.project->selection;
    for (Stage* stage : big.project->stages) {
        stage->state = open ? (stage->state | 0x40000000u) : (stage->state & ~0x40000000u);
        for (Layer* layer : stage->layers) {
            layer->state = open ? (layer->state | 0x40000000u) : (layer->state & ~0x40000000u);
        }
    }
    selection.stageChanged = selection.layerChanged = true;
    Frame();
    selection.stageChanged = selection.layerChanged = false;
    Frame();
    for (auto _ : state) Frame();
    state.counters["items"] = big.items;
    state.counters["stages"] = double(big.project->stages.size());
}

void BM_HierarchyAllOpen(benchmark::State& state) { HierarchyFrame(state, Project100k(), true); }
void BM_HierarchyCollapsed(benchmark::State& state) { HierarchyFrame(state, Project100k(), false); }
void BM_HierarchyThousandStagesAllOpen(benchmark::State& state) {
    HierarchyFrame(state, Project1m(), true);
}
void BM_HierarchyThousandStagesCollapsed(benchmark::State& state) {
    HierarchyFrame(state, Project1m(), false);
}

BENCHMARK(BM_HierarchyAllOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyCollapsed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyThousandStagesAllOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyThousandStagesCollapsed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
