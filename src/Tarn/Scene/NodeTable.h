#pragma once

#include "Tarn/Scene/Node.h"

#include <math/mat4.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace filament {
class TransformManager;
} // namespace filament

namespace Tarn {

/**
 * The hierarchy table of scene nodes: one row per node, addressed by a 32-bit instance index,
 * with the node, its parent, first child, next and previous sibling (instance indexes, 0 = none)
 * and its node entity (null until the node needs one). Row 0 is reserved and never used, so
 * index 0 means "no node". Rows are kept packed: removing a row moves the last row into its
 * place and fixes every link to it.
 *
 * Children lists put the newest child first. Parent and child queries read the table's columns
 * and never call Filament.
 *
 * The table also keeps every node's transforms: the local transform and the facing transform
 * (written by the scene visitor) as given, in double precision, and the world transforms
 * computed by updateWorldTransforms():
 *     world     = nodeWorld(parent) * local
 *     nodeWorld = world * facing
 * The world update streams compact poses (Pose: rotation and scale in float, translation in
 * double, one cache line) instead of the double matrices: a row costs it a quarter of the bytes
 * and keeps millimetres at any distance from the origin. The double-precision world transform
 * of a row is worked out from the double local transforms of its chain when it is first asked
 * for after an update, and kept until the row's world changes again. While some row has a
 * transform with a projective bottom row, which a pose cannot hold, the update computes the
 * double matrices of every row it touches instead.
 * Filament receives nodeWorld for each node entity that has a Filament transform component. A
 * node entity gets that component only when something is hung on it (attachTransform): a node
 * that shows nothing of its own costs Filament nothing.
 *
 * Such node entities hang below anchors: Filament transform roots of the table's own, one per
 * cube of kAnchorCell metres that holds hosting nodes. A node entity's Filament transform is
 * translate(-anchor) * nodeWorld, small enough for single precision; the anchor's is
 * translate(anchor - origin). Moving the world origin hands Filament the anchors again and
 * nothing else, and precision near the camera depends on the cell size, not on how far the
 * scene lies from the origin. A node that moves more than a cell away from its anchor changes
 * to the anchor of its new cell.
 *
 * Each node learns its row from the table (Node::mRow), so a node reaches its row without a
 * lookup. Rows do not depend on Filament's entities, whose supply is process-wide and bounded:
 * the table holds any number of nodes.
 *
 * Main thread only.
 */
class NodeTable {
public:
    using Instance = std::uint32_t;
    using mat4 = filament::math::mat4;

    /// An affine transform as the world update streams it: the translation in double, the
    /// rotation and scale (the upper-left 3 x 3, column by column) in float.
    struct alignas(64) Pose {
        double t[3];
        float r[9];
    };

    /// Side of the cubes whose hosting nodes share one anchor, in metres. Filament places a
    /// node relative to its anchor to within a ten-thousandth of this.
    static constexpr double kAnchorCell = 1024.0;
    /// Number of node entities below anchors from which moving the origin hands Filament the
    /// anchors in one transaction (a pass over all its transforms at the commit).
    static constexpr std::size_t kTransactionRows = 4096;

    /// An empty table with its reserved row 0.
    NodeTable();
    /// Destroys the anchors' Filament transforms and entities (the engine must still exist).
    ~NodeTable();

    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    /// The row of a node, or 0.
    static Instance getInstance(const Node& node) noexcept { return node.mRow; }

    /// Adds a row for the node, without an entity; the row has no parent, no children, identity
    /// transforms, and is due for the next world update.
    Instance addRow(Node* node);

    /// Removes row i (nothing for 0). Its children lose their parent; the last row moves into
    /// its place.
    void removeRow(Instance i);

    /// Gives row i its node entity (when it has none yet).
    void setEntity(Instance i, utils::Entity entity) noexcept;

    /// Number of rows, the reserved row 0 included.
    std::size_t size() const noexcept { return mNodes.size(); }

    Node* getNode(Instance i) const noexcept { return mNodes[i]; }
    /// The node column, indexed by row (valid until rows are added or removed).
    Node* const* getNodes() const noexcept { return mNodes.data(); }
    /// The first-child column, indexed by row (valid until rows are added or removed).
    const Instance* getFirstChildren() const noexcept { return mFirstChild.data(); }
    Instance getParent(Instance i) const noexcept { return mParent[i]; }
    Instance getFirstChild(Instance i) const noexcept { return mFirstChild[i]; }
    Instance getNext(Instance i) const noexcept { return mNext[i]; }
    Instance getPrev(Instance i) const noexcept { return mPrev[i]; }
    utils::Entity getEntity(Instance i) const noexcept { return mEntity[i]; }

    /// Relinks row i under row parent (0 detaches) at the head of its children. Nothing when i
    /// is 0 or the parent does not change. The caller rules out cycles (isInSubtree).
    void setParent(Instance i, Instance parent);

