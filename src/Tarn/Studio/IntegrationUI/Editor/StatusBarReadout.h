#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <math/vec3.h>

namespace Tarn {
namespace Coord {
class Transformer;
}
namespace Impl {
template <typename T, typename I> struct Feature;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Project;
class Selection;

/// Lengths and areas on the ground plane (x and -z; heights are left out), in the project's
/// units (metres in the systems a project takes).
struct GroundMeasure {
    double length = 0.0;    ///< lines, graph edges and the sides of what is being drawn
    double area = 0.0;      ///< polygons, holes taken away
    double perimeter = 0.0; ///< polygons: every ring's outline, holes' too
    /// The segment under way while drawing: from the last clicked point to the pointer (or
    /// between the last two clicked points), its length and its bearing in degrees clockwise
    /// from north (0 to 360; 0 for a segment of no length).
    double distance = 0.0;
    double bearing = 0.0;
    bool hasLength = false;
    bool hasArea = false;
    bool hasPerimeter = false;
    bool hasSegment = false;

    void addLength(double value);
    void addArea(double value);
    void addPerimeter(double value);
    /// The segment from one ground point to another (heights left out).
    void setSegment(const filament::math::double3& from, const filament::math::double3& to);
    /// Sums lengths, areas and perimeters; a segment is taken only when this has none.
    void add(const GroundMeasure& other);
};

/**
 * What the status bar reads out left of its buttons, for a person at work in the views: where
 * the pointer is on the ground of the current stage, in the project's coordinates and, in a
 * georeferenced project, in longitude and latitude with the project's system code; and the
 * length and area of what is being drawn or, otherwise, of the selection (lines and edges by
 * length, polygons by area).
 *
 * One per process; main thread. The pointer part keeps the transformers of the project's system
 * until the system or its origin changes.
 */
class StatusBarReadout {
public:
    static StatusBarReadout& Instance();

    StatusBarReadout();
    ~StatusBarReadout();
    StatusBarReadout(const StatusBarReadout&) = delete;
    StatusBarReadout& operator=(const StatusBarReadout&) = delete;

    /// Draws the read-out at the cursor, cut at `width` pixels; nothing while there is nothing
    /// to say. Inside the status bar's window.
    void render(float width);

    /**
     * The text of a ground point: "E %.2f  N %.2f" of (x, -z) without a coordinate system (or in
     * a local east-north-up one), else the system's code, the point in its coordinates and, when
     * the system is projected, "|" and the longitude and latitude ("%.7f°", E or W, N or S). A
     * point the system cannot convert shows its local coordinates alone.
     */
    std::string pointerText(const filament::math::double3& ground, const Project& project);

    /// "Length 12.35 m", "Area 3.50 m²", "Perimeter 8.20 m" and the segment's text of what the
    /// measure has, apart by two spaces.
    static std::string MeasureText(const GroundMeasure& measure);
    /// "Distance 5.00 m  Bearing 36.87°" of the measure's segment; empty without one.
    static std::string SegmentText(const GroundMeasure& measure);
    /// The segment's text of what was drawn in the last frame's status bar (shown beside the
    /// pointer too); empty when nothing is being drawn.
    const std::string& segmentText() const { return mSegmentText; }
    /// The line runs of a shape record by length and its contours by area (a contour whose
    /// parent is another contour is a hole).
    static GroundMeasure MeasureShape(const Tarn::Impl::Feature<double, std::uint32_t>& shape);
    /// The selected geometry items and graph edges, summed.
    static GroundMeasure MeasureSelection(const Selection& selection);
    /**
     * What a drawing mode shows with its clicked vertices and the pointer: shape and graph
     * drawing (1, 5) the length of the path to the pointer and, for a shape of three points or
     * more, the area it closes; rectangle, ellipse and stamping (2, 3, 4) the length of the
     * first side, then the area of the shape the third point spans. No pointer: the clicked
     * vertices alone. `lines`: shapes are drawn as lines (no area).
     */
    /**
     * Measure Mode's points: one clicked, the distance and bearing to the pointer; two or more,
     * the length of their path and the distance and bearing of its last side; three or more,
     * also the area and the perimeter of the polygon they make. The pointer counts only while a
     * single point is clicked.
     */
    static GroundMeasure MeasureClicked(const std::vector<filament::math::double3>& clicked,
                                        const std::optional<filament::math::double3>& pointer);
    static GroundMeasure MeasureDrawing(int mode,
                                        const std::vector<filament::math::double3>& clicked,
                                        const std::optional<filament::math::double3>& pointer,
                                        bool lines);

private:
    /// The ground point under the pointer in the view it is over, if any.
    std::optional<filament::math::double3> groundUnderPointer(const Project& project) const;
    void bindSystem(const Project& project);

    std::string mSegmentText;
    const void* mSystem = nullptr; ///< the catalog entry the transformers were made for
    std::int32_t mKind = -1;
    std::array<double, 3> mOrigin{};
    std::unique_ptr<Coord::Transformer> mToProject;
    std::unique_ptr<Coord::Transformer> mToGeographic;
};

} // namespace Tarn::Studio::IntegrationUI
