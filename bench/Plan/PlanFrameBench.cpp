// One editor frame of the plan view as the editor runs it, on Filament's no-op backend: the
// command flush and the project's update of the editor frame, then the two plan views' scene
// updates (the plan node's pass: changes taken in, chunks drawn again where needed, the views'
// canvases with the selection and overlays built) and Filament's rendering of both views (its
// culling and command lists; the no-op driver draws nothing). Two views as the editor shows them:
// a 3-D view looking down at 45 degrees and a top view, each 960 x 720 pixels, both framing the
// whole content.
//
// Projects:
// * `features-100k`: the default project with the shared 100,000-polygon GeoJSON file imported
//   into its "Block" layer (made with `python3 gen_geojson.py` of the shared benchmark inputs;
//   TESSARY_GEOJSON_FILE names it);
// * `plain-1m`: 1,000,000 plain items as the project-file benchmark writes them (1,000 stages of
//   10 layers of 100 empty geometry items);
// * `nodes-1m`: 1,000,000 route nodes in 10 Route layers of one stage, every one of them drawn.
//
// Cases per project, each the CPU time of one frame (median of many): the camera still, a pan
// step, a zoom step, and one item edited by a command (a translate, one way then back). The goal
// of each is under 16 ms on one core (run under `taskset -c N`). The first frame of a project
// (everything indexed and drawn) is reported beside them. The 1,000,000-item cases also check that
// every item is in the kept drawing and that no "no entity left" line was logged.
// TARN_PLAN_FRAME_PROJECTS=features-100k,plain-1m,nodes-1m picks projects.
// `tarn_plan_frame_bench --save-project FILE` only writes the features-100k project to FILE (the
// editor's pan measurement of tarn_editor_input_bench opens it).
//
// `tarn_plan_frame_bench --saved` saves each project instead, releases it and opens the file
// through the editor's own loading (OpenProject) with the expansions the editor has (the AR
// expansion gives stages, POIs, models and route nodes their appendices). Reported per project:
// the frame with nothing changed (the command flush, the project's update and the plan views'
// pass; no drawing, as in a frame the idle-frame throttle skips; goal under 0.5 ms at 1,000,000
// items), the project's update alone, and the resident memory the opened and drawn project
// takes above the process before it was opened, per object (goals: 3 KB per small polygon, 1 KB
// per route node). With TARN_PLAN_FRAME_BACKEND=opengl (under an X server, as
// `xvfb-run -a` gives one) the engine draws through OpenGL instead of its no-op backend, so that
// what the renderer keeps of the drawings (Mesa's software renderer keeps its vertex and index
// buffers in the process) counts as it does in the editor.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <math/mat4.h>
#include <sys/resource.h>

#include "../ResidentMemory.h"
#include "Tarn/Core/BackgroundRelease.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

namespace {

using namespace Tarn;
using namespace Tarn::Studio::IntegrationUI;
using filament::math::double3;
using filament::math::mat4;
using Clock = std::chrono::steady_clock;

constexpr float kWidth = 960.0f, kHeight = 720.0f;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long ResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Passes the log through to the console and counts the lines that tell of Filament running out
/// of entities.
class EntityWatch : public Logger {
public:
    int missing = 0;
    void Write(const char* line) override {
        if (std::string_view(line).find("no entity left") != std::string_view::npos) ++missing;
        WriteToConsole(line);
    }
};

/// The editor's two plan views and its plan node with the editor's policies.
struct Views {
    Context& context;
    Screen* main = nullptr;
    Screen* top = nullptr;
    Plan::Plan* plan = nullptr;
    PlanDelegator* delegator = nullptr;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    double3 centre{0.0};
    double distance = 100.0;

