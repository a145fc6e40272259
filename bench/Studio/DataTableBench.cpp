// CPU time of one frame of the POI data table over 100,000 POIs (ten layers of 10,000 on one
// stage), all eight columns, in the table's first order (by id), in a window of 1,000 pixels:
// only the rows in view are drawn (list clipper). The second case edits one POI before every
// frame, so each frame also puts the edited row back in its place (the project's log of changed
// objects names it: a binary search over the rows, no pass comparing them all). Goal for both:
// under 2 ms per frame on one core (run it under `taskset -c N`).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Editable/DataTableContext.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "BenchImGui.h"

namespace {

using namespace Tarn::Studio::IntegrationUI;

constexpr int kLayers = 10;
constexpr int kItems = 10000;

struct BigProject {
    Project* project = new Project();
    BigProject() {
        project->root = Project::CreateItem<StageGroup>(project, "root");
        Stage* stage = Project::CreateItem<Stage>(project, "Stage");
        stage->stageGroup = project->root;
        project->root->children.push_back(stage);
        project->stages.push_back(stage);
        for (int l = 0; l < kLayers; ++l) {
            Layer* layer = Project::CreateItem<Layer>(project, "Layer " + std::to_string(l));
            layer->stage = stage;
            stage->layers.push_back(layer);
            for (int i = 0; i < kItems; ++i) {
                POIItem* poi = Project::CreateItem<POIItem>(project, "POI");
                poi->SetParent(layer);
                layer->items.push_back(poi);
                const std::string label = "Room " + std::to_string((i * 7919 + l) % 100003);
                for (std::string& text : poi->textDisplay.texts) text = label;
                poi->textFull = poi->textDisplay;
                poi->category = 100 + i % 50;
                poi->visibility = i % 4;
            }
        }
        DocumentContext::Instance().SetCurrentProject(project);
    }
};

DataTableContext<POIItem> gTable;

void Frame(Project* project) {
    Tarn::Studio::Bench::BenchImGui::Frame("Table###window.table",
                                           [project] { gTable.render(project); });
}

void TableFrame(benchmark::State& state, bool editEachFrame) {
    static BigProject big;
    Tarn::Studio::Bench::BenchImGui imgui(ImVec2(900, 1000));
    gTable.reset();
    gTable.view.compact = 0; // all eight columns
    Frame(big.project);
    Frame(big.project);
    if (gTable.rows.size() != std::size_t(kLayers * kItems)) {
        state.SkipWithError("the table does not list every POI");
    }
    POIItem* edited = gTable.rows.front();
    for (auto _ : state) {
        if (editEachFrame) {
            edited->visibility ^= 1;
            edited->MarkChanged();
        }
        Frame(big.project);
    }
    state.counters["rows"] = double(gTable.rows.size());
}

void BM_POITableFrame(benchmark::State& state) { TableFrame(state, false); }
void BM_POITableFrameRebuilt(benchmark::State& state) { TableFrame(state, true); }

BENCHMARK(BM_POITableFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_POITableFrameRebuilt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
