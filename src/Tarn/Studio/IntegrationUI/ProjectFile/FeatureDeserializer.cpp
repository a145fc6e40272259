/*
 * Reads GeoJSON geometry in two steps: deserialize checks the feature and keeps its type and a
 * view of its coordinates, then fill walks that view and appends vertices and segments to a
 * record. Malformed coordinates are reported by exceptions inside the helpers; fill catches them,
 * takes back what was appended and keeps the message. A later deserialize or reset drops the kept
 * view, so fill has to come before the next feature is read.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/FeatureDeserializer.h"

#include <cmath>
#include <stdexcept>

#include "Tarn/Studio/IntegrationUI/ProjectFile/DomValue.h"

#include "Tarn/Core/Feature.h"

namespace Tarn::Impl {

using filament::math::double3;
using Dom::Member;
using Dom::Text;

namespace {

// Throws on a value that is no array, so within this class it is called only beneath the try block
// of fill.
simdjson::dom::array ArrayOf(const simdjson::dom::element& value) {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        throw std::runtime_error("coordinates are not nested as the geometry type asks");
    }
    return array;
}

} // namespace

// The constructor and destructor are defined here because the header only declares the JSON
// element type, while creating and deleting it needs the full type.
template <class Json, class Target, int Variant>
FeatureDeserializer<Json, Target, Variant>::FeatureDeserializer()
    : mCoordinates(std::make_unique<Json>()) {}

template <class Json, class Target, int Variant>
FeatureDeserializer<Json, Target, Variant>::~FeatureDeserializer() = default;

template <class Json, class Target, int Variant>
std::int32_t FeatureDeserializer<Json, Target, Variant>::GeometryTypeOf(std::string_view text) {
    // The order must follow the GeometryType enum, whose values are index + 1: "Polygon" at index
    // 2 gives 3, kPolygon.
    static const char* const kNames[] = {
            "Point",           "LineString",   "Polygon",          "MultiPoint",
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
    mHasCoordinates = false;
    mGeometryType = kNone;
    mError.clear();
}

template <class Json, class Target, int Variant>
bool FeatureDeserializer<Json, Target, Variant>::deserialize(const Json& feature) {
    reset();
    Json type;
    std::string_view text;
    if (!Member(feature, "type", type) || !Text(type, text) || text != "Feature") {
        return false;
    }
    Json geometry;
    if (!Member(feature, "geometry", geometry) || !geometry.is_object()) {
        return false;
    }
    Json geometryType;
    if (Member(geometry, "type", geometryType) && Text(geometryType, text)) {
        mGeometryType = GeometryTypeOf(text);
    }
    // A "Point" keeps its type but never gets coordinates, so it is refused here and
    // GetCoordinates stays null.
    if (mGeometryType > kPoint) {
        mHasCoordinates = Member(geometry, "coordinates", *mCoordinates);
    }
    return mGeometryType != kNone && mHasCoordinates;
}

template <class Json, class Target, int Variant>
double3 FeatureDeserializer<Json, Target, Variant>::ReadPosition(const Json& value) {
    simdjson::dom::array array;
    // The size test also protects n, which has room for three numbers.
    if (value.get_array().get(array) != simdjson::SUCCESS || array.size() < 2 || array.size() > 3) {
        throw std::runtime_error("a position is not two or three numbers");
    }
    // A missing third number leaves the height at 0.
    double n[3] = {0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (simdjson::dom::element number : array) {
        if (number.get_double().get(n[i]) != simdjson::SUCCESS || !std::isfinite(n[i])) {
            throw std::runtime_error("a position holds a value that is not a finite number");
        }
        ++i;
    }
    return {n[0], n[1], n[2]};
}

// Turns the file's axes into the scene's: [10, 20, 5] becomes (10, 5, -20).
// GeoJSONExportContext::writePoint3D makes the opposite change.
template <class Json, class Target, int Variant>
double3 FeatureDeserializer<Json, Target, Variant>::readPoint(const Json& value) {
    const double3 p = ReadPosition(value);
    return {p.x, p.z, -p.y};
}

// Appends while it reads and may throw halfway, leaving a partly extended record; call it only
// through fill, which restores the record.
template <class Json, class Target, int Variant>
void FeatureDeserializer<Json, Target, Variant>::fillUnchecked(Target& target) {
    using Segment = FeatureSegment;
    // Appends one list of positions as one segment and returns whether there was anything to add.
    // Offsets count from the start of the record, so geometry already in it stays valid.
    auto addRun = [&](const Json& positions, std::int32_t kind, bool ring) {
        const simdjson::dom::array list = ArrayOf(positions);
        const std::size_t start = target.vertices.size();
        for (Json position : list) {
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
    // Replaces the kind bits alone and keeps the other flags; after several fills the last
    // geometry decides the kind.
    auto setKind = [&](std::uint32_t kind) {
        target.flags = (target.flags & ~Target::KindMask) | kind;
    };
    auto addPolygon = [&](const Json& rings) {
        // The index the first stored ring will get. With three segments already present, a polygon
        // with two holes adds segments 3, 4 and 5, and the holes get parent 3.
        const std::int32_t outer = static_cast<std::int32_t>(target.segments.size());
        bool first = true;
        for (Json ring : ArrayOf(rings)) {
            // An empty ring leaves `first` as it was, so the parent index still points to a ring
            // that was stored.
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
        for (Json line : ArrayOf(coordinates)) {
            addRun(line, Segment::LineStrip, false);
        }
        break;
    case kPolygon:
        setKind(Target::KindPolygons);
        addPolygon(coordinates);
        break;
    case kMultiPolygon:
        setKind(Target::KindPolygons);
        for (Json polygon : ArrayOf(coordinates)) {
            addPolygon(polygon);
        }
        break;
    default: break;
    }
}

// Each successful call appends the geometry again, since the accepted coordinates are kept. A
// false result with an empty error means that no feature was accepted.
template <class Json, class Target, int Variant>
bool FeatureDeserializer<Json, Target, Variant>::fill(Target& target) {
    mError.clear();
    if (!mHasCoordinates) {
        return false;
    }
    // Sizes and flags are enough to undo a failure, because filling only appends and changes the
    // kind bits.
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

// The member bodies are in this source file, so another combination of types needs an
// instantiation of its own here.
template class FeatureDeserializer<simdjson::dom::element, Feature<double, std::uint32_t>, 0>;

} // namespace Tarn::Impl
