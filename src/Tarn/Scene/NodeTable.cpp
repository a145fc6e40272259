#include "Tarn/Scene/NodeTable.h"

#include "Tarn/Scene/Node.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Tarn {

using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::mat4;
using filament::math::mat4f;

namespace {

// Every function taking or returning these vectors is inlined, so no call crosses the ABI that
// GCC warns about for 32-byte vectors built without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"
using double4v = double __attribute__((vector_size(32)));
using float4v = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline double4v load(const double* p) noexcept {
    double4v v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

[[gnu::always_inline]] inline void store(double* p, const double4v& v) noexcept {
    std::memcpy(p, &v, sizeof(v));
}

// translate(-origin) * m, narrowed to float. For an affine m this subtracts the origin from the
// translation; the general form keeps projective rows right too. Each column is one vector.
[[gnu::always_inline]] inline void shiftToFloat(const mat4& m, const double4v& o, mat4f& out) {
    const double* in = &m[0][0];
    float* result = &out[0][0];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        const double4v column = load(in + 4 * c);
        const double w = in[4 * c + 3];
        // The bottom row is kept as it is.
        const double4v shifted = __builtin_shufflevector(column - o * w, column, 0, 1, 2, 7);
        const float4v narrow = __builtin_convertvector(shifted, float4v);
        std::memcpy(result + 4 * c, &narrow, sizeof(narrow));
    }
}

// out = a * b, with the same operations in the same order as the math library's product
// (each element summed from +0 over the four terms, left to right), so results are bit-equal.
// A column of four doubles is one vector: two SSE2 registers, or one AVX register on
// processors that have it (no fused multiply-add, which would round differently).
[[gnu::always_inline]] inline void multiply(const mat4& a, const mat4& b, mat4& out) noexcept {
    const double* pa = &a[0][0];
    const double* pb = &b[0][0];
    const double4v a0 = load(pa), a1 = load(pa + 4), a2 = load(pa + 8), a3 = load(pa + 12);
    double4v r[4];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        double4v v = {0.0, 0.0, 0.0, 0.0};
        v += a0 * pb[4 * c];
        v += a1 * pb[4 * c + 1];
        v += a2 * pb[4 * c + 2];
        v += a3 * pb[4 * c + 3];
        r[c] = v;
    }
    // Stored after all reads: out may be a or b.
    double* po = &out[0][0];
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) store(po + 4 * c, r[c]);
}

using Pose = NodeTable::Pose;

bool isAffine(const mat4& m) noexcept {
    return m[0][3] == 0.0 && m[1][3] == 0.0 && m[2][3] == 0.0 && m[3][3] == 1.0;
}

Pose toPose(const mat4& m) noexcept {
    Pose p{}; // the padding after the rotation stays zero
    for (int c = 0; c < 3; ++c) {
        p.t[c] = m[3][c];
        for (int k = 0; k < 3; ++k) p.r[3 * c + k] = float(m[c][k]);
    }
    return p;
}

mat4 toMatrix(const Pose& p) noexcept {
    mat4 m(1.0);
    for (int c = 0; c < 3; ++c) {
        m[3][c] = p.t[c];
        for (int k = 0; k < 3; ++k) m[c][k] = double(p.r[3 * c + k]);
    }
    return m;
}

// A pose held in registers: the translation and the three columns of the rotation and scale,
// each with a fourth lane that means nothing (a column is read from the packed nine floats with
// the element that follows it).
struct PoseLanes {
    double4v t;
    float4v c[3];
};

[[gnu::always_inline]] inline float4v loadColumn(const float* p) noexcept {
    float4v v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The translation's three doubles with a zero after them (not the bits of the floats that follow,
// which may read as a denormal).
[[gnu::always_inline]] inline double4v loadTranslation(const double* t) noexcept {
    return __builtin_shufflevector(load(t), double4v{}, 0, 1, 2, 4);
}

[[gnu::always_inline]] inline float4v withLast(const float4v& v, float last) noexcept {
    return __builtin_shufflevector(v, float4v{last, last, last, last}, 0, 1, 2, 4);
}

// Element by element, which GCC turns into one conversion (not two halves and a shuffle).
[[gnu::always_inline]] inline double4v widen(const float4v& v) noexcept {
    return double4v{v[0], v[1], v[2], v[3]};
}

[[gnu::always_inline]] inline PoseLanes loadPose(const Pose& p) noexcept {
    return {loadTranslation(p.t), {loadColumn(p.r), loadColumn(p.r + 3), loadColumn(p.r + 6)}};
}

// Writes all 64 bytes of out, the padding zero. Each column's spare lane is overwritten by the
// next column, the translation's by the first.
[[gnu::always_inline]] inline void storePose(const PoseLanes& p, Pose& out) noexcept {
    std::memcpy(&out, &p.t, sizeof(p.t));
    std::memcpy(out.r, &p.c[0], sizeof(float4v));
    std::memcpy(out.r + 3, &p.c[1], sizeof(float4v));
    const float4v last = withLast(p.c[2], 0.0f);
    std::memcpy(out.r + 6, &last, sizeof(float4v));
}

// a * b. The rotation and scale multiply in float; the translation a.r * b.t + a.t is summed in
// double, so that a small step far from the origin keeps its millimetres. Each element is the
// sum of its three products from left to right (then the translation of a), a column at a time
// in one vector: the same operations, in the same order, as element by element.
[[gnu::always_inline]] inline PoseLanes compose(const Pose& a, const Pose& b) noexcept {
    const float4v a0 = loadColumn(a.r), a1 = loadColumn(a.r + 3), a2 = loadColumn(a.r + 6);
    PoseLanes out;
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        out.c[c] = a0 * b.r[3 * c] + a1 * b.r[3 * c + 1] + a2 * b.r[3 * c + 2];
    }
    out.t = widen(a0) * b.t[0] + widen(a1) * b.t[1] + widen(a2) * b.t[2] + loadTranslation(a.t);
    return out;
}

