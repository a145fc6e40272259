#pragma once

#include <cstdint>

namespace Tarn {

/// One point as every point-cloud implementation keeps and draws it: position and the colour
/// bytes red, green, blue, alpha (16 bytes, the vertex layout of the point sprite).
struct PointRecord {
    float x;
    float y;
    float z;
    std::uint8_t color[4];
};

static_assert(sizeof(PointRecord) == 16);

} // namespace Tarn
