#pragma once

#include <cstdint>

namespace Tarn {

class Context;

/// Engine type ids of the objects derived from Base (Base::getTypeId). Scene preparation
/// processes nodes in ascending type id.
enum EngineType : std::uint8_t {
    ENGINE_TYPE_BASE = 0,
    ENGINE_TYPE_SCREEN = 1,
    ENGINE_TYPE_NODE = 16, // Tarn::Node and every node class that keeps the node's id
    ENGINE_TYPE_MODEL = 17,
    ENGINE_TYPE_PROTOTYPE = 18,
    ENGINE_TYPE_TEXT = 19,
    ENGINE_TYPE_GIZMO = 30,
    ENGINE_TYPE_DRAWLIST = 31,
    ENGINE_TYPE_LIGHT = 32,
    ENGINE_TYPE_IBL = 33,
    ENGINE_TYPE_SKYBOX = 34,
};

/**
 * The root of every engine object (screens, nodes, skyboxes, lights, canvases ...).
 *
 * A Base registers itself in its context's object registry when it is constructed and leaves it
 * when it is destroyed, so the registry holds exactly the live engine objects. Objects are made
 * with `new` by their factory or owner and end through Context::destroy (Base::destroy), through
 * the context's destructor, or through an owner that deletes them by a base pointer.
 *
 * Construction and destruction may run on any thread (the registry has its own mutex). The flag
 * word is read and written without a lock on the main thread only.
 */
class Base {
public:
    // Flag bits of engine objects. A class may give a bit that no other class uses its own
    // meaning (screens use 0x20 as their input-reset request).
    //   FROM_RESOURCE       the Filament object was built from a resource
    //   PREPARED            prepared in this frame
    //   DESTROYED           destroyed while a walk held destruction: out of the registry,
    //                       deleted when the walk ends; walks skip it and what hangs below
    //   UPDATE_EVERY_SCENE  updated by every scene that visits the node, not only the first
    //   TRANSFORM_CHANGED   recompute the facing at the next visit
    //   ACTIVE              inactive objects and their subtrees are skipped
    //   FACING_*            face the camera about Y, about Z, or fully (at most one is set)
    //   FACING_DIRTY        the facing must be recomputed
    //   PICKABLE, TAKES_DRAG, TAKES_INPUT, NO_HOVER, NO_FOCUS: picking and interaction
    //   SHARED_RESOURCE     the held resource is shared: the object does not release it
    //   OPS_KNOWN, OWN_*    nodes: the per-frame operations the node's class overrides
    //                       (Node::getOwnOperations), learned once
    //   MODEL_REFRESH, MODEL_CONTENT: model refresh requested, model content attached
    static constexpr std::uint64_t FLAG_FROM_RESOURCE = 0x1;
    static constexpr std::uint64_t FLAG_PREPARED = 0x2;
    static constexpr std::uint64_t FLAG_DESTROYED = 0x4;
    static constexpr std::uint64_t FLAG_UPDATE_EVERY_SCENE = 0x8;
    static constexpr std::uint64_t FLAG_TRANSFORM_CHANGED = 0x20;
    static constexpr std::uint64_t FLAG_ACTIVE = 0x40;
    static constexpr std::uint64_t FLAG_FACING_Y = 0x400;
    static constexpr std::uint64_t FLAG_FACING_Z = 0x800;
    static constexpr std::uint64_t FLAG_FACING_FULL = 0x1000;
    static constexpr std::uint64_t FLAG_FACING_MASK = 0x1C00;
    static constexpr std::uint64_t FLAG_FACING_DIRTY = 0x2000;
    static constexpr std::uint64_t FLAG_PICKABLE = 0x20000;
    static constexpr std::uint64_t FLAG_TAKES_DRAG = 0x40000;
    static constexpr std::uint64_t FLAG_TAKES_INPUT = 0x80000;
    static constexpr std::uint64_t FLAG_NO_HOVER = 0x1000000000ull;
    static constexpr std::uint64_t FLAG_NO_FOCUS = 0x2000000000ull;
    static constexpr std::uint64_t FLAG_SHARED_RESOURCE = 0x1000000000000ull;
    static constexpr std::uint64_t FLAG_OPS_KNOWN = 0x10000000000000ull;
    static constexpr std::uint64_t FLAG_OWN_UPDATE = 0x20000000000000ull;
    static constexpr std::uint64_t FLAG_OWN_PREPARE = 0x40000000000000ull;
    static constexpr std::uint64_t FLAG_OWN_CONTENT = 0x80000000000000ull;
    static constexpr std::uint64_t FLAG_OWN_CONTENT_HASH = 0x100000000000000ull;
    static constexpr std::uint64_t FLAG_OWN_RESET = 0x200000000000000ull;
    static constexpr std::uint64_t FLAG_MODEL_REFRESH = 0x2000000000000000ull;
    static constexpr std::uint64_t FLAG_MODEL_CONTENT = 0x4000000000000000ull;

    /// Stores the context, sets the flags to FLAG_ACTIVE and registers the object.
    Base(Context& context, std::uint8_t typeId);

    /// Hands the object to the event manager (its handlers go at the next dispatch) and to the
    /// tween manager (its tweens stop at the next update), then unregisters it.
    virtual ~Base();

    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    /// Asks the context to delete this object (Context::destroy). A second call on the same
    /// pointer does nothing: the first one unregistered it.
    void destroy();

    Context& getContext() const noexcept { return *mContext; }
    std::uint8_t getTypeId() const noexcept { return mTypeId; }

    std::uint64_t getFlags() const noexcept { return mFlags; }
    void setFlags(std::uint64_t flags) noexcept { mFlags = flags; }
    void addFlags(std::uint64_t flags) noexcept { mFlags |= flags; }
    void clearFlags(std::uint64_t flags) noexcept { mFlags &= ~flags; }
    /// True when any bit of the mask is set.
    bool hasFlags(std::uint64_t mask) const noexcept { return (mFlags & mask) != 0; }

    bool isActive() const noexcept { return (mFlags & FLAG_ACTIVE) != 0; }
    void setActive(bool active) noexcept {
        mFlags = active ? (mFlags | FLAG_ACTIVE) : (mFlags & ~FLAG_ACTIVE);
    }

protected:
    Context* mContext; // not owned, never null
    std::uint64_t mFlags = FLAG_ACTIVE;
    std::uint8_t mTypeId;
};

} // namespace Tarn