[[gnu::always_inline]] inline void compose(const Pose& a, const Pose& b, Pose& out) noexcept {
    storePose(compose(a, b), out);
}

// translate(-o) * p as Filament's float matrix, o being (x, y, z, 0); returns its translation
// column. Each column is written as one 16-byte vector: Filament copies the matrix with 16-byte
// loads, which read narrower stores only after they have reached the cache (a stall of some
// cycles per load).
[[gnu::always_inline]] inline float4v poseToFloat(const PoseLanes& p, const double4v& o,
                                                  mat4f& out) {
    float* m = &out[0][0];
    const float4v c0 = withLast(p.c[0], 0.0f);
    const float4v c1 = withLast(p.c[1], 0.0f);
    const float4v c2 = withLast(p.c[2], 0.0f);
    const float4v c3 = withLast(__builtin_convertvector(p.t - o, float4v), 1.0f);
    std::memcpy(m, &c0, sizeof(c0));
    std::memcpy(m + 4, &c1, sizeof(c1));
    std::memcpy(m + 8, &c2, sizeof(c2));
    std::memcpy(m + 12, &c3, sizeof(c3));
    return c3;
}

} // namespace

// The columns that a world update reads and writes.
struct NodeTable::WorldColumns {
    const NodeTable* table;
    const Instance* parent;
    const utils::Entity* entity;
    std::uint8_t* state;
    std::uint32_t* revision;
    const Pose* localPose;
    Pose* worldPose;
    const mat4* local;
    const mat4* facing;
    const std::uint32_t* anchor;
    const double4* anchorPlace;
    std::vector<Instance>* strays;
    // Some row is projective: the double matrices are computed, not the poses.
    bool projective;
    mat4* world;
    std::uint32_t* worldRevision;
};

// The anchors: one Filament transform root per cell that holds hosting rows. Slot 0 stands for
// "no anchor" (Filament had no entity left): its rows are transform roots placed relative to
// the origin.
struct NodeTable::Anchors {
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const noexcept {
            std::uint64_t h = std::uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= std::uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= std::uint64_t(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return std::size_t(h);
        }
    };
    std::vector<utils::Entity> entity{utils::Entity()}; // per slot; null for slot 0 and free ones
    std::vector<Cell> cell{Cell{}};
    std::vector<std::uint32_t> hosts{0}; // rows below each slot
    std::vector<std::uint32_t> freeSlots;
    std::unordered_map<Cell, std::uint32_t, CellHash> slotOf;
    bool emptied = false; // a slot lost its last row since the last release
    filament::TransformManager* manager = nullptr;
};

