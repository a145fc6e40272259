// Atlas containers (the POI atlases' and fonts' cache files). The reader refuses a file whose
// footer or checksum does not match before it decodes anything, which a mutated input almost
// never has: the harness writes the footer's magic, the size and the checksum into a copy, so
// that the mutations reach the header, the variants, the images and the appendices, and the
// chunks of the images' PNG data that tell their row order.

#include "FuzzSupport.h"

#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/Crc32.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::ReadAtlasData(data, size); // as it is: mostly refused at the footer
    constexpr std::size_t kFooter = 32;
    if (size < kFooter + 4) return 0;
    std::vector<std::uint8_t> copy(data, data + size);
    std::uint8_t* footer = copy.data() + size - kFooter;
    const std::uint32_t magic = 0x55CCB363u, length = std::uint32_t(size);
    std::memcpy(footer + 4, &magic, 4);
    std::memcpy(footer + 24, &length, 4);
    const std::uint32_t crc = ~Tarn::computeCrc32(0, copy.data(), size - 4);
    std::memcpy(footer + 28, &crc, 4);
    // A page's row order is read from its PNG's chunks before it is decoded.
    if (const auto atlas = Tarn::ReadAtlasData(copy.data(), copy.size())) {
        for (const Tarn::AtlasData::Image& image : atlas->images)
            Tarn::AtlasData::StoresRowsTopDown(image);
    }
    return 0;
}
