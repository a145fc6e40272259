/*
 * Widens the box in place over packed x, y, z triples, four points per pass and then the rest, so
 * a count of 0 changes nothing.
 */
#include "Tarn/Core/BoundsAccumulator.h"

namespace Tarn {

namespace {

inline void take(double* box, const double* p) noexcept {
    for (int k = 0; k < 3; ++k) {
        // Two separate tests, not an else: the first point of an empty box must set both ends.
        if (p[k] < box[k]) box[k] = p[k];
        if (p[k] > box[3 + k]) box[3 + k] = p[k];
    }
}

} // namespace

void BoundsAccumulator::extend(const double* points, std::size_t count) noexcept {
    std::size_t i = 0;
    // With count 6, this takes points 0 to 3 and the tail loop 4 and 5.
    for (; i + 4 <= count; i += 4) {
        take(box, points + 3 * i);
        take(box, points + 3 * (i + 1));
        take(box, points + 3 * (i + 2));
        take(box, points + 3 * (i + 3));
    }
    for (; i < count; ++i) take(box, points + 3 * i);
}

} // namespace Tarn
