/*
 * Shows a street-view panorama track in the scene. A viewer hangs under an extra root node, which
 * in turn hangs under the item's own node; `initialize` builds that chain and installs callbacks
 * through which the viewer asks for layer and colour. Settings don't reach the viewer directly:
 * they are raised as bits in the pending word, and `update` consumes them and pushes the values
 * on.
 */
#include "Tarn/Studio/IntegrationUI/Document/StreetViewItem.h"

#include <math/mat4.h>

#include "Tarn/Context.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/StreetView.h"

#include <algorithm>
#include <cmath>
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

namespace {
// Requests specific to this kind; the values stay clear of 0x10, the general refresh request.
constexpr std::uint32_t kPendingRange = 0x20;
constexpr std::uint32_t kPendingArrowSize = 0x40;
constexpr std::uint32_t kPendingTransform = 0x80;
} // namespace

namespace {

// A float colour channel as a byte.
std::uint32_t Byte(float value) { return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

} // namespace

// The viewer goes first because it is parented to the root. It must not outlive the item either,
// since two of its callbacks capture `this`.
StreetViewItem::~StreetViewItem() {
    if (viewer != nullptr) {
        viewer->destroy();
        viewer = nullptr;
    }
    if (mViewerRoot != nullptr) {
        mViewerRoot->destroy();
        mViewerRoot = nullptr;
    }
}

void StreetViewItem::initialize() {
    if (!CreateAssetItemNode()) {
        return;
    }
    mNode->streetView = 1;
    if (mViewerRoot == nullptr) {
        mViewerRoot = new Node(*EngineContext());   // registered with, and destroyed by, the context
        mViewerRoot->setParent(mNode);
        // A new root carries none of the item's settings, so all three are requested for the next
        // `update`.
        pending |= kPendingRange | kPendingArrowSize | kPendingTransform;
    }
    if (viewer == nullptr) {
        viewer = StreetView::create(EngineContext());
        if (viewer == nullptr) {
            return;
        }
        viewer->setParent(mViewerRoot);
        viewer->anchor = mNode;
        // The layer is looked up at each call, so a move to another layer needs no new callback;
        // -1 stands for no layer.
        viewer->ownGroupCallback = [this](StreetView*) {
            const Layer* layer = GetParent();
            return layer != nullptr ? layer->GetId() : -1;
        };
        viewer->activeGroupCallback = [](StreetView*) {
            const Project* project = DocumentContext::Instance().GetCurrentProject();
            const Layer* current = project != nullptr ? project->selection.currentLayer : nullptr;
            return current != nullptr ? current->GetId() : -1;
        };
        viewer->styleCallback = [this](int, DrawListStyle& style) {
            const Layer* layer = GetParent();
            if (layer == nullptr) {
                return;
            }
            // Packed with red in the lowest byte and alpha fixed at opaque: (1, 0.5, 0) gives 255,
            // 128 and 0, hence 0xff0080ff.
            const std::uint32_t color = Byte(layer->color.x) | Byte(layer->color.y) << 8 |
                                        Byte(layer->color.z) << 16 | 0xff000000u;
            style.setColor(DrawListStyle::pointColor, color);
        };
    }
}

bool StreetViewItem::canFocus() const { return viewer != nullptr && viewer->isOpen(); }

filament::math::double3 StreetViewItem::worldCenter() const {
    if (viewer == nullptr) {
        return ItemAssetable::worldCenter();
    }
    // With w = 1 the translation applies to the point; the division is skipped for w = 0, which
    // would give infinities or NaN.
    const filament::math::double4 p = viewer->getWorldTransform() * filament::math::double4(viewer->centre, 1.0);
    return p.w != 0.0 ? p.xyz / p.w : p.xyz;
}

filament::math::float3 StreetViewItem::worldCenterF() const { return filament::math::float3(worldCenter()); }

void StreetViewItem::update() {
    if (assetReference.pollChanged() && viewer != nullptr) {
        // Closed before the usability test, so a reference that now has no usable asset leaves the
        // viewer closed instead of showing the old track.
        viewer->close();
        if (IsAssetUsable()) {
            viewer->open(assetReference.asset->path.string());
        }
    }
    const Stage* onStage = stage();
    // Tested before it is consumed: without a stage there is no elevation to add, so the request
    // stays pending until the item is on one. Elevation 10 with clip range (-2, 5) gives (8, 15).
    if ((pending & kPendingRange) != 0 && onStage != nullptr) {
        Consume(kPendingRange);
        mVerticalRange = filament::math::float2(onStage->elevation + onStage->clipRangeY.x,
                                                onStage->elevation + onStage->clipRangeY.y);
        if (viewer != nullptr) {
            viewer->heightRange = mVerticalRange;
        }
    }
    if (Consume(kPendingArrowSize) && viewer != nullptr) {
        viewer->markerScreenSize = arrowSize;
    }
    if (Consume(kPendingTransform) && mViewerRoot != nullptr) {
        // The axis conversion sits on the extra root, which leaves the item node's own transform
        // alone.
        mViewerRoot->setTransform(AxisConversion(coordinate, kAxisScene));
    }
}

} // namespace Tarn::Studio::IntegrationUI
