#include "Tarn/Studio/IntegrationUI/ProjectFile/GeometryParameterMap.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Tarn/UUIDGenerator.h"
#include "Tarn/Coord/Transformer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/POIFeatureReader.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

double3 ReadCoordinate(const GeoJSONImportOptions* options, const nlohmann::json& value) {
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
    return {x, y, 0.0};
}

double3 GeometryParameterMap::readPoint(const nlohmann::json& value) {
    const double3 p = ReadCoordinate(mOptions, value);
    return {p.x, p.z, -p.y};
}

nlohmann::json FeatureIdentity(const nlohmann::json& feature) {
    if (!feature.is_object()) {
        return nlohmann::json::object();
    }
    auto properties = feature.find("properties");
    if (properties != feature.end() && properties->is_object()) {
        auto uuid = properties->find("uuid");
        if (uuid != properties->end() && uuid->is_string() &&
            !DecodeUUID(uuid->get_ref<const std::string&>()).isNil()) {
            return nlohmann::json{{"uuid", *uuid}};
        }
    }
    nlohmann::json identity = nlohmann::json::object();
    for (const char* key : {"uuid", "id"}) {
        auto member = feature.find(key);
        if (member != feature.end()) {
            identity[key] = *member;
        }
    }
    return identity;
}

bool POIFeatureReader::read(const nlohmann::json& feature) {
    coordinates = nullptr;
    name = nullptr;
    if (!feature.is_object()) {
        return false;
    }
    auto type = feature.find("type");
    auto geometry = feature.find("geometry");
    if (type == feature.end() || *type != "Feature" || geometry == feature.end() ||
        !geometry->is_object()) {
        return false;
    }
    auto geometryType = geometry->find("type");
    if (geometryType == geometry->end() || *geometryType != "Point") {
        return false;
    }
    auto properties = feature.find("properties");
    if (properties == feature.end() || !properties->is_object()) {
        return false;
    }
    auto points = geometry->find("coordinates");
    auto display = properties->find("name_dp");
    auto plain = properties->find("name");
    const nlohmann::json* text = display != properties->end() && display->is_string() ? &*display
                                 : plain != properties->end() && plain->is_string() ? &*plain
                                                                                    : nullptr;
    if (points == geometry->end() || text == nullptr) {
        return false;
    }
    coordinates = &*points;
    name = text;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
