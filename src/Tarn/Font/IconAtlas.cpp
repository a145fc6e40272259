/*
 * Reads a distance-field icon atlas and renders single icons from it as coverage bitmaps. read
 * decodes the first image into one single-channel page and turns the first variant's glyphs into
 * cells, sorted by code point. find searches those cells by halving, and coverage resamples a
 * cell's distances to the wanted size and converts them to edge coverage.
 */
#include "Tarn/Font/IconAtlas.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/Logger.h"

#include "Embedded/FontIconAtlas.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

const IconAtlas& IconAtlas::BuiltIn() {
    // Built on the first call and shared from then on. If reading fails, the atlas stays empty and
    // lookups find nothing.
    static const IconAtlas atlas = [] {
        IconAtlas a;
        const auto data = Embedded::FontIconAtlas();
        a.read(data.data(), data.size());
        return a;
    }();
    return atlas;
}

bool IconAtlas::read(const void* data, std::size_t size) {
    // Cleared before any check, so a failed read does not leave old icons behind.
    mCells.clear();
    mPage.clear();
    mPageWidth = mPageHeight = 0;
    AtlasData atlas;
    if (!atlas.read(data, size) || atlas.variants.empty() || atlas.images.empty()) {
        Logger::Instance().Log(LogLevel::Warning, "IconAtlas::read() -> not an icon atlas");
        return false;
    }
    const AtlasData::Image& image = atlas.images[0];
    int w = 0, h = 0, channels = 0;
    // stb_image takes the length as an int, hence the size limit. The last argument asks for one
    // channel whatever the image holds.
    stbi_uc* pixels = image.data.size() <= 0x7fffffff
                              ? stbi_load_from_memory(image.data.data(), int(image.data.size()), &w,
                                                      &h, &channels, 1)
                              : nullptr;
    if (pixels == nullptr || image.imageType != AtlasData::Psdf) {
        stbi_image_free(pixels);
        Logger::Instance().Log(LogLevel::Warning,
                               "IconAtlas::read() -> the atlas has no distance-field page");
        return false;
    }
    AtlasData::RowsTopFirst(image, pixels, std::size_t(w), std::size_t(h), 1);
    mPage.assign(pixels, pixels + std::size_t(w) * h);
    stbi_image_free(pixels);
    mPageWidth = w;
    mPageHeight = h;
    const AtlasData::Variant& variant = atlas.variants[0];
    // A missing range falls back to 1, since zero would flatten every distance in coverage.
    mRange = variant.distanceRange > 0.0f ? variant.distanceRange : 1.0f;
    for (const AtlasData::Glyph& g : variant.glyphs) {
        Cell c;
        c.codepoint = g.codepoint;
        // Bounds are left, bottom, right, top with y growing downwards: {10, 50, 42, 18} gives x
        // 10, y 18 and a cell of 32 by 32.
        c.x = int(std::lround(g.imageBounds[0]));
        c.y = int(std::lround(g.imageBounds[3]));
        c.width = int(std::lround(g.imageBounds[2] - g.imageBounds[0]));
        c.height = int(std::lround(g.imageBounds[1] - g.imageBounds[3]));
        // Cells kept here are non-empty and lie wholly on the page, which lets coverage index
        // mPage without further checks.
        if (g.image != 0 || c.width <= 0 || c.height <= 0 || c.x < 0 || c.y < 0 ||
            c.x + c.width > w || c.y + c.height > h)
            continue;
        mCells.push_back(c);
    }
    // find relies on this order for its binary search, and codepoints returns it.
    std::sort(mCells.begin(), mCells.end(),
              [](const Cell& a, const Cell& b) { return a.codepoint < b.codepoint; });
    return !mCells.empty();
}

// The pointer leads into mCells, so the next read makes it invalid.
const IconAtlas::Cell* IconAtlas::find(std::uint32_t codepoint) const {
    const auto it =
            std::lower_bound(mCells.begin(), mCells.end(), codepoint,
                             [](const Cell& c, std::uint32_t cp) { return c.codepoint < cp; });
    return it != mCells.end() && it->codepoint == codepoint ? &*it : nullptr;
}

bool IconAtlas::has(std::uint32_t codepoint) const { return find(codepoint) != nullptr; }

std::vector<std::uint32_t> IconAtlas::codepoints() const {
    std::vector<std::uint32_t> out;
    out.reserve(mCells.size());
    for (const Cell& c : mCells) out.push_back(c.codepoint);
    return out;
}

// The result is a square of width by width, rows from the top; a cell that is not square is
// stretched to fit. An unknown code point or a width below 1 gives an empty vector.
std::vector<std::uint8_t> IconAtlas::coverage(std::uint32_t codepoint, int width) const {
    const Cell* cell = find(codepoint);
    if (cell == nullptr || width <= 0) return {};
    std::vector<std::uint8_t> out(std::size_t(width) * width);
    const float sx = float(cell->width) / float(width);
    const float sy = float(cell->height) / float(width);
    // Field bytes are (distance / range + 0.5) x 256 in the page's pixels; one target pixel is
    // 1 / sx of them, and coverage runs from 0 to 1 across the target pixel at the edge.
    const float toTarget = mRange / sx;
    const auto texel = [&](int x, int y) {
        // Clamping to the cell repeats its border texels and keeps neighbouring icons out of the
        // blend.
        x = std::clamp(x, 0, cell->width - 1);
        y = std::clamp(y, 0, cell->height - 1);
        return float(mPage[std::size_t(cell->y + y) * mPageWidth + cell->x + x]);
    };
    for (int y = 0; y < width; ++y) {
        const float v = (y + 0.5f) * sy - 0.5f;
        const int y0 = int(std::floor(v));
        const float fy = v - y0;
        for (int x = 0; x < width; ++x) {
            // Maps pixel centre to texel centre. With a 32-wide cell and width 16, pixel 0 lands
            // at 0.5 and blends texels 0 and 1 equally. When enlarging, u can be negative, so
            // floor is needed where a plain cast would round towards zero.
            const float u = (x + 0.5f) * sx - 0.5f;
            const int x0 = int(std::floor(u));
            const float fx = u - x0;
            const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
            const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
            const float field = top * (1 - fy) + bottom * fy;
            // With a range of 4 and sx of 2, toTarget is 2: a field of 128 gives distance 0 and
            // byte 128, while 160 gives 0.25 and byte 191.
            const float distance = (field / 256.0f - 0.5f) * toTarget;
            out[std::size_t(y) * width + x] =
                    std::uint8_t(std::lround(std::clamp(distance + 0.5f, 0.0f, 1.0f) * 255.0f));
        }
    }
    return out;
}

} // namespace Tarn
