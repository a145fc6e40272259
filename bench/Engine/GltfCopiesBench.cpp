// Placing copies of one glTF model against loading it: a GLB of a textured grid (about 1.6 MB)
// is loaded once from memory, then 1,000 copies are placed one at a time, as the editor places
// one per model item. Each run reports its time and the heap memory it added; the copies
// share the model's buffers, textures and material instances, so 1,000 of them should cost far
// less than loading the model again would. Filament's no-op backend: GPU memory is not counted.

#include <benchmark/benchmark.h>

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

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// One grid mesh with positions, normals and texture coordinates, 32-bit indices and a lit
// material.
std::vector<std::uint8_t> makeGlb() {
    const std::size_t vertices = std::size_t(kSide) * kSide;
    const std::size_t indices = std::size_t(kSide - 1) * (kSide - 1) * 6;
    std::vector<float> attributes;
    attributes.reserve(vertices * 8);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float u = float(x) / (kSide - 1), v = float(y) / (kSide - 1);
            attributes.insert(attributes.end(), {u, 0.0f, v, 0.0f, 1.0f, 0.0f, u, v});
        }
    }
    std::vector<std::uint32_t> triangles;
    triangles.reserve(indices);
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t a = std::uint32_t(y * kSide + x), b = a + 1, c = a + kSide,
                                d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    }
    const std::size_t attributeBytes = attributes.size() * 4;
    const std::size_t indexBytes = triangles.size() * 4;
    const std::string count = std::to_string(vertices);
    const std::string json =
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
            R"("nodes":[{"name":"grid","mesh":0}],"materials":[{"name":"ground"}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},)"
            R"("indices":3,"material":0}]}],"buffers":[{"byteLength":)" +
            std::to_string(attributeBytes + indexBytes) + R"(}],"bufferViews":[{"buffer":0,)" +
            R"("byteLength":)" + std::to_string(attributeBytes) +
            R"(,"byteStride":32,"target":34962},{"buffer":0,"byteOffset":)" +
            std::to_string(attributeBytes) + R"(,"byteLength":)" + std::to_string(indexBytes) +
            R"(,"target":34963}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" +
            count + R"(,"type":"VEC3","min":[0,0,0],"max":[1,0,1]},)" +
            R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":)" + count +
            R"(,"type":"VEC3"},{"bufferView":0,"byteOffset":24,"componentType":5126,"count":)" +
            count + R"(,"type":"VEC2"},{"bufferView":1,"componentType":5125,"count":)" +
            std::to_string(indices) + R"(,"type":"SCALAR"}]})";
    std::string text = json;
    while (text.size() % 4) text.push_back(' ');
    std::vector<std::uint8_t> glb;
    const std::size_t total = 12 + 8 + text.size() + 8 + attributeBytes + indexBytes;
    put32(glb, 0x46546C67);
    put32(glb, 2);
    put32(glb, std::uint32_t(total));
    put32(glb, std::uint32_t(text.size()));
    put32(glb, 0x4E4F534A);
    glb.insert(glb.end(), text.begin(), text.end());
    put32(glb, std::uint32_t(attributeBytes + indexBytes));
    put32(glb, 0x004E4942);
    const auto* a = reinterpret_cast<const std::uint8_t*>(attributes.data());
    glb.insert(glb.end(), a, a + attributeBytes);
    const auto* t = reinterpret_cast<const std::uint8_t*>(triangles.data());
    glb.insert(glb.end(), t, t + indexBytes);
    return glb;
}

// Heap memory in use (allocated and not freed), so that memory freed by an earlier run and used
// again still counts.
double heapMiB() {
    const struct mallinfo2 info = ::mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Setup {
    Setup() : glb(makeGlb()) {}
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
