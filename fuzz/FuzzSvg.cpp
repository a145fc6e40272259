// SVG icons as the POI atlas builder reads and draws them: parsed, then painted in colour, as a
// coverage mask and as a distance field at a small size (the builder's three forms of an icon).

#include "FuzzSupport.h"

#include "Tarn/Carto/DistanceField.h"
#include "Tarn/Carto/SvgShape.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Carto::SvgShape shape;
    if (!shape.parse(reinterpret_cast<const char*>(data), size)) return 0;
    const double width = shape.viewWidth(), height = shape.viewHeight();
    if (!(width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height))) return 0;
    constexpr int kSide = 24;
    const double scale = kSide / width;
    shape.render(kSide, kSide, scale, -0.05 * kSide, -0.05 * kSide);
    shape.coverage(kSide, kSide, scale, 0.0, 0.0);
    Tarn::Carto::DistanceField::Generate(shape, 16, 16, 16 / width, 16 / height, 4.0);
    return 0;
}
