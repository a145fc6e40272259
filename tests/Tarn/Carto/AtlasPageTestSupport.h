#pragma once

// The pixels of an atlas page, decoded from its PNG for the tests of the icon packer and the
// POI atlas builder.

#include "Tarn/Core/AtlasData.h"

#include <stb/stb_image.h>

#include <cstdint>
#include <vector>

namespace TarnTest {

struct AtlasPage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // rows from the page's top, as the image bounds count them
    const std::uint8_t* at(int x, int y) const {
        return rgba.data() + (std::size_t(y) * width + x) * 4;
    }
};

inline AtlasPage DecodePage(const Tarn::AtlasData::Image& image) {
    AtlasPage page;
    int channels = 0;
    stbi_uc* p = stbi_load_from_memory(image.data.data(), int(image.data.size()), &page.width,
                                       &page.height, &channels, 4);
    if (p) page.rgba.assign(p, p + std::size_t(page.width) * page.height * 4);
    Tarn::AtlasData::RowsTopFirst(image, page.rgba.data(), std::size_t(page.width),
                                  std::size_t(page.height), 4);
    stbi_image_free(p);
    return page;
}

} // namespace TarnTest
