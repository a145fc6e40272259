/*
 * Keeps event handlers in two linked chains, one per subject and one per type, both sorted by
 * priority. Callers take an id and queue add and remove requests; update() applies them in one go.
 * A map leads from a subject or type to the first id of its chain, and a reverse map from that id
 * back. The node lock guards nodes, links and free ids, but the handler list and the lookups of a
 * chain's first id take no lock, so those must not overlap update().
 */
#include "Tarn/EventHandlerTable.h"

#include "Tarn/EventHandler.h"

namespace Tarn {

// Takes the bytes by shifts from the lowest up, so the result does not depend on the machine's
// byte order: 0x1234 mixes in 0x34, then 0x12.
template <typename T> std::size_t EventHandlerTable::Fnv1a<T>::operator()(T value) const noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        hash ^= (std::uint64_t(value) >> (8 * i)) & 0xffu;
        hash *= 0x100000001b3ull;
    }
    return std::size_t(hash);
}

namespace {

template <typename Map> void prepare(Map& map) {
    // At least 16 buckets, at most half full: eight entries fit before the map has to rehash.
    map.max_load_factor(0.5f);
    map.rehash(16);
}

} // namespace

// Id 0 means "none" in links and lookups, so slot 0 is filled here and the first takeId() returns
// 1.
EventHandlerTable::EventHandlerTable() {
    mNodes.emplace_back(); // node 0: never given out
    mHandlers.push_back(nullptr);
    prepare(mSubjectMap);
    prepare(mTypeMap);
    prepare(mHeadSubject);
    prepare(mHeadType);
}

EventHandlerTable::~EventHandlerTable() {
    for (EventHandler* handler : mHandlers) {
        if (handler) {
            EventHandler::release(handler);
        }
    }
    // Both sides of the queue can hold requests that no update() has applied, and their handlers
    // belong to the table already. Applied requests were cleared, so no handler is released twice.
    for (auto& list : mAdds) {
        for (const AddRequest& request : list) {
            EventHandler::release(request.handler);
        }
    }
}

// Reuses the id freed last, else appends a node. The node's own id stays 0 until update() links
// it, and link() relies on the zeroed links.
std::uint32_t EventHandlerTable::takeId() {
    std::lock_guard<std::mutex> lock(mNodeLock);
    if (!mFreeIds.empty()) {
        const std::uint32_t id = mFreeIds.back();
        mFreeIds.pop_back();
        mNodes[id] = Node{};
        return id;
    }
    mNodes.emplace_back();
    return std::uint32_t(mNodes.size() - 1);
}

void EventHandlerTable::requestAdd(const AddRequest& request) {
    std::lock_guard<std::mutex> lock(mAddLock);
    mAdds[mAddWriting].push_back(request);
}

void EventHandlerTable::requestRemoveId(std::uint32_t id) {
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().first.push_back(id);
}

// Only the subject is queued: update() walks its chain when it applies the request, so handlers
// added in that same update() go too.
void EventHandlerTable::requestRemoveSubject(const void* subject) {
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().second.push_back(subject);
}

void EventHandlerTable::requestRemoveType(std::uint16_t type) {
    std::lock_guard<std::mutex> lock(mRemovals.mutex());
    mRemovals.writeSide().third.push_back(type);
}

// Adds go before removals, so a handler added and removed between two updates is linked and then
// released instead of staying.
void EventHandlerTable::update() {
    std::vector<AddRequest>* adds;
    {
        // Flipping the side under the lock sends later requests to the other vector, so the loop
        // below can read this one without holding the lock.
        std::lock_guard<std::mutex> lock(mAddLock);
        adds = &mAdds[mAddWriting];
        mAddWriting ^= 1;
    }
    for (const AddRequest& request : *adds) {
        {
            std::lock_guard<std::mutex> lock(mNodeLock);
            Node& node = mNodes[request.id];
            node.id = request.id;
            node.priority = request.priority;
            link(request.id, request.subject, request.type);
        }
        // Ids may arrive out of order. With 3 slots and id 5 the list grows to 6, and slots 3 and
        // 4 stay null until their own requests come.
        if (mHandlers.size() <= request.id) {
            mHandlers.resize(request.id + 1, nullptr);
        }
        mHandlers[request.id] = request.handler;
        ++mLinkedCount;
    }
    adds->clear();

    RemovalRequests::Side& removals = mRemovals.swap();
    for (std::uint32_t id : removals.first) {
        removeNode(id);
    }
    for (const void* subject : removals.second) {
        // Removing the first node makes its successor the first, so asking again walks the whole
        // chain until 0 says that it is empty.
        for (std::uint32_t id = firstOfSubject(subject); id != 0; id = firstOfSubject(subject)) {
            removeNode(id);
        }
    }
    for (std::uint16_t type : removals.third) {
        for (std::uint32_t id = firstOfType(type); id != 0; id = firstOfType(type)) {
            removeNode(id);
        }
    }
    removals.first.clear();
    removals.second.clear();
    removals.third.clear();
}

