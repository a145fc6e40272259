#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * The liveness record of one document object: 4 bytes handed out by the ReferenceRegistry.
 *
 * The record outlives its object. The object's destructor sets `kDispose`; code that keeps a raw
 * document pointer (or the record itself) asks the record before it dereferences the pointer.
 * `version` advances (wrapping at 65536) with every change that holders may want to notice.
 */
struct ReferenceInfo {
    enum Flags : std::uint16_t {
        kDispose = 0x1,
    };

    std::uint16_t version = 0;
    std::uint16_t flags = 0;

    bool IsDisposed() const { return (flags & kDispose) != 0; }
    void MarkDisposed() { flags |= kDispose; }
    void Advance() { version = static_cast<std::uint16_t>(version + 1); }

    /**
     * True when the address is registered and its record is not disposed. A disposed record
     * prints "ReferenceInfo::dispose() -> true" to standard output; an unknown address (never
     * registered, null, or forgotten by ReferenceRegistry::Clear) answers false silently.
     */
    static bool IsAlive(const void* address);
};

static_assert(sizeof(ReferenceInfo) == 4, "one liveness record is 4 bytes");

/// Non-null, alive and `isVisible`.
bool IsAliveAndVisible(const Identifiable* object);
/// Non-null, alive and `isActive`.
bool IsAliveAndActive(const Identifiable* object);
/// Non-null, alive and `isInDocument`: what the project file writes, hidden or shown.
bool IsAliveAndInDocument(const Identifiable* object);

} // namespace Tarn::Studio::IntegrationUI
