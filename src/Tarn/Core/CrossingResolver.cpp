#include "Tarn/Core/CrossingResolver.h"

#include "Tarn/Core/PolygonTriangulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace Tarn {

namespace {

struct Vec {
    double x;
    double y;
};

inline double orient(const Vec& a, const Vec& b, const Vec& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Two edges crossing in their interiors: `t` along the first, `s` along the second.
struct Crossing {
    uint32_t first;
    uint32_t second;
    double t;
    double s;
};

// A point where an edge is cut: at `t` along it, by node `node`.
struct Cut {
    uint32_t edge;
    double t;
    uint32_t node;
};

// One end of a resolved edge at a node, with the direction it leaves in.
struct End {
    uint32_t node;
    uint32_t edge;
    double angle;
};

struct Loop {
    std::vector<uint32_t> nodes;
    double area = 0.0; // signed
    double minX, minY, maxX, maxY;
    int parent = -1;
    int depth = 0;
};

// A uniform grid over the edges' boxes, each edge listed in every cell its box covers; a pair is
// tested only in the first cell both boxes share, so once.
class EdgeGrid {
public:
    EdgeGrid(const std::vector<Vec>& nodes, const std::vector<std::pair<uint32_t, uint32_t>>& edges)
        : mNodes(nodes), mEdges(edges) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (const auto& [a, b] : edges) {
            for (const uint32_t n : {a, b}) {
                minX = std::min(minX, nodes[n].x), maxX = std::max(maxX, nodes[n].x);
                minY = std::min(minY, nodes[n].y), maxY = std::max(maxY, nodes[n].y);
            }
        }
        const double w = maxX - minX;
        const double h = maxY - minY;
        const double cells = std::max<double>(1.0, double(edges.size()));
        double size = w > 0.0 && h > 0.0 ? std::sqrt(w * h / cells) : std::max(w, h) / cells;
        if (!(size > 0.0)) {
            size = 1.0;
        }
        mColumns = int(std::clamp(std::ceil(w / size), 1.0, 2048.0));
        mRows = int(std::clamp(std::ceil(h / size), 1.0, 2048.0));
        mMinX = minX;
        mMinY = minY;
        mScaleX = w > 0.0 ? mColumns / w : 0.0;
        mScaleY = h > 0.0 ? mRows / h : 0.0;
        mBoxes.resize(edges.size());
        mFirst.assign(size_t(mColumns) * size_t(mRows) + 1, 0);
        for (size_t e = 0; e < edges.size(); ++e) {
            const Vec& a = nodes[edges[e].first];
            const Vec& b = nodes[edges[e].second];
            int* box = mBoxes[e].data();
            box[0] = column(std::min(a.x, b.x)), box[2] = column(std::max(a.x, b.x));
            box[1] = row(std::min(a.y, b.y)), box[3] = row(std::max(a.y, b.y));
            for (int y = box[1]; y <= box[3]; ++y) {
                for (int x = box[0]; x <= box[2]; ++x) {
                    ++mFirst[cell(x, y) + 1];
                }
            }
        }
        std::partial_sum(mFirst.begin(), mFirst.end(), mFirst.begin());
        mCells.resize(mFirst.back());
        std::vector<size_t> fill(mFirst.begin(), mFirst.end() - 1);
        for (size_t e = 0; e < edges.size(); ++e) {
            const int* box = mBoxes[e].data();
            for (int y = box[1]; y <= box[3]; ++y) {
                for (int x = box[0]; x <= box[2]; ++x) {
                    mCells[fill[cell(x, y)]++] = uint32_t(e);
                }
            }
        }
    }

    /// Calls `test(i, j)` once for every pair of edges whose boxes share a cell, until it
    /// returns false.
    template <typename Test> void forEachPair(Test&& test) const {
        for (int y = 0; y < mRows; ++y) {
            for (int x = 0; x < mColumns; ++x) {
                const size_t c = cell(x, y);
                for (size_t i = mFirst[c]; i < mFirst[c + 1]; ++i) {
                    const int* a = mBoxes[mCells[i]].data();
                    for (size_t j = i + 1; j < mFirst[c + 1]; ++j) {
                        const int* b = mBoxes[mCells[j]].data();
                        if (std::max(a[0], b[0]) == x && std::max(a[1], b[1]) == y &&
                            overlap(mCells[i], mCells[j]) && !test(mCells[i], mCells[j])) {
                            return;
                        }
                    }
                }
            }
        }
    }

private:
    int column(double x) const {
        return int(std::clamp((x - mMinX) * mScaleX, 0.0, mColumns - 1.0));
    }
    int row(double y) const { return int(std::clamp((y - mMinY) * mScaleY, 0.0, mRows - 1.0)); }
    size_t cell(int x, int y) const { return size_t(y) * size_t(mColumns) + size_t(x); }

    bool overlap(uint32_t i, uint32_t j) const {
        const Vec& a = mNodes[mEdges[i].first];
        const Vec& b = mNodes[mEdges[i].second];
        const Vec& c = mNodes[mEdges[j].first];
        const Vec& d = mNodes[mEdges[j].second];
        return std::max(a.x, b.x) >= std::min(c.x, d.x) &&
               std::max(c.x, d.x) >= std::min(a.x, b.x) &&
               std::max(a.y, b.y) >= std::min(c.y, d.y) && std::max(c.y, d.y) >= std::min(a.y, b.y);
    }

    const std::vector<Vec>& mNodes;
    const std::vector<std::pair<uint32_t, uint32_t>>& mEdges;
    int mColumns = 1;
    int mRows = 1;
    double mMinX = 0.0, mMinY = 0.0, mScaleX = 0.0, mScaleY = 0.0;
    std::vector<std::array<int, 4>> mBoxes;
    std::vector<size_t> mFirst;
    std::vector<uint32_t> mCells;
};

// Even-odd point test against a loop.
bool contains(const Loop& loop, const std::vector<Vec>& nodes, double x, double y) {
    if (x < loop.minX || x > loop.maxX || y < loop.minY || y > loop.maxY) {
        return false;
    }
    bool inside = false;
    const size_t n = loop.nodes.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec& a = nodes[loop.nodes[i]];
        const Vec& b = nodes[loop.nodes[j]];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

double loopArea(const Loop& loop, const std::vector<Vec>& nodes) {
    double area = 0.0;
    const size_t n = loop.nodes.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec& a = nodes[loop.nodes[j]];
        const Vec& b = nodes[loop.nodes[i]];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2.0;
}

// The edges of the rings, or the pieces they are cut into: pairs of nodes.
using Edges = std::vector<std::pair<uint32_t, uint32_t>>;

// Nodes: the points relative to the first one, those at the same place made one node (the
// lowest index among them), crossing points after them.
void MakeNodes(const std::vector<double>& xy, size_t count, std::vector<Vec>& nodes,
               std::vector<uint32_t>& nodeOf) {
    nodes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        nodes[i] = {xy[2 * i] - xy[0], xy[2 * i + 1] - xy[1]};
    }
    nodeOf.resize(count);
    {
        std::vector<uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&nodes](uint32_t a, uint32_t b) {
            return nodes[a].x != nodes[b].x   ? nodes[a].x < nodes[b].x
                   : nodes[a].y != nodes[b].y ? nodes[a].y < nodes[b].y
                                              : a < b;
        });
        for (size_t k = 0; k < count; ++k) {
            const uint32_t i = order[k];
            const bool same = k > 0 && nodes[order[k - 1]].x == nodes[i].x &&
                              nodes[order[k - 1]].y == nodes[i].y;
            nodeOf[i] = same ? nodeOf[order[k - 1]] : i;
        }
    }
}