// Both chains follow the same steps; the node lock is held.
void EventHandlerTable::link(std::uint32_t id, void* subject, std::uint16_t type) {
    Node& node = mNodes[id];
    const std::int32_t priority = node.priority;

    auto bySubject = mSubjectMap.find(subject);
    if (bySubject == mSubjectMap.end()) {
        mSubjectMap.emplace(subject, id);
        mHeadSubject[id] = subject;
    } else {
        const std::uint32_t first = bySubject->second;
        std::uint32_t before = 0;
        std::uint32_t after = first;
        // Passing equal priorities keeps handlers of one priority in the order they were added: a
        // new 5 in the chain 10, 5, 1 lands between 5 and 1.
        while (after != 0 && mNodes[after].priority >= priority) {
            before = after;
            after = mNodes[after].nextSubject;
        }
        node.prevSubject = before;
        node.nextSubject = after;
        if (before != 0) mNodes[before].nextSubject = id;
        if (after != 0) mNodes[after].prevSubject = id;
        // The new node goes in front, so the map must lead to it and the reverse entry must move
        // from the old first id; removeNode() finds the subject through that entry.
        if (before == 0) {
            bySubject->second = id;
            mHeadSubject.erase(first);
            mHeadSubject[id] = subject;
        }
    }

    auto byType = mTypeMap.find(type);
    if (byType == mTypeMap.end()) {
        mTypeMap.emplace(type, id);
        mHeadType[id] = type;
    } else {
        // The type chain is independent of the subject chain: the same node can be first in one
        // and last in the other.
        const std::uint32_t first = byType->second;
        std::uint32_t before = 0;
        std::uint32_t after = first;
        while (after != 0 && mNodes[after].priority >= priority) {
            before = after;
            after = mNodes[after].nextType;
        }
        node.prevType = before;
        node.nextType = after;
        if (before != 0) mNodes[before].nextType = id;
        if (after != 0) mNodes[after].prevType = id;
        if (before == 0) {
            byType->second = id;
            mHeadType.erase(first);
            mHeadType[id] = type;
        }
    }
}

void EventHandlerTable::removeNode(std::uint32_t id) {
    {
        std::lock_guard<std::mutex> lock(mNodeLock);
        if (id == 0 || id >= mNodes.size() || mNodes[id].id == 0) {
            return; // out of range, or already free (a one-shot id may be requested twice)
        }
        Node& node = mNodes[id];

        if (node.prevSubject != 0) mNodes[node.prevSubject].nextSubject = node.nextSubject;
        if (node.nextSubject != 0) mNodes[node.nextSubject].prevSubject = node.prevSubject;
        // Only a chain's first id has a reverse entry. Its successor inherits both map entries;
        // without a successor the subject leaves both maps, so firstOfSubject() answers 0.
        if (node.prevSubject == 0) {
            auto head = mHeadSubject.find(id);
            if (head != mHeadSubject.end()) {
                const void* subject = head->second;
                mHeadSubject.erase(head);
                if (node.nextSubject != 0) {
                    mSubjectMap[subject] = node.nextSubject;
                    mHeadSubject[node.nextSubject] = subject;
                } else {
                    mSubjectMap.erase(subject);
                }
            }
        }

        if (node.prevType != 0) mNodes[node.prevType].nextType = node.nextType;
        if (node.nextType != 0) mNodes[node.nextType].prevType = node.prevType;
        if (node.prevType == 0) {
            auto head = mHeadType.find(id);
            if (head != mHeadType.end()) {
                const std::uint16_t type = head->second;
                mHeadType.erase(head);
                if (node.nextType != 0) {
                    mTypeMap[type] = node.nextType;
                    mHeadType[node.nextType] = type;
                } else {
                    mTypeMap.erase(type);
                }
            }
        }

        // Comes last because the links are read above. The zeroed id is what makes a second
        // removal of the same id return early.
        node = Node{};
        mFreeIds.push_back(id);
    }
    // Runs after the node lock is dropped, since std::mutex is not recursive and a release may run
    // other code. The id can already be taken again, but only a later update() fills this slot.
    if (id < mHandlers.size() && mHandlers[id]) {
        EventHandler::release(mHandlers[id]);
        mHandlers[id] = nullptr;
        --mLinkedCount;
    }
}

std::uint32_t EventHandlerTable::firstOfType(std::uint16_t type) const {
    auto it = mTypeMap.find(type);
    return it != mTypeMap.end() ? it->second : 0;
}

std::uint32_t EventHandlerTable::firstOfSubject(const void* subject) const {
    auto it = mSubjectMap.find(subject);
    return it != mSubjectMap.end() ? it->second : 0;
}

// Gives 0 at the chain's end, for an id out of range, and for a node that was freed, because
// removal resets its links.
std::uint32_t EventHandlerTable::nextOfType(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id].nextType : 0;
}

std::uint32_t EventHandlerTable::nextOfSubject(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id].nextSubject : 0;
}

// Returns a copy, so the caller holds no reference into the nodes once the lock is gone. An
// unknown id gives a node whose id is 0.
EventHandlerTable::Node EventHandlerTable::getNode(std::uint32_t id) const {
    std::lock_guard<std::mutex> lock(mNodeLock);
    return id < mNodes.size() ? mNodes[id] : Node{};
}

// Null also for an id that was taken but whose add update() has not applied yet. The table still
// owns the handler and releases it on removal.
EventHandler* EventHandlerTable::getHandler(std::uint32_t id) const {
    return id < mHandlers.size() ? mHandlers[id] : nullptr;
}

// The operator is defined in this source file, so these instantiations provide it to code that
// sees only the header.
template struct EventHandlerTable::Fnv1a<std::uint16_t>;
template struct EventHandlerTable::Fnv1a<std::uint32_t>;

} // namespace Tarn
