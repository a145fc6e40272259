#pragma once

#include <cstdint>

namespace Tarn::Impl {

/**
 * How a stamped drawing fills the span the author picks: scaling along and across, margin and
 * padding (each along and across), and five integer settings of the stamping code (repeat
 * counts and subdivisions, 1, 1, 32, 1, 32 at first).
 */
template <typename T>
struct FeatureFillOptions {
    T scalingX = T(1);
    T scalingY = T(1);
    T margin[2] = {T(0), T(0)};
    T padding[2] = {T(0), T(0)};
    std::int32_t settings[5] = {1, 1, 32, 1, 32};
    std::int32_t reserved[3] = {0, 0, 0};
    std::uint64_t flags = 0;
};

} // namespace Tarn::Impl
