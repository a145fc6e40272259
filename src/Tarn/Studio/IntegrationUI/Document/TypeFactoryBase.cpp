#include "Tarn/Studio/IntegrationUI/Document/TypeFactoryBase.h"

#include "Tarn/Studio/IntegrationUI/Document/TypeBase.h"

#include <atomic>

namespace Tarn::Studio::IntegrationUI {

namespace {
// Shared by the built-in kinds and every expansion kind; a 33rd kind takes bit 0x1 again.
std::atomic<std::uint32_t> gTypeBitCounter{0};
} // namespace

std::type_index TypeFactoryBase::type() const { return typeid(TypeBase); }

TypeFactoryBase::FileFormatLookup& TypeFactoryBase::FileFormats() {
    static FileFormatLookup lookup;
    return lookup;
}

std::uint32_t TypeFactoryBase::NextTypeBit() {
    const std::uint32_t n = gTypeBitCounter.fetch_add(1, std::memory_order_relaxed);
    return std::uint32_t{1} << (n % 32);
}

} // namespace Tarn::Studio::IntegrationUI
