/*
 * Draws the glyphs listed in the caller's table into one-channel mask pages with FreeType, and
 * writes each glyph's advance, quad and texture coordinates back into its record. The outlines are
 * loaded and measured first, then packed as cells into the smallest page size that holds them all,
 * and only then rendered. With an outline width there are two pages, fill and stroked outline,
 * which share one cell and one set of coordinates per glyph. The face must have been loaded
 * before, and the pixel blocks of the pages pass to the caller.
 */
#include "Tarn/Font/FontFaceImpl.h"

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <stb/stb_rect_pack.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Tarn {

namespace {

// Edges in pixels relative to the glyph origin, with y growing upwards.
struct GlyphBox {
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
};

// Owns its FreeType glyphs until they are drawn or releaseEntries frees them. A null handle means
// that there is nothing to draw for that page.
struct AtlasEntry {
    GlyphBox fill;
    FT_Glyph fillGlyph = nullptr;
    GlyphBox outline;
    FT_Glyph outlineGlyph = nullptr;
};

// The pixel box of a control box: whole pixels widened by half a pixel on every side.
GlyphBox PixelBox(const FT_BBox& b) {
    // Leaves spare room around the ink. For xMin 0 and xMax 640 (10 pixels) the edges are -0.5 and
    // 11.5, which gives a cell 13 pixels wide.
    auto fl = [](FT_Pos v) { return std::floor(static_cast<float>(v) / 64.0f); };
    return {fl(b.xMin + 31) - 0.5f, fl(b.xMax + 95) + 0.5f, fl(b.yMin + 31) - 0.5f,
            fl(b.yMax + 95) + 0.5f};
}

// Tried in order, so the sizes must stay ascending for the first fit to be the smallest.
const std::pair<int, int> kPageSizes[] = {
        {1024, 1024}, {1024, 2048}, {2048, 2048}, {2048, 4096}, {4096, 4096}};

} // namespace

void FontFaceFreetypeAtlas::buildAtlas(GlyphTable& glyphs, KerningTable&,
                                       std::vector<FontAtlasPage>& pages) {
    if (!mFace || !mDesc) return;
    tsl::robin_map<std::uint32_t, AtlasEntry> entries(16);
    entries.max_load_factor(0.5f);
    const float outlineWidth = mDesc->outlineWidth;

    // 1. Load every glyph once.
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        GlyphMesh& record = it.value();
        const std::uint32_t cp = record.codePoint;
        // Code point 0 in a record marks a glyph without ink, so such records are passed over here
        // and when cells are made. Their key in the table is unchanged.
        if (cp == 0 || entries.count(cp)) continue;
        // The entry is made before loading, so a glyph that fails below keeps an entry with null
        // handles.
        AtlasEntry& entry = entries[cp];
        const FT_UInt index = FT_Get_Char_Index(mFace, cp);
        FT_Glyph glyph = nullptr;
        if (FT_Load_Glyph(mFace, index, mLoadFlags) != 0 || FT_Get_Glyph(mFace->glyph, &glyph) != 0)
            continue;
        // The casts below are valid only for outline glyphs.
        if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            FT_Done_Glyph(glyph);
            continue;
        }
        // Rounded up to whole pixels: 650 / 64 is about 10.16 and gives 11. It is read now because
        // the next load overwrites the glyph slot.
        record.advance = std::ceil(static_cast<float>(mFace->glyph->advance.x) / 64.0f);
        FT_BBox cbox;
        FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(glyph)->outline, &cbox);
        if (cbox.xMin == cbox.xMax || cbox.yMin == cbox.yMax) {
            record.codePoint = 0; // no ink: the advance stays
            FT_Done_Glyph(glyph);
            continue;
        }
        entry.fill = PixelBox(cbox);
        entry.fillGlyph = glyph;
        if (outlineWidth > 0.0f) {
            FT_Glyph copy = nullptr;
            FT_Stroker stroker = nullptr;
            // The stroker works on a copy, since the plain glyph is still needed for the fill
            // page.
            if (FT_Glyph_Copy(glyph, &copy) == 0 && FT_Stroker_New(mLibrary, &stroker) == 0) {
                // In 1/64 pixel, so a width of 2 gives 128.
                const auto radius = static_cast<FT_Fixed>(outlineWidth * 64.0f);
                FT_Stroker_Set(stroker, radius, FT_STROKER_LINECAP_SQUARE,
                               FT_STROKER_LINEJOIN_MITER_VARIABLE, radius);
                // On success the call frees the unstroked copy and puts the stroked glyph in its
                // place. The entry then takes it over, and nulling copy keeps the cleanup below
                // from freeing it.
                if (FT_Glyph_Stroke(&copy, stroker, 1) == 0) {
                    FT_Outline_Get_CBox(&reinterpret_cast<FT_OutlineGlyph>(copy)->outline, &cbox);
                    entry.outline = PixelBox(cbox);
                    entry.outlineGlyph = copy;
                    copy = nullptr;
                }
            }
            if (stroker) FT_Stroker_Done(stroker);
            if (copy) FT_Done_Glyph(copy);
        }
    }

    // 2-3. Pages and cells.
    const int pageCount = outlineWidth > 0.0f ? 2 : 1;
    std::vector<stbrp_rect> cells;
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        const std::uint32_t cp = it->second.codePoint;
        if (cp == 0) continue;
        const AtlasEntry& entry = entries[cp];
        stbrp_rect cell{};
        cell.id = static_cast<int>(cp);
        // With two pages the outline box sizes the cell, because the same position serves both
        // pages.
        const GlyphBox& box = pageCount == 2 ? entry.outline : entry.fill;
        if (entry.fillGlyph) {
            cell.w = static_cast<stbrp_coord>(static_cast<int>(box.right - box.left + 1.0f));
            cell.h = static_cast<stbrp_coord>(static_cast<int>(box.top - box.bottom + 1.0f));
        } else {
            // A glyph that did not load still takes one pixel, and nothing is drawn there.
            cell.w = cell.h = 1;
        }
        cells.push_back(cell);
    }

    // 4. The smallest candidate that holds every cell.
    int width = 0, height = 0;
    std::vector<stbrp_node> nodes;
    for (const auto& [w, h] : kPageSizes) {
        // As many nodes as the page is wide, which lets the packer place cells at single-pixel
        // steps.
        nodes.assign(static_cast<std::size_t>(w), stbrp_node{});
        stbrp_context context;
        stbrp_init_target(&context, w, h, nodes.data(), w);
        // The packer returns 1 only when every cell fits, and each attempt overwrites the
        // positions of the one before. With no cells the first size is taken and the pages stay
        // blank.
        if (cells.empty() ||
            stbrp_pack_rects(&context, cells.data(), static_cast<int>(cells.size())) == 1) {
            width = w;
            height = h;
            break;
        }
    }
    auto releaseEntries = [&entries] {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.fillGlyph) FT_Done_Glyph(it->second.fillGlyph);
            if (it->second.outlineGlyph) FT_Done_Glyph(it->second.outlineGlyph);
        }
    };
    // No size was large enough: no page is added, but the advances written in step 1 remain.
    if (width == 0) {
        releaseEntries();
        return;
    }

    // 5. The pages.
    const std::size_t firstPage = pages.size();
    // Page 0 is the fill and page 1 the outline, counted from firstPage because the caller's list
    // may already hold pages.
    for (int p = 0; p < pageCount; ++p) {
        FontAtlasPage page;
        page.width = width;
        page.height = height;
        page.channels = 1;
        page.byteSize = std::uint64_t(width) * height;
        // Zeroed memory, so pixels that no glyph covers have no coverage.
        page.pixels = static_cast<std::uint8_t*>(std::calloc(page.byteSize, 1));
        page.type = FontAtlasPageType::Mask;
        page.pixelRange = 0.0f;
        pages.push_back(page);
    }

    // 6. Draw, the outline page first.
    for (const stbrp_rect& cell : cells) {
        // The cell's id carries the code point, so drawing does not depend on the order of the
        // cells.
        auto found = glyphs.find(static_cast<std::uint32_t>(cell.id));
        if (found == glyphs.end()) continue;
        GlyphMesh& record = found.value();
        AtlasEntry& entry = entries[static_cast<std::uint32_t>(cell.id)];
        bool first = true;
        // The bitmap drawn first sets the quad and texture coordinates. That has to be the larger
        // outline, so that the quad covers both pages; without one the fill sets them.
        for (int p = pageCount - 1; p >= 0; --p) {
            // A reference, because rendering replaces the handle with a bitmap glyph and frees the
            // old one. If rendering fails, the handle stays in the entry for releaseEntries.
            FT_Glyph& glyph = p == 1 ? entry.outlineGlyph : entry.fillGlyph;
            if (!glyph || FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0)
                continue;
            auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
            const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
            int x = cell.x, y = cell.y;
            if (first) {
                record.xLeft = static_cast<float>(bitmapGlyph->left);
                record.xRight = record.xLeft + static_cast<float>(bitmap.width);
                // Top is the height of the first row above the baseline: top 20 with 24 rows puts
                // the bottom at -4.
                record.yTop = static_cast<float>(bitmapGlyph->top);
                record.yBottom = record.yTop - static_cast<float>(bitmap.rows);
                record.uLeft = static_cast<float>(cell.x) / width;
                record.uRight = record.uLeft + static_cast<float>(bitmap.width) / width;
                // Rows run downwards in the page, so vTop is smaller than vBottom.
                record.vTop = static_cast<float>(cell.y) / height;
                record.vBottom = record.vTop + static_cast<float>(bitmap.rows) / height;
                first = false;
            } else {
                // Centres the fill within the outline's area, so one quad lines up on both pages:
                // a 30 pixel fill in a 34 pixel outline starts 2 pixels in.
                x = static_cast<int>(cell.x + (record.xRight - record.xLeft - bitmap.width) * 0.5f);
                y = static_cast<int>(cell.y + (record.yTop - record.yBottom - bitmap.rows) * 0.5f);
            }
            std::uint8_t* target = pages[firstPage + p].pixels;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int ty = y + static_cast<int>(row);
                // Rows and columns that fall outside the page are dropped instead of written out
                // of bounds.
                if (ty < 0 || ty >= height) continue;
                // Rows are pitch bytes apart, which can differ from the width and is signed.
                const std::uint8_t* src =
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const int tx = x + static_cast<int>(col);
                    if (tx >= 0 && tx < width) target[std::size_t(ty) * width + tx] = src[col];
                }
            }
            FT_Done_Glyph(glyph);
            // Nulled so that releaseEntries does not free it again.
            glyph = nullptr;
        }
    }
    // Frees the glyphs that were never drawn or failed to render.
    releaseEntries();
}

} // namespace Tarn
