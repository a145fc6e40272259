/*
 * Draws the flat annotations over the four scene views: caption, selection boxes, drop marker,
 * north arrow, stage level lines and measure label. InitializeGlobalDrawList hangs a callback on
 * the canvas of each view's scene; when a view is drawn, the callback wraps the engine's draw list
 * in a DrawListCanvas and passes it to RenderScreenOverlays, which chooses the parts by view
 * index. The parts draw through the OverlayCanvas interface alone and share its state, namely the
 * layer, the space domains and the style and transform stacks. Each part must therefore restore
 * what it sets and pop exactly as many styles as it pushed.
 */
#include "Tarn/Studio/IntegrationUI/Editor/ScreenOverlays.h"
#include "Tarn/Studio/IntegrationUI/Editor/StatusBarReadout.h"

#include "Tarn/Core/Box.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Plan/Renderer.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Windows/AssetDropState.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/MeasureHelperSettings.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

// Colours are packed with alpha in the top byte, then blue, green and red in the lowest, so
// 0xFF0000FF is opaque red.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
// Indexed by view index, in the same order as the views of GetViewScreens.
constexpr const char* kScreenNames[4] = {"Perspective", "Top", "Front", "Right"};
// The shared depth of whatever is placed directly in clip space: level lines, north arrow and
// measure label.
constexpr double kDepth = 0.9999;

