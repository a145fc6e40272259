/*
 * Lays text out in two passes. The first walks the characters with a pen, writes each glyph's
 * vertices left-aligned below y = 0 and notes every line's vertex range and width. Only then are
 * the block's width and height known, so the second pass shifts lines for alignment and the whole
 * block for box and anchor. Output is appended after what the buffer already holds.
 */
#include "Tarn/Canvas/CanvasTextLayout.h"

#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Core/DecodeUtf8.h"
#include "Tarn/Font/Font.h"

#include <cmath>
#include <vector>

namespace Tarn {

namespace {

// One line's vertices, from first up to but not including end, counted from this text's first
// vertex and not the buffer's. The width is the pen's x at the line's end, in pixels.
struct Line {
    std::size_t first;
    std::size_t end;
    float width;
};

} // namespace

std::size_t CanvasTextLayout::layout(const Font& font, CanvasBuffer& glyphs, const Params& p,
                                     const char* text, const char* end, double* bounds,
                                     std::size_t* indicesAppended) {
    if (indicesAppended) *indicesAppended = 0;
    const FontMetrics& m = font.metrics();
    const float F = m.size;
    // Written as !(F > 0) so that a NaN size is refused along with zero and negative ones, before
    // the division by F.
    if (!text || text == end || !(F > 0.0f)) return 0;
    // Pixels per font unit: text of 16 pixels in a font of size 32 gives 0.5.
    const float s = p.size / F;
    // The letter-spacing unit in font units: size 32 gives round(6.4) = 6, so a letterSpacing of 1
    // adds 3 pixels at a scale of 0.5.
    const float d = std::round(F * 0.2f);
    const float L = (p.lineSpacing + 1.0f) * m.lineHeight * s;
    const float A = m.ascender * s;
    const float D = m.descender * s;
    const std::size_t vb = glyphs.vertexCount();
    const std::size_t ib = glyphs.indices.count;
    const std::size_t bytes =
            end ? static_cast<std::size_t>(end - text) : std::char_traits<char>::length(text);
    if (font.usesAtlas()) {
        // Room for every byte as a quad: the walk below never reallocates.
        glyphs.growVertices(4 * bytes);
        glyphs.indices.reserve(ib + 6 * bytes);
        // The growth was only for capacity, so the count goes back and each glyph claims its own
        // vertices.
        glyphs.setVertexCount(vb);
    }
    std::size_t emitted = 0;
    std::vector<Line> lines{{0, 0, 0.0f}};
    float penX = 0.0f;
    // The first baseline lies one ascender below y = 0, which puts the block's top edge there.
    float penY = -A;
    const char* at = text;
    const char* stop = end ? end : text + bytes;
    while (at < stop) {
        std::uint32_t cp = 0;
        const int n = decodeUtf8(cp, at, stop);
        // A malformed sequence or a zero character ends the text; the glyphs placed so far are
        // kept.
        if (n <= 0 || cp == 0) break;
        at += n;
        if (cp == 10) {
            lines.back().end = emitted;
            lines.back().width = penX;
            lines.push_back({emitted, emitted, 0.0f});
            penX = 0.0f;
            penY -= L;
            continue;
        }
        if (cp == 13) continue;
        const GlyphMesh* g = font.findGlyph(cp);
        if (!g) {
            // A character without a glyph leaves a gap of one spacing unit, plus letter spacing,
            // and no vertices.
            penX += (d * p.letterSpacing + d) * s;
            continue;
        }
        const float w = d * p.letterSpacing + g->advance;
        if (cp == 32 || cp == 9) {
            penX += w * s;
            continue;
        }
        const std::size_t first = vb + emitted;
        if (g->isMesh()) {
            auto* v = static_cast<CanvasGlyphVertex*>(glyphs.growVertices(g->getVertexCount()));
            for (std::uint32_t i = 0; i < g->getVertexCount(); ++i) {
                filament::math::float2 xy;
                g->getVertex(i, xy);
                v[i] = CanvasGlyphVertex{};
                v[i].position[0] = s * xy.x + penX;
                v[i].position[1] = s * xy.y + penY;
            }
            std::uint32_t* out = glyphs.indices.grow(g->getIndexCount());
            for (std::uint32_t j = 0; j < g->getIndexCount(); ++j) {
                std::uint32_t index = 0;
                g->getIndex(j, index);
                // A mesh's indices count from its own first vertex, so they are moved to where the
                // glyph starts in the buffer.
                out[j] = static_cast<std::uint32_t>(first + index);
            }
            emitted += g->getVertexCount();
        } else {
            const float x[2] = {g->xLeft * s + penX, g->xRight * s + penX};
            const float y[2] = {g->yBottom * s + penY, g->yTop * s + penY};
            const float u[2] = {g->uLeft, g->uRight};
            const float t[2] = {g->vBottom, g->vTop};
            auto* v = static_cast<CanvasGlyphVertex*>(glyphs.growVertices(4));
            for (int c = 0; c < 4; ++c) {
                v[c] = CanvasGlyphVertex{};
                // Bit 0 of c picks left or right and bit 1 bottom or top, so corner 0 is bottom
                // left and 3 top right.
                v[c].position[0] = x[c & 1];
                v[c].position[1] = y[c >> 1];
                v[c].uv[0] = u[c & 1];
                v[c].uv[1] = t[c >> 1];
            }
            glyphs.appendQuadIndices(first);
            emitted += 4;
        }
        penX += w * s;
    }
    lines.back().end = emitted;
    lines.back().width = penX;

    float widest = 0.0f;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    const float W = 2.0f * (widest * 0.5f);
    // From the first line's ascender to the last line's descender: three lines with L = 20, A = 12
    // and D = -4 give 56.
    const float H = static_cast<float>(lines.size() - 1) * L + A - D;
    for (const Line& line : lines) {
        // In a box of 100, a block 60 wide has 40 extra; its line of width 40 then moves 60 for
        // right alignment and 30 for centre.
        const float extra = p.boxWidth > 0.0f ? p.boxWidth - W : 0.0f;
        const float shift = p.alignH == 1   ? (W - line.width + extra) * 0.5f
                            : p.alignH == 2 ? (W - line.width + extra)
                                            : 0.0f;
        if (shift == 0.0f) continue;
        for (std::size_t i = line.first; i < line.end; ++i)
            glyphs.vertexAt<CanvasGlyphVertex>(vb + i)->position[0] += shift;
    }
    float B = p.boxHeight > 0.0f ? p.boxHeight - H : 0.0f;
    if (p.alignV == 1) {
        B *= 0.5f;
    } else if (p.alignV != 2) {
        B = 0.0f;
    }
    float shiftX = 0.0f, shiftY = 0.0f;
    if (p.anchor >= 0 && p.anchor <= 8) {
        // Anchor 4 is column 1, row 1: the block moves left by half its width and up by half its
        // height. Values outside 0 to 8 leave it unmoved.
        const int c = p.anchor % 3, r = p.anchor / 3;
        shiftX = c == 0 ? 0.0f : c == 1 ? -W * 0.5f : -W;
        shiftY = r == 0 ? 0.0f : r == 1 ? H * 0.5f : H;
    }
    for (std::size_t i = 0; i < emitted; ++i) {
        CanvasGlyphVertex* v = glyphs.vertexAt<CanvasGlyphVertex>(vb + i);
        v->position[0] += shiftX;
        v->position[1] += shiftY - B;
    }
    if (bounds) {
        bounds[0] = W * 0.5 + shiftX;
        bounds[1] = -H * 0.5 - B + shiftY;
        bounds[2] = 0.0;
        bounds[3] = W * 0.5;
        bounds[4] = H * 0.5;
        bounds[5] = 0.0;
    }
    glyphs.setVertexCount(vb + emitted);
    if (indicesAppended) *indicesAppended = glyphs.indices.count - ib;
    return emitted;
}

} // namespace Tarn
