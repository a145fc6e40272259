// Info-panel text: UTF-8 decoding, hard line breaks, glyph placement, measuring and alignment.
#include "Tarn/Carto/InfoPanel.h"

#include "Tarn/Font/Font.h"
#include "Tarn/Font/GlyphMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarn::Carto {

namespace {

// Stands in for malformed input and for characters beyond 16 bits.
constexpr std::uint32_t kReplacement = 0xFFFD;
// Counts decoded characters, not bytes or drawn glyphs, so spaces and tabs use up places too.
constexpr int kCharactersPerLine = 20;

// Decodes the character at text[i]; advances i. False when the text ends here (end of bytes,
// a continuation byte where a character should start, or a byte 0xF8 and above).
bool DecodeNext(const unsigned char* text, std::size_t length, std::size_t& i, std::uint32_t& out) {
    if (i >= length) return false;
    const unsigned char lead = text[i];
    if (lead < 0x80) {
        out = lead;
        ++i;
        return true;
    }
    if (lead < 0xC0 || lead >= 0xF8) return false;
    std::size_t n = 0;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
    else if (lead >= 0xF0 && lead <= 0xF7) n = 4;
    else n = 2; // 0xC0 and 0xC1: overlong two-byte forms
    if (i + n > length) {
        // The text ends inside the sequence: only the lead byte goes.
        out = kReplacement;
        // The bytes left over are continuation bytes if the sequence was merely cut short, and the
        // next call then ends the text. E2 82 at the end thus gives a single replacement.
        ++i;
        return true;
    }
    // Leads 0xC0, 0xC1 and 0xF5 to 0xF7 are given a length above but can never be valid, so they
    // end up as the replacement.
    bool valid = lead >= 0xC2 && lead <= 0xF4;
    for (std::size_t k = 1; k < n; ++k) valid = valid && (text[i + k] & 0xC0) == 0x80;
    if (valid && n >= 3) {
        const unsigned char second = text[i + 1];
        if (lead == 0xE0 && second < 0xA0) valid = false;  // overlong
        if (lead == 0xED && second >= 0xA0) valid = false; // surrogate
        if (lead == 0xF0 && second < 0x90) valid = false;  // overlong
        if (lead == 0xF4 && second > 0x8F) valid = false;  // above U+10FFFF
    }
    if (!valid || n == 4) {
        // Glyphs are looked up by 16-bit codes: four-byte characters draw the replacement too.
        out = kReplacement;
    } else if (n == 2) {
        // C3 A9 gives 3 << 6 = 0xC0, joined with 0x29 to 0xE9.
        out = (std::uint32_t(lead & 0x1F) << 6) | (text[i + 1] & 0x3F);
    } else {
        // E2 82 AC gives 0x2000, 0x80 and 0x2C, together 0x20AC.
        out = (std::uint32_t(lead & 0x0F) << 12) | (std::uint32_t(text[i + 1] & 0x3F) << 6) |
              (text[i + 2] & 0x3F);
    }
    i += n;
    return true;
}

// A laid out line as a half-open vertex range, kept so that it can be shifted once the box is
// known. An empty line has first equal to end.
struct Line {
    std::uint32_t first; // vertex index relative to the count at entry
    std::uint32_t end;
    float width;
};

// The result is in font units, not yet scaled by k. The glyph table is searched directly, so a
// font without a space uses the fallback width rather than that of a replacement glyph.
float AdvanceOf(const Font& font, std::uint32_t codePoint, float fallback) {
    const auto found = font.glyphs().find(codePoint);
    if (found != font.glyphs().end()) return found->second.advance;
    return fallback;
}

} // namespace

