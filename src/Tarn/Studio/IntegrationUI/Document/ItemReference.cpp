/*
 * Pairs a typed item pointer with the record state that WatchedRecord sets and polls.
 */
#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"

#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

void ItemReference::Set(Item* target) {
    item = target;
    WatchedRecord::Set(target, record, version, flags);
}

bool ItemReference::isValid() const { return WatchedRecord::IsValid(item, record); }

bool ItemReference::pollChanged() {
    if (!WatchedRecord::Poll(record, version, flags)) return false;
    // Clears the pointer along with the record state, yet still returns true so the caller learns
    // of the disposal.
    if ((flags & ReferenceInfo::kDispose) != 0) *this = ItemReference{};
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
