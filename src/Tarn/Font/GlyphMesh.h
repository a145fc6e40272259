#pragma once

#include <math/vec2.h>

#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * The geometry of one glyph as text emission walks it: either the quad of an atlas glyph (the
 * position rectangle relative to the pen, y up, and the atlas rectangle) or a custom mesh (2-D
 * points and 32-bit indices, usually ranges of the font face's shared store).
 *
 * Quad corners: 0 (left, bottom), 1 (right, bottom), 2 (left, top), 3 (right, top); indices
 * 0, 1, 2, 2, 1, 3. A glyph that owns its mesh arrays (OWNS_ARRAYS) frees them with free(); a
 * copy of it gets arrays of its own, a move leaves the source owning nothing.
 *
 * A new record is the quad form of its code point with every other field zero.
 */
struct GlyphMesh {
    static constexpr std::uint32_t CUSTOM = 0x1;             // a custom mesh, not the quad
    static constexpr std::uint32_t OWNS_ARRAYS = 0x40000000; // the mesh arrays are freed with it

    std::uint32_t codePoint = 0;
    float advance = 0.0f;
    std::uint32_t flags = 0;
    // Quad form.
    float xLeft = 0.0f;
    float xRight = 0.0f;
    float yBottom = 0.0f;
    float yTop = 0.0f;
    float uLeft = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    float vTop = 0.0f;
    // Custom form.
    const filament::math::float2* vertices = nullptr;
    std::size_t vertexCount = 0;
    const std::uint32_t* indices = nullptr;
    std::size_t indexCount = 0;

    GlyphMesh() = default;
    explicit GlyphMesh(std::uint32_t codePoint) : codePoint(codePoint) {}
    GlyphMesh(const GlyphMesh& other) { copyFrom(other); }
    GlyphMesh(GlyphMesh&& other) noexcept { take(other); }
    GlyphMesh& operator=(GlyphMesh&& other) noexcept;
    GlyphMesh& operator=(const GlyphMesh& other);
    ~GlyphMesh() { reset(); }

    /// Frees owned arrays, zeroes the geometry and returns to the quad form; the code point and
    /// the advance stay.
    void reset() noexcept;
    /// The custom form over the given arrays; owned arrays are freed with free() later.
    void setMesh(const filament::math::float2* vertices, std::size_t vertexCount,
                 const std::uint32_t* indices, std::size_t indexCount, bool takeOwnership);
    /// The custom form over copies of the given arrays (owned); false when memory runs out.
    bool copyMesh(const filament::math::float2* vertices, std::size_t vertexCount,
                  const std::uint32_t* indices, std::size_t indexCount);
    /// The custom form over new uninitialised arrays (owned) to fill through getVertexData and
    /// getIndexData; false when memory runs out.
    bool allocateMesh(std::size_t vertexCount, std::size_t indexCount);
    /// The quad form with the given rectangles.
    void setQuad(float left, float right, float bottom, float top, float texLeft, float texRight,
                 float texBottom, float texTop);

    bool isMesh() const noexcept { return (flags & CUSTOM) != 0; }
    std::size_t getVertexCount() const noexcept { return isMesh() ? vertexCount : 4; }
    std::size_t getIndexCount() const noexcept { return isMesh() ? indexCount : 6; }
    /// Corner i of the quad or vertex i of the mesh; false (outputs untouched) past the end.
    bool getVertex(std::size_t i, float& x, float& y) const;
    bool getVertex(std::size_t i, filament::math::float2& out) const {
        return getVertex(i, out.x, out.y);
    }
    /// Atlas coordinate of corner i of the quad; false for a mesh and past corner 3.
    bool getUV(std::size_t i, float& u, float& v) const;
    bool getIndex(std::size_t i, std::uint32_t& out) const;
    /// The custom arrays (writable when owned); null for a quad.
    filament::math::float2* getVertexData() const noexcept;
    std::uint32_t* getIndexData() const noexcept;

private:
    void copyFields(const GlyphMesh& other) noexcept;
    void copyFrom(const GlyphMesh& other);
    void take(GlyphMesh& other) noexcept;
    void freeArrays() noexcept;
};

} // namespace Tarn
