#include "Tarn/NodeTable.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>

namespace Tarn {

using filament::math::double3;
using filament::math::mat4;
using filament::math::mat4f;

namespace {

// translate(-origin) * m, narrowed to float. For an affine m this subtracts the origin from the
// translation; the general form keeps projective rows right too.
mat4f shiftedToFloat(const mat4& m, const double3& origin) {
    mat4f out;
    for (int c = 0; c < 4; ++c) {
        const double w = m[c][3];
        out[c][0] = float(m[c][0] - origin.x * w);
        out[c][1] = float(m[c][1] - origin.y * w);
        out[c][2] = float(m[c][2] - origin.z * w);
        out[c][3] = float(w);
    }
    return out;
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
    }
}

void NodeTable::markAllDirty() {
    for (Instance i = 1; i < mState.size(); ++i) {
        markDirty(i);
    }
}

std::size_t NodeTable::updateWorldTransforms(filament::TransformManager* transformManager,
                                             const double3& origin) {
    if (mDirtyCount == 0) {
        return 0;
    }
    // Rows are not in tree order, so each dirty row whose ancestors are all clean starts a
    // subtree update; dirty rows below it are cleaned on the way and skipped later.
    mUpdated.clear();
    const auto n = Instance(mNodes.size());
    for (Instance i = 1; i < n && mDirtyCount != 0; ++i) {
        if (!(mState[i] & STATE_DIRTY)) {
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
            updateSubtree(i);
        }
    }
    if (transformManager) {
        pushToFilament(*transformManager, origin);
    }
    return mUpdated.size();
}

void NodeTable::pushToFilament(filament::TransformManager& tm, const double3& origin) {
    // Each root entity is a Filament transform root with only its node entity and the node's
    // renderables below it: setting it updates that small subtree at once. When a large part
    // of the tree moved, one transaction (a single pass over all of Filament's transforms)
    // is cheaper than many small updates.
    const bool bulk = mUpdated.size() * 8 > mNodes.size();
    if (bulk) {
        tm.openLocalTransformTransaction();
    }
    for (const Instance i : mUpdated) {
        const auto ti = tm.getInstance(mRootEntity[i]);
        if (ti) {
            tm.setTransform(ti, shiftedToFloat(mWorld[i], origin));
        }
    }
    if (bulk) {
        tm.commitLocalTransformTransaction();
    }
}

void NodeTable::updateSubtree(Instance top) {
    mStack.clear();
    mStack.push_back(top);
    while (!mStack.empty()) {
        const Instance i = mStack.back();
        mStack.pop_back();
        const Instance p = mParent[i];
        if (p == 0) {
            mWorld[i] = mLocal[i];
        } else {
            const mat4& parent = (mState[p] & STATE_FACING) ? mNodeWorld[p] : mWorld[p];
            mWorld[i] = parent * mLocal[i];
        }
        // Without a facing the node entity's world transform is the root's: kept only once.
        if (mState[i] & STATE_FACING) {
            mNodeWorld[i] = mWorld[i] * mFacing[i];
        }
        if (mState[i] & STATE_DIRTY) {
            mState[i] &= ~STATE_DIRTY;
            --mDirtyCount;
        }
        mUpdated.push_back(i);
        for (Instance c = mFirstChild[i]; c != 0; c = mNext[c]) {
            mStack.push_back(c);
        }
    }
}

} // namespace Tarn
