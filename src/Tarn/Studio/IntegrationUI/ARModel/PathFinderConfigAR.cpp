/*
 * Sets the defaults of a path-finder configuration and reorders its layer rules in place.
 */
#include "Tarn/Studio/IntegrationUI/ARModel/PathFinderConfigAR.h"

#include <algorithm>
#include <utility>

#include "Tarn/Studio/IntegrationUI/Document/TypeRegistry.h"

namespace Tarn::Studio::IntegrationUI {

PathFinderConfigAR::PathFinderConfigAR() {
    data.pathSearchRadius = 10.0f;
    data.stepBackDistance = 0.5f;
}

TypeFactoryBase* PathFinderConfigAR::typeFactory() const {
    return PathFinderConfigARTypeFactory::Get();
}

Route::RoutePathConfig::Layer PathFinderConfigAR::DefaultLayerRule() {
    Route::RoutePathConfig::Layer rule;
    rule.checkRegion = false;
    rule.checkLOS = false;
    return rule;
}

void MoveLayerRule(std::vector<Route::RoutePathConfig::Layer>& layers, int source, int target,
                   int offset) {
    const int count = static_cast<int>(layers.size());
    if (source < 0 || source >= count) return;
    Route::RoutePathConfig::Layer moved = std::move(layers[static_cast<std::size_t>(source)]);
    layers.erase(layers.begin() + source);
    // Erasing the source shifts later rules down by one, so a target behind it does too. With
    // three rules, source 0, target 2 and offset 1 give 2 + 1 - 1 = 2, the end of the two left.
    // The clamp to count - 1 keeps the insert position within the shortened list.
    int at = target + offset - (source < target ? 1 : 0);
    at = std::clamp(at, 0, count - 1);
    layers.insert(layers.begin() + at, std::move(moved));
}

} // namespace Tarn::Studio::IntegrationUI
