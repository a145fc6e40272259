#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/WatchedRecord.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * A watched reference to a document object of kind T, of the same form as AssetReference: the
 * target, a copy of its liveness record's version and flags as last seen (bit 1 of the flags:
 * report a change at the next poll) and the record itself. All zero means none.
 *
 * Unlike AssetReference::Set, Assign leaves the reference alone when it already points at the
 * target, so choosing the current entry again in an editor reports no change.
 */
template <class T> struct ObjectReference {
    T* target = nullptr; // not owned
    std::uint16_t version = 0;
    std::uint16_t flags = 0;
    ReferenceInfo* record = nullptr; // owned by the ReferenceRegistry

    /// Points the reference at the object (null clears it) and forces a report at the next
    /// poll; false (nothing changed) when it already points there.
    bool Assign(T* object) {
        if (object == target) {
            return false;
        }
        target = object;
        WatchedRecord::Set(object, record, version, flags);
        return true;
    }
    /// Record set and not disposed, target set and `isVisible`.
    bool isValid() const { return WatchedRecord::IsValid(target, record); }
    /// The target when the reference is valid, else null.
    T* Get() const { return isValid() ? target : nullptr; }
    /// True exactly once per change of the target (and once after a change of target); a poll
    /// that sees the target disposed empties the reference.
    bool pollChanged() {
        if (!WatchedRecord::Poll(record, version, flags)) {
            return false;
        }
        if ((flags & ReferenceInfo::kDispose) != 0) {
            *this = ObjectReference{};
        }
        return true;
    }
    /// Whether the reference has been given a target (alive or not).
    bool isSet() const { return target != nullptr; }
};

} // namespace Tarn::Studio::IntegrationUI
