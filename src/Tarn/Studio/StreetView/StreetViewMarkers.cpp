// The street-view viewer's screen passes: the arrow markers of its cameras drawn through the
// scene canvas of every screen it names, with group colours, the faded look of an inactive
// viewer, the on-screen size clamp, height-range and frustum culling, filled selected markers,
// brightened hovered markers and the thumbnail of a hovered camera's image.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/StreetView/StreetViewState.h"
#include "Tarn/Scene/ViewState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarn::Studio {

using filament::math::double2;
using filament::math::double4;
using filament::math::float2;
using filament::math::float4;

namespace {

using Slot = DrawListStyle::Slot;

// Multiplies the alpha in the top byte and leaves the other 24 bits alone. The product is clamped
// to 0..255 and then truncated, so 0xff0000ff scaled by 0.25 gives 63.75, stored as 63:
// 0x3f0000ff.
std::uint32_t ScaleAlpha(std::uint32_t color, double factor) {
    const double alpha = std::clamp(double(color >> 24) * factor, 0.0, 255.0);
    return (color & 0x00ffffffu) | (std::uint32_t(alpha) << 24);
}

// Takes a point to clip space and divides by w. A point with w of zero has no projection and
// yields (0, 0) instead of a division by zero.
double2 Project(const StreetView::mat4& viewProjection, const StreetView::double3& p) {
    const double4 clip = viewProjection * double4(p, 1.0);
    return clip.w != 0.0 ? double2(clip.x / clip.w, clip.y / clip.w) : double2(0.0);
}

} // namespace

DrawListStyle StreetView::State::DefaultStyle() {
    // The plan's style with larger points and red outlines.
    DrawListStyle s = Plan::PlanBaseStyle();
    s.setFloat(Slot::pointSize, 4.0f);
    s.setColor(Slot::lineColor, 0xff0000ffu);
    return s;
}

// Works in two steps: first it collects a pass for each usable screen in the state, then it draws
// them. Passes hold plain pointers to screens and canvases, so the list is rebuilt on every call.
void StreetView::drawScreenPasses() {
    State& s = *mState;
    s.screenPasses.clear();
    for (Screen* screen : screens) {
        if (screen == nullptr || !screen->isActive() || screen->getScene() == nullptr) continue;
        DrawList* canvas = screen->getScene()->getCanvas();
        if (canvas == nullptr || !canvas->isActive()) continue;
        DrawPass pass;
        pass.list = canvas;
        pass.screen = screen;
        const Camera& camera = *screen->getCamera();
        pass.frustum.setFromMatrix(camera.getProjectionMatrix() * inverse(camera.getModelMatrix()));
        pass.displayScale = screen->getScreenScale();
        s.screenPasses.push_back(pass);
    }
    // Works on a copy, so what the callback changes for group -1 lasts for this call only and the
    // viewer's own style stays as it was.
    DrawListStyle style = s.style;
    if (styleCallback) styleCallback(-1, style);
    for (const DrawPass& pass : s.screenPasses) {
        DrawList& list = *pass.list;
        const int pushed = list.pushStyle(style);
        list.pushStyleFloat(Slot::displayScale, pass.displayScale);
        const int domain = list.spaceDomain(), textDomain = list.textSpaceDomain();
        list.setSpaceDomain(1);
        list.setTextSpaceDomain(1);
        // Column 3 of the camera's model matrix is its position; translating by its negative puts
        // the eye at the origin of what is drawn.
        const double3 eye = pass.screen->getCamera()->getModelMatrix()[3].xyz;
        list.pushTransform(mat4::translation(-eye), false);
        drawPass(pass);
        list.setSpaceDomain(domain);
        list.setTextSpaceDomain(textDomain);
        list.popTransform(1);
        // One more than pushStyle reported, for the display scale pushed separately.
        list.popStyle(pushed + 1);
    }
}

