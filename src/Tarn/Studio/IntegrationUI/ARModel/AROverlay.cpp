/*
 * Draws the overlays of the AR appendices onto a draw list: icons, the highlighted outline of a
 * custom range, and an appendix's own view overlay during the scene pass. The drawing functions
 * first test what they need and return without drawing when it is missing. Whatever they push on
 * the list they pop again in reverse order, so the caller's drawing goes on unchanged.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AROverlay.h"

#include <algorithm>
#include <cmath>

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Plan/RendererImpl.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {

std::uint32_t OverlayWhite(float strength, float scale) {
    // Clamped before the cast, as converting a float outside the integer's range is undefined. A
    // strength of 0.5 at scale 1 gives 127.5, cut to 127, so the result is 0x7FFFFFFF.
    const float alpha = std::clamp(strength * scale * 255.0f, 0.0f, 255.0f);
    return 0x00FFFFFFu | (std::uint32_t(alpha) << 24);
}

void DrawOverlayIcon(DrawList& list, Context* context, const char* icon,
                     const filament::math::double3& position, std::uint32_t color) {
    if (context == nullptr) return;
    const auto found = context->getFonts().find("::remixicon");
    if (found == context->getFonts().end() || found->second == nullptr) return;
    // The result tells whether a font was really pushed, and the pop at the end depends on it. The
    // style pushes are counted in the same way.
    const bool font = list.pushFont(found->second);
    int pushed = list.pushStyleFloat(DrawListStyle::textSize, 16.0f);
    pushed += list.pushStyleColor(DrawListStyle::textColor, color);
    list.drawText(icon, 3, position);
    list.popStyle(pushed);
    if (font) list.popFont(1);
}

void DrawCustomRangeHighlight(DrawList& list, const Identifiable* owner,
                              const ObjectReference<GeometryItem>& range) {
    if (owner == nullptr ||
        DocumentContext::Instance().CurrentMode() != InteractionMode::Navigation ||
        (owner->GetState() & Statable::kSelected) == 0 || !range.isValid()) {
        return;
    }
    const Item* item = owner->asItem();
    const Layer* layer = item != nullptr ? item->GetParent() : nullptr;
    Plan::Shape* shape = range.target->GetPlanShape();
    if (layer == nullptr || shape == nullptr || shape->data.vertices.empty()) {
        return;
    }
    // Brings the shape up to date before drawShape reads its data below.
    shape->update();
    const std::uint32_t color = PackedLayerColor(layer);
    // Replaces the top byte of a colour with the alpha. It rounds, unlike OverlayWhite: a factor
    // of 0.5 gives 128 here, not 127.
    auto strength = [](std::uint32_t rgb, float factor) {
        const auto alpha = static_cast<std::uint32_t>(std::lround(255.0f * factor));
        return (rgb & 0x00FFFFFFu) | (alpha << 24);
    };
    DrawListState saved;
    list.pushState(saved);
    list.setLayer(2);
    {
        // The outer scope keeps the flags for both passes, the inner one holds a single pass's
        // colour. The braces end both before popState.
        Plan::PlanStyleScope outline(list);
        outline.integer(DrawListStyle::drawFlags, 2); // outlines only
        for (const auto& [rgb, factor] :
             {std::pair{Plan::BrightenColor(color, -0.5f), 1.0f}, std::pair{color, 0.5f}}) {
            Plan::PlanStyleScope pass(list);
            pass.color(DrawListStyle::lineColor, strength(rgb, factor));
            list.drawShape(shape->data);
        }
    }
    list.popState();
}

void DrawViewOverlayInScene(Appendix& appendix, SceneVisitor& visitor) {
    DrawList* list = visitor.getCanvas();
    if (list == nullptr) return;
    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    appendix.drawViewOverlay(*list);
    list->endView();
    list->popState();
}

} // namespace Tarn::Studio::IntegrationUI
