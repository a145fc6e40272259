// POI style sets. The JSON library's errors leave the reader by design; its callers catch them.

#include "FuzzSupport.h"

#include "Tarn/Carto/POIStyle.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    Tarn::Carto::POIStyleTable table;
    try {
        Tarn::Carto::LoadPOIStylesFromMemory(table, data, size);
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
