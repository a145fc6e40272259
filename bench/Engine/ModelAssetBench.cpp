// Instances of one model asset of 100,352 triangles (a 224 x 224 grid of quads, 50,625 vertices):
// each run builds 1,000 instances and reports the time and the heap growth per instance, beside
// the size of the model's vertex and index data that an instance must not copy. The time
// includes draining the engine's command buffer every 100 instances, as frames would.

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

using namespace filament::math;

// Fills a model asset by hand with one flat grid, on the no-op backend, and measures what
// instantiating it costs. The GridModel constructor adds the buffers, a material instance, a
// primitive, the entities and a renderable record, and calls buildRenderables last. The benchmark
// then makes kInstances instances per iteration from that one asset, reads the heap before and
// after, and deletes them while the timer is paused.
constexpr std::uint32_t kCells = 224;
constexpr std::uint32_t kSide = kCells + 1;
constexpr int kInstances = 1000;

struct GridModel {
    GridModel() : context(nullptr, Tarn::Context::BACKEND_NOOP), asset(context) {
        filament::Engine& engine = *context.getEngine();
        auto* vertices = Tarn::createVertexBufferDescriptor(true, true);
        const std::uint32_t count = kSide * kSide;
        // Room is reserved up front because the loop below writes straight through the data
        // pointers by index.
        for (std::uint8_t a : {0, 1, 3, 4}) vertices->reserve(a, count);
        auto* positions = vertices->getArray(Tarn::VertexAttribute<0>{});
        auto* tangents = vertices->getArray(Tarn::VertexAttribute<1>{});
        auto* uv0 = vertices->getArray(Tarn::VertexAttribute<3>{});
        auto* uv1 = vertices->getArray(Tarn::VertexAttribute<4>{});
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::uint32_t i = y * kSide + x;
                positions->data[i] = float3(float(x), 0.0f, float(y));
                // The grid is flat, so every vertex carries the same value.
                tangents->data[i] = short4(0, 0, 0, 32767);
                // The largest coordinate is 224 * 256 = 57,344, which fits 16 bits; from 256 cells
                // a side the product would wrap to 0.
                uv0->data[i] = uv1->data[i] =
                        ushort2(std::uint16_t(x * 256), std::uint16_t(y * 256));
            }
        }
        // The loop wrote through the raw pointers, so the counts are set here by hand.
        positions->count = tangents->count = uv0->count = uv1->count = count;
        auto* indices = new Tarn::IndexBufferDescriptorImpl();
        indices->reserve(kCells * kCells * 6);
        std::uint32_t* out = indices->getData();
        for (std::uint32_t y = 0; y < kCells; ++y) {
            for (std::uint32_t x = 0; x < kCells; ++x) {
                const std::uint32_t a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
                // Cell 0 gives 0, 1, 225 and 225, 1, 226: both triangles share the edge b to c and
                // wind the same way.
                const std::uint32_t quad[6] = {a, b, c, c, b, d};
                for (std::uint32_t q : quad) *out++ = q;
            }
        }
        indices->getArray()->count = kCells * kCells * 6;
        vertexBytes = 0;
        for (std::uint8_t a : {0, 1, 3, 4}) vertexBytes += vertices->getByteSize(a);
        // The indices count too, so the reported size covers the whole mesh.
        vertexBytes += indices->getByteSize();

        asset.addBuffers(vertices, indices);
        asset.materialInstances.push_back(context.findMaterial("::unlit")->createInstance());
        asset.primitives.push_back({0, 0, 0, 0, 0, 4});

        filament::TransformManager& tm = engine.getTransformManager();
        const utils::Entity root = utils::EntityManager::get().create();
        const utils::Entity mesh = utils::EntityManager::get().create();
        // The root needs its transform component first: the next line looks it up as the mesh's
        // parent.
        tm.create(root);
        tm.create(mesh, tm.getInstance(root));
        asset.entities = {mesh};
        Tarn::ModelAsset::RenderableRecord record;
        record.primitives = {0};
        // Centre and half extent are both 112 in x and z, so the box spans 0 to 224 as the
        // positions do, with no height.
        record.box.center = {kCells * 0.5, 0.0, kCells * 0.5};
        record.box.halfExtent = {kCells * 0.5, 0.0, kCells * 0.5};
        asset.renderableRecords.push_back(record);
        asset.root = root;
        asset.buildRenderables();
    }

    // Declared before asset, so it is constructed first and destroyed last; asset is constructed
    // from it.
    Tarn::Context context;
    Tarn::ModelAsset asset;
    std::size_t vertexBytes = 0;
};

void BM_InstantiateGridModel(benchmark::State& state) {
    // Static, so the model is built once, ahead of the timed loop, and both argument cases use the
    // same asset.
    static GridModel model;
    const auto share = static_cast<std::uint32_t>(state.range(0));
    std::vector<Tarn::ModelAssetInstance*> instances;
    // Reserved outside the loop, and clear() keeps the capacity, so the vector's own storage does
    // not show up in the heap growth.
    instances.reserve(kInstances);
    double heapGrowth = 0.0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        for (int i = 0; i < kInstances; ++i) {
            instances.push_back(model.asset.instantiate(share));
            // The engine takes new renderables in through its command buffer, which a frame
            // would drain; drain it every 100 instances.
            if (i % 100 == 99) model.context.getEngine()->flushAndWait();
        }
        // Neither the second heap reading nor the deletes belong to the measured time. The last
        // instance, i = 999, has just triggered a drain, so the reading follows a flushed command
        // buffer.
        state.PauseTiming();
        // Both readings are unsigned; converting them before subtracting lets a shrinking heap
        // count as negative instead of wrapping.
        heapGrowth += double(mallinfo2().uordblks) - double(before);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            delete instances[i];
            if (i % 100 == 99) model.context.getEngine()->flushAndWait();
        }
        instances.clear();
        // The asset's own list is emptied along with the local one, so that the next iteration
        // starts without entries for deleted instances.
        model.asset.instances.clear();
        state.ResumeTiming();
    }
    // Seconds per instance (shown with an SI prefix).
    state.counters["time_per_instance"] =
            benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
    // The growth is summed over all iterations: 6,000,000 bytes over 3 iterations would be 2,000
    // per instance.
    state.counters["heap_bytes_per_instance"] =
            heapGrowth / (double(state.iterations()) * kInstances);
    state.counters["model_data_bytes"] = double(model.vertexBytes);
}

// The argument is passed unchanged to instantiate, so the two cases differ in nothing else.
BENCHMARK(BM_InstantiateGridModel)
        ->ArgName("share_materials")
        ->Arg(0)
        ->Arg(Tarn::ModelAsset::SHARE_MATERIALS)
        ->Unit(benchmark::kMillisecond);

} // namespace
