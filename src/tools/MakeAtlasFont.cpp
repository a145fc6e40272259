// Makes the built-in atlas fonts of the canvas from the fonts Debian installs: every glyph of the
// canvas's character lists rendered as a distance field with FreeType's SDF renderer, packed into
// one atlas image (PNG) shared by two variants (Latin, Hangul and the editor's icons; kana and CJK
// symbols), written as an atlas container. The icons are taken from the built icon font (a
// distance-field atlas container), resampled to the font's size and range.
//
//     tarn_make_atlas_font <mtsdf|psdf> <font size> <distance range> <width> <height> <output>
//                          <Latin font> <CJK font collection> <icon font atlas>
//
// "mtsdf" writes four equal channels (the field in R, G and B and the true distance in A);
// "psdf" one channel. The build runs it once and keeps the result in the build folder.

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/DecodeUtf8.h"
#include "Tarn/Core/FontGlyphLists.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <stb/stb_image.h>
#include <stb/stb_rect_pack.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Source {
    FT_Face face = nullptr;
};

struct Rendered {
    std::uint32_t codepoint = 0;
    std::uint32_t variant = 0;
    float advance = 0.0f;
    int left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> pixels;
};

// The icon font's distance-field page (top row first) and its glyphs.
struct IconSource {
    Tarn::AtlasData atlas;
    std::vector<std::uint8_t> page;
    int width = 0, height = 0;
    float range = 1.0f;

    bool read(const char* path) {
        std::vector<std::uint8_t> bytes;
        if (!Tarn::ReadWholeFile(path, bytes) || !atlas.read(bytes.data(), bytes.size()) ||
            atlas.images.empty() || atlas.variants.empty())
            return false;
        const Tarn::AtlasData::Image& image = atlas.images[0];
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(image.data.data(), int(image.data.size()), &width,
                                                &height, &channels, 1);
        if (!pixels) return false;
        Tarn::AtlasData::RowsTopFirst(image, pixels, std::size_t(width), std::size_t(height), 1);
        page.assign(pixels, pixels + std::size_t(width) * height);
        stbi_image_free(pixels);
        range = atlas.variants[0].distanceRange;
        return true;
    }

    // The icon as a field of size x size pixels spanning `spread` pixels each side of the edge
    // (as FreeType's renderer writes them: 128 on the edge); false without such an icon.
    bool render(std::uint32_t cp, int size, int spread, std::vector<std::uint8_t>& out) const {
        for (const Tarn::AtlasData::Glyph& g : atlas.variants[0].glyphs) {
            if (g.codepoint != cp) continue;
            const int x0 = int(g.imageBounds[0]), y0 = int(g.imageBounds[3]);
            const int w = int(g.imageBounds[2] - g.imageBounds[0]);
            const int h = int(g.imageBounds[1] - g.imageBounds[3]);
            const float sx = float(w) / float(size), sy = float(h) / float(size);
            const auto texel = [&](int x, int y) {
                x = x < 0 ? 0 : x >= w ? w - 1 : x;
                y = y < 0 ? 0 : y >= h ? h - 1 : y;
                return float(page[std::size_t(y0 + y) * width + x0 + x]);
            };
            out.assign(std::size_t(size) * size, 0);
            for (int y = 0; y < size; ++y) {
                const float v = (y + 0.5f) * sy - 0.5f;
                const int iy = int(std::floor(v));
                const float fy = v - float(iy);
                for (int x = 0; x < size; ++x) {
                    const float u = (x + 0.5f) * sx - 0.5f;
                    const int ix = int(std::floor(u));
                    const float fx = u - float(ix);
                    const float field =
                            (texel(ix, iy) * (1 - fx) + texel(ix + 1, iy) * fx) * (1 - fy) +
                            (texel(ix, iy + 1) * (1 - fx) + texel(ix + 1, iy + 1) * fx) * fy;
                    // Source pixels to target pixels, then to the target's spread.
                    const float distance = (field / 256.0f - 0.5f) * range / sx;
                    const float value = (distance / float(2 * spread) + 0.5f) * 256.0f;
                    out[std::size_t(y) * size + x] = std::uint8_t(value < 0.0f     ? 0.0f
                                                                  : value > 255.0f ? 255.0f
                                                                                   : value);
                }
            }
            return true;
        }
        return false;
    }
};

