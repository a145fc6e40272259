// One canvas frame: 100,000 line segments recorded into a draw list (as a segment list, as
// 1,000 polylines, through a transform and clip volume, and with 10,000 glyphs of text), then
// encoded into the Filament buffers of one renderable (frame build on the no-op backend). The
// time is per frame; the goal is below 5 ms. A further frame holds 10,000 shape, text and image
// primitives.

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::float3;
using filament::math::mat4;

constexpr int kSegments = 100000;

struct Canvas {
    Canvas()
        : context(nullptr, Tarn::Context::BACKEND_NOOP), list(Tarn::DrawList::create(context)) {
        points.reserve(2 * kSegments);
        for (int i = 0; i < kSegments; ++i) {
            const float a = 0.001f * i;
            points.push_back(float3(std::cos(a) * 0.5f, std::sin(a) * 0.5f, 0.0f));
            points.push_back(float3(std::cos(a) * 0.9f, std::sin(a) * 0.9f, 0.0f));
        }
        strip.reserve(kSegments + 1000);
        for (int i = 0; i < kSegments + 1000; ++i)
            strip.push_back(float3(0.00001f * i - 0.5f, 0.3f * std::sin(0.01f * i), 0.0f));
    }
    ~Canvas() { context.destroy(list); }

    Tarn::Context context;
    Tarn::DrawList* list;
    std::vector<float3> points;
    std::vector<float3> strip;
};

void BM_SegmentList(benchmark::State& state) {
    Canvas c;
    for (auto _ : state) {
        c.list->reset();
        c.list->pushStyleFloat(Tarn::DrawListStyle::lineWidth, 2.0f);
        c.list->drawLines(c.points.data(), c.points.size(), nullptr, 0);
        c.list->popStyle(1);
        c.list->build(c.list->getEntity(), {});
        c.context.flushAndWait(); // as the end of a frame: the driver takes the uploads
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_SegmentList)->Unit(benchmark::kMillisecond);

void BM_Polylines(benchmark::State& state) {
    Canvas c;
    for (auto _ : state) {
        c.list->reset();
        // 1,000 polylines of 101 points: 100,000 segments.
        for (int k = 0; k < 1000; ++k) c.list->drawPolyline(c.strip.data() + k * 101, 101, false);
        c.list->build(c.list->getEntity(), {});
        c.context.flushAndWait(); // as the end of a frame: the driver takes the uploads
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_Polylines)->Unit(benchmark::kMillisecond);

void BM_SegmentListTransformedAndClipped(benchmark::State& state) {
    Canvas c;
    for (auto _ : state) {
        c.list->reset();
        c.list->pushTransform(mat4::rotation(0.3, double3(0, 0, 1)), true);
        c.list->pushClipVolume(mat4::scaling(double3(1.25)));
        c.list->drawLines(c.points.data(), c.points.size(), nullptr, 0);
        c.list->popClipVolume(1);
        c.list->popTransform(1);
        c.list->build(c.list->getEntity(), {});
        c.context.flushAndWait(); // as the end of a frame: the driver takes the uploads
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_SegmentListTransformedAndClipped)->Unit(benchmark::kMillisecond);

// The frame the canvas is sized for: 100,000 segments and 10,000 glyphs (100 labels of 100
// characters in Latin, Hangul and kana), recorded and encoded.
void BM_SegmentsAndGlyphs(benchmark::State& state) {
    Canvas c;
    const std::string label = [] {
        std::string s;
        for (int i = 0; i < 10; ++i) s += "Tessary!\xea\xb0\x80\xe3\x81\x82"; // 10 glyphs each
        return s;
    }();
    c.list->textInstance(); // the default font's atlas is decoded once, before the frames
    for (auto _ : state) {
        c.list->reset();
        c.list->drawLines(c.points.data(), c.points.size(), nullptr, 0);
        for (int k = 0; k < 100; ++k) {
            c.list->drawText(label.data(), label.size(), double3(0.01 * k, 0.0, 0.0));
        }
        c.list->build(c.list->getEntity(), {});
        c.context.flushAndWait();
    }
    state.counters["glyphs"] =
            static_cast<double>(c.list->buffer(1, Tarn::DrawList::Glyphs)->vertexCount() / 4);
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_SegmentsAndGlyphs)->Unit(benchmark::kMillisecond);

// A frame of 10,000 primitives of every kind the editor's views draw: 2,000 boxes (faces, edges
// and corners), 2,000 circles of 16 segments (fill and outline), 2,000 quads, 2,000 cylinders of
// 12 segments, 1,900 short labels and 100 images, under a transform and with depth clearing;
// recorded, built into one renderable and hashed, as a frame that changed.
void BM_TenThousandPrimitives(benchmark::State& state) {
    Canvas c;
    c.list->textInstance();
    c.list->setDepthCulling(true);
    std::uint32_t hash = 0;
    for (auto _ : state) {
        c.list->reset();
        c.list->pushTransform(mat4::translation(double3(1000.0, 0.0, -5.0)), true);
        c.list->pushStyleInt(Tarn::DrawListStyle::drawFlags, 7);
        for (int i = 0; i < 2000; ++i) {
            const double x = 0.01 * i;
            c.list->drawBox(double3(x, 0.0, 0.0), double3(0.004));
            c.list->drawCircle(double3(x, 1.0, 0.0), double3(0, 0, 1), 0.004, 16, false);
            c.list->drawQuad(double3(x, 2.0, 0.0), double3(0.004, 0, 0), double3(0, 0.004, 0));
            c.list->drawCylinder(double3(x, 3.0, 0.0), double3(x, 3.0, 0.01), 0.004, 12, false);
        }
        c.list->popStyle(1);
        for (int i = 0; i < 1900; ++i) c.list->drawText("Node 42", 7, double3(0.01 * i, 4.0, 0.0));
        c.list->popTransform(1);
        for (int i = 0; i < 100; ++i) {
            c.list->drawImage(nullptr, i % 2 == 0, {0.01f * i, 0.0f}, {0.01f, 0.0f}, {0.0f, 0.01f},
                              {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
        }
        c.list->build(c.list->getEntity(), {nullptr, 6, 0, 1, nullptr});
        hash = c.list->getContentHash(hash);
        c.context.flushAndWait();
    }
    benchmark::DoNotOptimize(hash);
    state.counters["renderable_primitives"] = static_cast<double>(c.list->primitiveCount());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TenThousandPrimitives)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