    std::size_t getChildCount(Instance i) const noexcept;
    /// A number that changes whenever a row joins or leaves row i's subtree (below it, at any
    /// depth).
    std::uint32_t getSubtreeRevision(Instance i) const noexcept { return mSubtree[i]; }

    /// Changes whenever removing a row moves another row to a new index.
    std::uint32_t getRowMoves() const noexcept { return mRowMoves; }

    /// True when row i is row root or one of its descendants.
    bool isInSubtree(Instance i, Instance root) const noexcept;

    const mat4& getLocalTransform(Instance i) const noexcept { return mLocal[i]; }
    void setLocalTransform(Instance i, const mat4& transform);
    const mat4& getFacingTransform(Instance i) const noexcept { return mFacing[i]; }
    void setFacingTransform(Instance i, const mat4& transform);
    /// World transform of the node (its facing left out), as of the last world update, in
    /// double precision. Asked for while the row or one of its ancestors has changed since
    /// that update, before the row's double world was worked out, it comes from the row's pose
    /// (rotation and scale rounded to float).
    const mat4& getWorldTransform(Instance i) const;
    /// World transform of the node times its facing: what Filament places the node entity
    /// with, and what the node's children hang from.
    mat4 getNodeWorldTransform(Instance i) const;
    /// The pose the last world update gave the row (its facing left out).
    const Pose& getWorldPose(Instance i) const noexcept { return mWorldPose[i]; }

    /// Gives the row's node entity a Filament transform component (when it has none) below the
    /// anchor of its cell, placed at nodeWorld as of the last world update (relative to the
    /// origin), and hands it every world update of the row from then on.
    void attachTransform(Instance i, filament::TransformManager& transformManager,
                         const filament::math::double3& origin);

    /// A number that changes whenever the row's world transforms are recomputed (by a change of
    /// its own transforms, of an ancestor's, of its parent or of the world origin).
    std::uint32_t getWorldRevision(Instance i) const noexcept {
        return mRevision[i] + mOriginMoves;
    }
    /// A number that changes at every world update that may change a world revision (one with
    /// rows to recompute or after a move of the origin): while it stays, no row's does.
    std::uint32_t getWorldUpdates() const noexcept { return mWorldUpdates; }

    /// Marks every row for the next world update.
    void markAllDirty();
    /// The world origin moved: the next world update hands Filament every anchor again,
    /// relative to the new origin, and changes every row's world revision. World transforms
    /// and the node entities' Filament transforms do not depend on the origin and are not
    /// recomputed.
    void moveOrigin() noexcept { mOriginMoved = true; }
    /// Number of rows waiting for the next world update.
    std::size_t getDirtyCount() const noexcept { return mDirtyCount; }

    /// Computes the world transforms of every changed row and its subtree, and hands each
    /// recomputed node entity that has a Filament transform to Filament, below its anchor, with
    /// the float matrix translate(-anchor) * nodeWorld. transformManager may be null (tables
    /// without an engine). Returns the number of rows recomputed.
    std::size_t updateWorldTransforms(filament::TransformManager* transformManager,
                                      const filament::math::double3& origin);

    /// Lists row i for the next resetRows() (once).
    void markForReset(Instance i) noexcept {
        if (i == 0 || i >= mState.size() || (mState[i] & STATE_RESET)) {
            return;
        }
        mState[i] |= STATE_RESET;
        mResetRows.push_back(i);
    }
    /// Lists row i for every resetRows() from now on.
    void resetEveryFrame(Instance i) noexcept;
    /// Calls Node::reset for each listed row and clears the list, but for the rows listed for
    /// every frame. A frame's reset then touches only the nodes that need it.
    void resetRows();

    /// Number of anchors in use.
    std::size_t getAnchorCount() const noexcept;
    /// The Filament entity of the row's anchor; null when the row hosts nothing or Filament had
    /// no entity left for an anchor (the node entity is then a transform root placed relative to
    /// the origin).
    utils::Entity getAnchorEntity(Instance i) const noexcept;

    struct WorldColumns;

private:
    static constexpr std::uint8_t STATE_DIRTY = 0x1;
    static constexpr std::uint8_t STATE_FACING = 0x2;    // the facing transform is not the identity
    static constexpr std::uint8_t STATE_QUEUED = 0x4;    // to be recomputed by the running update
    static constexpr std::uint8_t STATE_TRANSFORM = 0x8; // the node entity has a Filament transform
    static constexpr std::uint8_t STATE_UPDATED = 0x10;  // recomputed by the running row-order pass
    static constexpr std::uint8_t STATE_RESET = 0x20;    // listed for the next resetRows
    static constexpr std::uint8_t STATE_RESET_ALWAYS = 0x40; // listed for every resetRows
    static constexpr std::uint8_t STATE_PROJECTIVE = 0x80;   // local or facing is not affine

