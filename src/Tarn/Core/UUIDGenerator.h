#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tarn/Core/UUID.h"

namespace Tarn {

/**
 * The process-wide UUID source: random (version 4) UUIDs from a Mersenne Twister seeded from
 * std::random_device, and name-based (version 5, SHA-1) UUIDs of integer ids within a namespace
 * that a fresh random UUID replaces on ResetNamespace.
 *
 * Instance() is safe from any thread; the generator's operations are serialised by a lock, so
 * they may be called from any thread too.
 */
class UUIDGenerator {
public:
    /// The single generator, created on first use.
    static UUIDGenerator& Instance();

    /// A new random UUID (version 4, variant 10).
    UUID Generate();

    /// The name-based UUID (version 5, variant 10) of the id's decimal text in the current
    /// namespace: equal ids give equal UUIDs until the namespace is reset.
    UUID GenerateFromId(std::int32_t id);

    /// Replaces the namespace by a fresh random UUID.
    void ResetNamespace();

    /// The current namespace.
    UUID Namespace() const;
    /// Sets the namespace to a given UUID, for reproducible name-based UUIDs (tests, tools).
    void SetNamespace(const UUID& nameSpace);

    ~UUIDGenerator();
    UUIDGenerator(const UUIDGenerator&) = delete;
    UUIDGenerator& operator=(const UUIDGenerator&) = delete;

private:
    UUIDGenerator();
    struct State;
    std::unique_ptr<State> mState; // owned
};

/// Standard base64 (RFC 4648 alphabet, '=' padding); no input gives an empty text.
std::string EncodeBase64(const void* bytes, std::size_t count);
/// The 24-character text form of a UUID.
std::string EncodeBase64(const UUID& uuid);

/// Decodes base64 text. Never fails: decoding stops at the first character outside the alphabet
/// (the padding '=', white space, '-', '_', ...), and pending bits fewer than 8 are dropped.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

/// The UUID of a base64 text (with or without its "==" padding), or the all-zero UUID when the
/// text does not decode to exactly 16 bytes.
UUID DecodeUUID(std::string_view text);

} // namespace Tarn
