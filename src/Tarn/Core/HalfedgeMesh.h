#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarn {

/**
 * Half-edge connectivity of an indexed polygon list (triangles in every use here): one directed
 * half-edge per face corner, linked to the next half-edge of its face and to its twin on the
 * neighbouring face across the same edge.
 *
 * The half-edge of corner k of face f sits at position f * n + k (n vertices per face). Per
 * undirected edge at most one pair is twinned: the first half-edge in each direction; a third
 * face on an edge, or a second face with the same orientation, keeps a null twin. Walking twin
 * then next from a half-edge leaving v gives the next half-edge leaving v.
 *
 * Index is the 16- or 32-bit vertex index type; its all-ones value marks an unfilled half-edge.
 */
template <typename Index> class HalfedgeMesh {
public:
    static constexpr Index kNoVertex = static_cast<Index>(~Index(0));

    struct Halfedge {
        Index from = kNoVertex;      // vertex at the corner where it starts
        Index to = kNoVertex;        // vertex at the next corner of the face
        Halfedge* twin = nullptr;    // the opposite half-edge, null on a border
        Halfedge* next = nullptr;    // the next corner's half-edge in the face
        Halfedge** vertex = nullptr; // entry of `from` in vertices()
        Halfedge** edge = nullptr;   // entry of its undirected edge in edges()
        Halfedge** face = nullptr;   // entry of its face in faces()
    };

    /**
     * Builds the structure from count indices, faceSize per face, over vertexCount vertices (0:
     * the largest index plus one). False when faceSize is below 3 or does not divide count, when
     * an index is not below the vertex count, or when an edge joins a vertex to itself; the last
     * two append a message to error(), which is never cleared.
     */
    bool build(const Index* indices, std::size_t count, std::size_t faceSize,
               std::size_t vertexCount);

    const std::vector<Halfedge>& halfedges() const noexcept { return mHalfedges; }
    /// Per vertex, the first half-edge that starts there; null for a vertex no face uses.
    const std::vector<Halfedge*>& vertices() const noexcept { return mVertices; }
    /// Per undirected edge, in order of first appearance, the first half-edge along it.
    const std::vector<Halfedge*>& edges() const noexcept { return mEdges; }
    /// Per face, the half-edge of its corner 0.
    const std::vector<Halfedge*>& faces() const noexcept { return mFaces; }
    const std::string& error() const noexcept { return mError; }

private:
    std::vector<Halfedge> mHalfedges;
    std::vector<Halfedge*> mVertices;
    std::vector<Halfedge*> mEdges;
    std::vector<Halfedge*> mFaces;
    std::string mError;
};

extern template class HalfedgeMesh<std::uint16_t>;
extern template class HalfedgeMesh<std::uint32_t>;

} // namespace Tarn
