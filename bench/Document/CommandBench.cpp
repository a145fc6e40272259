// The document commands at the rate an editor makes them, on Filament's no-op backend.
//
// DragStep: one frame of a drag: the item is moved, an "Item - Translate" is queued and the
// queue flushed inside an open merge session, so that every step folds into the entry of the
// drag's first one. AddRemoveCycle: a new item is added and removed again, each through the
// queue; the history of 32 drops the oldest entries, and with them the removed items, so a long
// session keeps a bounded number of objects.

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTranslate.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

#include <benchmark/benchmark.h>

using namespace Tarn::Studio;
using namespace Tarn::Studio::IntegrationUI;

namespace {

Tarn::Context& EngineContext() {
    static auto* context = new Tarn::Context(nullptr, Tarn::Context::BACKEND_NOOP);
    return *context;
}

struct SmallProject {
    SmallProject() {
        project = new Project();
        project->context = &EngineContext();
        auto* root = Project::CreateItem<StageGroup>(project, "root");
        project->root = root;
        auto* stage = Project::CreateItem<Stage>(project, "stage");
        stage->stageGroup = root;
        root->children.push_back(stage);
        layer = Project::CreateItem<Layer>(project, "layer");
        layer->stage = stage;
        stage->layers.push_back(layer);
    }
    ~SmallProject() { Project::Dispose(project); }

    Project* project;
    Layer* layer;
};

void DragStep(benchmark::State& state) {
    SmallProject document;
    auto* item = Project::CreateItem<ModelItem>(document.project, "dragged");
    CommandManager& manager = CommandManager::Get();
    manager.Push<CommandItemAddOrRemove<0>>(CommandAction::Redo, document.project, document.layer,
                                            item);
    manager.OpenMergeSession();
    manager.Flush();
    const filament::math::float3 offset{0.01f, 0.0f, 0.01f};
    for (auto _ : state) {
        item->translate(filament::math::double3(offset));
        manager.Push<CommandItemTranslate>(CommandAction::Applied, item, offset);
        manager.Flush();
    }
    manager.CloseMergeSession();
    manager.Flush();
    if (manager.History().Size() != 2) state.SkipWithError("the drag did not merge");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DragStep);

void AddRemoveCycle(benchmark::State& state) {
    SmallProject document;
    CommandManager& manager = CommandManager::Get();
    for (auto _ : state) {
        auto* item = Project::CreateItem<ModelItem>(document.project);
        manager.Push<CommandItemAddOrRemove<0>>(CommandAction::Redo, document.project,
                                                document.layer, item);
        manager.Flush();
        manager.Push<CommandItemAddOrRemove<1>>(CommandAction::Redo, document.project,
                                                document.layer, item);
        manager.Flush();
    }
    state.counters["live objects"] = static_cast<double>(document.project->changes.ObjectCount());
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(AddRemoveCycle);

} // namespace

BENCHMARK_MAIN();
