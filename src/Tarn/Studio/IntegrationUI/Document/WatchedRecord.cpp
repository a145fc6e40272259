/*
 * Lets a reference notice changes of its target by comparing a cached version and flags with the
 * target's liveness record.
 */
#include "Tarn/Studio/IntegrationUI/Document/WatchedRecord.h"

#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Statable.h"

namespace Tarn::Studio::IntegrationUI::WatchedRecord {

void Set(const Statable* target, ReferenceInfo*& record, std::uint16_t& version,
         std::uint16_t& flags) {
    record = target != nullptr ? target->GetRecord() : nullptr;
    version = record != nullptr ? record->version : 0;
    // With record version 7 and flags 0 this caches 7 and 2; the first `Poll` answers true and
    // leaves flags 0, the next answers false.
    flags = static_cast<std::uint16_t>((record != nullptr ? record->flags : 0) | kRefreshForced);
}

bool IsValid(const Statable* target, const ReferenceInfo* record) {
    // The record is checked before the target is touched, because a disposed record means the
    // target has been destroyed.
    return record != nullptr && !record->IsDisposed() && target != nullptr && target->isVisible();
}

bool Poll(const ReferenceInfo* record, std::uint16_t& version, std::uint16_t& flags) {
    if ((flags & kRefreshForced) == 0) {
        if (record == nullptr) return false;
        if (record->version == version && record->flags == flags) return false;
    }
    if (record != nullptr) {
        version = record->version;
        flags = record->flags;
    }
    flags &= static_cast<std::uint16_t>(~kRefreshForced);
    return true;
}

} // namespace Tarn::Studio::IntegrationUI::WatchedRecord
