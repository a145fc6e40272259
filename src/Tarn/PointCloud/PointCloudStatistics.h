#pragma once

#include <cstdint>

namespace Tarn {

/// Counters of a point-cloud node (zero at construction). `bytesRead` counts 16 bytes per point
/// read or drawn.
struct PointCloudStatistics {
    std::uint64_t counter0 = 0;
    std::uint64_t counter1 = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t counter3 = 0;
};

} // namespace Tarn
