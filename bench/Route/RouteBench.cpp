// Route search: Dijkstra over a route graph read from the shared weighted grid (1,000,000 nodes,
// 3,996,000 arcs), an all-targets search from DIMACS node 500501 and a point-to-point query
// 250251 → 750751, against Boost Graph's dijkstra_shortest_paths on a compressed_sparse_row_graph
// of the same file (the query stops at its target on both sides). Prints the RESULT and INFO
// lines of the shared benchmark README, then the Google Benchmark cases.

#include "Tarn/Route/Dijkstra.h"
#include "Tarn/Route/Router/Node.h"

#include <benchmark/benchmark.h>

#if TESSARY_HAVE_BOOST_GRAPH
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Key = Router::Node*;

struct Arc {
    std::uint32_t from, to, weight; // 0-based
};

// Filled by readDimacs, with the arcs in file order. A nodeCount of 0 means no usable problem line
// was read.
struct GridInput {
    std::uint32_t nodeCount = 0;
    std::vector<Arc> arcs;
};

// The 9th DIMACS shortest-path format: "p sp N M", then "a U V W" lines (1-based ids).
bool readDimacs(const char* path, GridInput& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The whole file is read into memory first, so the parser below only moves a pointer over it.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* p = text.data();
    const char* end = p + text.size();
    // Skips blanks, reads one decimal number and leaves p behind its last digit. It stops at a
    // line end, so a read never runs into the next line.
    auto number = [&]() {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        std::uint64_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') v = v * 10 + std::uint64_t(*p++ - '0');
        return v;
    };
    // Each pass handles one line by its first character. Other lines, such as comments, are
    // skipped up to their newline.
    while (p < end) {
        if (*p == 'a') {
            ++p;
            // Each number() call moves p, so the three reads must stay in the order of the line:
            // "a 1 2 7" becomes from 0, to 1, weight 7.
            Arc a;
            a.from = std::uint32_t(number() - 1);
            a.to = std::uint32_t(number() - 1);
            a.weight = std::uint32_t(number());
            out.arcs.push_back(a);
        } else if (*p == 'p') {
            p += 4; // "p sp"
            out.nodeCount = std::uint32_t(number());
            // The announced arc count only reserves room; the size of arcs comes from the lines
            // read.
            out.arcs.reserve(number());
        }
        while (p < end && *p != '\n') ++p;
        ++p;
    }
    return out.nodeCount > 0;
}

// The count runs from process start, so callers take the difference of two readings.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// measurePair leaves seconds sorted ascending, and printResult relies on that for its median and
// extremes.
struct Timing {
    std::vector<double> seconds;
    double faultsPerRun = 0.0;
};

// Times two implementations of one case in turns (a, b, a, b, ...) after a warm-up of each, so
// that both see the same load of a shared machine.
template <class A, class B> std::pair<Timing, Timing> measurePair(int runs, A&& a, B&& b) {
    // Neither timed nor counted, so one-time costs such as the first touch of result memory stay
    // out of the samples.
    a();
    b();
    Timing ta, tb;
    long faultsA = 0, faultsB = 0;
    for (int i = 0; i < runs; ++i) {
        for (int which = 0; which < 2; ++which) {
            // Faults are read before the clock starts and again after it stops, so the getrusage
            // calls are not part of the measured time.
            const long before = minorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            which == 0 ? a() : b();
            const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            (which == 0 ? ta : tb).seconds.push_back(s);
            (which == 0 ? faultsA : faultsB) += minorFaults() - before;
        }
    }
    ta.faultsPerRun = double(faultsA) / runs;
    tb.faultsPerRun = double(faultsB) / runs;
    // Sorting gives up the run order; from here on a sample's position is its rank.
    std::sort(ta.seconds.begin(), ta.seconds.end());
    std::sort(tb.seconds.begin(), tb.seconds.end());
    return {ta, tb};
}

void printResult(const char* caseName, const char* impl, const Timing& t, const char* unit,
                 double work) {
    const double median = t.seconds[t.seconds.size() / 2];
    const double lo = t.seconds.front();
    const double hi = t.seconds.back();
    std::printf(
            "RESULT\tdijkstra\t%s\t%s\t%zu\t%.6f\t%.6f\t%.6f\t%s\t%.3f\t%.3f\t%.3f\t%.1f\t%.0f\n",
            caseName, impl, t.seconds.size(), median, lo, hi, unit, work / median, work / hi,
            work / lo, 100.0 * (hi - lo) / median, t.faultsPerRun);
    std::fflush(stdout);
}

// The route graph of the grid: one Router::Node per DIMACS node (vertex weight 0), one edge per
// arc with the arc's weight as length and factor 1, so an edge costs its weight.
struct RouteGrid {
    // The graph is keyed by the addresses of these elements, so the vector must not grow or be
    // reallocated once the constructor has run.
    std::vector<Router::Node> nodes;
    Route<Key> graph;

