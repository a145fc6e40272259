#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace Tarn {

/**
 * A UUID: 16 bytes, byte 0 first, compared bytewise. The all-zero UUID stands for "no UUID".
 * Its only text form is the base64 text of the 16 bytes (EncodeBase64 / DecodeUUID in
 * "Tarn/Core/UUIDGenerator.h").
 */
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    bool isNil() const {
        for (std::uint8_t b : bytes) {
            if (b) return false;
        }
        return true;
    }
    /// The RFC 4122 version: the high nibble of byte 6.
    int version() const { return bytes[6] >> 4; }

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

/// The hash of every UUID-keyed map: the big-endian value of bytes 0-7 exclusive-or the
/// big-endian value of bytes 8-15.
inline std::uint64_t HashUUID(const UUID& uuid) {
    std::uint64_t high = 0, low = 0;
    for (int i = 0; i < 8; ++i) {
        high = (high << 8) | uuid.bytes[i];
        low = (low << 8) | uuid.bytes[8 + i];
    }
    return high ^ low;
}

/// HashUUID as a hasher for unordered containers and robin maps.
struct UUIDHash {
    std::size_t operator()(const UUID& uuid) const noexcept {
        return static_cast<std::size_t>(HashUUID(uuid));
    }
};

} // namespace Tarn
