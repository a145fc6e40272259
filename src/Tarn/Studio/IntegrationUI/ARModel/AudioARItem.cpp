/*
 * Lets a sound, which has no geometry, be seen, picked and copied through its world position
 * alone. Hit test, pick test and projected bounds each derive from that one point, and the overlay
 * draws the icon there. Copying goes through the shared asset-item copy and then adds the two
 * configurations held by this class.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"

#include <cmath>

#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AROverlay.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AssetItemCopy.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

AudioARItem::AudioARItem() {
    itemType = 101;
    state |= kAlwaysDrawOverlay;
}

TypeFactoryBase* AudioARItem::typeFactory() const { return AudioARItemTypeFactory::Get(); }

void AudioARItem::initialize() { CreateAssetItemNode(); }

void AudioARItem::update() {
    // The poll comes first, so the asset is looked at only after a reported change and only
    // through a valid reference.
    if (assetReference.pollChanged() && assetReference.isValid()) {
        assetReference.asset->RefreshState();
    }
}

bool AudioARItem::hitTest(const ScreenProjectionState& pick, int) {
    return Locatable::hitTest(pick, kPickPoint);
}

ProjectedRect AudioARItem::worldBounds(const filament::math::mat4& viewProjection,
                                       const filament::math::mat4*) const {
    const filament::math::double4 q =
            viewProjection * filament::math::double4(worldPosition(), 1.0);
    const double x = q.x / q.w;
    const double y = q.y / q.w;
    // The square is given by its lower corner and size: a point projected to x = 0.3 yields a
    // range from 0.25 to 0.35.
    return ProjectedRect{x - 0.05, y - 0.05, 0.1, 0.1, q.z / q.w};
}

bool AudioARItem::pickTest(PickContext& context, const filament::math::mat4*, float* distance) {
    double squared = 0.0;
    // A miss, or a context without a result, returns before the distance is written, so the
    // caller's value stays as it was.
    if (context.result == nullptr ||
        !context.result->ray().hitPoint(worldPosition(), 8.0, &squared)) {
        return false;
    }
    // The hit test reports a squared distance; callers get the plain one.
    if (distance != nullptr) *distance = float(std::sqrt(squared));
    return true;
}

void AudioARItem::drawOverlay(double, SceneVisitor& visitor) {
    DrawList* list = visitor.getCanvas();
    if (list == nullptr) return;
    using filament::math::double3;
    const bool selected = (state & kSelected) != 0;
    const std::uint32_t color = OverlayWhite(selected ? 1.0f : 0.5f);
    const double3 position = worldPosition();
    DrawListState saved;
    list->pushState(saved);
    list->beginView(nullptr);
    DrawOverlayIcon(*list, EngineContext(), kIconAudioInView, position, color);
    // The absolute value covers items below the ground too: y = -0.5 draws the marker, y = 0.2
    // does not.
    if (selected && std::abs(position.y) > 0.25) {
        const double3 ground(position.x, 0.0, position.z);
        // Adds up what each push returns, so that the single pop at the end of the block removes
        // them together. A new style pushed here must be added to the sum as well.
        int pushed = list->pushStyleInt(DrawListStyle::drawFlags, 2);
        pushed += list->pushStyleColor(DrawListStyle::lineColor, color);
        pushed += list->pushStyleFloat(DrawListStyle::lineWidth, 0.5f);
        list->drawCircle(ground, double3(0.0, 1.0, 0.0), 0.5, 16, true);
        // The dash styles are pushed after the circle is drawn, so they affect only the line from
        // the ground to the item.
        pushed += list->pushStyleFloat(DrawListStyle::lineDashLength, 6.0f);
        pushed += list->pushStyleFloat(DrawListStyle::lineGapLength, 6.0f);
        pushed += list->pushStyleFloat(DrawListStyle::lineDashSpeed, 0.0f);
        const double3 line[2] = {ground, position};
        list->drawPolyline(line, 2, false);
        list->popStyle(pushed);
    }
    list->endView();
    list->popState();
}

Identifiable* AudioARItemTypeFactory::cloneItem(Identifiable& source, Layer* layer,
                                                const std::string& name) const {
    // An exact type match: an item of a derived class is refused, since its extra data would not
    // be copied.
    if (source.typeInfo() != typeid(AudioARItem)) return nullptr;
    auto& original = static_cast<AudioARItem&>(source);
    // The cast holds because CopyAssetItem returns only items of the source's exact type.
    auto* copy = static_cast<AudioARItem*>(CopyAssetItem(source, layer, name));
    if (copy == nullptr) return nullptr;
    copy->audioConfig = original.audioConfig;
    copy->objectConfig = original.objectConfig;
    return copy;
}

} // namespace Tarn::Studio::IntegrationUI