    explicit RouteGrid(const GridInput& input) : nodes(input.nodeCount) {
        for (auto& n : nodes) graph.addNode(&n, 0.0f);
        // A float holds whole numbers exactly up to 16,777,216, so integer weights up to there
        // reach the graph unrounded.
        for (const Arc& a : input.arcs) {
            graph.addEdge(&nodes[a.from], &nodes[a.to], float(a.weight), 1.0f, false, 0);
        }
        graph.compact(); // made once, as after a site rebuild
    }
};

// Zero-based like Arc, so one value serves as index into RouteGrid::nodes and as Boost vertex. The
// input needs at least 750,751 nodes for all three.
constexpr std::uint32_t kSource = 500501 - 1;
constexpr std::uint32_t kFrom = 250251 - 1;
constexpr std::uint32_t kTo = 750751 - 1;

#if TESSARY_HAVE_BOOST_GRAPH
// The Boost side of the comparison. all() and query() share the distance and predecessor arrays,
// so each call overwrites what the last one left.
struct BoostGrid {
    struct EdgeProperties {
        int weight;
    };
    using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property,
                                                     EdgeProperties>;
    Graph graph;
    std::vector<int> distance;
    std::vector<Graph::vertex_descriptor> predecessor;

    explicit BoostGrid(const GridInput& input) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ends;
        std::vector<EdgeProperties> weights;
        ends.reserve(input.arcs.size());
        weights.reserve(input.arcs.size());
        // The two vectors run in parallel: entry i of weights belongs to edge i of ends.
        for (const Arc& a : input.arcs) {
            ends.emplace_back(a.from, a.to);
            weights.push_back({int(a.weight)});
        }
        // This constructor takes the edges in any order but walks the range more than once, which
        // vector iterators allow.
        graph = Graph(boost::edges_are_unsorted_multi_pass, ends.begin(), ends.end(),
                      weights.begin(), input.nodeCount);
        // Sized once, because the property maps write by vertex index and do not grow the vectors.
        distance.resize(input.nodeCount);
        predecessor.resize(input.nodeCount);
    }

    // Thrown to leave dijkstra_shortest_paths early, which has no other way to stop from a
    // visitor.
    struct Reached {};
    struct StopAt : boost::default_dijkstra_visitor {
        Graph::vertex_descriptor target;
        // Called when a vertex is taken from the queue, and with non-negative weights its distance
        // is final then. Stopping when the vertex is first discovered could return a longer path.
        void examine_vertex(Graph::vertex_descriptor v, const Graph&) const {
            if (v == target) throw Reached{};
        }
    };

    // Boost first sets every distance to the largest int, so vertices the search cannot reach keep
    // that value.
    void all(std::uint32_t source) {
        boost::dijkstra_shortest_paths(
                graph, source,
                boost::weight_map(boost::get(&EdgeProperties::weight, graph))
                        .distance_map(boost::make_iterator_property_map(
                                distance.begin(), boost::get(boost::vertex_index, graph)))
                        .predecessor_map(boost::make_iterator_property_map(
                                predecessor.begin(), boost::get(boost::vertex_index, graph))));
    }
    // Returns the distance of the target, or the largest int if the search ends without reaching
    // it. After an early stop other entries may be unset or still provisional.
    int query(std::uint32_t from, std::uint32_t to) {
        StopAt stop;
        stop.target = to;
        try {
            boost::dijkstra_shortest_paths(
                    graph, from,
                    boost::weight_map(boost::get(&EdgeProperties::weight, graph))
                            .distance_map(boost::make_iterator_property_map(
                                    distance.begin(), boost::get(boost::vertex_index, graph)))
                            .predecessor_map(boost::make_iterator_property_map(
                                    predecessor.begin(), boost::get(boost::vertex_index, graph)))
                            .visitor(stop));
        } catch (const Reached&) {
        }
        return distance[to];
    }
};
#endif

// Created empty on the first call and filled by main through mutableInput(); everyone else gets
// the const view.
const GridInput& input() {
    static GridInput grid;
    return grid;
}
// The cast is valid because the static object itself is not const.
GridInput& mutableInput() { return const_cast<GridInput&>(input()); }

// Built from input() on the first call and then kept, so readDimacs must have run before. The
// measured runs in main and both benchmark cases share this one graph.
RouteGrid& routeGrid() {
    static RouteGrid grid(input());
    return grid;
}

void BM_RouteAllTargets(benchmark::State& state) {
    // Graph and search object are set up outside the loop and reused, so an iteration covers the
    // search and the release of its result.
    RouteGrid& g = routeGrid();
    Dijkstra<Key> search(&g.graph);
    for (auto _ : state) {
        auto r = search.search(&g.nodes[kSource]);
        benchmark::DoNotOptimize(r.size());
    }
}

