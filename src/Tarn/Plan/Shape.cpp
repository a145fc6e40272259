/*
 * Holds the geometry of a plan shape as one vertex list cut into consecutive segments, and derives
 * box, triangles and centroid from it on demand. Edits such as transform or clear only mark the
 * shape changed; update does the rebuilding, and position and contains run it before they read.
 * Edge queries go from an edge index through the segments to two vertex indices, which are checked
 * against the list. The static cursor functions work on a bare record instead: they resolve the
 * cursor, edit the list, drop the triangles and then re-derive the offsets of the later segments.
 */
#include "Tarn/Plan/Shape.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/Plan/GuideSnapping.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec4.h>

#include <algorithm>
#include <cfloat>

namespace Tarn::Plan {

using filament::math::double3;
using Impl::FeatureSegment;

Shape::Shape() : Object(KindShape) { data.flags = Impl::FeatureD::KindPolygons; }

Shape::~Shape() = default;

// The changed bit travels with the flags, so a copy of a shape awaiting its rebuild awaits it too.
// The links are copied as pointers, leaving both shapes referring to the same objects.
Shape& Shape::operator=(const Shape& other) {
    if (this != &other) {
        box = other.box;
        elevation = other.elevation;
        flags = other.flags;
        data = other.data;
        centroid = other.centroid;
        links = other.links;
        notifyChanged();
    }
    return *this;
}

void Shape::copyFrom(const Object& other) {
    if (const Shape* shape = other.asShape()) {
        *this = *shape;
    }
}

// A shift alters neither size nor form, so the half extent stays valid and only the box centre and
// the centroid move with the vertices.
void Shape::translate(const double3& offset) {
    for (double3& v : data.vertices) {
        v += offset;
    }
    box.center += offset;
    centroid += offset;
    notifyChanged();
}

void Shape::transformVertices(const VertexCallback& callback) {
    for (size_t i = 0; i < data.vertices.size(); ++i) {
        callback(data.vertices[i], static_cast<int>(i));
    }
    markChanged();
}

void Shape::transform(const mat4& matrix) {
    for (double3& v : data.vertices) {
        v = TransformPoint(matrix, v);
    }
    markChanged();
}

// When the base class returns false the vertices stay as they are. Otherwise all of them get the
// same y, which flattens the shape: heights of 1 and 3 both become the new value.
bool Shape::setElevation(double value) {
    if (!Object::setElevation(value)) {
        return false;
    }
    for (double3& v : data.vertices) {
        v.y = value;
    }
    flags |= Changed;
    return true;
}

const double3& Shape::position() {
    update();
    return centroid;
}

// The index is not checked here, unlike in vertexAt. Writing through the reference does not mark
// the shape changed.
double3& Shape::vertex(int index) { return data.vertices[size_t(index)]; }

const double3& Shape::vertex(int index) const { return data.vertices[size_t(index)]; }

int Shape::vertexCount() const { return static_cast<int>(data.vertices.size()); }

// A missing edge gives two zero points, which look like a zero-length edge at the origin. Use
// edgePoints where the difference matters.
std::pair<double3, double3> Shape::edge(int index) {
    std::pair<double3, double3> result{double3(0.0), double3(0.0)};
    edgePoints(index, result.first, result.second);
    return result;
}

bool Shape::edgePoints(int index, double3& a, double3& b) {
    int i = -1;
    int j = -1;
    if (!edgeIndices(index, i, j)) {
        return false;
    }
    a = data.vertices[size_t(i)];
    b = data.vertices[size_t(j)];
    return true;
}

// Can add the default segment to the record, so that a plain vertex list has edges to locate. On
// false, i and j keep their old values.
bool Shape::edgeIndices(int index, int& i, int& j) {
    ensureSegments();
    const EdgeLocation location = ShapeData::locateEdge(data, index);
    const int32_t n = static_cast<int32_t>(data.vertices.size());
    if (location.edge < 0 || location.first < 0 || location.first >= n || location.second < 0 ||
        location.second >= n) {
        return false;
    }
    i = location.first;
    j = location.second;
    return true;
}

bool Shape::contains(const double3& point, uint8_t plane) {
    if (!(data.flags & Impl::FeatureD::KindPolygons)) {
        return false;
    }
    update();
    // Flattens a point to two axes. For plane 0, (2, 5, -3) becomes (2, 3); the height is dropped.
    const auto planar = [plane](const double3& v) {
        switch (plane) {
        case 0: return filament::math::double2(v.x, -v.z);
        case 1: return filament::math::double2(v.x, v.y);
        default: return filament::math::double2(v.y, -v.z);
        }
    };
    // Twice the signed area of a, b, q: positive with q left of a to b, zero on the line. For a =
    // (0, 0), b = (4, 0), q = (1, 1) it gives 4 * 1 - 0 * 1 = 4.
    const auto side = [](filament::math::double2 a, filament::math::double2 b,
                         filament::math::double2 q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    };
    const filament::math::double2 q = planar(point);
    for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
        const double3* a = data.triangleVertex(data.indices[t]);
        const double3* b = data.triangleVertex(data.indices[t + 1]);
        const double3* c = data.triangleVertex(data.indices[t + 2]);
        if (!a || !b || !c) {
            continue;
        }
        const auto p0 = planar(*a);
        const auto p1 = planar(*b);
        const auto p2 = planar(*c);
        // More than a quick rejection: a triangle flattened to a point has all three side values
        // at zero for any q, and would count as a hit everywhere without this test.
        if (q.x < std::min({p0.x, p1.x, p2.x}) || q.x > std::max({p0.x, p1.x, p2.x}) ||
            q.y < std::min({p0.y, p1.y, p2.y}) || q.y > std::max({p0.y, p1.y, p2.y})) {
            continue;
        }
        if (side(p0, p1, q) >= 0.0 && side(p1, p2, q) >= 0.0 && side(p2, p0, q) >= 0.0) {
            return true;
        }
    }
    return false;
}

