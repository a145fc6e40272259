/*
 * Keeps the registered tweens by id and advances them once per update(). Additions, removals and
 * destroyed targets are only queued by their callers; swapPending() carries them out at the start
 * of the next update, so the tween table does not change while it is walked. Each target also has
 * a linked list of its tweens, threaded through the nodes by id, and two maps that lead from
 * target to list head and back. Id 0 stands for none throughout.
 */
#include "Tarn/Tween/TweenManager.h"

#include "Tarn/Tween/Tween.h"
#include "Tarn/Tween/TweenComponent.h"
#include "Tarn/Tween/TweenTimeline.h"

namespace Tarn {

namespace {
std::uint64_t key(const void* target) { return reinterpret_cast<std::uintptr_t>(target); }
} // namespace

// Entry 0 of both tables is a placeholder, so the first id handed out is 1.
TweenManager::TweenManager()
    : mNodes(1, Node{0, 0, 0, 0}), mHeadByTarget(16), mTargetByHead(16), mTweens(1, nullptr) {
    mHeadByTarget.max_load_factor(0.5f);
    mTargetByHead.max_load_factor(0.5f);
}

// The node's own id stays 0 until swapPending() links it, which is how removeNode() tells a
// reserved id from a live one.
std::uint32_t TweenManager::allocateId() {
    std::lock_guard<std::mutex> lock(mNodeLock);
    if (!mFreeIds.empty()) {
        const std::uint32_t id = mFreeIds.back();
        mFreeIds.pop_back();
        mNodes[id] = Node{0, 0, 0, 0};
        return id;
    }
    mNodes.push_back(Node{0, 0, 0, 0});
    return static_cast<std::uint32_t>(mNodes.size() - 1);
}

std::uint32_t TweenManager::registerTween(Tween* tween, const void* target, std::uint32_t order) {
    const std::uint32_t id = allocateId();
    tween->setId(id);
    std::lock_guard<std::mutex> lock(mAdditions.mutex());
    mAdditions.writeBuffer().push_back(AddRecord{target, order, id, tween});
    return id;
}

void TweenManager::discard(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeBuffer().first.push_back(id);
}

// The pointer serves only as a map key and is not dereferenced, so the object may already be gone
// when the queue is processed.
void TweenManager::notifyDestroyed(const void* target) {
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeBuffer().second.push_back(target);
}

std::uint32_t TweenManager::headOf(const void* target) const {
    auto found = mHeadByTarget.find(key(target));
    return found == mHeadByTarget.end() ? 0 : found->second;
}

// Tweens still queued for addition are not counted; those queued for removal still are.
std::size_t TweenManager::size() const noexcept {
    std::size_t count = 0;
    for (const Tween* tween : mTweens) count += tween != nullptr;
    return count;
}

// Keeps the list in descending order, with a newcomer behind its equals: adding order 3 to 5, 3, 1
// gives 5, 3, 3, 1. Needs the node's order set beforehand.
void TweenManager::link(std::uint32_t id, const void* target) {
    if (id == 0) return;
    Node& node = mNodes[id];
    auto found = mHeadByTarget.find(key(target));
    if (found != mHeadByTarget.end()) {
        std::uint32_t previous = 0;
        std::uint32_t walked = found->second;
        while (walked != 0 && mNodes[walked].order >= node.order) {
            previous = walked;
            walked = mNodes[walked].next;
        }
        node.previous = previous;
        node.next = walked;
        if (walked != 0) mNodes[walked].previous = id;
        if (previous != 0) {
            mNodes[previous].next = id;
            return;
        }
        // In front of the old head.
        mTargetByHead.erase(found->second);
    }
    mHeadByTarget[key(target)] = id;
    mTargetByHead[id] = key(target);
}

// Both maps must change together. Returns false when oldHead heads no list; a newHead of 0 means
// the list is now empty and drops the target's entry.
bool TweenManager::replaceHead(std::uint32_t oldHead, std::uint32_t newHead) {
    auto found = mTargetByHead.find(oldHead);
    if (found == mTargetByHead.end()) return false;
    const std::uint64_t target = found->second;
    mTargetByHead.erase(found);
    if (newHead != 0) {
        mTargetByHead[newHead] = target;
        mHeadByTarget[target] = newHead;
    } else {
        mHeadByTarget.erase(target);
    }
    return true;
}

bool TweenManager::removeNode(std::uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(mNodeLock);
        // A repeated removal stops here, because the first one zeroed the node.
        if (id == 0 || id >= mNodes.size() || mNodes[id].id == 0) return false;
        const Node node = mNodes[id];
        if (node.previous != 0) {
            mNodes[node.previous].next = node.next;
            if (node.next != 0) mNodes[node.next].previous = node.previous;
        } else {
            if (node.next != 0) mNodes[node.next].previous = 0;
            replaceHead(id, node.next);
        }
        mFreeIds.push_back(id);
        mNodes[id] = Node{0, 0, 0, 0};
    }
    // Done after mNodeLock is dropped, since releasing a component can run the destructor of a
    // callback's captured state, and that could register a tween. Tweens of other kinds are only
    // forgotten, not released.
    if (id < mTweens.size() && mTweens[id]) {
        Tween* tween = mTweens[id];
        mTweens[id] = nullptr;
        if (tween->getKind() == Tween::KIND_COMPONENT) {
            TweenComponent::release(static_cast<TweenComponent*>(tween));
        } else if (tween->getKind() == Tween::KIND_TIMELINE) {
            TweenTimeline::release(static_cast<TweenTimeline*>(tween));
        }
    }
    return true;
}

void TweenManager::removeTargets(const std::vector<const void*>& targets) {
    for (const void* target : targets) {
        std::uint32_t id = headOf(target);
        while (id != 0) {
            // Copied because removeNode() zeroes the entry that holds the way on.
            const Node node = mNodes[id];
            removeNode(id);
            id = node.next != 0 ? node.next : node.previous;
        }
    }
}

const std::vector<Tween*>& TweenManager::swapPending() {
    std::vector<AddRecord>& additions = mAdditions.swap();
    // Additions go before removals, so a tween registered and discarded between two updates is
    // linked, then released without being advanced.
    for (const AddRecord& record : additions) {
        if (record.id == 0 || record.id >= mNodes.size()) continue;
        mNodes[record.id].id = record.id;
        mNodes[record.id].order = record.order;
        link(record.id, record.target);
        if (mTweens.size() <= record.id) mTweens.resize(record.id + 1, nullptr);
        mTweens[record.id] = record.tween;
    }
    additions.clear();

    Removals::Side& removals = mRemovals.swap();
    for (std::uint32_t id : removals.first) removeNode(id);
    removals.first.clear();
    removeTargets(removals.second);
    removals.second.clear();
    return mTweens;
}

void TweenManager::update(float deltaSeconds) {
    const std::vector<Tween*>& tweens = swapPending();
    constexpr std::uint16_t kFinishedAndReleased = Tween::STATE_FINISHED | Tween::FLAG_AUTO_RELEASE;
    for (std::size_t id = 1; id < tweens.size(); ++id) {
        Tween* tween = tweens[id];
        if (!tween) continue;
        tween->advance(deltaSeconds);
        // Needs both bits: a finished tween without auto-release stays registered and can be
        // played again. The discard is only queued, so the tween goes at the start of the next
        // update, before it could advance again.
        if ((tween->getFlags() & kFinishedAndReleased) == kFinishedAndReleased) {
            discard(tween->getId());
        }
    }
}

} // namespace Tarn
