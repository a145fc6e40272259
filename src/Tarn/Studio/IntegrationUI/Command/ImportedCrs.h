#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <math/vec3.h>
#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

// Readers of the "crs" block of a stage written in its own coordinate reference system:
//   "crs": { "code": "EPSG:6677", "type": 0, "definition": "...", "offset": [x, y, z] }
// A member of the wrong JSON type throws the JSON library's type error.

/// "crs"."offset" [a0, a1, a2] (Z up) in the editor's Y-up axes: (a0, a2, -a1); zero when
/// either key is absent.
filament::math::double3 ReadImportedCrsOffset(const nlohmann::json& stage);
/// The integer "crs".key, or 0 when either is absent.
std::int32_t ReadImportedCrsInt(std::string_view key, const nlohmann::json& stage);
/// The string "crs".key, or the empty string when either is absent.
std::string ReadImportedCrsString(std::string_view key, const nlohmann::json& stage);

} // namespace Tarn::Studio::IntegrationUI