/// The overlay canvas over the engine's draw list of the view being drawn.
class DrawListCanvas final : public OverlayCanvas {
public:
    // Keeps a reference to the list and a plain pointer to the screen, owning neither, so the
    // canvas must not outlive the draw callback. A null screen is allowed: the getters then return
    // 0, false or a scale of 1.
    DrawListCanvas(DrawList& list, Screen* screen) : mList(list), mScreen(screen) {}
    void setLayer(int layer) override { mList.setLayer(layer); }
    int layer() const override { return mList.layer(); }
    void setSpaceDomain(int domain) override { mList.setSpaceDomain(domain); }
    int spaceDomain() const override { return mList.spaceDomain(); }
    void setTextSpaceDomain(int domain) override { mList.setTextSpaceDomain(domain); }
    int textSpaceDomain() const override { return mList.textSpaceDomain(); }
    void pushStyleInt(int slot, std::int32_t value) override { mList.pushStyleInt(slot, value); }
    void pushStyleFloat(int slot, float value) override { mList.pushStyleFloat(slot, value); }
    void pushStyleColor(int slot, std::uint32_t abgr) override { mList.pushStyleColor(slot, abgr); }
    void popStyle(int count) override { mList.popStyle(count); }
    bool pushViewOrigin() override { return mList.pushViewOrigin(); }
    bool pushScreenScale(const double3& anchor, double pixels) override {
        return mList.pushScreenScale(anchor, pixels);
    }
    void popTransform(int count) override { mList.popTransform(count); }
    void drawLines(const double3* points, std::size_t count) override {
        mList.drawLines(points, count, nullptr, 0);
    }
    void drawPoints(const double3* points, std::size_t count) override {
        mList.drawPoints(points, count);
    }
    void drawOrientedBox(const mat4& box) override { mList.drawOrientedBox(box); }
    void drawCircle(const double3& centre, const double3& normal, double radius,
                    int segments) override {
        mList.drawCircle(centre, normal, radius, segments, true);
    }
    double drawText(const std::string& text, const double3& position) override {
        double bounds[6] = {};
        mList.drawText(text.c_str(), text.size(), position, bounds);
        // Entry 3 of the bounds is used as half the text's extent along x, so doubling it gives
        // the width by which the caption moves its pen. If no bounds are written the result is 0.
        return 2.0 * bounds[3];
    }
    // Projects the point (0, worldY, 0), which suits views where the height on screen depends on
    // world y alone, as in the front and right views that draw level lines. A w of 0 yields 0
    // instead of a division by zero.
    double clipY(double worldY) const override {
        const filament::math::double4 p =
                mList.clipFromWorld() * filament::math::double4(0.0, worldY, 0.0, 1.0);
        return p.w != 0.0 ? p.y / p.w : 0.0;
    }
    float viewportWidth() const override {
        return mScreen != nullptr ? mScreen->getViewportWidth() : 0.0f;
    }
    float viewportHeight() const override {
        return mScreen != nullptr ? mScreen->getViewportHeight() : 0.0f;
    }
    float displayScale() const override {
        return mScreen != nullptr ? mScreen->getScreenScale() : 1.0f;
    }
    float viewportLeft() const override { return viewportValue(0); }
    float viewportBottom() const override { return viewportValue(1); }
    bool pointerInside() const override {
        return mScreen != nullptr && (mScreen->getInputFlags() & InputHandler::INPUT_INSIDE) != 0;
    }
    double2 pointer() const override {
        double2 at(0.0);
        // When the view has no window or input queue, ViewPointer leaves the value untouched and
        // the result is (0, 0).
        if (mScreen != nullptr) ViewPointer(*mScreen, at);
        return at;
    }
    bool northOnScreen(double2& direction) const override {
        const Camera* camera = mScreen != nullptr ? mScreen->getCamera() : nullptr;
        if (camera == nullptr) return false;
        // North is the world's -Z axis. The w of 0 makes it a direction, so the camera's position
        // has no influence.
        const double4 north = camera->computeViewMatrix() * double4(0.0, 0.0, -1.0, 0.0);
        const double2 onScreen(north.x, north.y);
        // Looking straight along the north axis leaves almost no length on screen, and normalizing
        // it would give a meaningless direction. The negated test turns away NaN too.
        if (!(length(onScreen) > 1e-3)) return false;
        direction = normalize(onScreen);
        return true;
    }
    bool groundUnderPointer(MeasureHelperSettings& settings, double3& world) override {
        if (mScreen == nullptr) return false;
        const double2 at = pointer();
        PickRay& ray = settings.pickRay;
        ray.fromScreen(*mScreen, at.x, at.y);
        const double3 origin = ray.viewState.origin;
        double3 hit(0.0);
        // The ray is relative to the view's origin, so the ground plane y = 0 is given through
        // -origin and the hit is moved back afterwards. With the origin at y = 10 the plane lies
        // at -10, and the hit's -10 + 10 gives world y 0. On a miss, world keeps its old value.
        const int result = IntersectRayPlane(ray.shifted.start, ray.shifted.end, -origin,
                                             double3(0.0, 1.0, 0.0), &hit, nullptr);
        if ((result & (kRayPlaneHit | 8)) == 0) return false;
        world = hit + origin;
        return true;
    }

private:
    float viewportValue(int i) const {
        if (mScreen == nullptr) return 0.0f;
        float values[4] = {};
        mScreen->getViewportValues(values[0], values[1], values[2], values[3]);
        return values[i];
    }
    DrawList& mList;
    Screen* mScreen;
};

