// Opening and saving a project file of 100,000 items (100 stages x 10 layers x 100 geometry
// items), in MB/s of file text per direction, against nlohmann-json's parse alone of the same
// file in the same run. Opening (read, parse, build the project and make it current) must cost
// at most 1.5 times the parse.
//
// Until the item kinds have writers and readers the file carries no items; the benchmark then
// puts the 100,000 objects into layers (100 stages x 1,000 layers) and says so.
//
// A second case opens a project of 1,000,000 plain items (1,000 stages x 10 layers x 100 empty
// geometry items): its opening against the parse alone (goal: at most 1.3 times), and the memory
// the opened project keeps resident per item (goal: at most 500 bytes), measured after the
// allocator has handed its free memory back. Both cases also time the unsaved-changes question
// asked of the project just opened (goal: under 10 ms at a million items), beside the writing
// of the project text and its checksum that decides it only after edits.
// `--benchmark_filter=NONE` leaves the Google Benchmark cases out; `TARN_PROJECT_MILLION=0`
// leaves the million-item case out.
//
// Saving, at both sizes: Saver::Save of the opened project against nlohmann::ordered_json::dump(4)
// of the same document (the saved file read back) plus the write of its text with the same
// atomic file write the save uses, the two in turn, five runs each after a warm-up (goal: at most
// 1.5 times).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "../ResidentMemory.h"
#include <nlohmann/json.hpp>

#include "Tarn/Core/BackgroundRelease.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/SerializerRegistry.h"

using namespace Tarn::Studio::IntegrationUI;
using Tarn::BackgroundRelease;
namespace fs = std::filesystem;

namespace {

constexpr int kObjects = 100000;

struct BenchFile {
    fs::path path;
    std::string text;
    bool items = false;
};

bool ItemsHaveAWriter() {
    return FindProjectFileSerializer(typeid(GeometryItem), kFileFormatVersion,
                                     kProjectFileFormat) != nullptr;
}

/// A project of `objects` items (stages x 10 layers x 100 items), made current and saved.
/// With `kept`, every item carries the properties of the GeoJSON feature it came from, as an
/// import of county boundaries leaves them (their order is the file's, not the sorted one).
BenchFile MakeFile(const char* name, int objects, bool kept = false) {
    InitializeProjectFile();
    BenchFile made;
    made.path = fs::temp_directory_path() / name;
    made.items = ItemsHaveAWriter();
    Project* project = CreateDefaultProject();
    Stage* first = project->stages[0];
    const int stages = objects / 1000;
    const int layersPerStage = made.items ? 10 : objects / stages;
    const int itemsPerLayer = made.items ? objects / stages / layersPerStage : 0;
    for (int s = 0; s < stages; ++s) {
        Stage* stage =
                s == 0 ? first : Project::CreateItem<Stage>(project, "Floor " + std::to_string(s));
        if (s > 0) {
            stage->stageGroup = project->root;
            project->root->children.push_back(stage);
            project->stages.push_back(stage);
        }
        for (int l = 0; l < layersPerStage; ++l) {
            auto* layer = Project::CreateItem<Layer>(project, "Layer " + std::to_string(l));
            Layer::ApplyLayerType(layer, kLayerShape);
            layer->stage = stage;
            stage->layers.push_back(layer);
            for (int i = 0; i < itemsPerLayer; ++i) {
                auto* item =
                        Project::CreateItem<GeometryItem>(project, "Room " + std::to_string(i));
                item->SetParent(layer);
                layer->items.push_back(item);
                if (kept) {
                    item->featureProperties = R"({"fips":")" + std::to_string(10000 + i) +
                                              R"(","state":"06","name":"County )" +
                                              std::to_string(i) + R"(","aland":1290100000})";
                    item->featureId = "\"" + std::to_string(10000 + i) + "\"";
                }
            }
        }
    }
    Saver(project).SaveAs(made.path);
    std::ifstream in(made.path, std::ios::binary);
    made.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return made;
}

