#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <math/vec3.h>

namespace simdjson::dom {
class element;
}

namespace Tarn::Impl {

template <typename T, typename I> struct Feature;

/**
 * Reads the geometry of a GeoJSON feature into a vertex-and-segment record (the record of plan
 * shapes): `deserialize` accepts a feature whose geometry is a LineString, Polygon, MultiPoint,
 * MultiLineString or MultiPolygon and keeps its coordinates; `fill` appends them to a record.
 *
 * Positions [a, b] or [a, b, c] (easting, northing, height) become the scene's (a, c, -b).
 * `fill` checks the whole geometry before it changes the record: a position that is not an
 * array of two or three finite numbers, or coordinates of the wrong nesting, leave the record as
 * it was and give false with `error` telling why. A ring with no positions adds nothing; a ring's
 * closing repeat of its first position is not stored. Main thread only; the document read must
 * outlive the accepted feature.
 */
template <class Json, class Target, int Variant> class FeatureDeserializer {
public:
    enum GeometryType : std::int32_t {
        kNone = 0,
        kPoint = 1,
        kLineString = 2,
        kPolygon = 3,
        kMultiPoint = 4,
        kMultiLineString = 5,
        kMultiPolygon = 6,
        kFeatureCollection = 7,
    };

    FeatureDeserializer();
    virtual ~FeatureDeserializer();
    FeatureDeserializer(const FeatureDeserializer&) = delete;
    FeatureDeserializer& operator=(const FeatureDeserializer&) = delete;

    virtual void reset();
    /// Accepts a feature with a geometry type above "Point" and "coordinates".
    virtual bool deserialize(const Json& feature);
    /// Appends the accepted geometry to the record; false (record unchanged) on bad input.
    virtual bool fill(Target& target);
    /// One position; throws std::runtime_error when it is not two or three finite numbers.
    virtual filament::math::double3 readPoint(const Json& value);

    std::int32_t GetGeometryType() const { return mGeometryType; }
    const Json* GetCoordinates() const { return mHasCoordinates ? mCoordinates.get() : nullptr; }
    const std::string& Error() const { return mError; }

    /// A position as the file holds it, (easting, northing, height or 0); throws
    /// std::runtime_error unless it is two or three finite numbers.
    static filament::math::double3 ReadPosition(const Json& value);
    /// The geometry type named by a GeoJSON "type" text; kNone for another text.
    static std::int32_t GeometryTypeOf(std::string_view text);

protected:
    std::unique_ptr<Json> mCoordinates; // a view into the document read
    bool mHasCoordinates = false;
    std::int32_t mGeometryType = kNone;
    std::string mError;

private:
    void fillUnchecked(Target& target);
};

/// The reader over parsed documents (simdjson's DOM); its header is needed to use it.
extern template class FeatureDeserializer<simdjson::dom::element, Feature<double, std::uint32_t>,
                                          0>;
using FeatureDeserializerD =
        FeatureDeserializer<simdjson::dom::element, Feature<double, std::uint32_t>, 0>;

} // namespace Tarn::Impl
