/*
 * Offsets and clips polygons with GEOS on an integer grid. Input rings are turned into grid
 * coordinates, repaired into valid areas and merged; buffers and overlays then run on those areas,
 * and ToPolygons reads the result back as oriented float rings. Intermediate geometries are held
 * by Geometry, whose deleter, like the GEOS calls here, uses the calling thread's context.
 * Distances must be converted to grid units before they reach Buffer.
 */
#include "g2g/OffsetGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <geos_c.h>

#include "g2g/ConverterLog.h"

namespace g2g {

namespace {

// 2^20, a power of two, so scaling a float only shifts its exponent and the loss comes from the
// later truncation.
constexpr float kScale = 1048576.0f;
// As a float this literal is exactly 2^-20, the inverse of kScale.
constexpr float kInverseScale = 9.536743e-7f;
// A mitre is cut off only beyond this multiple of the distance: in practice never.
constexpr double kMitreLimit = 10485760.0;
// Grows the band past the inner part so that no hairline gap stays between them.
constexpr double kSeamGrowth = 104.0;

/// One GEOS context per thread, with its last error message.
class GeosContext {
public:
    GeosContext() : mHandle(GEOS_init_r()) {
        // Registers this object's address as the handler's user data, so the object must stay
        // where it is for as long as the handle lives.
        GEOSContext_setErrorMessageHandler_r(mHandle, &GeosContext::OnError, this);
    }
    ~GeosContext() { GEOS_finish_r(mHandle); }
    // A copy would finish the same handle twice, and the handler would still write to the first
    // object.
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;

    GEOSContextHandle_t handle() const { return mHandle; }
    const std::string& lastError() const { return mLastError; }

private:
    static void OnError(const char* message, void* self) {
        // Keeps a copy of the text for Check to read later. It is not cleared between calls, so it
        // is meaningful only right after a failure.
        static_cast<GeosContext*>(self)->mLastError = message != nullptr ? message : "";
    }

    GEOSContextHandle_t mHandle;
    std::string mLastError;
};

GeosContext& Context() {
    // A GEOS handle must not be used by two threads at once, so each thread makes its own on first
    // use and finishes it when the thread ends.
    thread_local GeosContext context;
    return context;
}

struct GeometryDeleter {
    void operator()(GEOSGeometry* geometry) const {
        GEOSGeom_destroy_r(Context().handle(), geometry);
    }
};
using Geometry = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

// Takes ownership of a raw GEOS result and turns null, the library's failure value, into an
// exception. The constructor calls in this code pass through here at once, while the last error
// still belongs to them.
Geometry Check(GEOSGeometry* geometry, const char* operation) {
    if (geometry == nullptr) {
        throw std::runtime_error(std::string("OffsetGeometry: ") + operation +
                                 " failed: " + Context().lastError());
    }
    return Geometry(geometry);
}

Geometry Empty() {
    return Check(GEOSGeom_createEmptyPolygon_r(Context().handle()), "empty polygon");
}

/// The ring's points on the grid, consecutive repeats dropped, closed; empty when fewer than
/// three distinct points remain.
std::vector<double> GridRing(const std::vector<Geojson::Point2>& ring) {
    std::vector<double> xy;
    xy.reserve(ring.size() * 2 + 2);
    for (const Geojson::Point2& point : ring) {
        const auto x = static_cast<double>(ToFixed(point.x));
        const auto y = static_cast<double>(ToFixed(point.y));
        // Compares after truncation, so points closer together than a grid step can merge here as
        // well as exact repeats.
        if (!xy.empty() && xy[xy.size() - 2] == x && xy.back() == y) {
            continue;
        }
        xy.push_back(x);
        xy.push_back(y);
    }
    // Drops a closing point so that open and closed input end up alike. A square given as five
    // points holds ten numbers here and eight afterwards; the ring a, b, a shrinks to two points
    // and is rejected below.
    if (xy.size() >= 4 && xy[0] == xy[xy.size() - 2] && xy[1] == xy.back()) {
        xy.resize(xy.size() - 2);
    }
    if (xy.size() < 6) {
        return {};
    }
    // GEOS accepts a linear ring only when its last point equals the first exactly, so the closing
    // point is a copy of the grid values.
    xy.push_back(xy[0]);
    xy.push_back(xy[1]);
    return xy;
}

// Packs x, y pairs without Z or M. The raw pointer is deliberate: the GEOS ring or line
// constructor it is handed to takes ownership of it.
GEOSCoordSequence* Sequence(const std::vector<double>& xy) {
    GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(
            Context().handle(), xy.data(), static_cast<unsigned>(xy.size() / 2), 0, 0);
    if (sequence == nullptr) {
        throw std::runtime_error("OffsetGeometry: coordinate sequence failed: " +
                                 Context().lastError());
    }
    return sequence;
}

/// Keeps only the polygonal part of a geometry (overlays may add lines and points where areas touch).
Geometry Polygonal(Geometry geometry) {
    GEOSContextHandle_t h = Context().handle();
    const int type = GEOSGeomTypeId_r(h, geometry.get());
    // The usual case, in which the geometry passes through without a copy.
    if (type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON) {
        return geometry;
    }
    std::vector<GEOSGeometry*> parts;
    const int count = GEOSGetNumGeometries_r(h, geometry.get());
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(h, geometry.get(), i);
        const int partType = GEOSGeomTypeId_r(h, part);
        if (partType == GEOS_POLYGON || partType == GEOS_MULTIPOLYGON) {
            // GEOSGetGeometryN_r returns a pointer to memory the parent still owns. The collection
            // below takes ownership of its parts, so it has to be given clones.
            parts.push_back(GEOSGeom_clone_r(h, part));
        }
    }
    // Two squares that only share an edge intersect in a line, which leaves no areal part and
    // gives an empty polygon instead of a failure.
    if (parts.empty()) {
        return Empty();
    }
    Geometry collection =
            Check(GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                              static_cast<unsigned>(parts.size())),
                  "collection");
    return Check(GEOSUnaryUnion_r(h, collection.get()), "union");
}

