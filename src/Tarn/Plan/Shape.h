#pragma once

#include <vector>

#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/GuideSet.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/ShapeData.h"

namespace Tarn::Plan {

/**
 * A plan shape: points, lines or polygons with holes in a shape record, its centroid and, per
 * vertex, the plan object the vertex was snapped to when it was placed.
 *
 * A new shape is empty and a polygon. `update` rebuilds the box, the triangles of a polygon and
 * the centroid (area-weighted over the triangles, else the mean of the vertices) when the shape
 * is marked changed; `translate` moves them along instead.
 */
class Shape : public Object {
public:
    Impl::FeatureD data;        ///< the shape record
    double3 centroid{0.0};      ///< reference point, computed by `update`
    std::vector<Object*> links; ///< not owned; may be shorter than the vertex list

    Shape();
    Shape(const Shape& other) = default;
    /// Copies placement, shape record, centroid, flags and links; the item stays.
    Shape& operator=(const Shape& other);
    ~Shape() override;

    void copyFrom(const Object& other) override;
    void translate(const double3& offset) override;
    void transformVertices(const VertexCallback& callback) override;
    void transform(const mat4& matrix) override;
    bool setElevation(double value) override;
    const double3& position() override;
    double3& vertex(int index) override;
    const double3& vertex(int index) const override;
    int vertexCount() const override;
    std::pair<double3, double3> edge(int index) override;
    bool edgePoints(int index, double3& a, double3& b) override;
    bool edgeIndices(int index, int& i, int& j) override;
    /// Polygons only: whether the point, seen in an axis plane (0: x and -z, 1: x and y, 2: y and
    /// -z), lies in one of the counter-clockwise triangles (boundary included). Updates first.
    int pickVertex(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                   int end) override;
    int pickEdge(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    int pickBody(const ScreenProjectionState* pointer, float tolerance, double3* point, int first,
                 int end) override;
    bool intersectsRect(const double3& corner0, const double3& corner1,
                        const mat4& matrix) override;
    bool intersectsFrustum(const double4* planes) override;
    bool contains(const double3& point, uint8_t plane) override;
    void reset() override;
    void update() override;
    Shape* asShape() override { return this; }

    /// Empties vertices, triangles, segments and links, zeroes the centroid, marks changed.
    void clear();
    /**
     * Fills a guide set for dragging vertex a: the lines of the edges a - 2, a - 1, a and a + 1
     * (indices wrap modulo the vertex count) and the crossings of the line pairs (0, 1), (0, 2),
     * (0, 3), (1, 2), (1, 3), (2, 3). An edge that does not exist, or has no length, gives the
     * line (S, S) without direction, whose crossings fall back to its origin.
     */
    void buildVertexGuides(GuideSet& guides, int vertex);
    /**
     * Angle-step line snapping (`SnapToGuideLines`) against the perpendicular bisector of edge k:
     * the line through the edge's middle along the edge turned a quarter turn about the vertical
     * axis. Writes the snapped point and the winning line's direction. False without vertices,
     * without such an edge or when no line is hit.
     */
    bool snapToEdgeBisector(const ScreenProjectionState& pointer, int edge, double3& point,
                            double3& direction, int steps, double maxDistance);
    /// The same against the edge's own line; a shape of a single vertex V uses the line through V
    /// along +x.
    bool snapToEdgeLine(const ScreenProjectionState& pointer, int edge, double3& point,
                        double3& direction, int steps, double maxDistance);
    /// The vertex at a global index, or null.
    double3* vertexAt(int index);
    /// Same as `update` (the name the document model uses).
    void updateGeometry() { update(); }
    /// The middle of an edge (global edge index); zero when the shape has no such edge.
    double3 edgeMidpoint(int32_t edge) const;
    /// The centre of the box around all vertices, zero without vertices.
    double3 vertexCenter() const;

    // Vertex editing through a cursor into one segment of a shape record.

    /// Refreshes the derived values of a cursor from its segment index. An index out of range is
    /// clamped (to the segment count, or -1 when negative), the derived values are zeroed and
    /// the result is false.
    static bool ResolveVertexIndex(ShapeCursor& cursor);
    /// Inserts n vertices of an array at a local index (clamped to 0..count) of the cursor's
    /// segment and re-derives the later segments. Returns (first + local, local, segment), all -1
    /// for a cursor that does not resolve.
    static ShapePosition InsertVertices(ShapeCursor& cursor, int32_t local, const double3* vertices,
                                        int32_t n);
    /// The same with n copies of one vertex.
    static ShapePosition InsertVertices(ShapeCursor& cursor, int32_t local, const double3& vertex,
                                        int32_t copies);
    /// Removes the vertex at a local index (clamped to 0..count - 1) of the cursor's segment and
    /// re-derives the later segments. All -1 when the segment has no vertex; a segment left
    /// empty stays.
    static ShapePosition RemoveVertex(ShapeCursor& cursor, int32_t local);
    /// Sets the first index of every segment after the cursor's to the end of the one before
    /// it, then refreshes the cursor.
    static void ShiftSegments(ShapeCursor& cursor);

private:
    void ensureSegments();
};

static_assert(sizeof(Shape) <= ObjectSlotSize, "a plan shape must fit a working-copy slot");

} // namespace Tarn::Plan
