#include "Tarn/NodeTable.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>

#include <cstring>

namespace Tarn {

using filament::math::double3;
using filament::math::mat4;
using filament::math::mat4f;

namespace {

using double4v = double __attribute__((vector_size(32)));
using float4v = float __attribute__((vector_size(16)));

// translate(-origin) * m, narrowed to float. For an affine m this subtracts the origin from the
// translation; the general form keeps projective rows right too. Each column is one vector.
__attribute__((target_clones("avx2", "default")))
mat4f shiftedToFloat(const mat4& m, const double3& origin) {
    const double4v o = {origin.x, origin.y, origin.z, 0.0};
    double4v columns[4];
    std::memcpy(columns, &m[0][0], sizeof(columns));
    float4v out[4];
    for (int c = 0; c < 4; ++c) {
        const double w = columns[c][3];
        double4v shifted = columns[c] - o * w;
        shifted[3] = w; // the bottom row is kept as it is
        out[c] = __builtin_convertvector(shifted, float4v);
    }
    mat4f result;
    std::memcpy(&result[0][0], out, sizeof(out));
    return result;
}

// out = a * b, with the same operations in the same order as the math library's product
// (each element summed from +0 over the four terms, left to right), so results are bit-equal.
// A column of four doubles is one vector: two SSE2 registers, or one AVX register on
// processors that have it (no fused multiply-add, which would round differently).

__attribute__((target_clones("avx2", "default")))
void multiply(const mat4& a, const mat4& b, mat4& out) noexcept {
    double4v A[4];
    std::memcpy(A, &a[0][0], sizeof(A));
    const double* B = &b[0][0];
    double4v R[4];
    for (int c = 0; c < 4; ++c) {
        double4v v = {0.0, 0.0, 0.0, 0.0};
        v += A[0] * B[4 * c];
        v += A[1] * B[4 * c + 1];
        v += A[2] * B[4 * c + 2];
        v += A[3] * B[4 * c + 3];
        R[c] = v;
    }
    std::memcpy(&out[0][0], R, sizeof(R));
}

} // namespace

NodeTable::NodeTable() {
    // Row 0 stands for "no node" and is never handed out.
    appendRow(nullptr, utils::Entity{}, utils::Entity{});
}

void NodeTable::appendRow(Node* node, utils::Entity entity, utils::Entity rootEntity) {
    mNodes.push_back(node);
    mParent.push_back(0);
    mFirstChild.push_back(0);
    mNext.push_back(0);
    mPrev.push_back(0);
    mEntity.push_back(entity);
    mRootEntity.push_back(rootEntity);
    mState.push_back(0);
    mRevision.push_back(0);
    mLocal.emplace_back(1.0);
    mFacing.emplace_back(1.0);
    mWorld.emplace_back(1.0);
    mNodeWorld.emplace_back(1.0);
}

NodeTable::Instance NodeTable::getInstance(utils::Entity entity) const noexcept {
    auto it = mRows.find(entity.getId());
    return it != mRows.end() ? it->second : 0;
}

NodeTable::Instance NodeTable::addRow(Node* node, utils::Entity entity, utils::Entity rootEntity) {
    if (mRows.find(entity.getId()) != mRows.end()) {
        removeRow(entity);
    }
    const auto i = Instance(mNodes.size());
    appendRow(node, entity, rootEntity);
    mRows[entity.getId()] = i;
    // Filament must receive the root entity's first (origin-shifted) transform.
    markDirty(i);
    return i;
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

void NodeTable::removeRow(utils::Entity entity) {
    const Instance i = getInstance(entity);
    if (i == 0) {
        return;
    }
    mOrder = Order::Unknown;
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
    if (mState[i] & STATE_DIRTY) {
        --mDirtyCount;
    }
    mRows.erase(entity.getId());

    const auto last = Instance(mNodes.size() - 1);
    if (i != last) {
        // Move the last row into the gap and point every link to it at its new index.
        forEachColumn([&](auto& column) { column[i] = column[last]; });
        mRows[mEntity[i].getId()] = i;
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
    }
    forEachColumn([](auto& column) { column.pop_back(); });
}

void NodeTable::setParent(Instance i, Instance parent) {
    if (i == 0 || mParent[i] == parent) {
        return;
    }
    unlink(i);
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
    markDirty(i);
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
    if (mDirtyCount == 0) {
        mDirtyRows.clear();
        return 0;
    }
    // Each dirty row whose ancestors are all clean starts a subtree; the rows of its subtree
    // are queued parents first. A dirty row below another waits for that one's subtree. The
    // queue of dirty rows may name removed or already cleaned rows: those are skipped.
    mUpdated.clear();
    const auto n = Instance(mNodes.size());
    for (const Instance i : mDirtyRows) {
        if (i >= n || (mState[i] & (STATE_DIRTY | STATE_QUEUED)) != STATE_DIRTY) {
            continue;
        }
        bool ancestorDirty = false;
        for (Instance a = mParent[i]; a != 0; a = mParent[a]) {
            if (mState[a] & STATE_DIRTY) {
                ancestorDirty = true;
                break;
            }
        }
        if (!ancestorDirty) {
            queueSubtree(i);
        }
    }
    mDirtyRows.clear();
    mDirtyCount = 0;

    // Filament gets each recomputed root entity as a transform root with the float matrix
    // translate(-origin) * world; only its node entity and the node's renderables hang below
    // it. When a large part of the tree moved, one transaction (a single pass over all of
    // Filament's transforms) is cheaper than many small updates.
    filament::TransformManager* tm = transformManager;
    const bool bulk = mUpdated.size() * 8 > mNodes.size();
    if (tm && bulk) {
        tm->openLocalTransformTransaction();
    }
    if (bulk && isParentFirst()) {
        // Parents come before their children in the table: one pass in row order reads and
        // writes every column (ours and Filament's) front to back.
        for (Instance i = 1; i < n; ++i) {
            if (mState[i] & STATE_QUEUED) {
                updateRow(i, tm, origin);
            }
        }
    } else {
        for (const Instance i : mUpdated) {
            updateRow(i, tm, origin);
        }
    }
    if (tm && bulk) {
        tm->commitLocalTransformTransaction();
    }
    return mUpdated.size();
}

void NodeTable::queueSubtree(Instance top) {
    mStack.clear();
    mStack.push_back(top);
    while (!mStack.empty()) {
        const Instance i = mStack.back();
        mStack.pop_back();
        mState[i] = std::uint8_t((mState[i] & ~STATE_DIRTY) | STATE_QUEUED);
        mUpdated.push_back(i);
        for (Instance c = mFirstChild[i]; c != 0; c = mNext[c]) {
            mStack.push_back(c);
        }
    }
}

void NodeTable::updateRow(Instance i, filament::TransformManager* tm, const double3& origin) {
    const Instance p = mParent[i];
    if (p == 0) {
        mWorld[i] = mLocal[i];
    } else {
        multiply((mState[p] & STATE_FACING) ? mNodeWorld[p] : mWorld[p], mLocal[i], mWorld[i]);
    }
    // Without a facing the node entity's world transform is the root's: kept only once.
    if (mState[i] & STATE_FACING) {
        multiply(mWorld[i], mFacing[i], mNodeWorld[i]);
    }
    mState[i] &= ~STATE_QUEUED;
    ++mRevision[i];
    if (tm) {
        if (const auto ti = tm->getInstance(mRootEntity[i])) {
            tm->setTransform(ti, shiftedToFloat(mWorld[i], origin));
        }
    }
}

} // namespace Tarn