/// The project of the benchmark, made current and saved once.
BenchFile& File() {
    static BenchFile file = MakeFile("tarn_projectfile_bench.tsproj", kObjects);
    return file;
}

using TarnBench::ResidentBytes;

// The same project whose items keep their imported features' properties: the open reads them in
// the file's order (without a second parse), against the parse alone of that file.
BenchFile& KeptFile() {
    static BenchFile file = MakeFile("tarn_projectfile_bench_kept.tsproj", kObjects, true);
    return file;
}

/// nlohmann-json's parse alone of a file (File or KeptFile).
template <BenchFile& (*Made)()> void ParseOnly(benchmark::State& state) {
    const BenchFile& file = Made();
    for (auto _ : state) {
        std::ifstream in(file.path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto value = std::make_unique<nlohmann::json>(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(*value);
        // Freed off the clock, as the open frees its own tree (see TimeParseAndOpen).
        state.PauseTiming();
        BackgroundRelease::Instance().post(std::move(value));
        BackgroundRelease::Instance().drain();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text.size()));
}

/// Opening a file (File or KeptFile) as File > Open does.
template <BenchFile& (*Made)()> void Open(benchmark::State& state) {
    const BenchFile& file = Made();
    for (auto _ : state) {
        benchmark::DoNotOptimize(OpenProject(file.path.string()));
        state.PauseTiming();
        BackgroundRelease::Instance().drain();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text.size()));
}

void Save(benchmark::State& state) {
    const BenchFile& file = File();
    Project* project = DocumentContext::Instance().GetCurrentProject();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Saver(project).Save());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text.size()));
}

BENCHMARK(ParseOnly<File>)->Name("ParseOnly")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Open<File>)->Name("Open")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ParseOnly<KeptFile>)->Name("ParseOnlyKept")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Open<KeptFile>)->Name("OpenKept")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->MinTime(2.0);

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Timing {
    std::vector<double> seconds;
    long faults = 0;
};

template <class F> Timing Time(int runs, F&& run) {
    run(); // warm-up
    Timing timing;
    const long before = MinorFaults();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        timing.seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // What a run left to be freed beside it is freed before the next run starts.
        BackgroundRelease::Instance().drain();
    }
    timing.faults = (MinorFaults() - before) / runs;
    std::sort(timing.seconds.begin(), timing.seconds.end());
    return timing;
}

double Median(const Timing& t) { return t.seconds[t.seconds.size() / 2]; }

void PrintResult(const char* caseName, const char* impl, const Timing& t, double megabytes) {
    const double median = Median(t);
    const double lo = t.seconds.front();
    const double hi = t.seconds.back();
    std::printf("RESULT\tjson\t%s\t%s\t%zu\t%.6f\t%.6f\t%.6f\tMB/s\t%.2f\t%.2f\t%.2f\t%.1f\t%ld\n",
                caseName, impl, t.seconds.size(), median, lo, hi, megabytes / median,
                megabytes / hi, megabytes / lo, 100.0 * (hi - lo) / median, t.faults);
}

