#pragma once

#include <math/vec3.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace Tarn {

class Base;

/**
 * The head of a pick record: the object under the pointer, the flag bits its owner marks that
 * object with (for instance a hover bit and a tap bit), whether something was hit, the hit's
 * entries and their bounding box. A new record names nothing and its box is empty (minimum above
 * maximum).
 */
struct BoundedItemList {
    Base* object = nullptr;
    std::uint32_t mask = 0; // set once by the owner
    double distance = 8.0;
    std::uint8_t hit = 0;
    double values[15] = {};
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> secondEntries;
    filament::math::double3 min{std::numeric_limits<double>::max()};
    filament::math::double3 max{-std::numeric_limits<double>::max()};
    std::int32_t index = -1;

    /// Names the object and sets the mask bits on its flags (the previous object's bits are
    /// cleared first).
    void name(Base* target);
    /// Clears the mask bits on the named object, forgets it, zeroes the hit, the values and
    /// the entries, empties the box and resets the index. The mask stays.
    void clear();
    /// Frees the second list, then the first (both end empty).
    void release();
};

} // namespace Tarn
