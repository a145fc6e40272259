#pragma once

#include <tsl/robin_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The route search graph: a directed, weighted graph whose vertices are keyed by the caller's
// vertex objects (route nodes). Every vertex owns one record with its outgoing edges; at most one
// edge exists per ordered pair of vertices, and the first one added wins.

/// One outgoing edge, stored by value in its start vertex's record.
template <class Key> struct RouteEdge {
    Key target{};        ///< end vertex; an edge without target is never followed
    float length = 0.0f; ///< geometric length; may be negative, only |length × weight| counts
    float weight = 1.0f; ///< cost factor
    std::int32_t linkType = 0; ///< transit kind (connection filters read it)
};

/// The outgoing edges of one vertex, ordered by target identity (address order).
template <class Key> class RouteEdgeMap {
public:
    using Edge = RouteEdge<Key>;

    const Edge* find(Key target) const {
        auto it = lowerBound(target);
        return it != mEdges.end() && it->target == target ? &*it : nullptr;
    }
    /// Adds the edge unless one to the same target exists; true when added.
    bool insert(const Edge& edge) {
        auto it = lowerBound(edge.target);
        if (it != mEdges.end() && it->target == edge.target) return false;
        mEdges.insert(it, edge);
        return true;
    }
    bool erase(Key target) {
        auto it = lowerBound(target);
        if (it == mEdges.end() || it->target != target) return false;
        mEdges.erase(it);
        return true;
    }
    std::size_t size() const { return mEdges.size(); }
    bool empty() const { return mEdges.empty(); }
    auto begin() const { return mEdges.begin(); }
    auto end() const { return mEdges.end(); }

private:
    typename std::vector<Edge>::const_iterator lowerBound(Key target) const {
        return std::lower_bound(mEdges.begin(), mEdges.end(), target,
                                [](const Edge& e, Key k) { return std::less<Key>()(e.target, k); });
    }
    typename std::vector<Edge>::iterator lowerBound(Key target) {
        return std::lower_bound(mEdges.begin(), mEdges.end(), target,
                                [](const Edge& e, Key k) { return std::less<Key>()(e.target, k); });
    }
    std::vector<Edge> mEdges; // sorted by target
};

/// One vertex record.
template <class Key> struct RouteNode {
    RouteNode() = default;
    RouteNode(Key k, float w) : key(k), weight(w) {}
    Key key{};
    float weight = 0.0f; ///< cost added each time a path leaves this vertex
    RouteEdgeMap<Key> edges;
};

/// Vertex key → dense slot of one graph. Shared with the search results of that graph, which
/// store their entries by slot. Slots are never reused, so a result never mistakes a later vertex
/// for an earlier one.
template <class Key> struct RouteIndex {
    static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t find(Key key) const {
        auto it = slots.find(key);
        return it == slots.end() ? npos : it->second;
    }
    tsl::robin_map<Key, std::uint32_t> slots;
    std::uint32_t slotCount = 0;
};

/// A read-only compressed copy of the graph for searching. Vertices are numbered in identity
/// (address) order; the edges of vertex i are [offsets[i], offsets[i + 1]), and costs hold
/// |length × weight| + the start vertex's weight.
template <class Key> struct RouteCompact {
    static constexpr std::uint32_t npos = RouteIndex<Key>::npos;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> targets;
    std::vector<float> costs;
    std::vector<const RouteEdge<Key>*> edges;
    std::vector<Key> keys;             // per vertex
    std::vector<std::uint32_t> slots;  // per vertex: its slot in the graph's index
    std::vector<std::uint32_t> ofSlot; // per slot: the vertex, or npos
};