// The rings' edges between distinct nodes, in ring order.
Edges RingEdges(const std::vector<uint32_t>& nodeOf, const std::vector<size_t>& ringEnds) {
    Edges edges;
    edges.reserve(nodeOf.size());
    size_t begin = 0;
    for (const size_t end : ringEnds) {
        for (size_t i = begin; i < end && end - begin >= 3; ++i) {
            const uint32_t a = nodeOf[i];
            const uint32_t b = nodeOf[i + 1 < end ? i + 1 : begin];
            if (a != b) {
                edges.push_back({a, b});
            }
        }
        begin = end;
    }
    return edges;
}

// Crossings in the edges' interiors, and nodes lying inside another edge.
// False when the rings cross too often to be resolved.
bool FindCrossings(const std::vector<Vec>& nodes, const Edges& edges, size_t count,
                   std::vector<Crossing>& crossings, std::vector<Cut>& cuts) {
    const EdgeGrid grid(nodes, edges);
    const auto touches = [&nodes, &edges, &cuts](uint32_t node, uint32_t edge) {
        const auto [a, b] = edges[edge];
        if (node == a || node == b || orient(nodes[a], nodes[b], nodes[node]) != 0.0) {
            return;
        }
        const double dx = nodes[b].x - nodes[a].x;
        const double dy = nodes[b].y - nodes[a].y;
        const double along = (nodes[node].x - nodes[a].x) * dx + (nodes[node].y - nodes[a].y) * dy;
        const double length = dx * dx + dy * dy;
        if (along > 0.0 && along < length) {
            cuts.push_back({edge, along / length, node});
        }
    };
    // Rings crossing each edge many times over (a star polygon drawn through its points, a
    // damaged file) would make loops by the million: past a few per vertex they are left as they
    // are.
    const size_t most = 4 * count + 1024;
    grid.forEachPair([&](uint32_t i, uint32_t j) {
        const auto [p, q] = edges[i];
        const auto [r, s] = edges[j];
        const double d1 = orient(nodes[r], nodes[s], nodes[p]);
        const double d2 = orient(nodes[r], nodes[s], nodes[q]);
        const double d3 = orient(nodes[p], nodes[q], nodes[r]);
        const double d4 = orient(nodes[p], nodes[q], nodes[s]);
        if (d1 != 0.0 && d2 != 0.0 && d3 != 0.0 && d4 != 0.0) {
            if ((d1 > 0.0) != (d2 > 0.0) && (d3 > 0.0) != (d4 > 0.0)) {
                crossings.push_back({std::min(i, j), std::max(i, j),
                                     i < j ? d1 / (d1 - d2) : d3 / (d3 - d4),
                                     i < j ? d3 / (d3 - d4) : d1 / (d1 - d2)});
            }
        } else {
            touches(p, j), touches(q, j), touches(r, i), touches(s, i);
        }
        return crossings.size() + cuts.size() <= most;
    });
    return crossings.size() + cuts.size() <= most;
}

