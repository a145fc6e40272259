#pragma once

#include <string_view>

#include <simdjson.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * Accepts a named point feature: "type" "Feature", a "Point" geometry with "coordinates" and a
 * "name" or "name_dp" text in "properties" ("name_dp" wins). Keeps views into the feature.
 */
struct POIFeatureReader {
    simdjson::dom::element coordinates;
    std::string_view name;

    bool read(const simdjson::dom::element& feature);
};

} // namespace Tarn::Studio::IntegrationUI
