/*
 * Decides what a layer may hold and where it is centred. The acceptance checks run from cheap to
 * open-ended: invalid input is refused, a General layer takes the rest, fixed rules settle the
 * built-in cases, and only what remains reaches the enabled expansions. Focus and centre both walk
 * the same sample of items, which bounds the cost on large layers, so an item outside the sample
 * has no influence on either.
 */
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

#include <math/vec3.h>

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/RunningMean.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

// The built-in layer types against the built-in item kinds 2 to 11.
bool TableAcceptsItemKind(std::int32_t layerType, std::int32_t kind) {
    // Layer types outside 1 to 7 fall to the default, so a layer type supplied by an expansion
    // refuses all these built-in kinds.
    switch (layerType) {
    case kLayerObject: return kind == kItemTypeModel;
    case kLayerReference:
        return kind == kItemTypePointCloud || kind == kItemTypeImage || kind == kItemTypeVectorMap;
    case kLayerShape: return kind == kItemTypeGeometry;
    case kLayerSymbol: return kind == kItemTypePOI;
    case kLayerRoute: return kind == kItemTypeGraphNode || kind == kItemTypeGraphEdge;
    case kLayerArrow: return kind == kItemTypeStreetView;
    case kLayerLabeling: return kind == kItemTypeAnnotation;
    default: return false;
    }
}

// Stops at the first expansion that agrees; with none enabled the answer is no.
template <typename Ask> bool AskExpansions(Ask ask) {
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion != nullptr && expansion->isEnabled() && ask(*expansion)) return true;
    }
    return false;
}

// Every item when there are fewer than 8, else every (count / 8)-th from the first, so that
// about eight items are sampled.
template <typename Visit> void SampleItems(const std::vector<Item*>& items, Visit visit) {
    const std::size_t count = items.size();
    // Integer division makes the sample size vary: 15 items give step 1 and 15 visits, 16 give
    // step 2 and 8 visits, 20 give step 2 and 10 visits.
    const std::size_t step = count < 8 ? 1 : count / 8;
    for (std::size_t i = 0; i < count; i += step) {
        // A null entry is passed over without ending the walk; only a visitor returning false does
        // that.
        if (items[i] != nullptr && !visit(*items[i])) return;
    }
}

} // namespace

bool Layer::AcceptsItemKind(const Layer* layer, std::int32_t kind) {
    if (layer == nullptr || kind < kItemTypeModel) return false; // never a stage or a layer
    if (layer->layerType == kLayerGeneral) return true;
    // Built-in kinds end here, so expansions cannot widen or narrow the table.
    if (kind <= kItemTypeAnnotation) return TableAcceptsItemKind(layer->layerType, kind);
    // The expansion call takes a non-const layer, hence the cast.
    Layer* self = const_cast<Layer*>(layer);
    return AskExpansions([&](ExpansionBase& e) { return e.canCreateItem(kind, self); });
}

bool Layer::AcceptsAssetType(const Layer* layer, std::int32_t type) {
    if (layer == nullptr || type <= kAssetUnknown) return false;
    if (layer->layerType == kLayerGeneral) return true;
    switch (type) {
    case kAssetTexture:
    case kAssetPointCloud:
    case kAssetVectorMap: return layer->layerType == kLayerReference;
    case kAssetModel: return layer->layerType == kLayerObject;
    case kAssetStreetView: return layer->layerType == kLayerArrow;
    default: break; // IBL, and the types from audio upwards
    }
    Layer* self = const_cast<Layer*>(layer);
    return AskExpansions([&](ExpansionBase& e) { return e.acceptsAssetDrop(type, self); });
}

bool Layer::AcceptsAsset(const Layer* layer, const Asset* asset) {
    // A null asset is accepted before the layer is looked at, so even a null layer gives true.
    return asset == nullptr || AcceptsAssetType(layer, asset->assetType);
}

bool Layer::canFocus() const {
    bool result = false;
    SampleItems(items, [&](const Item& item) {
        result = item.canFocus();
        // Ends the walk at the first focusable item, so result keeps that true.
        return !result;
    });
    return result;
}

double3 Layer::worldCenter() const {
    RunningMean<double3> mean;
    SampleItems(items, [&](const Item& item) {
        // Items that cannot be focused are left out, as their placeholder position, such as zero,
        // would drag the mean away.
        if (item.canFocus()) mean.add(item.worldCenter());
        return true;
    });
    return mean.value;
}

float3 Layer::worldCenterF() const {
    // Averages the items' own float centres rather than narrowing the double mean, so the two
    // results can differ slightly.
    RunningMean<float3> mean;
    SampleItems(items, [&](const Item& item) {
        if (item.canFocus()) mean.add(item.worldCenterF());
        return true;
    });
    return mean.value;
}

} // namespace Tarn::Studio::IntegrationUI
