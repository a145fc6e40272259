// Triangulation benchmark: reads the shared ring files, times PolygonTriangulator on each, prints
// one RESULT line per case with INFO lines for the triangle count and the area error. Sets of
// many polygons follow, timed as a whole: the 100,000 small polygons of the shared GeoJSON file
// in degrees, in metres at the origin and in metres far from it (UTM-like, around (5e5, 5e6)),
// and rings of 100, 1,000 and 10,000 vertices (jittered stars, noisy circles, stars whose radii
// alternate, and rings that cross themselves: stars jittered past their neighbours and circles
// walking short runs backwards); for each our side also prints how many warnings the
// triangulator logged, and for the crossing rings how many vertices it added.
//
// The reference is earcut's own C++ code (earcut.hpp from the shared benchmark references,
// compiled into this program), called as its authors show: once through `mapbox::earcut` per
// polygon ("earcut-hpp", a fresh object per call) and once through one `mapbox::detail::Earcut`
// object kept from call to call ("earcut-hpp-reused", as ours keeps its working storage). The
// input is converted into its layout before the clock starts. Ours and both of its forms run in
// turn, run by run, so that a load that comes and goes on a shared machine weighs on all three
// alike; every case gets an INFO line with our speed against each (its median time over ours).
// Where the header is missing the benchmark runs our side and says that the reference is absent.
//
// Two script references may follow as second lines (TARN_EARCUT_SCRIPTS=1): earcut's C++ code
// behind Debian's python3-mapbox-earcut binding, whose cost of a call is timed on a trivial ring
// and taken off ("mapbox-earcut-net"), and npm's earcut under node ("earcut-js"). Their figures
// hold a binding's or an interpreter's cost and are never the one a goal is judged by. Run it
// under `taskset -c N`: the scripts inherit the core. Google Benchmark cases over the ring files
// follow. TARN_TRIANGULATION_CASES (words separated by commas) times only the cases whose names
// hold one of the words.

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/PolygonTriangulator.h"

#include <benchmark/benchmark.h>

#ifdef TESSARY_HAVE_EARCUT_HPP
#include <mapbox/earcut.hpp>
#endif

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct RingFile {
    std::string name;
    std::vector<double> xy;
    std::vector<Tarn::RingRange> rings;
};

bool readRings(const std::string& path, RingFile& out) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("TESSARY-RINGS", 0) == 0 ||
            line.rfind("rings ", 0) == 0) {
            continue;
        }
        if (line.rfind("ring ", 0) == 0) {
            out.rings.push_back({out.xy.size() / 2, 0});
            continue;
        }
        double x = 0.0, y = 0.0;
        if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) != 2 || out.rings.empty()) {
            return false;
        }
        out.xy.push_back(x);
        out.xy.push_back(y);
        ++out.rings.back().count;
    }
    return !out.rings.empty();
}

double ringArea(const RingFile& f, const Tarn::RingRange& r) {
    double a = 0.0;
    for (uint64_t i = 0; i < r.count; ++i) {
        const uint64_t j = r.start + (i + 1) % r.count;
        const uint64_t k = r.start + i;
        a += f.xy[2 * k] * f.xy[2 * j + 1] - f.xy[2 * j] * f.xy[2 * k + 1];
    }
    return std::abs(a) / 2.0;
}

