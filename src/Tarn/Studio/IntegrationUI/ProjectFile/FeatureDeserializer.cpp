#include "Tarn/Studio/IntegrationUI/ProjectFile/FeatureDeserializer.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Tarn/Format/Feature.h"

namespace Tarn::Impl {

using filament::math::double3;

template <class Json, class Target, int Variant>
std::int32_t FeatureDeserializer<Json, Target, Variant>::GeometryTypeOf(const std::string& text) {
    static const char* const kNames[] = {"Point", "LineString", "Polygon", "MultiPoint",
                                         "MultiLineString", "MultiPolygon", "FeatureCollection"};
    for (std::int32_t i = 0; i < 7; ++i) {
        if (text == kNames[i]) {
            return i + 1;
        }
    }
    return kNone;
}

template <class Json, class Target, int Variant>
void FeatureDeserializer<Json, Target, Variant>::reset() {
    mCoordinates = nullptr;
    mGeometryType = kNone;
    mError.clear();
}

template <class Json, class Target, int Variant>
bool FeatureDeserializer<Json, Target, Variant>::deserialize(const Json& feature) {
    reset();
    if (!feature.is_object()) {
        return false;
    }
    auto type = feature.find("type");
    if (type == feature.end() || !type->is_string() || type->template get_ref<const std::string&>() != "Feature") {
        return false;
    }
    auto geometry = feature.find("geometry");
    if (geometry == feature.end() || !geometry->is_object()) {
        return false;
    }
    auto geometryType = geometry->find("type");
    if (geometryType != geometry->end() && geometryType->is_string()) {
        mGeometryType = GeometryTypeOf(geometryType->template get_ref<const std::string&>());
    }
    if (mGeometryType > kPoint) {
        auto coordinates = geometry->find("coordinates");
        if (coordinates != geometry->end()) {
            mCoordinates = &*coordinates;
        }
    }
    return mGeometryType != kNone && mCoordinates != nullptr;
}

template <class Json, class Target, int Variant>
double3 FeatureDeserializer<Json, Target, Variant>::ReadPosition(const Json& value) {
    if (!value.is_array() || value.size() < 2 || value.size() > 3) {
        throw std::runtime_error("a position is not two or three numbers");
    }
    double n[3] = {0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number() || !std::isfinite(n[i] = value[i].template get<double>())) {
            throw std::runtime_error("a position holds a value that is not a finite number");
        }
    }
    return {n[0], n[1], n[2]};
}

template <class Json, class Target, int Variant>
double3 FeatureDeserializer<Json, Target, Variant>::readPoint(const Json& value) {
    const double3 p = ReadPosition(value);
    return {p.x, p.z, -p.y};
}

namespace {

template <class Json>
const Json& ArrayOf(const Json& value) {
    if (!value.is_array()) {
        throw std::runtime_error("coordinates are not nested as the geometry type asks");
    }
    return value;
}

} // namespace

template <class Json, class Target, int Variant>
void FeatureDeserializer<Json, Target, Variant>::fillUnchecked(Target& target) {
    using Segment = FeatureSegment;
    auto addRun = [&](const Json& positions, std::int32_t kind, bool ring) {
        const Json& list = ArrayOf(positions);
        const std::size_t start = target.vertices.size();
        for (const Json& position : list) {
            target.vertices.push_back(readPoint(position));
        }
        // The closing repeat of a ring is not stored; an open ring keeps every vertex.
        if (ring && target.vertices.size() - start >= 2 &&
            target.vertices.back() == target.vertices[start]) {
            target.vertices.pop_back();
        }
        const std::size_t count = target.vertices.size() - start;
        if (count == 0) {
            return false;
        }
        Segment segment;
        segment.offset = static_cast<std::int32_t>(start);
        segment.count = static_cast<std::int32_t>(count);
        segment.kind = kind;
        target.segments.push_back(segment);
        return true;
    };
    auto setKind = [&](std::uint32_t kind) {
        target.flags = (target.flags & ~Target::KindMask) | kind;
    };
    auto addPolygon = [&](const Json& rings) {
        const std::int32_t outer = static_cast<std::int32_t>(target.segments.size());
        bool first = true;
        for (const Json& ring : ArrayOf(rings)) {
            if (!addRun(ring, Segment::Contour, true)) {
                continue;
            }
            if (!first) {
                target.segments.back().parent = outer;
            }
            first = false;
        }
    };
    const Json& coordinates = *mCoordinates;
    switch (mGeometryType) {
    case kMultiPoint:
        setKind(Target::KindPoints);
        addRun(coordinates, Segment::Points, false);
        break;
    case kLineString:
        setKind(Target::KindLines);
        addRun(coordinates, Segment::LineStrip, false);
        break;
    case kMultiLineString:
        setKind(Target::KindLines);
        for (const Json& line : ArrayOf(coordinates)) {
            addRun(line, Segment::LineStrip, false);
        }
        break;
    case kPolygon:
        setKind(Target::KindPolygons);
        addPolygon(coordinates);
        break;
    case kMultiPolygon:
        setKind(Target::KindPolygons);
        for (const Json& polygon : ArrayOf(coordinates)) {
            addPolygon(polygon);
        }
        break;
    default: break;
    }
}

template <class Json, class Target, int Variant>
bool FeatureDeserializer<Json, Target, Variant>::fill(Target& target) {
    mError.clear();
    if (mCoordinates == nullptr) {
        return false;
    }
    const std::size_t vertices = target.vertices.size();
    const std::size_t segments = target.segments.size();
    const std::uint32_t flags = target.flags;
    try {
        fillUnchecked(target);
        return true;
    } catch (const std::exception& error) {
        target.vertices.resize(vertices);
        target.segments.resize(segments);
        target.flags = flags;
        mError = error.what();
        return false;
    }
}

template class FeatureDeserializer<nlohmann::json, Feature<double, std::uint32_t>, 0>;

} // namespace Tarn::Impl