// The crossing points in an order that depends only on the rings (not on the grid): by the
// first edge and the place along it.
void AddCrossingNodes(std::vector<Crossing>& crossings, const Edges& edges,
                      const std::vector<uint32_t>& ids, std::vector<Vec>& nodes,
                      std::vector<CrossingPoint>& added, std::vector<Cut>& cuts) {
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.first != b.first ? a.first < b.first
               : a.t != b.t       ? a.t < b.t
                                  : a.second < b.second;
    });
    std::vector<uint32_t> edgeFrom, edgeTo;
    {
        // The caller's indices of the edges' ends (the node of an edge end is its lowest index).
        edgeFrom.reserve(edges.size());
        edgeTo.reserve(edges.size());
        for (const auto& [a, b] : edges) {
            edgeFrom.push_back(ids[a]);
            edgeTo.push_back(ids[b]);
        }
    }
    for (const Crossing& c : crossings) {
        const auto [a, b] = edges[c.first];
        const uint32_t node = uint32_t(nodes.size());
        nodes.push_back({nodes[a].x + c.t * (nodes[b].x - nodes[a].x),
                         nodes[a].y + c.t * (nodes[b].y - nodes[a].y)});
        added.push_back({edgeFrom[c.first], edgeTo[c.first], c.t});
        cuts.push_back({c.first, c.t, node});
        cuts.push_back({c.second, c.s, node});
    }
}

