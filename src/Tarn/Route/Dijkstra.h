#pragma once

#include "Tarn/Route/Route.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <map>
#include <utility>
#include <vector>

/// Single-source shortest paths over a Route, optionally skipping edges through a filter.
///
/// The cost of leaving vertex c by its edge to t is |length × weight| + c's weight. The search
/// always covers the whole reachable graph. Pairs of equal distance leave the queue in vertex
/// identity (address) order, and a vertex keeps the first predecessor that reached it: a later
/// path of the same distance does not replace it.
///
/// A searcher keeps its queue between searches: one search at a time per searcher (the route
/// code runs on the main thread only).
template <class Key> class Dijkstra {
public:
    using Graph = Route<Key>;
    using Result = SearchResult<Key>;
    /// True when the edge may be used; an empty filter lets every edge with a target pass.
    using Filter = std::function<bool(const RouteEdge<Key>&)>;

    explicit Dijkstra(const Graph* g = nullptr) : graph(g) {}

    const Graph* graph = nullptr; // not owned
    bool cacheResults = false;
    std::map<Key, Result> cache;

    /// Cost of the edge from → to stored in from's record (largest float when there is none).
    float edgeCost(Key from, Key to) const {
        const auto* n = graph ? graph->findNode(from) : nullptr;
        const auto* e = n ? n->edges.find(to) : nullptr;
        if (!e) return std::numeric_limits<float>::max();
        return std::fabs(e->length * e->weight) + n->weight;
    }
    float heuristic(Key, Key) const { return 0.0f; }
    bool hasNode(Key v) const { return v != Key{} && graph && graph->findNode(v); }

    Result search(Key source, const Filter& filter = {}) {
        if (cacheResults) {
            auto it = cache.find(source);
            if (it != cache.end()) return it->second;
        }
        Result result = run(source, filter);
        if (cacheResults) cache[source] = result;
        return result;
    }

    /// The same search, stopped once `target` is settled: the entries of target and of every
    /// vertex on its path are those of the whole search (buildPath to target gives the same
    /// path); other entries may be provisional or missing.
    Result searchUntil(Key source, Key target, const Filter& filter = {}) const {
        return run(source, filter, target);
    }

private:
    // Vertices are numbered in identity order, so ordering equal distances by number is ordering
    // them by vertex identity. A queue item is one 64-bit key: the distance's bits turned so that
    // they sort as the float does (negative distances included), then the vertex number.
    struct Item {
        std::uint64_t key;
        std::uint32_t vertex() const { return std::uint32_t(key); }
    };
    static std::uint32_t sortableBits(float d) {
        std::uint32_t bits;
        d += 0.0f; // −0 sorts as +0
        std::memcpy(&bits, &d, sizeof bits);
        return bits ^ (std::uint32_t(std::int32_t(bits) >> 31) | 0x80000000u);
    }
    static Item makeItem(float d, std::uint32_t vertex) {
        return {(std::uint64_t(sortableBits(d)) << 32) | vertex};
    }
    static bool before(const Item& a, const Item& b) { return a.key < b.key; }

    // A 4-ary min-heap: pops the same sequence as a binary heap (the order is total), with
    // fewer levels to sift through.
    struct Heap {
        std::vector<Item> items;
        bool empty() const { return items.empty(); }
        void push(const Item& item) {
            std::size_t i = items.size();
            items.push_back(item);
            while (i > 0) {
                std::size_t parent = (i - 1) / 4;
                if (!before(item, items[parent])) break;
                items[i] = items[parent];
                i = parent;
            }
            items[i] = item;
        }
        // Removes the top: the hole left at the root goes down to a leaf along the smaller
        // children, then the last item fills it and rises to its place (fewer comparisons than
        // sinking the last item from the root, as it usually belongs near the bottom).
        Item pop() {
            const Item top = items.front();
            const Item last = items.back();
            items.pop_back();
            const std::size_t n = items.size();
            if (n == 0) return top;
            std::size_t hole = 0;
            for (;;) {
                const std::size_t first = 4 * hole + 1;
                if (first >= n) break;
                std::size_t best = first;
                const std::size_t end = std::min(first + 4, n);
                for (std::size_t c = first + 1; c < end; ++c) {
                    if (before(items[c], items[best])) best = c;
                }
                items[hole] = items[best];
                hole = best;
            }
            while (hole > 0) {
                const std::size_t parent = (hole - 1) / 4;
                if (!before(last, items[parent])) break;
                items[hole] = items[parent];
                hole = parent;
            }
            items[hole] = last;
            return top;
        }
    };

    Result run(Key source, const Filter& filter, Key target = Key{}) const {
        using Entry = typename Result::Entry;
        if (!hasNode(source)) {
            Result only;
            only.set(source, Entry{0.0f, source});
            return only;
        }
        constexpr std::uint32_t none = Result::none;
        Result result;
        result.mIndex = graph->index();
        result.mCompact = graph->compact();
        const auto& g = *result.mCompact;
        const std::size_t n = g.keys.size();
        result.mDistance.assign(n, std::numeric_limits<float>::infinity());
        result.mPrevious.assign(n, none);
        float* distance = result.mDistance.data();
        std::uint32_t* previous = result.mPrevious.data();
        const std::uint32_t start = g.ofSlot[graph->index()->find(source)];
        const std::uint32_t stop = target == Key{} || !graph->findNode(target)
                                           ? none
                                           : g.ofSlot[graph->index()->find(target)];
        distance[start] = 0.0f;
        previous[start] = start;
        std::size_t reached = 1;

        Heap& heap = mHeap;
        heap.items.clear();
        heap.push(makeItem(0.0f, start));
        const std::uint32_t* offsets = g.offsets.data();
        const std::uint32_t* targets = g.targets.data();
        const float* costs = g.costs.data();
        // The loop is made twice, with and without the filter test in its innermost part.
        auto expand = [&](auto filtered) {
            while (!heap.empty()) {
                const Item top = heap.pop();
                const std::uint32_t c = top.vertex();
                const float dc = distance[c];
                // A pair left behind by a later improvement (distances only fall, and a vertex
                // is queued again only for a smaller one): expanding it again would relax every
                // edge with the same distance as before and change nothing.
                if (std::uint32_t(top.key >> 32) != sortableBits(dc)) continue;
                if (c == stop) break;
                const std::uint32_t end = offsets[c + 1];
                for (std::uint32_t e = offsets[c]; e < end; ++e) {
                    if constexpr (decltype(filtered)::value) {
                        if (!filter(*g.edges[e])) continue;
                    }
                    const std::uint32_t t = targets[e];
                    const float d = costs[e] + dc;
                    // A reached vertex changes only for a strictly smaller distance; an
                    // unreached one takes any (even an infinite or NaN) distance.
                    if (!(d < distance[t])) {
                        if (previous[t] != none) continue;
                        ++reached;
                    } else if (previous[t] == none) {
                        ++reached;
                    }
                    distance[t] = d;
                    previous[t] = c;
                    heap.push(makeItem(d, t));
                }
            }
        };
        if (filter) {
            expand(std::true_type{});
        } else {
            expand(std::false_type{});
        }
        result.mCount = reached;
        return result;
    }

    mutable Heap mHeap; // kept between searches
};

/// The cached search of an owner of a Dijkstra: a stored result for the source is returned as it
/// is (whatever the filter), otherwise the search runs and, when caching, its result is stored.
/// Owners empty their cache whenever the graph or the filter the results were made for changes.
template <class Key> SearchResult<Key> CachedSearch(Dijkstra<Key>& search, bool cacheSearches,
                                                    std::map<Key, SearchResult<Key>>& cache,
                                                    Key source,
                                                    typename Dijkstra<Key>::Filter filter) {
    if (cacheSearches) {
        auto it = cache.find(source);
        if (it != cache.end()) return it->second;
    }
    SearchResult<Key> result = search.search(source, filter);
    if (cacheSearches) cache[source] = result;
    return result;
}
