/*
 * Sets the code directly on each POI among the objects, passing over nulls and other kinds; a POI
 * that already had the code is counted too.
 */
#include "Tarn/Studio/IntegrationUI/Command/ApplyCategory.h"

#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"

namespace Tarn::Studio::IntegrationUI {

std::size_t ApplyCategory(std::span<Identifiable* const> objects, std::int32_t code) {
    std::size_t changed = 0;
    for (Identifiable* object : objects) {
        POIItem* poi = object != nullptr ? object->asPOIItem() : nullptr;
        if (poi == nullptr) continue;
        poi->category = code;
        ++changed;
    }
    return changed;
}

} // namespace Tarn::Studio::IntegrationUI
