// TileJSON documents of raster tile sources.

#include "FuzzSupport.h"

#include "Tarn/Tilemap/TilemapSource.h"
#include "Tarn/Tilemap/TilemapSourceInfo.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    // The view carries its own length, since the input ends without a zero byte, and it reads the
    // caller's buffer in place.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tarn::TilemapSource::parse(text, "fuzz", TarnFuzz::Folder());
    return 0;
}
