#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * Sixteen reusable result vectors handed out in rotation, so that queries answer a vector
 * without allocating one per call. A request takes the vector at (counter + 1) mod 16, emptied;
 * a result stays valid until sixteen further requests of the same ring.
 */
template <class T> class ResultRing {
public:
    static constexpr std::uint32_t kSize = 16;

    std::vector<T>& Next() {
        const std::uint32_t n = mCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        std::vector<T>& result = mResults[n % kSize];
        result.clear();
        return result;
    }

private:
    std::atomic<std::uint32_t> mCounter{0};
    std::array<std::vector<T>, kSize> mResults;
};

} // namespace Tarn::Studio::IntegrationUI
