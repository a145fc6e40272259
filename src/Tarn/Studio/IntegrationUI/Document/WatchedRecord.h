#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Statable;
struct ReferenceInfo;

/**
 * The watch rules shared by AssetReference and ItemReference, applied to a reference's copy of
 * its target's liveness record: the record itself and the version and flags last seen.
 */
namespace WatchedRecord {

/// Bit 1 of the cached flags: report a change at the next poll.
inline constexpr std::uint16_t kRefreshForced = 0x2;

/// Takes the target's record (none for a null target), its version and flags, and forces a
/// report at the next poll.
void Set(const Statable* target, ReferenceInfo*& record, std::uint16_t& version,
         std::uint16_t& flags);
/// Record set and not disposed, target set and `isVisible`.
bool IsValid(const Statable* target, const ReferenceInfo* record);
/**
 * True exactly once per change of the record (and once after Set); the cached version and
 * flags then follow the record, without the forced bit. The caller empties the reference when
 * the flags it now holds carry the record's disposed bit.
 */
bool Poll(const ReferenceInfo* record, std::uint16_t& version, std::uint16_t& flags);

} // namespace WatchedRecord

} // namespace Tarn::Studio::IntegrationUI
