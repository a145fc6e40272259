// Placing copies of one glTF model against loading it: a GLB of a textured grid (about 1.6 MB)
// is loaded once from memory, then 1,000 copies are placed one at a time, as the editor places
// one per model item. Each run reports its time and the heap memory it added; the copies
// share the model's buffers, textures and material instances, so 1,000 of them should cost far
// less than loading the model again would. Filament's no-op backend: GPU memory is not counted.

#include <benchmark/benchmark.h>

#include "GridGlb.h"

#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Context.h"

#include <filament/Engine.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 160; // vertices per grid side
constexpr std::size_t kCopies = 1000;

// Heap memory in use (allocated and not freed), so that memory freed by an earlier run and used
// again still counts.
double heapMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Setup {
    Setup() : glb(TarnBench::MakeGridGlb(kSide, {1.0f, false, true})) {}
    std::vector<std::uint8_t> glb;
    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::LoaderGLTF loader{context};
    const Tarn::ResourceOptions options{Tarn::BINARY_GLTF, Tarn::KEEP_ALPHA_MODE_GLTF};
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// Loading the model once: what every copy would cost if each loaded the file again.
void BM_GltfLoadOnce(benchmark::State& state) {
    Setup& s = setup();
    double added = 0.0;
    for (auto _ : state) {
        const double before = heapMiB();
        std::unique_ptr<Tarn::Resource> model(
                s.loader.load(s.glb.data(), s.glb.size(), &s.options));
        if (!model) state.SkipWithError("the GLB did not load");
        model->getProgress();
        s.context.getEngine()->flushAndWait();
        added += heapMiB() - before;
        state.PauseTiming();
        model.reset();
        s.context.getEngine()->flushAndWait();
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = added / double(state.iterations());
    state.counters["glb_MiB"] = double(s.glb.size()) / (1024.0 * 1024.0);
}

// Placing 1,000 copies of a freshly loaded model, one call each.
void BM_GltfPlaceThousandCopies(benchmark::State& state) {
    Setup& s = setup();
    std::size_t built = 0;
    double added = 0.0;
    std::vector<std::unique_ptr<Tarn::Resource>> copies;
    copies.reserve(kCopies);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Tarn::Resource> model(
                s.loader.load(s.glb.data(), s.glb.size(), &s.options));
        if (!model) {
            state.SkipWithError("the GLB did not load");
            break;
        }
        model->getProgress();
        s.context.getEngine()->flushAndWait();
        const std::size_t builtBefore = s.loader.getModelsBuilt();
        state.ResumeTiming();
        const double before = heapMiB();
        for (std::size_t i = 0; i < kCopies; ++i) {
            Tarn::Resource* copy = nullptr;
            model->createInstances(&copy, 1);
            copies.emplace_back(copy);
        }
        s.context.getEngine()->flushAndWait();
        added += heapMiB() - before;
        built += s.loader.getModelsBuilt() - builtBefore;
        state.PauseTiming();
        copies.clear();
        model.reset();
        s.context.getEngine()->flushAndWait();
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = added / double(state.iterations());
    state.counters["models_built"] = double(built);
    state.counters["per_copy_us"] =
            benchmark::Counter(double(kCopies) * double(state.iterations()),
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GltfLoadOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GltfPlaceThousandCopies)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
