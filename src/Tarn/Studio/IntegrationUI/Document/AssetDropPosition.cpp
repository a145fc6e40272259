/*
 * Turns a pointer position into a drop target by casting a ray through the view under the pointer
 * onto that view's horizontal ground plane. The first view that passes every test fills the result
 * and ends the search; if none does, the result stays empty.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetDropPosition.h"

#include <algorithm>

#include "Tarn/Core/IntersectRayPlane.h"
#include "Tarn/Pick/PickRay.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

void ComputeAssetDropPosition(Asset* asset, std::span<const AssetDropView> views, double pointerX,
                              double pointerY, AssetDrop& result) {
    if (asset == nullptr) return;
    result = AssetDrop{};
    const std::size_t count = std::min<std::size_t>(views.size(), 2);
    for (std::size_t i = 0; i < count; ++i) {
        const AssetDropView& view = views[i];
        // Only the view under the pointer: a view the layout hides, or another view of a split
        // layout, also sees the ground along a ray through the pointer, somewhere else.
        if ((view.flags & AssetDropView::kAcceptsDrops) == 0 || view.elevation == nullptr ||
            view.screen == nullptr ||
            !view.screen->containsPoint(static_cast<float>(pointerX),
                                        static_cast<float>(pointerY))) {
            continue;
        }
        PickRay ray;
        ray.fromScreen(*view.screen, pointerX, pointerY);
        const double3 origin = ray.viewState.origin;
        double3 hit;
        // The ray's ends are relative to the view state's origin, so the plane is shifted by the
        // same amount and the hit is shifted back below. With elevation 10 and origin (100, 50, 0)
        // the plane passes through y = -40, and a hit there returns to y = 10.
        if (IntersectRayPlane(ray.shifted.start, ray.shifted.end,
                              double3(0.0, *view.elevation, 0.0) - origin, double3(0.0, 1.0, 0.0),
                              &hit, nullptr) != kRayPlaneHit) {
            continue;
        }
        // Points into the caller's array, so the result must not outlive it.
        result.view = &view;
        result.position = hit + origin;
        Project* project = asset->GetOwner();
        Stage* stage = project != nullptr ? project->selection.currentStage : nullptr;
        result.layer = Stage::FindLayerForAssetType(stage, asset->assetType);
        return;
    }
}

} // namespace Tarn::Studio::IntegrationUI
