// SVG icons as the POI atlas builder reads them.

#include "FuzzSupport.h"

#include "Tarn/Carto/SvgShape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Carto::SvgShape shape;
    shape.parse(reinterpret_cast<const char*>(data), size);
    return 0;
}
