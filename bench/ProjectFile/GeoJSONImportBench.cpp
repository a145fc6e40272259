// GeoJSON import: the whole import of the shared 100,000-polygon file into a layer (parse,
// feature reading, item creation and the undo records), against nlohmann::json::parse alone on
// the same bytes, in one run. Prints the RESULT lines of the shared benchmark README.

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ImporterGeoJSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace Tarn::Studio::IntegrationUI;

Tarn::Context& EngineContext() {
    static auto* context = new Tarn::Context(nullptr, Tarn::Context::BACKEND_NOOP);
    return *context;
}

long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Target {
    Project* project = new Project();
    Layer* layer = nullptr;
    Target() {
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
    ~Target() {
        Tarn::Studio::CommandManager::Get().Reset();
        Project::Dispose(project);
    }
};

/// Times a step (5 runs after a warm-up; `prepare` runs untimed before each) and prints its line.
double Measure(const char* impl, double megabytes, const std::function<void()>& prepare,
               const std::function<std::size_t()>& step) {
    constexpr int kRuns = 5;
    std::vector<double> seconds;
    long faults = 0;
    std::size_t count = 0;
    for (int i = 0; i <= kRuns; ++i) {
        prepare();
        const long before = MinorFaults();
        const auto start = std::chrono::steady_clock::now();
        count = step();
        const auto end = std::chrono::steady_clock::now();
        if (i == 0) continue; // warm-up
        faults += MinorFaults() - before;
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[kRuns / 2], min = seconds.front(), max = seconds.back();
    std::printf(
            "RESULT\tjson\tfeatures-100k\t%s\t%d\t%.6f\t%.6f\t%.6f\tMB/s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n",
            impl, kRuns, median, min, max, megabytes / median, megabytes / max, megabytes / min,
            100.0 * (max - min) / median, double(faults) / kRuns);
    std::printf("INFO\tjson\tfeatures-100k\t%s\tfeatures=%zu\n", impl, count);
    return median;
}

} // namespace

int main() {
    const std::filesystem::path path = TESSARY_GEOJSON_FILE;
    std::ifstream is(path, std::ios::binary);
    if (!is) {
        std::printf("INFO\tjson\tfeatures-100k\tmissing input %s (build tarn_bench_geojson)\n",
                    path.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    const double megabytes = double(bytes.size()) / 1e6;

    const double parse = Measure(
            "nlohmann-json-parse", megabytes, [] {},
            [&] { return nlohmann::json::parse(bytes)["features"].size(); });

    std::unique_ptr<Target> target;
    const double import = Measure(
            "tessary-geojson-import", megabytes,
            [&] {
                target.reset();
                target = std::make_unique<Target>();
            },
            [&] {
                ImporterGeoJSON importer({target->layer});
                Tarn::Studio::CommandManager::Get().BeginBatch("import");
                importer.prepareBytes(bytes.data(), bytes.size(), path.string());
                importer.importAs(target->project);
                Tarn::Studio::CommandManager::Get().EndBatch();
                return target->layer->items.size();
            });
    target.reset();
    std::printf("INFO\tjson\tfeatures-100k\ttessary-geojson-import\timport/parse=%.2f\n",
                import / parse);
    return 0;
}
