/*
 * Builds half-edge links from a flat index list in three passes. The first numbers the undirected
 * edges, the second fills one half-edge per corner and records its directed vertex pair, and the
 * third looks up opposite pairs to set the twins. The links are raw pointers into the member
 * vectors, so those vectors must have their final size before an address is taken, and the next
 * build invalidates pointers held outside.
 */
#include "Tarn/Core/HalfedgeMesh.h"

#include <tsl/robin_map.h>

#include <algorithm>

namespace Tarn {

namespace {

struct IndexPair {
    std::uint32_t a;
    std::uint32_t b;
    bool operator==(const IndexPair& o) const noexcept { return a == o.a && b == o.b; }
};

struct IndexPairHash {
    std::size_t operator()(const IndexPair& p) const noexcept {
        // The two members are mixed differently because direction matters: (1,2) and (2,1) are
        // distinct keys in the directed map.
        return p.a ^ (p.b + 0x9E3779B9u + (p.a << 6) + (p.a >> 2));
    }
};

template <typename V> using PairMap = tsl::robin_map<IndexPair, V, IndexPairHash>;

template <typename V> PairMap<V> makePairMap() {
    PairMap<V> map(16);
    map.max_load_factor(0.5f);
    return map;
}

} // namespace

template <typename Index> bool HalfedgeMesh<Index>::build(const Index* indices, std::size_t count,
                                                          std::size_t faceSize,
                                                          std::size_t vertexCount) {
    // Clearing comes first, so a call rejected for its arguments leaves no old mesh behind.
    mHalfedges.clear();
    mVertices.clear();
    mEdges.clear();
    mFaces.clear();
    if (faceSize < 3 || count % faceSize != 0) return false;
    if (count && !indices) return false;
    if (vertexCount == 0 && count) {
        vertexCount = std::size_t(*std::max_element(indices, indices + count)) + 1;
    }
    for (std::size_t p = 0; p < count; ++p) {
        if (indices[p] >= vertexCount) {
            mError += "index " + std::to_string(indices[p]) + " at position " + std::to_string(p) +
                      " is not below the vertex count " + std::to_string(vertexCount);
            return false;
        }
    }

    const std::size_t n = faceSize;
    const std::size_t faceCount = count / n;
    mEdges.reserve(faceCount * (n - 1));
    // Sized once here; the second pass can then link to half-edges it has not filled yet.
    mHalfedges.assign(count, Halfedge());
    mVertices.assign(vertexCount, nullptr);
    mFaces.assign(faceCount, nullptr);

    // Undirected edges numbered in order of first appearance.
    auto edgeNumbers = makePairMap<std::size_t>();
    for (std::size_t f = 0, start = 0; f < faceCount; ++f, start += n) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t u = indices[start + k];
            const std::uint32_t w = indices[start + (k + 1) % n];
            const IndexPair key{std::min(u, w), std::max(u, w)};
            // The number offered is the current size, which is the slot push_back fills next. A
            // known edge keeps its first number.
            if (edgeNumbers.emplace(key, mEdges.size()).second) mEdges.push_back(nullptr);
        }
    }

    auto directed = makePairMap<std::size_t>();
    for (std::size_t f = 0, start = 0; f < faceCount; ++f, start += n) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t p = start + k;
            const std::size_t q = start + (k + 1) % n;
            const std::uint32_t u = indices[p];
            const std::uint32_t w = indices[q];
            const std::size_t e =
                    edgeNumbers.find(IndexPair{std::min(u, w), std::max(u, w)})->second;
            directed.emplace(IndexPair{u, w}, p); // the first position wins
            Halfedge& h = mHalfedges[p];
            h.from = static_cast<Index>(u);
            h.to = static_cast<Index>(w);
            h.twin = nullptr;
            // The modulo in q closes the loop, so the last corner of a face leads back to its
            // first.
            h.next = &mHalfedges[q];
            h.vertex = &mVertices[u];
            h.edge = &mEdges[e];
            h.face = &mFaces[f];
            if (!mVertices[u]) mVertices[u] = &h;
            if (!mEdges[e]) mEdges[e] = &h;
            if (!mFaces[f]) mFaces[f] = &h;
        }
    }

    // For triangles (0,1,2) and (2,1,3), edge 1-2 is found forward at position 1 and backward at
    // position 3, so those two become twins.
    for (Halfedge* h : mEdges) {
        const auto forward = directed.find(IndexPair{h->from, h->to});
        const auto backward = directed.find(IndexPair{h->to, h->from});
        if (forward == directed.end() || backward == directed.end()) continue; // a border
        const std::size_t i = forward->second;
        const std::size_t j = backward->second;
        // Both lookups can meet at one position only if from equals to. The arrays stay partly
        // linked after this return.
        if (i == j) {
            mError += "twin halfedges indicate the same index (" + std::to_string(i) + ")";
            return false;
        }
        mHalfedges[i].twin = &mHalfedges[j];
        mHalfedges[j].twin = &mHalfedges[i];
    }
    return true;
}

// The template body is in this source file, so another index type needs its own instantiation
// here.
template class HalfedgeMesh<std::uint16_t>;
template class HalfedgeMesh<std::uint32_t>;

} // namespace Tarn
