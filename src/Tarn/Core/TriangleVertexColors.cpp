/*
 * Numbers vertices by one of two routes: their position in the index list, or a face-by-face
 * colouring over a half-edge mesh. While the colouring runs, the output array holds one-bit masks
 * and a parallel array holds, for each vertex, the bits its neighbours leave free. A change of
 * colour has to be carried into that second array, by withdrawing the bit or by rebuilding the
 * masks around the vertex. The masks become bit numbers only after the pass has ended.
 */
#include "Tarn/Core/TriangleVertexColors.h"

#include "Tarn/Core/HalfedgeMesh.h"

#include <tsl/robin_set.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace Tarn {

namespace {

// Asks for at least one element, because malloc(0) may answer null and callers take null for a
// failed allocation.
std::uint32_t* outputArray(std::size_t vertexCount, std::uint32_t* out) {
    if (out) return out;
    return static_cast<std::uint32_t*>(
            std::malloc(sizeof(std::uint32_t) * (vertexCount ? vertexCount : 1)));
}

template <typename Index> std::uint32_t* byPosition(const Index* indices, std::size_t count,
                                                    std::size_t vertexCount, std::uint32_t* out) {
    out = outputArray(vertexCount, out);
    if (!out) return nullptr;
    std::fill(out, out + vertexCount, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        // Later positions overwrite earlier ones: for the indices 0, 1, 2, 0 vertex 0 ends with 3.
        // Position 17 writes 1.
        if (indices[i] < vertexCount) out[indices[i]] = static_cast<std::uint32_t>(i % 16);
    }
    return out;
}

// The greedy colouring over the half-edge structure: colour masks (one bit of 0..7, or 0) live in
// the output array, available masks beside them.
template <typename Index> class Colouring {
public:
    using Mesh = HalfedgeMesh<Index>;
    using Halfedge = typename Mesh::Halfedge;

    // The colours must be zero on entry: every bit starts out available, which holds only while no
    // neighbour has a colour. The mesh is kept by reference and must outlive this object.
    Colouring(const Mesh& mesh, std::uint32_t* colours, std::size_t vertexCount)
        : mMesh(mesh), mColour(colours), mAvailable(vertexCount, ~0u) {}

    // Spreads breadth-first from face 0 across shared edges. When the queue runs dry, any face
    // still unprocessed starts the next connected part, until none is left.
    void run() {
        const std::size_t faceCount = mMesh.faces().size();
        if (faceCount == 0) return;
        tsl::robin_set<std::size_t> unprocessed(16);
        unprocessed.max_load_factor(0.5f);
        unprocessed.reserve(faceCount);
        for (std::size_t f = 0; f < faceCount; ++f) unprocessed.insert(f);
        tsl::robin_set<std::size_t> queued(16);
        queued.max_load_factor(0.5f);
        queued.reserve(faceCount);
        std::deque<std::size_t> queue{0};
        const Halfedge* base = mMesh.halfedges().data();
        const std::size_t n = 3;
        for (;;) {
            while (!queue.empty()) {
                const std::size_t f = queue.front();
                queue.pop_front();
                const Halfedge* h = mMesh.faces()[f];
                const Index c[3] = {h->from, h->next->from, h->next->next->from};
                // A face with a missing corner is not coloured, yet it still counts as processed
                // and its neighbours are queued, so the walk continues beyond it.
                if (c[0] == Mesh::kNoVertex || c[1] == Mesh::kNoVertex || c[2] == Mesh::kNoVertex) {
                    std::fputs("degenerated halfedge\n", stdout);
                    std::fflush(stdout);
                } else {
                    colourFace(c);
                }
                unprocessed.erase(f);
                const Halfedge* corner = h;
                for (std::size_t k = 0; k < n; ++k, corner = corner->next) {
                    if (!corner->twin) continue;
                    // Relies on half-edges being stored three in a row per face, in face order:
                    // half-edge 7 belongs to face 7 / 3 = 2.
                    const std::size_t neighbour = std::size_t(corner->twin - base) / n;
                    // The set keeps a face from being queued again for each edge it shares.
                    // Starting faces do not enter it, so one of them can come round once more
                    // through a neighbour.
                    if (queued.insert(neighbour).second) queue.push_back(neighbour);
                }
            }
            if (unprocessed.empty()) break;
            queue.push_back(*unprocessed.begin());
        }
    }

private:
    // Calls visit(u) for every neighbour u of v (possibly twice).
    template <typename F> void forNeighbours(Index v, F&& visit) const {
        // Turns round v from one outgoing half-edge by crossing to the twin and taking its next. A
        // closed fan ends back at h; a vertex without a half-edge has no neighbours to visit.
        const Halfedge* h = mMesh.vertices()[v];
        if (!h) return;
        auto take = [&](Index u) {
            if (u != Mesh::kNoVertex) visit(u);
        };
        const Halfedge* g = h;
        for (;;) {
            take(g->to);
            if (!g->twin || !g->twin->next) break; // a border: walk back the other way
            g = g->twin->next;
            if (g == h) return;
        }
        // Two steps after h in a triangle comes the half-edge that leads back into v, so its from
        // is a neighbour too. With triangles (v, a, b) and (v, b, c) and h = v->b, the first walk
        // finds b and a, and this one finds c.
        const Halfedge* r = h->next ? h->next->next : nullptr;
        if (!r) return;
        const Halfedge* s = r;
        for (;;) {
            take(s->from);
            if (!s->twin) return;
            s = s->twin->next ? s->twin->next->next : nullptr;
            if (!s || s == r) return;
        }
    }

    void refreshAvailable(Index v) {
        std::uint32_t used = 0;
        forNeighbours(v, [&](Index u) { used |= mColour[u]; });
        mAvailable[v] = ~used;
    }

    // The old bit cannot simply be handed back to the neighbours, since another vertex next to
    // them may hold it as well, so their masks are rebuilt. The colour is cleared first, or the
    // rebuild would count it again.
    void resetColor(Index v) {
        mColour[v] = 0;
        forNeighbours(v, [&](Index u) { refreshAvailable(u); });
        refreshAvailable(v);
    }

    void withdrawColor(Index v, std::uint32_t colour) {
        forNeighbours(v, [&](Index u) { mAvailable[u] &= ~colour; });
    }

    // Each bit 1..128 in turn goes to the first candidate without a bit that may take it; only a
    // pass where every candidate got a bit changes colours.
    void assign(const Index* candidates, int count) {
        std::uint32_t bits[3] = {0, 0, 0};
        int done = 0;
        for (std::uint32_t bit = 1; bit <= 0x80 && done < count; bit <<= 1) {
            for (int i = 0; i < count; ++i) {
                // A choice is not revisited: with available masks 0b11 and 0b01 the first
                // candidate takes bit 1, the second finds nothing, and both keep the colours they
                // had. The break gives a bit to one candidate only, which keeps the bits distinct.
                if (!bits[i] && (mAvailable[candidates[i]] & bit)) {
                    bits[i] = bit;
                    ++done;
                    break;
                }
            }
        }
        if (done < count) return;
        for (int i = 0; i < count; ++i) mColour[candidates[i]] = bits[i];
        for (int i = 0; i < count; ++i) withdrawColor(candidates[i], bits[i]);
    }

    void takeLowestAvailable(Index v) {
        const std::uint32_t free = mAvailable[v] & 0xFFu;
        if (!free) return;
        // Isolates the lowest set bit: 0b1100 gives 0b0100. With none of the eight bits free, v
        // keeps its present mask, which is 0 at both calls.
        const std::uint32_t bit = free & (~free + 1u);
        mColour[v] = bit;
        withdrawColor(v, bit);
    }

    // Decides by k, the number of coloured corners, and d, the number of distinct colours among
    // them. Combinations without a branch, such as three different colours, leave the face as it
    // is.
    void colourFace(const Index* c) {
        const std::uint32_t L[3] = {mColour[c[0]], mColour[c[1]], mColour[c[2]]};
        const int k = (L[0] != 0) + (L[1] != 0) + (L[2] != 0);
        const int d = __builtin_popcount((L[0] | L[1] | L[2]) & 0xFFu);
        if (k == 0) {
            assign(c, 3);
        } else if (k == 2) {
            const int x = L[0] == 0 ? 0 : (L[1] == 0 ? 1 : 2);
            if (d == 1) {
                // The two coloured corners clash, so one of them is redone together with the
                // uncoloured one. For masks 0, 4, 4 the third corner keeps 4 and, with no other
                // neighbours, the first two get 1 and 2.
                const Index pair[2] = {c[x], c[(x + 1) % 3]};
                resetColor(pair[1]);
                assign(pair, 2);
            } else if (d == 2) {
                takeLowestAvailable(c[x]);
            }
        } else if (k == 3) {
            if (d == 1) {
                mColour[c[2]] = 0;
                mColour[c[1]] = 0;
                resetColor(c[1]);
                resetColor(c[2]);
                const Index pair[2] = {c[1], c[2]};
                assign(pair, 2);
            } else if (d == 2) {
                // Picks one corner of the equal pair; the last case is reached when the first and
                // third match, as in 2, 4, 2, where c[2] is recoloured.
                const Index v = L[0] == L[1] ? c[0] : (L[1] == L[2] ? c[1] : c[2]);
                resetColor(v);
                takeLowestAvailable(v);
            }
        }
    }

    const Mesh& mMesh;
    std::uint32_t* mColour;
    // Bit set: no neighbour holds that colour. Bits above 0x80 are never handed out.
    std::vector<std::uint32_t> mAvailable;
};

template <typename Index> std::uint32_t* colourVertices(const Index* indices, std::size_t count,
                                                        std::size_t vertexCount,
                                                        std::uint32_t* out) {
    if (count == vertexCount) return byPosition(indices, count, vertexCount, out);
    HalfedgeMesh<Index> mesh;
    if (!mesh.build(indices, count, 3, vertexCount)) {
        return byPosition(indices, count, vertexCount, out);
    }
    out = outputArray(vertexCount, out);
    if (!out) return nullptr;
    std::fill(out, out + vertexCount, 0u);
    Colouring<Index>(mesh, out, vertexCount).run();
    for (std::size_t v = 0; v < vertexCount; ++v) {
        // Mask 8 becomes 3. Zero is skipped because __builtin_ctz is undefined for it, so an
        // uncoloured vertex and one holding bit 1 both end as 0.
        if (out[v]) out[v] = static_cast<std::uint32_t>(__builtin_ctz(out[v]));
    }
    return out;
}

} // namespace

std::uint32_t* colorTriangleVertices(const std::uint16_t* indices, std::size_t count,
                                     std::size_t vertexCount, std::uint32_t* out) {
    return colourVertices(indices, count, vertexCount, out);
}

std::uint32_t* colorTriangleVertices(const std::uint32_t* indices, std::size_t count,
                                     std::size_t vertexCount, std::uint32_t* out) {
    return colourVertices(indices, count, vertexCount, out);
}

std::uint32_t* colorByPosition(const std::uint16_t* indices, std::size_t count,
                               std::size_t vertexCount, std::uint32_t* out) {
    return byPosition(indices, count, vertexCount, out);
}

std::uint32_t* colorByPosition(const std::uint32_t* indices, std::size_t count,
                               std::size_t vertexCount, std::uint32_t* out) {
    return byPosition(indices, count, vertexCount, out);
}

} // namespace Tarn
