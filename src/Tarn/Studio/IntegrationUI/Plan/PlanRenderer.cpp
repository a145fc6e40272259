/*
 * Wraps each object's drawing in its layer's colours and converts between world and window points
 * for the overlays. `beginView` must run first for each view: it resets the stack of open layer
 * styles and the single-kind flag. `beginObjectStyle` and `endObjectStyle` then work as nested
 * pairs on that stack, touching the draw list only where the layer changes.
 */
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanOverlays.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::double4;

PlanRenderer::PlanRenderer(Plan::Plan& plan, DocumentContext& document)
    : Plan::RendererImpl(plan), document(&document) {}

PlanRenderer::~PlanRenderer() = default;

void PlanRenderer::beginView(const Plan::PlanView& view) {
    Plan::RendererImpl::beginView(view);
    const Selection* selection = document->GetSelection();
    const std::uint32_t mask = selection != nullptr ? selection->kindMask : 0u;
    // A power of two has one bit set: 4 & 3 is 0, so one kind, while 6 & 5 is 4, so several. Zero
    // is excluded first because it would pass the same test.
    singleKindSelection = mask != 0 && (mask & (mask - 1)) == 0;
    layerStyles.clear();
}

int PlanRenderer::beginObjectStyle(Plan::Object* object, const Plan::ObjectDrawStyle&,
                                   DrawList* list) {
    Layer* layer =
            object != nullptr && object->item != nullptr ? object->item->GetParent() : nullptr;
    DrawList* target = this->target(list);
    if (layer == nullptr || target == nullptr) return 0;
    // Only the innermost entry is compared. Layers A, A, B give (A, 2), (B, 1) with two pushes,
    // while A, B, A pushes A's colours again, since B's lie on top.
    if (!layerStyles.empty() && layerStyles.back().first == layer) {
        ++layerStyles.back().second;
        return 0;
    }
    layerStyles.emplace_back(layer, 1);
    return PushLayerColorStyle(*target, layer, 0.0f, settings.offStageAlpha);
}

int PlanRenderer::endObjectStyle() {
    if (layerStyles.empty()) return 0;
    if (--layerStyles.back().second > 0) return 0;
    layerStyles.pop_back();
    // Must equal the count `PushLayerColorStyle` returns; change both together.
    if (drawList != nullptr) drawList->popStyle(7);
    return 7;
}

double3 PlanRenderer::project(const double3& world) const {
    // The matrix expects positions relative to the view's origin, hence the subtraction before it.
    const double4 q = viewState.shiftedWorldToScreen * double4(world - viewState.origin, 1.0);
    return q.xyz / q.w;
}

double3 PlanRenderer::unproject(const double3& screen) const {
    const double4 q = viewState.shiftedScreenToWorld * double4(screen, 1.0);
    // The origin goes back on after the division by w; added earlier it would be scaled too.
    return q.xyz / q.w + viewState.origin;
}

} // namespace Tarn::Studio::IntegrationUI
