/*
 * Manages the two forms of a glyph record, quad and custom mesh, and the lifetime of its arrays.
 * Two flag bits steer everything: CUSTOM selects what the getters read, and OWNS_ARRAYS decides
 * whether freeArrays releases the pointers. Each path that replaces the arrays calls freeArrays
 * before it stores new ones, and copies and moves settle ownership so that no array is freed
 * twice.
 */
#include "Tarn/Font/GlyphMesh.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Tarn {

namespace {

// Two triangles that share the edge from corner 1 to corner 2, both counter-clockwise with y up.
constexpr std::uint32_t kGlyphQuadIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

GlyphMesh& GlyphMesh::operator=(GlyphMesh&& other) noexcept {
    // Without this test, assigning a record to itself would free the arrays it is about to take.
    if (this != &other) {
        freeArrays();
        take(other);
    }
    return *this;
}

GlyphMesh& GlyphMesh::operator=(const GlyphMesh& other) {
    if (this != &other) {
        freeArrays();
        copyFrom(other);
    }
    return *this;
}

// Borrowed arrays are left as they are, pointers included. CUSTOM stays set even after freeing, so
// the caller must settle the form afterwards.
void GlyphMesh::freeArrays() noexcept {
    if (flags & OWNS_ARRAYS) {
        std::free(const_cast<filament::math::float2*>(vertices));
        std::free(const_cast<std::uint32_t*>(indices));
        vertices = nullptr;
        indices = nullptr;
        vertexCount = indexCount = 0;
        flags &= ~OWNS_ARRAYS;
    }
}

void GlyphMesh::reset() noexcept {
    freeArrays();
    xLeft = xRight = yBottom = yTop = uLeft = uRight = vBottom = vTop = 0.0f;
    vertices = nullptr;
    indices = nullptr;
    vertexCount = indexCount = 0;
    flags &= ~(CUSTOM | OWNS_ARRAYS);
}

void GlyphMesh::setMesh(const filament::math::float2* v, std::size_t vc, const std::uint32_t* i,
                        std::size_t ic, bool takeOwnership) {
    // Frees before storing, so v and i must not be arrays this record already owns.
    freeArrays();
    vertices = v;
    vertexCount = vc;
    indices = i;
    indexCount = ic;
    flags = (flags & ~OWNS_ARRAYS) | CUSTOM | (takeOwnership ? OWNS_ARRAYS : 0);
}

bool GlyphMesh::allocateMesh(std::size_t vc, std::size_t ic) {
    freeArrays();
    // One extra element keeps malloc(0) from answering null for an empty mesh.
    auto* v = static_cast<filament::math::float2*>(
            std::malloc(sizeof(filament::math::float2) * (vc + 1)));
    auto* i = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (ic + 1)));
    // Both arrays or neither: free accepts null, so the one that succeeded is released, and the
    // record becomes an empty quad.
    if (!v || !i) {
        std::free(v);
        std::free(i);
        reset();
        return false;
    }
    setMesh(v, vc, i, ic, true);
    return true;
}

bool GlyphMesh::copyMesh(const filament::math::float2* v, std::size_t vc, const std::uint32_t* i,
                         std::size_t ic) {
    if (!allocateMesh(vc, ic)) return false;
    // A null source with a count above zero leaves the new elements uninitialised.
    if (vc && v) std::memcpy(getVertexData(), v, sizeof(filament::math::float2) * vc);
    if (ic && i) std::memcpy(getIndexData(), i, sizeof(std::uint32_t) * ic);
    return true;
}

void GlyphMesh::setQuad(float left, float right, float bottom, float top, float texLeft,
                        float texRight, float texBottom, float texTop) {
    // Comes first because it also zeroes the rectangles and drops CUSTOM, which would otherwise
    // hide the quad from the getters.
    reset();
    xLeft = left;
    xRight = right;
    yBottom = bottom;
    yTop = top;
    uLeft = texLeft;
    uRight = texRight;
    vBottom = texBottom;
    vTop = texTop;
}

void GlyphMesh::copyFields(const GlyphMesh& o) noexcept {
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
    vertices = o.vertices;
    vertexCount = o.vertexCount;
    indices = o.indices;
    indexCount = o.indexCount;
}

void GlyphMesh::copyFrom(const GlyphMesh& o) {
    copyFields(o);
    // Must happen before copyMesh: its freeArrays would otherwise see the copied flag and free the
    // source's arrays.
    flags &= ~OWNS_ARRAYS;
    // A copy of owned arrays owns copies, so each record frees only its own.
    if (o.flags & OWNS_ARRAYS) {
        vertices = nullptr;
        indices = nullptr;
        // If memory runs out, the copy keeps code point and advance but becomes a quad of zero
        // size.
        if (!copyMesh(o.vertices, o.vertexCount, o.indices, o.indexCount))
            flags = o.flags & ~(CUSTOM | OWNS_ARRAYS);
    }
}

// Overwrites the pointers without freeing, so the target must own nothing by now. The source keeps
// its pointer values, but with no flags it reads as a quad.
void GlyphMesh::take(GlyphMesh& o) noexcept {
    copyFields(o);
    o.flags = 0; // the source no longer frees the arrays
}

bool GlyphMesh::getVertex(std::size_t i, float& x, float& y) const {
    if (isMesh()) {
        if (i >= vertexCount || !vertices) return false;
        x = vertices[i].x;
        y = vertices[i].y;
        return true;
    }
    if (i >= 4) return false;
    // Bit 0 of the corner number picks the right side and bit 1 the top: corner 2 is left and top.
    x = (i & 1) ? xRight : xLeft;
    y = (i & 2) ? yTop : yBottom;
    return true;
}

bool GlyphMesh::getUV(std::size_t i, float& u, float& v) const {
    if (isMesh() || i >= 4) return false;
    u = (i & 1) ? uRight : uLeft;
    v = (i & 2) ? vTop : vBottom;
    return true;
}

bool GlyphMesh::getIndex(std::size_t i, std::uint32_t& out) const {
    if (isMesh()) {
        if (i >= indexCount || !indices) return false;
        out = indices[i];
        return true;
    }
    if (i >= 6) return false;
    out = kGlyphQuadIndices[i];
    return true;
}

filament::math::float2* GlyphMesh::getVertexData() const noexcept {
    return isMesh() ? const_cast<filament::math::float2*>(vertices) : nullptr;
}

std::uint32_t* GlyphMesh::getIndexData() const noexcept {
    return isMesh() ? const_cast<std::uint32_t*>(indices) : nullptr;
}

} // namespace Tarn