// Crossing points that come out at the same place (three edges through one point), or at a
// vertex, are one node: computed from different pairs of edges they differ by rounding, so
// those closer than a ten-billionth of the rings' extent (on each axis) are taken as one.
std::vector<uint32_t> MergeNearNodes(const std::vector<Vec>& nodes,
                                     const std::vector<uint32_t>& nodeOf, size_t count) {
    std::vector<uint32_t> rep(nodes.size());
    std::iota(rep.begin(), rep.end(), 0u);
    {
        double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
        for (size_t i = 0; i < count; ++i) {
            minX = std::min(minX, nodes[i].x), maxX = std::max(maxX, nodes[i].x);
            minY = std::min(minY, nodes[i].y), maxY = std::max(maxY, nodes[i].y);
        }
        const double nearX = 1e-10 * (maxX - minX);
        const double nearY = 1e-10 * (maxY - minY);
        const auto find = [&rep](uint32_t i) {
            while (rep[i] != i) {
                i = rep[i] = rep[rep[i]];
            }
            return i;
        };
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            if (i >= count || nodeOf[i] == i) {
                order.push_back(i);
            }
        }
        std::sort(order.begin(), order.end(), [&nodes](uint32_t a, uint32_t b) {
            return nodes[a].x != nodes[b].x   ? nodes[a].x < nodes[b].x
                   : nodes[a].y != nodes[b].y ? nodes[a].y < nodes[b].y
                                              : a < b;
        });
        for (size_t k = 0; k < order.size(); ++k) {
            const Vec& a = nodes[order[k]];
            for (size_t m = k + 1; m < order.size() && nodes[order[m]].x - a.x <= nearX; ++m) {
                const Vec& b = nodes[order[m]];
                // Vertices of the rings stay apart unless they coincide.
                const bool crossing = order[k] >= count || order[m] >= count;
                if ((crossing && std::abs(b.y - a.y) <= nearY) || (a.x == b.x && a.y == b.y)) {
                    const uint32_t ra = find(order[k]);
                    const uint32_t rb = find(order[m]);
                    rep[std::max(ra, rb)] = std::min(ra, rb);
                }
            }
        }
        for (uint32_t i = 0; i < rep.size(); ++i) {
            rep[i] = find(i);
        }
    }
    return rep;
}

// The edges cut into pieces between consecutive cuts; a piece run an even number of times
// (a ring retracing itself) bounds nothing under the even-odd rule and goes.
// Whether any piece went is told in `cancelled`.
Edges KeptPieces(const Edges& edges, std::vector<Cut>& cuts, const std::vector<uint32_t>& rep,
                 bool& cancelled) {
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.t < b.t;
    });
    Edges pieces;
    pieces.reserve(edges.size() + cuts.size());
    size_t cut = 0;
    for (uint32_t e = 0; e < edges.size(); ++e) {
        uint32_t from = rep[edges[e].first];
        for (; cut < cuts.size() && cuts[cut].edge == e; ++cut) {
            const uint32_t to = rep[cuts[cut].node];
            if (to != from) {
                pieces.push_back({std::min(from, to), std::max(from, to)});
            }
            from = to;
        }
        const uint32_t to = rep[edges[e].second];
        if (to != from) {
            pieces.push_back({std::min(from, to), std::max(from, to)});
        }
    }
    std::sort(pieces.begin(), pieces.end());
    Edges kept;
    cancelled = false;
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i + 1;
        while (j < pieces.size() && pieces[j] == pieces[i]) {
            ++j;
        }
        if ((j - i) % 2 == 1) {
            kept.push_back(pieces[i]);
        }
        cancelled |= j - i > 1;
        i = j;
    }
    return kept;
}

