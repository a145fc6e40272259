/*
 * Builds one line of text for a status bar from the ground point under the pointer and from the
 * drawing, the measured points or the selection, then paints it into the current ImGui window.
 * Each frame, render() casts the pointer onto the stage's horizontal plane, turns the hit into
 * coordinates and picks one source of measures. The Measure functions fill a GroundMeasure, whose
 * flags tell MeasureText() which parts to print. Lengths, areas and bearings are taken on the
 * ground plane, where east is x and north is -z, so height never counts. The coordinate
 * transformers are kept between frames and rebuilt when the project's system changes.
 */
#include "Tarn/Studio/IntegrationUI/Editor/StatusBarReadout.h"

#include "Tarn/Coord/CRS.h"
#include "Tarn/Coord/CRSRegistry.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Pick/PickRay.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphEdgeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenOverlays.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

// Separates the coordinates, the measures and the snap note; within the measures the gap is two
// spaces.
constexpr const char* kReadoutGap = "    ";

/// The length of a path on the ground plane.
double GroundPathLength(const double3* points, std::size_t count, bool closed) {
    // Heights are left out: from (0, 5, 0) to (3, 9, 4) the length is 5. Writing the loop test as
    // i + 1 < count also keeps an empty path from wrapping below zero, so it yields 0.
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        sum += std::hypot(points[i + 1].x - points[i].x, points[i + 1].z - points[i].z);
    }
    // With two points the closing edge would run back over the only edge and count it twice, so
    // closing needs at least three.
    if (closed && count > 2) {
        sum += std::hypot(points[0].x - points[count - 1].x, points[0].z - points[count - 1].z);
    }
    return sum;
}

/// The area a ring encloses on the ground plane, whichever way it turns.
double GroundRingArea(const double3* points, std::size_t count) {
    // Shoelace sum, which gives twice the signed area. For the (x, z) corners (0, 0), (2, 0), (2,
    // -3), (0, -3) the terms are 0, 6, 6 and 0, so the area is 12 / 2 = 6.
    double twice = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double3& a = points[i];
        // The modulo joins the last point to the first, so the ring must not need its first point
        // repeated at the end.
        const double3& b = points[(i + 1) % count];
        // In (x, -z): x_a * (-z_b) - x_b * (-z_a).
        twice += b.x * a.z - a.x * b.z;
    }
    // The sign only tells the turning direction; dropping it here means a caller that wants to
    // subtract a ring has to negate the result itself.
    return std::abs(twice) * 0.5;
}

/// A distance or a length with two decimals and the unit.
std::string MetresText(double value) { return fmt::format("{:.2f} m", value); }

// The sign becomes the letter and the number is printed without it: -8.5 with 'E' and 'W' gives
// 8.5000000° W. Zero takes the positive letter.
std::string DegreesText(double value, char positive, char negative) {
    return fmt::format("{:.7f}\u00b0 {}", std::abs(value), value < 0.0 ? negative : positive);
}

} // namespace

// --- measures ----------------------------------------------------------------------------

void GroundMeasure::addLength(double value) {
    // The flag is set even when the value is 0, so a path of a single point still shows a length
    // of 0.00 m rather than nothing.
    length += value;
    hasLength = true;
}

// Takes negative values too: MeasureShape() passes inner rings that way so that they reduce the
// sum.
void GroundMeasure::addArea(double value) {
    area += value;
    hasArea = true;
}

void GroundMeasure::addPerimeter(double value) {
    perimeter += value;
    hasPerimeter = true;
}

// Stores the distance and the compass bearing from one point to the other, replacing an earlier
// segment.
void GroundMeasure::setSegment(const double3& from, const double3& to) {
    const double east = to.x - from.x;
    const double north = from.z - to.z;
    distance = std::hypot(east, north);
    // Passing east before north makes the angle run clockwise from north: due east is 90, and due
    // west comes out as -90 and becomes 270 below. Coinciding points get bearing 0.
    double degrees = distance > 0.0 ? std::atan2(east, north) * (180.0 / M_PI) : 0.0;
    if (degrees < 0.0) degrees += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, which this brings back to 0 so
    // that the bearing stays in [0, 360).
    if (degrees >= 360.0) degrees -= 360.0;
    bearing = degrees;
    hasSegment = true;
}

// Sums lengths, areas and perimeters, but a segment cannot be summed: the first one to arrive is
// kept. Values without their flag are skipped, so their parts stay hidden.
void GroundMeasure::add(const GroundMeasure& other) {
    if (other.hasLength) addLength(other.length);
    if (other.hasArea) addArea(other.area);
    if (other.hasPerimeter) addPerimeter(other.perimeter);
    if (other.hasSegment && !hasSegment) {
        distance = other.distance;
        bearing = other.bearing;
        hasSegment = true;
    }
}