void InfoPanel::appendGlyph(const GlyphMesh& glyph, InfoPanelVertices& vertices,
                            std::uint32_t& vertexCount, float penX, float penY, float z, float k,
                            InfoPanelIndices& indices, std::uint32_t& indexCount) {
    // Glyph indices count from 0, so they are offset by the vertices already present. vertexCount
    // must equal the buffer's count on entry, which layoutText ensures by starting its counter
    // there.
    const std::uint32_t base = vertexCount;
    const std::size_t n = glyph.getVertexCount();
    if (glyph.isMesh()) {
        for (std::size_t i = 0; i < n; ++i) {
            float x = 0.0f, y = 0.0f;
            glyph.getVertex(i, x, y);
            vertices.push({k * x + penX, k * y + penY, z, 0.0f, 0.0f});
        }
    } else {
        // Corners run bottom left, bottom right, top left, top right, and getUV is asked in that
        // same order. A glyph that is not a mesh must report four vertices, since n advances
        // vertexCount below.
        const float xs[4] = {glyph.xLeft, glyph.xRight, glyph.xLeft, glyph.xRight};
        const float ys[4] = {glyph.yBottom, glyph.yBottom, glyph.yTop, glyph.yTop};
        for (std::size_t i = 0; i < 4; ++i) {
            float u = 0.0f, v = 0.0f;
            glyph.getUV(i, u, v);
            vertices.push({k * xs[i] + penX, k * ys[i] + penY, z, u, v});
        }
    }
    const std::size_t indexTotal = glyph.getIndexCount();
    for (std::size_t i = 0; i < indexTotal; ++i) {
        std::uint32_t index = 0;
        glyph.getIndex(i, index);
        indices.push(index + base);
    }
    vertexCount += static_cast<std::uint32_t>(n);
    indexCount += static_cast<std::uint32_t>(indexTotal);
}

