#pragma once

#include "Tarn/Core/DoubleBuffer.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Tarn {

class Tween;

/**
 * The tweens of an engine context, filed under the object they animate. Constructed and deleted
 * by the context; updated once per frame in the TWEEN phase.
 *
 * Registration and removal are queued: a creator takes an id (allocateId), stores it in the
 * tween and appends an add record (registerTween does both); a discarded tween's id (discard)
 * and a destroyed engine object (notifyDestroyed, from Base's destructor) go to the removals.
 * update() applies the queued additions, then the removals, then advances every tween. A
 * removed component or timeline goes back to the pool of its kind; a kind-0 tween is left to
 * its owner.
 *
 * Each target's tweens form a chain ordered by `order`, high first (equal orders keep their
 * registration order), so removing a destroyed target walks only its own chain. Ids start at 1;
 * a freed id is reused, the most recently freed first.
 *
 * Queueing (allocateId, registerTween, discard, notifyDestroyed) is safe from any thread;
 * update() runs on the main thread.
 */
class TweenManager {
public:
    /// One node of a target's chain; own id 0 marks a free node.
    struct Node {
        std::uint32_t previous;
        std::uint32_t next;
        std::uint32_t id;
        std::uint32_t order;
    };
    /// A queued registration.
    struct AddRecord {
        const void* target;
        std::uint32_t order;
        std::uint32_t id;
        Tween* tween;
    };
    /// Queued removals: node ids, then destroyed objects.
    using Removals = DoubleBuffer<std::uint32_t, const void*>;
    using DestroyedTargets = Removals;

    /// The queued registrations: writers take the write half under the mutex.
    class PendingAdditions : public Impl::SwappedSides<std::vector<AddRecord>> {
    public:
        Side& writeBuffer() noexcept { return current(); }
    };

    TweenManager();
    ~TweenManager() = default;

    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    /// A node id for a new registration.
    std::uint32_t allocateId();
    /// Allocates an id, stores it in the tween and queues the tween under the target (the
    /// address it is filed under; usually the tween's own target). Returns the id.
    std::uint32_t registerTween(Tween* tween, const void* target, std::uint32_t order = 0);
    /// Queues the removal of a registered tween by its id.
    void discard(std::uint32_t id);
    /// Queues the removal of every tween filed under a destroyed engine object. Any thread.
    void notifyDestroyed(const void* target);

    /// Applies the queued additions and removals, then advances every tween by the frame time
    /// (seconds); a finished tween with auto-release is queued for removal.
    void update(float deltaSeconds);
    /// Applies the queued additions and removals; returns the tween table (index = id).
    const std::vector<Tween*>& swapPending();

    /// The tween registered under an id, or null.
    Tween* getTween(std::uint32_t id) const noexcept {
        return id < mTweens.size() ? mTweens[id] : nullptr;
    }
    /// The first node id of a target's chain, 0 when it has none.
    std::uint32_t headOf(const void* target) const;
    /// The node of an id (the zero sentinel beyond the table).
    const Node& getNode(std::uint32_t id) const noexcept {
        return id < mNodes.size() ? mNodes[id] : mNodes[0];
    }
    /// Number of registered tweens.
    std::size_t size() const noexcept;

    PendingAdditions& getPendingAdditions() noexcept { return mAdditions; }
    Removals& getRemovals() noexcept { return mRemovals; }
    DestroyedTargets& getDestroyedTargets() noexcept { return mRemovals; }

private:
    void link(std::uint32_t id, const void* target);
    bool replaceHead(std::uint32_t oldHead, std::uint32_t newHead);
    /// Unlinks and frees one live node and gives its tween back; false when the id is not live.
    bool removeNode(std::uint32_t id);
    void removeTargets(const std::vector<const void*>& targets);

    std::mutex mNodeLock;
    std::vector<Node> mNodes;                                   // index = id; 0 is the sentinel
    tsl::robin_map<std::uint64_t, std::uint32_t> mHeadByTarget; // target -> first node
    tsl::robin_map<std::uint32_t, std::uint64_t> mTargetByHead; // first node -> target
    std::vector<std::uint32_t> mFreeIds;
    std::vector<Tween*> mTweens; // index = id; not owned (pooled or the owner's)
    PendingAdditions mAdditions;
    Removals mRemovals;
};

} // namespace Tarn