GroundMeasure StatusBarReadout::MeasureShape(const Impl::FeatureD& shape) {
    GroundMeasure measure;
    for (const Impl::FeatureSegment& segment : shape.segments) {
        // A segment whose range does not lie within the vertex list is skipped. The sum is formed
        // in size_t, so two large ints cannot overflow it.
        if (segment.offset < 0 || segment.count <= 0 ||
            std::size_t(segment.offset) + std::size_t(segment.count) > shape.vertices.size()) {
            continue;
        }
        const double3* points = shape.vertices.data() + segment.offset;
        const auto count = std::size_t(segment.count);
        // The contour bit is tested first, so a segment carrying both bits counts as a ring and
        // not also as a line.
        if (segment.kind & Impl::FeatureSegment::Contour) {
            if (count < 3) continue;
            const double area = GroundRingArea(points, count);
            // A ring with a parent is cut out of the area, yet its edge still adds to the
            // perimeter: a 10 by 10 square with a 2 by 2 inner ring gives 100 - 4 = 96 and 40 + 8
            // = 48.
            measure.addArea(segment.parent >= 0 ? -area : area);
            measure.addPerimeter(GroundPathLength(points, count, true));
        } else if (segment.kind & Impl::FeatureSegment::LineStrip) {
            measure.addLength(GroundPathLength(points, count, false));
        }
    }
    return measure;
}

GroundMeasure StatusBarReadout::MeasureSelection(const Selection& selection) {
    GroundMeasure measure;
    for (Identifiable* object : selection.selected) {
        if (object == nullptr) continue;
        if (GeometryItem* geometry = object->asGeometryItem()) {
            measure.add(MeasureShape(GeometryItem::GetShapeData(*geometry)));
        } else if (GraphEdgeItem* edge = object->asGraphEdgeItem()) {
            // An edge lacking either end node has no length to give. Otherwise the length is the
            // straight ground distance between the two nodes.
            if (edge->from == nullptr || edge->to == nullptr) continue;
            const double3 ends[2] = {edge->from->GetPlanNode()->point,
                                     edge->to->GetPlanNode()->point};
            measure.addLength(GroundPathLength(ends, 2, false));
        }
    }
    return measure;
}

GroundMeasure StatusBarReadout::MeasureDrawing(int mode, const std::vector<double3>& clicked,
                                               const std::optional<double3>& pointer, bool lines) {
    GroundMeasure measure;
    if (clicked.empty()) return measure;
    // The pointer is treated as the next click, so the figures follow the mouse before the point
    // is placed.
    std::vector<double3> path = clicked;
    if (pointer.has_value()) path.push_back(*pointer);
    switch (mode) {
    case InteractionMode::ShapeDrawing:
    case InteractionMode::GraphDrawing:
        measure.addLength(GroundPathLength(path.data(), path.size(), false));
        // A free shape drawn as an area has both an open length, along the points so far, and a
        // perimeter, which includes the closing edge.
        if (mode == InteractionMode::ShapeDrawing && !lines && path.size() >= 3) {
            measure.addArea(GroundRingArea(path.data(), path.size()));
            measure.addPerimeter(GroundPathLength(path.data(), path.size(), true));
        }
        if (path.size() >= 2) measure.setSegment(path[path.size() - 2], path.back());
        break;
    case InteractionMode::RectangleDrawing:
    case InteractionMode::EllipseDrawing:
    case InteractionMode::ShapeStamping:
        // The first two points only fix one edge, so it is measured as a line with its bearing.
        // From the third point on, the outline built from the first three points is measured
        // instead and no segment is shown.
        if (path.size() == 2) {
            measure.addLength(GroundPathLength(path.data(), 2, false));
            measure.setSegment(path[0], path[1]);
        } else if (path.size() >= 3) {
            const int kind = mode == InteractionMode::EllipseDrawing ? 3 : 2;
            const std::vector<double3>& outline =
                    BuildTemplateShapeVertices(kind, path[0], path[1], path[2], false);
            if (outline.empty()) break;
            // Stamped shapes are measured as areas even when shapes are drawn as lines.
            if (lines && mode != InteractionMode::ShapeStamping) {
                measure.addLength(GroundPathLength(outline.data(), outline.size(), true));
            } else {
                measure.addArea(GroundRingArea(outline.data(), outline.size()));
                measure.addPerimeter(GroundPathLength(outline.data(), outline.size(), true));
            }
        }
        break;
    default: break;
    }
    return measure;
}

