/*
 * Turns the outlines FreeType loads into flat triangle meshes. buildGlyphMeshes walks the glyph
 * table, and FreeType's decomposition calls the C callbacks, which feed points and curves to one
 * GlyphOutlineBuilder that serves the whole run. finishGlyph then pairs holes with outer contours,
 * triangulates, and notes which part of the common vertex and index arrays the glyph occupies. The
 * records get their pointers in a second pass, because those arrays can move while they grow. For
 * each glyph the order is beginGlyph, decomposition, finishGlyph.
 */
#include "Tarn/Font/FontFaceImpl.h"

#include FT_OUTLINE_H

#include <cfloat>
#include <cmath>

namespace Tarn {

using filament::math::float2;

namespace {

/// Whether the point lies inside the closed ring of points (crossing count).
bool Inside(const float2* ring, std::uint32_t count, float2 p) {
    bool inside = false;
    for (std::uint32_t i = 0, j = count - 1; i < count; j = i++) {
        const float2 a = ring[i], b = ring[j];
        // The half-open test on y counts a corner level with p once where the ring passes through
        // it, and skips level edges, so the division is never by zero. An odd number of crossings
        // to the right of p means inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

/// The state of one mesh build: curves flattened into contours, contours nested into outer
/// rings and holes, outer rings triangulated with their holes.
struct GlyphOutlineBuilder {
    struct Contour {
        // Counted from the glyph's first vertex, not from the start of the shared array.
        std::uint32_t start = 0;
        std::uint32_t count = 0;
        bool counterClockwise = false;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        float area = 0;  ///< of the box
        float shape = 0; ///< of the contour itself, unsigned
        // Index in `contours` of the outer contour this hole is cut from; stays -1 for outer
        // contours and for holes that nothing holds.
        int parent = -1;
    };
    struct Range {
        // The key of the glyph table as given to finishGlyph; buildGlyphMeshes finds the record
        // again by it.
        std::uint32_t codePoint;
        std::uint32_t vertexStart, vertexCount, indexStart, indexCount;
    };

    // Segments per curve: seven points between the ends, then the end point.
    static constexpr int kCurveSteps = 8;

    std::vector<float2>& vertices;
    std::vector<std::uint32_t>& indices;
    std::size_t glyphVertexStart = 0;
    std::size_t glyphIndexStart = 0;
    // Points of this glyph already closed into contours, and so the start of the contour being
    // collected.
    std::uint32_t runningStart = 0;
    std::uint32_t pointCount = 0;
    std::vector<Contour> contours;
    // Box of the open contour. It starts inverted so that the first point sets all four sides.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    PolygonTriangulator triangulator;
    std::vector<float2> added;
    std::vector<Range> ranges;

    GlyphOutlineBuilder(std::vector<float2>& v, std::vector<std::uint32_t>& i)
        : vertices(v), indices(i) {
        triangulator.plane = PolygonTriangulator::PlaneXY;
    }

    // Leaves `vertices`, `indices` and `ranges` alone, since they grow over the whole run. The box
    // needs no reset here because closeContour leaves it empty.
    void beginGlyph() {
        glyphVertexStart = vertices.size();
        glyphIndexStart = indices.size();
        runningStart = 0;
        pointCount = 0;
        contours.clear();
        triangulator.rings.clear();
        triangulator.indices.clear();
    }

    void addPoint(float x, float y) {
        vertices.push_back({x, y});
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
        ++pointCount;
    }

    void conicTo(float2 c, float2 p) {
        // A copy, not a reference, because addPoint may reallocate the array. The curve starts at
        // the last point added, so a move must have come before it.
        const float2 p0 = vertices.back();
        float t = 0.0f, s = 1.0f;
        for (int i = 1; i < kCurveSteps; ++i) {
            t += 1.0f / kCurveSteps;
            s -= 1.0f / kCurveSteps;
            const float2 q = s * s * p0 + 2.0f * s * t * c + t * t * p;
            addPoint(q.x, q.y);
        }
        // The end point is added as given, not evaluated, so the next segment starts exactly on
        // it.
        addPoint(p.x, p.y);
    }

    void cubicTo(float2 c1, float2 c2, float2 p) {
        const float2 p0 = vertices.back();
        float t = 0.0f, s = 1.0f;
        for (int i = 1; i < kCurveSteps; ++i) {
            t += 1.0f / kCurveSteps;
            s -= 1.0f / kCurveSteps;
            const float2 q =
                    s * s * s * p0 + 3.0f * s * s * t * c1 + 3.0f * s * t * t * c2 + t * t * t * p;
            addPoint(q.x, q.y);
        }
        addPoint(p.x, p.y);
    }

    // Runs at every move to end the contour before it, and from finishGlyph to end the last one.
    // With no open points it only empties the box.
    void closeContour() {
        if (pointCount > 0) {
            // The decomposition ends every contour on its start point.
            vertices.pop_back();
            --pointCount;
            const std::uint32_t n = pointCount;
            if (n >= 1) {
                const float2* pts = vertices.data() + glyphVertexStart + runningStart;
                float sum = 0.0f;
                float2 prev = pts[n - 1];
                // Sums the cross products of neighbouring points, which gives twice the signed
                // area. The unit square (0,0), (1,0), (1,1), (0,1) gives 2: counter-clockwise,
                // with a shape of 1. A sum of zero counts as clockwise.
                for (std::uint32_t i = 0; i < n; ++i) {
                    sum += prev.x * pts[i].y - pts[i].x * prev.y;
                    prev = pts[i];
                }
                Contour c;
                c.start = runningStart;
                c.count = n;
                c.counterClockwise = sum > 0.0f;
                c.minX = minX;
                c.minY = minY;
                c.maxX = maxX;
                c.maxY = maxY;
                c.area = (maxY - minY) * (maxX - minX);
                c.shape = std::abs(sum) / 2.0f;
                contours.push_back(c);
                runningStart += n;
            }
            pointCount = 0;
        }
        minX = minY = FLT_MAX;
        maxX = maxY = -FLT_MAX;
    }

    /// Whether the hole lies inside the outer contour: most of its points do (a hole may touch
    /// its outline).
    bool Holds(const Contour& outer, const Contour& hole) const {
        const float2* points = vertices.data() + glyphVertexStart;
        std::uint32_t inside = 0;
        for (std::uint32_t i = 0; i < hole.count; ++i) {
            inside += Inside(points + outer.start, outer.count, points[hole.start + i]) ? 1 : 0;
        }
        // Strictly more than half: a hole of 8 points needs 5 inside, and an even split fails.
        return 2 * inside > hole.count;
    }

    /// `outerCounterClockwise`: the outline's filled contours run counter-clockwise (PostScript
    /// and CFF outlines), else clockwise (TrueType).
    void finishGlyph(std::uint32_t codePoint, bool outerCounterClockwise) {
        // A glyph that produced no points gets no range, so the second pass leaves its record as
        // it is.
        if (vertices.size() == glyphVertexStart && pointCount == 0) return;
        closeContour();
        const std::size_t vertexCount = vertices.size() - glyphVertexStart;
        const auto isOuter = [outerCounterClockwise](const Contour& c) {
            return c.counterClockwise == outerCounterClockwise;
        };
        // A hole belongs to the smallest outer contour that holds it. Boxes alone are not
        // enough: in a glyph such as U+9023 a stroke's box holds the holes of a part beside it.
        for (std::size_t h = 0; h < contours.size(); ++h) {
            Contour& hole = contours[h];
            if (isOuter(hole)) continue;
            for (std::size_t o = 0; o < contours.size(); ++o) {
                const Contour& c = contours[o];
                if (o == h || !isOuter(c)) continue;
                // The box comparison is cheap and spares the point-by-point count for contours
                // that cannot hold the hole.
                if (c.minX <= hole.minX && c.maxX >= hole.maxX && c.minY <= hole.minY &&
                    c.maxY >= hole.maxY && Holds(c, hole)) {
                    if (hole.parent < 0 || c.shape < contours[hole.parent].shape)
                        hole.parent = static_cast<int>(o);
                }
            }
        }
        const float* xy = vertexCount ? &vertices[glyphVertexStart].x : nullptr;
        // Where an outline crosses itself the triangles gain the crossing points; they join the
        // glyph's vertices after its outline points, once every contour is done with `xy`.
        added.clear();
        for (std::size_t o = 0; o < contours.size(); ++o) {
            if (!isOuter(contours[o]) || !xy) continue;
            triangulator.rings.clear();
            triangulator.rings.push_back({contours[o].start, contours[o].count});
            // A hole without a parent joins no ring list: its points stay in the vertex array, but
            // it cuts nothing.
            for (const Contour& c : contours) {
                if (c.parent == static_cast<int>(o))
                    triangulator.rings.push_back({c.start, c.count});
            }
            triangulator.indices.clear();
            triangulator.triangulatePolygon(xy, vertexCount, 2);
            const auto shift = static_cast<std::uint32_t>(added.size());
            for (const std::uint32_t i : triangulator.indices) {
                // Indices from vertexCount upwards mean points added by this call, so they move
                // past those of earlier contours. With 20 outline points and 2 points added
                // before, index 20 becomes 22.
                indices.push_back(i < vertexCount ? i : i + shift);
            }
            for (std::size_t k = 0; k + 1 < triangulator.addedVertices.size(); k += 2) {
                added.push_back({static_cast<float>(triangulator.addedVertices[k]),
                                 static_cast<float>(triangulator.addedVertices[k + 1])});
            }
        }
        vertices.insert(vertices.end(), added.begin(), added.end());
        ranges.push_back({codePoint, static_cast<std::uint32_t>(glyphVertexStart),
                          static_cast<std::uint32_t>(vertices.size() - glyphVertexStart),
                          static_cast<std::uint32_t>(glyphIndexStart),
                          static_cast<std::uint32_t>(indices.size() - glyphIndexStart)});
    }
};

// 26.6 fixed point to units of the face's size. Not rounded to whole units: at the sizes of the
// mesh fonts rounding folds thin strokes over themselves (a ring that crosses itself cannot be
// triangulated).
float Units(FT_Pos v) { return static_cast<float>(v) / 64.0f; }
// For example, a coordinate of 96 becomes 1.5.
float2 Point(const FT_Vector* p) { return {Units(p->x), Units(p->y)}; }

// The callbacks return 0 because any other value makes FT_Outline_Decompose stop.
int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<GlyphOutlineBuilder*>(user);
    b->closeContour();
    const float2 p = Point(to);
    b->addPoint(p.x, p.y);
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    const float2 p = Point(to);
    static_cast<GlyphOutlineBuilder*>(user)->addPoint(p.x, p.y);
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineBuilder*>(user)->conicTo(Point(control), Point(to));
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    static_cast<GlyphOutlineBuilder*>(user)->cubicTo(Point(c1), Point(c2), Point(to));
    return 0;
}

} // namespace

FontFaceFreetypeMesh::~FontFaceFreetypeMesh() = default;

void FontFaceFreetypeMesh::buildGlyphMeshes(GlyphTable& glyphs, KerningTable&) {
    if (!mFace) return;
    vertices.reserve(192 * glyphs.size());
    indices.reserve(128 * glyphs.size());
    GlyphOutlineBuilder builder(vertices, indices);
    std::vector<std::uint32_t> removed;
    // The two zeros are shift and delta: coordinates arrive as plain 26.6 values, which Units
    // relies on.
    const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        const std::uint32_t key = it->first;
        GlyphMesh& record = it.value();
        if (record.codePoint == 0 ||
            FT_Load_Glyph(mFace, FT_Get_Char_Index(mFace, record.codePoint), mLoadFlags) != 0) {
            // Only noted here; erasing from the table during the walk could upset the iterator.
            removed.push_back(key);
            continue;
        }
        // Rounded up to a whole unit, unlike the outline points: 650 / 64 is about 10.16 and gives
        // 11.
        record.advance = std::ceil(static_cast<float>(mFace->glyph->advance.x) / 64.0f);
        // The glyph slot belongs to the face and the next FT_Load_Glyph overwrites it, so the
        // outline must be used up within this pass.
        const FT_Outline& outline = mFace->glyph->outline;
        if (mFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE || outline.n_contours <= 0 ||
            outline.n_points <= 0 || !outline.points || !outline.contours) {
            removed.push_back(key);
            continue;
        }
        builder.beginGlyph();
        FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &builder);
        // An orientation FreeType cannot determine is handled like PostScript, with
        // counter-clockwise contours as the filled ones.
        builder.finishGlyph(key, FT_Outline_Get_Orientation(const_cast<FT_Outline*>(&outline)) !=
                                         FT_ORIENTATION_TRUETYPE);
    }
    // Shrinking may move the arrays, so it has to come before any record takes a pointer into
    // them.
    vertices.shrink_to_fit();
    indices.shrink_to_fit();
    for (const auto& r : builder.ranges) {
        auto found = glyphs.find(r.codePoint);
        if (found == glyphs.end()) continue;
        // Indices count from the glyph's own first vertex, which matches the pointer passed here.
        // The final false means the record borrows its ranges and never frees them.
        found.value().setMesh(vertices.data() + r.vertexStart, r.vertexCount,
                              indices.data() + r.indexStart, r.indexCount, false);
    }
    for (std::uint32_t key : removed) glyphs.erase(key);
    // The records now depend on the two arrays alone, so the FreeType face is no longer needed.
    releaseData();
    close();
}

} // namespace Tarn
