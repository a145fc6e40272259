#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/WatchedRecord.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;
struct ReferenceInfo;

/**
 * A watched reference to an Asset: the target, a copy of its liveness record's version and
 * flags as last seen, and the record itself. All zero means no asset.
 *
 * Bit 0 of the cached flags is the record's disposed bit; bit 1 doubles as "report a change at
 * the next poll" (set by Set).
 */
struct AssetReference {
    static constexpr std::uint16_t kRefreshForced = WatchedRecord::kRefreshForced;

    Asset* asset = nullptr; // not owned
    std::uint16_t version = 0;
    std::uint16_t flags = 0;
    ReferenceInfo* record = nullptr; // owned by the ReferenceRegistry

    /// Points the reference at the asset (null clears it) and forces a report at the next poll.
    void Set(Asset* target);
    /// Record set and not disposed, target set and `isVisible`.
    bool isValid() const;
    /**
     * True exactly once per change of the target (and once after Set). A poll that sees the
     * target disposed empties the reference.
     */
    bool pollChanged();
};

} // namespace Tarn::Studio::IntegrationUI