GroundMeasure StatusBarReadout::MeasureClicked(const std::vector<double3>& clicked,
                                               const std::optional<double3>& pointer) {
    GroundMeasure measure;
    if (clicked.size() == 1) {
        // The pointer serves as the second point only while there is a single click; from two
        // clicks on, the figures depend on the clicked points alone.
        if (pointer.has_value()) measure.setSegment(clicked.front(), *pointer);
        return measure;
    }
    if (clicked.size() < 2) return measure;
    measure.addLength(GroundPathLength(clicked.data(), clicked.size(), false));
    measure.setSegment(clicked[clicked.size() - 2], clicked.back());
    if (clicked.size() >= 3) {
        measure.addArea(GroundRingArea(clicked.data(), clicked.size()));
        measure.addPerimeter(GroundPathLength(clicked.data(), clicked.size(), true));
    }
    return measure;
}

std::string StatusBarReadout::MeasureText(const GroundMeasure& measure) {
    std::string text;
    if (measure.hasLength)
        text = std::string(Localize("Length")) + " " + MetresText(measure.length);
    if (measure.hasArea) {
        if (!text.empty()) text += "  ";
        text += fmt::format("{} {:.2f} m\u00b2", Localize("Area"), measure.area);
    }
    if (measure.hasPerimeter) {
        if (!text.empty()) text += "  ";
        text += std::string(Localize("Perimeter")) + " " + MetresText(measure.perimeter);
    }
    if (const std::string segment = SegmentText(measure); !segment.empty()) {
        if (!text.empty()) text += "  ";
        text += segment;
    }
    return text;
}

std::string StatusBarReadout::SegmentText(const GroundMeasure& measure) {
    if (!measure.hasSegment) return {};
    // A hair west of north reads as north, not as 360.00.
    const double bearing = measure.bearing >= 359.995 ? 0.0 : measure.bearing;
    return fmt::format("{} {}  {} {:.2f}\u00b0", Localize("Distance"), MetresText(measure.distance),
                       Localize("Bearing"), bearing);
}

// --- the pointer ---------------------------------------------------------------------------

StatusBarReadout& StatusBarReadout::Instance() {
    static StatusBarReadout readout;
    return readout;
}

StatusBarReadout::StatusBarReadout() = default;
StatusBarReadout::~StatusBarReadout() = default;