void Shape::reset() {
    Object::reset();
    clear();
}

// The kind flags of the record stay, so an emptied line shape does not turn back into a polygon.
void Shape::clear() {
    data.vertices.clear();
    data.indices.clear();
    data.addedVertices.clear();
    data.segments.clear();
    links.clear();
    centroid = double3(0.0);
    markChanged();
}

double3* Shape::vertexAt(int index) {
    return index >= 0 && size_t(index) < data.vertices.size() ? &data.vertices[size_t(index)]
                                                              : nullptr;
}

bool Shape::snapToEdgeBisector(const ScreenProjectionState& pointer, int edge, double3& point,
                               double3& direction, int steps, double maxDistance) {
    double3 a, b;
    if (data.vertices.empty() || !edgePoints(edge, a, b)) return false;
    const double3 middle = (a + b) * 0.5;
    const double3 d = b - a;
    // A quarter turn about the vertical axis: (x, z) -> (z, -x).
    const double3 turned(d.z, d.y, -d.x);
    // Needed by the call, but not handed on to the caller.
    double distance = 0.0;
    return SnapToGuideLines(pointer, middle, middle + turned, point, direction, distance, steps,
                            maxDistance);
}

bool Shape::snapToEdgeLine(const ScreenProjectionState& pointer, int edge, double3& point,
                           double3& direction, int steps, double maxDistance) {
    double3 a, b;
    // Tested before the edge lookup because one vertex forms no edge; the edge index is ignored in
    // this case.
    if (data.vertices.size() == 1) {
        a = data.vertices.front();
        b = a + double3(1.0, 0.0, 0.0);
    } else if (data.vertices.empty() || !edgePoints(edge, a, b)) {
        return false;
    }
    double distance = 0.0;
    return SnapToGuideLines(pointer, a, b, point, direction, distance, steps, maxDistance);
}

