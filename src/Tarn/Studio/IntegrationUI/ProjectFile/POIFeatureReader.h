#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <simdjson.h>

namespace Tarn::Studio::IntegrationUI {

/**
 * Accepts a named point feature: "type" "Feature", a "Point" geometry with "coordinates" and a
 * "name" or "name_dp" text in "properties" ("name_dp" wins). Keeps views into the feature, and
 * the category the feature names: its "ncode" when that is a category number, else the category
 * of its "osm_tags" (an object of texts, as OpenStreetMap tools write tags), else its "ncode" as it
 * is (0 when it has none).
 */
struct POIFeatureReader {
    simdjson::dom::element coordinates;
    std::string_view name;
    std::int32_t category = 0;

    bool read(const simdjson::dom::element& feature);
};

} // namespace Tarn::Studio::IntegrationUI
