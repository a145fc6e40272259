// A 50 MB GLB (one grid mesh with positions, normals, texture coordinates and 32-bit indices)
// loaded from memory by LoaderGLTF, and by Filament's glTF loader directly
// (createAssetFromBinary plus loadResources), in the same run. Both report bytes per second; the
// difference is what reading the document, rewriting it and carrying the asset into a model
// asset add.

#include <benchmark/benchmark.h>

#include "GridGlb.h"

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

struct Setup {
    Setup() : glb(TarnBench::MakeGridGlb(kSide, {100.0f, true, false})) {}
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
