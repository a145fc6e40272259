#pragma once

namespace Tarn::Studio::IntegrationUI {

/**
 * The mean of a sequence of vectors, updated one value at a time:
 * mean_n = mean_(n-1) * ((n - 1) / n) + value_n / n. The zero vector while nothing was added.
 */
template <typename Vec> struct RunningMean {
    using Scalar = decltype(Vec{}.x);

    Vec value{};
    Scalar count = 0;

    void add(const Vec& v) {
        count += 1;
        value = value * ((count - 1) / count) + v / count;
    }
};

} // namespace Tarn::Studio::IntegrationUI
