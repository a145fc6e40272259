#include "Tarn/Core/PolygonTriangulator.h"
#include "Tarn/Core/CrossingResolver.h"
#include "Tarn/Core/TriangulationReport.h"
#include "Tarn/Core/TriangulationSubject.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/ZOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>

namespace Tarn {

namespace {

// ------------------------------------------------------------------------------------------------
// Ear clipper
//
// The rings become circular doubly linked lists, the outer one counter-clockwise, the holes
// clockwise. Each hole is joined to the outer ring by a bridge (two coincident copies of the two
// bridge ends), which leaves one weakly simple ring. Ears are then clipped until two vertices are
// left. Only reflex (or flat) vertices can lie inside an ear of a simple polygon, and a vertex
// that has turned convex never turns reflex again, so the ear test looks only at the reflex
// vertices. They are kept in a uniform grid of about one cell per vertex, whose rows the ear test
// scans where the triangle reaches; where they crowd into few cells (along a finely sampled
// curve) they are kept instead in an array sorted by their z-order key: a triangle's bounding box
// maps to one key range of that array, whose entries outside the box are skipped by jumping to
// the next key inside it, and whose cells outside the triangle are dropped before their vertex
// is read. Holes find their bridge through an index of the edges by height. When no ear is found
// in a full turn, the ring is cleaned of duplicate and collinear vertices, then of local
// self-intersections, and last it is split along a valid diagonal and both halves are clipped on
// their own.
// ------------------------------------------------------------------------------------------------

struct Point {
    double x;
    double y;
    uint32_t id;
};

struct Node {
    double x;
    double y;
    Node* prev;
    Node* next;
    uint32_t id;
    bool indexed; // listed as a reflex vertex in the current ear index
    bool removed;
};

inline double cross(const Node* a, const Node* b, const Node* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

inline bool same(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

// The bounding box of the triangle a, b, c.
struct TriangleBox {
    double minX;
    double minY;
    double maxX;
    double maxY;

    TriangleBox(const Node* a, const Node* b, const Node* c)
        : minX(std::min(a->x, std::min(b->x, c->x))), minY(std::min(a->y, std::min(b->y, c->y))),
          maxX(std::max(a->x, std::max(b->x, c->x))), maxY(std::max(a->y, std::max(b->y, c->y))) {}
};

// p lies between its neighbours on the line through them: the ring passes straight through it.
inline bool straight(const Node* p) {
    return (p->x - p->prev->x) * (p->next->x - p->x) + (p->y - p->prev->y) * (p->next->y - p->y) >
           0.0;
}

// What the warnings name: the caller's subject, or that it named none.
std::string SubjectName() {
    std::string name = TriangulationSubject::currentName();
    return name.empty() ? std::string("a polygon without a name") : name;
}

inline int sign(double v) { return (v > 0.0) - (v < 0.0); }

// p on the right of a->b by less than a rounding margin, relative to the edge length: a vertex
// that lies on an edge in the caller's coordinates can come out a step off it after rounding.
inline bool leftOrOn(const Node* a, const Node* b, const Node* p) {
    const double c = cross(a, b, p);
    if (c >= 0.0) {
        return true;
    }
    const double dx = b->x - a->x;
    const double dy = b->y - a->y;
    return c >= -1e-12 * (dx * dx + dy * dy);
}

// Point-in-triangle test for a counter-clockwise triangle that also takes points a rounding
// margin outside its edges.
inline bool inTriangleOrNear(const Node* a, const Node* b, const Node* c, const Node* p) {
    return leftOrOn(a, b, p) && leftOrOn(b, c, p) && leftOrOn(c, a, p);
}

// q on the ray from o through u (not on o itself).
inline bool onRay(const Node* o, const Node* u, const Node* q) {
    return cross(o, u, q) == 0.0 &&
           (u->x - o->x) * (q->x - o->x) + (u->y - o->y) * (q->y - o->y) > 0.0;
}

// q strictly inside the wedge at o that turns counter-clockwise from o->u to o->v.
inline bool inWedge(const Node* o, const Node* u, const Node* v, const Node* q) {
    return cross(o, u, q) > 0.0 && cross(o, q, v) > 0.0;
}

// Whether segments p1-q1 and p2-q2 cross at a point interior to both.
inline bool crossProperly(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
    const int o1 = sign(cross(p1, q1, p2));
    const int o2 = sign(cross(p1, q1, q2));
    const int o3 = sign(cross(p2, q2, p1));
    const int o4 = sign(cross(p2, q2, q1));
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// p lies on the open segment a-b.
inline bool insideSegment(const Node* a, const Node* b, const Node* p) {
    if (cross(a, b, p) != 0.0 || same(p, a) || same(p, b)) {
        return false;
    }
    return p->x >= std::min(a->x, b->x) && p->x <= std::max(a->x, b->x) &&
           p->y >= std::min(a->y, b->y) && p->y <= std::max(a->y, b->y);
}

inline uint32_t compactBits(uint32_t v) {
    v &= 0x55555555u;
    v = (v | (v >> 1)) & 0x33333333u;
    v = (v | (v >> 2)) & 0x0F0F0F0Fu;
    v = (v | (v >> 4)) & 0x00FF00FFu;
    v = (v | (v >> 8)) & 0x0000FFFFu;
    return v;
}

// The smallest z-order key above z whose cell lies in the box with corner keys zMin and zMax
// (z itself lying in the key range but outside the box). Walks the key bits from the top; at the
// first bit where z leaves the box's subdivision it either jumps to the upper half of the box or
// stops. Bits of one axis are every second bit, x on the even ones.
inline uint32_t nextKeyInBox(uint32_t z, uint32_t zMin, uint32_t zMax) {
    uint32_t best = 0;
    // Above the highest bit where the box's corner keys differ, every key of the range agrees
    // with them: start below it.
    for (int bit = 31 - std::countl_zero(zMin ^ zMax); bit >= 0; --bit) {
        const uint32_t mask = 1u << bit;
        const uint32_t below = (bit % 2 == 0 ? 0x55555555u : 0xAAAAAAAAu) & (mask - 1u);
        const bool v = z & mask;
        const bool lo = zMin & mask;
        const bool hi = zMax & mask;
        if (!v && !lo && hi) {
            best = (zMin | mask) & ~below; // lowest key of the upper half
            zMax = (zMax & ~mask) | below; // keep searching the lower half
        } else if (!v && lo && hi) {
            return zMin;
        } else if (v && !lo && !hi) {
            return best;
        } else if (v && !lo && hi) {
            zMin = (zMin | mask) & ~below;
        }
    }
    return best;
}

// Edges of the ring being built, bucketed by horizontal slabs, so that the bridge search of a
// hole looks only at the edges and vertices near its height. An entry names a vertex and stands
// for the edge from it to its successor; a vertex removed since then stands for the edge of the
// nearest live vertex before it, which absorbed its edge (only collinear and duplicate vertices
// are removed while holes are joined).
class EdgeSlabs {
public:
    void reset(double minY, double maxY, size_t slabCount) {
        mSlabs.assign(std::max<size_t>(slabCount, 1), {});
        mMinY = minY;
        const double h = maxY > minY ? (maxY - minY) / double(mSlabs.size()) : 1.0;
        mInvHeight = 1.0 / h;
    }
    bool empty() const { return mSlabs.empty(); }

    void add(Node* p) {
        const size_t s0 = slabOf(std::min(p->y, p->next->y));
        const size_t s1 = slabOf(std::max(p->y, p->next->y));
        for (size_t s = s0; s <= s1; ++s) {
            mSlabs[s].push_back(p);
        }
    }

    // Calls f(v) for the live start vertex v of every edge that may meet the slabs of y0..y1.
    template <typename F> void visit(double y0, double y1, F&& f) const {
        const size_t s1 = slabOf(y1);
        for (size_t s = slabOf(y0); s <= s1; ++s) {
            for (Node* e : mSlabs[s]) {
                while (e->removed) {
                    e = e->prev;
                }
                f(e);
            }
        }
    }

private:
    size_t slabOf(double y) const {
        const double f = (y - mMinY) * mInvHeight;
        if (!(f > 0.0)) {
            return 0;
        }
        const double last = double(mSlabs.size() - 1);
        return f < last ? static_cast<size_t>(f) : mSlabs.size() - 1;
    }

    std::vector<std::vector<Node*>> mSlabs;
    double mMinY = 0.0;
    double mInvHeight = 1.0;
};

class EarClipper {
public:
    // points: the kept rings one after the other; ringEnds: the end offset of each ring, the
    // first ring being the outer boundary. The triangles replace the content of out.
    void run(const std::vector<Point>& points, const std::vector<size_t>& ringEnds,
             std::vector<uint32_t>& out);

    // Frees the working storage when a large polygon left much of it; a clipper kept from call
    // to call otherwise holds on to it, so that small polygons allocate nothing.
    void trim();

    // The triangles' total area, summed as they were cut.
    double coveredArea() const { return mCovered / 2.0; }
    // Whether the last run linked its outer ring; its area (relative to its first vertex) and
    // extent were then found in that pass.
    bool linkedOuter() const { return mLinkedOuter; }
    double outerArea() const { return std::abs(mOuterArea) / 2.0; }
    double outerExtent() const { return mOuterExtent; }

private:
    // A reflex vertex in the ear index: its z-order key, its grid cell and the vertex.
    struct Entry {
        uint32_t z;
        uint16_t cx;
        uint16_t cy;
        Node* node;
    };
    struct Task {
        Node* start;
        int pass;
        size_t count = 0; // the loop's vertex count where known, 0 otherwise
    };

    Node* makeNode(double x, double y, uint32_t id) {
        if (mBlockUsed == mBlockSize) [[unlikely]] {
            nextBlock();
        }
        Node* p = mBlockNodes + mBlockUsed++;
        *p = Node{x, y, nullptr, nullptr, id, false, false};
        return p;
    }
    void nextBlock();
    Node* insertNode(const Point& point, Node* last);
    void removeNode(Node* p);
    void dropFromGrid(const Node* p);
    Node* linkRing(const std::vector<Point>& points, size_t begin, size_t end, bool ccw);
    Node* filterPoints(Node* start, Node* end = nullptr, bool keepStraight = false);
    Node* settle(Node* p);

    Node* eliminateHoles(const std::vector<Point>& points, const std::vector<size_t>& ringEnds,
                         Node* outer);
    Node* findBridge(Node* hole, Node* outer);
    void untangle(Node* start, std::vector<Node*>& loops);
    Node* pickTwin(Node* m, Node* target);
    Node* splitPolygon(Node* a, Node* b);

    void clipLoop(Node* ear, int pass, size_t count);
    // Whether the convex corner at ear (the caller has seen it turn left) is an ear: no vertex
    // of the loop blocks it.
    bool isEar(const Node* ear);
    bool isEarIndexed(const Node* ear);
    bool isEarInGrid(const Node* ear);
    bool buildGrid(double minX, double minY, double maxX, double maxY);
    bool blocks(const Node* a, const Node* b, const Node* c, const Node* p) const;
    bool takesIn(const Node* a, const Node* b, const Node* c, const Node* p) const;
    void emit(const Node* a, const Node* b, const Node* c) { emit(a, b, c, cross(a, b, c)); }
    // The triangle a, b, c, whose turn cross(a, b, c) the caller has worked out.
    void emit(const Node* a, const Node* b, const Node* c, double turn) {
        if (mOutEnd - mOutAt < 3) [[unlikely]] {
            growOut();
        }
        mCovered += std::abs(turn);
        mOutAt[0] = a->id;
        mOutAt[1] = b->id;
        mOutAt[2] = c->id;
        mOutAt += 3;
    }
    void growOut();
    void clipRings(const std::vector<Point>& points, const std::vector<size_t>& ringEnds);
    void buildIndex(Node* start);
    void compactIndex();
    uint32_t zOrder(double x, double y) const;

    Node* cureLocalIntersections(Node* start);
    bool splitLoop(Node* start);
    bool isValidDiagonal(Node* a, Node* b);
    bool intersectsLoop(const Node* a, const Node* b) const;
    bool locallyInside(const Node* a, const Node* b) const;
    bool middleInside(const Node* a, const Node* b) const;
    static double loopArea(const Node* from, const Node* to);

    // The output, written at mOutAt up to mOutEnd (its size while the run goes on), cut to what
    // was written when the run ends.
    std::vector<uint32_t>* mOut = nullptr;
    uint32_t* mOutAt = nullptr;
    uint32_t* mOutEnd = nullptr;
    double mCovered = 0.0; // twice the area of the triangles cut so far
    // What linkRing found: whether a vertex of the ring is flat or repeats its successor (only
    // then has filterPoints anything to remove), the ring's twice signed area and its box.
    struct Box {
        double minX, minY, maxX, maxY;
    };
    bool mLinkFlat = false;
    double mLinkArea = 0.0;
    Box mLinkBox{};
    bool mLinkedOuter = false;
    double mOuterArea = 0.0;
    double mOuterExtent = 0.0;
    // Node storage: blocks kept across runs; mBlock is the one being filled, mBlockNodes and
    // mBlockSize its nodes and size.
    std::vector<std::unique_ptr<Node[]>> mBlocks;
    std::vector<size_t> mBlockSizes;
    size_t mBlock = 0;
    size_t mBlockUsed = 0;
    size_t mNextBlockSize = 0;
    Node* mBlockNodes = nullptr;
    size_t mBlockSize = 0;

    std::vector<Entry> mIndex;
    size_t mDead = 0;
    // mPrefixStart[k]: the first entry of mIndex whose key's top bits (z >> mPrefixShift) are
    // at least k; about two prefixes per entry, so that finding an ear's first entry is a
    // lookup and a step or two instead of a binary search.
    std::vector<uint32_t> mPrefixStart;
    uint32_t mPrefixShift = 32;
    void buildPrefixStarts();

    // The reflex vertices of the current loop in a uniform grid of cells, row by row, each
    // cell's vertices contiguous in mGrid from mCellStart[c] on. Taken instead of the z-order
    // index when the vertices spread over the cells evenly enough.
    struct GridEntry {
        double x;
        double y;
        Node* node;
    };
    std::vector<Node*> mReflex;
    std::vector<GridEntry> mGrid;
    std::vector<uint32_t> mCellStart;
    std::vector<uint32_t> mCellFill;
    std::vector<uint32_t> mCellOf;
    bool mUseGrid = false;
    uint32_t mGridW = 1;
    uint32_t mGridH = 1;
    double mGridX = 0.0;
    double mGridY = 0.0;
    double mGridInvW = 0.0;
    double mGridInvH = 0.0;
    double mLastColumn = 0.0; // mGridW - 1 and mGridH - 1, kept as doubles for the clamps below
    double mLastRow = 0.0;
    uint32_t gridColumn(double x) const {
        const double f = (x - mGridX) * mGridInvW;
        return uint32_t(std::min(f > 0.0 ? f : 0.0, mLastColumn));
    }
    uint32_t gridRow(double y) const {
        const double f = (y - mGridY) * mGridInvH;
        return uint32_t(std::min(f > 0.0 ? f : 0.0, mLastRow));
    }
    // Above this mean number of vertices sharing a cell with a vertex (the vertices crowd
    // into few cells, as along a finely sampled curve of very many vertices or in a small
    // detail of a large outline), the z-order index is taken. A curve of up to some hundred
    // thousand vertices (a few dozen per cell) is still clipped faster in the grid, whose rows
    // are read in one run each.
    static constexpr double kGridCrowding = 128.0;
    // Fewer reflex vertices than this share cells a few at a time (see buildGrid).
    static constexpr size_t kGridSmall = 128;
    // Ear boxes over more cells than this scan each row only where the ear reaches.
    static constexpr uint32_t kGridCutCells = 16;
    // The ear tests left before the grid's counting pass is tried again after it found more
    // than an ear's corners.
    static constexpr int kCountPause = 8;
    int mCountTurn = 0;
    std::vector<Task> mTasks;
    EdgeSlabs mSlabs; // only while many holes are joined to a large ring

    double mMinX = 0.0;
    double mMinY = 0.0;
    double mScale = 0.0;

    // Rings at or under this size are tested against every reflex vertex without an index.
    static constexpr size_t kIndexThreshold = 64;
};

void EarClipper::nextBlock() {
    ++mBlock;
    if (mBlock == mBlocks.size()) {
        // Every node is written whole when it is taken: no need to clear the block first.
        const size_t size = std::max<size_t>(mNextBlockSize, 64);
        mBlocks.push_back(std::make_unique_for_overwrite<Node[]>(size));
        mBlockSizes.push_back(size);
    }
    mBlockNodes = mBlocks[mBlock].get();
    mBlockSize = mBlockSizes[mBlock];
    mBlockUsed = 0;
}

Node* EarClipper::insertNode(const Point& point, Node* last) {
    Node* p = makeNode(point.x, point.y, point.id);
    if (!last) {
        p->prev = p;
        p->next = p;
    } else {
        p->next = last->next;
        p->prev = last;
        last->next->prev = p;
        last->next = p;
    }
    return p;
}

inline void EarClipper::removeNode(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
    p->removed = true;
    if (p->indexed) {
        p->indexed = false;
        ++mDead;
        if (mUseGrid) {
            dropFromGrid(p);
        }
    }
}

// Marks the grid entry of p as gone, so that the ear tests skip it without a look at p. Every
// reflex vertex of a loop turns convex and is clipped sooner or later; the ear test's first pass
// over a row then finds nothing but the live reflex vertices.
void EarClipper::dropFromGrid(const Node* p) {
    const uint32_t cell = gridRow(p->y) * mGridW + gridColumn(p->x);
    GridEntry* const end = mGrid.data() + mCellStart[cell + 1];
    for (GridEntry* e = mGrid.data() + mCellStart[cell]; e != end; ++e) {
        if (e->node == p) {
            e->x = std::numeric_limits<double>::quiet_NaN();
            return;
        }
    }
}

Node* EarClipper::linkRing(const std::vector<Point>& points, size_t begin, size_t end, bool ccw) {
    mLinkFlat = true;
    if (end <= begin) {
        return nullptr;
    }
    // Twice the signed area, relative to the first point to keep the sum well conditioned, and
    // the box, in the same pass.
    const Point* const ring = points.data() + begin;
    const size_t n = end - begin;
    double area = 0.0;
    const double ox = ring[0].x;
    const double oy = ring[0].y;
    double minX = ox, minY = oy, maxX = ox, maxY = oy;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        area += (ring[j].x - ox) * (ring[i].y - oy) - (ring[i].x - ox) * (ring[j].y - oy);
        minX = std::min(minX, ring[i].x);
        maxX = std::max(maxX, ring[i].x);
        minY = std::min(minY, ring[i].y);
        maxY = std::max(maxY, ring[i].y);
    }
    mLinkArea = area;
    mLinkBox = {minX, minY, maxX, maxY};
    const bool forward = (area > 0.0) == ccw || area == 0.0;
    if (n < 3 || mBlockUsed + n > mBlockSize) {
        Node* last = nullptr;
        if (forward) {
            for (size_t i = 0; i < n; ++i) {
                last = insertNode(ring[i], last);
            }
        } else {
            for (size_t i = n; i-- > 0;) {
                last = insertNode(ring[i], last);
            }
        }
        return last->next;
    }
    // The ring's nodes side by side in the block, linked as they are written; a vertex that is
    // flat or repeats its successor (what filterPoints removes) is noted on the way, in the
    // order of the ring as linked.
    Node* const first = mBlockNodes + mBlockUsed;
    mBlockUsed += n;
    bool flat = false;
    for (size_t k = 0; k < n; ++k) {
        const Point& point = ring[forward ? k : n - 1 - k];
        Node* p = first + k;
        Node* const prev = k > 0 ? p - 1 : nullptr;
        Node* const next = k + 1 < n ? p + 1 : nullptr;
        *p = Node{point.x, point.y, prev, next, point.id, false, false};
        if (k >= 2) {
            const Node* q = p - 1;
            flat |= same(q, p) || cross(q - 1, q, p) == 0.0;
        }
    }
    Node* const last = first + (n - 1);
    first->prev = last;
    last->next = first;
    flat |= same(last, first) || cross(last - 1, last, first) == 0.0;
    flat |= same(first, first + 1) || cross(last, first, first + 1) == 0.0;
    mLinkFlat = flat;
    return first;
}

// Removes duplicate and collinear vertices from start on until a whole run up to `end` passes
// without a removal; returns a vertex that is still in the ring. With keepStraight, a collinear
// vertex that the ring passes straight through stays (only duplicates and vertices where the
// ring doubles back go).
Node* EarClipper::filterPoints(Node* start, Node* end, bool keepStraight) {
    if (!start) {
        return nullptr;
    }
    if (!end) {
        end = start;
    }
    Node* p = start;
    bool again;
    do {
        again = false;
        if (p->next != p && p->next != p->prev &&
            (same(p, p->next) ||
             (cross(p->prev, p, p->next) == 0.0 && (!keepStraight || !straight(p))))) {
            Node* prev = p->prev;
            removeNode(p);
            p = end = prev;
            again = true;
        } else if (p->next != p && p->next == p->prev && same(p, p->next)) {
            // Two coincident vertices left: nothing to triangulate.
            return p;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

// Removes p while it is flat or a duplicate of its successor, then the successor while it is;
// called where clipping an ear changed the angles. Returns a vertex still in the ring.
Node* EarClipper::settle(Node* p) {
    while (p->next != p->prev) {
        if (same(p, p->next) || cross(p->prev, p, p->next) == 0.0) {
            Node* prev = p->prev;
            removeNode(p);
            p = prev;
            continue;
        }
        Node* q = p->next;
        if (q->next != q->prev && (same(q, q->next) || cross(p, q, q->next) == 0.0)) {
            removeNode(q);
            continue;
        }
        break;
    }
    return p;
}

// ------------------------------------------------------------------------------------------------
// Holes
// ------------------------------------------------------------------------------------------------

Node* EarClipper::eliminateHoles(const std::vector<Point>& points,
                                 const std::vector<size_t>& ringEnds, Node* outer) {
    std::vector<Node*> holes;
    holes.reserve(ringEnds.size() - 1);
    for (size_t r = 1; r < ringEnds.size(); ++r) {
        Node* list = linkRing(points, ringEnds[r - 1], ringEnds[r], false);
        if (mLinkFlat) {
            list = filterPoints(list);
        }
        if (!list || list->next == list || list->next == list->prev) {
            continue; // a hole without area leaves the polygon as it is
        }
        Node* leftmost = list;
        Node* p = list;
        do {
            if (p->x < leftmost->x || (p->x == leftmost->x && p->y < leftmost->y)) {
                leftmost = p;
            }
            p = p->next;
        } while (p != list);
        holes.push_back(leftmost);
    }
    // Bridging from left to right lets every ray to the left meet either the outer ring or a
    // hole that has already been joined to it.
    std::sort(holes.begin(), holes.end(), [](const Node* a, const Node* b) {
        return a->x < b->x || (a->x == b->x && a->y < b->y);
    });

    // With many holes around a large ring, scanning the whole ring for every bridge would cost
    // ring size times hole count: index the edges by height instead.
    if (holes.size() >= 4 && points.size() >= 512) {
        double minY = points[0].y, maxY = points[0].y;
        for (const Point& point : points) {
            minY = std::min(minY, point.y);
            maxY = std::max(maxY, point.y);
        }
        // Long edges land in several slabs, so the count stays near the square root of the size.
        const size_t slabCount = static_cast<size_t>(std::sqrt(double(points.size())));
        mSlabs.reset(minY, maxY, std::clamp<size_t>(slabCount, 16, 1024));
        Node* p = outer;
        do {
            mSlabs.add(p);
            p = p->next;
        } while (p != outer);
    }

    for (Node* hole : holes) {
        Node* bridge = findBridge(hole, outer);
        if (!bridge) {
            continue; // the hole lies outside the outer ring
        }
        if (!mSlabs.empty()) {
            Node* p = hole;
            do {
                mSlabs.add(p);
                p = p->next;
            } while (p != hole);
        }
        Node* bridgeReverse = splitPolygon(bridge, hole);
        if (!mSlabs.empty()) {
            // The two bridge edges and the copy that carries the bridge end's former edge.
            mSlabs.add(bridge);
            mSlabs.add(bridgeReverse);
            mSlabs.add(bridgeReverse->next);
        }
        // A bridge end that the ring now passes straight through stays: a later hole touching
        // the ring there needs that copy of the point to be joined between the right passes.
        // Both copies at either end are looked at: a copy at which the ring now doubles back
        // goes, so that no stale pass is left to pick for a later hole.
        Node* kept = filterPoints(bridgeReverse, bridgeReverse->next->next, true);
        outer = bridge->removed ? kept : filterPoints(bridge, bridge->next->next, true);
    }
    mSlabs = EdgeSlabs();
    return outer;
}

// Finds a vertex of the outer ring that sees the hole's leftmost vertex: the ray from the hole
// vertex to the left meets the nearest outer edge, and the bridge goes to that edge's left end
// unless a vertex inside the triangle spanned by the two lies at a smaller angle to the ray.
Node* EarClipper::findBridge(Node* hole, Node* outer) {
    const double hx = hole->x;
    const double hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node* m = nullptr;
    Node* touch = nullptr;

    const auto hitEdge = [&](Node* p) {
        Node* q = p->next;
        if (p->y == hy && q->y == hy && std::min(p->x, q->x) <= hx && hx <= std::max(p->x, q->x) &&
            qx < hx) {
            // The hole's vertex lies on a level edge (a hole touching another along its edge):
            // the ray meets it right there.
            qx = hx;
            m = p->x < q->x ? p : q;
            touch = p->x == hx ? p : (q->x == hx ? q : nullptr);
            return;
        }
        if (p->y != q->y && ((p->y <= hy && hy <= q->y) || (q->y <= hy && hy <= p->y))) {
            // An edge met at one of its ends is met exactly there: an interpolated x a rounding
            // step off would leave that vertex outside the visibility triangle below.
            const double x = hy == p->y   ? p->x
                             : hy == q->y ? q->x
                                          : p->x + (hy - p->y) * (q->x - p->x) / (q->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < q->x ? p : q;
                // The hole touches the outer ring at a vertex: bridge there.
                touch = x == hx ? (hy == p->y ? p : (hy == q->y ? q : nullptr)) : nullptr;
            }
        }
    };
    if (mSlabs.empty()) {
        Node* p = outer;
        do {
            hitEdge(p);
            p = p->next;
        } while (p != outer);
    } else {
        mSlabs.visit(hy, hy, hitEdge);
    }

    if (!m) {
        return nullptr;
    }
    if (touch) {
        return pickTwin(touch, hole);
    }
    if (qx == hx) {
        return pickTwin(m, hole); // the hole's vertex lies on an outer edge
    }

    // A vertex inside the triangle hole - ray hit - m that sees the hole at a smaller angle to
    // the ray is a better bridge end: the segment to m might pass behind it.
    const double mx = m->x;
    const double my = m->y;
    // The angles are compared by the same orientation test that the clipping uses: comparing
    // quotients could call a vertex lying on the segment to m farther from the ray than m, and
    // the bridge would then run through that vertex (or just past it, across its edges).
    const double towardRay = my < hy ? -1.0 : 1.0;
    Node* best = m;
    const auto consider = [&](Node* p) {
        // Inside the triangle hole - ray hit - m, its side along the segment to m taken as
        // the turn test below sees it.
        const double d1 = (qx - hx) * (p->y - hy);
        const double d2 = (mx - qx) * (p->y - hy) - (my - hy) * (p->x - qx);
        const double d3 = -cross(hole, m, p);
        const bool inside =
                !((d1 < 0.0 || d2 < 0.0 || d3 < 0.0) && (d1 > 0.0 || d2 > 0.0 || d3 > 0.0));
        if (hx >= p->x && p->x >= mx && hx != p->x && inside && locallyInside(p, hole)) {
            const double turn = cross(hole, best, p) * towardRay;
            if (turn > 0.0 || (turn == 0.0 && p->x > best->x)) {
                best = p;
            }
        }
    };
    if (mSlabs.empty()) {
        Node* p = m;
        do {
            consider(p);
            p = p->next;
        } while (p != m);
    } else {
        mSlabs.visit(std::min(hy, my), std::max(hy, my), consider);
    }
    return pickTwin(best, hole);
}

// Where the joined ring passes one point several times (holes touching the ring or each other
// away from their bridges), reconnects the passes so that each one turns from its way out to the
// nearest way in counter-clockwise: the angles of the passes then no longer overlap. This may cut
// the ring into several loops, which are returned.
void EarClipper::untangle(Node* start, std::vector<Node*>& loops) {
    // Sorted by position (copies of the coordinates keep the sort in one array).
    struct Spot {
        double x;
        double y;
        Node* node;
    };
    std::vector<Spot> spots;
    Node* p = start;
    do {
        spots.push_back({p->x, p->y, p});
        p = p->next;
    } while (p != start);
    std::sort(spots.begin(), spots.end(),
              [](const Spot& l, const Spot& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    std::vector<Node*> nodes(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        nodes[i] = spots[i].node;
    }

    struct Way {
        double dx;
        double dy;
        bool in;
        Node* far; // the neighbour the way leads to or comes from
    };
    const auto upper = [](const Way& w) { return w.dy > 0.0 || (w.dy == 0.0 && w.dx > 0.0); };
    std::vector<Way> ways;
    std::vector<Node*> group;
    bool changed = false;
    for (size_t i = 0; i < nodes.size();) {
        size_t j = i + 1;
        while (j < nodes.size() && same(nodes[j], nodes[i])) {
            ++j;
        }
        if (j - i < 2) {
            i = j;
            continue;
        }
        group.assign(nodes.begin() + long(i), nodes.begin() + long(j));
        i = j;
        ways.clear();
        bool usable = true;
        for (Node* q : group) {
            if (same(q, q->next) || same(q, q->prev)) {
                usable = false;
            }
            ways.push_back({q->next->x - q->x, q->next->y - q->y, false, q->next});
            ways.push_back({q->prev->x - q->x, q->prev->y - q->y, true, q->prev});
        }
        if (!usable) {
            continue;
        }
        // Counter-clockwise from the direction +x; a way out sorts before a way in along the
        // same direction, so that a pass that doubles back pairs with itself.
        std::sort(ways.begin(), ways.end(), [&upper](const Way& l, const Way& r) {
            const bool ul = upper(l);
            const bool ur = upper(r);
            if (ul != ur) {
                return ul;
            }
            const double c = l.dx * r.dy - l.dy * r.dx;
            if (c != 0.0) {
                return c > 0.0;
            }
            return !l.in && r.in;
        });
        // Ways must alternate out, in around the point; otherwise leave the point alone.
        size_t first = 0;
        while (first < ways.size() && ways[first].in) {
            ++first;
        }
        bool alternate = true;
        for (size_t k = 0; k < ways.size(); k += 2) {
            const Way& out = ways[(first + k) % ways.size()];
            const Way& in = ways[(first + k + 1) % ways.size()];
            alternate = alternate && !out.in && in.in;
        }
        if (!alternate) {
            continue;
        }
        for (size_t k = 0; k < ways.size(); k += 2) {
            Node* q = group[k / 2];
            Node* next = ways[(first + k) % ways.size()].far;
            Node* prev = ways[(first + k + 1) % ways.size()].far;
            if (q->next != next || q->prev != prev) {
                changed = true;
            }
            q->next = next;
            q->prev = prev;
        }
        for (size_t k = 0; k < ways.size(); k += 2) {
            Node* q = group[k / 2];
            q->next->prev = q;
            q->prev->next = q;
        }
    }
    if (!changed) {
        loops.push_back(start);
        return;
    }
    // Collect the loops; `indexed` serves as the visit mark (no ear index exists yet).
    for (Node* q : nodes) {
        if (q->indexed) {
            continue;
        }
        Node* r = q;
        do {
            r->indexed = true;
            r = r->next;
        } while (r != q);
        loops.push_back(q);
    }
    for (Node* q : nodes) {
        q->indexed = false;
    }
    for (Node*& loop : loops) {
        loop = filterPoints(loop);
    }
}

// Among the coincident copies of m (left by earlier bridges), the one whose interior angle
// holds the direction to target. When target lies on m itself (a hole touching the ring or a
// joined hole there) there is no direction to it; the copy is the one whose interior angle holds
// one of the hole's edges at that point, so that the hole is spliced in between the right pair of
// passes through the point and the ring stays weakly simple.
Node* EarClipper::pickTwin(Node* m, Node* target) {
    const auto holds = [target](const EarClipper* self, const Node* p) {
        if (!same(p, target)) {
            return self->locallyInside(p, target);
        }
        return self->locallyInside(p, target->next) || self->locallyInside(p, target->prev);
    };
    if (holds(this, m)) {
        return m;
    }
    for (Node* p = m->next; p != m; p = p->next) {
        if (same(p, m) && holds(this, p)) {
            return p;
        }
    }
    // The hole runs along an edge of the ring from m: the copy whose angle holds that direction
    // on its border.
    const auto touches = [target](const Node* p) {
        const auto closed = [p](const Node* q) {
            const double out = cross(p, p->next, q);
            const double in = cross(p->prev, p, q);
            return cross(p->prev, p, p->next) > 0.0 ? out >= 0.0 && in >= 0.0
                                                    : out >= 0.0 || in >= 0.0;
        };
        if (!same(p, target)) {
            return closed(target);
        }
        return closed(target->next) && closed(target->prev);
    };
    Node* p = m;
    do {
        if (same(p, m) && touches(p)) {
            return p;
        }
        p = p->next;
    } while (p != m);
    return m;
}

// Joins a and b by a double edge: when they are in two rings the rings become one, when they
// are in one ring it becomes two. Returns the copy of b.
Node* EarClipper::splitPolygon(Node* a, Node* b) {
    Node* a2 = makeNode(a->x, a->y, a->id);
    Node* b2 = makeNode(b->x, b->y, b->id);
    Node* an = a->next;
    Node* bp = b->prev;

    a->next = b;
    b->prev = a;

    a2->next = an;
    an->prev = a2;

    b2->next = a2;
    a2->prev = b2;

    bp->next = b2;
    b2->prev = bp;
    return b2;
}

// ------------------------------------------------------------------------------------------------
// Ear clipping
// ------------------------------------------------------------------------------------------------

void EarClipper::trim() {
    // About a megabyte of nodes and index entries stays for the next call.
    constexpr size_t kKeptNodes = 32768;
    size_t nodes = 0;
    for (const size_t size : mBlockSizes) {
        nodes += size;
    }
    if (nodes > kKeptNodes || mIndex.capacity() > kKeptNodes || mGrid.capacity() > kKeptNodes) {
        *this = EarClipper();
    }
}

void EarClipper::run(const std::vector<Point>& points, const std::vector<size_t>& ringEnds,
                     std::vector<uint32_t>& out) {
    mOut = &out;
    out.clear();
    mCovered = 0.0;
    mLinkedOuter = false;
    if (ringEnds.empty() || ringEnds[0] < 3) {
        return;
    }
    const size_t nodeCount = points.size() + 4 * ringEnds.size();
    const size_t wanted = nodeCount + nodeCount / 8 + 64;
    if (mBlocks.empty() || mBlockSizes[0] < wanted) {
        mBlocks.clear();
        mBlockSizes.clear();
        mBlocks.push_back(std::make_unique_for_overwrite<Node[]>(wanted));
        mBlockSizes.push_back(wanted);
    }
    mBlock = 0;
    mBlockUsed = 0;
    mBlockNodes = mBlocks[0].get();
    mBlockSize = mBlockSizes[0];
    mNextBlockSize = wanted;
    out.resize(3 * (points.size() + 2 * ringEnds.size()));
    mOutAt = out.data();
    mOutEnd = out.data() + out.size();
    clipRings(points, ringEnds);
    out.resize(size_t(mOutAt - out.data()));
}

void EarClipper::clipRings(const std::vector<Point>& points, const std::vector<size_t>& ringEnds) {
    Node* outer = linkRing(points, 0, ringEnds[0], true);
    mLinkedOuter = true;
    mOuterArea = mLinkArea;
    mOuterExtent = std::max(mLinkBox.maxX - mLinkBox.minX, mLinkBox.maxY - mLinkBox.minY);
    // The outer ring as linked, when nothing had to be removed from it: its size and box are
    // known.
    const bool whole = !mLinkFlat;
    if (!whole) {
        outer = filterPoints(outer);
    }
    if (!outer || outer->next == outer->prev) {
        return;
    }
    if (ringEnds.size() > 1) {
        outer = eliminateHoles(points, ringEnds, outer);
    }

    // The box only scales the z-order keys of loops too large to be clipped without an index.
    const bool single = ringEnds.size() == 1;
    if (single && whole) {
        mMinX = mLinkBox.minX;
        mMinY = mLinkBox.minY;
        mScale = mOuterExtent > 0.0 ? 65535.0 / mOuterExtent : 0.0;
    } else if (!single || ringEnds[0] > kIndexThreshold) {
        double minX = outer->x, minY = outer->y, maxX = outer->x, maxY = outer->y;
        for (Node* p = outer->next; p != outer; p = p->next) {
            minX = std::min(minX, p->x);
            minY = std::min(minY, p->y);
            maxX = std::max(maxX, p->x);
            maxY = std::max(maxY, p->y);
        }
        const double size = std::max(maxX - minX, maxY - minY);
        mMinX = minX;
        mMinY = minY;
        mScale = size > 0.0 ? 65535.0 / size : 0.0;
    }

    if (ringEnds.size() > 1) {
        std::vector<Node*> loops;
        untangle(outer, loops);
        for (Node* loop : loops) {
            mTasks.push_back({loop, 0});
        }
    } else {
        mTasks.push_back({outer, 0, whole ? ringEnds[0] : 0});
    }
    while (!mTasks.empty()) {
        const Task task = mTasks.back();
        mTasks.pop_back();
        clipLoop(task.start, task.pass, task.count);
    }
}

void EarClipper::clipLoop(Node* ear, int pass, size_t count) {
    if (!ear || ear->removed) {
        return;
    }
    if (count == 0) {
        count = 1;
        for (const Node* p = ear->next; p != ear; p = p->next) {
            ++count;
        }
    }
    const bool indexed = count > kIndexThreshold;
    if (indexed) {
        buildIndex(ear);
    } else {
        mIndex.clear();
        mDead = 0;
        mUseGrid = false;
    }

    Node* stop = ear;
    while (ear->prev != ear->next) {
        Node* prev = ear->prev;
        Node* next = ear->next;
        // A reflex or flat corner is no ear; the turn of a convex one is twice its area.
        const double turn = cross(prev, ear, next);
        if (turn > 0.0 && (!indexed   ? isEar(ear)
                           : mUseGrid ? isEarInGrid(ear)
                                      : isEarIndexed(ear))) {
            emit(prev, ear, next, turn);
            removeNode(ear);
            // A flat or doubled-back vertex left by the clip would let a later ear close over
            // a part of the ring that has no area: drop it at once.
            Node* live = settle(prev);
            if (indexed && !mUseGrid && mDead > 256 && 2 * mDead > mIndex.size()) {
                compactIndex();
            }
            // Skipping the next vertex spreads the clipping around the ring and keeps the
            // triangles from fanning out of one vertex.
            ear = live->next->next;
            stop = ear;
            continue;
        }
        ear = next;
        if (ear == stop) {
            if (pass == 0) {
                mTasks.push_back({filterPoints(ear), 1});
            } else if (pass == 1) {
                mTasks.push_back({cureLocalIntersections(filterPoints(ear)), 2});
            } else {
                splitLoop(ear);
            }
            return;
        }
    }
}

// Whether the interior angle at p holds the centre of the ear a-b-c (p lying on one of its
// corners).
bool EarClipper::takesIn(const Node* a, const Node* b, const Node* c, const Node* p) const {
    const Node centre{(a->x + b->x + c->x) / 3.0,
                      (a->y + b->y + c->y) / 3.0,
                      nullptr,
                      nullptr,
                      0,
                      false,
                      false};
    return locallyInside(p, &centre);
}

bool EarClipper::blocks(const Node* a, const Node* b, const Node* c, const Node* p) const {
    // A vertex that coincides with a corner of the ear (a pinch point, a bridge end) blocks it
    // when the polygon leaves that point into the ear, and also when its own angle there takes
    // in the ear (its edges run along the ear's edges or outside them): two passes through one
    // point whose angles overlap cancel each other, as where a hole shares an edge with the
    // ring it is not bridged to, and the ear would cover the hole.
    // When its edges run back along the ear's two edges, the polygon there either has no area
    // at all (the pass cancels the ear's own) or lies on both sides of a bent seam. The two look
    // alike from here; holding the ear back is wrong only in the second case, and then costs no
    // more than a recovery pass.
    if (same(p, a)) {
        return inWedge(a, b, c, p->prev) || inWedge(a, b, c, p->next) || takesIn(a, b, c, p) ||
               (onRay(a, b, p->prev) && onRay(a, c, p->next));
    }
    if (same(p, b)) {
        return inWedge(b, c, a, p->prev) || inWedge(b, c, a, p->next) || takesIn(a, b, c, p) ||
               (onRay(b, c, p->prev) && onRay(b, a, p->next));
    }
    if (same(p, c)) {
        return inWedge(c, a, b, p->prev) || inWedge(c, a, b, p->next) || takesIn(a, b, c, p) ||
               (onRay(c, a, p->prev) && onRay(c, b, p->next));
    }
    return inTriangleOrNear(a, b, c, p);
}

bool EarClipper::isEar(const Node* ear) {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    const auto [minX, minY, maxX, maxY] = TriangleBox(a, b, c);
    for (const Node* p = c->next; p != a; p = p->next) {
        // All four sides in one test: nearly every vertex lies outside the box, on any side, and
        // one branch that is nearly always taken costs less than four that are taken at random.
        const bool outside = (p->x < minX) | (p->x > maxX) | (p->y < minY) | (p->y > maxY);
        if (outside) {
            continue;
        }
        if (cross(p->prev, p, p->next) <= 0.0 && blocks(a, b, c, p)) {
            return false;
        }
    }
    return true;
}

bool EarClipper::isEarIndexed(const Node* ear) {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    const auto [minX, minY, maxX, maxY] = TriangleBox(a, b, c);
    const uint32_t zMin = zOrder(minX, minY);
    const uint32_t zMax = zOrder(maxX, maxY);
    const uint32_t cellMinX = compactBits(zMin);
    const uint32_t cellMinY = compactBits(zMin >> 1);
    const uint32_t cellMaxX = compactBits(zMax);
    const uint32_t cellMaxY = compactBits(zMax >> 1);

    // The ear's three edges in grid units, as half-planes n.q + d >= 0. A cell (unit square)
    // lies wholly outside an edge when even its best corner gives a negative value; such
    // entries are dropped without touching their vertex. The slack covers rounding. Most ears
    // find no entry in their box: the edges are set up only for the first one that needs them.
    double edge[3][3];
    bool edgesSet = false;
    const auto setEdges = [&]() {
        const Node* corners[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            const Node* u = corners[k];
            const Node* v = corners[(k + 1) % 3];
            const double nx = -(v->y - u->y) * mScale;
            const double ny = (v->x - u->x) * mScale;
            const double ux = (u->x - mMinX) * mScale;
            const double uy = (u->y - mMinY) * mScale;
            const double reach = 0.5 * (std::abs(nx) + std::abs(ny));
            edge[k][0] = nx;
            edge[k][1] = ny;
            edge[k][2] = -(nx * ux + ny * uy) + reach * (1.0 + 1e-9) + 1e-9;
        }
        edgesSet = true;
    };
    const auto cellOutside = [&](const Entry& e) {
        if (!edgesSet) {
            setEdges();
        }
        const double qx = e.cx + 0.5;
        const double qy = e.cy + 0.5;
        for (const auto& h : edge) {
            if (h[0] * qx + h[1] * qy + h[2] < 0.0) {
                return true;
            }
        }
        return false;
    };

    const auto keyBelow = [](const Entry& e, uint32_t z) { return e.z < z; };
    const auto end = mIndex.end();
    // The first entry at or above zMin: from the start of its key prefix on.
    auto it = mIndex.begin() + mPrefixStart[zMin >> mPrefixShift];
    while (it != end && it->z < zMin) {
        ++it;
    }
    int misses = 0;
    while (it != end && it->z <= zMax) {
        if (it->cx < cellMinX || it->cx > cellMaxX || it->cy < cellMinY || it->cy > cellMaxY) {
            // The key range of a box also runs through cells outside it. After a few such
            // entries in a row, jump to the next key inside the box.
            if (++misses < 4) {
                ++it;
                continue;
            }
            misses = 0;
            const uint32_t next = nextKeyInBox(it->z, zMin, zMax);
            if (next <= it->z) {
                break;
            }
            auto lo = it + 1;
            size_t step = 1;
            while (step < size_t(end - lo) && lo[step].z < next) {
                lo += step;
                step *= 2;
            }
            it = std::lower_bound(lo, lo + std::min(step + 1, size_t(end - lo)), next, keyBelow);
            continue;
        }
        misses = 0;
        const Entry& entry = *it++;
        Node* p = entry.node;
        // The ear's own corners are often reflex neighbours in its box: known without a test.
        if (p == a || p == b || p == c || cellOutside(entry) || !p->indexed) {
            continue;
        }
        if (p->x < minX || p->x > maxX || p->y < minY || p->y > maxY) {
            continue;
        }
        if (cross(p->prev, p, p->next) > 0.0) {
            // Turned convex since the index was built: it stays convex, retire it.
            p->indexed = false;
            ++mDead;
            continue;
        }
        if (blocks(a, b, c, p)) {
            return false;
        }
    }
    return true;
}

bool EarClipper::isEarInGrid(const Node* ear) {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    const auto [minX, minY, maxX, maxY] = TriangleBox(a, b, c);
    const uint32_t x0 = gridColumn(minX);
    const uint32_t x1 = gridColumn(maxX);
    const uint32_t y0 = gridRow(minY);
    const uint32_t y1 = gridRow(maxY);
    // The cells of one row are contiguous in the grid: one run over each row's part of the box.
    // Over a larger box, each row's run is cut to the ear's width within the row's band, widened
    // by a margin (slack) far above the rounding here and the one the point test allows; a small
    // box is cheaper to scan whole. Vertices that left the index are marked in the grid with a
    // coordinate that fails every comparison.
    const bool cutRows = y1 > y0 && (y1 - y0 + 1) * (x1 - x0 + 1) > kGridCutCells;
    constexpr double gone = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double slack =
            cutRows ? 1e-9 * (std::abs(minX) + std::abs(maxX) + std::abs(minY) + std::abs(maxY))
                    : 0.0;
    if (!cutRows && ++mCountTurn >= 0) {
        // Most ears hold no reflex vertex but their own corners. A listed corner lies in its own
        // cell, within the box's cells, and is listed exactly while it is marked indexed (its
        // entry goes when it leaves the index): when the box's cells hold no more entries inside
        // the box than that, none is another vertex. A first pass without branches counts them.
        // Where the count often finds more (reflex vertices crowd the ears), it is left out for
        // a few ears after each such time.
        uint32_t inBox = 0;
        for (uint32_t row = y0; row <= y1; ++row) {
            const GridEntry* const end = mGrid.data() + mCellStart[row * mGridW + x1 + 1];
            for (const GridEntry* e = mGrid.data() + mCellStart[row * mGridW + x0]; e != end; ++e) {
                inBox +=
                        uint32_t((e->x >= minX) & (e->x <= maxX) & (e->y >= minY) & (e->y <= maxY));
            }
        }
        if (inBox == uint32_t(a->indexed) + uint32_t(b->indexed) + uint32_t(c->indexed)) {
            return true;
        }
        mCountTurn = -kCountPause;
    }
    const Node* corners[3] = {a, b, c};
    for (uint32_t row = y0; row <= y1; ++row) {
        uint32_t from = x0;
        uint32_t to = x1;
        if (cutRows) {
            const double bandLo = row == 0 ? -inf : mGridY + row / mGridInvH - slack;
            const double bandHi = row + 1 == mGridH ? inf : mGridY + (row + 1) / mGridInvH + slack;
            double lo = inf;
            double hi = -inf;
            for (int k = 0; k < 3; ++k) {
                const Node* u = corners[k];
                const Node* v = corners[(k + 1) % 3];
                if (u->y >= bandLo && u->y <= bandHi) {
                    lo = std::min(lo, u->x);
                    hi = std::max(hi, u->x);
                }
                for (const double line : {bandLo, bandHi}) {
                    if ((u->y < line) != (v->y < line)) {
                        const double x = u->x + (line - u->y) / (v->y - u->y) * (v->x - u->x);
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
                }
            }
            if (!(lo <= hi)) {
                continue;
            }
            from = std::max(from, gridColumn(lo - slack));
            to = std::min(to, gridColumn(hi + slack));
            if (from > to) {
                continue;
            }
        }
        GridEntry* entry = mGrid.data() + mCellStart[row * mGridW + from];
        GridEntry* const end = mGrid.data() + mCellStart[row * mGridW + to + 1];
        for (; entry != end; ++entry) {
            if (!((entry->x >= minX) & (entry->x <= maxX) & (entry->y >= minY) &
                  (entry->y <= maxY))) {
                continue;
            }
            Node* p = entry->node;
            // The ear's own corners are often reflex neighbours in its box: known without a
            // look at their vertex.
            if (p == a || p == b || p == c) {
                continue;
            }
            if (p->indexed && cross(p->prev, p, p->next) > 0.0) {
                // Turned convex since the index was built: it stays convex, retire it.
                p->indexed = false;
                ++mDead;
            }
            if (!p->indexed) {
                entry->x = gone;
                continue;
            }
            if (blocks(a, b, c, p)) {
                return false;
            }
        }
    }
    return true;
}

void EarClipper::growOut() {
    const size_t used = size_t(mOutAt - mOut->data());
    mOut->resize(2 * mOut->size() + 3);
    mOutAt = mOut->data() + used;
    mOutEnd = mOut->data() + mOut->size();
}

uint32_t EarClipper::zOrder(double x, double y) const {
    const double fx = std::clamp((x - mMinX) * mScale, 0.0, 65535.0);
    const double fy = std::clamp((y - mMinY) * mScale, 0.0, 65535.0);
    return ZOrderKey(static_cast<uint32_t>(fx), static_cast<uint32_t>(fy));
}

void EarClipper::buildIndex(Node* start) {
    mIndex.clear();
    mReflex.clear();
    mDead = 0;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    Node* p = start;
    do {
        const bool reflex = cross(p->prev, p, p->next) <= 0.0;
        p->indexed = reflex;
        if (reflex) {
            mReflex.push_back(p);
            minX = std::min(minX, p->x);
            minY = std::min(minY, p->y);
            maxX = std::max(maxX, p->x);
            maxY = std::max(maxY, p->y);
        }
        p = p->next;
    } while (p != start);
    mUseGrid = buildGrid(minX, minY, maxX, maxY);
    mCountTurn = 0;
    if (mUseGrid) {
        return;
    }
    mIndex.reserve(mReflex.size());
    for (Node* q : mReflex) {
        const uint32_t z = zOrder(q->x, q->y);
        mIndex.push_back({z, static_cast<uint16_t>(compactBits(z)),
                          static_cast<uint16_t>(compactBits(z >> 1)), q});
    }
    std::sort(mIndex.begin(), mIndex.end(),
              [](const Entry& l, const Entry& r) { return l.z < r.z; });
    buildPrefixStarts();
}

void EarClipper::buildPrefixStarts() {
    const size_t n = mIndex.size();
    const int bits = std::clamp(int(std::bit_width(n)) + 1, 4, 20);
    mPrefixShift = uint32_t(32 - bits);
    mPrefixStart.assign((size_t(1) << bits) + 1, uint32_t(n));
    // Walking down, each prefix takes the first entry at or above it.
    size_t i = n;
    for (size_t k = size_t(1) << bits; k-- > 0;) {
        while (i > 0 && (mIndex[i - 1].z >> mPrefixShift) >= k) {
            --i;
        }
        mPrefixStart[k] = uint32_t(i);
    }
}

// Puts the reflex vertices of mReflex (bounding box given) into a grid of about one cell per
// vertex. Returns false, leaving the grid unused, when the vertices crowd into few cells.
bool EarClipper::buildGrid(double minX, double minY, double maxX, double maxY) {
    const size_t n = mReflex.size();
    if (n >= std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    const double w = n > 0 ? maxX - minX : 0.0;
    const double h = n > 0 ? maxY - minY : 0.0;
    // About one vertex a cell; a few a cell for a small ring (of a hundred vertices or so), whose
    // ears span many cells of so fine a grid, and whose rows of cells then cost more to run
    // through than the vertices in them.
    const double cells = std::max<double>(double(n) * (n < kGridSmall ? 0.35 : 1.0), 1.0);
    double columns = 1.0;
    if (w > 0.0 && h > 0.0) {
        columns = std::clamp(std::round(std::sqrt(cells * w / h)), 1.0, cells);
    } else if (w > 0.0) {
        columns = cells;
    }
    const double rows = h > 0.0 ? std::max(1.0, std::round(cells / columns)) : 1.0;
    mGridW = static_cast<uint32_t>(std::min(columns, 65535.0));
    mGridH = static_cast<uint32_t>(std::min(rows, 65535.0));
    mGridX = n > 0 ? minX : 0.0;
    mGridY = n > 0 ? minY : 0.0;
    mGridInvW = w > 0.0 ? double(mGridW) / w : 0.0;
    mGridInvH = h > 0.0 ? double(mGridH) / h : 0.0;
    mLastColumn = double(mGridW - 1);
    mLastRow = double(mGridH - 1);

    const size_t cellCount = size_t(mGridW) * mGridH;
    mCellStart.assign(cellCount + 1, 0);
    mCellOf.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = gridRow(mReflex[i]->y) * mGridW + gridColumn(mReflex[i]->x);
        mCellOf[i] = c;
        ++mCellStart[c + 1];
    }
    // The mean, over the vertices, of how many vertices share the vertex's cell.
    double shared = 0.0;
    for (size_t c = 1; c <= cellCount; ++c) {
        shared += double(mCellStart[c]) * double(mCellStart[c]);
    }
    if (n > 0 && shared > kGridCrowding * double(n)) {
        return false;
    }
    for (size_t c = 0; c < cellCount; ++c) {
        mCellStart[c + 1] += mCellStart[c];
    }
    mCellFill.assign(mCellStart.begin(), mCellStart.end() - 1);
    mGrid.resize(n);
    for (size_t i = 0; i < n; ++i) {
        Node* q = mReflex[i];
        mGrid[mCellFill[mCellOf[i]]++] = {q->x, q->y, q};
    }
    return true;
}

void EarClipper::compactIndex() {
    mIndex.erase(std::remove_if(mIndex.begin(), mIndex.end(),
                                [](const Entry& e) { return !e.node->indexed; }),
                 mIndex.end());
    mDead = 0;
    buildPrefixStarts();
}

// ------------------------------------------------------------------------------------------------
// Recovery passes
// ------------------------------------------------------------------------------------------------

// Clips the triangle of every bow-tie a-p-q-b whose edges a-p and q-b cross.
Node* EarClipper::cureLocalIntersections(Node* start) {
    if (!start) {
        return nullptr;
    }
    Node* p = start;
    do {
        if (p->next == p->prev) {
            break;
        }
        Node* a = p->prev;
        Node* b = p->next->next;
        if (!same(a, b) && crossProperly(a, p, p->next, b) && locallyInside(a, b) &&
            locallyInside(b, a)) {
            emit(a, p, b);
            Node* q = p->next;
            removeNode(p);
            removeNode(q);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return filterPoints(p);
}

bool EarClipper::splitLoop(Node* start) {
    Node* a = start;
    do {
        Node* b = a->next->next;
        while (b != a->prev) {
            // Copies of one input vertex are bridge ends: cutting there would undo a bridge.
            if (a->id != b->id && isValidDiagonal(a, b)) {
                Node* c = splitPolygon(a, b);
                a = filterPoints(a, a->next);
                c = filterPoints(c, c->next);
                mTasks.push_back({a, 0});
                mTasks.push_back({c, 0});
                return true;
            }
            b = b->next;
        }
        a = a->next;
    } while (a != start);
    return false;
}

double EarClipper::loopArea(const Node* from, const Node* to) {
    // Twice the signed area of the closed path from, ..., to.
    double area = 0.0;
    const Node* p = from;
    while (true) {
        const Node* q = p == to ? from : p->next;
        area += (p->x - from->x) * (q->y - from->y) - (q->x - from->x) * (p->y - from->y);
        if (p == to) {
            break;
        }
        p = p->next;
    }
    return area;
}

bool EarClipper::isValidDiagonal(Node* a, Node* b) {
    if (a->next == b || a->prev == b) {
        return false;
    }
    if (same(a, b)) {
        // A pinch point: the ring may split into two loops there when both keep an area.
        return loopArea(a->next, b) > 0.0 && loopArea(b->next, a) > 0.0;
    }
    return locallyInside(a, b) && locallyInside(b, a) && !intersectsLoop(a, b) &&
           middleInside(a, b);
}

bool EarClipper::intersectsLoop(const Node* a, const Node* b) const {
    const Node* p = a;
    do {
        const Node* q = p->next;
        if (!same(p, a) && !same(p, b) && insideSegment(a, b, p)) {
            return true;
        }
        if (!same(p, a) && !same(p, b) && !same(q, a) && !same(q, b) && crossProperly(p, q, a, b)) {
            return true;
        }
        p = q;
    } while (p != a);
    return false;
}

// Whether the direction from a to b starts into the polygon's interior at a.
bool EarClipper::locallyInside(const Node* a, const Node* b) const {
    if (cross(a->prev, a, a->next) > 0.0) {
        return cross(a, a->next, b) > 0.0 && cross(a->prev, a, b) > 0.0;
    }
    return cross(a, a->next, b) > 0.0 || cross(a->prev, a, b) > 0.0;
}

bool EarClipper::middleInside(const Node* a, const Node* b) const {
    const double px = (a->x + b->x) / 2.0;
    const double py = (a->y + b->y) / 2.0;
    bool inside = false;
    const Node* p = a;
    do {
        const Node* q = p->next;
        if ((p->y > py) != (q->y > py) && q->y != p->y &&
            px < (q->x - p->x) * (py - p->y) / (q->y - p->y) + p->x) {
            inside = !inside;
        }
        p = q;
    } while (p != a);
    return inside;
}

// ------------------------------------------------------------------------------------------------
// Robust path
//
// Taken when the ear clipper's result fails the area check (holes that touch each other and
// the outer ring at several points, edges that run along each other). The rings become the
// boundary of the region itself: every vertex lying on another ring's edge splits that edge,
// edges that run along each other in opposite directions (a hole lying against the ring or
// another hole) cancel, and what is left is walked face by face, turning at each vertex onto
// the next edge clockwise, so that rings touching at a point join into one weakly simple walk.
// Walks around the region's pieces run counter-clockwise; the remaining clockwise walks are
// holes that touch nothing and are bridged to the piece around them. Each piece is then clipped
// ear by ear with a test against every vertex: slower, but blind to no configuration.
// ------------------------------------------------------------------------------------------------

class RegionTriangulator {
public:
    explicit RegionTriangulator(std::vector<uint32_t>& out) : mOut(out) {}

    // Same input as EarClipper::run. False when the region could not be taken apart (the
    // output then holds what was clipped).
    bool run(const std::vector<Point>& points, const std::vector<size_t>& ringEnds);

private:
    struct Vertex {
        double x;
        double y;
        uint32_t id;
    };
    struct Edge {
        int from;
        int to;
    };
    struct RNode {
        int v;
        int prev;
        int next;
        bool removed;
    };

    double cross(int a, int b, int c) const {
        const Vertex& A = mVerts[size_t(a)];
        const Vertex& B = mVerts[size_t(b)];
        const Vertex& C = mVerts[size_t(c)];
        return (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
    }
    double length2(int a, int b) const {
        const double dx = mVerts[size_t(b)].x - mVerts[size_t(a)].x;
        const double dy = mVerts[size_t(b)].y - mVerts[size_t(a)].y;
        return dx * dx + dy * dy;
    }
    // p on the open segment a-b, within a rounding margin of its line.
    bool onSegment(int a, int b, int p) const {
        if (p == a || p == b) {
            return false;
        }
        const double l2 = length2(a, b);
        if (l2 == 0.0 || std::abs(cross(a, b, p)) > kCollinear * l2) {
            return false;
        }
        const Vertex& A = mVerts[size_t(a)];
        const Vertex& B = mVerts[size_t(b)];
        const Vertex& P = mVerts[size_t(p)];
        const double t = ((P.x - A.x) * (B.x - A.x) + (P.y - A.y) * (B.y - A.y)) / l2;
        return t > 0.0 && t < 1.0;
    }
    // Direction o->q strictly inside the wedge turning counter-clockwise from o->u to o->w.
    bool inWedge(int o, int u, int w, int q) const {
        if (cross(o, u, w) > 0.0) {
            return cross(o, u, q) > 0.0 && cross(o, q, w) > 0.0;
        }
        return cross(o, u, q) > 0.0 || cross(o, q, w) > 0.0;
    }
    // Segments a-b and c-d cross at a point inside both.
    bool crossProperly(int a, int b, int c, int d) const {
        const double c1 = cross(a, b, c);
        const double c2 = cross(a, b, d);
        const double c3 = cross(c, d, a);
        const double c4 = cross(c, d, b);
        return ((c1 > 0 && c2 < 0) || (c1 < 0 && c2 > 0)) &&
               ((c3 > 0 && c4 < 0) || (c3 < 0 && c4 > 0));
    }
    bool locallyInside(int n, int q) const {
        const RNode& a = mNodes[size_t(n)];
        return inWedge(a.v, mNodes[size_t(a.next)].v, mNodes[size_t(a.prev)].v, q);
    }

    bool buildEdges(const std::vector<Point>& points, const std::vector<size_t>& ringEnds);
    void splitEdges();
    void cancelEdges();
    bool edgesCross() const;
    bool walkFaces(std::vector<std::vector<int>>& walks);
    double walkArea(const std::vector<int>& walk) const;
    bool contains(const std::vector<int>& walk, double x, double y) const;
    int linkWalk(const std::vector<int>& walk);
    bool bridge(int outer, int hole, const std::vector<int>& holes);
    bool crossesAny(int a, int b, const std::vector<int>& rings) const;
    bool clip(int start);
    bool isEar(int a, int b, int c, int start) const;
    int removeNode(int n);

    static constexpr double kCollinear = 1e-10;

    std::vector<uint32_t>& mOut;
    std::vector<Vertex> mVerts;
    std::vector<Edge> mEdges;
    std::vector<RNode> mNodes;
};

bool RegionTriangulator::buildEdges(const std::vector<Point>& points,
                                    const std::vector<size_t>& ringEnds) {
    // One vertex per distinct position: rings meet where their coordinates are equal.
    std::vector<uint32_t> order(points.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&points](uint32_t a, uint32_t b) {
        return points[a].x != points[b].x
                       ? points[a].x < points[b].x
                       : (points[a].y != points[b].y ? points[a].y < points[b].y : a < b);
    });
    std::vector<int> vertexOf(points.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const Point& p = points[order[k]];
        if (mVerts.empty() || mVerts.back().x != p.x || mVerts.back().y != p.y) {
            mVerts.push_back({p.x, p.y, p.id});
        }
        vertexOf[order[k]] = int(mVerts.size() - 1);
    }
    size_t begin = 0;
    for (size_t r = 0; r < ringEnds.size(); ++r) {
        std::vector<int> ring;
        for (size_t i = begin; i < ringEnds[r]; ++i) {
            if (ring.empty() || ring.back() != vertexOf[i]) {
                ring.push_back(vertexOf[i]);
            }
        }
        begin = ringEnds[r];
        while (ring.size() > 1 && ring.back() == ring.front()) {
            ring.pop_back();
        }
        if (ring.size() < 3) {
            if (r == 0) {
                return false;
            }
            continue;
        }
        // Relative to the ring's first vertex, so that rings far from the origin keep their
        // orientation.
        const Vertex& o = mVerts[size_t(ring[0])];
        double area = 0.0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const Vertex& a = mVerts[size_t(ring[i])];
            const Vertex& b = mVerts[size_t(ring[(i + 1) % ring.size()])];
            area += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
        }
        if (area == 0.0) {
            if (r == 0) {
                return false;
            }
            continue;
        }
        // The outer ring counter-clockwise, holes clockwise: the region lies left of every edge.
        if ((area > 0.0) != (r == 0)) {
            std::reverse(ring.begin(), ring.end());
        }
        for (size_t i = 0; i < ring.size(); ++i) {
            mEdges.push_back({ring[i], ring[(i + 1) % ring.size()]});
        }
    }
    return true;
}

void RegionTriangulator::splitEdges() {
    // Vertices are sorted by x: an edge looks only at the vertices within its x range.
    std::vector<Edge> split;
    split.reserve(mEdges.size());
    std::vector<std::pair<double, int>> on;
    for (const Edge& e : mEdges) {
        const Vertex& a = mVerts[size_t(e.from)];
        const Vertex& b = mVerts[size_t(e.to)];
        const double margin = 1e-9 * (std::abs(b.x - a.x) + std::abs(b.y - a.y));
        const double x0 = std::min(a.x, b.x) - margin;
        const double x1 = std::max(a.x, b.x) + margin;
        auto it = std::lower_bound(mVerts.begin(), mVerts.end(), x0,
                                   [](const Vertex& v, double x) { return v.x < x; });
        on.clear();
        const double l2 = length2(e.from, e.to);
        for (; it != mVerts.end() && it->x <= x1; ++it) {
            const int p = int(it - mVerts.begin());
            if (onSegment(e.from, e.to, p)) {
                on.push_back({((it->x - a.x) * (b.x - a.x) + (it->y - a.y) * (b.y - a.y)) / l2, p});
            }
        }
        if (on.empty()) {
            split.push_back(e);
            continue;
        }
        std::sort(on.begin(), on.end());
        int from = e.from;
        for (const auto& [t, p] : on) {
            split.push_back({from, p});
            from = p;
        }
        split.push_back({from, e.to});
    }
    mEdges.swap(split);
}

void RegionTriangulator::cancelEdges() {
    // An edge and one running back along it bound nothing between them.
    std::vector<Edge> sorted = mEdges;
    const auto key = [](const Edge& e) {
        return std::make_pair(std::min(e.from, e.to), std::max(e.from, e.to));
    };
    std::sort(sorted.begin(), sorted.end(),
              [&key](const Edge& a, const Edge& b) { return key(a) < key(b); });
    mEdges.clear();
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        int net = 0;
        for (; j < sorted.size() && key(sorted[j]) == key(sorted[i]); ++j) {
            net += sorted[j].from < sorted[j].to ? 1 : -1;
        }
        const auto [lo, hi] = key(sorted[i]);
        for (; net > 0; --net) {
            mEdges.push_back({lo, hi});
        }
        for (; net < 0; ++net) {
            mEdges.push_back({hi, lo});
        }
        i = j;
    }
}

bool RegionTriangulator::edgesCross() const {
    // Edges by their left end: an edge meets only those that start before its right end.
    std::vector<int> order(mEdges.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = int(i);
    }
    const auto left = [this](int e) {
        return std::min(mVerts[size_t(mEdges[size_t(e)].from)].x,
                        mVerts[size_t(mEdges[size_t(e)].to)].x);
    };
    std::sort(order.begin(), order.end(), [&left](int a, int b) { return left(a) < left(b); });
    for (size_t i = 0; i < order.size(); ++i) {
        const Edge& e = mEdges[size_t(order[i])];
        const double right = std::max(mVerts[size_t(e.from)].x, mVerts[size_t(e.to)].x);
        for (size_t j = i + 1; j < order.size() && left(order[j]) <= right; ++j) {
            const Edge& f = mEdges[size_t(order[j])];
            if (e.from == f.from || e.from == f.to || e.to == f.from || e.to == f.to) {
                continue;
            }
            if (crossProperly(e.from, e.to, f.from, f.to)) {
                return true;
            }
        }
    }
    return false;
}

bool RegionTriangulator::walkFaces(std::vector<std::vector<int>>& walks) {
    std::vector<std::vector<int>> outgoing(mVerts.size());
    for (size_t e = 0; e < mEdges.size(); ++e) {
        outgoing[size_t(mEdges[e].from)].push_back(int(e));
    }
    const auto angle = [this](int from, int to) {
        return std::atan2(mVerts[size_t(to)].y - mVerts[size_t(from)].y,
                          mVerts[size_t(to)].x - mVerts[size_t(from)].x);
    };
    // The edge after e: at its end, the first outgoing edge clockwise from the way back.
    const auto next = [&](int e) {
        const int v = mEdges[size_t(e)].to;
        const double back = angle(v, mEdges[size_t(e)].from);
        int best = -1;
        double bestTurn = 0.0;
        for (int f : outgoing[size_t(v)]) {
            double turn = back - angle(v, mEdges[size_t(f)].to);
            while (turn <= 0.0) {
                turn += 2.0 * std::numbers::pi;
            }
            if (best < 0 || turn < bestTurn) {
                best = f;
                bestTurn = turn;
            }
        }
        return best;
    };
    std::vector<bool> used(mEdges.size(), false);
    for (size_t e0 = 0; e0 < mEdges.size(); ++e0) {
        if (used[e0]) {
            continue;
        }
        std::vector<int> walk;
        int e = int(e0);
        while (!used[size_t(e)]) {
            used[size_t(e)] = true;
            walk.push_back(mEdges[size_t(e)].from);
            e = next(e);
            if (e < 0) {
                return false;
            }
        }
        if (e != int(e0)) {
            return false; // the edges do not close into walks: not a region boundary
        }
        walks.push_back(std::move(walk));
    }
    return true;
}

double RegionTriangulator::walkArea(const std::vector<int>& walk) const {
    if (walk.empty()) {
        return 0.0;
    }
    const Vertex& o = mVerts[size_t(walk[0])];
    double area = 0.0;
    for (size_t i = 0; i < walk.size(); ++i) {
        const Vertex& a = mVerts[size_t(walk[i])];
        const Vertex& b = mVerts[size_t(walk[(i + 1) % walk.size()])];
        area += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    return area / 2.0;
}

bool RegionTriangulator::contains(const std::vector<int>& walk, double x, double y) const {
    bool inside = false;
    for (size_t i = 0, j = walk.size() - 1; i < walk.size(); j = i++) {
        const Vertex& a = mVerts[size_t(walk[i])];
        const Vertex& b = mVerts[size_t(walk[j])];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

int RegionTriangulator::linkWalk(const std::vector<int>& walk) {
    const int first = int(mNodes.size());
    const int n = int(walk.size());
    for (int i = 0; i < n; ++i) {
        mNodes.push_back({walk[size_t(i)], first + (i + n - 1) % n, first + (i + 1) % n, false});
    }
    return first;
}

int RegionTriangulator::removeNode(int n) {
    RNode& node = mNodes[size_t(n)];
    mNodes[size_t(node.prev)].next = node.next;
    mNodes[size_t(node.next)].prev = node.prev;
    node.removed = true;
    return node.next;
}

bool RegionTriangulator::crossesAny(int a, int b, const std::vector<int>& rings) const {
    // a, b: nodes. Any edge of the rings crossing the open segment, or any vertex on it.
    const int va = mNodes[size_t(a)].v;
    const int vb = mNodes[size_t(b)].v;
    for (int start : rings) {
        int p = start;
        do {
            const RNode& node = mNodes[size_t(p)];
            const int u = node.v;
            const int w = mNodes[size_t(node.next)].v;
            if (u != va && u != vb && onSegment(va, vb, u)) {
                return true;
            }
            if (u != va && u != vb && w != va && w != vb && crossProperly(va, vb, u, w)) {
                return true;
            }
            p = node.next;
        } while (p != start);
    }
    return false;
}

bool RegionTriangulator::bridge(int outer, int hole, const std::vector<int>& holes) {
    // From the hole's rightmost vertex to the nearest vertex of the outer walk that it sees.
    int h = hole;
    for (int p = mNodes[size_t(hole)].next; p != hole; p = mNodes[size_t(p)].next) {
        const Vertex& a = mVerts[size_t(mNodes[size_t(p)].v)];
        const Vertex& b = mVerts[size_t(mNodes[size_t(h)].v)];
        if (a.x > b.x || (a.x == b.x && a.y > b.y)) {
            h = p;
        }
    }
    std::vector<std::pair<double, int>> candidates;
    int p = outer;
    do {
        candidates.push_back({length2(mNodes[size_t(p)].v, mNodes[size_t(h)].v), p});
        p = mNodes[size_t(p)].next;
    } while (p != outer);
    std::sort(candidates.begin(), candidates.end());
    std::vector<int> rings = holes;
    rings.push_back(outer);
    for (const auto& [d, o] : candidates) {
        const int vo = mNodes[size_t(o)].v;
        const int vh = mNodes[size_t(h)].v;
        if (vo == vh || !locallyInside(o, vh) || !locallyInside(h, vo) || crossesAny(o, h, rings)) {
            continue;
        }
        // o -> h ... around the hole ... -> h' -> o' -> the rest of the outer walk.
        const int o2 = int(mNodes.size());
        mNodes.push_back({vo, -1, -1, false});
        const int h2 = int(mNodes.size());
        mNodes.push_back({vh, -1, -1, false});
        const int on = mNodes[size_t(o)].next;
        const int hp = mNodes[size_t(h)].prev;
        mNodes[size_t(o)].next = h;
        mNodes[size_t(h)].prev = o;
        mNodes[size_t(o2)].next = on;
        mNodes[size_t(on)].prev = o2;
        mNodes[size_t(h2)].next = o2;
        mNodes[size_t(o2)].prev = h2;
        mNodes[size_t(hp)].next = h2;
        mNodes[size_t(h2)].prev = hp;
        return true;
    }
    return false;
}

bool RegionTriangulator::isEar(int a, int b, int c, int start) const {
    const int va = mNodes[size_t(a)].v;
    const int vb = mNodes[size_t(b)].v;
    const int vc = mNodes[size_t(c)].v;
    if (cross(va, vb, vc) <= 0.0) {
        return false;
    }
    // The diagonal a-c must leave a and c into the region, unless it is an edge already.
    const bool closing = mNodes[size_t(a)].prev == c;
    if (!closing && (!locallyInside(a, vc) || !locallyInside(c, va))) {
        return false;
    }
    const int corners[3] = {va, vb, vc};
    int p = start;
    do {
        const RNode& node = mNodes[size_t(p)];
        if (p != a && p != b && p != c) {
            const int v = node.v;
            int corner = -1;
            for (int k = 0; k < 3; ++k) {
                corner = v == corners[k] ? k : corner;
            }
            if (corner >= 0) {
                // Another pass through a corner: its edges must stay out of the ear.
                const int o = corners[corner];
                const int u = corners[(corner + 1) % 3];
                const int w = corners[(corner + 2) % 3];
                for (int q : {mNodes[size_t(node.prev)].v, mNodes[size_t(node.next)].v}) {
                    if (q != u && q != w && cross(o, u, q) > 0.0 && cross(o, q, w) > 0.0) {
                        return false;
                    }
                }
            } else if ((cross(va, vb, v) > 0.0 && cross(vb, vc, v) > 0.0 &&
                        cross(vc, va, v) > 0.0) ||
                       onSegment(vc, va, v)) {
                return false;
            }
        }
        p = node.next;
    } while (p != start);
    return true;
}

bool RegionTriangulator::clip(int start) {
    int count = 1;
    for (int p = mNodes[size_t(start)].next; p != start; p = mNodes[size_t(p)].next) {
        ++count;
    }
    int b = start;
    int stop = b;
    bool cured = false;
    while (count > 2) {
        const int a = mNodes[size_t(b)].prev;
        const int c = mNodes[size_t(b)].next;
        const int va = mNodes[size_t(a)].v;
        const int vb = mNodes[size_t(b)].v;
        const int vc = mNodes[size_t(c)].v;
        if (va == vb || vb == vc) {
            b = removeNode(b);
            --count;
            stop = b;
            continue;
        }
        if (isEar(a, b, c, b)) {
            mOut.push_back(mVerts[size_t(va)].id);
            mOut.push_back(mVerts[size_t(vb)].id);
            mOut.push_back(mVerts[size_t(vc)].id);
            b = removeNode(b);
            --count;
            stop = b;
            cured = false;
            continue;
        }
        b = c;
        if (b != stop) {
            continue;
        }
        // A full turn without an ear: drop a vertex that bounds no area (flat or a spike).
        if (cured) {
            return false;
        }
        cured = true;
        int p = b;
        do {
            const RNode& node = mNodes[size_t(p)];
            const int u = mNodes[size_t(node.prev)].v;
            const int w = mNodes[size_t(node.next)].v;
            const double l2 = std::max(length2(u, node.v), length2(node.v, w));
            if (std::abs(cross(u, node.v, w)) <= kCollinear * l2) {
                p = removeNode(p);
                --count;
                cured = false;
                break;
            }
            p = node.next;
        } while (p != b);
        if (cured) {
            return false;
        }
        b = p;
        stop = b;
    }
    return true;
}

bool RegionTriangulator::run(const std::vector<Point>& points,
                             const std::vector<size_t>& ringEnds) {
    mOut.clear();
    if (ringEnds.empty() || !buildEdges(points, ringEnds)) {
        return true; // nothing to cover
    }
    splitEdges();
    cancelEdges();
    if (edgesCross()) {
        return false; // self-crossing rings bound no region this path knows
    }
    std::vector<std::vector<int>> walks;
    if (!walkFaces(walks)) {
        return false;
    }
    // Pieces run counter-clockwise, holes that touch nothing clockwise; flat walks bound nothing.
    double extent = 0.0;
    for (const Vertex& v : mVerts) {
        extent = std::max({extent, std::abs(v.x - mVerts[0].x), std::abs(v.y - mVerts[0].y)});
    }
    const double flat = 1e-14 * extent * extent;
    std::vector<size_t> pieces;
    std::vector<size_t> holes;
    std::vector<double> areas(walks.size());
    for (size_t w = 0; w < walks.size(); ++w) {
        areas[w] = walkArea(walks[w]);
        if (areas[w] > flat) {
            pieces.push_back(w);
        } else if (areas[w] < -flat) {
            holes.push_back(w);
        }
    }
    std::vector<std::vector<size_t>> holesOf(walks.size());
    for (size_t h : holes) {
        // The midpoint of an edge of the hole lies on no other walk.
        const Vertex& a = mVerts[size_t(walks[h][0])];
        const Vertex& b = mVerts[size_t(walks[h][1])];
        const double x = (a.x + b.x) / 2.0;
        const double y = (a.y + b.y) / 2.0;
        size_t best = walks.size();
        for (size_t p : pieces) {
            if ((best == walks.size() || areas[p] < areas[best]) && contains(walks[p], x, y)) {
                best = p;
            }
        }
        if (best == walks.size()) {
            return false;
        }
        holesOf[best].push_back(h);
    }
    bool ok = true;
    for (size_t p : pieces) {
        const int outer = linkWalk(walks[p]);
        std::vector<int> holeNodes;
        for (size_t h : holesOf[p]) {
            holeNodes.push_back(linkWalk(walks[h]));
        }
        // Rightmost holes first, as each bridge may only cross what is already joined.
        std::sort(holeNodes.begin(), holeNodes.end(), [this](int a, int b) {
            double xa = -std::numeric_limits<double>::infinity(), xb = xa;
            for (int q = a;;) {
                xa = std::max(xa, mVerts[size_t(mNodes[size_t(q)].v)].x);
                if ((q = mNodes[size_t(q)].next) == a) break;
            }
            for (int q = b;;) {
                xb = std::max(xb, mVerts[size_t(mNodes[size_t(q)].v)].x);
                if ((q = mNodes[size_t(q)].next) == b) break;
            }
            return xa > xb;
        });
        for (size_t i = 0; i < holeNodes.size(); ++i) {
            const std::vector<int> rest(holeNodes.begin() + long(i) + 1, holeNodes.end());
            std::vector<int> others = rest;
            others.push_back(holeNodes[i]);
            if (!bridge(outer, holeNodes[i], others)) {
                ok = false;
            }
        }
        ok = clip(outer) && ok;
    }
    return ok;
}

// ------------------------------------------------------------------------------------------------
// Area check
// ------------------------------------------------------------------------------------------------

// The region's area (the outer ring's less its holes') and the tolerance the triangles' total
// area must meet: it grows with the extent and the vertex count, as rounding does.
struct AreaCheck {
    double expected = 0.0;
    double tolerance = 0.0;
};

AreaCheck ringArea(double area, double extent, size_t vertexCount) {
    return {std::max(area, 0.0), extent * extent * (1e-12 + 4e-16 * double(vertexCount))};
}

AreaCheck regionArea(const std::vector<Point>& points, const std::vector<size_t>& ringEnds) {
    AreaCheck check;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    // Products of coordinates far from the origin (metres of a projected system, degrees) lose
    // the small polygon's area to rounding: sum relative to the polygon's first vertex.
    const double ox = points.empty() ? 0.0 : points[0].x;
    const double oy = points.empty() ? 0.0 : points[0].y;
    size_t begin = 0;
    for (size_t r = 0; r < ringEnds.size(); ++r) {
        double area = 0.0;
        for (size_t i = begin; i < ringEnds[r]; ++i) {
            const Point& a = points[i];
            const Point& b = points[i + 1 < ringEnds[r] ? i + 1 : begin];
            area += (a.x - ox) * (b.y - oy) - (b.x - ox) * (a.y - oy);
            minX = std::min(minX, a.x);
            maxX = std::max(maxX, a.x);
            minY = std::min(minY, a.y);
            maxY = std::max(maxY, a.y);
        }
        check.expected += r == 0 ? std::abs(area) / 2.0 : -std::abs(area) / 2.0;
        begin = ringEnds[r];
    }
    return ringArea(check.expected, std::max(maxX - minX, maxY - minY), points.size());
}

// The holes of a region as a point-in-hole test: the edges of every hole bucketed by horizontal
// slabs, a point lying in a hole when a ray from it crosses the holes' edges an odd number of
// times (holes do not overlap). Only the holes: their edges are short next to the outer ring's,
// whose long edges would fill many slabs each. Coordinates relative to the first point, as above.
class HoleIndex {
public:
    HoleIndex(const std::vector<Point>& points, const std::vector<size_t>& ringEnds)
        : mPoints(points) {
        mOx = points[0].x;
        mOy = points[0].y;
        const size_t first = ringEnds[0];
        double minY = std::numeric_limits<double>::infinity();
        double maxY = -minY;
        for (size_t i = first; i < points.size(); ++i) {
            minY = std::min(minY, points[i].y - mOy);
            maxY = std::max(maxY, points[i].y - mOy);
        }
        const size_t slabs = std::clamp<size_t>((points.size() - first) / 4, 1, 65536);
        mMinY = minY;
        mInvHeight = maxY > minY ? double(slabs) / (maxY - minY) : 0.0;
        mFirst.assign(slabs + 1, 0);
        // Two passes: count the edges of each slab, then fill them in.
        for (int pass = 0; pass < 2; ++pass) {
            size_t begin = first;
            for (size_t r = 1; r < ringEnds.size(); ++r) {
                const size_t end = ringEnds[r];
                for (size_t i = begin; i < end; ++i) {
                    const uint32_t j = uint32_t(i + 1 < end ? i + 1 : begin);
                    const double ya = points[i].y - mOy;
                    const double yb = points[j].y - mOy;
                    const size_t s1 = slabOf(std::max(ya, yb));
                    for (size_t s = slabOf(std::min(ya, yb)); s <= s1; ++s) {
                        if (pass == 0) {
                            ++mFirst[s + 1];
                        } else {
                            mEdges[mFill[s]++] = {uint32_t(i), j};
                        }
                    }
                }
                begin = end;
            }
            if (pass == 0) {
                for (size_t s = 0; s < slabs; ++s) {
                    mFirst[s + 1] += mFirst[s];
                }
                mEdges.resize(mFirst.back());
                mFill.assign(mFirst.begin(), mFirst.end() - 1);
            }
        }
    }

    // Whether (x, y), relative to the first point, lies in a hole.
    bool inHole(double x, double y) const {
        const size_t s = slabOf(y);
        bool in = false;
        for (size_t e = mFirst[s]; e < mFirst[s + 1]; ++e) {
            const Point& a = mPoints[mEdges[e].a];
            const Point& b = mPoints[mEdges[e].b];
            const double ay = a.y - mOy;
            const double by = b.y - mOy;
            if ((ay > y) != (by > y)) {
                const double ax = a.x - mOx;
                const double bx = b.x - mOx;
                if (x < (bx - ax) * (y - ay) / (by - ay) + ax) {
                    in = !in;
                }
            }
        }
        return in;
    }

    double originX() const { return mOx; }
    double originY() const { return mOy; }

private:
    struct EdgeRef {
        uint32_t a;
        uint32_t b;
    };
    size_t slabOf(double y) const {
        const double f = (y - mMinY) * mInvHeight;
        if (!(f > 0.0)) {
            return 0;
        }
        // Clamped before the conversion: a point far past the holes (or an infinite one) gives a
        // quotient no integer holds.
        const double last = double(mFirst.size() - 2);
        return f < last ? static_cast<size_t>(f) : mFirst.size() - 2;
    }

    const std::vector<Point>& mPoints;
    double mOx = 0.0;
    double mOy = 0.0;
    double mMinY = 0.0;
    double mInvHeight = 0.0;
    std::vector<size_t> mFirst;
    std::vector<size_t> mFill;
    std::vector<EdgeRef> mEdges;
};

// ------------------------------------------------------------------------------------------------
// Front end: ring selection, closing points and projection
// ------------------------------------------------------------------------------------------------

template <typename T, uint32_t W, int P> inline void project(const T* v, double& x, double& y) {
    if constexpr (W == 2) {
        x = static_cast<double>(v[0]);
        y = static_cast<double>(v[1]);
    } else if constexpr (P == PolygonTriangulator::PlaneXZ) {
        x = static_cast<double>(v[0]);
        y = -static_cast<double>(v[2]);
    } else if constexpr (P == PolygonTriangulator::PlaneXY) {
        x = static_cast<double>(v[0]);
        y = static_cast<double>(v[1]);
    } else {
        x = -static_cast<double>(v[2]);
        y = static_cast<double>(v[1]);
    }
}

// Whether the ring's last vertex repeats its first: the two lie closer than a billionth of the
// ring's extent (in every component). Geographic rings in degrees are a thousandth of a unit
// across and less, so no fixed distance would tell a closing repeat from a real vertex.
template <typename T, uint32_t W>
bool repeatsFirst(const T* vertices, uint64_t first, uint64_t last) {
    const T* a = vertices + first * W;
    const T* b = vertices + last * W;
    double d2 = 0.0;
    for (uint32_t c = 0; c < W; ++c) {
        const double d = static_cast<double>(b[c]) - static_cast<double>(a[c]);
        d2 += d * d;
    }
    if (d2 == 0.0) {
        return true;
    }
    double lo[W];
    double hi[W];
    for (uint32_t c = 0; c < W; ++c) {
        lo[c] = hi[c] = static_cast<double>(a[c]);
    }
    for (uint64_t i = first + 1; i < last; ++i) {
        const T* p = vertices + i * W;
        for (uint32_t c = 0; c < W; ++c) {
            lo[c] = std::min(lo[c], static_cast<double>(p[c]));
            hi[c] = std::max(hi[c], static_cast<double>(p[c]));
        }
    }
    double extent = 0.0;
    for (uint32_t c = 0; c < W; ++c) {
        extent = std::max(extent, hi[c] - lo[c]);
    }
    const double limit = 1e-9 * extent;
    return d2 < limit * limit;
}

// Above this many vertices the robust path (quadratic in the vertex count) is not taken.
constexpr size_t kRobustPathLimit = 2048;

// The working storage of one thread's triangulations, kept from call to call so that a small
// polygon costs no allocation; trimmed after a large one.
struct Scratch {
    std::vector<RingRange> kept;
    std::vector<Point> points;
    std::vector<size_t> ends;
    EarClipper clipper;

    void trim() {
        constexpr size_t kKeptPoints = 32768;
        if (points.capacity() > kKeptPoints) {
            points = std::vector<Point>();
        }
        if (kept.capacity() > 1024) {
            kept = std::vector<RingRange>();
            ends = std::vector<size_t>();
        }
        clipper.trim();
    }
};

// The storage lives on the heap, reached through the thread's pointer to it: held in the
// thread's own storage block, its address would be a constant the compiler propagates into the
// ear clipper's code, which then, compiled position-independent, looks the block up again at
// every access to the clipper's members (about 15 % of the time of a ring of 1,000 vertices).
Scratch& ThreadScratch() {
    thread_local const std::unique_ptr<Scratch> scratch = std::make_unique<Scratch>();
    return *scratch;
}

// A ring that crosses itself or another is covered twice by any triangles made of the rings' own
// vertices: the crossings become vertices of their own (`added`, full width, interpolated along
// the edge), and the region the even-odd rule fills is triangulated. False when nothing crosses.
template <typename T, uint32_t W>
bool resolveCrossings(const std::vector<Point>& points, const std::vector<size_t>& ends,
                      const T* vertices, size_t vertexCount, double tolerance,
                      std::vector<uint32_t>& out, std::vector<double>& added) {
    std::vector<double> xy;
    std::vector<uint32_t> ids;
    xy.reserve(2 * points.size());
    ids.reserve(points.size());
    for (const Point& p : points) {
        xy.insert(xy.end(), {p.x, p.y});
        ids.push_back(p.id);
    }
    CrossingResolver resolver;
    if (vertexCount >= UINT32_MAX / 2 ||
        !resolver.resolve(xy, ids, ends, static_cast<uint32_t>(vertexCount))) {
        return false;
    }
    out.swap(resolver.triangles);
    added.clear();
    added.reserve(W * resolver.added.size());
    for (const CrossingPoint& p : resolver.added) {
        const T* a = vertices + size_t(p.from) * W;
        const T* b = vertices + size_t(p.to) * W;
        for (uint32_t c = 0; c < W; ++c) {
            const double ac = static_cast<double>(a[c]);
            added.push_back(ac + p.t * (static_cast<double>(b[c]) - ac));
        }
    }
    const double error = std::abs(resolver.coveredArea - resolver.filledArea);
    if (error > tolerance && !TriangulationReport::note(TriangulationSubject::currentName)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "PolygonTriangulator::triangulatePolygon() -> area off or misplaced "
                               "by {} of {} (rings crossing) : {}",
                               error, resolver.filledArea, SubjectName());
    }
    return true;
}

template <typename T, uint32_t W, int P>
bool triangulateAs(const std::vector<RingRange>& rings, const T* vertices, size_t vertexCount,
                   std::vector<uint32_t>& out, std::vector<double>* added) {
    if (added) {
        added->clear();
    }
    Scratch& scratch = ThreadScratch();
    struct Trim {
        Scratch& scratch;
        ~Trim() { scratch.trim(); }
    } trimAfter{scratch};
    std::vector<RingRange>& kept = scratch.kept;
    kept.clear();
    if (rings.empty()) {
        RingRange ring{0, vertexCount};
        if (ring.count >= 2 && repeatsFirst<T, W>(vertices, 0, ring.count - 1)) {
            --ring.count;
        }
        kept.push_back(ring);
    } else {
        kept.reserve(rings.size());
        for (const RingRange& ring : rings) {
            if (ring.count < 3) {
                continue;
            }
            if (ring.start > vertexCount || ring.count > vertexCount - ring.start) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "PolygonTriangulator::triangulatePolygon() -> ring outside the vertex "
                        "array : {} + {} > {}",
                        ring.start, ring.count, vertexCount);
                continue;
            }
            RingRange k = ring;
            if (repeatsFirst<T, W>(vertices, k.start, k.start + k.count - 1)) {
                --k.count;
            }
            kept.push_back(k);
        }
    }

    std::vector<Point>& points = scratch.points;
    std::vector<size_t>& ends = scratch.ends;
    ends.clear();
    size_t total = 0;
    for (const RingRange& ring : kept) {
        total += ring.count;
    }
    points.resize(total);
    Point* point = points.data();
    bool finite = true;
    for (const RingRange& ring : kept) {
        const T* v = vertices + ring.start * W;
        for (uint64_t i = 0; i < ring.count; ++i, v += W, ++point) {
            project<T, W, P>(v, point->x, point->y);
            point->id = static_cast<uint32_t>(ring.start + i);
            // Infinity minus itself is not a number, as is anything with a NaN in it.
            finite &= point->x - point->x == 0.0 && point->y - point->y == 0.0;
        }
        ends.push_back(size_t(point - points.data()));
    }
    if (!finite) {
        for (const Point& p : points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "PolygonTriangulator::triangulatePolygon() -> vertex is not finite : {}",
                        p.id);
                break;
            }
        }
        out.clear();
        return true;
    }

    std::vector<uint32_t>& result = out;
    scratch.clipper.run(points, ends, result);

    // The triangles' total area must be the region's: otherwise part of it is missing or
    // covered twice, and the robust path takes over. Absolute areas, so that a triangle turned
    // over counts against the result.
    if (!ends.empty() && ends[0] >= 3) {
        const auto coveredArea = [vertices](const std::vector<uint32_t>& triangles) {
            double covered = 0.0;
            for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
                double ax, ay, bx, by, cx, cy;
                project<T, W, P>(vertices + size_t(triangles[i]) * W, ax, ay);
                project<T, W, P>(vertices + size_t(triangles[i + 1]) * W, bx, by);
                project<T, W, P>(vertices + size_t(triangles[i + 2]) * W, cx, cy);
                covered += std::abs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax));
            }
            return covered / 2.0;
        };
        // One ring: its area and extent came with its linking.
        const EarClipper& clipper = scratch.clipper;
        const AreaCheck check =
                ends.size() == 1 && clipper.linkedOuter()
                        ? ringArea(clipper.outerArea(), clipper.outerExtent(), points.size())
                        : regionArea(points, ends);
        // With holes, the sum alone can hide a hole covered by triangles and a gap of the same
        // area left elsewhere: the area of triangles whose centre lies in a hole counts against
        // the result too. (The ear clipper's triangles are cut from the ring itself and cannot
        // reach outside it without also covering a hole or turning over, which the sum sees.)
        std::unique_ptr<HoleIndex> region;
        if (ends.size() > 1) {
            region = std::make_unique<HoleIndex>(points, ends);
        }
        const auto misplacedArea = [&region, vertices](const std::vector<uint32_t>& triangles) {
            if (!region) {
                return 0.0;
            }
            double misplaced = 0.0;
            for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
                double ax, ay, bx, by, cx, cy;
                project<T, W, P>(vertices + size_t(triangles[i]) * W, ax, ay);
                project<T, W, P>(vertices + size_t(triangles[i + 1]) * W, bx, by);
                project<T, W, P>(vertices + size_t(triangles[i + 2]) * W, cx, cy);
                const double area = std::abs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2.0;
                if (area == 0.0) {
                    continue;
                }
                const double mx = (ax + bx + cx) / 3.0 - region->originX();
                const double my = (ay + by + cy) / 3.0 - region->originY();
                if (region->inHole(mx, my)) {
                    misplaced += area;
                }
            }
            return misplaced;
        };
        const double error =
                std::abs(clipper.coveredArea() - check.expected) + 2.0 * misplacedArea(result);
        // What neither path covers may be rings crossing: resolved, they need no warning.
        const auto resolved = [&]() {
            return added && resolveCrossings<T, W>(points, ends, vertices, vertexCount,
                                                   check.tolerance, result, *added);
        };
        if (error > check.tolerance) {
            if (points.size() <= kRobustPathLimit) {
                std::vector<uint32_t> robust;
                RegionTriangulator region(robust);
                const bool taken = region.run(points, ends);
                // Only a region the robust path took apart completely, and never a worse cover
                // than the ear clipper's.
                const double robustError = taken ? std::abs(coveredArea(robust) - check.expected) +
                                                           2.0 * misplacedArea(robust)
                                                 : error;
                if (robustError < error) {
                    result.swap(robust);
                }
                // A region of no area whose rings do not lie on one line (a symmetric bow tie)
                // is one the rings' crossings may still hold.
                const double left = std::min(error, robustError);
                const bool crossing =
                        (left > check.tolerance || check.expected <= check.tolerance) && resolved();
                if (!crossing && left > check.tolerance &&
                    !TriangulationReport::note(TriangulationSubject::currentName)) {
                    Logger::Instance().Log(
                            LogLevel::Warning,
                            "PolygonTriangulator::triangulatePolygon() -> area off or misplaced "
                            "by {} of {} : {}",
                            left, check.expected, SubjectName());
                }
            } else if (!resolved() &&
                       !TriangulationReport::note(TriangulationSubject::currentName)) {
                Logger::Instance().Log(
                        LogLevel::Warning,
                        "PolygonTriangulator::triangulatePolygon() -> area off or misplaced by {} "
                        "of {} ({} vertices: too many for the robust path) : {}",
                        error, check.expected, points.size(), SubjectName());
            }
        }
    }
    return true;
}

template <typename T> bool triangulateAny(const std::vector<RingRange>& rings, const T* vertices,
                                          size_t vertexCount, uint32_t width, uint8_t plane,
                                          std::vector<uint32_t>& out, std::vector<double>* added) {
    using PT = PolygonTriangulator;
    switch (width) {
    case 2: return triangulateAs<T, 2, PT::PlaneXY>(rings, vertices, vertexCount, out, added);
    case 3:
        if (plane == PT::PlaneXZ) {
            return triangulateAs<T, 3, PT::PlaneXZ>(rings, vertices, vertexCount, out, added);
        }
        if (plane == PT::PlaneXY) {
            return triangulateAs<T, 3, PT::PlaneXY>(rings, vertices, vertexCount, out, added);
        }
        return triangulateAs<T, 3, PT::PlaneZY>(rings, vertices, vertexCount, out, added);
    case 4:
        if (plane == PT::PlaneXZ) {
            return triangulateAs<T, 4, PT::PlaneXZ>(rings, vertices, vertexCount, out, added);
        }
        if (plane == PT::PlaneXY) {
            return triangulateAs<T, 4, PT::PlaneXY>(rings, vertices, vertexCount, out, added);
        }
        return triangulateAs<T, 4, PT::PlaneZY>(rings, vertices, vertexCount, out, added);
    default: return false;
    }
}

} // namespace

bool PolygonTriangulator::triangulatePolygon(const float* vertices, size_t vertexCount,
                                             uint32_t width) {
    return triangulateAny(rings, vertices, vertexCount, width, plane, indices, &addedVertices);
}

bool PolygonTriangulator::triangulatePolygon(const double* vertices, size_t vertexCount,
                                             uint32_t width) {
    return triangulateAny(rings, vertices, vertexCount, width, plane, indices, &addedVertices);
}

bool triangulatePolygon(const std::vector<RingRange>& rings, const double* vertices,
                        size_t vertexCount, uint32_t width, uint8_t plane,
                        std::vector<uint32_t>& out, std::vector<double>* added) {
    return triangulateAny(rings, vertices, vertexCount, width, plane, out, added);
}

bool triangulatePolygon(const std::vector<RingRange>& rings, const float* vertices,
                        size_t vertexCount, uint32_t width, uint8_t plane,
                        std::vector<uint32_t>& out, std::vector<double>* added) {
    return triangulateAny(rings, vertices, vertexCount, width, plane, out, added);
}

} // namespace Tarn
