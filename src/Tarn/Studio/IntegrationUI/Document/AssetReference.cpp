#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"

#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

void AssetReference::Set(Asset* target) {
    asset = target;
    record = target != nullptr ? target->GetRecord() : nullptr;
    version = record != nullptr ? record->version : 0;
    flags = record != nullptr ? record->flags : 0;
    flags |= kRefreshForced;
}

bool AssetReference::isValid() const {
    return record != nullptr && !record->IsDisposed() && asset != nullptr && asset->isVisible();
}

bool AssetReference::pollChanged() {
    if ((flags & kRefreshForced) != 0) {
        if (record != nullptr) {
            version = record->version;
            flags = static_cast<std::uint16_t>(record->flags | kRefreshForced);
        }
    } else {
        if (record == nullptr) {
            return false;
        }
        if (record->version == version && record->flags == flags) {
            return false;
        }
        version = record->version;
        flags = record->flags;
    }
    flags &= static_cast<std::uint16_t>(~kRefreshForced);
    if ((flags & ReferenceInfo::kDispose) != 0) {
        *this = AssetReference{};
    }
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