// Being const, this does not add the default segment as edgeIndices does; it looks the edge up in
// the segments as they stand.
double3 Shape::edgeMidpoint(int32_t edge) const {
    const EdgeLocation location = ShapeData::locateEdge(data, edge);
    const auto count = static_cast<int32_t>(data.vertices.size());
    if (location.segment < 0 || location.edge < 0 || location.first < 0 || location.second < 0 ||
        location.first >= count || location.second >= count) {
        return double3{0.0};
    }
    return (data.vertices[location.first] + data.vertices[location.second]) * 0.5;
}

// Reads the vertices rather than the stored box, so the result is right even while a rebuild is
// pending. It is not the mean: x values 0, 1 and 10 give 5.
double3 Shape::vertexCenter() const {
    if (data.vertices.empty()) {
        return double3(0.0);
    }
    double3 lo = data.vertices.front();
    double3 hi = lo;
    for (const double3& v : data.vertices) {
        lo = min(lo, v);
        hi = max(hi, v);
    }
    return (lo + hi) * 0.5;
}

void Shape::ensureSegments() {
    // A record with vertices but no segments stands for one default segment over them all.
    if (data.segments.empty() && !data.vertices.empty()) {
        ShapeData::ensureSegments(data);
    }
}

void Shape::update() {
    if (!(flags & Changed)) {
        return;
    }
    flags &= ~uint32_t(Changed);

    centroid = double3(0.0);
    // Starts inside out, with the minimum above the maximum, so the first point replaces both.
    double box6[6] = {DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
    const std::vector<double3>& vertices = data.vertices;
    // A polygon with fewer than three vertices has no triangle and takes the mean of its vertices
    // below.
    if ((data.flags & Impl::FeatureD::KindPolygons) && vertices.size() >= 3) {
        ensureSegments();
        ShapeData::triangulate(data);
        double3 sum(0.0);
        float total = 0.0f;
        for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
            const double3* a = data.triangleVertex(data.indices[t]);
            const double3* b = data.triangleVertex(data.indices[t + 1]);
            const double3* c = data.triangleVertex(data.indices[t + 2]);
            if (!a || !b || !c) {
                continue;
            }
            const double3 p[3] = {*a, *b, *c};
            // The cross product of two sides is twice the area. Its length has no sign, so the
            // winding does not affect the weight.
            const float area = static_cast<float>(0.5 * length(cross(p[1] - p[0], p[2] - p[1])));
            // The division by three is left to the end. A triangle (0, 0), (3, 0), (0, 3) has area
            // 4.5 and corner sum (3, 3), giving 13.5 / (3 * 4.5) = 1 on both axes.
            sum += double(area) * (p[0] + p[1] + p[2]);
            total += area;
            ExpandBoundsByPoints(box6, p, 3);
        }
        // An empty or degenerate triangulation leaves 0 / 0 here: callers use pivot().
        centroid = sum / (3.0 * double(total));
    } else {
        for (const double3& v : vertices) {
            centroid += v;
        }
        centroid /= double(vertices.size());
        ExpandBoundsByPoints(box6, vertices.data(), vertices.size());
    }
    const double3 lo(box6[0], box6[1], box6[2]);
    const double3 hi(box6[3], box6[4], box6[5]);
    box.center = (lo + hi) * 0.5;
    box.halfExtent = (hi - lo) * 0.5;
}

// ------------------------------------------------------------------------------------------------
// Cursor editing
// ------------------------------------------------------------------------------------------------

bool Shape::ResolveVertexIndex(ShapeCursor& cursor) {
    // Zeroed first so that each failing return leaves no stale range behind. On success both
    // ranges are half-open: a segment at offset 4 with 3 vertices gives first 4 and end 7.
    cursor.edgesBefore = 0;
    cursor.edgeEnd = 0;
    cursor.first = 0;
    cursor.end = 0;
    if (!cursor.shape) {
        return false;
    }
    const std::vector<FeatureSegment>& segments = cursor.shape->segments;
    const int32_t count = static_cast<int32_t>(segments.size());
    if (cursor.segment < 0 || cursor.segment >= count) {
        cursor.segment = cursor.segment < 0 ? -1 : count;
        return false;
    }
    for (int32_t k = 0; k < cursor.segment; ++k) {
        cursor.edgesBefore += ShapeData::edgeCount(segments[size_t(k)]);
    }
    const FeatureSegment& segment = segments[size_t(cursor.segment)];
    cursor.edgeEnd = cursor.edgesBefore + ShapeData::edgeCount(segment);
    cursor.first = segment.offset;
    cursor.end = segment.offset + segment.count;
    return true;
}