/// The area a single ring encloses, whatever its orientation and self-crossings.
Geometry RingArea(const std::vector<Geojson::Point2>& ring) {
    const std::vector<double> xy = GridRing(ring);
    if (xy.empty()) {
        return Empty();
    }
    GEOSContextHandle_t h = Context().handle();
    // Released because the polygon constructor takes over its shell; keeping it in a Geometry
    // would free it twice.
    GEOSGeometry* shell = Check(GEOSGeom_createLinearRing_r(h, Sequence(xy)), "ring").release();
    Geometry polygon = Check(GEOSGeom_createPolygon_r(h, shell, nullptr, 0), "polygon");
    // The call returns 1 for valid, 0 for invalid and 2 for an exception, so anything but a clear
    // yes goes on to the repair.
    if (GEOSisValid_r(h, polygon.get()) == 1) {
        return polygon;
    }
    GEOSMakeValidParams* params = GEOSMakeValidParams_create_r(h);
    // The structure method rebuilds areas from the rings, and with keepCollapsed at 0 parts that
    // shrink to a line or point are dropped.
    GEOSMakeValidParams_setMethod_r(h, params, GEOS_MAKE_VALID_STRUCTURE);
    GEOSMakeValidParams_setKeepCollapsed_r(h, params, 0);
    GEOSGeometry* valid = GEOSMakeValidWithParams_r(h, polygon.get(), params);
    // Freed before Check, which may throw and would otherwise leak the parameters.
    GEOSMakeValidParams_destroy_r(h, params);
    return Polygonal(Check(valid, "make valid"));
}

// Merges the areas into one and consumes them: the entries of parts are empty or moved from
// afterwards. A single part is returned as it is, without a union.
Geometry UnionAll(std::vector<Geometry>& parts) {
    if (parts.empty()) {
        return Empty();
    }
    if (parts.size() == 1) {
        return std::move(parts[0]);
    }
    std::vector<GEOSGeometry*> raw;
    raw.reserve(parts.size());
    for (Geometry& part : parts) {
        // The collection takes ownership of the raw pointers, so the unique_ptrs must give them up
        // first.
        raw.push_back(part.release());
    }
    GEOSContextHandle_t h = Context().handle();
    Geometry collection = Check(GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, raw.data(),
                                                            static_cast<unsigned>(raw.size())),
                                "collection");
    return Polygonal(Check(GEOSUnaryUnion_r(h, collection.get()), "union"));
}