double areaError(const RingFile& f, const std::vector<uint32_t>& indices) {
    double expected = ringArea(f, f.rings[0]);
    for (size_t r = 1; r < f.rings.size(); ++r) {
        expected -= ringArea(f, f.rings[r]);
    }
    double sum = 0.0;
    for (size_t i = 0; i < indices.size(); i += 3) {
        const double* a = &f.xy[2 * indices[i]];
        const double* b = &f.xy[2 * indices[i + 1]];
        const double* c = &f.xy[2 * indices[i + 2]];
        sum += std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2.0;
    }
    return std::abs(sum - expected) / expected;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::vector<RingFile>& inputs() {
    static std::vector<RingFile> files;
    return files;
}

// Our median time per case, for the comparison with the references' lines.
std::map<std::string, double>& ourMedians() {
    static std::map<std::string, double> medians;
    return medians;
}

// The references' median times by case and implementation.
std::map<std::pair<std::string, std::string>, double>& referenceMedians() {
    static std::map<std::pair<std::string, std::string>, double> medians;
    return medians;
}

// One side of a case: a call that triangulates the whole case once and returns its triangle
// count, and the times of its runs.
struct Side {
    Side(std::string name, std::function<size_t()> call)
        : impl(std::move(name)), once(std::move(call)) {}
    std::string impl;
    std::function<size_t()> once;
    std::vector<double> seconds;
    long faults = 0;
    size_t triangles = 0;
};

// Every side warmed up once, then `runs` runs of each in turn, run by run (the order rotating so
// that no side always follows the same one); `between` runs once halfway.
void timeInTurn(std::vector<Side>& sides, int runs, const std::function<void()>& between) {
    for (Side& side : sides) {
        side.triangles = side.once();
    }
    for (int i = 0; i < runs; ++i) {
        if (i == runs / 2) {
            between();
        }
        for (size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + size_t(i)) % sides.size()];
            const long faultsBefore = minorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            side.triangles = side.once();
            const auto t1 = std::chrono::steady_clock::now();
            side.faults += minorFaults() - faultsBefore;
            side.seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        }
    }
}