namespace {

// Whether each of the first three lanes of d lies within a cell, -kAnchorCell to kAnchorCell
// (NaN does not).
[[gnu::always_inline]] inline bool withinCell(const double4v& d) noexcept {
    using long4v = long long __attribute__((vector_size(32)));
    constexpr double reach = NodeTable::kAnchorCell;
    const long4v inside = (d <= reach) & (d >= -reach);
    return (inside[0] & inside[1] & inside[2]) != 0;
}

// withinCell(d), given column, the float translation narrowed from d with 1 after it. Each lane
// of column strictly inside the cell has its lane of d inside too (narrowing to the nearest float
// keeps the order, and the cell's edge is a float): one vector comparison tells most rows, and
// only those with a lane at or beyond the edge (or NaN) are tried in double.
[[gnu::always_inline]] inline bool withinCell(const float4v& column, const double4v& d) noexcept {
#if defined(__SSE__)
    using int4v = int __attribute__((vector_size(16)));
    constexpr float reach = float(NodeTable::kAnchorCell);
    const int4v inside = (column < reach) & (column > -reach);
    if (_mm_movemask_ps(__m128(inside)) == 0xF) return true;
#endif
    return withinCell(d);
}

// Hands Filament row i's placement (relative to the origin, at position) below its anchor while
// it stays within a cell of it; lists it as a stray otherwise. narrow(place, out) writes the
// float matrix relative to the anchor at place.
template <typename Narrow>
[[gnu::always_inline]] inline void handOver(const NodeTable::WorldColumns& t, NodeTable::Instance i,
                                            filament::TransformManager* tm,
                                            const double4v& position, Narrow&& narrow) {
    const std::uint32_t a = t.anchor[i];
    const double4v place = load(&t.anchorPlace[a].x);
    if (a != 0 && withinCell(position - place)) {
        // Narrowed before Filament is called: the registers holding the pose do not outlive
        // the call.
        mat4f shifted(mat4f::NO_INIT);
        narrow(place, shifted);
        if (const auto ti = tm->getInstance(t.entity[i])) tm->setTransform(ti, shifted);
    } else {
        t.strays->push_back(i);
    }
}

// The same for a pose: its float matrix is built first, and its translation column tells most
// rows' reach.
[[gnu::always_inline]] inline void handOver(const NodeTable::WorldColumns& t, NodeTable::Instance i,
                                            filament::TransformManager* tm, const PoseLanes& pose) {
    const std::uint32_t a = t.anchor[i];
    const double4v place = load(&t.anchorPlace[a].x);
    mat4f shifted(mat4f::NO_INIT);
    const float4v translation = poseToFloat(pose, place, shifted);
    if (a != 0 && withinCell(translation, pose.t - place)) {
        if (const auto ti = tm->getInstance(t.entity[i])) tm->setTransform(ti, shifted);
    } else {
        t.strays->push_back(i);
    }
}

// Recomputes row i from its parent's transforms and hands the result to Filament: in double
// matrices while some row is projective, in poses otherwise.
template <bool Projective>
[[gnu::always_inline]] inline void updateRow(const NodeTable::WorldColumns& t,
                                             NodeTable::Instance i, filament::TransformManager* tm,
                                             std::uint8_t facing, std::uint8_t transform) {
    const NodeTable::Instance p = t.parent[i];
    const bool faced = t.state[i] & facing;
    const bool hands = tm && (t.state[i] & transform);
    if constexpr (Projective) {
        // The double matrices, as the parent's were (worked out now when they were not).
        mat4& world = t.world[i];
        if (p == 0) {
            world = t.local[i];
        } else {
            multiply(t.table->getNodeWorldTransform(p), t.local[i], world);
        }
        t.worldRevision[i] = ++t.revision[i];
        if (hands) {
            mat4 m(mat4::NO_INIT);
            if (faced) {
                multiply(world, t.facing[i], m);
            } else {
                m = world;
            }
            handOver(t, i, tm, load(&m[3][0]),
                     [&](const double4v& place, mat4f& out) { shiftToFloat(m, place, out); });
        }
    } else {
        PoseLanes world;
        if (p == 0) {
            world = loadPose(t.localPose[i]);
        } else if (t.state[p] & facing) {
            Pose parent;
            compose(t.worldPose[p], toPose(t.facing[p]), parent);
            world = compose(parent, t.localPose[i]);
        } else {
            world = compose(t.worldPose[p], t.localPose[i]);
        }
        storePose(world, t.worldPose[i]);
        ++t.revision[i];
        if (hands) {
            handOver(t, i, tm, faced ? compose(t.worldPose[i], toPose(t.facing[i])) : world);
        }
    }
}

// The state bits the passes below read and write.
struct StateBits {
    std::uint8_t dirty;
    std::uint8_t queued;
    std::uint8_t facing;
    std::uint8_t transform;
    std::uint8_t updated;
};

// updateRows for the pose pass or the double-matrix pass (see there).
template <bool Projective> [[gnu::always_inline]] inline std::size_t
updateRowsIn(const NodeTable::WorldColumns& t, const NodeTable::Instance* list, std::size_t count,
             bool propagate, filament::TransformManager* tm, const StateBits& bits) {
    const std::uint8_t facing = bits.facing;
    const std::uint8_t transform = bits.transform;
    if (list) {
        // Listed rows lie anywhere in the table: fetch the next rows' columns ahead.
        constexpr std::size_t ahead = 4;
        for (std::size_t k = 0; k < count; ++k) {
            if (k + ahead < count) {
                const NodeTable::Instance next = list[k + ahead];
                __builtin_prefetch(&t.localPose[next]);
                __builtin_prefetch(&t.worldPose[next], 1);
                __builtin_prefetch(&t.worldPose[t.parent[next]]);
                __builtin_prefetch(&t.entity[next]);
                __builtin_prefetch(&t.anchor[next]);
                __builtin_prefetch(&t.revision[next], 1);
            }
            const NodeTable::Instance i = list[k];
            updateRow<Projective>(t, i, tm, facing, transform);
            t.state[i] &= std::uint8_t(~bits.queued);
        }
        return count;
    }
    std::size_t updated = 0;
    if (propagate) {
        // Row 0 is never marked, so a parentless row follows no parent.
        const std::uint8_t due = bits.dirty | bits.queued;
        // Every row is read and most are written: fetch the poses of the rows a few ahead, which
        // the hardware's own fetching does not keep up with among the pass's other streams.
        constexpr NodeTable::Instance ahead = 12;
        for (NodeTable::Instance i = 1; i < count; ++i) {
            if (i + ahead < count) {
                __builtin_prefetch(&t.localPose[i + ahead]);
                __builtin_prefetch(&t.worldPose[i + ahead], 1);
            }
            const std::uint8_t state = t.state[i];
            if ((state & due) || (t.state[t.parent[i]] & bits.updated)) {
                updateRow<Projective>(t, i, tm, facing, transform);
                t.state[i] = std::uint8_t((state & ~due) | bits.updated);
                ++updated;
            }
        }
    } else {
        for (NodeTable::Instance i = 1; i < count; ++i) {
            if (t.state[i] & bits.queued) {
                updateRow<Projective>(t, i, tm, facing, transform);
                t.state[i] &= std::uint8_t(~bits.queued);
                ++updated;
            }
        }
    }
    return updated;
}

// Recomputes rows, each after its parent, and returns how many:
// - with a list, the rows listed;
// - without a list and propagate false, every queued row of 1..count - 1 in row order;
// - without a list and propagate true, in row order (parents before children), every row that
//   is dirty or queued or whose parent was recomputed by the pass, which leaves them marked
//   updated (the caller clears that mark).
// Queued and dirty marks of the recomputed rows are cleared. Compiled twice, the better copy
// chosen at load time: with AVX a column of the double products is one register. Everything it
// calls of its own is inlined, so that it runs in the chosen copy.
__attribute__((target_clones("avx2", "default"))) std::size_t
updateRows(const NodeTable::WorldColumns& columns, const NodeTable::Instance* list,
           std::size_t count, bool propagate, filament::TransformManager* tm,
           const StateBits& bits) {
    // The pass's own copy of the columns, which no store through a column can change: their
    // pointers stay in registers instead of being read again after each row's state is written.
    const NodeTable::WorldColumns t = columns;
    return t.projective ? updateRowsIn<true>(t, list, count, propagate, tm, bits)
                        : updateRowsIn<false>(t, list, count, propagate, tm, bits);
}

} // namespace

