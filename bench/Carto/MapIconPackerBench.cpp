// Packing 1,000 SVG icons into one atlas page: as distance fields (the vector-icon page, 128-pixel
// cells) and as coverage rasters (the map-icon page, 64-pixel cells). Reports icons per second.
#include "Tarn/Core/AtlasData.h"
#include "Tarn/Carto/DistanceField.h"
#include "Tarn/Carto/MapIconPacker.h"
#include "Tarn/Carto/SvgShape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// 1,000 different icons: polygons of 3 to 10 sides with a round hole and a bar, as the
// project's own icons are drawn.
std::vector<std::string> Icons() {
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
        // Sides run 3 to 10 and start over at every eighth icon, so icons 0 and 8 are both
        // triangles. The 0.1 * i turn below keeps them apart: icon 8 is rotated by 0.8 radians.
        const int sides = 3 + i % 8;
        std::string d = "M";
        for (int k = 0; k < sides; ++k) {
            const double a = 0.1 * i + 6.283185307179586 * k / sides;
            char point[48];
            // The first point takes no " L" because the path already starts with "M".
            std::snprintf(point, sizeof point, "%s%.2f %.2f", k ? " L" : "", 32 + 22 * std::cos(a),
                          30 + 22 * std::sin(a));
            d += point;
        }
        // The two arcs draw a circle of radius 8 around (32, 30), the polygon's own centre. They
        // run against the polygon's direction, so SVG's default nonzero fill rule leaves a hole.
        // Even the triangle, whose sides lie 11 units from the centre, contains it whole.
        d += " Z M32 22 A8 8 0 1 0 32 38 A8 8 0 1 0 32 22 Z M22 56 h" + std::to_string(4 + i % 20) +
             " v4 h-4 Z";
        out.push_back(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><path d=")" +
                      d + R"("/></svg>)");
    }
    return out;
}

void Pack(benchmark::State& state, bool distanceField, float size) {
    const std::vector<std::string> icons = Icons();
    for (auto _ : state) {
        // A fresh atlas and packer for each iteration make every pass pack all the icons again.
        // The atlas is declared first so that it outlives the packer, which is given its address.
        Tarn::AtlasData atlas;
        atlas.variants.resize(1);
        atlas.variants[0].fontSize = size;
        atlas.variants[0].distanceRange = 20.0f;
        atlas.images.resize(1);
        Tarn::Carto::MapIconPacker packer;
        packer.setAtlas(&atlas);
        packer.setDistanceField(distanceField);
        for (std::size_t i = 0; i < icons.size(); ++i) {
            packer.addIconData(static_cast<std::int32_t>(i), icons[i].data(), icons[i].size(),
                               false, Tarn::ARFontGlyphImage::SvgText);
        }
        // The glyph count is checked as well as the result, so that a run which dropped icons is
        // not reported as a fast one. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!packer.packPages() || atlas.variants[0].glyphs.size() != icons.size()) {
            state.SkipWithError("icons not packed");
            break;
        }
        state.counters["page_px"] = static_cast<double>(atlas.images[0].width);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(icons.size()));
}

void BM_PackDistanceFieldIcons(benchmark::State& state) { Pack(state, true, 128.0f); }
void BM_PackRasterIcons(benchmark::State& state) { Pack(state, false, 64.0f); }

// The distance fields of the same 1,000 icons at 128 pixels, on one thread, without the page.
void BM_DistanceFieldIcons(benchmark::State& state) {
    // The size must match the count Icons() returns, because the loop below indexes shapes without
    // a bounds check. Parsing happens before the timed loop and is not measured.
    std::vector<Tarn::Carto::SvgShape> shapes(1000);
    const std::vector<std::string> icons = Icons();
    for (std::size_t i = 0; i < icons.size(); ++i) {
        if (!shapes[i].parse(icons[i].data(), icons[i].size())) {
            state.SkipWithError("icon not parsed");
            return;
        }
    }
    for (auto _ : state) {
        for (const Tarn::Carto::SvgShape& shape : shapes) {
            benchmark::DoNotOptimize(
                    Tarn::Carto::DistanceField::Generate(shape, 128, 128, 2.0, 2.0, 20.0));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(shapes.size()));
}

// The PNG encoding of a 4096 x 4096 single-channel page alone: 32 x 32 cells of round fields
// (ramps around each centre, flat beyond them), as a distance-field page looks.
void BM_EncodePage(benchmark::State& state) {
    constexpr std::size_t kSize = 4096, kCell = 128;
    std::vector<std::uint8_t> page(kSize * kSize);
    for (std::size_t y = 0; y < kSize; ++y) {
        for (std::size_t x = 0; x < kSize; ++x) {
            // The centre shifts by up to 6 pixels across and 4 down depending on the cell, so that
            // neighbouring cells are not plain copies.
            const double dx = double(x % kCell) - 63.5 + double((y / kCell) % 7);
            const double dy = double(y % kCell) - 63.5 + double((x / kCell) % 5);
            // This is 288 - 4r at distance r from the centre: 128 at r = 40, at least 255 within r
            // = 8.25 and at most 0 from r = 72. Clamping comes before the cast, since converting
            // an out-of-range double to uint8_t is undefined.
            const double v = 128.0 + 4.0 * (40.0 - std::sqrt(dx * dx + dy * dy));
            page[y * kSize + x] = static_cast<std::uint8_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
        }
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> png =
                Tarn::AtlasData::EncodePage(page.data(), kSize, kSize, 1, int(state.range(0)));
        if (png.empty()) {
            state.SkipWithError("page not encoded");
            break;
        }
        bytes = png.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
    // Throughput counts the raw pixels, 16 MiB per iteration, not the PNG's size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

} // namespace

// The two arguments reach EncodePage as its last parameter.
BENCHMARK(BM_EncodePage)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DistanceFieldIcons)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PackDistanceFieldIcons)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PackRasterIcons)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
