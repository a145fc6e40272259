// GeoJSON import: the whole import of the shared 100,000-polygon file into a layer (parse,
// feature reading, item creation and the undo records), against nlohmann::json::parse alone on
// the same bytes, in one run. Then the export of that layer to a file, against
// nlohmann::ordered_json::dump(4) of the same document (the exported file read back) plus the
// write of its text to a file, the two in turn, five runs each after a warm-up (goal: at most
// 1.5 times). Prints the RESULT lines of the shared benchmark README.

#include "Tarn/Scene/Context.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ExporterGeoJSON.h"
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

// One context serves every Target. It is created on first use and never deleted, so it outlives
// each project that points to it.
Tarn::Context& EngineContext() {
    static auto* context = new Tarn::Context(nullptr, Tarn::Context::BACKEND_NOOP);
    return *context;
}

// A running total for the whole process; only the difference of two readings means anything.
long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The smallest document an import can go into: a project with one root group, one stage and one
// layer. It owns the project; `layer` points into it and is valid only as long as the Target
// lives.
struct Target {
    Project* project = new Project();
    Layer* layer = nullptr;
    Target() {
        project->context = &EngineContext();
        auto* root = Project::CreateItem<StageGroup>(project, "root");
        project->root = root;
        auto* stage = Project::CreateItem<Stage>(project, "stage");
        // Parent and child links are separate fields, so both are set by hand, here and for the
        // layer below.
        stage->stageGroup = root;
        root->children.push_back(stage);
        layer = Project::CreateItem<Layer>(project, "layer");
        layer->stage = stage;
        stage->layers.push_back(layer);
    }
    ~Target() {
        // The undo records of the import go first, while the project's items they concern still
        // exist.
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
    // Six passes for five results: pass 0 is the warm-up and is dropped below.
    for (int i = 0; i <= kRuns; ++i) {
        // Runs before the fault count and the clock are read, so neither includes it.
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
    // Rates follow the order median, lowest, highest, so the longest time comes before the
    // shortest. For 100 MB and times of 0.5, 0.4 and 0.8 s they are 200, 125 and 250 MB/s, with a
    // spread of 80 %.
    std::printf(
            "RESULT\tjson\tfeatures-100k\t%s\t%d\t%.6f\t%.6f\t%.6f\tMB/s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n",
            impl, kRuns, median, min, max, megabytes / median, megabytes / max, megabytes / min,
            100.0 * (max - min) / median, double(faults) / kRuns);
    std::printf("INFO\tjson\tfeatures-100k\t%s\tfeatures=%zu\n", impl, count);
    return median;
}

/// Times the sides in turn (five runs each after a warm-up of each) and prints their lines;
/// returns their medians.
std::vector<double>
MeasureInTurn(const char* caseName, double megabytes,
              const std::vector<std::pair<const char*, std::function<void()>>>& sides) {
    constexpr int kRuns = 5;
    std::vector<std::vector<double>> seconds(sides.size());
    std::vector<long> faults(sides.size(), 0);
    // Run -1 is the warm-up of every side; runs 0 to 4 are kept.
    for (int run = -1; run < kRuns; ++run) {
        for (std::size_t j = 0; j < sides.size(); ++j) {
            // Rotates which side goes first, so that neither always runs on the state the other
            // left. With two sides, run -1 takes 0 then 1, run 0 takes 1 then 0. Adding 1 to the
            // run before the cast keeps the value from being negative.
            const std::size_t k = (j + std::size_t(run + 1)) % sides.size();
            const long before = MinorFaults();
            const auto start = std::chrono::steady_clock::now();
            sides[k].second();
            const auto end = std::chrono::steady_clock::now();
            if (run < 0) continue; // warm-up
            faults[k] += MinorFaults() - before;
            seconds[k].push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    // In the order of `sides`, not the order of running, so the caller can index them by position.
    std::vector<double> medians;
    for (std::size_t k = 0; k < sides.size(); ++k) {
        std::vector<double>& s = seconds[k];
        std::sort(s.begin(), s.end());
        const double median = s[kRuns / 2], min = s.front(), max = s.back();
        medians.push_back(median);
        std::printf(
                "RESULT\tjson\t%s\t%s\t%d\t%.6f\t%.6f\t%.6f\tMB/s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n",
                caseName, sides[k].first, kRuns, median, min, max, megabytes / median,
                megabytes / max, megabytes / min, 100.0 * (max - min) / median,
                double(faults[k]) / kRuns);
    }
    std::fflush(stdout);
    return medians;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    // Read once and off the clock: the parse and the import both work on these bytes in memory,
    // and no disk time enters either.
    const std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    const double megabytes = double(bytes.size()) / 1e6;

    // The parsed tree is a temporary that dies inside the step, so its release is part of the
    // time.
    const double parse = Measure(
            "nlohmann-json-parse", megabytes, [] {},
            [&] { return nlohmann::json::parse(bytes)["features"].size(); });

    // Declared outside the measurement because the layer filled by the last run is what the export
    // below writes.
    std::unique_ptr<Target> target;
    const double import = Measure(
            "tessary-geojson-import", megabytes,
            [&] {
                // The old Target has to go before the new one is built. Assignment alone would
                // build the new one first, keep two projects alive at once and then reset the
                // command manager after the new project was set up.
                target.reset();
                target = std::make_unique<Target>();
            },
            [&] {
                ImporterGeoJSON importer({target->layer});
                // The batch encloses both the preparation and the import, and closing it is timed
                // as well.
                Tarn::Studio::CommandManager::Get().BeginBatch("import");
                importer.prepareBytes(bytes.data(), bytes.size(), path.string());
                importer.importAs(target->project);
                Tarn::Studio::CommandManager::Get().EndBatch();
                // Printed as the feature count; it can be compared with the number of entries the
                // bare parse found in "features".
                return target->layer->items.size();
            });
    std::printf("INFO\tjson\tfeatures-100k\ttessary-geojson-import\timport/parse=%.2f\n",
                import / parse);

    // The export of the imported layer against dump(4) and the write of the same document.
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::filesystem::path ours = folder / "tarn_geojson_bench_export.geojson";
    const std::filesystem::path theirs = folder / "tarn_geojson_bench_dump.geojson";
    ExportGeoJSONOptions options;
    options.lists = {{target->layer}};
    // An untimed export first: it shows that the export works and provides the file that the other
    // side's document is read from.
    if (!ExportGeoJSONToFile(ours, options.lists[0], options)) {
        std::printf("INFO\tjson\tfeatures-100k-export\ttessary-geojson-export\tfailed\n");
        return 1;
    }
    // ordered_json keeps the keys in the order of the file. Plain json would sort them, and the
    // dump could then differ from the export in order alone.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(ReadFile(ours));
    const double exportMegabytes = double(std::filesystem::file_size(ours)) / 1e6;
    // Both sides are rated on the size of the exported file, so their MB/s compare directly.
    const std::vector<double> medians =
            MeasureInTurn("features-100k-export", exportMegabytes,
                          {{"tessary-geojson-export",
                            [&] {
                                // The step has no result to report a failure with, so the program
                                // stops rather than time a failed export.
                                if (!ExportGeoJSONToFile(ours, options.lists[0], options))
                                    std::abort();
                            }},
                           {"nlohmann-dump4-write", [&] {
                                const std::string text = document.dump(4);
                                // The stream closes at the end of the lambda, so flushing its
                                // buffer falls within the time.
                                std::ofstream out(theirs, std::ios::binary | std::ios::trunc);
                                out.write(text.data(), std::streamsize(text.size()));
                            }}});
    // Each run overwrites its file, so this compares the last output of either side. It must come
    // before the files are removed.
    const bool same = ReadFile(ours) == ReadFile(theirs);
    // medians[0] is the export and medians[1] the dump with its write, as listed above: 0.3 s
    // against 0.2 s prints 1.50.
    std::printf("INFO\tjson\tfeatures-100k-export\ttessary-geojson-export\tfeatures=%zu\tbytes=%.0f"
                "\texport/(dump(4)+write)=%.2f (goal 1.50)\tsame bytes as dump(4): %s\n",
                document["features"].size(), exportMegabytes * 1e6, medians[0] / medians[1],
                same ? "yes" : "no");
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    target.reset();
    // The exit status depends on the bytes being equal; missing the time goal only shows in the
    // printed ratio.
    return same ? 0 : 1;
}
