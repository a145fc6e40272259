/*
 * Keeps the owner's flag bits on one engine object at a time and resets the pick record around it.
 */
#include "Tarn/Scene/BoundedItemList.h"

#include "Tarn/Scene/Base.h"

namespace Tarn {

void BoundedItemList::name(Base* target) {
    if (object && object != target) object->clearFlags(mask);
    object = target;
    if (object) object->addFlags(mask);
}

void BoundedItemList::clear() {
    if (object) object->clearFlags(mask);
    object = nullptr;
    hit = 0;
    for (double& v : values) v = 0.0;
    entries.clear();
    secondEntries.clear();
    min = filament::math::double3(std::numeric_limits<double>::max());
    max = filament::math::double3(-std::numeric_limits<double>::max());
    index = -1;
}

void BoundedItemList::release() {
    // Swapping with an empty temporary gives the storage back, whereas clear() keeps the capacity
    // for the next pick.
    std::vector<std::uint32_t>().swap(secondEntries);
    std::vector<std::uint32_t>().swap(entries);
}

} // namespace Tarn