// Our speed against each reference run by run: a reference's time over ours in the same round,
// so that a load that rises for a few seconds moves both sides of one ratio alike. Called before
// the sides' times are sorted.
void printPairedSpeeds(const std::string& caseName, const std::vector<Side>& sides) {
    const std::vector<double>& ours = sides[0].seconds;
    for (size_t k = 1; k < sides.size(); ++k) {
        std::vector<double> ratios;
        for (size_t r = 0; r < ours.size() && r < sides[k].seconds.size(); ++r) {
            ratios.push_back(sides[k].seconds[r] / ours[r]);
        }
        if (ratios.empty()) {
            continue;
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("INFO\tearcut\t%s\ttessary-triangulator\tpaired speed against %s %.2fx "
                    "(run by run %.2f-%.2fx)\n",
                    caseName.c_str(), sides[k].impl.c_str(), ratios[ratios.size() / 2],
                    ratios.front(), ratios.back());
    }
}

// The RESULT line of one side; its median is kept for the speed lines.
double printSide(const std::string& caseName, Side& side, size_t vertexCount) {
    std::vector<double>& seconds = side.seconds;
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    const double lo = seconds.front();
    const double hi = seconds.back();
    const double mv = double(vertexCount) / 1e6;
    const int runs = int(seconds.size());
    std::printf("RESULT\tearcut\t%s\t%s\t%d\t%.6f\t%.6f\t%.6f\tMvertex/s\t%.3f\t%.3f\t%.3f\t%.1f\t"
                "%.0f\n",
                caseName.c_str(), side.impl.c_str(), runs, median, lo, hi, mv / median, mv / hi,
                mv / lo, 100.0 * (hi - lo) / median, double(side.faults) / runs);
    if (side.impl == "tessary-triangulator") {
        ourMedians()[caseName] = median;
    } else {
        referenceMedians()[{caseName, side.impl}] = median;
        std::printf("INFO\tearcut\t%s\t%s\ttriangles %zu\n", caseName.c_str(), side.impl.c_str(),
                    side.triangles);
    }
    return median;
}

#ifdef TESSARY_HAVE_EARCUT_HPP
using EarcutRing = std::vector<std::array<double, 2>>;
using EarcutPolygon = std::vector<EarcutRing>;

// earcut.hpp's two forms over polygons already in its layout: a fresh object per call, and one
// object whose working storage is kept from call to call.
void addEarcutSides(std::vector<Side>& sides, const std::vector<EarcutPolygon>& polygons) {
    sides.push_back({"earcut-hpp", [&polygons]() {
                         size_t triangles = 0;
                         for (const EarcutPolygon& polygon : polygons) {
                             const std::vector<uint32_t> indices =
                                     mapbox::earcut<uint32_t>(polygon);
                             triangles += indices.size() / 3;
                         }
                         return triangles;
                     }});
    auto reused = std::make_shared<mapbox::detail::Earcut<uint32_t>>();
    sides.push_back({"earcut-hpp-reused", [&polygons, reused]() {
                         size_t triangles = 0;
                         for (const EarcutPolygon& polygon : polygons) {
                             (*reused)(polygon);
                             triangles += reused->indices.size() / 3;
                         }
                         return triangles;
                     }});
}
#endif

void noteReferenceAbsent(const std::string& caseName) {
#ifndef TESSARY_HAVE_EARCUT_HPP
    std::printf("INFO\tearcut\t%s\tearcut-hpp\tabsent (no earcut.hpp among the shared benchmark "
                "references)\n",
                caseName.c_str());
#else
    (void)caseName;
#endif
}

// Our runs of a ring file in turn with earcut.hpp's on the same rings; `between` (the script
// references) runs halfway.
void printResult(const RingFile& f, int runs, const std::function<void()>& between) {
    Tarn::PolygonTriangulator triangulator;
    triangulator.rings = f.rings;
    const size_t vertexCount = f.xy.size() / 2;
    std::vector<Side> sides;
    sides.push_back({"tessary-triangulator", [&]() {
                         triangulator.triangulatePolygon(f.xy.data(), vertexCount, 2);
                         return triangulator.indices.size() / 3;
                     }});
#ifdef TESSARY_HAVE_EARCUT_HPP
    std::vector<EarcutPolygon> polygons(1);
    for (const Tarn::RingRange& r : f.rings) {
        EarcutRing& ring = polygons[0].emplace_back();
        for (uint64_t i = r.start; i < r.start + r.count; ++i) {
            ring.push_back({f.xy[2 * i], f.xy[2 * i + 1]});
        }
    }
    addEarcutSides(sides, polygons);
#endif
    timeInTurn(sides, runs, between);
    printPairedSpeeds(f.name, sides);
    for (Side& side : sides) {
        printSide(f.name, side, vertexCount);
    }
    noteReferenceAbsent(f.name);
    triangulator.triangulatePolygon(f.xy.data(), vertexCount, 2);
    std::printf("INFO\tearcut\t%s\ttessary-triangulator\ttriangles %zu\tarea_error %.3e\n",
                f.name.c_str(), triangulator.indices.size() / 3,
                areaError(f, triangulator.indices));
    std::fflush(stdout);
}

// Many single-ring polygons in one array: polygon k is vertices [starts[k], starts[k + 1]).
struct PolygonSet {
    std::string name;
    std::vector<double> xy;
    std::vector<uint64_t> starts{0};
    bool crossing = false; // rings that cross themselves: filled by the even-odd rule
    size_t vertexCount() const { return xy.size() / 2; }
    size_t size() const { return starts.size() - 1; }
};

// The exterior rings of the shared GeoJSON file (one Polygon per feature, closing position
// included), read by scanning for each feature's coordinates.
bool readGeoJSONRings(const std::string& path, PolygonSet& out) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("\"coordinates\":[[");
        if (at == std::string::npos) {
            continue;
        }
        const char* p = line.c_str() + at + 16;
        while (*p == '[') {
            double x = 0.0, y = 0.0;
            char* end = nullptr;
            x = std::strtod(p + 1, &end);
            if (*end != ',') {
                return false;
            }
            y = std::strtod(end + 1, &end);
            if (*end != ']') {
                return false;
            }
            out.xy.push_back(x);
            out.xy.push_back(y);
            p = end + 1;
            if (*p == ',') {
                ++p;
            }
        }
        out.starts.push_back(out.xy.size() / 2);
    }
    return out.size() > 0;
}

