// CPU time of one frame of the Hierarchy window over a project of 100,000 items (10 stages of
// 10 layers of 1,000 items), with every branch open (the item lists go through the list
// clipper) and with the layers collapsed. Goal: under 2 ms per frame.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Windows/HierarchyWindow.h"
#include "BenchImGui.h"

namespace {

using namespace Tarn::Studio::IntegrationUI;

constexpr int kStages = 10;
constexpr int kLayers = 10;
constexpr int kItems = 1000;

struct BigProject {
    Project* project = new Project();
    BigProject() {
        project->root = Project::CreateItem<StageGroup>(project, "root");
        for (int s = 0; s < kStages; ++s) {
            Stage* stage = Project::CreateItem<Stage>(project, "Stage " + std::to_string(s));
            stage->stageGroup = project->root;
            project->root->children.push_back(stage);
            project->stages.push_back(stage);
            for (int l = 0; l < kLayers; ++l) {
                Layer* layer = Project::CreateItem<Layer>(project, "Layer " + std::to_string(l));
                layer->stage = stage;
                stage->layers.push_back(layer);
                for (int i = 0; i < kItems; ++i) {
                    ModelItem* item =
                            Project::CreateItem<ModelItem>(project, "Item " + std::to_string(i));
                    item->SetParent(layer);
                    layer->items.push_back(item);
                }
            }
        }
        GlobalContext::Instance().SetEditorState(project);
    }
};

void Frame() {
    Tarn::Studio::Bench::BenchImGui::Frame("Hierarchy###window.stage", RenderHierarchyWindow);
}

void HierarchyFrame(benchmark::State& state, bool open) {
    static BigProject big;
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
    state.counters["items"] = kStages * kLayers * kItems;
}

void BM_HierarchyAllOpen(benchmark::State& state) { HierarchyFrame(state, true); }
void BM_HierarchyCollapsed(benchmark::State& state) { HierarchyFrame(state, false); }

BENCHMARK(BM_HierarchyAllOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyCollapsed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