// Only the record is edited, so a caller working on the data of a Shape has to mark that shape
// changed itself. A record without segments does not resolve, as no default segment is added here.
ShapePosition Shape::InsertVertices(ShapeCursor& cursor, int32_t local, const double3* vertices,
                                    int32_t n) {
    if (!ResolveVertexIndex(cursor) || n < 0 || (n > 0 && !vertices)) {
        return {};
    }
    Impl::FeatureD& shape = *cursor.shape;
    FeatureSegment& segment = shape.segments[size_t(cursor.segment)];
    local = std::clamp(local, 0, segment.count);
    const int32_t at = segment.offset + local;
    // Equality is allowed: inserting at the end of the last segment appends to the list.
    if (at > static_cast<int32_t>(shape.vertices.size())) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Shape::InsertVertices() -> segment outside the vertex list : {}",
                               cursor.segment);
        return {};
    }
    // The vertices may come from this very list, which may move when it grows.
    const std::vector<double3> copy(vertices, vertices + n);
    shape.vertices.insert(shape.vertices.begin() + at, copy.begin(), copy.end());
    segment.count += n;
    // Triangles over the old numbering would point at the wrong (or missing) vertices.
    shape.indices.clear();
    shape.addedVertices.clear();
    const int32_t segmentIndex = cursor.segment;
    ShiftSegments(cursor);
    return {at, local, segmentIndex};
}

// A negative count has to be stopped before the cast, which would turn it into a huge size. Zero
// copies pass, since a null array is accepted when n is 0.
ShapePosition Shape::InsertVertices(ShapeCursor& cursor, int32_t local, const double3& vertex,
                                    int32_t copies) {
    if (copies < 0) {
        return {};
    }
    const std::vector<double3> repeated(size_t(copies), vertex);
    return InsertVertices(cursor, local, repeated.data(), copies);
}

ShapePosition Shape::RemoveVertex(ShapeCursor& cursor, int32_t local) {
    if (!ResolveVertexIndex(cursor)) {
        return {};
    }
    Impl::FeatureD& shape = *cursor.shape;
    FeatureSegment& segment = shape.segments[size_t(cursor.segment)];
    // Must precede the clamp, whose upper bound would otherwise be -1, below its lower bound.
    if (segment.count <= 0) {
        return {};
    }
    local = std::clamp(local, 0, segment.count - 1);
    const int32_t at = segment.offset + local;
    if (at < 0 || at >= static_cast<int32_t>(shape.vertices.size())) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Shape::RemoveVertex() -> segment outside the vertex list : {}",
                               cursor.segment);
        return {};
    }
    shape.vertices.erase(shape.vertices.begin() + at);
    // The count has to be right before ShiftSegments, which computes the later offsets from it.
    --segment.count;
    shape.indices.clear();
    shape.addedVertices.clear();
    const int32_t segmentIndex = cursor.segment;
    ShiftSegments(cursor);
    return {at, local, segmentIndex};
}

// Relies on segments lying in the list in order and without gaps. With counts 4 and 3 at offsets 0
// and 4, two vertices inserted into the first make its count 6 and move the second to offset 6.
// Each step reads the offset just corrected, so the loop must run forwards.
void Shape::ShiftSegments(ShapeCursor& cursor) {
    // A segment of -1 would start the loop at 0 and read the entry before the first.
    if (cursor.shape && cursor.segment >= 0) {
        std::vector<FeatureSegment>& segments = cursor.shape->segments;
        for (size_t k = size_t(cursor.segment) + 1; k < segments.size(); ++k) {
            segments[k].offset = segments[k - 1].offset + segments[k - 1].count;
        }
    }
    ResolveVertexIndex(cursor);
}

} // namespace Tarn::Plan