// Places the glyphs line by line with the block's top at y = 0, then measures the block, and only
// then shifts the new vertices into position. box is both input and output.
void InfoPanel::layoutText(const Font& font, InfoPanelVertices& vertices, InfoPanelIndices& indices,
                           std::uint32_t& vertexCount, std::uint32_t& indexCount, float fontSize,
                           float lineSpacing, float letterSpacing, float z, const float border[4],
                           float box[2], const float imageSize[2], std::uint8_t placement,
                           std::uint8_t alignH, std::uint8_t alignV, const char* text,
                           std::size_t length) {
    const std::size_t vertexStart = vertices.count;
    const std::size_t indexStart = indices.count;
    // Starts from the buffer's count, so the indices written are absolute within the whole buffer.
    std::uint32_t vertexCounter = static_cast<std::uint32_t>(vertexStart);
    std::uint32_t indexCounter = static_cast<std::uint32_t>(indexStart);

    const auto& metrics = font.metrics();
    const float P = metrics.size;
    // Scale from font units to metres: a fontSize of 0.1 with a metrics size of 50 gives 0.002. A
    // size of zero gives zero scale instead of a division by zero.
    const float k = P != 0.0f ? fontSize / P : 0.0f;
    const float ascent = k * metrics.ascender;
    const float descent = k * metrics.descender;
    const float step = (lineSpacing + 1.0f) * k * metrics.lineHeight;
    // Width of a space the font lacks, in font units: a size of 50 gives 10, and a missing tab
    // takes four times that. Letter spacing is a multiple of it.
    const float blank = std::round(0.2f * P);
    const float spacing = letterSpacing * blank;

    std::vector<Line> lines;
    Line current{0, 0, 0.0f};
    float penX = 0.0f;
    // The pen runs along the baseline, so the first line sits one ascent below the block's top.
    float penY = -ascent;
    int onLine = 0;
    const auto endLine = [&] {
        current.end = vertexCounter - static_cast<std::uint32_t>(vertexStart);
        current.width = penX;
        lines.push_back(current);
        // The next line begins where this one ended, so the ranges are contiguous and together
        // cover every appended vertex.
        current = Line{current.end, current.end, 0.0f};
        penX = 0.0f;
        penY -= step;
        onLine = 0;
    };

    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        std::size_t next = i;
        std::uint32_t c = 0;
        if (!DecodeNext(bytes, length, next, c)) break;
        i = next;
        // The break comes before the 21st character, not after the 20th, so a newline following
        // exactly 20 characters causes one break and not two.
        if (onLine == kCharactersPerLine && c != '\n') endLine(); // hard wrap, no word wrap
        if (c == '\n') {
            endLine();
            continue;
        }
        ++onLine;
        if (c == '\r') continue;
        if (c == ' ') {
            penX += (spacing + AdvanceOf(font, ' ', blank)) * k;
        } else if (c == '\t') {
            penX += (spacing + AdvanceOf(font, '\t', 4.0f * blank)) * k;
        } else if (const GlyphMesh* glyph = font.findGlyph(c)) {
            appendGlyph(*glyph, vertices, vertexCounter, penX, penY, z, k, indices, indexCounter);
            penX += (spacing + glyph->advance) * k;
        }
        // A character the font cannot draw at all (not even as its replacement) is skipped.
    }
    // Closes the last line even for empty text. There is thus at least one line, and lines.size()
    // - 1 cannot wrap around.
    endLine();

    // Measuring: the widest line and the block's height.
    float blockWidth = 0.0f;
    for (const Line& line : lines) blockWidth = std::max(blockWidth, line.width);
    // Baseline steps plus one line's extent. With step 0.12, ascent 0.08 and descent -0.02, three
    // lines give 0.24 + 0.10 = 0.34.
    const float blockHeight = float(lines.size() - 1) * step + ascent - descent;
    // Beside an image the box becomes exactly the text's size. Without one, the incoming box is a
    // minimum that the text can only enlarge.
    if (imageSize[1] > 0.0f) {
        box[0] = blockWidth;
        box[1] = blockHeight;
    } else {
        box[0] = std::max(box[0], blockWidth);
        box[1] = std::max(box[1], blockHeight);
    }

    // Placing: the box centred inside the border, beside the image when asked.
    const float top = border[0], right = border[1], bottom = border[2], left = border[3];
    // The box's left edge, moved by half the difference of the borders: left 0.1, right 0.3 and a
    // box 1 wide give -0.1 - 0.5 = -0.6. The next line finds the top edge likewise.
    float shiftX = (left - right) / 2.0f - box[0] / 2.0f;
    float shiftY = (bottom - top) / 2.0f + box[1] / 2.0f;
    // placement / 3 is the row and placement % 3 the column. Row 0 lifts the text by half of image
    // height plus top border; column 2 moves it right by half of image width plus right border.
    if (placement / 3 == 0 && imageSize[1] > 0.0f) shiftY += (top + imageSize[1]) / 2.0f;
    if (placement % 3 == 2 && imageSize[0] > 0.0f) shiftX += (imageSize[0] + right) / 2.0f;
    // Taken only after the last push, so that growth of the buffer cannot leave the pointer stale.
    InfoPanelVertex* appended = vertices.data + vertexStart;
    for (const Line& line : lines) {
        float lineShift = shiftX;
        // Each line is aligned by its own width: in a box 1.0 wide, a line of 0.6 moves by 0.2
        // when centred and by 0.4 when right aligned.
        if (alignH == 1) lineShift += (box[0] - line.width) / 2.0f;
        else if (alignH == 2) lineShift += box[0] - line.width;
        for (std::uint32_t v = line.first; v < line.end; ++v) appended[v].x += lineShift;
    }
    float blockShift = shiftY;
    // Vertically the block moves as a whole. A block 0.3 high in a box of 0.5 drops by 0.1 for
    // middle and by 0.2 for bottom.
    if (alignV == 1) blockShift -= (box[1] - blockHeight) / 2.0f;
    else if (alignV == 2) blockShift -= box[1] - blockHeight;
    const std::size_t appendedCount = vertices.count - vertexStart;
    for (std::size_t v = 0; v < appendedCount; ++v) appended[v].y += blockShift;

    // The counts cover this call's geometry alone and replace whatever the caller passed in,
    // although the indices themselves refer to the whole buffer.
    vertexCount = static_cast<std::uint32_t>(appendedCount);
    indexCount = static_cast<std::uint32_t>(indices.count - indexStart);
}

} // namespace Tarn::Carto
