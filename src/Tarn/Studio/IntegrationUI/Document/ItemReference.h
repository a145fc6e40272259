#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/WatchedRecord.h"

namespace Tarn::Studio::IntegrationUI {

class Item;
struct ReferenceInfo;

/**
 * A watched reference to an Item, of the same form as AssetReference: the target, a copy of
 * its liveness record's version and flags as last seen (bit 1 of the flags: report a change at
 * the next poll), and the record itself. All zero means none.
 */
struct ItemReference {
    static constexpr std::uint16_t kRefreshForced = WatchedRecord::kRefreshForced;

    Item* item = nullptr; // not owned
    std::uint16_t version = 0;
    std::uint16_t flags = 0;
    ReferenceInfo* record = nullptr; // owned by the ReferenceRegistry

    /// Points the reference at the item (null clears it) and forces a report at the next poll.
    void Set(Item* target);
    /// Record set and not disposed, target set and `isVisible`.
    bool isValid() const;
    /// True exactly once per change of the target (and once after Set); a poll that sees the
    /// target disposed empties the reference.
    bool pollChanged();
};

} // namespace Tarn::Studio::IntegrationUI
