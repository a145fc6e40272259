#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn::Plan {

class Object;
class Shape;
class Label;
class GraphNode;
class GraphEdge;

/**
 * A collection of plan objects without ownership, free of duplicates: all objects in insertion
 * order and one list per kind, with a hash set of the pointers (FNV-1a over the pointer bytes,
 * open addressing with robin-hood displacement, a power-of-two bucket count).
 */
class ObjectSet {
public:
    std::vector<Object*> all;
    std::vector<Shape*> shapes;
    std::vector<Label*> labels;
    std::vector<GraphNode*> nodes;
    std::vector<GraphEdge*> edges;

    ObjectSet() = default;
    ObjectSet(const ObjectSet& other) = default;
    ObjectSet(ObjectSet&& other) noexcept;
    ObjectSet& operator=(const ObjectSet& other) = default;
    ObjectSet& operator=(ObjectSet&& other) noexcept;
    ~ObjectSet() = default;

    /// Adds the object to `all` and to the list of its kind (the first kind bit of its flags in
    /// the order shape, label, node, edge) unless it is present. An object without a kind bit, or
    /// null, is not added. Returns whether it was added.
    bool add(Object* object);
    /// Typed adds that skip the kind test.
    bool add(Shape* shape);
    bool add(Label* label);
    bool add(GraphNode* node);
    bool add(GraphEdge* edge);

    /**
     * Appends an object the set does not hold yet (its caller knows: each object of an index
     * once) to `all` and its kind's list, without the duplicate test; the hash set takes it in
     * when it is next asked (`contains`, `add`). An object without a kind bit is not added.
     */
    void append(Object* object);

    bool contains(const Object* object) const;
    size_t size() const { return all.size(); }
    bool empty() const { return all.empty(); }
    /// Empties the lists and the set, keeping their capacity.
    void clear();

private:
    struct Slot {
        const Object* key = nullptr;
        uint32_t distance = 0; // probe distance from the home bucket
    };
    /// Adds a typed object to `all` and to its kind's list unless it is null or present.
    template <typename T> bool addTo(std::vector<T*>& list, T* object);
    bool insert(const Object* key) const;
    bool find(const Object* key) const;
    void grow() const;
    /// Enters what `append` added since the last time into the hash set.
    void hashAppended() const;
    static uint64_t hash(const Object* key);

    // The hash set is filled on demand (see `append`), hence mutable.
    mutable std::vector<Slot> mSlots; // power-of-two size, empty slots have a null key
    mutable size_t mCount = 0;
    mutable size_t mHashed = 0; // the first mHashed entries of `all` are in the hash set
};

} // namespace Tarn::Plan