// At every node the pieces are joined in pairs of neighbours by angle, so that the loops
// turn away from each other there instead of crossing. The pairing starts at the piece
// listed first, which keeps it the same in every frame.
std::vector<uint32_t> PairEnds(const Edges& kept, const std::vector<Vec>& nodes) {
    std::vector<End> ends;
    ends.reserve(2 * kept.size());
    for (uint32_t k = 0; k < kept.size(); ++k) {
        const auto [a, b] = kept[k];
        ends.push_back({a, k, std::atan2(nodes[b].y - nodes[a].y, nodes[b].x - nodes[a].x)});
        ends.push_back({b, k, std::atan2(nodes[a].y - nodes[b].y, nodes[a].x - nodes[b].x)});
    }
    std::sort(ends.begin(), ends.end(), [](const End& a, const End& b) {
        return a.node != b.node     ? a.node < b.node
               : a.angle != b.angle ? a.angle < b.angle
                                    : a.edge < b.edge;
    });
    // partner[2 * k + side]: the piece a loop arriving at end `side` (0: first node) of piece k
    // leaves by.
    std::vector<uint32_t> partner(2 * kept.size(), UINT32_MAX);
    for (size_t i = 0; i < ends.size();) {
        size_t j = i;
        while (j < ends.size() && ends[j].node == ends[i].node) {
            ++j;
        }
        const size_t n = j - i;
        if (n % 2 == 0) {
            size_t first = i;
            for (size_t k = i; k < j; ++k) {
                if (ends[k].edge < ends[first].edge) {
                    first = k;
                }
            }
            for (size_t k = 0; k < n; k += 2) {
                const End& a = ends[i + (first - i + k) % n];
                const End& b = ends[i + (first - i + k + 1) % n];
                const uint32_t sideA = kept[a.edge].first == a.node ? 0 : 1;
                const uint32_t sideB = kept[b.edge].first == b.node ? 0 : 1;
                partner[2 * a.edge + sideA] = b.edge;
                partner[2 * b.edge + sideB] = a.edge;
            }
        }
        i = j;
    }
    return partner;
}

// The loops.
std::vector<Loop> TraceLoops(const Edges& kept, const std::vector<uint32_t>& partner,
                             const std::vector<Vec>& nodes) {
    std::vector<Loop> loops;
    std::vector<uint8_t> used(kept.size(), 0);
    for (uint32_t start = 0; start < kept.size(); ++start) {
        if (used[start]) {
            continue;
        }
        Loop loop;
        uint32_t edge = start;
        uint32_t node = kept[start].first;
        bool closed = false;
        while (!used[edge]) {
            used[edge] = 1;
            loop.nodes.push_back(node);
            const uint32_t next = kept[edge].first == node ? kept[edge].second : kept[edge].first;
            const uint32_t side = kept[edge].first == next ? 0 : 1;
            const uint32_t following = partner[2 * edge + side];
            node = next;
            if (following == UINT32_MAX) {
                break;
            }
            if (following == start) {
                closed = node == kept[start].first;
                break;
            }
            edge = following;
        }
        if (!closed || loop.nodes.size() < 3) {
            continue;
        }
        loop.area = loopArea(loop, nodes);
        if (loop.area == 0.0) {
            continue;
        }
        loop.minX = loop.minY = std::numeric_limits<double>::infinity();
        loop.maxX = loop.maxY = -loop.minX;
        for (const uint32_t n : loop.nodes) {
            loop.minX = std::min(loop.minX, nodes[n].x),
            loop.maxX = std::max(loop.maxX, nodes[n].x);
            loop.minY = std::min(loop.minY, nodes[n].y),
            loop.maxY = std::max(loop.maxY, nodes[n].y);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

// Nesting: larger loops first; a loop's parent is the smallest larger loop holding the middle
// of its first edge (loops only touch, so any point of an edge tells).
std::vector<std::vector<uint32_t>> NestLoops(std::vector<Loop>& loops,
                                             const std::vector<Vec>& nodes) {
    std::stable_sort(loops.begin(), loops.end(), [](const Loop& a, const Loop& b) {
        return std::abs(a.area) > std::abs(b.area);
    });
    for (size_t i = 0; i < loops.size(); ++i) {
        const Vec& a = nodes[loops[i].nodes[0]];
        const Vec& b = nodes[loops[i].nodes[1]];
        const double x = (a.x + b.x) / 2.0;
        const double y = (a.y + b.y) / 2.0;
        for (size_t j = i; j-- > 0;) {
            if (contains(loops[j], nodes, x, y)) {
                loops[i].parent = int(j);
                loops[i].depth = loops[j].depth + 1;
                break;
            }
        }
    }
    std::vector<std::vector<uint32_t>> children(loops.size());
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].parent >= 0) {
            children[size_t(loops[i].parent)].push_back(uint32_t(i));
        }
    }
    return children;
}