/// The answer of a single-source search: vertex → {distance, previous}. The source is its own
/// previous; unreached vertices have no entry. Entries are stored per vertex of the compact copy
/// the search ran on, which the result keeps alive.
template <class Key> class SearchResult {
public:
    struct Entry {
        float distance = 0.0f;
        Key previous{};
    };
    static constexpr std::uint32_t none = RouteIndex<Key>::npos;

    SearchResult() = default;

    std::optional<Entry> find(Key v) const {
        for (const auto& [k, e] : mExtra) {
            if (k == v) return e;
        }
        const std::uint32_t i = vertexOf(v);
        if (i == none || mPrevious[i] == none) return std::nullopt;
        return Entry{mDistance[i], mCompact->keys[mPrevious[i]]};
    }
    bool contains(Key v) const { return find(v).has_value(); }
    /// Distance of v, or the largest float when v has no entry.
    float distanceOf(Key v) const {
        const auto e = find(v);
        return e ? e->distance : std::numeric_limits<float>::max();
    }
    /// Sets the entry of v.
    void set(Key v, const Entry& entry) {
        for (auto& [k, e] : mExtra) {
            if (k == v) {
                e = entry;
                return;
            }
        }
        if (!contains(v)) ++mCount;
        mExtra.emplace_back(v, entry);
    }
    /// Number of vertices with an entry.
    std::size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    /// Calls f(vertex, entry) for every entry.
    template <class F> void forEach(F&& f) const {
        if (mCompact) {
            for (std::uint32_t i = 0; i < mPrevious.size(); ++i) {
                const Key k = mCompact->keys[i];
                if (mPrevious[i] == none || !shadowed(k) || vertexOf(k) != i) continue;
                f(k, Entry{mDistance[i], mCompact->keys[mPrevious[i]]});
            }
        }
        for (const auto& [k, e] : mExtra) f(k, e);
    }

private:
    template <class K> friend class Dijkstra;
    bool shadowed(Key k) const {
        for (const auto& [key, e] : mExtra) {
            if (key == k) return false;
        }
        return true;
    }
    std::uint32_t vertexOf(Key v) const {
        if (!mIndex || !mCompact) return none;
        const std::uint32_t slot = mIndex->find(v);
        return slot < mCompact->ofSlot.size() ? mCompact->ofSlot[slot] : none;
    }
    std::shared_ptr<const RouteIndex<Key>> mIndex;
    std::shared_ptr<const RouteCompact<Key>> mCompact;
    std::vector<float> mDistance;              // per compact vertex
    std::vector<std::uint32_t> mPrevious;      // per compact vertex; none = no entry
    std::vector<std::pair<Key, Entry>> mExtra; // vertices outside the graph (a foreign source)
    std::size_t mCount = 0;
};

/// One element of a built path: the vertex and the length of the edge joining it to the step
/// before (0 for the first).
template <class Key> struct PathStep {
    Key node{};
    float length = 0.0f;
};