std::string Format(const char* format, double value) {
    char text[32];
    // Text beyond 31 characters is cut off, never written past the buffer.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::uint32_t DisplayColor(const filament::math::float3& rgb, std::uint8_t alpha) {
    auto byte = [](float v) {
        // Adding 0.5 rounds to the nearest step and the clamp follows: 0.5 becomes 128, 1.0
        // reaches 255.5 and is held at 255, and negative values give 0.
        return static_cast<std::uint32_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    return byte(rgb.x) | (byte(rgb.y) << 8) | (byte(rgb.z) << 16) | (std::uint32_t(alpha) << 24);
}

void DrawScreenCaption(const ScreenOverlayContext& context, OverlayCanvas& canvas) {
    const int previousLayer = canvas.layer();
    const int previousDomain = canvas.textSpaceDomain();
    canvas.setLayer(3);
    canvas.setTextSpaceDomain(3);
    canvas.pushStyleFloat(13, 11.0f);
    canvas.pushStyleColor(14, kWhite);
    canvas.pushStyleColor(21, kBlack);
    canvas.pushStyleFloat(20, 1.0f);
    canvas.pushStyleInt(17, 0);
    // Counts the pushes so that one popStyle at the end fits every path: 5 for the view name
    // alone, 7 with stage and layer, 8 when "Any" follows and 9 when a working layer is named. A
    // new push needs its own increment.
    int pushed = 5;
    const float scale = canvas.displayScale();
    const double left = 16.0 * scale;
    double x = left;
    // Text positions here are pixels from the viewport's lower left corner, so the first line is
    // found by going down from the viewport height.
    double y = canvas.viewportHeight() - 16.0 * scale;
    // The pen moves right along a line by the width of what was written.
    auto append = [&](const std::string& text) { x += canvas.drawText(text, {x, y, 0.0}); };
    // The clamp keeps an index outside 0 to 3 from reading past the name table.
    append(kScreenNames[std::clamp(context.viewIndex, 0, 3)]);
    const Selection* selection = context.project != nullptr ? &context.project->selection : nullptr;
    if (selection != nullptr && selection->currentStage != nullptr &&
        selection->currentLayer != nullptr) {
        Stage* stage = selection->currentStage;
        x = left;
        // Steps down by 1.75 times the first line's text size of 11, which is 19.25 pixels at
        // scale 1 and 38.5 at scale 2.
        y -= 1.75 * 11.0 * scale;
        canvas.pushStyleFloat(13, 9.0f);
        append(std::string(stage->displayName()) + " / ");
        // Pushed after the stage name has been written, so only the layer's name takes the layer's
        // colour.
        canvas.pushStyleColor(14, DisplayColor(selection->currentLayer->color));
        append(selection->currentLayer->displayName());
        pushed += 2;
        const int category = GlobalContext::Instance().IsPlanEditableSelection(stage);
        if (category >= 1 && category <= 3) {
            canvas.pushStyleColor(14, kWhite);
            ++pushed;
            append(" + ");
            // Categories 1 to 3 map to working layers 0 to 2. A null entry is written as "Any" in
            // the white pushed just before.
            if (const Layer* target = stage->workingLayers[std::size_t(category - 1)]) {
                canvas.pushStyleColor(14, DisplayColor(target->color));
                ++pushed;
                append(target->displayName());
            } else {
                append(Localize("Any"));
            }
        }
    }
    canvas.popStyle(pushed);
    canvas.setTextSpaceDomain(previousDomain);
    canvas.setLayer(previousLayer);
}

bool SelectionBox(const Item& item, mat4& box) {
    const ItemNode* node = item.node();
    if (node == nullptr || node->isHidden()) return false;
    Box local;
    if (const auto* nodable = dynamic_cast<const ItemNodable*>(&item))
        local = nodable->localBounds();
    // The item's own bounds come first and the node's are the fallback when those are missing or
    // have no extent. The test asks for all three half extents to be zero, so a flat item with one
    // zero extent still gets a box.
    if (local.halfExtent == double3(0.0)) local = node->getLocalBounds();
    if (local.halfExtent == double3(0.0)) return false;
    const mat4 world = node->getWorldTransform();
    const double4 centre = world * double4(local.center, 1.0);
    // The columns are the node's world axes scaled by the half extents, followed by the centre, so
    // the matrix carries the cube from -1 to 1 onto the box. Half extents (2, 1, 3) without
    // rotation or scale put 2, 1 and 3 on the diagonal.
    box = mat4(double4(world[0].xyz * local.halfExtent.x, 0.0),
               double4(world[1].xyz * local.halfExtent.y, 0.0),
               double4(world[2].xyz * local.halfExtent.z, 0.0), double4(centre.xyz, 1.0));
    return true;
}

void DrawSelectionBounds(const Selection& selection, OverlayCanvas& canvas) {
    for (Identifiable* object : selection.selected) {
        // The selection can hold objects that are not items. The cast gives null for those, as it
        // does for a null entry, and they are skipped.
        const auto* item = dynamic_cast<const Item*>(object);
        mat4 box;
        if (item == nullptr || !SelectionBox(*item, box)) continue;
        const Layer* owner = item->GetParent();
        canvas.pushStyleInt(12, 2);
        canvas.pushStyleFloat(6, 0.5f);
        canvas.pushStyleColor(7, owner != nullptr ? DisplayColor(owner->color) : kWhite);
        canvas.drawOrientedBox(box);
        // Pops inside the loop, so one item's colour doesn't pile up on the stack below the next
        // item's.
        canvas.popStyle(3);
    }
}

void DrawAssetDropMarker(OverlayCanvas& canvas, const Layer* layer, const double3& point) {
    // The offsets from the point used below are in the units of this transform, which keeps the
    // marker's size on screen steady. If the push is refused they are world units, and no
    // transform may be popped at the end.
    const bool scaled = canvas.pushScreenScale(point, 32.0);
    const int previousLayer = canvas.layer();
    canvas.setLayer(3);
    int pushed = 0;
    if (layer != nullptr) {
        const std::uint32_t colour = Plan::BrightenColor(DisplayColor(layer->color), 0.33f);
        canvas.pushStyleInt(12, 2);
        for (int slot : {2, 4, 7, 11}) canvas.pushStyleColor(slot, colour);
        canvas.pushStyleFloat(6, 0.5f);
        canvas.drawCircle(point, double3(0.0, 1.0, 0.0), 0.5, 16);
        canvas.pushStyleInt(5, 1);
        canvas.pushStyleFloat(0, 4.0f);
        canvas.drawPoints(&point, 1);
        // Halves the alpha byte alone and keeps the colour: an alpha of 255 becomes 127. The axis
        // lines are thus fainter than the circle and the point.
        const std::uint32_t halfAlpha = (colour & 0x00FFFFFFu) | (((colour >> 24) / 2) << 24);
        canvas.pushStyleColor(7, halfAlpha);
        canvas.pushStyleFloat(8, 4.0f);
        canvas.pushStyleFloat(9, 4.0f);
        canvas.pushStyleFloat(10, 0.0f);
        // The twelve pushes are the line mode, four colours, the circle's width, two for the point
        // and four for the axis lines. Any push added to this branch must be counted here.
        pushed = 12;
        // Points are read in pairs, one line per pair, so the start point is repeated for each
        // axis. The vertical line is twice as long as the two on the ground.
        const double3 axes[6] = {point, point + double3(4, 0, 0), point, point + double3(0, 8, 0),
                                 point, point + double3(0, 0, 4)};
        canvas.drawLines(axes, 6);
    } else {
        // Without a layer there is no colour to borrow, and a single red point is all that marks
        // the place.
        canvas.pushStyleInt(5, 4);
        canvas.pushStyleColor(2, 0xFF0000FFu);
        canvas.pushStyleFloat(0, 16.0f);
        pushed = 3;
        canvas.drawPoints(&point, 1);
    }
    canvas.popStyle(pushed);
    canvas.setLayer(previousLayer);
    if (scaled) canvas.popTransform(1);
}

bool ViewPointer(const Screen& view, double2& at) {
    const WindowNode* node = view.getWindowNode();
    // A view that shares another screen may have no window node of its own, so the pointer comes
    // from the window of the screen it shares. Only one step of sharing is followed.
    if (node == nullptr && view.getShareScreen() != nullptr) {
        node = view.getShareScreen()->getWindowNode();
    }
    const Tarn::Window* window = node != nullptr ? node->getWindow() : nullptr;
    if (window == nullptr || window->getInputQueue() == nullptr) return false;
    const InputSnapshot& snapshot = window->getInputQueue()->getSnapshot();
    // The position belongs to the whole window and not to the view. DrawMeasureLabel subtracts the
    // viewport's left and bottom edges itself.
    at = double2(snapshot.pointerX, snapshot.pointerY);
    return true;
}

void DrawMeasureLabel(MeasureHelperSettings& settings, OverlayCanvas& canvas,
                      const std::string& segment) {
    double3 world(0.0);
    const bool hit = canvas.groundUnderPointer(settings, world);
    const double2 at = canvas.pointer();
    const double width = canvas.viewportWidth();
    const double height = canvas.viewportHeight();
    // Leaves before anything is pushed, since both sizes are divisors below.
    if (!(width > 0.0) || !(height > 0.0)) return;
    // Maps window pixels to the clip range -1 to 1. With the viewport's left edge at 100, a width
    // of 800, no offset and the pointer at 500, x is 400 / 800 * 2 - 1 = 0, the middle of the
    // view.
    const double x = (at.x + settings.offsetX - canvas.viewportLeft()) / width * 2.0 - 1.0;
    const double y = (at.y + settings.offsetY - canvas.viewportBottom()) / height * 2.0 - 1.0;
    const int previousDomain = canvas.textSpaceDomain();
    canvas.setTextSpaceDomain(2);
    canvas.pushStyleInt(17, settings.alignment);
    canvas.pushStyleFloat(13, settings.textSize);
    canvas.pushStyleFloat(20, 1.0f);
    if (hit && (settings.mode == 1 || settings.mode == 2)) {
        char text[128];
        if (settings.mode == 1) {
            // Negating z makes the second coordinate grow towards north. Mode 2 adds the height y
            // as a third value, so the order is east, north, up.
            const double values[2] = {world.x, -world.z};
            FormatCoordinates(settings.format2, values, 2, text, sizeof text);
        } else {
            const double values[3] = {world.x, -world.z, world.y};
            FormatCoordinates(settings.format3, values, 3, text, sizeof text);
        }
        canvas.drawText(text, {x, y, kDepth});
    }
    // Depends only on the ground hit and the text, so the segment is shown in other modes too,
    // where no coordinates are drawn.
    if (hit && !segment.empty()) {
        // A line lower: the text's size and a little more.
        const double below = (settings.offsetY - 1.5 * settings.textSize) / height * 2.0;
        // Builds the same height as y, lowered by 1.5 text sizes: a size of 12 in a view 600
        // pixels high puts it 18 pixels lower, or 0.06 in clip space.
        const double lower = (at.y - canvas.viewportBottom()) / height * 2.0 - 1.0 + below;
        canvas.drawText(segment.c_str(), {x, lower, kDepth});
    }
    canvas.popStyle(3);
    canvas.setTextSpaceDomain(previousDomain);
}

void DrawNorthArrow(OverlayCanvas& canvas) {
    double2 north(0.0);
    const double width = canvas.viewportWidth();
    const double height = canvas.viewportHeight();
    if (!(width > 0.0) || !(height > 0.0) || !canvas.northOnScreen(north)) return;
    // Never below 1, so a small display scale can't shrink the arrow.
    const double scale = std::max(1.0f, canvas.displayScale());
    // Pixel offsets into clip space offsets (the depth stays the middle's); the arrow's middle
    // 40 pixels in from the right, 72 down from the top.
    const auto clip = [&](double2 pixels) {
        return double3(pixels.x * 2.0 / width, pixels.y * 2.0 / height, 0.0);
    };
    // In an 800 x 600 view at scale 1 the middle lies at (0.9, 0.76).
    const double3 middle(1.0 - 40.0 * scale * 2.0 / width, 1.0 - 72.0 * scale * 2.0 / height,
                         kDepth);
    const double half = 16.0 * scale;
    // North turned by a quarter turn, still in pixels. Each offset is converted to clip space only
    // after it is complete; otherwise the view's aspect ratio would skew the arrow head.
    const double2 side(-north.y, north.x);
    const double3 tip = middle + clip(north * half);
    const double3 tail = middle - clip(north * half);
    const double3 lines[6] = {tail, tip,
                              tip,  tip - clip(north * (7.0 * scale) + side * (5.0 * scale)),
                              tip,  tip - clip(north * (7.0 * scale) - side * (5.0 * scale))};
    const int previousDomain = canvas.spaceDomain();
    canvas.setSpaceDomain(2);
    canvas.pushStyleInt(12, 2);
    canvas.pushStyleFloat(6, 1.5f);
    canvas.pushStyleColor(7, kWhite);
    canvas.drawLines(lines, 6);
    const int previousText = canvas.textSpaceDomain();
    canvas.setTextSpaceDomain(2);
    canvas.pushStyleFloat(13, 12.0f);
    canvas.pushStyleFloat(20, 1.0f);
    canvas.pushStyleInt(17, 4);
    // The letter sits 10 scaled pixels beyond the tip, in the arrow's own direction, so it travels
    // around with it.
    canvas.drawText("N", middle + clip(north * (half + 10.0 * scale)));
    // Three line styles and three text styles leave the stack together.
    canvas.popStyle(6);
    canvas.setTextSpaceDomain(previousText);
    canvas.setSpaceDomain(previousDomain);
}

void DrawStageLevelLines(const Stage& stage, bool current, OverlayCanvas& canvas) {
    const double elevation = stage.elevation;
    // The clip range is relative to the stage's elevation: at elevation 3, a range of -1 to 4
    // draws its lines at world heights 2 and 7.
    const double yMin = canvas.clipY(elevation + stage.clipRangeY.x);
    const double yMax = canvas.clipY(elevation + stage.clipRangeY.y);
    const std::uint8_t alpha = current ? 255 : 63;
    const Layer* labeling = nullptr;
    // The first layer with layerType 3 lends the lines its colour. A stage without one gets white,
    // at the same alpha.
    for (const Layer* layer : stage.layers) {
        if (layer != nullptr && layer->layerType == 3) {
            labeling = layer;
            break;
        }
    }
    const std::uint32_t colour = labeling != nullptr
                                         ? DisplayColor(labeling->color, alpha)
                                         : ((kWhite & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24));
    const int previousDomain = canvas.spaceDomain();
    canvas.setSpaceDomain(2);
    canvas.pushStyleInt(12, 2);
    canvas.pushStyleFloat(6, current ? 0.5f : 0.25f);
    canvas.pushStyleColor(7, colour);
    const double3 lines[4] = {
            {-1, yMin, kDepth}, {1, yMin, kDepth}, {-1, yMax, kDepth}, {1, yMax, kDepth}};
    canvas.drawLines(lines, 4);
    if (current) {
        const double yElevation = canvas.clipY(elevation);
        const double3 line[2] = {{-1, yElevation, kDepth}, {1, yElevation, kDepth}};
        canvas.drawLines(line, 2);
        // Clip space is 2 wide, so 32 / width is an inset of 16 pixels: in a view 800 wide k is
        // 0.04, and 0.04 * 400 = 16. An empty viewport gives no inset instead of dividing by zero.
        const double k = canvas.viewportWidth() > 0 ? 32.0 / canvas.viewportWidth() : 0.0;
        const int previousText = canvas.textSpaceDomain();
        canvas.setTextSpaceDomain(2);
        canvas.pushStyleFloat(13, 10.0f);
        canvas.pushStyleFloat(20, 1.0f);
        canvas.pushStyleInt(17, 3);
        canvas.drawText(stage.displayName(), {k - 1, yMin, kDepth});
        canvas.drawText(stage.displayName(), {k - 1, yMax, kDepth});
        canvas.pushStyleInt(17, 5);
        // The range labels show the values relative to the elevation, as they are stored, while
        // the label in the middle shows the elevation itself.
        canvas.drawText(Format("%+.2f", stage.clipRangeY.x), {1 - k, yMin, kDepth});
        canvas.drawText(Format("%+.2f", stage.clipRangeY.y), {1 - k, yMax, kDepth});
        canvas.pushStyleInt(17, 4);
        canvas.drawText(Format("%+.4f", elevation), {0, yElevation, kDepth});
        // The alignment in slot 17 is pushed three times, and each push stays on the stack, so
        // together with size and outline there are five to pop.
        canvas.popStyle(5);
        canvas.setTextSpaceDomain(previousText);
    }
    canvas.popStyle(3);
    canvas.setSpaceDomain(previousDomain);
}

void RenderScreenOverlays(const ScreenOverlayContext& context, OverlayCanvas& canvas) {
    const int previousLayer = canvas.layer();
    const int previousDomain = canvas.spaceDomain();
    // The selection boxes and the drop marker are in world coordinates and need this domain and
    // the view origin. Both are undone before the parts that follow, which work in pixels or clip
    // space.
    canvas.setSpaceDomain(1);
    const bool shifted = canvas.pushViewOrigin();
    if (context.project != nullptr) DrawSelectionBounds(context.project->selection, canvas);
    const AssetDropState& drop = AssetDropState::Instance();
    // Only the view under the drag shows the marker. The null test matters because context.screen
    // may be null as well, and two nulls would compare equal.
    if ((context.viewIndex == 0 || context.viewIndex == 1) && drop.screen != nullptr &&
        drop.screen == context.screen) {
        DrawAssetDropMarker(canvas, drop.layer, drop.point);
    }
    if (shifted) canvas.popTransform(1);
    canvas.setLayer(previousLayer);
    canvas.setSpaceDomain(previousDomain);

    DrawScreenCaption(context, canvas);
    if (context.viewIndex == 0 || context.viewIndex == 1) DrawNorthArrow(canvas);
    // Front and right views see heights edge-on, so levels appear there as horizontal lines; the
    // north arrow is kept to views 0 and 1.
    if ((context.viewIndex == 2 || context.viewIndex == 3) && context.project != nullptr) {
        const Stage* current = context.project->selection.currentStage;
        for (const Stage* stage : context.project->stages) {
            if (stage != nullptr && stage != current) DrawStageLevelLines(*stage, false, canvas);
        }
        // Drawn after the other stages, so its stronger lines come last where levels coincide.
        if (current != nullptr) DrawStageLevelLines(*current, true, canvas);
    }
    if (canvas.pointerInside() &&
        GlobalContext::Instance().GetFlag(GlobalFlag::MeasureHelper, false)) {
        DrawMeasureLabel(MeasureHelperSettings::Instance(), canvas,
                         StatusBarReadout::Instance().segmentText());
    }
}

void InitializeGlobalDrawList() {
    // The views and their scenes must exist by now: a view without a screen, scene or canvas is
    // skipped, and this function doesn't return to it.
    const std::array<Screen*, 4> views = GetViewScreens();
    for (std::size_t i = 0; i < views.size(); ++i) {
        Screen* view = views[i];
        if (view == nullptr || view->getScene() == nullptr ||
            view->getScene()->getCanvas() == nullptr)
            continue;
        const int index = static_cast<int>(i);
        // The index is captured by value because the callback outlives this loop. The editor state
        // is fetched on every draw, so a project replaced later is picked up without registering
        // again.
        view->getScene()->getCanvas()->setDrawCallback([index](Context*, Screen* screen,
                                                               DrawList* list) {
            if (list == nullptr) return;
            DrawListCanvas canvas(*list, screen);
            RenderScreenOverlays({GlobalContext::Instance().GetEditorState(), index, screen},
                                 canvas);
        });
    }
}

} // namespace Tarn::Studio::IntegrationUI
