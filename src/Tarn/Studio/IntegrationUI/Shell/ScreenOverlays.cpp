/*
 * Draws a caption into each view and, in the front and right views, horizontal lines at the clip
 * range and elevation of the stages. InitializeGlobalDrawList installs one callback per view; on
 * each draw it wraps the draw list in a DrawListCanvas and calls RenderScreenOverlays. The drawing
 * functions reach the engine only through OverlayCanvas. They share its layer, space domains and
 * style stack, so each one restores what it changed and pops exactly as many styles as it pushed.
 */
#include "Tarn/Studio/IntegrationUI/Shell/ScreenOverlays.h"

#include "Tarn/DrawList.h"
#include "Tarn/Scene.h"
#include "Tarn/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Shell/ScreenLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr const char* kScreenNames[4] = {"Perspective", "Top", "Front", "Right"};
constexpr double kDepth = 0.9999;

/// The overlay canvas over the engine's draw list of the view being drawn.
class DrawListCanvas final : public OverlayCanvas {
public:
    // Keeps a reference to the list and a plain pointer to the screen, owning neither, so it must
    // not outlive the draw callback that supplied them.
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
    void drawLines(const double3* points, std::size_t count) override {
        mList.drawLines(points, count, nullptr, 0);
    }
    void drawText(const std::string& text, const double3& position) override {
        mList.drawText(text.c_str(), text.size(), position);
    }
    double clipY(double worldY) const override {
        const filament::math::double4 p = mList.clipFromWorld() * filament::math::double4(0.0, worldY, 0.0, 1.0);
        // Perspective divide from homogeneous to clip coordinates; a point with w = 0 has no such
        // position and yields 0.
        return p.w != 0.0 ? p.y / p.w : 0.0;
    }
    // Without a screen the size is 0 and the scale 1, so callers that divide by the size have to
    // check it.
    float viewportWidth() const override { return mScreen != nullptr ? mScreen->getViewportWidth() : 0.0f; }
    float viewportHeight() const override { return mScreen != nullptr ? mScreen->getViewportHeight() : 0.0f; }
    float displayScale() const override { return mScreen != nullptr ? mScreen->getScreenScale() : 1.0f; }

private:
    DrawList& mList;
    Screen* mScreen;
};