// The save of the current project against dump(4) of its document and the same file write, in
// turn; prints both lines and the ratio.
void TimeSaveAgainstDump(const char* caseName, const fs::path& path, double megabytes) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr || !Saver(project).SaveAs(path)) {
        std::printf("INFO\t%s\ttessary-save\tfailed\n", caseName);
        return;
    }
    std::string text;
    ReadWholeFile(path, text);
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
    text = std::string();
    const fs::path dumped = path.string() + ".dump";
    constexpr int kRuns = 5;
    // Also the texts alone, without the file: our streamed text against dump(4).
    Timing save, dump, ourText, theirText;
    Timing* timings[4] = {&save, &dump, &ourText, &theirText};
    for (int run = -1; run < kRuns; ++run) {
        for (int j = 0; j < 4; ++j) {
            const int side = (j + run + 1) % 4;
            const long before = MinorFaults();
            const auto start = std::chrono::steady_clock::now();
            if (side == 0) {
                benchmark::DoNotOptimize(Saver(project).Save());
            } else if (side == 1) {
                const std::string out = document.dump(4);
                benchmark::DoNotOptimize(WriteFileAtomically(dumped, out, 0666, nullptr));
            } else if (side == 2) {
                std::string out;
                benchmark::DoNotOptimize(Saver::WriteText(*project, out));
            } else {
                benchmark::DoNotOptimize(document.dump(4));
            }
            const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            BackgroundRelease::Instance().drain();
            if (run < 0) continue; // warm-up
            timings[side]->seconds.push_back(seconds);
            timings[side]->faults += MinorFaults() - before;
        }
    }
    for (Timing* t : timings) {
        t->faults /= kRuns;
        std::sort(t->seconds.begin(), t->seconds.end());
    }
    PrintResult(caseName, "tessary-save", save, megabytes);
    PrintResult(caseName, "nlohmann-dump4-write", dump, megabytes);
    PrintResult(caseName, "tessary-save-text", ourText, megabytes);
    PrintResult(caseName, "nlohmann-dump4", theirText, megabytes);
    std::string saved, written;
    ReadWholeFile(path, saved);
    ReadWholeFile(dumped, written);
    std::printf("INFO\t%s\ttessary-save\tsave/(dump(4)+write)=%.2f (goal 1.50)\tsame bytes as "
                "dump(4): %s\n",
                caseName, Median(save) / Median(dump), saved == written ? "yes" : "no");
    std::fflush(stdout);
    fs::remove(dumped);
}

// The unsaved-changes question behind New, Open, Quit and the window's close, asked of the
// project just opened: the histories' version answers it. Beside it, what a changed version
// costs, where the project text and its checksum decide (before, every question cost that).
void TimeUnsavedQuestion(const char* caseName) {
    Project* project = DocumentContext::Instance().GetCurrentProject();
    if (project == nullptr) return;
    bool changed = true;
    const Timing question = Time(50, [&] { changed = ProjectChangedSinceSave(project); });
    const Timing text = Time(3, [&] {
        std::string written;
        Saver::WriteText(*project, written);
        benchmark::DoNotOptimize(Tarn::computeCrc32(0, written.data(), written.size()));
    });
    std::printf("INFO\t%s\tunsaved-changes question after opening %.2f us, %s (goal 10 ms)\t"
                "project text and checksum, the tie-breaker after edits, %.0f ms\n",
                caseName, Median(question) * 1e6, changed ? "changed" : "unchanged",
                Median(text) * 1e3);
    std::fflush(stdout);
}

// The bare parse of a project file and its open, in turn (the one that goes first changes from
// run to run), each timed over the runs: parse, open. Taken in turn, a neighbour's load that
// comes and goes lands on both alike. Both sides read the file and parse it the same way, and
// neither frees its parsed tree on the clock: the open hands it to the background release, and
// the parse hands its own to the same release once its clock stopped. Both are freed, and the
// freed memory given back, before the next run starts, so every run begins on the same heap.
// Freeing the parse's tree takes about a third as long as the parse (some 2 s at a million
// items): timed with the parse, as it was, it made the open look that much nearer the parse.
struct ParseAndOpen {
    Timing parse, open;
    Timing free; // the parse's tree freed alone, off both clocks
};