/// The area of a polygon: the outer ring's area less every hole's (holes reaching outside or
/// overlapping one another take away only what they cover).
Geometry PolygonArea(const Geojson::Polygon& polygon) {
    if (polygon.rings.empty()) {
        return Empty();
    }
    Geometry outer = RingArea(polygon.rings[0]);
    std::vector<Geometry> holes;
    for (std::size_t i = 1; i < polygon.rings.size(); ++i) {
        Geometry hole = RingArea(polygon.rings[i]);
        if (GEOSisEmpty_r(Context().handle(), hole.get()) == 0) {
            holes.push_back(std::move(hole));
        }
    }
    if (holes.empty()) {
        return outer;
    }
    // Merging the holes first leaves a single difference to compute and copes with holes that
    // overlap.
    Geometry cut = UnionAll(holes);
    return Polygonal(
            Check(GEOSDifference_r(Context().handle(), outer.get(), cut.get()), "difference"));
}

Geometry UnionPolygons(const std::vector<Geojson::Polygon>& polygons) {
    std::vector<Geometry> parts;
    parts.reserve(polygons.size());
    for (const Geojson::Polygon& polygon : polygons) {
        parts.push_back(PolygonArea(polygon));
    }
    return UnionAll(parts);
}

Geometry UnionMaskRings(const std::vector<Ring>& rings) {
    std::vector<Geometry> parts;
    parts.reserve(rings.size());
    for (const Ring& ring : rings) {
        parts.push_back(RingArea(ring));
    }
    return UnionAll(parts);
}

// Grows an area for a positive distance, in grid units, and shrinks it for a negative one. The cap
// style matters only for lines. Mitre joins keep corners sharp, so a square grows into a larger
// square.
Geometry Buffer(const GEOSGeometry* geometry, double distance, int endCap) {
    return Polygonal(Check(GEOSBufferWithStyle_r(Context().handle(), geometry, distance, 8, endCap,
                                                 GEOSBUF_JOIN_MITRE, kMitreLimit),
                           "buffer"));
}

Geometry Difference(const GEOSGeometry* a, const GEOSGeometry* b) {
    return Polygonal(Check(GEOSDifference_r(Context().handle(), a, b), "difference"));
}

Geometry Intersection(const GEOSGeometry* a, const GEOSGeometry* b) {
    return Polygonal(Check(GEOSIntersection_r(Context().handle(), a, b), "intersection"));
}

// Shoelace formula, positive for counter-clockwise rings. It does not add the edge from last to
// first, so the ring must be closed: (0,0), (1,0), (1,1), (0,1), (0,0) sums to 2 and gives 1.
double SignedArea(const Ring& ring) {
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        area += static_cast<double>(ring[i].x) * ring[i + 1].y -
                static_cast<double>(ring[i + 1].x) * ring[i].y;
    }
    return area * 0.5;
}

Ring ReadRing(const GEOSGeometry* ring, bool counterClockwise) {
    GEOSContextHandle_t h = Context().handle();
    const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned size = 0;
    GEOSCoordSeq_getSize_r(h, sequence, &size);
    std::vector<double> xy(static_cast<std::size_t>(size) * 2);
    if (size > 0) {
        GEOSCoordSeq_copyToBuffer_r(h, sequence, xy.data(), 0, 0);
    }
    Ring points(size);
    for (unsigned i = 0; i < size; ++i) {
        // Buffers and overlays create corners between grid points; these are rounded to the
        // nearest one, unlike input coordinates, which are truncated.
        points[i] = {FromFixed(std::llround(xy[2 * i])), FromFixed(std::llround(xy[2 * i + 1]))};
    }
    CloseRing(points);
    // Reversing a closed ring keeps it closed. A ring of zero area counts as counter-clockwise.
    if ((SignedArea(points) >= 0.0) != counterClockwise) {
        std::reverse(points.begin(), points.end());
    }
    return points;
}