void BM_RouteQuery(benchmark::State& state) {
    RouteGrid& g = routeGrid();
    Dijkstra<Key> search(&g.graph);
    for (auto _ : state) {
        // Same search object type as above, but the run ends at the target instead of covering all
        // nodes.
        auto r = search.searchUntil(&g.nodes[kFrom], &g.nodes[kTo]);
        benchmark::DoNotOptimize(r.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come first, since both graphs are built from this input.
    if (!readDimacs(TESSARY_GRID_FILE, mutableInput())) {
        std::fprintf(stderr, "cannot read %s (build the tarn_bench_grid target)\n",
                     TESSARY_GRID_FILE);
        return 1;
    }
    constexpr int kRuns = 9;
    // In millions, to match the Mnode/s unit: 1,000,000 nodes give 1.0.
    const double nodes = double(input().nodeCount) / 1e6;

    RouteGrid& ours = routeGrid();
    Dijkstra<Key> search(&ours.graph);
    // Declared outside the lambdas so that the results of the last run remain for the distance
    // check below.
    SearchResult<Key> all;
    SearchResult<Key> query;
    auto runAll = [&] { all = search.search(&ours.nodes[kSource]); };
    auto runQuery = [&] { query = search.searchUntil(&ours.nodes[kFrom], &ours.nodes[kTo]); };
#if TESSARY_HAVE_BOOST_GRAPH
    BoostGrid boost(input());
    int boostQuery = 0;
    const auto [allTime, boostAll] = measurePair(kRuns, runAll, [&] { boost.all(kSource); });
    const auto [queryTime, boostQueryTime] =
            measurePair(kRuns, runQuery, [&] { boostQuery = boost.query(kFrom, kTo); });
#else
    // An empty second implementation lets the same timing loop serve without Boost; its samples
    // are dropped by taking first.
    const Timing allTime = measurePair(kRuns, runAll, [] {}).first;
    const Timing queryTime = measurePair(kRuns, runQuery, [] {}).first;
#endif
    // Summed in double, as a float total over a million distances would lose whole units.
    double sum = 0.0;
    float largest = 0.0f;
    all.forEach([&](Key, const SearchResult<Key>::Entry& e) {
        sum += double(e.distance);
        largest = std::max(largest, e.distance);
    });
    const double queryDistance = double(query.distanceOf(&ours.nodes[kTo]));
    printResult("grid-1000-all", "tessary-route", allTime, "Mnode/s", nodes);
    // One run is one query, so the rate is the inverse of the time: 0.02 s gives 50 query/s.
    printResult("grid-1000-query", "tessary-route", queryTime, "query/s", 1.0);
    std::printf(
            "INFO\tdijkstra\tgrid-1000\ttessary-route\treached %zu\tdistance_sum %.0f\tlargest %.0f\t"
            "query_distance %.0f\n",
            all.size(), sum, double(largest), queryDistance);

#if TESSARY_HAVE_BOOST_GRAPH
    double boostSum = 0.0;
    for (int d : boost.distance) {
        if (d != std::numeric_limits<int>::max()) boostSum += d;
    }
    // Refills the distances from kSource, so that the sum below covers the same search as ours.
    boost.all(kSource); // the query runs left their distances behind
    boostSum = 0.0;
    for (int d : boost.distance) {
        // Unreached vertices hold the largest int and would swamp the sum.
        if (d != std::numeric_limits<int>::max()) boostSum += d;
    }
    printResult("grid-1000-all", "boost-graph-csr", boostAll, "Mnode/s", nodes);
    printResult("grid-1000-query", "boost-graph-csr", boostQueryTime, "query/s", 1.0);
    std::printf(
            "INFO\tdijkstra\tgrid-1000\tboost-graph-csr\tdistance_sum %.0f\tquery_distance %d\n",
            boostSum, boostQuery);
    // Exact comparison works because the distances are whole numbers and double holds those
    // exactly up to 2^53.
    std::printf("INFO\tdijkstra\tgrid-1000\tcheck\t%s\n",
                boostSum == sum && double(boostQuery) == queryDistance ? "same distances"
                                                                       : "DIFFERENT");
#else
    std::printf(
            "INFO\tdijkstra\tgrid-1000\tboost-graph-csr\tnot run (Boost Graph headers absent)\n");
#endif
    std::fflush(stdout);

    // Registration has to precede RunSpecifiedBenchmarks, which runs just the cases known by then.
    benchmark::RegisterBenchmark("RouteAllTargets", BM_RouteAllTargets)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RouteQuery", BM_RouteQuery)->Unit(benchmark::kMillisecond);
    // Command-line options are parsed only here, so a benchmark filter does not affect the RESULT
    // and INFO lines above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