void StatusBarReadout::bindSystem(const Project& project) {
    const ProjectCRS& crs = project.crs;
    const std::array<double, 3> origin{crs.origin.x, crs.origin.y, crs.origin.z};
    // The system, its kind and the origin together form the cache key, so the transformers are
    // rebuilt only when one of them changes and not on every frame.
    if (crs.crs == mSystem && crs.kind == mKind && origin == mOrigin) return;
    mSystem = crs.crs;
    mKind = crs.kind;
    mOrigin = origin;
    // Both are dropped before the early return below, so a project without a system cannot go on
    // using the transformers of the previous one.
    mToProject.reset();
    mToGeographic.reset();
    if (crs.crs == nullptr) return;
    // A local east-north-up frame has no coordinates of its own beyond the local ones.
    if (crs.crs->type != Coord::CRSType::Topocentric) {
        // Source and target are the same system; only the origin differs, which turns offsets from
        // the project's origin into full coordinates.
        mToProject = Coord::Transformer::create(crs.crs, crs.crs, origin,
                                                Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
    }
    // Other systems that are not projected already print degrees through the first transformer, so
    // they get no second pair.
    if (crs.crs->projected || crs.crs->type == Coord::CRSType::Topocentric) {
        if (const Coord::CRS* geographic = Coord::CRSRegistry::find("EPSG:4326")) {
            mToGeographic = Coord::Transformer::create(
                    crs.crs, geographic, origin, Coord::Transformer::Origin{0.0, 0.0, 0.0}, true);
        }
    }
}

// Starts with the system's key and its coordinates, then adds longitude and latitude where there
// is a transformer for them. Without a system only the local offsets are given: (12.5, 0, -40)
// reads E 12.50  N 40.00.
std::string StatusBarReadout::pointerText(const double3& ground, const Project& project) {
    bindSystem(project);
    const double east = ground.x;
    const double north = -ground.z;
    const std::string local = fmt::format("E {:.2f}  N {:.2f}", east, north);
    const Coord::CRS* crs = project.crs.crs;
    if (crs == nullptr) return local;
    // The code below relies on x being the easting or longitude and y the northing or latitude,
    // whatever the system.
    constexpr int kOrder = Coord::Transformer::KeepOrder;
    std::string text = crs->key + "  ";
    double x = 0.0, y = 0.0;
    // Without a transformer, or when the conversion fails, the local offsets take the place of the
    // coordinates.
    if (mToProject && Coord::Transformer::forward2D(mToProject.get(), east, north, x, y, kOrder)) {
        text += crs->projected ? fmt::format("E {:.2f}  N {:.2f}", x, y)
                               : DegreesText(x, 'E', 'W') + "  " + DegreesText(y, 'N', 'S');
    } else {
        text += local;
    }
    if (mToGeographic &&
        Coord::Transformer::forward2D(mToGeographic.get(), east, north, x, y, kOrder)) {
        text += "  |  " + DegreesText(x, 'E', 'W') + "  " + DegreesText(y, 'N', 'S');
    }
    return text;
}

// The first view that holds the pointer decides. If its ray misses the plane the result is empty,
// and later views are not tried.
std::optional<double3> StatusBarReadout::groundUnderPointer(const Project& project) const {
    const Stage* stage = project.selection.currentStage;
    const double elevation = stage != nullptr ? stage->elevation : 0.0;
    for (Screen* view : GetViewScreens()) {
        if (view == nullptr || !view->isActive()) continue;
        // Inside the view, and not under a window of the UI (which takes the hover then).
        const std::uint32_t flags = view->getInputFlags();
        if (!(flags & InputHandler::INPUT_INSIDE) ||
            !(flags & (InputHandler::INPUT_HOVERED | InputHandler::INPUT_FOCUSED))) {
            continue;
        }
        filament::math::double2 at(0.0);
        if (!ViewPointer(*view, at)) continue;
        PickRay ray;
        ray.fromScreen(*view, at.x, at.y);
        // The ray is relative to the view's origin, so the plane is moved into the same frame and
        // the hit moved back. With elevation 3 and an origin at height 100, the plane lies at -97
        // and the returned point is at height 3 again.
        const double3 shift = ray.viewState.origin;
        double3 hit(0.0);
        if (IntersectRayPlane(ray.shifted.start, ray.shifted.end,
                              double3(0.0, elevation, 0.0) - shift, double3(0.0, 1.0, 0.0), &hit,
                              nullptr) != kRayPlaneHit) {
            return std::nullopt;
        }
        return hit + shift;
    }
    return std::nullopt;
}

void StatusBarReadout::render(float width) {
    GlobalContext& global = GlobalContext::Instance();
    const Project* project = global.GetEditorState();
    // Cleared before the early return, so that no segment text of an earlier frame remains when
    // there is no project or no room.
    mSegmentText.clear();
    if (project == nullptr || width <= 0.0f) return;
    const std::optional<double3> ground = groundUnderPointer(*project);
    std::string text;
    if (ground.has_value()) text = pointerText(*ground, *project);

    // What is being drawn, else the selection.
    GroundMeasure measure;
    const int mode = global.CurrentMode();
    const Plan::Plan* plan = global.GetPlanView();
    auto* delegator = plan != nullptr ? dynamic_cast<PlanDelegator*>(plan->delegator()) : nullptr;
    // A working shape counts only while the delegator's active mode agrees with the global mode;
    // otherwise the choice falls through to the measured points or the selection.
    Plan::Shape* working = delegator != nullptr && delegator->modes.activeMode == mode
                                   ? delegator->modes.shapeFor(mode)
                                   : nullptr;
    if (working != nullptr && working->vertexCount() > 0) {
        measure = MeasureDrawing(mode, working->data.vertices, ground, global.IsShapeAsLines());
    } else if (mode == InteractionMode::Measure && delegator != nullptr) {
        measure = MeasureClicked(delegator->modes.measured, ground);
    } else {
        measure = MeasureSelection(project->selection);
    }
    mSegmentText = SegmentText(measure);
    const std::string measured = MeasureText(measure);
    if (!measured.empty()) text += (text.empty() ? "" : kReadoutGap) + measured;
    // What the pointer snaps to while drawing or editing a shape.
    if (delegator != nullptr && ground.has_value() && mode >= InteractionMode::ShapeDrawing &&
        mode <= InteractionMode::ShapeEditing) {
        if (const Plan::SnapHit& snap = delegator->snapHit(); snap.kind != Plan::SnapHit::None) {
            text += (text.empty() ? "" : kReadoutGap) + std::string(Localize("Snap")) + ": " +
                    Localize(Plan::SnapHit::KindName(snap.kind));
        }
    }
    if (text.empty()) return;

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float top = ImGui::GetWindowPos().y;
    // Centres the text in the window's height: a 30 pixel window with 14 pixel text starts it 8
    // pixels below the top.
    const float y = top + (ImGui::GetWindowHeight() - ImGui::GetTextLineHeight()) * 0.5f;
    // Drawn on the window without taking a place in its layout: the buttons keep their line.
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Text wider than the given width is cut off at its right edge. The last argument intersects
    // this rectangle with the current one, and the push must be matched by the pop below.
    list->PushClipRect(ImVec2(at.x, top), ImVec2(at.x + width, top + ImGui::GetWindowHeight()),
                       true);
    list->AddText(ImVec2(at.x, y), ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
    list->PopClipRect();
}

} // namespace Tarn::Studio::IntegrationUI
