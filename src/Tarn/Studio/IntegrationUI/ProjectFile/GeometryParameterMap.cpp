#include "Tarn/Studio/IntegrationUI/ProjectFile/GeometryParameterMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/POIFeatureReader.h"
#include "Tarn/Studio/IntegrationUI/Catalog/CategoryTags.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

double3 ReadCoordinate(const GeoJSONImportOptions* options, const simdjson::dom::element& value) {
    const double3 n = Impl::FeatureDeserializerD::ReadPosition(value);
    Coord::Transformer* transformer = options != nullptr ? options->transformer : nullptr;
    if (transformer == nullptr) {
        return n;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (!Coord::Transformer::inverse3D(transformer, n.x, n.y, 0.0, x, y, z,
                                       Coord::Transformer::KeepOrder) ||
        !std::isfinite(x) || !std::isfinite(y)) {
        throw std::runtime_error("a position cannot be converted");
    }
    // PROJ's inverse of some datum shifts (Helmert steps, for one) is not the exact inverse of
    // its forward: an export read back would move by millimetres. One step against the forward
    // conversion, the one an export makes, takes the error out.
    double a = 0.0;
    double b = 0.0;
    if (Coord::Transformer::forward2D(transformer, x, y, a, b, Coord::Transformer::KeepOrder) &&
        (a != n.x || b != n.y)) {
        double x2 = 0.0;
        double y2 = 0.0;
        double z2 = 0.0;
        if (Coord::Transformer::inverse3D(transformer, a, b, 0.0, x2, y2, z2,
                                          Coord::Transformer::KeepOrder) &&
            std::isfinite(x2) && std::isfinite(y2)) {
            x += x - x2;
            y += y - y2;
        }
    }
    return {x, y, 0.0};
}

double3 GeometryParameterMap::readPoint(const simdjson::dom::element& value) {
    const double3 p = ReadCoordinate(mOptions, value);
    return {p.x, p.z, -p.y};
}

namespace {

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out.append(escaped);
        } else {
            out.push_back(char(c));
        }
    }
    out.push_back('"');
}

} // namespace

std::string KeptFeatureProperties(const simdjson::dom::element& feature, bool editorDocument,
                                  bool point) {
    simdjson::dom::element properties;
    simdjson::dom::object fields;
    if (!Dom::Member(feature, "properties", properties) ||
        properties.get_object().get(fields) != simdjson::SUCCESS) {
        return {};
    }
    static constexpr std::string_view kEditorKeys[] = {"type",    "order", "layer",   "mid",
                                                       "dp_code", "ncode", "osm_tags"};
    // What the editor writes for a point besides those; "name" is what a POI is named by.
    static constexpr std::string_view kPointKeys[] = {"stage",      "name_dp",  "name_full",
                                                      "visibility", "geometry", "name"};
    const auto among = [](const auto& keys, std::string_view key) {
        return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    };
    std::string text;
    for (const auto field : fields) {
        if (field.key == "name" || field.key == "uuid") continue;
        if (editorDocument &&
            (among(kEditorKeys, field.key) || (point && among(kPointKeys, field.key)))) {
            continue;
        }
        text.push_back(text.empty() ? '{' : ',');
        AppendQuoted(text, field.key);
        text.push_back(':');
        text += simdjson::minify(field.value);
    }
    if (!text.empty()) text.push_back('}');
    return text;
}

std::string KeptFeatureId(const simdjson::dom::element& feature) {
    simdjson::dom::element id;
    if (!Dom::Member(feature, "id", id) || !(id.is_string() || id.is_number())) return {};
    return simdjson::minify(id);
}

nlohmann::json FeatureIdentity(const simdjson::dom::element& feature) {
    nlohmann::json identity = nlohmann::json::object();
    if (!feature.is_object()) {
        return identity;
    }
    simdjson::dom::element properties, value;
    std::string_view text;
    if (Dom::Member(feature, "properties", properties) && Dom::Member(properties, "uuid", value) &&
        Dom::Text(value, text) && !DecodeUUID(std::string(text)).isNil()) {
        identity["uuid"] = text;
        return identity;
    }
    for (const char* key : {"uuid", "id"}) {
        if (!Dom::Member(feature, key, value)) continue;
        // Identities are texts or numbers; other values name nothing the provider can find.
        std::int64_t integer = 0;
        std::uint64_t unsignedInteger = 0;
        double number = 0.0;
        bool flag = false;
        if (Dom::Text(value, text)) identity[key] = text;
        else if (value.get_int64().get(integer) == simdjson::SUCCESS) identity[key] = integer;
        else if (value.get_uint64().get(unsignedInteger) == simdjson::SUCCESS)
            identity[key] = unsignedInteger;
        else if (value.get_double().get(number) == simdjson::SUCCESS) identity[key] = number;
        else if (value.get_bool().get(flag) == simdjson::SUCCESS) identity[key] = flag;
        else if (value.is_null()) identity[key] = nullptr;
        else identity[key] = nlohmann::json::object(); // an array or object: never an identity
    }
    return identity;
}

bool POIFeatureReader::read(const simdjson::dom::element& feature) {
    using Dom::Member;
    name = {};
    simdjson::dom::element type, geometry, geometryType, properties;
    if (!Member(feature, "type", type) || !Dom::Is(type, "Feature") ||
        !Member(feature, "geometry", geometry) || !geometry.is_object() ||
        !Member(geometry, "type", geometryType) || !Dom::Is(geometryType, "Point") ||
        !Member(feature, "properties", properties) || !properties.is_object()) {
        return false;
    }
    simdjson::dom::element text;
    const bool named = (Member(properties, "name_dp", text) && Dom::Text(text, name)) ||
                       (Member(properties, "name", text) && Dom::Text(text, name));
    category = 0;
    simdjson::dom::element value;
    std::int64_t number = 0;
    if (Member(properties, "ncode", value) && value.get_int64().get(number) == simdjson::SUCCESS &&
        number >= INT32_MIN && number <= INT32_MAX) {
        category = static_cast<std::int32_t>(number);
    }
    simdjson::dom::object tags;
    if ((category == 0 || CategoryTags::Get().find(category) == nullptr) &&
        Member(properties, "osm_tags", value) &&
        value.get_object().get(tags) == simdjson::SUCCESS) {
        std::vector<std::pair<std::string, std::string>> carried;
        for (const auto tag : tags) {
            std::string_view tagValue;
            if (Dom::Text(tag.value, tagValue)) {
                carried.emplace_back(std::string(tag.key), std::string(tagValue));
            }
        }
        if (const std::int32_t found = CategoryTags::Get().match(carried); found != 0) {
            category = found;
        }
    }
    return named && Member(geometry, "coordinates", coordinates);
}

} // namespace Tarn::Studio::IntegrationUI