// The same shapes in metres: relative to each polygon's first vertex (at the origin), or placed
// around (5e5, 5e6) as in a UTM zone.
PolygonSet inMetres(const PolygonSet& degrees, const std::string& name, bool farOut) {
    PolygonSet m;
    m.name = name;
    m.starts = degrees.starts;
    m.xy.resize(degrees.xy.size());
    for (size_t k = 0; k < degrees.size(); ++k) {
        const uint64_t first = degrees.starts[k];
        const double lon0 = degrees.xy[2 * first];
        const double lat0 = degrees.xy[2 * first + 1];
        const double east = 111320.0 * std::cos(lat0 * std::numbers::pi / 180.0);
        const double north = 110540.0;
        const double ox = farOut ? 500000.0 + (lon0 - 10.0) * 20000.0 : 0.0;
        const double oy = farOut ? 5000000.0 + (lat0 - 47.5) * 20000.0 : 0.0;
        for (uint64_t i = first; i < degrees.starts[k + 1]; ++i) {
            m.xy[2 * i] = ox + (degrees.xy[2 * i] - lon0) * east;
            m.xy[2 * i + 1] = oy + (degrees.xy[2 * i + 1] - lat0) * north;
        }
    }
    return m;
}

// Simple star-shaped rings of n vertices (jittered radii, many reflex vertices), far from the
// origin as map data is.
PolygonSet starRings(const std::string& name, int n, int count) {
    PolygonSet set;
    set.name = name;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * (i + 0.8 * jitter(rng)) / n;
            const double r = 100.0 * (0.5 + 0.5 * jitter(rng));
            set.xy.push_back(500000.0 + 1000.0 * k + r * std::cos(a));
            set.xy.push_back(5000000.0 + r * std::sin(a));
        }
        set.starts.push_back(set.xy.size() / 2);
    }
    return set;
}

// Rings of n vertices on a circle of radius 100 whose radii carry 2 % noise (a digitised round
// outline: nearly every vertex convex, a few reflex), far from the origin.
PolygonSet noisyCircles(const std::string& name, int n, int count) {
    PolygonSet set;
    set.name = name;
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            const double r = 100.0 * (1.0 + 0.02 * noise(rng));
            set.xy.push_back(500000.0 + 1000.0 * k + r * std::cos(a));
            set.xy.push_back(5000000.0 + r * std::sin(a));
        }
        set.starts.push_back(set.xy.size() / 2);
    }
    return set;
}

// Stars of n vertices whose radii alternate between 100 and 50: every second vertex reflex.
PolygonSet alternatingStars(const std::string& name, int n, int count) {
    PolygonSet set;
    set.name = name;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            const double r = i % 2 == 0 ? 100.0 : 50.0;
            set.xy.push_back(500000.0 + 1000.0 * k + r * std::cos(a));
            set.xy.push_back(5000000.0 + r * std::sin(a));
        }
        set.starts.push_back(set.xy.size() / 2);
    }
    return set;
}

// Rings that cross themselves, as boundary data has them: stars of n vertices whose angles jitter
// by up to 0.8 of their spacing (a vertex passes its neighbour now and then), and circles of n
// vertices with 2 % noise that walk two short runs backwards (four crossings each); far from the
// origin.
PolygonSet crossingStars(const std::string& name, int n, int count) {
    PolygonSet set;
    set.name = name;
    set.crossing = true;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < n; ++i) {
            const double step = 2.0 * std::numbers::pi / n;
            const double a = step * i + 0.8 * step * std::sin((i + 7 * k) * 2.39996);
            const double r = 100.0 * (1.0 + 0.25 * std::sin(i * 0.7 + k) + 0.1 * std::cos(i * 5.1));
            set.xy.push_back(500000.0 + 1000.0 * k + r * std::cos(a));
            set.xy.push_back(5000000.0 + r * std::sin(a));
        }
        set.starts.push_back(set.xy.size() / 2);
    }
    return set;
}

PolygonSet circlesWithReversedRuns(const std::string& name, int n, int count) {
    PolygonSet set = noisyCircles(name, n, count);
    set.crossing = true;
    for (int k = 0; k < count; ++k) {
        double* ring = set.xy.data() + 2 * set.starts[k];
        for (const int from : {n / 8 + k, n / 2 + 3 * k}) {
            for (int a = from, b = from + 24; a < b; ++a, --b) {
                std::swap(ring[2 * a], ring[2 * b]);
                std::swap(ring[2 * a + 1], ring[2 * b + 1]);
            }
        }
    }
    return set;
}

