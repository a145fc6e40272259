#pragma once

#include <cstddef>
#include <limits>

namespace Tarn {

/**
 * The bounding box of a set of double-precision points: minimum x, y, z then maximum x, y, z.
 * It starts empty (minimum the largest finite double, maximum its negative).
 */
struct BoundsAccumulator {
    double box[6] = {std::numeric_limits<double>::max(),  std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max(),  -std::numeric_limits<double>::max(),
                     -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};

    /// Widens the box over count points given as x, y, z triples.
    void extend(const double* points, std::size_t count) noexcept;
};

} // namespace Tarn
