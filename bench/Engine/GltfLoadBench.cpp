// A 50 MB GLB (one grid mesh with positions, normals, texture coordinates and 32-bit indices)
// loaded from memory by LoaderGLTF, and by Filament's glTF loader directly
// (createAssetFromBinary plus loadResources), in the same run. Both report bytes per second; the
// difference is what reading the document, rewriting it and carrying the asset into a model
// asset add.

#include <benchmark/benchmark.h>

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/Resource.h"

#include <filament/Engine.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/MaterialProvider.h>
#include <gltfio/ResourceLoader.h>
#include <utils/EntityManager.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 960; // vertices per grid side: about 51 MB

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

std::vector<std::uint8_t> makeGlb() {
    const std::size_t vertices = std::size_t(kSide) * kSide;
    const std::size_t indices = std::size_t(kSide - 1) * (kSide - 1) * 6;
    std::vector<float> attributes;
    attributes.reserve(vertices * 8);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float u = float(x) / (kSide - 1), v = float(y) / (kSide - 1);
            attributes.insert(attributes.end(), {u * 100.0f, 0.1f * float((x * 7 + y * 3) % 11),
                                                 v * 100.0f, 0.0f, 1.0f, 0.0f, u, v});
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
    const std::string json =
            R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
            R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}],)"
            R"("buffers":[{"byteLength":)" +
            std::to_string(attributeBytes + indexBytes) +
            R"(}],)"
            R"("bufferViews":[{"buffer":0,"byteLength":)" +
            std::to_string(attributeBytes) +
            R"(,"byteStride":32,"target":34962},{"buffer":0,"byteOffset":)" +
            std::to_string(attributeBytes) + R"(,"byteLength":)" + std::to_string(indexBytes) +
            R"(,"target":34963}],)"
            R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
            std::to_string(vertices) +
            R"(,"type":"VEC3","min":[0,0,0],"max":[100,1,100]},)"
            R"({"bufferView":0,"byteOffset":12,"componentType":5126,"count":)" +
            std::to_string(vertices) +
            R"(,"type":"VEC3"},{"bufferView":0,"byteOffset":24,"componentType":5126,"count":)" +
            std::to_string(vertices) +
            R"(,"type":"VEC2"},{"bufferView":1,"componentType":5125,"count":)" +
            std::to_string(indices) + R"(,"type":"SCALAR"}]})";
    std::string text = json;
    while (text.size() % 4) text.push_back(' ');
    std::vector<std::uint8_t> glb;
    const std::size_t total = 12 + 8 + text.size() + 8 + attributeBytes + indexBytes;
    glb.reserve(total);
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

struct Setup {
    Setup() : glb(makeGlb()) {}
    std::vector<std::uint8_t> glb;
    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_GltfioCreateAndLoad(benchmark::State& state) {
    Setup& s = setup();
    filament::Engine* engine = s.context.getEngine();
    gltfio::MaterialProvider* materials = gltfio::createMaterialGenerator(engine, false);
    gltfio::AssetConfiguration configuration{};
    configuration.engine = engine;
    configuration.materials = materials;
    gltfio::AssetLoader* loader = gltfio::AssetLoader::create(configuration);
    for (auto _ : state) {
        gltfio::FilamentAsset* asset =
                loader->createAssetFromBinary(s.glb.data(), std::uint32_t(s.glb.size()));
        auto resources = std::make_unique<gltfio::ResourceLoader>(
                gltfio::ResourceConfiguration{engine, "", true, true});
        resources->loadResources(asset);
        benchmark::DoNotOptimize(asset);
        state.PauseTiming();
        resources.reset();
        loader->destroyAsset(asset);
        engine->flushAndWait();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.glb.size()));
    materials->destroyMaterials();
    delete materials;
    gltfio::AssetLoader::destroy(&loader);
}

void BM_LoaderGLTF(benchmark::State& state) {
    Setup& s = setup();
    Tarn::LoaderGLTF loader(s.context);
    const Tarn::ResourceOptions binary{Tarn::BINARY_GLTF, Tarn::KEEP_ALPHA_MODE_GLTF};
    for (auto _ : state) {
        Tarn::Resource* resource = loader.load(s.glb.data(), s.glb.size(), &binary);
        if (!resource) state.SkipWithError("the GLB did not load");
        benchmark::DoNotOptimize(resource);
        state.PauseTiming();
        delete resource;
        s.context.getEngine()->flushAndWait();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s.glb.size()));
}

BENCHMARK(BM_GltfioCreateAndLoad)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(3)
        ->UseRealTime()
        ->ReportAggregatesOnly(true);
BENCHMARK(BM_LoaderGLTF)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->Repetitions(3)
        ->UseRealTime()
        ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
