/*
 * Sweeps a vertical line from left to right over the projected edges of a feature's polylines to
 * find crossings and nesting. buildEvents turns each edge into a left and a right event and sorts
 * them; a left event puts its edge into an ordered set of the edges under the sweep line, a right
 * event takes it out. intersects tests only edges that become neighbours in that set, while
 * findParents looks at the edge just below the first event of a polyline, and buildHierarchy
 * groups the answer. Feature::isValid and Feature::computeParents at the end are the callers that
 * feed segments in.
 */
#include "Tarn/Format/FeatureSweep.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Tarn/Core/Feature.h"

namespace Tarn::Impl {

namespace {

// Compared with a cross product, not with a distance: a point counts as off an edge of length 1
// from a distance of 1e-4, but off an edge of length 100 from 1e-6.
constexpr double kSideTolerance = 1e-4;
constexpr double kOverlapTolerance = 1e-8;
constexpr double kShortEdge = 1e-4;     // squared length
constexpr double kVerticalEdge = 1e-4;  // x difference
constexpr double kCloseVertices = 1e-8; // squared 3-D distance

// Twice the signed area of the triangle r, a, b: positive when r lies left of the direction a to
// b. For r (0, 1), a (0, 0), b (1, 0) it gives 1. Coordinates are widened before the subtraction
// so float input keeps its precision.
template <typename P> double side(const P& r, const P& a, const P& b) {
    return (double(a.x) - double(r.x)) * (double(b.y) - double(r.y)) -
           (double(a.y) - double(r.y)) * (double(b.x) - double(r.x));
}

// Also decides which end of an edge is its left one; for a vertical edge that is the lower end.
template <typename P> bool pointLess(const P& a, const P& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

template <typename P> bool samePoint(const P& a, const P& b) { return a.x == b.x && a.y == b.y; }

// The edge of an event as (left end, right end).
template <typename E> auto leftEnd(const E& e) { return e.left ? e.point : e.partner->point; }
template <typename E> auto rightEnd(const E& e) { return e.left ? e.partner->point : e.point; }

// The order of events along the sweep: by x, then y; at one point right events first; at one
// point and kind the lower edge first.
template <typename E> bool eventLess(const E* a, const E* b) {
    if (a->point.x != b->point.x) return a->point.x < b->point.x;
    if (a->point.y != b->point.y) return a->point.y < b->point.y;
    // An edge that ends at a point leaves the set before one that starts there enters it, so the
    // two are not held together.
    if (a->left != b->left) return !a->left;
    return a->below(b->partner->point);
}

} // namespace

template <typename T>
int FeatureSweep<T>::sideSign(const Point& r, const Point& a, const Point& b) {
    const double s = side(r, a, b);
    if (std::abs(s) < kSideTolerance) return 0;
    return s > 0 ? 1 : -1;
}

// The ends are put in left to right order first, because only then does a positive side mean
// above. For the edge (0, 0) to (2, 0) and p (1, 1) the side is 2, so the result is true.
template <typename T> bool FeatureSweep<T>::SweepEvent::below(const Point& p) const {
    const Point l = leftEnd(*this);
    const Point r = rightEnd(*this);
    const double s = side(p, l, r);
    return s >= kSideTolerance;
}

template <typename T>
bool FeatureSweep<T>::StatusLess::operator()(const SweepEvent* a, const SweepEvent* b) const {
    // std::set needs a comparison that is false for an element against itself.
    if (a == b) return false;
    const Point al = leftEnd(*a);
    const Point ar = rightEnd(*a);
    // The edges are on different lines as soon as one end of b is off the line through a.
    if (sideSign(b->point, al, ar) != 0 || sideSign(b->partner->point, al, ar) != 0) {
        if (samePoint(a->point, b->point)) return a->below(b->partner->point);
        // The edge that started earlier is the reference and the start of the later one is tested
        // against it, since both edges exist at that x. The two branches give opposite answers
        // when a and b are swapped, which the set relies on.
        if (eventLess(a, b)) return a->below(b->point);
        return !b->below(a->point);
    }
    // Collinear edges.
    if (samePoint(a->point, b->point)) return a < b;
    // Collinear edges are told apart by where they start, and by address when they start together,
    // so overlapping edges remain separate entries.
    return pointLess(a->point, b->point);
}

template <typename T> bool FeatureSweep<T>::segmentsIntersect(const Point& p1, const Point& p2,
                                                              const Point& q1, const Point& q2) {
    const auto squared = [](const Point& a, const Point& b) {
        const double dx = double(a.x) - double(b.x);
        const double dy = double(a.y) - double(b.y);
        return dx * dx + dy * dy;
    };
    if (squared(p1, p2) < kShortEdge || squared(q1, q2) < kShortEdge) return false;
    // The overlap of the two boxes on each axis. Disjoint boxes never meet. Collinear edges
    // overlap only when their boxes overlap by more than the tolerance on some axis (touching
    // boxes share no more than an end point); on both axes at once would miss every edge parallel
    // to an axis, whose box is flat, and so every crossing of axis-parallel edges.
    double overlap = -1.0;
    // For (0, 0)-(2, 0) and (1, 0)-(3, 0) the x ranges share 1 and the y ranges 0, so the larger
    // overlap is 1 and the edges count as overlapping if they also prove collinear.
    for (int axis = 0; axis < 2; ++axis) {
        const double lo = std::max(std::min(double(p1[axis]), double(p2[axis])),
                                   std::min(double(q1[axis]), double(q2[axis])));
        const double hi = std::min(std::max(double(p1[axis]), double(p2[axis])),
                                   std::max(double(q1[axis]), double(q2[axis])));
        if (lo > hi) return false;
        overlap = std::max(overlap, hi - lo);
    }
    const bool collinearOverlap = overlap > kOverlapTolerance;
    const int m = sideSign(q1, p1, p2);
    const int o = sideSign(q2, p1, p2);
    // Equal signs mean both ends of q are on one side of p, which rules out a crossing, or both
    // are on its line, where the box overlap decides.
    if (m == o) return m == 0 && collinearOverlap;
    const int e = sideSign(p1, q1, q2);
    const int w = sideSign(p2, q1, q2);
    if (e == w) return e == 0 && collinearOverlap;
    // A zero here means an end point touches the other edge, which is no crossing. The diagonals
    // (0, 0)-(2, 2) and (0, 2)-(2, 0) give 1, -1, -1, 1 and do cross.
    return m != 0 && o != 0 && e != 0 && w != 0;
}

template <typename T>
typename FeatureSweep<T>::Point FeatureSweep<T>::project(const Vertex& v) const {
    switch (mPlane) {
    case 1: return {v.x, v.y};
    case 2: return {v.y, -v.z};
    default: return {v.x, -v.z};
    }
}

template <typename T> const typename FeatureSweep<T>::Vertex&
FeatureSweep<T>::vertexAt(const Polyline& line, int32_t index) const {
    // Index count is asked for only by the closing edge of a closed polyline and leads back to its
    // first vertex.
    return line.first[index == line.count ? 0 : index];
}

template <typename T> void FeatureSweep<T>::buildEvents(bool skipVertical) {
    size_t edges = 0;
    // An upper bound: edges skipped further down only leave reserved room unused.
    for (const Polyline& line : mPolylines) edges += size_t(std::max(line.edgeCount(), 0));
    mEvents.clear();
    mOrder.clear();
    mEvents.reserve(edges * 2); // sized once: partner pointers stay valid
    for (size_t p = 0; p < mPolylines.size(); ++p) {
        const Polyline& line = mPolylines[p];
        const int32_t edgeCount = line.edgeCount();
        for (int32_t j = 0; j < edgeCount; ++j) {
            const Point a = project(vertexAt(line, j));
            const Point b = project(vertexAt(line, j + 1));
            // An edge whose ends meet in the plane has no left end: it takes no part.
            if (samePoint(a, b)) continue;
            if (skipVertical && std::abs(double(a.x) - double(b.x)) < kVerticalEdge) continue;
            mEvents.push_back({});
            // This reference survives the second push_back only because the storage was reserved
            // beforehand.
            SweepEvent& first = mEvents.back();
            mEvents.push_back({});
            SweepEvent& second = mEvents.back();
            first.polyline = second.polyline = static_cast<int32_t>(p);
            first.edge = second.edge = j;
            first.point = a;
            second.point = b;
            first.partner = &second;
            second.partner = &first;
            first.left = pointLess(a, b);
            second.left = !first.left;
            // Set when the edge runs from right to left; findParents reads it from the left event
            // to learn the direction of the edge.
            second.reversed = second.left;
        }
    }
    // The pointers are gathered after the last event is stored, in creation order, which the
    // stable sort keeps among equal events.
    mOrder.reserve(mEvents.size());
    for (SweepEvent& e : mEvents) mOrder.push_back(&e);
    // A stable merge sort: geometric orders can be inconsistent on degenerate input, and a
    // merge sort never leaves its range however the comparison answers.
    std::stable_sort(mOrder.begin(), mOrder.end(),
                     [](const SweepEvent* a, const SweepEvent* b) { return eventLess(a, b); });
}

template <typename T> bool FeatureSweep<T>::intersects(bool samePolyline) {
    buildEvents(false);
    Status status;
    const auto crosses = [&](const SweepEvent* a, const SweepEvent* b) {
        if (!samePolyline && a->polyline == b->polyline) return false;
        return segmentsIntersect(leftEnd(*a), rightEnd(*a), leftEnd(*b), rightEnd(*b));
    };
    for (SweepEvent* e : mOrder) {
        if (e->left) {
            // When an equivalent entry exists, insert returns its position and false, so the edge
            // remembers a place it does not own.
            const auto [position, inserted] = status.insert(e);
            e->position = position;
            e->owner = inserted;
            const auto above = std::next(position);
            // A new edge is tested only against the entries directly above and below it; farther
            // ones get their turn when the edges between them leave.
            if (above != status.end() && crosses(e, *above)) return true;
            if (position != status.begin() && crosses(e, *std::prev(position))) return true;
        } else {
            SweepEvent* l = e->partner;
            // An edge that found an equivalent entry shares it; only the entry's maker removes it.
            if (!l->owner) continue;
            const auto position = l->position;
            const auto above = std::next(position);
            // Taking this edge out makes its two neighbours adjacent, so they are tested against
            // each other before the erase invalidates the position.
            if (above != status.end() && position != status.begin() &&
                crosses(*above, *std::prev(position))) {
                return true;
            }
            // Erasing by iterator needs no comparison, so the right entry goes even where the
            // ordering would be ambiguous.
            status.erase(position);
        }
    }
    return false;
}

template <typename T> std::vector<int32_t> FeatureSweep<T>::findParents() {
    std::vector<int32_t> parents(mPolylines.size(), -1);
    // Near-vertical edges are left out because a point cannot be said to lie above or below them.
    buildEvents(true);
    // The winding of each closed polyline: the lower boundary of a counter-clockwise contour runs
    // towards increasing x, that of a clockwise one towards decreasing x.
    std::vector<bool> clockwise(mPolylines.size(), false);
    // A polyline whose edges were all skipped has no event; counting it in remaining would keep
    // that from reaching zero.
    std::vector<bool> hasEvents(mPolylines.size(), false);
    for (size_t p = 0; p < mPolylines.size(); ++p) {
        const Polyline& line = mPolylines[p];
        // Shoelace sum, twice the signed area. The square (0, 0), (1, 0), (1, 1), (0, 1) gives 2,
        // so it is counter-clockwise.
        double twice = 0.0;
        for (int32_t j = 0; j < line.count; ++j) {
            const Point a = project(line.first[j]);
            const Point b = project(line.first[(j + 1) % line.count]);
            twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
        }
        clockwise[p] = twice < 0.0;
    }
    for (const SweepEvent& e : mEvents) hasEvents[size_t(e.polyline)] = true;
    size_t remaining = size_t(std::count(hasEvents.begin(), hasEvents.end(), true));
    std::vector<bool> met(mPolylines.size(), false);
    Status status;
    for (SweepEvent* e : mOrder) {
        // A parent is settled at the first event of its polyline, so the sweep may stop once every
        // polyline with events has been met.
        if (remaining == 0) break;
        if (e->left) {
            const auto [position, inserted] = status.insert(e);
            e->position = position;
            e->owner = inserted;
            if (!met[size_t(e->polyline)]) {
                met[size_t(e->polyline)] = true;
                --remaining;
                if (position != status.begin()) {
                    const SweepEvent* under = *std::prev(position);
                    // The edge below is a lower boundary, with the inside above it, when it runs
                    // right in a counter-clockwise contour (false equals false) or left in a
                    // clockwise one (true equals true).
                    const bool lowerBoundary =
                            under->reversed == clockwise[size_t(under->polyline)];
                    if (lowerBoundary && under->polyline != e->polyline) {
                        parents[size_t(e->polyline)] = under->polyline;
                    }
                }
            }
        } else if (e->partner->owner) {
            status.erase(e->partner->position);
        }
    }
    return parents;
}

template <typename T>
std::vector<typename FeatureSweep<T>::Group> FeatureSweep<T>::buildHierarchy() {
    const std::vector<int32_t> parents = findParents();
    const size_t n = parents.size();
    // Depth of nesting: even depths are outer polylines (an island inside a hole is outer again),
    // odd depths are holes of their parent. A chain longer than n is a cycle: treated as outer.
    std::vector<int32_t> depth(n, 0);
    // With an outer polyline 0, a hole 1 in it and an island 2 in the hole, the parents are -1, 0,
    // 1 and the depths 0, 1, 2, which gives the groups 0 with child 1, and 2 without children.
    for (size_t p = 0; p < n; ++p) {
        int32_t d = 0;
        for (int32_t q = parents[p]; q >= 0 && size_t(d) <= n; q = parents[size_t(q)]) ++d;
        depth[p] = size_t(d) > n ? 0 : d;
    }
    std::vector<Group> groups;
    std::vector<int32_t> groupOf(n, -1);
    for (size_t p = 0; p < n; ++p) {
        if (depth[p] % 2 == 0) {
            groupOf[p] = static_cast<int32_t>(groups.size());
            groups.push_back({static_cast<int32_t>(p), {}});
        }
    }
    // A second pass, because a hole may come before its outer polyline in the list, and the group
    // must exist before the hole can join it.
    for (size_t p = 0; p < n; ++p) {
        if (depth[p] % 2 == 1) {
            const int32_t g = groupOf[size_t(parents[p])];
            if (g >= 0) groups[size_t(g)].children.push_back(static_cast<int32_t>(p));
        }
    }
    return groups;
}

// The members are defined only here and the header declares both instantiations extern, so another
// coordinate type would need its own line.
template class FeatureSweep<double>;
template class FeatureSweep<float>;

// --- validity and parents of features ------------------------------------------------------------

template <typename T, typename I> bool Feature<T, I>::isValid() const {
    const auto squared = [](const Vertex& a, const Vertex& b) {
        const double dx = double(a.x) - double(b.x);
        const double dy = double(a.y) - double(b.y);
        const double dz = double(a.z) - double(b.z);
        return dx * dx + dy * dy + dz * dz;
    };
    // The range check comes first since the later loops index the vertices unchecked; size_t keeps
    // offset plus count from overflowing.
    for (const FeatureSegment& s : segments) {
        if (s.offset < 0 || s.count < 0 || size_t(s.offset) + size_t(s.count) > vertices.size()) {
            return false; // a segment outside the vertex list describes nothing drawable
        }
        for (int32_t i = 0; i + 1 < s.count; ++i) {
            if (squared(vertices[size_t(s.offset + i)], vertices[size_t(s.offset + i + 1)]) <
                kCloseVertices) {
                return false;
            }
        }
    }
    // A contour must be stored open: a last vertex equal to the first would make its closing edge
    // degenerate.
    for (const FeatureSegment& s : segments) {
        if ((s.kind & FeatureSegment::Contour) != 0 && s.count >= 3 &&
            squared(vertices[size_t(s.offset)], vertices[size_t(s.offset + s.count - 1)]) <
                    kCloseVertices) {
            return false;
        }
    }
    FeatureSweep<T> sweep(0);
    for (const FeatureSegment& s : segments) {
        // Segments of one or two vertices are not swept, so they are not checked for crossings
        // either.
        if (s.count > 2) {
            sweep.addPolyline(vertices.data() + s.offset, s.count,
                              (s.kind & FeatureSegment::Contour) != 0);
        }
    }
    return sweep.polylines().empty() || !sweep.intersects(true);
}

template <typename T, typename I> void Feature<T, I>::computeParents() {
    FeatureSweep<T> sweep(0);
    // Maps the polyline numbers of the sweep back to segment indices, as skipped segments make the
    // two differ.
    std::vector<int32_t> segmentOf;
    for (size_t i = 0; i < segments.size(); ++i) {
        const FeatureSegment& s = segments[i];
        if ((s.kind & FeatureSegment::Contour) == 0) continue;
        if (s.offset < 0 || s.count < 0 || size_t(s.offset) + size_t(s.count) > vertices.size()) {
            continue;
        }
        int32_t edges = s.count;
        // A contour that is also a line strip has no implied closing edge, so it needs four
        // vertices to reach the three edges required below.
        if ((s.kind & FeatureSegment::LineStrip) != 0) edges = s.count < 2 ? 0 : s.count - 1;
        if (edges < 3) continue;
        int32_t count = s.count;
        // The polyline is added as closed, which supplies the edge back to the start, so a
        // repeated first vertex is dropped.
        if (vertices[size_t(s.offset)] == vertices[size_t(s.offset + s.count - 1)]) --count;
        sweep.addPolyline(vertices.data() + s.offset, count, true);
        segmentOf.push_back(static_cast<int32_t>(i));
    }
    if (segmentOf.empty()) return;
    // Only children are written; segments that start a group keep the parent value they had.
    for (const auto& group : sweep.buildHierarchy()) {
        const int32_t outer = segmentOf[size_t(group.polyline)];
        for (const int32_t child : group.children)
            segments[size_t(segmentOf[size_t(child)])].parent = outer;
    }
}

template bool Feature<double, uint32_t>::isValid() const;
template bool Feature<float, uint32_t>::isValid() const;
template void Feature<double, uint32_t>::computeParents();
template void Feature<float, uint32_t>::computeParents();

} // namespace Tarn::Impl
