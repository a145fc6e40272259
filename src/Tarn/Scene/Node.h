#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Pick/Pickable.h"

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace Tarn {

class Context;
struct SceneGraphVisitor;
struct SceneVisitor;

/// A node's bounds projected to the screen: the rectangle in normalised device coordinates and
/// the smallest depth of the eight corners.
struct ProjectedRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
};

/**
 * The scene node: a place in the scene tree (engine type 16).
 *
 * A node may have one Filament entity, the node entity (this object's utils::Entity base): its
 * renderables and Filament children hang there, after attachTransform() gave it a Filament
 * transform component. The entity is made on first need (attachTransform, setName,
 * acquireEntity); until then it is null. A node that hangs nothing there has neither and costs
 * Filament nothing, so a scene may hold more nodes than Filament has entities. Parent and child
 * links, the local transform and
 * the facing transform the scene visitor writes live in the context's node table, which computes
 * the world transforms in double precision. Filament places each node entity at the node's
 * world transform times its facing, relative to the context's world origin, through an anchor
 * of the node table near the node (see NodeTable), so no Filament transform chain runs from
 * node to node.
 *
 * setTransform writes the local transform; the world transforms follow at the next
 * Context::commitTransforms (every Scene::update runs it).
 *
 * Children are not destroyed with their parent: they become parentless.
 * Main thread only.
 */
class Node : public utils::Entity, public Base, public Pickable {
public:
    using mat4 = filament::math::mat4;
    using mat4f = filament::math::mat4f;

    explicit Node(Context& context);
    ~Node() override;

    /// Nodes, of every class, live in the node pool (see NodePool): packed in the order they
    /// were made, so that the frame's passes over a tree read memory front to back.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory, std::align_val_t alignment) noexcept;

    // --- virtual operations ------------------------------------------------------------------

    /// The Filament entities the node contributes to the scene; base: none.
    virtual const utils::Entity* getContent() const;
    virtual std::size_t getContentCount() const;
    /// Drops the node's own content; base: nothing.
    virtual void clear();
    /// Called once per frame at SCENE_GRAPH (Context::resetNodes) for every node prepared since
    /// (markPrepared), and for every node of a class that asked for it at every frame
    /// (resetEveryFrame: classes whose reset does more than the base's); base: clears
    /// FLAG_PREPARED.
    virtual void reset();
    /// Called for each visit by a scene visitor; base: nothing.
    virtual void update(float deltaSeconds, SceneVisitor& visitor);
    /// Called once per frame after the traversals when not yet prepared; base: nothing.
    virtual void prepare();
    /// Sets FLAG_PREPARED, which the next frame's reset clears.
    void markPrepared();
    /// The node's flags with FLAG_OPS_KNOWN and, for each per-frame operation its class
    /// overrides, its FLAG_OWN_* bit (update, prepare, getContent or getContentCount,
    /// getContentHash, reset): the scene's passes skip the calls that would only run the base's
    /// operation. Learned at the first call, from the object as constructed then; a compiler
    /// that cannot tell reports every operation as overridden.
    std::uint64_t getOwnOperations() noexcept {
        return (mFlags & FLAG_OPS_KNOWN) ? mFlags : learnOwnOperations();
    }
    /// CRC-32 of the content array's bytes continued from the seed (the seed without content).
    virtual std::uint32_t getContentHash(std::uint32_t seed) const;
    /// The node's bounds in its own space; base: all zero (empty).
    virtual Box getLocalBounds() const;
    /// A matrix that maps the cube [-1, 1]^3 onto the bounds under the transform; all zero but
    /// the last diagonal entry when the bounds are empty.
    virtual mat4 getOrientedVolume(const mat4& transform) const;
    /// The eight corners of the volume (the oriented volume under the world transform when
    /// null) through the view-projection: rectangle and smallest depth; all zero for a volume
    /// without axes.
    virtual ProjectedRect getWorldBounds(const mat4& viewProjection, const mat4* volume) const;

    // --- hierarchy ---------------------------------------------------------------------------

    /// Relinks the node under the parent (null detaches). A parent that is the node itself or
    /// lies in its subtree is refused with a log line (it would cut the subtree off the tree).
    void setParent(Node* parent);
    Node* getParent() const;
    std::size_t getChildCount() const;
    bool hasChildren() const;
    /// Changes whenever a node joins or leaves the node's subtree, at any depth.
    std::uint32_t getSubtreeRevision() const;
    /// Fills children with up to count children, newest first; the rest of the array is null.
    void getChildren(Node** children, std::size_t count) const;

    /// Walks the subtree depth first, siblings in attachment order (see SceneGraphVisitor).
    void accept(SceneGraphVisitor& visitor);

    // --- transforms --------------------------------------------------------------------------

    mat4 getTransform() const;
    mat4f getTransformF() const;
    void setTransform(const mat4& transform);
    void setTransformF(const mat4f& transform);
    /// The world transform of the node (its facing left out) as of the last
    /// Context::commitTransforms.
    mat4 getWorldTransform() const;
    /// Changes whenever a commit recomputes the node's world transform (see NodeTable).
    std::uint32_t getWorldRevision() const;
    mat4f getWorldTransformF() const;

    /// Gives the node entity its Filament transform component, for renderables or Filament
    /// children hung on the node entity: placed at the node's world transform times its facing,
    /// relative to the world origin, as of the last commit, and following the node from then on.
    /// Classes that hang content there call it before they do; later calls do nothing.
    void attachTransform();

    /// Makes the node entity when the node has none yet. False, with a log line, when Filament's
    /// entity supply (process-wide and bounded) is used up: the node then shows nothing of its
    /// own but keeps its place in the tree.
    bool acquireEntity();

    /// The extra transform of the node entity (the facing); it applies to the node's
    /// renderables and children. The scene visitor writes it.
    mat4 getFacingTransform() const;
    void setFacingTransform(const mat4& transform);

    /// 0 none, 1 about Y, 2 about Z, 3 full; always marks the facing for recomputation.
    void setBillboardMode(std::uint8_t mode);

    // --- names and masks ---------------------------------------------------------------------

    /// The name of the node entity, or null when none was set.
    const char* getName() const;
    void setName(const char* name);

    /// Bits 0-15 screens, 16-23 members of a screen group, 24-31 layers.
    std::uint32_t getVisibilityMask() const noexcept { return mVisibilityMask; }
    void setVisibilityMask(std::uint32_t mask) noexcept { mVisibilityMask = mask; }

    /// The node entity; null until the node needed one.
    utils::Entity getEntity() const noexcept { return *this; }

protected:
    /// For derived node classes with an engine type of their own.
    Node(Context& context, std::uint8_t typeId);

    /// Has reset() called at every frame, prepared or not: for classes that override it.
    void resetEveryFrame();

    std::uint32_t mVisibilityMask = 0xFFFFFFFFu;

private:
    friend class NodeTable;
    std::uint64_t learnOwnOperations() noexcept;

    std::uint32_t mRow = 0; // the node's row in the node table (kept by the table), 0 without one
};

} // namespace Tarn