NodeTable::NodeTable() : mAnchorPlace(1, double4(0.0)), mAnchors(std::make_unique<Anchors>()) {
    // Row 0 stands for "no node" and is never handed out.
    appendRow(nullptr);
}

NodeTable::~NodeTable() {
    Anchors& anchors = *mAnchors;
    for (const utils::Entity entity : anchors.entity) {
        if (entity.isNull()) continue;
        if (anchors.manager) anchors.manager->destroy(entity);
        utils::EntityManager::get().destroy(entity);
    }
}

void NodeTable::appendRow(Node* node) {
    mNodes.push_back(node);
    mParent.push_back(0);
    mFirstChild.push_back(0);
    mNext.push_back(0);
    mPrev.push_back(0);
    mEntity.emplace_back();
    mState.push_back(0);
    mRevision.push_back(0);
    mLocal.emplace_back(1.0);
    mFacing.emplace_back(1.0);
    mLocalPose.push_back(toPose(mat4(1.0)));
    mWorldPose.push_back(toPose(mat4(1.0)));
    // Until its first update a row stands at the identity, known in double.
    mWorld.emplace_back(1.0);
    mWorldRevision.push_back(0);
    mAnchor.push_back(0);
    mSubtree.push_back(0);
}

void NodeTable::touchSubtrees(Instance i) noexcept {
    const std::uint32_t revision = ++mSubtreeClock;
    for (Instance a = i; a != 0; a = mParent[a]) mSubtree[a] = revision;
}

NodeTable::Instance NodeTable::addRow(Node* node) {
    const auto i = Instance(mNodes.size());
    appendRow(node);
    if (node) node->mRow = i;
    // Its first world transform is computed by the next update.
    markDirty(i);
    return i;
}

void NodeTable::setEntity(Instance i, utils::Entity entity) noexcept {
    if (i != 0 && mEntity[i].isNull()) mEntity[i] = entity;
}

void NodeTable::unlink(Instance i) noexcept {
    const Instance p = mParent[i];
    const Instance v = mPrev[i];
    const Instance n = mNext[i];
    if (v != 0) {
        mNext[v] = n;
    } else if (p != 0) {
        mFirstChild[p] = n;
    }
    if (n != 0) {
        mPrev[n] = v;
    }
    mParent[i] = 0;
    mPrev[i] = 0;
    mNext[i] = 0;
}

