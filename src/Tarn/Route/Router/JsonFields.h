#pragma once

// Field readers shared by the route data's JSON readers (included by .cpp files only). A missing
// key keeps the field; a value of the wrong type throws the JSON library's error, which the
// readers turn into a failed read.

#include "Tarn/Route/Router/Geometry.h"

#include <nlohmann/json.hpp>

#include <string>

namespace Router {

template <class T> void ReadField(const nlohmann::json& object, const char* key, T& field) {
    if (auto it = object.find(key); it != object.end()) field = it->template get<T>();
}

/// [x, y, z] as float32; anything else throws.
inline Point3 ReadPoint(const nlohmann::json& value) {
    if (!value.is_array() || value.size() < 3) {
        throw nlohmann::json::type_error::create(302, "a point must be an array of three numbers",
                                                 &value);
    }
    return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

inline Polygon ReadPolygon(const nlohmann::json& value) {
    Polygon polygon;
    for (const auto& point : value) polygon.push_back(ReadPoint(point));
    return polygon;
}

inline std::string StringOr(const nlohmann::json& object, const char* key) {
    return object.value(key, std::string());
}

} // namespace Router