std::string Format(const char* format, double value) {
    char text[32];
    // snprintf cuts the text at 31 characters; the "+" in the formats used here shows the sign of
    // positive values too, so 2 becomes "+2.00".
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Red goes into the lowest byte and alpha into the highest: (1, 0.5, 0) with alpha 255 gives 255,
// 128 and 0, packed as 0xFF0080FF. Clamping comes before the cast because converting a negative
// float to an unsigned integer is undefined.
std::uint32_t DisplayColor(const filament::math::float3& rgb, std::uint8_t alpha) {
    auto byte = [](float v) {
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
    // Counts the pushes above; a push added to this function must be added to the count, or
    // popStyle leaves the stack unbalanced.
    int pushed = 5;
    const float scale = canvas.displayScale();
    const double x = 16.0 * scale;
    double y = canvas.viewportHeight() - 16.0 * scale;
    // The clamp keeps an index outside 0 to 3 from reading past the four names.
    canvas.drawText(kScreenNames[std::clamp(context.viewIndex, 0, 3)], {x, y, 0.0});
    const Selection* selection = context.project != nullptr ? &context.project->selection : nullptr;
    if (selection != nullptr && selection->currentStage != nullptr && selection->currentLayer != nullptr) {
        y -= 1.75 * 11.0 * scale;
        canvas.pushStyleFloat(13, 9.0f);
        canvas.drawText(std::string(selection->currentStage->displayName()) + " / ", {x, y, 0.0});
        canvas.pushStyleColor(14, DisplayColor(selection->currentLayer->color));
        canvas.drawText(selection->currentLayer->displayName(), {x, y, 0.0});
        pushed += 2;
    }
    canvas.popStyle(pushed);
    canvas.setTextSpaceDomain(previousDomain);
    canvas.setLayer(previousLayer);
}

// The clip range is relative to the elevation: elevation 3 with a range of -1 to 2 puts the lines
// at world heights 2 and 5. A stage that is not current gets only these two lines, thinner and at
// about a quarter of the opacity, without labels.
void DrawStageLevelLines(const Stage& stage, bool current, OverlayCanvas& canvas) {
    const double elevation = stage.elevation;
    const double yMin = canvas.clipY(elevation + stage.clipRangeY.x);
    const double yMax = canvas.clipY(elevation + stage.clipRangeY.y);
    const std::uint8_t alpha = current ? 255 : 63;
    const Layer* labeling = nullptr;
    // The first layer of type 3 lends its colour to the lines; null entries are skipped.
    for (const Layer* layer : stage.layers) {
        if (layer != nullptr && layer->layerType == 3) {
            labeling = layer;
            break;
        }
    }
    // Without such a layer the lines are white with the alpha swapped in: 63 gives 0x3FFFFFFF.
    const std::uint32_t colour = labeling != nullptr ? DisplayColor(labeling->color, alpha) : ((kWhite & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24));
    const int previousDomain = canvas.spaceDomain();
    canvas.setSpaceDomain(2);
    canvas.pushStyleInt(12, 2);
    canvas.pushStyleFloat(6, current ? 0.5f : 0.25f);
    canvas.pushStyleColor(7, colour);
    // Two segments of two points each, running from x = -1 to 1, the full width of clip space.
    const double3 lines[4] = {{-1, yMin, kDepth}, {1, yMin, kDepth}, {-1, yMax, kDepth}, {1, yMax, kDepth}};
    canvas.drawLines(lines, 4);
    if (current) {
        const double yElevation = canvas.clipY(elevation);
        const double3 line[2] = {{-1, yElevation, kDepth}, {1, yElevation, kDepth}};
        canvas.drawLines(line, 2);
        // Clip space is 2 wide, so 32 / width is an inset of 16 pixels: 0.04 at 800 pixels. A
        // width of 0 gives no inset instead of a division by zero.
        const double k = canvas.viewportWidth() > 0 ? 32.0 / canvas.viewportWidth() : 0.0;
        const int previousText = canvas.textSpaceDomain();
        canvas.setTextSpaceDomain(2);
        canvas.pushStyleFloat(13, 10.0f);
        canvas.pushStyleFloat(20, 1.0f);
        canvas.pushStyleInt(17, 3);
        canvas.drawText(stage.displayName(), {k - 1, yMin, kDepth});
        canvas.drawText(stage.displayName(), {k - 1, yMax, kDepth});
        // Pushed on top of the previous alignment without popping it; all three alignment pushes
        // are part of the five popped below.
        canvas.pushStyleInt(17, 5);
        // The right-hand labels show the offsets from the elevation, not world heights; the
        // elevation itself is written at the centre.
        canvas.drawText(Format("%+.2f", stage.clipRangeY.x), {1 - k, yMin, kDepth});
        canvas.drawText(Format("%+.2f", stage.clipRangeY.y), {1 - k, yMax, kDepth});
        canvas.pushStyleInt(17, 4);
        canvas.drawText(Format("%+.4f", elevation), {0, yElevation, kDepth});
        canvas.popStyle(5);
        canvas.setTextSpaceDomain(previousText);
    }
    canvas.popStyle(3);
    canvas.setSpaceDomain(previousDomain);
}

void RenderScreenOverlays(const ScreenOverlayContext& context, OverlayCanvas& canvas) {
    DrawScreenCaption(context, canvas);
    if ((context.viewIndex == 2 || context.viewIndex == 3) && context.project != nullptr) {
        const Stage* current = context.project->selection.currentStage;
        for (const Stage* stage : context.project->stages) {
            // The current stage is left out here and drawn after the loop, so its lines come on
            // top of the others.
            if (stage != nullptr && stage != current) DrawStageLevelLines(*stage, false, canvas);
        }
        if (current != nullptr) DrawStageLevelLines(*current, true, canvas);
    }
}

void InitializeGlobalDrawList() {
    const std::array<Screen*, 4> views = GetViewScreens();
    for (std::size_t i = 0; i < views.size(); ++i) {
        Screen* view = views[i];
        // A view that has no scene or canvas at the time of this call gets no callback, so the
        // views must be set up first.
        if (view == nullptr || view->getScene() == nullptr || view->getScene()->getCanvas() == nullptr) continue;
        const int index = static_cast<int>(i);
        view->getScene()->getCanvas()->setDrawCallback([index](Context*, Screen* screen, DrawList* list) {
            if (list == nullptr) return;
            DrawListCanvas canvas(*list, screen);
            // The project is fetched on every draw, so the overlays follow a change of project
            // without new callbacks; the index is captured by value because the loop variable is
            // gone by then.
            RenderScreenOverlays({GlobalContext::Instance().GetEditorState(), index}, canvas);
        });
    }
}

} // namespace Tarn::Studio::IntegrationUI
