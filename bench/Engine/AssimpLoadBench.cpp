// Models through Assimp: the loader on a 1,000,000-triangle OBJ against `assimp info` on the same
// file, in one run. The loader's time is also split into Assimp's import (the same importer,
// properties and post-processing flags, without conversion) and the loader's own work. The
// loader imports once, in its checking child, which hands the scene back; the way it loaded
// before (the child's import thrown away, the model imported again in this process) is timed in
// the same runs, and so is the background load the editor uses (from loadAsync until the
// resource answers 1.0). The loader's time is broken down in the same runs, its steps taken one
// by one: the fork of the checking child, the child's work (the import in the import's own
// program, and its dump into the reply), the child's end, the scene read back, and its
// conversion into the model's buffers; the dump alone is timed on the scene read back, and the
// minor page faults of the children are counted.
//
// Prints RESULT and INFO lines (see the shared benchmark README); `assimp info` comes from
// Debian's assimp-utils and is reported absent when it is not installed.

#include "Tarn/Core/ChildProcessCheck.h"
#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"
#include "Tarn/Resource/AssimpSceneTransfer.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Context.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <utils/Path.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int kColumns = 500; // quads across
constexpr int kRows = 1000;   // quads along: 2 * 500 * 1000 triangles
constexpr const char* kCase = "grid-1M-triangles";

// A textured height field of kColumns x kRows quads, each written as two triangles.
std::filesystem::path inputPath() {
    const std::filesystem::path path = std::filesystem::path(TARN_BENCH_DATA_DIR) / "grid-1M.obj";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::filesystem::path partial = path.string() + ".part";
    {
        std::FILE* out = std::fopen(partial.c_str(), "w");
        if (!out) return {};
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kColumns; ++i) {
                std::fprintf(out, "v %d %d %.2f\n", i, j, double((i * 7 + j * 13) % 17) * 0.01);
            }
        }
        for (int j = 0; j <= kRows; ++j) {
            for (int i = 0; i <= kColumns; ++i) {
                std::fprintf(out, "vt %.4f %.4f\n", double(i) / kColumns, double(j) / kRows);
            }
        }
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kColumns; ++i) {
                const int a = j * (kColumns + 1) + i + 1;
                const int b = a + 1;
                const int c = a + kColumns + 1;
                const int d = c + 1;
                std::fprintf(out, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, a,
                             a, d, d, c, c);
            }
        }
        std::fclose(out);
    }
    std::filesystem::rename(partial, path, ec);
    return ec ? std::filesystem::path() : path;
}

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long childMinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_minflt;
}

constexpr int kRuns = 5;

struct Timings {
    std::vector<double> seconds;
    long faults = 0; // minor page faults over all runs
};

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printResult(const char* impl, const Timings& t) {
    std::vector<double> s = t.seconds;
    std::sort(s.begin(), s.end());
    const double mid = s[s.size() / 2], lo = s.front(), hi = s.back();
    const double mtris = double(2 * kColumns * kRows) / 1e6;
    std::printf(
            "RESULT\tassimp\t%s\t%s\t%zu\t%.6f\t%.6f\t%.6f\tMtri/s\t%.3f\t%.3f\t%.3f\t%.1f\t%.1f\n",
            kCase, impl, s.size(), mid, lo, hi, mtris / mid, mtris / hi, mtris / lo,
            100.0 * (hi - lo) / mid, double(t.faults) / double(s.size()));
    std::fflush(stdout);
}

// The machine's monotonic clock in seconds (the same in a forked child).
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// The staged load's steps over all runs, in seconds.
struct Stages {
    std::vector<double> fork;        // from the start until the child runs its check
    std::vector<double> childImport; // the child's work: the import (in the import's program,
                                     // its start and end included) and its dump into the reply
    std::vector<double> dump;        // the dump alone, of the scene read back (not in the total)
    std::vector<double> report;      // from the child's work's end until the parent has the
                                     // report (the child's end)
    std::vector<double> read;        // the reply read back into a scene here
    std::vector<double> convert;     // the scene converted into the model's buffers
    std::vector<double> total;
    std::vector<double> importAlone; // the import alone of the same iteration
    std::vector<double> overImport;  // the staged load's total over it
    double dumpBytes = 0;
    long childFaults = 0;       // minor page faults of the staged load's child and its program
    long loaderChildFaults = 0; // those of the loader's
};