// Every loop at an even depth with its children as holes is one face of the filled region.
void TriangulateFaces(const std::vector<Loop>& loops,
                      const std::vector<std::vector<uint32_t>>& children,
                      const std::vector<Vec>& nodes, const std::vector<uint32_t>& ids,
                      uint32_t firstAdded, CrossingResolver& out) {
    const auto count = uint32_t(ids.size());
    std::vector<double> face;
    std::vector<uint32_t> faceNodes;
    std::vector<RingRange> rings;
    std::vector<uint32_t> faceTriangles;
    for (size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].depth % 2 != 0) {
            continue;
        }
        face.clear();
        faceNodes.clear();
        rings.clear();
        double area = std::abs(loops[i].area);
        const auto addRing = [&](const Loop& loop, bool counterClockwise) {
            rings.push_back({faceNodes.size(), loop.nodes.size()});
            const bool reverse = (loop.area > 0.0) != counterClockwise;
            for (size_t k = 0; k < loop.nodes.size(); ++k) {
                const uint32_t n = loop.nodes[reverse ? loop.nodes.size() - 1 - k : k];
                faceNodes.push_back(n);
                face.push_back(nodes[n].x);
                face.push_back(nodes[n].y);
            }
        };
        addRing(loops[i], true);
        for (const uint32_t c : children[i]) {
            addRing(loops[c], false);
            area -= std::abs(loops[c].area);
        }
        out.filledArea += area;
        faceTriangles.clear();
        triangulatePolygon(rings, face.data(), faceNodes.size(), 2, PolygonTriangulator::PlaneXY,
                           faceTriangles);
        for (size_t t = 0; t + 2 < faceTriangles.size(); t += 3) {
            const Vec& a = nodes[faceNodes[faceTriangles[t]]];
            const Vec& b = nodes[faceNodes[faceTriangles[t + 1]]];
            const Vec& c = nodes[faceNodes[faceTriangles[t + 2]]];
            out.coveredArea += std::abs(orient(a, b, c)) / 2.0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t n = faceNodes[faceTriangles[t + k]];
                out.triangles.push_back(n < count ? ids[n] : firstAdded + (n - count));
            }
        }
    }
}

} // namespace

bool CrossingResolver::resolve(const std::vector<double>& xy, const std::vector<uint32_t>& ids,
                               const std::vector<size_t>& ringEnds, uint32_t firstAdded) {
    triangles.clear();
    added.clear();
    filledArea = coveredArea = 0.0;
    const size_t count = ids.size();
    if (count < 3 || xy.size() < 2 * count) {
        return false;
    }
    std::vector<Vec> nodes;
    std::vector<uint32_t> nodeOf;
    MakeNodes(xy, count, nodes, nodeOf);
    const Edges edges = RingEdges(nodeOf, ringEnds);
    if (edges.size() < 3) {
        return false;
    }
    std::vector<Crossing> crossings;
    std::vector<Cut> cuts;
    if (!FindCrossings(nodes, edges, count, crossings, cuts) ||
        (crossings.empty() && cuts.empty())) {
        return false;
    }
    AddCrossingNodes(crossings, edges, ids, nodes, added, cuts);
    const std::vector<uint32_t> rep = MergeNearNodes(nodes, nodeOf, count);
    bool cancelled = false;
    const Edges kept = KeptPieces(edges, cuts, rep, cancelled);
    if (crossings.empty() && !cancelled) {
        // Only touching: nothing crosses, and the triangulator copes with that itself.
        added.clear();
        return false;
    }
    const std::vector<uint32_t> partner = PairEnds(kept, nodes);
    std::vector<Loop> loops = TraceLoops(kept, partner, nodes);
    const std::vector<std::vector<uint32_t>> children = NestLoops(loops, nodes);
    TriangulateFaces(loops, children, nodes, ids, firstAdded, *this);
    return true;
}

} // namespace Tarn
