#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"

#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

void ItemReference::Set(Item* target) {
    item = target;
    record = target != nullptr ? target->GetRecord() : nullptr;
    version = record != nullptr ? record->version : 0;
    flags = static_cast<std::uint16_t>((record != nullptr ? record->flags : 0) | kRefreshForced);
}

bool ItemReference::isValid() const {
    return record != nullptr && !record->IsDisposed() && item != nullptr && item->isVisible();
}

bool ItemReference::pollChanged() {
    if ((flags & kRefreshForced) == 0) {
        if (record == nullptr) return false;
        if (record->version == version && record->flags == flags) return false;
    }
    if (record != nullptr) {
        version = record->version;
        flags = record->flags;
    }
    flags &= static_cast<std::uint16_t>(~kRefreshForced);
    if ((flags & ReferenceInfo::kDispose) != 0) *this = ItemReference{};
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
