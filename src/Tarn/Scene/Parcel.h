#pragma once

#include <math/vec3.h>

#include <cstdint>

namespace Tarn {

/**
 * The payload of an engine event, constructed inside the event record (Event::attachParcel).
 * A parcel must fit in Event::PAYLOAD_SIZE bytes; it is destroyed (not freed) when the event
 * returns to its pool or gets another parcel.
 */
class Parcel {
public:
    virtual ~Parcel() = default;
    /// A code naming the payload's value type; 0 for none.
    virtual std::uint32_t getKind() const { return 0; }
    /// The address of the value; null for none.
    virtual const void* getData() const { return nullptr; }
    /// Does nothing; for derived payloads.
    virtual void hook() {}
};

/// Payload kind codes of ParcelTemplate's value types (0 for types without a code).
template <typename T> struct ParcelKind { static constexpr std::uint32_t value = 0; };
template <> struct ParcelKind<filament::math::double3> {
    static constexpr std::uint32_t value = 16;
};

/// A parcel holding one value of T.
template <typename T> class ParcelTemplate : public Parcel {
public:
    explicit ParcelTemplate(const T& value) : mValue(value) {}

    std::uint32_t getKind() const override { return ParcelKind<T>::value; }
    const void* getData() const override { return &mValue; }

    const T& value() const noexcept { return mValue; }

private:
    T mValue;
};

} // namespace Tarn
