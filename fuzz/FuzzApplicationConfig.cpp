// The application configuration. A block with a missing or mistyped member throws the JSON
// library's error by design; the start-up catches it.

#include "FuzzSupport.h"

#include "Tarn/Scene/ApplicationConfig.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) return 0;
    Tarn::ApplicationConfig config;
    try {
        Tarn::ApplicationConfig::from_json(value, config);
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