bool writePolygons(const PolygonSet& set, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        return false;
    }
    std::fprintf(f, "TESSARY-POLYGONS 1\n");
    for (size_t k = 0; k < set.size(); ++k) {
        std::fprintf(f, "%llu", static_cast<unsigned long long>(set.starts[k + 1] - set.starts[k]));
        for (uint64_t i = set.starts[k]; i < set.starts[k + 1]; ++i) {
            std::fprintf(f, " %.17g %.17g", set.xy[2 * i], set.xy[2 * i + 1]);
        }
        std::fprintf(f, "\n");
    }
    return std::fclose(f) == 0;
}

// Counts the lines the triangulator logs while a set is timed.
class CountingLogger : public Tarn::Logger {
public:
    void Write(const char* line) override {
        if (std::strstr(line, "PolygonTriangulator")) {
            ++warnings;
        }
    }
    long warnings = 0;
};

void printSetResult(const PolygonSet& set, int runs, const std::function<void()>& between) {
    auto* logger = new CountingLogger();
    Tarn::Logger::Install(logger);
    std::vector<uint32_t> indices;
    std::vector<double> added;
    size_t triangles = 0;
    size_t addedVertices = 0;
    double covered = 0.0;
    double expected = 0.0;
    // Crossing rings take the crossing points as vertices; the other sets run as they always did.
    std::vector<double>* crossings = set.crossing ? &added : nullptr;
    const auto once = [&]() {
        triangles = 0;
        for (size_t k = 0; k < set.size(); ++k) {
            const uint64_t first = set.starts[k];
            Tarn::triangulatePolygon({}, set.xy.data() + 2 * first, set.starts[k + 1] - first, 2,
                                     Tarn::PolygonTriangulator::PlaneXY, indices, crossings);
            triangles += indices.size() / 3;
        }
    };
    once(); // warm-up
    const long warnings = logger->warnings;
    std::vector<Side> sides;
    sides.push_back({"tessary-triangulator", [&]() {
                         once();
                         return triangles;
                     }});
#ifdef TESSARY_HAVE_EARCUT_HPP
    std::vector<EarcutPolygon> polygons(set.size());
    for (size_t k = 0; k < set.size(); ++k) {
        EarcutRing& ring = polygons[k].emplace_back();
        for (uint64_t i = set.starts[k]; i < set.starts[k + 1]; ++i) {
            ring.push_back({set.xy[2 * i], set.xy[2 * i + 1]});
        }
    }
    addEarcutSides(sides, polygons);
#endif
    timeInTurn(sides, runs, between);
    Tarn::Logger::Install(new Tarn::Logger());
    // Area error over the whole set (relative to each polygon's first vertex).
    for (size_t k = 0; k < set.size(); ++k) {
        const uint64_t first = set.starts[k];
        const uint64_t n = set.starts[k + 1] - first;
        const double* v = set.xy.data() + 2 * first;
        Tarn::triangulatePolygon({}, v, n, 2, Tarn::PolygonTriangulator::PlaneXY, indices,
                                 crossings);
        addedVertices += added.size() / 2;
        const auto corner = [&](uint32_t i) { return i < n ? v + 2 * i : &added[2 * (i - n)]; };
        const uint64_t m =
                n > 1 && v[0] == v[2 * (n - 1)] && v[1] == v[2 * (n - 1) + 1] ? n - 1 : n;
        double a = 0.0;
        for (uint64_t i = 0; i < m; ++i) {
            const uint64_t j = (i + 1) % m;
            a += (v[2 * i] - v[0]) * (v[2 * j + 1] - v[1]) -
                 (v[2 * j] - v[0]) * (v[2 * i + 1] - v[1]);
        }
        expected += std::abs(a) / 2.0;
        for (size_t t = 0; t < indices.size(); t += 3) {
            const double* p = corner(indices[t]);
            const double* q = corner(indices[t + 1]);
            const double* r = corner(indices[t + 2]);
            covered +=
                    std::abs((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])) / 2.0;
        }
    }
    printPairedSpeeds(set.name, sides);
    for (Side& side : sides) {
        printSide(set.name, side, set.vertexCount());
    }
    noteReferenceAbsent(set.name);
    if (set.crossing) {
        // The even-odd region is not the signed area of such rings: both are told.
        std::printf("INFO\tearcut\t%s\ttessary-triangulator\tpolygons %zu\ttriangles %zu\tadded "
                    "vertices %zu\tcovered area %.6e\tsigned area %.6e\twarnings %ld\n",
                    set.name.c_str(), set.size(), triangles, addedVertices, covered, expected,
                    warnings);
    } else {
        std::printf("INFO\tearcut\t%s\ttessary-triangulator\tpolygons %zu\ttriangles %zu\t"
                    "area_error %.3e\twarnings %ld\n",
                    set.name.c_str(), set.size(), triangles,
                    std::abs(covered - expected) / expected, warnings);
    }
    std::fflush(stdout);
}

