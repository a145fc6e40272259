#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include <math/vec2.h>
#include <math/vec3.h>

namespace Tarn::Impl {

/**
 * Plane sweeps over the polylines of a feature, on planar points made from the 3-D vertices
 * through a `FeaturePlane` (0 `XZ`: (x, -z); 1 `XY`; 2 `YZ`):
 *
 * - `intersects`: whether any two edges cross, in the manner of Shamos and Hoey. Proper crossings
 *   and collinear overlaps count; touching at an end point or a T-junction does not, nor does an
 *   edge shorter than 0.01.
 * - `findParents` / `buildHierarchy`: for each closed polyline the innermost closed polyline that
 *   encloses it, found from the edge just below its leftmost point. Contours may be wound either
 *   way; vertical edges take no part.
 *
 * Tolerances are absolute (side test 1e-4, box overlap 1e-8, vertical edges 1e-4). Edges whose
 * two ends project to one planar point are left out. A sweep keeps its storage in the object; the
 * polylines point into vertex lists the caller keeps alive. Not thread-safe; one sweep per call.
 */
template <typename T> class FeatureSweep {
public:
    using Vertex = filament::math::details::TVec3<T>;
    using Point = filament::math::details::TVec2<T>;

    /// A run of vertices: `count` vertices from `first`; closed adds the edge back to vertex 0.
    struct Polyline {
        const Vertex* first = nullptr;
        int32_t count = 0;
        bool closed = false;

        int32_t edgeCount() const { return count < 2 ? 0 : count - 1 + (closed ? 1 : 0); }
    };

    struct SweepEvent;
    struct StatusLess {
        bool operator()(const SweepEvent* a, const SweepEvent* b) const;
    };
    using Status = std::set<SweepEvent*, StatusLess>;

    struct SweepEvent {
        int32_t polyline = 0;
        int32_t edge = 0;
        Point point{};
        SweepEvent* partner = nullptr;
        typename Status::iterator position{};
        bool left = false;
        bool reversed = false; ///< a left event at the edge's second vertex
        bool owner = false;    ///< this left event made its status entry (not found equivalent)

        /// True when p lies strictly above this event's edge (side at least 1e-4).
        bool below(const Point& p) const;
    };

    /// One closed polyline with no enclosing one, and the polylines it directly encloses.
    struct Group {
        int32_t polyline = -1;
        std::vector<int32_t> children;
    };

    explicit FeatureSweep(uint8_t plane = 0) : mPlane(plane) {}

    std::vector<Polyline>& polylines() { return mPolylines; }
    void addPolyline(const Vertex* first, int32_t count, bool closed) {
        mPolylines.push_back({first, count, closed});
    }

    /// Whether two edges cross; with `samePolyline` false only edges of different polylines
    /// are compared. Stops at the first crossing.
    bool intersects(bool samePolyline);

    /// For each polyline the index of the polyline just enclosing it, or -1.
    std::vector<int32_t> findParents();

    /// Groups of an outer polyline and the polylines it directly encloses, outer polylines in
    /// polyline order. A polyline inside a hole starts a group of its own.
    std::vector<Group> buildHierarchy();

    /// The comparisons the sweeps rest on, exposed for their tests.
    static int sideSign(const Point& r, const Point& a, const Point& b);
    static bool segmentsIntersect(const Point& p1, const Point& p2, const Point& q1,
                                  const Point& q2);

private:
    Point project(const Vertex& v) const;
    /// Two events per edge, in the store (sized once, so partner pointers hold), and their
    /// order. Edges without a left end, and vertical edges when asked, are left out.
    void buildEvents(bool skipVertical);
    const Vertex& vertexAt(const Polyline& line, int32_t index) const;

    uint8_t mPlane;
    std::vector<Polyline> mPolylines;
    std::vector<SweepEvent> mEvents;
    std::vector<SweepEvent*> mOrder;
};

extern template class FeatureSweep<double>;
extern template class FeatureSweep<float>;

} // namespace Tarn::Impl