ParseAndOpen TimeParseAndOpen(const fs::path& path, int runs) {
    auto parsed = std::make_unique<nlohmann::json>();
    const auto parseOnce = [&] {
        // The file read whole and parsed the way the open reads and parses it, so the two
        // differ only in what the open does past the parse.
        std::string text;
        ReadWholeFile(path, text);
        const std::string_view view(text);
        *parsed = nlohmann::json::parse(view.begin(), view.end());
        benchmark::DoNotOptimize(*parsed);
    };
    const auto openOnce = [&] { benchmark::DoNotOptimize(OpenProject(path.string())); };
    ParseAndOpen result;
    long parseFaults = 0, openFaults = 0;
    for (int run = -1; run < runs; ++run) {
        for (int j = 0; j < 2; ++j) {
            const bool parsing = (j + run + 1) % 2 == 0;
            const long before = MinorFaults();
            const auto start = std::chrono::steady_clock::now();
            if (parsing) {
                parseOnce();
            } else {
                openOnce();
            }
            const auto stop = std::chrono::steady_clock::now();
            const long faults = MinorFaults() - before;
            if (parsing) {
                BackgroundRelease::Instance().post(std::move(parsed));
                parsed = std::make_unique<nlohmann::json>();
            }
            BackgroundRelease::Instance().drain();
            if (run < 0) continue; // warm-up
            (parsing ? result.parse : result.open)
                    .seconds.push_back(std::chrono::duration<double>(stop - start).count());
            (parsing ? parseFaults : openFaults) += faults;
            if (parsing) {
                result.free.seconds.push_back(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - stop)
                                .count());
            }
        }
    }
    result.parse.faults = parseFaults / runs;
    result.open.faults = openFaults / runs;
    for (Timing* t : {&result.parse, &result.open, &result.free}) {
        std::sort(t->seconds.begin(), t->seconds.end());
    }
    return result;
}

void RunMillion() {
    constexpr int kMillion = 1000000;
    BenchFile file = MakeFile("tarn_projectfile_bench_million.tsproj", kMillion);
    const double megabytes = static_cast<double>(file.text.size()) / 1e6;
    const char* caseName = file.items ? "project-1m-items" : "project-1m-layers";
    file.text = std::string(); // only its size is needed from here on
    // Nothing of the made project stays: the opened one is measured alone.
    DocumentContext& documents = DocumentContext::Instance();
    Project::Dispose(documents.GetCurrentProject());
    documents.SetCurrentProject(nullptr);
    const long before = ResidentBytes();
    OpenProject(file.path.string());
    BackgroundRelease::Instance().drain();
    const long after = ResidentBytes();
    const int runs = 5;
    const auto [parse, open, freed] = TimeParseAndOpen(file.path, runs);
    PrintResult(caseName, "nlohmann-parse", parse, megabytes);
    PrintResult(caseName, "tessary-open", open, megabytes);
    std::printf("INFO\t%s\tthe parsed tree freed and given back, off both clocks: %.3f s\n",
                caseName, Median(freed));
    std::printf(
            "INFO\t%s\tbytes %.0f\titems %d\topen/parse %.2f (goal 1.30)\tresident per item %.0f "
            "bytes (goal 500)\n",
            caseName, megabytes * 1e6, kMillion, Median(open) / Median(parse),
            double(after - before) / kMillion);
    std::fflush(stdout);
    TimeUnsavedQuestion(caseName);
    TimeSaveAgainstDump(caseName, file.path, megabytes);
    fs::remove(file.path);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const BenchFile& file = File();
    const double megabytes = static_cast<double>(file.text.size()) / 1e6;
    const char* caseName = file.items ? "project-100k-items" : "project-100k-layers";
    const int runs = 7;
    const auto [parse, open, freed] = TimeParseAndOpen(file.path, runs);
    PrintResult(caseName, "nlohmann-parse", parse, megabytes);
    PrintResult(caseName, "tessary-open", open, megabytes);
    std::printf("INFO\t%s\tthe parsed tree freed and given back, off both clocks: %.3f s\n",
                caseName, Median(freed));
    TimeUnsavedQuestion(caseName);
    TimeSaveAgainstDump(caseName, file.path, megabytes);
    std::size_t items = 0;
    for (std::size_t at = file.text.find("\"itemType\": "); at != std::string::npos;
         at = file.text.find("\"itemType\": ", at + 1)) {
        ++items;
    }
    std::printf(
            "INFO\t%s\tbytes %zu\tobjects with itemType %zu\titems written %s\topen/parse %.2f (limit 1.50)\n",
            caseName, file.text.size(), items,
            file.items ? "yes" : "no (no item writer yet: layers instead)",
            Median(open) / Median(parse));
    fs::remove(file.path);

    const char* million = std::getenv("TARN_PROJECT_MILLION");
    if (million != nullptr && std::string(million) == "0") return 0;
    RunMillion();
    return 0;
}
