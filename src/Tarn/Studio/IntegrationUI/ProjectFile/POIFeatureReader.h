#pragma once

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

/**
 * Accepts a named point feature: "type" "Feature", a "Point" geometry with "coordinates" and a
 * "name" or "name_dp" text in "properties" ("name_dp" wins). Keeps pointers into the feature.
 */
struct POIFeatureReader {
    const nlohmann::json* coordinates = nullptr; // not owned
    const nlohmann::json* name = nullptr;        // not owned

    bool read(const nlohmann::json& feature);
};

} // namespace Tarn::Studio::IntegrationUI