void NodeTable::removeRow(Instance i) {
    if (i == 0 || i >= mNodes.size()) {
        return;
    }
    mOrder = Order::Unknown;
    touchSubtrees(mParent[i]);
    unlink(i);
    for (Instance c = mFirstChild[i]; c != 0;) {
        const Instance next = mNext[c];
        // An orphan keeps its sibling links among the other orphans; they no longer matter
        // once it has no parent, so clear them to keep every list well formed.
        mParent[c] = 0;
        mPrev[c] = 0;
        mNext[c] = 0;
        markDirty(c); // its world transform is its local transform from now on
        c = next;
    }
    mFirstChild[i] = 0;
    setProjective(i, false);
    if (mState[i] & STATE_DIRTY) {
        --mDirtyCount;
    }
    if (mState[i] & STATE_TRANSFORM) {
        --mTransformCount;
        // The anchor goes at the next update, once the node entity has gone from below it.
        const std::uint32_t a = mAnchor[i];
        if (--mAnchors->hosts[a] == 0 && a != 0) mAnchors->emptied = true;
    }
    if (mNodes[i]) mNodes[i]->mRow = 0;

    const auto last = Instance(mNodes.size() - 1);
    if (i != last) {
        ++mRowMoves;
        // Move the last row into the gap and point every link to it at its new index.
        forEachColumn([&](auto& column) { column[i] = column[last]; });
        if (mNodes[i]) mNodes[i]->mRow = i;
        if (mPrev[i] != 0) {
            mNext[mPrev[i]] = i;
        } else if (mParent[i] != 0) {
            mFirstChild[mParent[i]] = i;
        }
        if (mNext[i] != 0) {
            mPrev[mNext[i]] = i;
        }
        for (Instance c = mFirstChild[i]; c != 0; c = mNext[c]) {
            mParent[c] = i;
        }
        // The queue names the moved row by its old index: name it by its new one as well.
        if (mState[i] & STATE_DIRTY) {
            mDirtyRows.push_back(i);
        }
        // So does the reset list.
        if (mState[i] & STATE_RESET) {
            mResetRows.push_back(i);
        }
    }
    forEachColumn([](auto& column) { column.pop_back(); });
}

void NodeTable::setParent(Instance i, Instance parent) {
    if (i == 0 || mParent[i] == parent) {
        return;
    }
    touchSubtrees(mParent[i]);
    unlink(i);
    touchSubtrees(parent);
    mParent[i] = parent;
    mPrev[i] = 0;
    if (parent > i) {
        mOrder = Order::Unknown;
    }
    if (parent != 0) {
        const Instance first = mFirstChild[parent];
        mNext[i] = first;
        if (first != 0) {
            mPrev[first] = i;
        }
        mFirstChild[parent] = i;
    }
    markDirty(i);
}

std::size_t NodeTable::getChildCount(Instance i) const noexcept {
    std::size_t count = 0;
    for (Instance c = mFirstChild[i]; c != 0; c = mNext[c]) {
        ++count;
    }
    return count;
}

bool NodeTable::isInSubtree(Instance i, Instance root) const noexcept {
    if (root == 0) {
        return false;
    }
    for (Instance a = i; a != 0; a = mParent[a]) {
        if (a == root) {
            return true;
        }
    }
    return false;
}

void NodeTable::setLocalTransform(Instance i, const mat4& transform) {
    if (i == 0) {
        return;
    }
    mLocal[i] = transform;
    mLocalPose[i] = toPose(transform);
    setProjective(i, !isAffine(transform) || !isAffine(mFacing[i]));
    markDirty(i);
}

void NodeTable::setFacingTransform(Instance i, const mat4& transform) {
    if (i == 0) {
        return;
    }
    mFacing[i] = transform;
    if (transform == mat4(1.0)) {
        mState[i] &= ~STATE_FACING;
    } else {
        mState[i] |= STATE_FACING;
    }
    setProjective(i, !isAffine(mLocal[i]) || !isAffine(transform));
    markDirty(i);
}

void NodeTable::setProjective(Instance i, bool projective) {
    if (bool(mState[i] & STATE_PROJECTIVE) == projective) return;
    if (projective) {
        mState[i] |= STATE_PROJECTIVE;
        // The double matrices take over from the poses: every row's are computed once more.
        if (mProjectiveCount++ == 0) markAllDirty();
    } else {
        mState[i] &= std::uint8_t(~STATE_PROJECTIVE);
        // The poses take over again: every row's are computed once more.
        if (--mProjectiveCount == 0) markAllDirty();
    }
}

const mat4& NodeTable::getWorldTransform(Instance i) const {
    ensureWorld(i);
    return mWorld[i];
}

mat4 NodeTable::getNodeWorldTransform(Instance i) const {
    const mat4& world = getWorldTransform(i);
    if (!(mState[i] & STATE_FACING)) return world;
    mat4 m(mat4::NO_INIT);
    multiply(world, mFacing[i], m);
    return m;
}

void NodeTable::ensureWorld(Instance i) const {
    if (i == 0 || mWorldRevision[i] == mRevision[i]) return;
    // The rows up the chain whose double world is not known yet, and whether one of them (or
    // the known row above them) changed since the last update: their local transforms then no
    // longer say where the last update put them.
    mChain.clear();
    Instance a = i;
    bool changed = false;
    for (; a != 0 && mWorldRevision[a] != mRevision[a]; a = mParent[a]) {
        mChain.push_back(a);
        changed |= (mState[a] & STATE_DIRTY) != 0;
    }
    changed |= a != 0 && (mState[a] & STATE_DIRTY) != 0;
    if (changed) {
        // Where the last update put them, as far as their poses tell; not kept, so that the
        // double product is worked out once the next update has run.
        for (const Instance c : mChain) mWorld[c] = toMatrix(mWorldPose[c]);
        return;
    }
    // From the top down, each as the update would have computed it in double.
    for (auto k = mChain.size(); k-- > 0;) {
        const Instance c = mChain[k];
        const Instance p = mParent[c];
        if (p == 0) {
            mWorld[c] = mLocal[c];
        } else if (mState[p] & STATE_FACING) {
            mat4 parent(mat4::NO_INIT);
            multiply(mWorld[p], mFacing[p], parent);
            multiply(parent, mLocal[c], mWorld[c]);
        } else {
            multiply(mWorld[p], mLocal[c], mWorld[c]);
        }
        mWorldRevision[c] = mRevision[c];
    }
}