// Style pushes and pops must balance on every path: two sizes always, four colours when the own
// group is not -1, and three faded colours when another group is active. They are popped in
// reverse order.
void StreetView::drawPass(const DrawPass& pass) {
    DrawList& list = *pass.list;
    ViewState view;
    updateViewState(view, *pass.screen);
    const Frustum frustum = pass.frustum;
    DrawListStyle current = list.style();
    const int active = mState->activeGroup;
    const int own = ownGroup();
    const bool isActive = active == -1 || active == own;

    list.pushStyleFloat(Slot::pointSize, 3.0f);
    list.pushStyleFloat(Slot::lineWidth, 0.5f);
    std::vector<int> groups{-1};
    int group = -1;
    if (own != group) {
        group = own;
        if (styleCallback) styleCallback(group, current);
        const std::uint32_t color = current.getColor(Slot::pointColor);
        // All four slots take the group's point colour, so outline and fill match.
        for (int slot :
             {Slot::pointColor, Slot::pointBorderColor, Slot::fillColor, Slot::lineColor}) {
            list.pushStyleColor(slot, color);
        }
    }
    // Must follow the group colours, since it fades whatever is on top of the style stack. The
    // fill slot is left out because drawObject derives a selected marker's fill from the point
    // colour, which is already faded: alpha 255 becomes 63 here and 31 after the 0.5 for
    // selection.
    if (!isActive) {
        for (int slot : {Slot::pointColor, Slot::pointBorderColor, Slot::lineColor}) {
            list.pushStyleColor(slot, ScaleAlpha(list.style().getColor(slot), 0.25));
        }
    }

    const mat4 world = getWorldTransform();
    for (Object* object : mState->visibleObjects) {
        const double scale = markerScale(*object, view);
        const double3 p = object->getPosition();
        // Scales about the camera position, which therefore stays put: with p at x = 10 and scale
        // 2, a vertex at x = 11 moves to x = 12.
        const mat4 m = mat4::translation(p) * mat4::scaling(double3(scale)) * mat4::translation(-p);
        // Set before the culling below, so markers that end up not drawn get the current transform
        // too.
        object->marker.pick.setTransform(world * m, -1);
        const double3 centre = (world * m * double4(object->marker.boundsCentre, 1.0)).xyz;
        const double3 half = scale * object->marker.boundsHalfExtent;
        if (!passesHeightRange(*object, scale)) continue;
        bool inside = true;
        for (const double4& plane : frustum.planes) {
            // Signed distance of the box's nearest point to the plane, negative on the inner side.
            // A centre 3 outside with a projected half size of 2 gives 1 and is culled; a centre 1
            // outside gives -1 and stays.
            const double d = dot(plane.xyz, centre) + plane.w -
                             (std::abs(plane.x) * half.x + std::abs(plane.y) * half.y +
                              std::abs(plane.z) * half.z);
            // Written as a negation so that a NaN distance culls the marker as well; a box that
            // just touches the plane from outside is also culled.
            if (!(d < 0.0)) {
                inside = false;
                break;
            }
        }
        if (!inside) continue;
        const bool selected = (object->flags & kSelected) != 0;
        const bool hovered = (object->flags & kHovered) != 0;
        list.pushTransform(world, false);
        drawObject(list, *object, selected, hovered, selected ? 0.5 : 0.1, m, world, view);
        list.popTransform(1);
    }

    if (!isActive) list.popStyle(3);
    const int popped = groups.back();
    groups.pop_back();
    if (popped != group) {
        group = popped;
        if (styleCallback) styleCallback(group, current);
        list.popStyle(4);
    }
    list.popStyle(2);
}

void StreetView::drawObject(DrawList& list, Object& object, bool selected, bool hovered,
                            double alpha, const mat4& m, const mat4& world, const ViewState& view) {
    const auto& vertices = object.marker.shape.vertices;
    const auto& indices = object.marker.shape.indices;
    list.pushTransform(m, false);
    if (selected) {
        list.pushStyleColor(Slot::fillColor,
                            ScaleAlpha(list.style().getColor(Slot::pointColor), alpha));
        list.drawTriangles(vertices.data(), vertices.size(), indices.data(), indices.size());
        // Draws the triangles again with reversed winding, (0, 1, 2) becoming (0, 2, 1), so the
        // fill has a face towards either side.
        std::vector<std::uint32_t> back(indices);
        for (std::size_t i = 0; i + 2 < back.size(); i += 3) std::swap(back[i + 1], back[i + 2]);
        list.drawTriangles(vertices.data(), vertices.size(), back.data(), back.size());
        list.popStyle(1);
    }
    if (hovered) {
        // Loads the image on first hover. It can fail and leave no texture, in which case the
        // thumbnail is skipped but the marker is still brightened.
        object.prepareTexture();
        if (object.texture != nullptr && vertices.size() >= 7 && object.width > 0 &&
            object.height > 0) {
            const mat4 full = view.viewProjection * world * m;
            const double2 a = Project(full, vertices[3]);
            const double2 b = Project(full, object.getPosition() + 2.0 * object.getViewDirection());
            const double viewportWidth = view.clipToScreen[0][0] * 2.0;
            const double viewportHeight = view.clipToScreen[1][1] * 2.0;
            const double imageAspect = double(object.width) / double(object.height);
            // The thumbnail is 0.3 clip units wide, and its height is corrected for the viewport's
            // shape. For a 1600 x 800 viewport and a 2:1 image, h is 0.3 * 2 / 2 = 0.3, which is
            // 240 by 120 pixels.
            const double h = viewportHeight != 0.0
                                     ? 0.3 * (viewportWidth / viewportHeight) / imageAspect
                                     : 0.0;
            // Grows the thumbnail from b away from a. With a.x = 0.5 and b.x = 0.2 it starts at
            // -0.1 and ends at 0.2; y works the same way.
            const double x = a.x > b.x ? b.x - 0.3 : b.x;
            const double y = a.y > b.y ? b.y - h : b.y;
            list.drawImage(object.texture, true, float2(float(x), float(y)), float2(0.3f, 0.0f),
                           float2(0.0f, float(h)), float4(1.0f), float4(0.0f, 0.0f, 1.0f, 1.0f));
        }
        // Outside the texture check, so the three pushes happen for every hovered marker and match
        // the pop after the outline.
        for (int slot : {Slot::pointColor, Slot::pointBorderColor, Slot::lineColor}) {
            list.pushStyleColor(slot, Plan::BrightenColor(list.style().getColor(slot), 0.33f));
        }
    }
    if (!vertices.empty()) list.drawPolyline(vertices.data(), vertices.size(), true);
    if (hovered) list.popStyle(3);
    list.popTransform(1);
}

} // namespace Tarn::Studio