/// The graph. Searches run on a compact copy made on first use after a change (so reading a
/// graph is not safe from two threads at once; the route code runs on the main thread only).
template <class Key> class Route {
public:
    using Node = RouteNode<Key>;
    using Edge = RouteEdge<Key>;
    using NodeMap = std::map<Key, std::unique_ptr<Node>>;

    using Compact = RouteCompact<Key>;

    Route() : mIndex(std::make_shared<RouteIndex<Key>>()) {}
    Route(const Route&) = delete;
    Route& operator=(const Route&) = delete;

    std::int64_t nodeCount() const { return std::int64_t(mNodes.size()); }
    std::int64_t edgeCount() const { return mEdgeCount; }
    const Node* findNode(Key v) const {
        auto it = mNodes.find(v);
        return it == mNodes.end() ? nullptr : it->second.get();
    }
    const Node* getNode(Key v) const { return findNode(v); }
    const NodeMap& nodeMap() const { return mNodes; }

    /// Adds a vertex with its weight; a present vertex keeps its record (first wins).
    void addNode(Key v, float weight) {
        if (mNodes.count(v)) return;
        insertRecord(v, std::make_unique<Node>(v, weight));
    }
    /// Adds a vertex with the given record, which the graph then owns; nothing when present.
    void addNode(Key v, std::unique_ptr<Node> record) {
        if (!record || mNodes.count(v)) return;
        record->key = v;
        insertRecord(v, std::move(record));
    }

    /// Adds from → to (and to → from when bothWays) unless the pair already has an edge. Both
    /// vertices must be in the graph; an edge naming a missing vertex is not added.
    void addEdge(Key from, Key to, const Edge& e, bool bothWays) {
        addEdge(from, to, e.length, e.weight, bothWays, e.linkType);
    }
    void addEdge(Key from, Key to, float length, float weight, bool bothWays,
                 std::int32_t linkType) {
        insertEdge(from, to, length, weight, linkType);
        if (bothWays) insertEdge(to, from, length, weight, linkType);
    }
    /// True when from has an edge to `to`.
    bool hasEdge(Key from, Key to) const {
        const Node* n = findNode(from);
        return n && n->edges.find(to);
    }

    /// Removes the edge from → to; false when there is none.
    bool removeEdge(Key from, Key to) {
        auto it = mNodes.find(from);
        if (it == mNodes.end() || !it->second->edges.erase(to)) return false;
        --mEdgeCount;
        mCompact.reset();
        return true;
    }
    /// Removes a vertex with its edges and every edge into it; false when absent.
    bool removeNode(Key v) {
        auto it = mNodes.find(v);
        if (it == mNodes.end()) return false;
        mEdgeCount -= std::int64_t(it->second->edges.size());
        mNodes.erase(it);
        for (auto& [key, node] : mNodes) {
            if (node->edges.erase(v)) --mEdgeCount;
        }
        mIndex->slots.erase(v); // the slot stays unused
        mCompact.reset();
        return true;
    }

    /// Turns a search result into the vertex sequence of one path (see the class comment of
    /// PathStep). reversed false: `result` comes from a search from start; true: from end.
    std::vector<PathStep<Key>> buildPath(Key start, Key end, const SearchResult<Key>& result,
                                         bool reversed) const {
        std::vector<PathStep<Key>> path;
        if (start == end) {
            path.push_back({start, 0.0f});
            path.push_back({end, 0.0f});
            return path;
        }
        auto previousOf = [&](Key v) {
            const auto e = result.find(v);
            return e ? e->previous : Key{};
        };
        auto lengthOf = [&](Key v, Key p) {
            const Node* n = findNode(v);
            const Edge* e = n ? n->edges.find(p) : nullptr;
            return e ? e->length : 0.0f;
        };
        // Steps from `from` along `previous` up to (not including) `to`. A walk longer than the
        // graph has vertices would be a cycle in `previous`.
        const std::size_t limit = mNodes.size() + 2;
        auto walk = [&](Key from, Key to) {
            std::vector<PathStep<Key>> steps;
            for (Key v = from; v != to && steps.size() <= limit;) {
                const Key p = previousOf(v);
                steps.push_back({v, lengthOf(v, p)});
                if (p == Key{}) break;
                v = p;
            }
            return steps;
        };
        if (!reversed) {
            const auto back = walk(end, start);
            path.push_back({start, 0.0f});
            path.insert(path.end(), back.rbegin(), back.rend());
        } else {
            path = walk(start, end);
            path.push_back({end, 0.0f});
        }
        return path;
    }

    /// The slot table shared with the search results of this graph.
    const std::shared_ptr<const RouteIndex<Key>> index() const { return mIndex; }

    /// The compressed copy for searching, made on first use after a change.
    std::shared_ptr<const Compact> compact() const {
        if (!mCompact) mCompact = buildCompact();
        return mCompact;
    }

private:
    void insertRecord(Key v, std::unique_ptr<Node> record) {
        mNodes.emplace(v, std::move(record));
        mIndex->slots.emplace(v, mIndex->slotCount++);
        mCompact.reset();
    }
    void insertEdge(Key from, Key to, float length, float weight, std::int32_t linkType) {
        auto it = mNodes.find(from);
        if (it == mNodes.end() || !mNodes.count(to)) return;
        if (it->second->edges.insert(Edge{to, length, weight, linkType})) {
            ++mEdgeCount;
            mCompact.reset();
        }
    }
    std::shared_ptr<Compact> buildCompact() const {
        auto c = std::make_shared<Compact>();
        const std::size_t n = mNodes.size();
        c->keys.reserve(n);
        c->slots.reserve(n);
        c->ofSlot.assign(mIndex->slotCount, Compact::npos);
        for (const auto& [key, node] : mNodes) {
            const std::uint32_t slot = mIndex->find(key);
            c->ofSlot[slot] = std::uint32_t(c->keys.size());
            c->keys.push_back(key);
            c->slots.push_back(slot);
        }
        c->offsets.resize(n + 1);
        c->targets.reserve(std::size_t(mEdgeCount));
        c->costs.reserve(std::size_t(mEdgeCount));
        c->edges.reserve(std::size_t(mEdgeCount));
        std::size_t i = 0;
        for (const auto& [key, node] : mNodes) {
            c->offsets[i++] = std::uint32_t(c->targets.size());
            for (const Edge& e : node->edges) {
                const std::uint32_t slot =
                        e.target == Key{} ? Compact::npos : mIndex->find(e.target);
                if (slot == Compact::npos) continue;
                c->targets.push_back(c->ofSlot[slot]);
                c->costs.push_back(std::fabs(e.length * e.weight) + node->weight);
                c->edges.push_back(&e);
            }
        }
        c->offsets[n] = std::uint32_t(c->targets.size());
        return c;
    }

    NodeMap mNodes;
    std::int64_t mEdgeCount = 0;
    std::shared_ptr<RouteIndex<Key>> mIndex;
    mutable std::shared_ptr<const Compact> mCompact; // results keep older copies alive
};
