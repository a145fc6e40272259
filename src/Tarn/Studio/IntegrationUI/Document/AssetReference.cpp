/*
 * Pairs an asset pointer with the version and flag bookkeeping of WatchedRecord.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

void AssetReference::Set(Asset* target) {
    asset = target;
    WatchedRecord::Set(target, record, version, flags);
}

bool AssetReference::isValid() const { return WatchedRecord::IsValid(asset, record); }

bool AssetReference::pollChanged() {
    if (!WatchedRecord::Poll(record, version, flags)) return false;
    // Clears the record along with the pointer. The poll still returns true, so the caller learns
    // of the disposal.
    if ((flags & ReferenceInfo::kDispose) != 0) *this = AssetReference{};
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