// Runs a reference script, echoes its lines and keeps the median of every RESULT line by case
// and implementation.
void runReference(const std::string& command,
                  std::map<std::pair<std::string, std::string>, double>& medians) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        std::printf("INFO\tearcut\treference\t-\tnot run: %s\n", command.c_str());
        return;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::fputs(line, stdout);
        char caseName[256], impl[256];
        int runs = 0;
        double median = 0.0;
        if (std::sscanf(line, "RESULT\tearcut\t%255[^\t]\t%255[^\t]\t%d\t%lf", caseName, impl,
                        &runs, &median) == 4) {
            medians[{caseName, impl}] = median;
        }
    }
    std::fflush(stdout);
    const int status = pclose(pipe);
    if (status != 0) {
        std::printf("INFO\tearcut\treference\t-\t%s exited with status %d\n", command.c_str(),
                    status);
    }
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Both script references on one case's file, when TARN_EARCUT_SCRIPTS asks for them.
void runReferences(const std::string& path) {
    const char* scripts = std::getenv("TARN_EARCUT_SCRIPTS");
    if (!scripts || std::strcmp(scripts, "1") != 0) {
        return;
    }
    const std::string files = " " + quoted(path);
    auto& medians = referenceMedians();
    runReference(quoted(TESSARY_PYTHON) + " " + quoted(TESSARY_REFERENCE_SCRIPT) + files, medians);
    const char* dir = std::getenv("TARN_EARCUT_JS_DIR");
    const std::string earcutDir = dir && *dir ? dir : std::string(TESSARY_SOURCE_DIR) + "/.tools";
    if (std::string(TESSARY_NODE).empty()) {
        std::printf("INFO\tearcut\treference\tearcut-js\tabsent (node not found)\n");
    } else {
        runReference(quoted(TESSARY_NODE) + " " + quoted(TESSARY_NODE_REFERENCE_SCRIPT) + " " +
                             quoted(earcutDir) + files,
                     medians);
    }
}

// Our speed against each reference, case by case.
void printSpeeds() {
    const auto& medians = referenceMedians();
    for (const auto& [name, ours] : ourMedians()) {
        for (const char* impl : {"earcut-hpp", "earcut-hpp-reused", "mapbox-earcut-net",
                                 "mapbox-earcut", "earcut-js"}) {
            const auto it = medians.find({name, impl});
            if (it == medians.end()) {
                continue;
            }
            std::printf("INFO\tearcut\t%s\ttessary-triangulator\tspeed against %s %.2fx (its "
                        "median time over ours: %.6f s over %.6f s)\n",
                        name.c_str(), impl, it->second / ours, it->second, ours);
        }
    }
    std::fflush(stdout);
}