NodeTable::Pose NodeTable::nodeWorldPose(Instance i) const {
    if (mProjectiveCount != 0) return toPose(getNodeWorldTransform(i));
    if (!(mState[i] & STATE_FACING)) return mWorldPose[i];
    Pose faced;
    compose(mWorldPose[i], toPose(mFacing[i]), faced);
    return faced;
}

double3 NodeTable::nodeWorldPosition(Instance i) const {
    const Pose p = nodeWorldPose(i);
    return {p.t[0], p.t[1], p.t[2]};
}

mat4f NodeTable::placement(Instance i, const double3& o) const {
    mat4f m(mat4f::NO_INIT);
    if (mProjectiveCount != 0) {
        shiftToFloat(getNodeWorldTransform(i), double4v{o.x, o.y, o.z, 0.0}, m);
        return m;
    }
    poseToFloat(loadPose(nodeWorldPose(i)), double4v{o.x, o.y, o.z, 0.0}, m);
    return m;
}

void NodeTable::markDirty(Instance i) noexcept {
    if (!(mState[i] & STATE_DIRTY)) {
        mState[i] |= STATE_DIRTY;
        ++mDirtyCount;
        mDirtyRows.push_back(i);
    }
}

void NodeTable::markAllDirty() {
    for (Instance i = 1; i < mState.size(); ++i) {
        markDirty(i);
    }
}

void NodeTable::attachTransform(Instance i, filament::TransformManager& transformManager,
                                const double3& origin) {
    if (i == 0 || (mState[i] & STATE_TRANSFORM) || mEntity[i].isNull()) {
        return;
    }
    mState[i] |= STATE_TRANSFORM;
    ++mTransformCount;
    mAnchor[i] = 0;
    ++mAnchors->hosts[0];
    const utils::Entity entity = mEntity[i];
    if (!transformManager.getInstance(entity)) transformManager.create(entity);
    // Placed where the last world update put the node; a pending update follows.
    placeInCell(i, transformManager, origin);
}

void NodeTable::resetEveryFrame(Instance i) noexcept {
    if (i == 0 || i >= mState.size()) {
        return;
    }
    mState[i] |= STATE_RESET_ALWAYS;
    markForReset(i);
}

void NodeTable::resetRows() {
    // A reset may list rows again (or remove some): it works through a list of its own. The
    // list may name removed rows, or rows that moved away from an index: those are skipped.
    mResetting.swap(mResetRows);
    mResetRows.clear();
    for (const Instance i : mResetting) {
        if (i >= mNodes.size() || !(mState[i] & STATE_RESET)) {
            continue;
        }
        mState[i] &= std::uint8_t(~STATE_RESET);
        if (mState[i] & STATE_RESET_ALWAYS) {
            markForReset(i);
        }
        if (Node* node = mNodes[i]) {
            // The base's reset only clears the flag: no call for classes that keep it.
            if (node->getOwnOperations() & Base::FLAG_OWN_RESET) {
                node->reset();
            } else {
                node->clearFlags(Base::FLAG_PREPARED);
            }
        }
    }
    mResetting.clear();
}

std::size_t NodeTable::getAnchorCount() const noexcept { return mAnchors->slotOf.size(); }

utils::Entity NodeTable::getAnchorEntity(Instance i) const noexcept {
    if (i == 0 || i >= mNodes.size() || !(mState[i] & STATE_TRANSFORM)) return {};
    return mAnchors->entity[mAnchor[i]];
}