// Counts the edges crossed by a ray from p toward larger x; an odd count means inside. For an
// empty ring the start value of j wraps, but the loop never runs.
bool InsideRing(const Geojson::Point2& p, const Ring& ring) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Geojson::Point2& a = ring[i];
        const Geojson::Point2& b = ring[j];
        // The one-sided comparison counts a vertex at p's height for only one of two edges passing
        // through it. It also skips horizontal edges, which keeps the divisor from being zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

/// The polygons of an overlay result: polygons that lie in no hole of another first, then those
/// one level deeper, and so on; each in the order GEOS gives them.
std::vector<Geojson::Polygon> ToPolygons(const GEOSGeometry* geometry, int* outermost = nullptr) {
    GEOSContextHandle_t h = Context().handle();
    std::vector<Geojson::Polygon> polygons;
    if (outermost != nullptr) {
        *outermost = 0;
    }
    if (GEOSisEmpty_r(h, geometry) == 1) {
        return polygons;
    }
    const int count = GEOSGetNumGeometries_r(h, geometry);
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(h, geometry, i);
        if (GEOSGeomTypeId_r(h, part) != GEOS_POLYGON || GEOSisEmpty_r(h, part) == 1) {
            continue;
        }
        Geojson::Polygon polygon;
        polygon.rings.push_back(ReadRing(GEOSGetExteriorRing_r(h, part), true));
        const int holes = GEOSGetNumInteriorRings_r(h, part);
        for (int k = 0; k < holes; ++k) {
            polygon.rings.push_back(ReadRing(GEOSGetInteriorRingN_r(h, part, k), false));
        }
        polygons.push_back(std::move(polygon));
    }
    if (polygons.size() < 2) {
        if (outermost != nullptr) {
            *outermost = static_cast<int>(polygons.size());
        }
        return polygons;
    }
    // Depth is the number of other outer rings around a polygon. For an island in a lake on a
    // larger island, the larger one has depth 0 and the inner one 1.
    std::vector<int> depth(polygons.size(), 0);
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        // One vertex can stand for the whole polygon because the parts of a valid overlay result
        // do not cross one another.
        const Geojson::Point2& probe = polygons[i].rings[0][0];
        for (std::size_t j = 0; j < polygons.size(); ++j) {
            if (i != j && InsideRing(probe, polygons[j].rings[0])) {
                ++depth[i];
            }
        }
    }
    if (outermost != nullptr) {
        *outermost = static_cast<int>(std::count(depth.begin(), depth.end(), 0));
    }
    std::vector<std::size_t> order(polygons.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Sorts indices, since depth is addressed by the original position; the stable sort preserves
    // the GEOS order within a level.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    std::vector<Geojson::Polygon> sorted;
    sorted.reserve(polygons.size());
    for (std::size_t i : order) {
        sorted.push_back(std::move(polygons[i]));
    }
    return sorted;
}

// Sends distances through the same truncation and range check as coordinates.
double FixedDistance(float distance) { return static_cast<double>(ToFixed(distance)); }

} // namespace

std::int64_t ToFixed(float value) {
    const float scaled = value * kScale;
    // Half the 64-bit range, so that sums and differences of grid values cannot overflow.
    if (!(std::fabs(scaled) < 4.6e18f)) {
        throw std::range_error("OffsetGeometry: a coordinate or distance is out of range: " +
                               std::to_string(value));
    }
    // The cast cuts toward zero: 0.1 scales to about 104857.6 and becomes 104857, and -0.1 becomes
    // -104857.
    return static_cast<std::int64_t>(scaled);
}

// A float holds integers exactly up to 2^24, which is 16 map units on this grid; larger values may
// be rounded.
float FromFixed(std::int64_t value) { return static_cast<float>(value) * kInverseScale; }

