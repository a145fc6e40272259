/*
 * Manages the mesh arrays of a glyph record and answers bounds-checked lookups. The kOwnsMesh flag
 * decides whether arrays are freed or merely forgotten, and whether a copy duplicates them or
 * shares the pointers.
 */
#include "Tarn/GlyphMesh.h"

#include <cstdlib>
#include <cstring>

namespace Tarn {

void GlyphMesh::reset() {
    if (flags & kOwnsMesh) {
        std::free(const_cast<filament::math::float2*>(vertices));
        std::free(const_cast<std::uint32_t*>(indices));
    }
    const std::uint32_t cp = codePoint;
    vertices = nullptr;
    indices = nullptr;
    vertexCount = indexCount = 0;
    advance = xLeft = xRight = yBottom = yTop = uLeft = uRight = vBottom = vTop = 0.0f;
    flags = 0;
    codePoint = cp;
}

void GlyphMesh::setMesh(const filament::math::float2* v, std::uint32_t vc, const std::uint32_t* i,
        std::uint32_t ic, bool owned) {
    // Owned arrays go first, so the new pointers must not point into them.
    if (flags & kOwnsMesh) {
        std::free(const_cast<filament::math::float2*>(vertices));
        std::free(const_cast<std::uint32_t*>(indices));
    }
    vertices = v;
    vertexCount = vc;
    indices = i;
    indexCount = ic;
    // Clearing kOwnsMesh before setting it again keeps a borrowed mesh from inheriting the
    // ownership of the one it replaces.
    flags = (flags & ~kOwnsMesh) | kMesh | (owned ? kOwnsMesh : 0);
}

// Overwrites the pointers without freeing them, so the record must be new or just reset, as in its
// callers.
void GlyphMesh::copyFrom(const GlyphMesh& o) {
    copyPlain(o);
    if (o.flags & kOwnsMesh) {
        // A copy owns copies of owned arrays, so each record frees only its own.
        auto* v = static_cast<filament::math::float2*>(std::malloc(sizeof(filament::math::float2) * o.vertexCount + 1));
        auto* i = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * o.indexCount + 1));
        if (o.vertexCount) std::memcpy(v, o.vertices, sizeof(filament::math::float2) * o.vertexCount);
        if (o.indexCount) std::memcpy(i, o.indices, sizeof(std::uint32_t) * o.indexCount);
        vertices = v;
        indices = i;
    } else {
        vertices = o.vertices;
        indices = o.indices;
    }
}

bool GlyphMesh::getVertex(std::uint32_t i, filament::math::float2& out) const {
    // The null check also covers a moved-from record, whose pointers are cleared while its counts
    // stay.
    if (!vertices || i >= vertexCount) return false;
    out = vertices[i];
    return true;
}

bool GlyphMesh::getIndex(std::uint32_t j, std::uint32_t& out) const {
    if (!indices || j >= indexCount) return false;
    out = indices[j];
    return true;
}

bool GlyphMesh::getCornerUV(int i, filament::math::float2& out) const {
    if (isMesh() || i < 0 || i > 3) return false;
    out = {(i & 1) ? uRight : uLeft, (i & 2) ? vTop : vBottom};
    return true;
}

} // namespace Tarn
