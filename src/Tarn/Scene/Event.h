#pragma once

#include "Tarn/Scene/Parcel.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Tarn {

/**
 * An engine event: a pooled fixed-size record (EventManager::EventPool) with a type, a sender,
 * an optional subject, an order value and an optional payload stored inside the record, either
 * a parcel constructed in place or a pointer to data owned elsewhere.
 *
 * An event is posted with EventManager::post, delivered at the next EVENT phase and returned to
 * the pool at the EVENT phase after that; its fields and payload stay valid until then.
 */
struct alignas(64) Event {
    static constexpr std::size_t PAYLOAD_SIZE = 104;
    static constexpr std::uint8_t FLAG_PARCEL = 0x2; // a parcel is stored in the payload
    static constexpr std::uint8_t FLAG_DATA = 0x4;   // the payload holds a data pointer

    alignas(16) unsigned char payload[PAYLOAD_SIZE];
    void* sender;  // usually the posting engine object
    void* subject; // what the event is about; null for none
    std::uint16_t type;
    std::uint16_t order; // within a type, higher values are delivered first
    std::uint8_t flags;

    /// Destroys a parcel already attached, then constructs a P in the payload.
    template <typename P, typename... Args> P* attachParcel(Args&&... args) {
        static_assert(std::is_base_of_v<Parcel, P>, "a payload derives from Tarn::Parcel");
        static_assert(sizeof(P) <= PAYLOAD_SIZE, "the parcel does not fit in the event");
        static_assert(alignof(P) <= 16, "the parcel is over-aligned");
        clearPayload();
        P* parcel = ::new (static_cast<void*>(payload)) P(std::forward<Args>(args)...);
        flags |= FLAG_PARCEL;
        return parcel;
    }

    /// The attached parcel, or null.
    Parcel* getParcel() noexcept {
        return (flags & FLAG_PARCEL) ? std::launder(reinterpret_cast<Parcel*>(payload)) : nullptr;
    }
    const Parcel* getParcel() const noexcept {
        return (flags & FLAG_PARCEL) ? std::launder(reinterpret_cast<const Parcel*>(payload))
                                     : nullptr;
    }

    /// Stores a pointer to data owned elsewhere in the last 8 bytes of the payload.
    void setData(void* data) noexcept {
        std::memcpy(payload + PAYLOAD_SIZE - sizeof(void*), &data, sizeof(void*));
        flags |= FLAG_DATA;
    }
    /// The data pointer, or null when none was set.
    void* getData() const noexcept {
        if (!(flags & FLAG_DATA)) return nullptr;
        void* data;
        std::memcpy(&data, payload + PAYLOAD_SIZE - sizeof(void*), sizeof(void*));
        return data;
    }

    /// Destroys the parcel (without freeing) and zeroes the payload and its flags.
    void clearPayload() noexcept {
        if (flags & FLAG_PARCEL) {
            getParcel()->~Parcel();
        }
        std::memset(payload, 0, PAYLOAD_SIZE);
        flags &= std::uint8_t(~(FLAG_PARCEL | FLAG_DATA));
    }
};

static_assert(sizeof(Event) == 128);
static_assert(offsetof(Event, flags) < 126);

} // namespace Tarn