// Times one run of f.
template <typename F> double timed(F&& f, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = f() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `assimp info FILE` with its output discarded; false when it cannot run or fails.
bool runAssimpInfo(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char verb[] = "info";
    char program[] = "assimp";
    std::string path = file;
    char* argv[] = {program, verb, path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "assimp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runComparison() {
    const std::filesystem::path input = inputPath();
    if (input.empty()) {
        std::printf("INFO\tassimp\t%s\tinput cannot be written\n", kCase);
        return 1;
    }
    std::printf("INFO\tassimp\t%s\tfile=%s\tbytes=%ju\n", kCase, input.c_str(),
                std::uintmax_t(std::filesystem::file_size(input)));

    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::LoaderAssimp loader(context);
    std::size_t renderables = 0;
    auto load = [&] {
        const Tarn::ResourceOptions options;
        std::unique_ptr<Tarn::Resource> model(loader.load(utils::Path(input.string()), &options));
        renderables = model ? model->getRenderableCount() : 0;
        return model && model->getAsset();
    };
    // The background load: started, then asked once a millisecond, as the frame loop asks.
    auto loadInBackground = [&] {
        std::unique_ptr<Tarn::Resource> model(
                loader.loadAsync(utils::Path(input.string()), nullptr));
        while (model && model->update() < 1.0f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return model && model->getAsset();
    };
    // The request the loader makes for the model, and the model's size.
    const std::uint64_t bytes = std::filesystem::file_size(input);
    auto modelRequest = [&] {
        Tarn::AssimpLoadRequest request;
        request.path = input.string();
        request.formatHint = "obj";
        request.recentre = true;
        return request;
    };
    // How the loader worked before: the checking child imported and threw its scene away, then
    // the model was imported again here and converted.
    auto doubleImport = [&] {
        const Tarn::AssimpLoadRequest request = modelRequest();
        const auto checked = Tarn::ChildProcessCheck::run(
                [&request] {
                    const auto scene = Tarn::AssimpConverter::importScene(request).scene;
                    return scene && scene->mRootNode;
                },
                std::chrono::milliseconds(Tarn::AssimpImportCheck::timeLimitMs(bytes)),
                Tarn::AssimpImportCheck::memoryLimit(bytes));
        if (checked != Tarn::ChildProcessCheck::Result::Passed) return false;
        Tarn::AssimpConverter converter(context);
        if (!converter.convert(request)) return false;
        std::unique_ptr<Tarn::ModelAsset> asset(converter.takeAsset());
        context.flushAndWait();
        return asset != nullptr;
    };
    // The loader's steps one by one, as its checking child and this process take them; the
    // child stamps its own steps on a page it shares with this process (the monotonic clock is
    // the machine's, so its stamps and this process's compare).
    Stages stages;
    auto* stamps = static_cast<double*>(
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (stamps == MAP_FAILED) return 1;
    auto staged = [&] {
        const Tarn::AssimpLoadRequest request = modelRequest();
        const std::size_t memory = Tarn::AssimpImportCheck::memoryLimit(bytes);
        std::fill(stamps, stamps + 2, 0.0);
        const long childFaults = childMinorFaults();
        const double start = now();
        const auto child = Tarn::ChildProcessCheck::startWithReply(
                [&request, memory, &bytes, stamps](int reply) {
                    stamps[0] = now();
                    const bool written = Tarn::AssimpImportCheck::importInChild(
                            request, memory, Tarn::AssimpImportCheck::timeLimitMs(bytes), reply);
                    stamps[1] = now();
                    return written;
                },
                std::chrono::milliseconds(Tarn::AssimpImportCheck::timeLimitMs(bytes)), memory);
        Tarn::ChildProcessCheck::Result result = Tarn::ChildProcessCheck::Result::NotStarted;
        while (!child->poll(result, std::chrono::milliseconds(1000))) {
        }
        const double reported = now();
        if (result != Tarn::ChildProcessCheck::Result::Passed) return false;
        const std::string_view reply = child->reply();
        Tarn::AssimpConverter::ImportedScene imported = Tarn::AssimpSceneTransfer::read(reply);
        const double readBack = now();
        // The dump the import wrote, timed on the scene read back (outside the total).
        const int dumpFile = ::memfd_create("tarn-bench-dump", MFD_CLOEXEC);
        const double dumpStart = now();
        const bool dumped = dumpFile >= 0 && Tarn::AssimpSceneTransfer::write(imported, dumpFile);
        const double dumpSeconds = now() - dumpStart;
        if (dumpFile >= 0) ::close(dumpFile);
        const double convertStart = now();
        Tarn::AssimpConverter converter(context);
        const bool converted = converter.convertScene(request, std::move(imported));
        std::unique_ptr<Tarn::ModelAsset> asset(converter.takeAsset());
        context.flushAndWait();
        const double end = now();
        stages.fork.push_back(stamps[0] - start);
        stages.childImport.push_back(stamps[1] - stamps[0]);
        stages.dump.push_back(dumpSeconds);
        stages.report.push_back(reported - stamps[1]);
        stages.read.push_back(readBack - reported);
        stages.convert.push_back(end - convertStart);
        stages.total.push_back(end - start - dumpSeconds);
        stages.dumpBytes = double(reply.size());
        stages.childFaults += childMinorFaults() - childFaults;
        return dumped && converted && asset != nullptr;
    };
    // Assimp's part of the loader's work: the import alone, with the same settings.
    auto import = [&] {
        Assimp::Importer importer;
        importer.SetPropertyInteger("IMPORT_COLLADA_IGNORE_UP_DIRECTION", 1);
        importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
        importer.SetPropertyInteger("PP_SBP_REMOVE", 1);
        const aiScene* scene = importer.ReadFile(input.string(), 0x34884B);
        return scene && scene->mNumMeshes > 0;
    };
    // Warm-up (the first load compiles the model's material), then the four alternate so that
    // the machine's load weighs on all alike; the loader's own work is the median of the
    // differences of each pair, and its time over the import alone the median of the ratios.
    bool ok = load() && import();
    // The first step that failed, for the report.
    const char* failed = ok ? "" : "the warm-up";
    auto note = [&](const char* step) {
        if (!ok && !*failed) failed = step;
    };
    Timings loaderTimes;
    Timings backgroundTimes;
    Timings doubleTimes;
    Timings importTimes;
    std::vector<double> ownWork;
    std::vector<double> overImport;
    std::vector<double> backgroundOverImport;
    for (int i = 0; i < kRuns && ok; ++i) {
        long faults = minorFaults();
        const double importSeconds = timed(import, ok);
        note("the import alone");
        importTimes.faults += minorFaults() - faults;
        faults = minorFaults();
        const long loaderChildFaults = childMinorFaults();
        const double loaderSeconds = timed(load, ok);
        note("the loader");
        loaderTimes.faults += minorFaults() - faults;
        stages.loaderChildFaults += childMinorFaults() - loaderChildFaults;
        faults = minorFaults();
        const double backgroundSeconds = timed(loadInBackground, ok);
        note("the background load");
        backgroundTimes.faults += minorFaults() - faults;
        faults = minorFaults();
        const double doubleSeconds = timed(doubleImport, ok);
        note("the double import");
        doubleTimes.faults += minorFaults() - faults;
        ok = staged() && ok;
        note("the staged load");
        stages.importAlone.push_back(importSeconds);
        if (ok) stages.overImport.push_back(stages.total.back() / importSeconds);
        importTimes.seconds.push_back(importSeconds);
        loaderTimes.seconds.push_back(loaderSeconds);
        backgroundTimes.seconds.push_back(backgroundSeconds);
        doubleTimes.seconds.push_back(doubleSeconds);
        ownWork.push_back(loaderSeconds - importSeconds);
        overImport.push_back(loaderSeconds / importSeconds);
        backgroundOverImport.push_back(backgroundSeconds / importSeconds);
    }
    if (!ok) {
        std::printf("INFO\tassimp\t%s\ttessary-loader-assimp\tfailed in %s\n", kCase, failed);
        return 1;
    }
    printResult("tessary-loader-assimp", loaderTimes);
    printResult("tessary-loader-assimp-background", backgroundTimes);
    printResult("tessary-loader-assimp-double-import", doubleTimes);
    printResult("tessary-assimp-import", importTimes);
    std::printf("INFO\tassimp\t%s\ttessary-loader-assimp\trenderables=%zu\town_work_median_s=%.3f"
                "\tover_import_median=%.3f\tbackground_over_import_median=%.3f\n",
                kCase, renderables, medianOf(ownWork), medianOf(overImport),
                medianOf(backgroundOverImport));

    // The breakdown: each step's median over the runs, and its share of the import alone.
    const double importMedian = medianOf(stages.importAlone);
    const std::pair<const char*, const std::vector<double>*> steps[] = {
            {"fork", &stages.fork},      {"child_work", &stages.childImport},
            {"dump", &stages.dump},      {"report", &stages.report},
            {"read_back", &stages.read}, {"convert", &stages.convert},
            {"total", &stages.total}};
    for (const auto& [name, values] : steps) {
        std::printf("INFO\tassimp\t%s\tstage\t%s\tmedian_s=%.3f\tmin_s=%.3f\tmax_s=%.3f"
                    "\tof_import=%.3f\n",
                    kCase, name, medianOf(*values),
                    *std::min_element(values->begin(), values->end()),
                    *std::max_element(values->begin(), values->end()),
                    medianOf(*values) / importMedian);
    }
    std::printf("INFO\tassimp\t%s\tstage\tover_import_median=%.3f\tdump_bytes=%.0f"
                "\tchild_minor_faults=%ld\tloader_child_minor_faults=%ld"
                "\timport_alone_minor_faults=%ld\n",
                kCase, medianOf(stages.overImport), stages.dumpBytes,
                stages.childFaults / long(stages.total.size()),
                stages.loaderChildFaults / long(stages.total.size()),
                importTimes.faults / long(importTimes.seconds.size()));
    std::fflush(stdout);
    ::munmap(stamps, 4096);

    const std::string file = input.string();
    bool infoOk = runAssimpInfo(file); // warm-up
    Timings infoTimes;
    const long childFaults = childMinorFaults();
    for (int i = 0; i < kRuns && infoOk; ++i) {
        infoTimes.seconds.push_back(timed([&] { return runAssimpInfo(file); }, infoOk));
    }
    infoTimes.faults = childMinorFaults() - childFaults;
    if (infoOk) {
        printResult("assimp-info", infoTimes);
    } else {
        std::printf("INFO\tassimp\t%s\tassimp-info\treference absent (Debian's assimp-utils)\n",
                    kCase);
    }
    return 0;
}

// The loader on a small OBJ written in memory: the fixed cost of one load.
void BM_loadSmallObj(benchmark::State& state) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::LoaderAssimp loader(context);
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                            "f 1/1 2/2 3/3 4/4\n";
    const Tarn::ResourceOptions options{Tarn::OBJ_DATA_ASSIMP};
    for (auto _ : state) {
        std::unique_ptr<Tarn::Resource> model(loader.load(obj.data(), obj.size(), &options));
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_loadSmallObj)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const int status = runComparison();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return status;
}