void BM_Triangulate(benchmark::State& state) {
    const RingFile& f = inputs()[static_cast<size_t>(state.range(0))];
    Tarn::PolygonTriangulator triangulator;
    triangulator.rings = f.rings;
    for (auto _ : state) {
        triangulator.triangulatePolygon(f.xy.data(), f.xy.size() / 2, 2);
        benchmark::DoNotOptimize(triangulator.indices.data());
    }
    state.SetLabel(f.name);
    state.SetItemsProcessed(state.iterations() * int64_t(f.xy.size() / 2));
}

// Whether TARN_TRIANGULATION_CASES leaves the case in: unset or empty, every case.
bool caseWanted(const std::string& name) {
    const char* list = std::getenv("TARN_TRIANGULATION_CASES");
    if (list == nullptr || *list == '\0') {
        return true;
    }
    std::string words = list;
    for (size_t at = 0; at <= words.size();) {
        const size_t comma = std::min(words.find(',', at), words.size());
        const std::string word = words.substr(at, comma - at);
        if (!word.empty() && name.find(word) != std::string::npos) {
            return true;
        }
        at = comma + 1;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> names = {"star-10k-holes100", "circle-100k-noisy"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string path = std::string(TESSARY_RINGS_DIR) + "/" + name + ".rings";
        RingFile f;
        f.name = name;
        if (!readRings(path, f)) {
            std::fprintf(stderr, "cannot read %s (build the tarn_bench_rings target)\n",
                         path.c_str());
            return 1;
        }
        inputs().push_back(std::move(f));
        paths.push_back(path);
    }
    for (size_t i = 0; i < inputs().size(); ++i) {
        if (caseWanted(inputs()[i].name)) {
            printResult(inputs()[i], 9, [&] { runReferences(paths[i]); });
        }
    }

    // Sets of many polygons, written beside the ring files for the reference.
    std::vector<PolygonSet> sets;
    PolygonSet degrees;
    degrees.name = "features-100k-degrees";
    if (!caseWanted("features-100k")) {
        // none of the three is timed
    } else if (readGeoJSONRings(TESSARY_GEOJSON_FILE, degrees)) {
        sets.push_back(inMetres(degrees, "features-100k-origin", false));
        sets.push_back(inMetres(degrees, "features-100k-utm", true));
        sets.insert(sets.begin(), std::move(degrees));
    } else {
        std::printf("INFO\tearcut\tfeatures-100k\ttessary-triangulator\tinput missing: %s (build "
                    "the tarn_bench_geojson target)\n",
                    TESSARY_GEOJSON_FILE);
    }
    sets.push_back(noisyCircles("circle-100-noisy-x10000-utm", 100, 10000));
    sets.push_back(starRings("star-100-x10000-utm", 100, 10000));
    sets.push_back(starRings("star-1k-x100-utm", 1000, 100));
    sets.push_back(noisyCircles("circle-1k-noisy-x100-utm", 1000, 100));
    sets.push_back(alternatingStars("star-1k-alternating-x100-utm", 1000, 100));
    sets.push_back(starRings("star-10k-x10-utm", 10000, 10));
    sets.push_back(noisyCircles("circle-10k-noisy-x10-utm", 10000, 10));
    sets.push_back(crossingStars("star-1k-crossing-x100-utm", 1000, 100));
    sets.push_back(circlesWithReversedRuns("circle-10k-crossing-x10-utm", 10000, 10));
    for (const PolygonSet& set : sets) {
        if (!caseWanted(set.name)) {
            continue;
        }
        const std::string path = std::string(TESSARY_RINGS_DIR) + "/" + set.name + ".polygons";
        const bool written = writePolygons(set, path);
        printSetResult(set, 5, [&] {
            if (written) {
                runReferences(path);
            } else {
                std::printf("INFO\tearcut\t%s\treference\tnot run: cannot write %s\n",
                            set.name.c_str(), path.c_str());
            }
        });
    }
    printSpeeds();

    for (size_t i = 0; i < inputs().size(); ++i) {
        benchmark::RegisterBenchmark("Triangulate", BM_Triangulate)
                ->Arg(int64_t(i))
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