void NodeTable::placeInCell(Instance i, filament::TransformManager& tm, const double3& origin) {
    Anchors& anchors = *mAnchors;
    const double3 position = nodeWorldPosition(i);
    std::uint32_t slot = mAnchor[i];
    // Cells are centred on multiples of the cell size. A position that is not finite, or too
    // far out for a cell number, keeps the anchor it has.
    const double3 c = {std::round(position.x / kAnchorCell), std::round(position.y / kAnchorCell),
                       std::round(position.z / kAnchorCell)};
    constexpr double limit = 4503599627370496.0; // 2^52
    if (std::fabs(c.x) < limit && std::fabs(c.y) < limit && std::fabs(c.z) < limit) {
        const Anchors::Cell cell{std::int64_t(c.x), std::int64_t(c.y), std::int64_t(c.z)};
        if (const auto found = anchors.slotOf.find(cell); found != anchors.slotOf.end()) {
            slot = found->second;
        } else if (const utils::Entity entity = utils::EntityManager::get().create();
                   !entity.isNull()) {
            anchors.manager = &tm;
            if (anchors.freeSlots.empty()) {
                slot = std::uint32_t(anchors.entity.size());
                anchors.entity.push_back(entity);
                anchors.cell.push_back(cell);
                anchors.hosts.push_back(0);
                mAnchorPlace.emplace_back(0.0);
            } else {
                slot = anchors.freeSlots.back();
                anchors.freeSlots.pop_back();
                anchors.entity[slot] = entity;
                anchors.cell[slot] = cell;
            }
            anchors.slotOf.emplace(cell, slot);
            const double3 place = c * kAnchorCell;
            mAnchorPlace[slot] = double4(place, 0.0);
            tm.create(entity, {}, mat4f::translation(float3(place - origin)));
        }
        // Without an entity left for a new anchor, the row keeps the one it had.
    }
    const std::uint32_t old = mAnchor[i];
    if (slot != old) {
        if (--anchors.hosts[old] == 0 && old != 0) anchors.emptied = true;
        ++anchors.hosts[slot];
        mAnchor[i] = slot;
    }
    const auto ti = tm.getInstance(mEntity[i]);
    if (!ti) return;
    const utils::Entity anchor = anchors.entity[slot];
    if (tm.getParent(ti) != anchor) {
        tm.setParent(ti, anchor.isNull() ? filament::TransformManager::Instance{}
                                         : tm.getInstance(anchor));
    }
    tm.setTransform(ti, placement(i, slot != 0 ? mAnchorPlace[slot].xyz : origin));
}

void NodeTable::releaseEmptyAnchors() {
    Anchors& anchors = *mAnchors;
    anchors.emptied = false;
    for (std::uint32_t slot = 1; slot < anchors.entity.size(); ++slot) {
        const utils::Entity entity = anchors.entity[slot];
        if (entity.isNull() || anchors.hosts[slot] != 0) continue;
        if (anchors.manager) anchors.manager->destroy(entity);
        utils::EntityManager::get().destroy(entity);
        anchors.slotOf.erase(anchors.cell[slot]);
        anchors.entity[slot] = {};
        anchors.freeSlots.push_back(slot);
    }
}

void NodeTable::moveAnchors(filament::TransformManager& tm, const double3& origin) {
    const Anchors& anchors = *mAnchors;
    for (std::uint32_t slot = 1; slot < anchors.entity.size(); ++slot) {
        const utils::Entity entity = anchors.entity[slot];
        if (entity.isNull()) continue;
        if (const auto ti = tm.getInstance(entity)) {
            const double3 place = mAnchorPlace[slot].xyz;
            tm.setTransform(ti, mat4f::translation(float3(place - origin)));
        }
    }
    if (anchors.hosts[0] == 0) return;
    // Rows that found no anchor are placed relative to the origin themselves.
    const auto n = Instance(mNodes.size());
    for (Instance i = 1; i < n; ++i) {
        if (!(mState[i] & STATE_TRANSFORM) || mAnchor[i] != 0) continue;
        if (const auto ti = tm.getInstance(mEntity[i])) tm.setTransform(ti, placement(i, origin));
    }
}

bool NodeTable::isParentFirst() {
    if (mOrder == Order::Unknown) {
        mOrder = Order::ParentFirst;
        const auto n = Instance(mNodes.size());
        for (Instance i = 1; i < n; ++i) {
            if (mParent[i] > i) {
                mOrder = Order::Mixed;
                break;
            }
        }
    }
    return mOrder == Order::ParentFirst;
}

