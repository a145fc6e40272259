// ESRI shapefiles: the input is a little-endian 32-bit length n, the n bytes of the ".shp" file
// and then its ".shx" index (scripts/fuzz makes the seeds so from the fixtures).

#include "FuzzSupport.h"

#include "Tarn/Format/ShapeObjectIteratorSHP.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    std::uint32_t shp = 0;
    if (size < 4) return 0;
    std::memcpy(&shp, data, 4);
    data += 4;
    size -= 4;
    if (shp > size) shp = std::uint32_t(size);
    TarnFuzz::WriteInput(data + shp, size - shp, "input.shx");
    Tarn::Format::ShapeObjectIteratorSHP reader(TarnFuzz::WriteInput(data, shp, "input.shp"));
    for (int i = 0; i < reader.objectCount() && i < 4096; ++i) {
        if (auto* object = reader.readObject(i)) reader.releaseObject(object);
    }
    return 0;
}
