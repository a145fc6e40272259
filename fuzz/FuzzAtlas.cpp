// Atlas containers (the POI atlases' and fonts' cache files).

#include "FuzzSupport.h"

#include "Tarn/Core/AtlasData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::ReadAtlasData(data, size);
    return 0;
}