void CloseRing(Ring& ring) {
    if (ring.empty()) {
        return;
    }
    const Geojson::Point2 first = ring.front();
    const Geojson::Point2 last = ring.back();
    // A last point closer than this in both x and y counts as closing the ring and is kept, so the
    // two ends need not be bitwise equal.
    if (std::fabs(last.x - first.x) >= 0.001f || std::fabs(last.y - first.y) >= 0.001f) {
        ring.push_back(first);
    }
}

PolygonPair SplitStrokeBand(const Geojson::Polygon& polygon, float strokeWidth,
                            const std::vector<Ring>* openings) {
    const Geometry area = PolygonArea(polygon);
    // The negative buffer moves every ring into the area. A 10 by 10 square with width 2 leaves a
    // 6 by 6 inner part and a band of area 64; where the area is narrower than twice the width,
    // nothing is left and the band takes it all.
    const Geometry inner = Buffer(area.get(), -FixedDistance(strokeWidth), GEOSBUF_CAP_FLAT);
    Geometry band = Difference(area.get(), inner.get());
    if (openings != nullptr && !openings->empty()) {
        const Geometry masks = UnionMaskRings(*openings);
        // Openings are cut before the band grows and before the rest is computed, so the removed
        // area falls to the rest.
        band = Difference(band.get(), masks.get());
    }
    // 104 grid units are about 0.0001 map units. The growth goes in all directions, so the band
    // also reaches that far past the polygon's own outline.
    band = Buffer(band.get(), kSeamGrowth, GEOSBUF_CAP_FLAT);
    // Subtracts the grown band, not the original one, so the two results do not overlap.
    const Geometry rest = Difference(area.get(), band.get());
    return {ToPolygons(band.get()), ToPolygons(rest.get())};
}

PolygonPair OffsetPolygonPaths(const std::vector<Geojson::Polygon>& a,
                               const std::vector<Geojson::Polygon>& b, float distance) {
    const Geometry near = UnionPolygons(a);
    const Geometry subject = UnionPolygons(b);
    // Only a is grown, and both results are cut along this one outline, so together they cover b.
    // Mitred corners reach further than the distance: near a square grown by 1, a point up to
    // about 1.41 away diagonally still counts as within.
    const Geometry grown = Buffer(near.get(), FixedDistance(distance), GEOSBUF_CAP_FLAT);
    const Geometry within = Intersection(subject.get(), grown.get());
    const Geometry beyond = Difference(subject.get(), grown.get());
    return {ToPolygons(within.get()), ToPolygons(beyond.get())};
}

Ring OffsetPolyline(const std::vector<Geojson::Point2>& line, float distance) {
    std::vector<double> xy;
    xy.reserve(line.size() * 2);
    for (const Geojson::Point2& point : line) {
        const auto x = static_cast<double>(ToFixed(point.x));
        const auto y = static_cast<double>(ToFixed(point.y));
        // Unlike GridRing this keeps a last point equal to the first, so a closed line is still
        // followed all the way round.
        if (xy.empty() || xy[xy.size() - 2] != x || xy.back() != y) {
            xy.push_back(x);
            xy.push_back(y);
        }
    }
    if (xy.size() < 4) {
        return {};
    }
    GEOSContextHandle_t h = Context().handle();
    const Geometry path = Check(GEOSGeom_createLineString_r(h, Sequence(xy)), "line");
    // Flat caps stop at the end points: a straight line of length 10 with distance 1 gives a 10 by
    // 2 rectangle.
    const Geometry outline = Buffer(path.get(), FixedDistance(distance), GEOSBUF_CAP_FLAT);
    int outermost = 0;
    std::vector<Geojson::Polygon> pieces = ToPolygons(outline.get(), &outermost);
    if (pieces.empty()) {
        return {};
    }
    if (outermost >= 2) {
        GetConverterLog() << "[[WARNING]]: Offset curve has 2 or more outer-most curves"
                          << std::endl;
    }
    // ToPolygons puts outermost pieces first, so this is never a nested one. Only the outer ring
    // is returned, so a hole enclosed by a looping line is lost.
    return std::move(pieces[0].rings[0]);
}

} // namespace g2g
