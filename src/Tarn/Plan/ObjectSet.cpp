/*
 * Keeps the insertion-order list, the per-kind lists and a pointer hash set in step. add tests for
 * duplicates at once, while append only extends the lists and leaves hashing to the next add or
 * contains. mHashed marks how far along `all` that catching up has come. Because it can happen
 * inside the const contains, even lookups may write to the table and must not overlap on one set.
 * Code that changes the public lists directly bypasses this bookkeeping.
 */
#include "Tarn/Plan/ObjectSet.h"

#include "Tarn/Plan/GraphEdge.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Shape.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Tarn::Plan {

ObjectSet::ObjectSet(ObjectSet&& other) noexcept
    : all(std::move(other.all)), shapes(std::move(other.shapes)), labels(std::move(other.labels)),
      nodes(std::move(other.nodes)), edges(std::move(other.edges)), mSlots(std::move(other.mSlots)),
      mCount(std::exchange(other.mCount, 0)), mHashed(std::exchange(other.mHashed, 0)) {
    // Leaves the source as an empty set that can be filled again, rather than with vectors in an
    // unspecified state.
    other.clear();
}

ObjectSet& ObjectSet::operator=(ObjectSet&& other) noexcept {
    // Without this test, a move onto itself would end in clear and lose the contents.
    if (this != &other) {
        all = std::move(other.all);
        shapes = std::move(other.shapes);
        labels = std::move(other.labels);
        nodes = std::move(other.nodes);
        edges = std::move(other.edges);
        mSlots = std::move(other.mSlots);
        mCount = std::exchange(other.mCount, 0);
        mHashed = std::exchange(other.mHashed, 0);
        other.clear();
    }
    return *this;
}

bool ObjectSet::add(Object* object) {
    if (!object) {
        return false;
    }
    // The first kind bit picks the list; the downcast keeps a list from ever holding an object
    // of another class when the bits were tampered with.
    if (object->flags & Object::KindShape) {
        // A downcast that yields null is turned away in addTo.
        return add(object->asShape());
    }
    if (object->flags & Object::KindLabel) {
        return add(object->asLabel());
    }
    if (object->flags & Object::KindGraphNode) {
        return add(object->asGraphNode());
    }
    if (object->flags & Object::KindGraphEdge) {
        return add(object->asGraphEdge());
    }
    return false;
}

template <typename T> bool ObjectSet::addTo(std::vector<T*>& list, T* object) {
    // Earlier appended objects must be hashed first: otherwise a duplicate of one would go
    // unnoticed, and setting mHashed to the full size below would skip them for good.
    hashAppended();
    if (!object || !insert(object)) {
        return false;
    }
    all.push_back(object);
    list.push_back(object);
    mHashed = all.size();
    return true;
}

void ObjectSet::append(Object* object) {
    if (!object) return;
    if (object->flags & Object::KindShape) {
        if (Shape* shape = object->asShape()) shapes.push_back(shape);
    } else if (object->flags & Object::KindLabel) {
        if (Label* label = object->asLabel()) labels.push_back(label);
    } else if (object->flags & Object::KindGraphNode) {
        if (GraphNode* node = object->asGraphNode()) nodes.push_back(node);
    } else if (object->flags & Object::KindGraphEdge) {
        if (GraphEdge* edge = object->asGraphEdge()) edges.push_back(edge);
    } else {
        return;
    }
    all.push_back(object);
}

void ObjectSet::hashAppended() const {
    for (; mHashed < all.size(); ++mHashed) insert(all[mHashed]);
}

bool ObjectSet::add(Shape* shape) { return addTo(shapes, shape); }

bool ObjectSet::add(Label* label) { return addTo(labels, label); }

bool ObjectSet::add(GraphNode* node) { return addTo(nodes, node); }

bool ObjectSet::add(GraphEdge* edge) { return addTo(edges, edge); }

void ObjectSet::clear() {
    all.clear();
    shapes.clear();
    labels.clear();
    nodes.clear();
    edges.clear();
    // With no keys stored the slots are already empty, so repeated clears cost no pass over the
    // table.
    if (mCount > 0) std::fill(mSlots.begin(), mSlots.end(), Slot{});
    mCount = 0;
    mHashed = 0;
}

// Hashes the address, not the object's contents, so changing an object does not displace its
// entry.
uint64_t ObjectSet::hash(const Object* key) {
    unsigned char bytes[sizeof(key)];
    std::memcpy(bytes, &key, sizeof(key));
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

bool ObjectSet::contains(const Object* object) const {
    hashAppended();
    return find(object);
}

bool ObjectSet::find(const Object* object) const {
    if (!object || mSlots.empty()) {
        return false;
    }
    // The size is a power of two, so the mask acts as a remainder: with 16 slots, hash 35 starts
    // at slot 3.
    const size_t mask = mSlots.size() - 1;
    size_t i = size_t(hash(object)) & mask;
    // Ends without a step limit because insert keeps at least half of the slots empty.
    for (uint32_t distance = 0;; ++distance, i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        // Robin-hood order: once the probe is farther than the resident, the key is absent.
        if (!slot.key || slot.distance < distance) {
            return false;
        }
        if (slot.key == object) {
            return true;
        }
    }
}

bool ObjectSet::insert(const Object* key) const {
    if (find(key)) {
        return false;
    }
    // Keeps the table at most half full: 16 slots take 8 keys, and the ninth doubles them to 32.
    // The first insert also comes here, as the table starts with no slots.
    if (2 * (mCount + 1) > mSlots.size()) {
        grow();
    }
    const size_t mask = mSlots.size() - 1;
    Slot incoming{key, 0};
    for (size_t i = size_t(hash(key)) & mask;; i = (i + 1) & mask, ++incoming.distance) {
        Slot& slot = mSlots[i];
        if (!slot.key) {
            slot = incoming;
            ++mCount;
            return true;
        }
        // The key farther from its home takes the slot, and the displaced one moves on. An
        // incoming key at distance 2 ousts a resident at 1, which is tried next at distance 2.
        // find relies on this order to stop early.
        if (slot.distance < incoming.distance) {
            std::swap(slot, incoming);
        }
    }
}

void ObjectSet::grow() const {
    std::vector<Slot> old = std::move(mSlots);
    mSlots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    // insert counts the keys again and works out their distances under the new mask. It cannot
    // grow again here, since the old keys fill at most a quarter of the new table.
    mCount = 0;
    for (const Slot& slot : old) {
        if (slot.key) {
            insert(slot.key);
        }
    }
}

} // namespace Tarn::Plan
