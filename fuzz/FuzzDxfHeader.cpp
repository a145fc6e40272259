// The drawing extents of a DXF file's header.

#include "FuzzSupport.h"

#include "Tarn/Resource/DxfHeaderExtents.h"

#include <math/vec3.h>

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    filament::math::double3 min, max;
    Tarn::readDxfHeaderExtents(in, min, max);
    return 0;
}
