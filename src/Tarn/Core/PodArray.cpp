#include "Tarn/Core/PodArray.h"

#include <sys/mman.h>

namespace Tarn {

void* AllocatePodBlock(std::size_t bytes) noexcept {
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    if (bytes < 8 * kLargePage) return std::malloc(bytes);
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* block = std::aligned_alloc(kLargePage, rounded);
    // Only advice: without large pages the block works the same.
    if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

} // namespace Tarn
