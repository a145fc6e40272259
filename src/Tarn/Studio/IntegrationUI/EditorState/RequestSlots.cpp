/*
 * Holds the latest request under each name until it is taken; a new post overwrites the old one.
 */
#include "Tarn/Studio/IntegrationUI/EditorState/RequestSlots.h"

namespace Tarn::Studio::IntegrationUI {

RequestSlots& RequestSlots::Instance() {
    static RequestSlots slots;
    return slots;
}

RequestSlots::RequestSlots() : mSlots(16) { mSlots.max_load_factor(0.5f); }

void RequestSlots::Post(std::string_view name, void* object, std::int32_t value) {
    mSlots[std::string(name)] = NamedSlot{value, object};
}

// The pointer leads into the map, so a later insertion can invalidate it; use it at once.
const NamedSlot* RequestSlots::Find(std::string_view name) const {
    auto it = mSlots.find(name);
    return it == mSlots.end() ? nullptr : &it->second;
}

NamedSlot RequestSlots::Take(std::string_view name) {
    NamedSlot& slot = mSlots[std::string(name)];
    const NamedSlot taken = slot;
    slot = NamedSlot{};
    return taken;
}

} // namespace Tarn::Studio::IntegrationUI