std::vector<std::uint32_t> CodePoints(const std::string& utf8) {
    std::vector<std::uint32_t> out;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        std::uint32_t cp = 0;
        const int n = Tarn::decodeUtf8(cp, p, end);
        if (n <= 0) break;
        out.push_back(cp);
        p += n;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 10) {
        std::fprintf(
                stderr,
                "usage: %s <mtsdf|psdf> <size> <range> <width> <height> <output> <latin font> <cjk fonts> <icon font>\n",
                argv[0]);
        return 2;
    }
    const bool mtsdf = std::strcmp(argv[1], "mtsdf") == 0;
    const int size = std::atoi(argv[2]);
    const int range = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]);
    const int height = std::atoi(argv[5]);
    const char* output = argv[6];
    if (size <= 0 || range < 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "tarn_make_atlas_font: bad size, range or atlas size\n");
        return 2;
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 1;
    FT_Int spread = range / 2; // the field covers range pixels: spread on either side of the edge
    FT_Property_Set(library, "sdf", "spread", &spread);
    FT_Property_Set(library, "bsdf", "spread", &spread);
    // Latin from the Latin font; Hangul from the Korean face of the CJK collection; kana from
    // its Japanese face.
    Source latin, korean, japanese;
    IconSource icons;
    if (FT_New_Face(library, argv[7], 0, &latin.face) != 0 ||
        FT_New_Face(library, argv[8], 1, &korean.face) != 0 ||
        FT_New_Face(library, argv[8], 0, &japanese.face) != 0 || !icons.read(argv[9])) {
        std::fprintf(stderr, "tarn_make_atlas_font: cannot open the fonts %s, %s and %s\n", argv[7],
                     argv[8], argv[9]);
        return 1;
    }
    for (FT_Face f : {latin.face, korean.face, japanese.face}) {
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size));
    }

    std::vector<std::uint32_t> first;
    for (std::uint32_t cp = 32; cp <= 126; ++cp) first.push_back(cp);
    for (std::uint32_t cp = 160; cp <= 255; ++cp) first.push_back(cp);
    for (std::uint32_t cp = 0x2000; cp <= 0x206F; ++cp) first.push_back(cp);
    for (std::uint32_t cp : CodePoints(Tarn::fontHangulList())) {
        if (cp > 0x7e) first.push_back(cp);
    }
    for (std::uint32_t cp : CodePoints(Tarn::fontIconList())) first.push_back(cp);
    const std::vector<std::uint32_t> second = CodePoints(Tarn::fontKanaList());

    Tarn::AtlasData atlas;
    atlas.metadataFormat = 1;
    atlas.metadata = "Tessary built-in atlas font";
    std::vector<Rendered> glyphs;
    for (std::uint32_t variant = 0; variant < 2; ++variant) {
        Tarn::AtlasData::Variant v;
        v.name = variant == 0 ? "Latin and Hangul" : "Kana and CJK symbols";
        v.imageType = mtsdf ? Tarn::AtlasData::Mtsdf : Tarn::AtlasData::Psdf;
        v.fontSize = static_cast<float>(size);
        v.distanceRange = static_cast<float>(range);
        v.emSize = 1.0f;
        const FT_Face metricsFace = variant == 0 ? latin.face : japanese.face;
        v.ascender = static_cast<float>(metricsFace->size->metrics.ascender) / 64.0f / size;
        v.descender = static_cast<float>(metricsFace->size->metrics.descender) / 64.0f / size;
        v.lineHeight = static_cast<float>(metricsFace->size->metrics.height) / 64.0f / size;
        v.fallbackGlyph = '?';
        atlas.variants.push_back(v);
        for (std::uint32_t cp : variant == 0 ? first : second) {
            if (variant == 0 && cp >= 0xE000 && cp <= 0xF8FF) {
                // An icon: one em square on the baseline with an eighth of it below.
                Rendered r;
                r.codepoint = cp;
                r.variant = variant;
                r.advance = static_cast<float>(size);
                if (!icons.render(cp, size, spread, r.pixels)) continue;
                r.left = 0;
                r.top = size - size / 8;
                r.width = r.rows = size;
                glyphs.push_back(std::move(r));
                continue;
            }
            FT_Face face = variant == 1                        ? japanese.face
                           : FT_Get_Char_Index(latin.face, cp) ? latin.face
                                                               : korean.face;
            const FT_UInt index = FT_Get_Char_Index(face, cp);
            if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) continue;
            Rendered r;
            r.codepoint = cp;
            r.variant = variant;
            r.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
            if (face->glyph->outline.n_points > 0 &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0) {
                const FT_Bitmap& b = face->glyph->bitmap;
                r.left = face->glyph->bitmap_left;
                r.top = face->glyph->bitmap_top;
                r.width = static_cast<int>(b.width);
                r.rows = static_cast<int>(b.rows);
                r.pixels.resize(std::size_t(r.width) * r.rows);
                for (int y = 0; y < r.rows; ++y) {
                    std::memcpy(&r.pixels[std::size_t(y) * r.width],
                                b.buffer + std::ptrdiff_t(y) * b.pitch, r.width);
                }
            }
            glyphs.push_back(std::move(r));
        }
    }

    // Pack every inked glyph with one pixel of space around it.
    std::vector<stbrp_rect> cells;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i].width == 0) continue;
        stbrp_rect cell{};
        cell.id = static_cast<int>(i);
        cell.w = static_cast<stbrp_coord>(glyphs[i].width + 1);
        cell.h = static_cast<stbrp_coord>(glyphs[i].rows + 1);
        cells.push_back(cell);
    }
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes.data(), width);
    if (!stbrp_pack_rects(&context, cells.data(), static_cast<int>(cells.size()))) {
        std::fprintf(stderr, "tarn_make_atlas_font: %zu glyphs do not fit %d x %d\n", cells.size(),
                     width, height);
        return 1;
    }
    const int channels = mtsdf ? 4 : 1;
    std::vector<std::uint8_t> image(std::size_t(width) * height * channels, 0);
    std::vector<bool> placed(glyphs.size(), false);
    std::vector<std::pair<int, int>> where(glyphs.size());
    for (const stbrp_rect& cell : cells) {
        const Rendered& r = glyphs[static_cast<std::size_t>(cell.id)];
        placed[static_cast<std::size_t>(cell.id)] = true;
        where[static_cast<std::size_t>(cell.id)] = {cell.x, cell.y};
        for (int y = 0; y < r.rows; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const std::uint8_t d = r.pixels[std::size_t(y) * r.width + x];
                std::uint8_t* px =
                        &image[(std::size_t(cell.y + y) * width + cell.x + x) * channels];
                for (int c = 0; c < channels; ++c) px[c] = d;
            }
        }
    }
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Rendered& r = glyphs[i];
        Tarn::AtlasData::Glyph g;
        g.codepoint = r.codepoint;
        g.image = 0;
        g.advance[0] = r.advance / size;
        if (placed[i]) {
            const float s = static_cast<float>(size);
            g.planeBounds[0] = r.left / s;
            g.planeBounds[1] = (r.top - r.rows) / s;
            g.planeBounds[2] = (r.left + r.width) / s;
            g.planeBounds[3] = r.top / s;
            // Image bounds in pixels from the page's top row.
            const auto [x, y] = where[i];
            g.imageBounds[0] = static_cast<float>(x);
            g.imageBounds[1] = static_cast<float>(y + r.rows);
            g.imageBounds[2] = static_cast<float>(x + r.width);
            g.imageBounds[3] = static_cast<float>(y);
        }
        atlas.variants[r.variant].glyphs.push_back(g);
    }
    Tarn::AtlasData::Image img;
    img.encoding = 8;
    img.width = static_cast<std::uint32_t>(width);
    img.height = static_cast<std::uint32_t>(height);
    img.channels = static_cast<std::uint32_t>(channels);
    img.pixelFormat = 8;
    img.imageType = mtsdf ? Tarn::AtlasData::Mtsdf : Tarn::AtlasData::Psdf;
    img.orientation = 1;
    img.data = Tarn::AtlasData::EncodePage(image.data(), std::size_t(width), std::size_t(height),
                                           std::size_t(channels));
    // Both variants lie on this one image (read with every variant's glyphs).
    atlas.images.push_back(std::move(img));

    if (!atlas.writeFile(output)) {
        std::fprintf(stderr, "tarn_make_atlas_font: cannot write %s\n", output);
        return 1;
    }
    for (FT_Face face : {latin.face, korean.face, japanese.face}) FT_Done_Face(face);
    FT_Done_FreeType(library);
    std::printf("%s: %zu glyphs\n", output, glyphs.size());
    return 0;
}
