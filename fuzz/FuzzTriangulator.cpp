// The polygon triangulator over rings of small integer coordinates, which a mutation easily
// makes cross, touch, repeat or run over themselves. The first byte chooses the number of rings
// (1 to 4) and the frame the coordinates are placed in (local metres, projected metres far from
// the origin, degrees); each ring is a byte of vertex count and then that many pairs of 16-bit
// coordinates. Every index must name a vertex of the input or one the triangulation added, and
// every added vertex must be finite.

#include "FuzzSupport.h"

#include "Tarn/Core/PolygonTriangulator.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    if (size < 1) return 0;
    const unsigned ringCount = 1 + (data[0] & 3);
    const unsigned frame = (data[0] >> 2) % 3;
    const double scale[3] = {1.0, 1.0, 1e-5};
    const double offsetX[3] = {0.0, 198000.0, 127.0};
    const double offsetY[3] = {0.0, 551000.0, 37.0};
    std::size_t at = 1;
    std::vector<double> xy;
    Tarn::PolygonTriangulator triangulator;
    triangulator.plane = Tarn::PolygonTriangulator::PlaneXY;
    for (unsigned r = 0; r < ringCount && at < size; ++r) {
        const std::size_t count = data[at++];
        const std::size_t start = xy.size() / 2;
        for (std::size_t k = 0; k < count && at + 4 <= size; ++k, at += 4) {
            int16_t x, y;
            std::memcpy(&x, data + at, 2);
            std::memcpy(&y, data + at + 2, 2);
            xy.push_back(offsetX[frame] + scale[frame] * x);
            xy.push_back(offsetY[frame] + scale[frame] * y);
        }
        triangulator.rings.push_back({start, xy.size() / 2 - start});
    }
    const std::size_t vertexCount = xy.size() / 2;
    if (!triangulator.triangulatePolygon(xy.data(), vertexCount, 2)) std::abort();
    if (triangulator.indices.size() % 3 != 0 || triangulator.addedVertices.size() % 2 != 0) {
        std::abort();
    }
    const std::size_t available = vertexCount + triangulator.addedVertices.size() / 2;
    for (const std::uint32_t index : triangulator.indices) {
        if (index >= available) std::abort();
    }
    for (const double value : triangulator.addedVertices) {
        if (!std::isfinite(value)) std::abort();
    }
    return 0;
}