std::size_t NodeTable::updateWorldTransforms(filament::TransformManager* transformManager,
                                             const double3& origin) {
    if (mOriginMoved || mDirtyCount != 0) ++mWorldUpdates;
    // Every row's place relative to the origin changed; in Filament only the anchors' did.
    const bool originMoved = mOriginMoved && transformManager;
    if (mOriginMoved) {
        mOriginMoved = false;
        // Every row's world revision changes; the double world transforms known stay known
        // (they do not depend on the origin, and are tracked by the rows' own revisions).
        ++mOriginMoves;
    }
    // Filament recomputes the world transforms of every node entity below a moved anchor: one
    // pass over its transforms at the commit of a transaction costs less than following each
    // anchor's children, once there are many.
    const bool shiftInTransaction = originMoved && mTransformCount >= kTransactionRows;
    if (mDirtyCount == 0) {
        mDirtyRows.clear();
        if (originMoved) {
            if (shiftInTransaction) transformManager->openLocalTransformTransaction();
            moveAnchors(*transformManager, origin);
            if (shiftInTransaction) transformManager->commitLocalTransformTransaction();
        }
        if (mAnchors->emptied && transformManager) releaseEmptyAnchors();
        return 0;
    }
    // Each dirty row whose ancestors are all clean starts a subtree; the rows of its subtree
    // are queued parents first. A dirty row below another waits for that one's subtree. The
    // queue of dirty rows may name removed or already cleaned rows: those are skipped.
    mUpdated.clear();
    mUpdatedTransforms = 0;
    const auto n = Instance(mNodes.size());
    // (The order is not worked out here when unknown: that takes a pass over every row.)
    const bool parentFirst = mOrder == Order::ParentFirst;
    if (parentFirst) {
        // Every ancestor has a smaller row: taken in ascending order, a dirty ancestor queues
        // its subtree before any dirty row below it comes up, which is then already queued.
        if (!std::is_sorted(mDirtyRows.begin(), mDirtyRows.end())) {
            std::sort(mDirtyRows.begin(), mDirtyRows.end());
        }
    }
    // With parents before their children, once an eighth of the table is queued one pass over
    // every row in row order costs less than the queue: queueing stops, and that pass finds the
    // rest of the moved rows itself (dirty or queued rows, and the children of updated ones).
    const std::size_t limit = parentFirst ? n / 8 : std::size_t(-1);
    bool propagate = false;
    for (const Instance i : mDirtyRows) {
        if (i >= n || (mState[i] & (STATE_DIRTY | STATE_QUEUED)) != STATE_DIRTY) {
            continue;
        }
        bool ancestorDirty = false;
        if (!parentFirst) {
            for (Instance a = mParent[i]; a != 0; a = mParent[a]) {
                if (mState[a] & STATE_DIRTY) {
                    ancestorDirty = true;
                    break;
                }
            }
        }
        if (!ancestorDirty && !queueSubtree(i, limit)) {
            propagate = true;
            break;
        }
    }
    mDirtyRows.clear();
    mDirtyCount = 0;

    // Filament gets each recomputed node entity that has a transform component with the float
    // matrix translate(-anchor) * nodeWorld; only the node's renderables and Filament children
    // hang below it, so such a node costs Filament one transform.
    mStrays.clear();
    const WorldColumns columns{this,
                               mParent.data(),
                               mEntity.data(),
                               mState.data(),
                               mRevision.data(),
                               mLocalPose.data(),
                               mWorldPose.data(),
                               mLocal.data(),
                               mFacing.data(),
                               mAnchor.data(),
                               mAnchorPlace.data(),
                               &mStrays,
                               mProjectiveCount != 0,
                               mWorld.data(),
                               mWorldRevision.data()};
    const StateBits bits{STATE_DIRTY, STATE_QUEUED, STATE_FACING, STATE_TRANSFORM, STATE_UPDATED};
    // When many of the node transforms Filament holds moved, one Filament transaction (a single
    // pass over all of Filament's transforms at its commit) is cheaper than updating each
    // transform at once. A pass over every row moves at least an eighth of them.
    filament::TransformManager* tm = nullptr;
    bool transaction = false;
    if (propagate) {
        tm = mTransformCount != 0 ? transformManager : nullptr;
        transaction = tm != nullptr;
    } else {
        tm = mUpdatedTransforms != 0 ? transformManager : nullptr;
        transaction = tm && mUpdatedTransforms * 8 > mTransformCount;
    }
    if (shiftInTransaction) {
        tm = transformManager;
        transaction = true;
    }
    if (transaction) tm->openLocalTransformTransaction();
    if (originMoved) moveAnchors(*transformManager, origin);
    std::size_t updated = 0;
    if (propagate) {
        updated = updateRows(columns, nullptr, n, true, tm, bits);
        for (std::uint8_t& state : mState) state &= std::uint8_t(~STATE_UPDATED);
    } else if (mUpdated.size() * 8 > mNodes.size() && isParentFirst()) {
        // Parents come before their children in the table: one pass in row order reads and
        // writes every column (ours and Filament's) front to back.
        updated = updateRows(columns, nullptr, n, false, tm, bits);
    } else {
        updated = updateRows(columns, mUpdated.data(), mUpdated.size(), false, tm, bits);
    }
    // Rows that left their anchor's reach change to the anchor of their cell.
    for (const Instance i : mStrays) placeInCell(i, *tm, origin);
    mStrays.clear();
    if (transaction) tm->commitLocalTransformTransaction();
    // Anchors left without rows go once nothing hangs below them: removed rows' node entities
    // lose their Filament transforms as their nodes end.
    if (mAnchors->emptied && transformManager) releaseEmptyAnchors();
    return updated;
}

bool NodeTable::queueSubtree(Instance top, std::size_t limit) {
    // Breadth first, with the list of updated rows as the queue: parents come before their
    // children, and a moved leaf (most moved rows are leaves) costs one step.
    std::size_t head = mUpdated.size();
    std::size_t transforms = 0;
    const auto queue = [&](Instance i) {
        const std::uint8_t state = mState[i];
        mState[i] = std::uint8_t((state & ~STATE_DIRTY) | STATE_QUEUED);
        transforms += (state & STATE_TRANSFORM) != 0;
        mUpdated.push_back(i);
    };
    queue(top);
    bool complete = true;
    while (head < mUpdated.size()) {
        if (mUpdated.size() > limit) {
            complete = false;
            break;
        }
        for (Instance c = mFirstChild[mUpdated[head++]]; c != 0; c = mNext[c]) queue(c);
    }
    mUpdatedTransforms += transforms;
    return complete;
}

} // namespace Tarn
