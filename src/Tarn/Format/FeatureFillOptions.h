#pragma once

#include <cstdint>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/Feature.h"

namespace Tarn::Impl {

/**
 * Settings and results of `fillFeatureTemplate`, which lays copies of a template feature in a
 * grid of columns and rows. The settings are read, the results written by each fill.
 */
template <typename T> struct FeatureFillOptions {
    using Vector = filament::math::details::TVec3<T>;

    T scale[2] = {T(1), T(1)};   ///< factors of the template's x (columns) and z (rows)
    T margin[2] = {T(0), T(0)};  ///< inset of the grid from the first point, per direction
    T padding[2] = {T(0), T(0)}; ///< gap between neighbouring copies, per direction
    std::int32_t unused = 1;     ///< kept for the stamping settings; the fill does not read it
    std::int32_t minColumns = 1;
    std::int32_t maxColumns = 32;
    std::int32_t minRows = 1;
    std::int32_t maxRows = 32;

    // --- results -----------------------------------------------------------------------------
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    Vector columnAxis{};  ///< unit vector from the first to the second point
    Vector rowAxis{};     ///< unit vector from the second to the third point
    bool raised = false;  ///< a count had to be raised to its minimum
    bool clamped = false; ///< a count had to be cut to its maximum
    /// When set, receives the copies, row by row from the row nearest the first point (emptied
    /// by every fill first). Not owned.
    std::vector<Feature<T, std::uint32_t>>* results = nullptr;
};

} // namespace Tarn::Impl