    /// Whether every row's parent comes before it, which lets an update run in row order.
    enum class Order : std::uint8_t { Unknown, ParentFirst, Mixed };

    /// Appends a row with no links, no entity, a clean state and identity transforms.
    void appendRow(Node* node);
    /// Calls `f` with every per-row column.
    template <typename F> void forEachColumn(F&& f) {
        f(mNodes);
        f(mParent);
        f(mFirstChild);
        f(mNext);
        f(mPrev);
        f(mEntity);
        f(mState);
        f(mRevision);
        f(mLocal);
        f(mFacing);
        f(mLocalPose);
        f(mWorldPose);
        f(mWorld);
        f(mWorldRevision);
        f(mAnchor);
        f(mSubtree);
    }
    /// Works out the double world transform of row i (and of the ancestors it needs) when it is
    /// not yet known for the row's world revision.
    void ensureWorld(Instance i) const;
    /// Counts a row's projective transforms in or out; the last one out makes every row due for
    /// the next update, which gives them their poses again.
    void setProjective(Instance i, bool projective);
    /// Row i's nodeWorld as of the last update, and its translation.
    Pose nodeWorldPose(Instance i) const;
    filament::math::double3 nodeWorldPosition(Instance i) const;
    /// Filament's matrix for row i's node entity, relative to o: translate(-o) * nodeWorld.
    filament::math::mat4f placement(Instance i, const filament::math::double3& o) const;
    void unlink(Instance i) noexcept;
    void markDirty(Instance i) noexcept;
    /// Queues the subtree of top; stops, returning false, once more than limit rows are queued.
    bool queueSubtree(Instance top, std::size_t limit);
    bool isParentFirst();
    /// Hands Filament every anchor, and the rows without one, relative to the origin.
    void moveAnchors(filament::TransformManager& transformManager,
                     const filament::math::double3& origin);
    /// Puts row i below the anchor of the cell its node world transform lies in and hands
    /// Filament its transform relative to that anchor.
    void placeInCell(Instance i, filament::TransformManager& transformManager,
                     const filament::math::double3& origin);
    /// Destroys the anchors that no row uses any longer.
    void releaseEmptyAnchors();

    struct Anchors;

    std::vector<Node*> mNodes;
    std::vector<Instance> mParent;
    std::vector<Instance> mFirstChild;
    std::vector<Instance> mNext;
    std::vector<Instance> mPrev;
    std::vector<utils::Entity> mEntity;
    std::vector<std::uint8_t> mState;
    std::vector<std::uint32_t> mRevision;
    std::vector<mat4> mLocal;
    std::vector<mat4> mFacing;
    std::vector<Pose> mLocalPose;
    std::vector<Pose> mWorldPose; // facing left out
    // Double world transforms, worked out on demand: a row's is known while its entry in
    // mWorldRevision equals its world revision.
    mutable std::vector<mat4> mWorld;
    mutable std::vector<std::uint32_t> mWorldRevision;
    mutable std::vector<Instance> mChain; // scratch of ensureWorld
    std::size_t mProjectiveCount = 0;     // rows with STATE_PROJECTIVE
    std::vector<std::uint32_t> mSubtree;  // see getSubtreeRevision
    std::uint32_t mSubtreeClock = 0;
    std::uint32_t mRowMoves = 0; // see getRowMoves
    /// Gives row i and every ancestor of it a new subtree revision.
    void touchSubtrees(Instance i) noexcept;
    std::vector<std::uint32_t> mAnchor; // anchor slot of a row with a Filament transform
    // Anchor slot positions as (x, y, z, 0); slot 0 is "no anchor" and stands at the origin.
    std::vector<filament::math::double4> mAnchorPlace;
    std::unique_ptr<Anchors> mAnchors;
    std::vector<Instance> mStrays; // rows the running update found outside their anchor's reach
    std::size_t mDirtyCount = 0;
    bool mOriginMoved = false;
    // Updates that found the origin moved: part of every row's world revision, so that a move
    // changes them all without a pass over the rows.
    std::uint32_t mOriginMoves = 0;
    std::uint32_t mWorldUpdates = 0;  // see getWorldUpdates
    std::vector<Instance> mDirtyRows; // rows marked dirty since the last update (may repeat)
    std::vector<Instance> mResetRows; // rows listed for the next resetRows (may repeat)
    std::vector<Instance> mResetting; // the list the running resetRows works through
    Order mOrder = Order::ParentFirst;
    std::vector<Instance> mUpdated; // rows queued by the last updateWorldTransforms, parents first
    std::size_t mUpdatedTransforms = 0; // how many of them have a Filament transform
    std::size_t mTransformCount = 0;    // rows whose node entity has a Filament transform
};

} // namespace Tarn