    explicit Views(Context& c) : context(c) {
        main = new Screen(context, nullptr);
        top = main->createShared();
        main->setViewport(0, 0, kWidth, kHeight);
        top->setViewport(kWidth, 0, kWidth, kHeight);
        for (Screen* screen : {main, top}) {
            const double n = 0.1, h = std::tan(M_PI / 8.0) * n;
            screen->getCamera()->setProjection(0, -h, h, -h * kHeight / kWidth,
                                               h * kHeight / kWidth, n, 1e7);
        }
        plan = Plan::Plan::create(context);
        DocumentContext& document = DocumentContext::Instance();
        auto owned = std::make_unique<PlanDelegator>(*plan, document);
        delegator = owned.get();
        plan->setDelegator(std::move(owned));
        plan->setRenderer(std::make_unique<PlanRenderer>(*plan, document));
        plan->setStateHandler(std::make_unique<PlanStateHandler>(*plan, document));
        plan->registerScreen(main);
        plan->registerScreen(top);
        plan->setParent(main->getScene()->getRoot());
        document.Bind(&context, main->getScene(), plan);
        filament::Engine* engine = context.getEngine();
        swapChain = engine->createSwapChain(uint32_t(2 * kWidth), uint32_t(kHeight), 0);
        renderer = context.getRenderer();
        if (renderer == nullptr) {
            renderer = engine->createRenderer();
            context.bindWindow(nullptr, swapChain, renderer, context.getInputQueue(), nullptr);
        }
    }

    /// Both cameras frame the centre at the distance: the 3-D view from 45 degrees up, the top
    /// view from straight above.
    void place() {
        const double d = distance;
        main->getCamera()->setModelMatrix(mat4::lookAt(
                centre + double3(0.0, d * 0.7071, d * 0.7071), centre, double3(0, 1, 0)));
        top->getCamera()->setModelMatrix(
                mat4::lookAt(centre + double3(0.0, d, 0.0), centre, double3(0, 0, -1)));
    }

    /// The editor's part of a frame that draws nothing (one the idle-frame throttle skips).
    void frameWithoutDrawing(Project* project) {
        context.resetNodes();
        Studio::CommandManager::Get().Flush();
        if (project != nullptr) project->update();
        main->update();
    }

