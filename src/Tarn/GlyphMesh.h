#pragma once

#include <math/vec2.h>

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * The glyph record of a font: its code point and advance, the quad of an atlas glyph (plane
 * bounds in pixels relative to the pen, y up, and the atlas rectangle), or the triangle mesh of
 * a mesh glyph (2-D points and 32-bit indices, usually slices of the font face's buffers).
 *
 * A new record is the default quad of its code point: every other field zero.
 */
struct GlyphMesh {
    static constexpr std::uint32_t kMesh = 0x1;      // the record holds a mesh
    static constexpr std::uint32_t kOwnsMesh = 0x2;  // the mesh arrays are freed with the record

    std::uint32_t codePoint = 0;
    float advance = 0.0f;
    std::uint32_t flags = 0;
    float xLeft = 0.0f;
    float xRight = 0.0f;
    float yBottom = 0.0f;
    float yTop = 0.0f;
    float uLeft = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    float vTop = 0.0f;
    const filament::math::float2* vertices = nullptr;
    std::uint32_t vertexCount = 0;
    const std::uint32_t* indices = nullptr;
    std::uint32_t indexCount = 0;

    GlyphMesh() = default;
    explicit GlyphMesh(std::uint32_t codePoint) : codePoint(codePoint) {}
    GlyphMesh(const GlyphMesh& other) { copyFrom(other); }
    GlyphMesh(GlyphMesh&& other) noexcept { take(other); }
    GlyphMesh& operator=(GlyphMesh&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    GlyphMesh& operator=(const GlyphMesh& other) {
        if (this != &other) {
            reset();
            copyFrom(other);
        }
        return *this;
    }
    ~GlyphMesh() { reset(); }

    /// Frees owned mesh arrays and returns to the default quad of the code point.
    void reset();
    /// Attaches mesh slices; owned arrays are freed with free() when the record resets.
    void setMesh(const filament::math::float2* vertices, std::uint32_t vertexCount,
            const std::uint32_t* indices, std::uint32_t indexCount, bool owned);
    bool isMesh() const noexcept { return (flags & kMesh) != 0; }

    std::uint32_t getVertexCount() const noexcept { return vertexCount; }
    bool getVertex(std::uint32_t i, filament::math::float2& out) const;
    std::uint32_t getIndexCount() const noexcept { return indexCount; }
    bool getIndex(std::uint32_t j, std::uint32_t& out) const;
    /// Atlas coordinates of corner i of the quad: (uLeft, vBottom), (uRight, vBottom),
    /// (uLeft, vTop), (uRight, vTop); false for a mesh glyph or a corner outside 0..3.
    bool getCornerUV(int i, filament::math::float2& out) const;

private:
    void copyFrom(const GlyphMesh& other);
    void take(GlyphMesh& other) noexcept {
        copyPlain(other);
        vertices = other.vertices;
        indices = other.indices;
        other.vertices = nullptr;
        other.indices = nullptr;
        other.flags &= ~kOwnsMesh;
    }
    void copyPlain(const GlyphMesh& o) noexcept {
        codePoint = o.codePoint;
        advance = o.advance;
        flags = o.flags;
        xLeft = o.xLeft;
        xRight = o.xRight;
        yBottom = o.yBottom;
        yTop = o.yTop;
        uLeft = o.uLeft;
        uRight = o.uRight;
        vBottom = o.vBottom;
        vTop = o.vTop;
        vertexCount = o.vertexCount;
        indexCount = o.indexCount;
    }
};

} // namespace Tarn