    /// One frame as the editor runs its part of it.
    void frame(Project* project) {
        context.resetNodes();
        Studio::CommandManager::Get().Flush();
        if (project != nullptr) project->update();
        main->update();
        if (renderer->beginFrame(swapChain, 0)) {
            main->render();
            renderer->endFrame();
        }
    }
};

/// The median CPU time of one frame over the runs, with `step` run before each frame.
double Frames(Views& views, Project* project, int runs, const std::function<void(int)>& step) {
    std::vector<double> seconds;
    for (int i = -3; i < runs; ++i) {
        step(i);
        const double start = CpuSeconds();
        const auto wall = Clock::now();
        views.frame(project);
        const double cpu = CpuSeconds() - start;
        // getrusage ticks coarsely: the wall clock of a frame below a tick is taken instead.
        const double w = std::chrono::duration<double>(Clock::now() - wall).count();
        if (i >= 0) seconds.push_back(cpu > 0.004 ? cpu : std::min(cpu > 0 ? cpu : w, w));
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void Report(const char* project, const char* what, double seconds) {
    std::printf("INFO\tplan-frame\t%s\t%s\t%.3f ms%s\n", project, what, seconds * 1e3,
                seconds * 1e3 < 16.0 ? "" : "\t(goal 16 ms)");
    std::fflush(stdout);
}

/// The extent of what a project's plan shows: its centre and a distance that frames it.
void Frame(Views& views, const std::vector<Layer*>& layers) {
    double3 lo(1e300), hi(-1e300);
    for (Layer* layer : layers) {
        for (Item* item : layer->items) {
            Plan::Object* object = item->planObject();
            if (object == nullptr) continue;
            object->update();
            const Box box = object->bounds();
            if (!(box.halfExtent.x >= 0.0)) continue;
            lo = min(lo, box.center - box.halfExtent);
            hi = max(hi, box.center + box.halfExtent);
        }
    }
    if (!(lo.x <= hi.x)) lo = hi = double3(0.0);
    views.centre = (lo + hi) * 0.5;
    // The top view sees tan(22.5 degrees) of its distance to either side, less up and down.
    const double across = std::tan(M_PI / 8.0);
    views.distance =
            std::max(10.0, 1.1 * std::max((hi.x - lo.x) / 2.0 / across,
                                          (hi.z - lo.z) / 2.0 / (across * kHeight / kWidth)));
    views.place();
}

/// The four cases over the project; `edited` is moved one way and back.
void RunCases(const char* name, Views& views, Project* project, Plan::Object* edited,
              std::size_t items) {
    const double firstCpu = CpuSeconds();
    views.frame(project);
    Report(name, "first frame (all indexed and drawn)", CpuSeconds() - firstCpu);
    const PlanDrawingCache::Counts counts = views.delegator->drawingCache().counts();
    std::printf("INFO\tplan-frame\t%s\titems %zu\tindexed %zu\tin the kept drawing %zu\t"
                "chunks %zu\tdrawn %zu\tkept renderables %zu\tprimitives %zu\t"
                "peak resident %.0f MB\n",
                name, items, counts.objects, counts.drawnObjects, counts.chunks, counts.drawn,
                counts.renderables, counts.primitives, double(ResidentKilobytes()) / 1024.0);
    const char* runsText = std::getenv("TARN_PLAN_FRAME_RUNS");
    const int runs = runsText != nullptr ? std::max(1, std::atoi(runsText)) : 60;
    Report(name, "still camera", Frames(views, project, runs, [](int) {}));
    const double3 centre = views.centre;
    const double distance = views.distance;
    Report(name, "pan step", Frames(views, project, runs, [&](int i) {
               views.centre = centre + double3(distance * 0.002 * double(i % 2 ? 1 : -1), 0, 0);
               views.place();
           }));
    views.centre = centre;
    Report(name, "zoom step", Frames(views, project, runs, [&](int i) {
               views.distance = distance * (i % 2 ? 1.05 : 1.0 / 1.05);
               views.place();
           }));
    views.distance = distance;
    views.place();
    if (edited != nullptr) {
        Report(name, "one item edited", Frames(views, project, runs, [&](int i) {
                   const double3 offset(distance * 0.001 * double(i % 2 ? 1 : -1), 0, 0);
                   Studio::CommandManager::Get().Push<CommandPlanObjectTranslate>(
                           Studio::CommandAction::Redo, edited, offset);
               }));
    }
    const std::size_t rebuilt = views.delegator->drawingCache().counts().rebuilds - counts.rebuilds;
    std::printf("INFO\tplan-frame\t%s\tchunk drawings made again over the cases %zu\n", name,
                rebuilt);
}

/// Whether the projects are saved and opened again through the editor's loading (--saved).
bool gSaved = false;
/// Whether the engine draws through OpenGL (TARN_PLAN_FRAME_BACKEND=opengl, under an X server)
/// instead of its no-op backend: the renderer's own copies of the drawings then count as well.
bool gOpenGL = false;

/// The median CPU time of the editor's part of a frame that draws nothing, and of the project's
/// update alone.
std::pair<double, double> StillFramesWithoutDrawing(Views& views, Project* project, int runs) {
    std::vector<double> frames, updates;
    for (int i = -3; i < runs; ++i) {
        const auto start = Clock::now();
        views.frameWithoutDrawing(project);
        const auto middle = Clock::now();
        project->update();
        const auto end = Clock::now();
        if (i < 0) continue;
        frames.push_back(std::chrono::duration<double>(middle - start).count());
        updates.push_back(std::chrono::duration<double>(end - middle).count());
    }
    std::sort(frames.begin(), frames.end());
    std::sort(updates.begin(), updates.end());
    return {frames[frames.size() / 2], updates[updates.size() / 2]};
}

/// The program itself: each saved project is opened in a process of its own.
std::string gProgram;

/// Opens the file as the editor opens one and measures it (see the head of the file); run in a
/// process of its own (`--open-saved`), so that the resident memory it takes is its alone.
void OpenSaved(Views& views, const char* name, const char* file, std::int32_t layerType,
               const char* perObject, double goalBytes) {
    DocumentContext& documents = DocumentContext::Instance();
    views.frame(nullptr);
    const long before = TarnBench::ResidentBytes();
    const double openStart = CpuSeconds();
    const bool opened = OpenProject(file);
    BackgroundRelease::Instance().drain();
    Project* project = documents.GetCurrentProject();
    if (!opened || project == nullptr) {
        std::printf("INFO\tplan-frame-saved\t%s\topen failed\n", name);
        return;
    }
    const double openSeconds = CpuSeconds() - openStart;
    std::vector<Layer*> layers;
    std::size_t objects = 0, appendices = 0;
    for (Stage* stage : project->stages) {
        for (Layer* layer : stage->layers) {
            if (layer->layerType != layerType || layer->items.empty()) continue;
            layers.push_back(layer);
            objects += layer->items.size();
            for (Item* item : layer->items) appendices += item->GetAppendices().size();
        }
    }
    if (layers.empty()) {
        std::printf("INFO\tplan-frame-saved\t%s\tno layer of the type opened\n", name);
        return;
    }
    project->selection.currentStage = project->stages.front();
    project->selection.currentLayer = layers.front();
    Frame(views, layers);
    const double firstStart = CpuSeconds();
    views.frame(project);
    const double firstSeconds = CpuSeconds() - firstStart;
    for (int i = 0; i < 3; ++i) views.frame(project);
    // As the editor at rest: the blocks handed to the engine come back once its driver thread
    // has read them (two fences passed: the second was made after the last frame's work).
    for (int passed = 0; passed < 2;) {
        if (views.context.reclaimUploads()) ++passed;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long after = TarnBench::ResidentBytes();
    const char* runsText = std::getenv("TARN_PLAN_FRAME_RUNS");
    const int runs = runsText != nullptr ? std::max(1, std::atoi(runsText)) : 200;
    const auto [frame, update] = StillFramesWithoutDrawing(views, project, runs);
    std::printf("INFO\tplan-frame-saved\t%s\t%zu objects, %zu item appendices\topened in %.1f s, "
                "first frame %.1f s\n",
                name, objects, appendices, openSeconds, firstSeconds);
    std::printf("RESULT\tplan-frame-saved\t%s\tframe with nothing changed %.3f ms (goal 0.5 ms)\t"
                "project update %.3f ms\tresident %.0f MB opened and drawn (%s), %.0f bytes per "
                "%s (goal %.0f)\n",
                name, frame * 1e3, update * 1e3, double(after - before) / 1e6,
                gOpenGL ? "OpenGL" : "no-op renderer", double(after - before) / double(objects),
                perObject, goalBytes);
    std::fflush(stdout);
}

/// The project built in memory saved, then opened and measured in a process of its own.
void RunSaved(const char* name, Project* built, std::int32_t layerType, const char* perObject,
              double goalBytes) {
    built->update();
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       (std::string("tarn_plan_frame_bench-") + name + ".tsproj");
    if (!Saver(built).SaveAs(path)) {
        std::printf("INFO\tplan-frame-saved\t%s\tsave failed\n", name);
        return;
    }
    std::fflush(stdout);
    const std::string command = "'" + gProgram + "' --open-saved " + name + " '" + path.string() +
                                "' " + std::to_string(layerType) + " '" + perObject + "' " +
                                std::to_string(goalBytes);
    if (std::system(command.c_str()) != 0) {
        std::printf("INFO\tplan-frame-saved\t%s\tthe measuring process failed\n", name);
    }
    std::filesystem::remove(path);
}

Project* NewProject() {
    Project* project = CreateDefaultProject();
    Studio::CommandManager::Get().Reset();
    return project;
}

void RunFeatures(Views& views, const char* saveTo) {
    const std::filesystem::path path = TESSARY_GEOJSON_FILE;
    if (!std::filesystem::exists(path)) {
        std::printf("INFO\tplan-frame\tfeatures-100k\tmissing input %s (python3 gen_geojson.py)\n",
                    path.c_str());
        return;
    }
    Project* project = NewProject();
    Stage* stage = project->stages.front();
    Layer* block = nullptr;
    for (Layer* layer : stage->layers) {
        if (layer->GetName() == "Block") block = layer;
    }
    const double start = CpuSeconds();
    GeoJSONImportOptions report;
    if (block == nullptr || !ImportGeoJSONFile(path, {block}, &report)) {
        std::printf("INFO\tplan-frame\tfeatures-100k\timport failed\n");
        return;
    }
    Studio::CommandManager::Get().Flush();
    std::printf("INFO\tplan-frame\tfeatures-100k\timported %zu items in %.1f s\n",
                block->items.size(), CpuSeconds() - start);
    project->selection.currentStage = stage;
    project->selection.currentLayer = block;
    project->update(); // as the editor frame ends: the new items take in their shapes
    if (saveTo != nullptr) {
        const bool saved = Saver(project).SaveAs(std::filesystem::absolute(saveTo));
        std::printf("INFO\tplan-frame\tfeatures-100k\tsaved to %s: %s\n", saveTo,
                    saved ? "yes" : "no");
        return;
    }
    if (gSaved) {
        RunSaved("features-100k", project, kLayerShape, "polygon", 3000);
        return;
    }
    Frame(views, {block});
    Plan::Object* edited =
            block->items.empty() ? nullptr : block->items[block->items.size() / 2]->planObject();
    RunCases("features-100k", views, project, edited, block->items.size());
}

void RunPlain(Views& views) {
    Project* project = NewProject();
    Stage* first = project->stages.front();
    std::vector<Layer*> layers;
    for (int s = 0; s < 1000; ++s) {
        Stage* stage =
                s == 0 ? first : Project::CreateItem<Stage>(project, "Floor " + std::to_string(s));
        if (s > 0) {
            stage->stageGroup = project->root;
            project->root->children.push_back(stage);
            project->stages.push_back(stage);
        }
        for (int l = 0; l < 10; ++l) {
            Layer* layer = Project::CreateItem<Layer>(project, "Layer " + std::to_string(l));
            Layer::ApplyLayerType(layer, kLayerShape);
            layer->stage = stage;
            stage->layers.push_back(layer);
            for (int i = 0; i < 100; ++i) {
                auto* item = Project::CreateItem<GeometryItem>(project);
                item->SetParent(layer);
                layer->items.push_back(item);
            }
            layers.push_back(layer);
        }
    }
    project->selection.currentStage = first;
    project->selection.currentLayer = first->layers.back();
    if (gSaved) {
        RunSaved("plain-1m", project, kLayerShape, "item", 600);
        return;
    }
    views.centre = double3(0.0);
    views.distance = 100.0;
    views.place();
    Plan::Object* edited = layers[layers.size() / 2]->items.front()->planObject();
    RunCases("plain-1m", views, project, edited, layers.size() * 100);
}

void RunNodes(Views& views) {
    Project* project = NewProject();
    Stage* stage = project->stages.front();
    std::vector<Layer*> layers;
    GraphNodeItem* edited = nullptr;
    for (int l = 0; l < 10; ++l) {
        Layer* layer = Project::CreateItem<Layer>(project, "Route " + std::to_string(l));
        Layer::ApplyLayerType(layer, kLayerRoute);
        layer->stage = stage;
        stage->layers.push_back(layer);
        for (int i = 0; i < 100000; ++i) {
            auto* node = Project::CreateItem<GraphNodeItem>(project);
            node->SetParent(layer);
            layer->items.push_back(node);
            const int k = l * 100000 + i;
            node->setPosition(double3(double(k % 1000), 0.0, -double(k / 1000)));
            if (k == 500500) edited = node;
        }
        layers.push_back(layer);
    }
    project->selection.currentStage = stage;
    project->selection.currentLayer = layers.front();
    if (gSaved) {
        RunSaved("nodes-1m", project, kLayerRoute, "route node", 1000);
        return;
    }
    Frame(views, layers);
    RunCases("nodes-1m", views, project, edited != nullptr ? edited->planObject() : nullptr,
             layers.size() * 100000);
}

} // namespace

int main(int argc, char** argv) {
    InitializeProjectFile();
    const char* saveTo =
            argc > 2 && std::string_view(argv[1]) == "--save-project" ? argv[2] : nullptr;
    gProgram = std::filesystem::read_symlink("/proc/self/exe").string();
    gSaved = argc > 1 && std::string_view(argv[1]) == "--saved";
    const bool openSaved = argc > 6 && std::string_view(argv[1]) == "--open-saved";
    if (gSaved || openSaved) InitializeExpansions();
    const char* backend = std::getenv("TARN_PLAN_FRAME_BACKEND");
    gOpenGL = backend != nullptr && std::string_view(backend) == "opengl";
    Context context(nullptr, gOpenGL ? Context::BACKEND_OPENGL : Context::BACKEND_NOOP);
    Views views(context);
    std::string picked = "features-100k,plain-1m,nodes-1m";
    if (const char* text = std::getenv("TARN_PLAN_FRAME_PROJECTS")) picked = text;
    auto* watch = new EntityWatch(); // the logger slot owns it
    Logger::Install(watch);
    const auto wanted = [&picked](const char* name) {
        return picked.find(name) != std::string::npos;
    };
    if (saveTo != nullptr) {
        RunFeatures(views, saveTo);
        return 0;
    }
    if (openSaved) {
        OpenSaved(views, argv[2], argv[3], std::atoi(argv[4]), argv[5], std::atof(argv[6]));
        return 0;
    }
    if (wanted("features-100k")) RunFeatures(views, nullptr);
    if (wanted("plain-1m")) RunPlain(views);
    if (wanted("nodes-1m")) RunNodes(views);
    std::printf("INFO\tplan-frame\tlog lines of entities run out: %d\n", watch->missing);
    return 0;
}
