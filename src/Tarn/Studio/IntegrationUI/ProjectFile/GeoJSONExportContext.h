#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <math/vec3.h>
#include <nlohmann/json_fwd.hpp>
#include <tsl/robin_map.h>

#include "Tarn/Core/UUID.h"
#include "Tarn/Coord/Transformer.h"

namespace Tarn::Impl {
template <typename T, typename I> struct Feature;
}

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/// How GeoJSON features name objects: the id, the id and the UUID text, or a serial number
/// handed out per file.
enum IdentifierType : std::int32_t {
    kIdentifierId = 0,
    kIdentifierUUID = 1,
    kIdentifierSerialNumber = 2,
};

/// Which faces of an annotation's box a GeoJSON feature carries.
enum AnnotationPolygonType : std::int32_t {
    kAnnotationBackFace = 0,
    kAnnotationMiddleFace = 1,
    kAnnotationFrontFace = 2,
    kAnnotationBox = 3,
};

/**
 * The settings of one GeoJSON document, passed as the options of every GeoJSON writer: a
 * transform applied to every position, the annotation faces, the identifier type, the serial
 * numbers handed out so far and the optional conversion into another coordinate system.
 *
 * Positions of the scene frame (x, y up, z south) are written as [x, -z] or [x, -z, y]; with a
 * transformer the pair (x, -z) is converted into the target system (easting or longitude first).
 * A position the transformer cannot convert is not written: the writers leave out the feature
 * that holds it and log why. Lives for one document; main thread only.
 */
struct GeoJSONExportContext {
    using Value = nlohmann::ordered_json;

    filament::math::mat4 transform{};
    std::int32_t annotationPolygonType = kAnnotationBackFace;
    std::int32_t identifierType = kIdentifierId;
    std::int32_t nextSerialNumber = 0;
    tsl::robin_map<UUID, std::int32_t, UUIDHash> serialNumbers;
    std::unique_ptr<Coord::Transformer> transformer;

    GeoJSONExportContext();
    ~GeoJSONExportContext();
    GeoJSONExportContext(const GeoJSONExportContext&) = delete;
    GeoJSONExportContext& operator=(const GeoJSONExportContext&) = delete;

    /// The position (a, b) converted with the transformer into (x, y); false when the conversion
    /// fails or gives a number that is not finite. A negative zero becomes 0.
    bool convert2D(double a, double b, double& x, double& y) const;
    /// Replaces the value by [a, b], converted as by convert2D; false (value unchanged) when the
    /// conversion fails.
    bool writePoint2D(Value& value, double a, double b) const;
    /// Replaces the value by [x, -z, y], the first two converted as by writePoint2D.
    bool writePoint3D(Value& value, const filament::math::double3& position) const;
    /// Appends the converted positions of `count` vertices from `first` to `xy` (x, y after
    /// x, y), then, when closed and at least one was written, a copy of the first. False when
    /// one failed to convert or lies past the shape's vertices.
    bool appendVertices(std::vector<double>& xy,
                        const Tarn::Impl::Feature<double, std::uint32_t>& shape,
                        std::uint32_t first, std::uint32_t count, bool closed) const;

    /// The serial number of an object, handed out on first need (the first gets 1).
    std::int32_t serialNumberOf(const Identifiable& object);
    /// The document position after the context's transform.
    filament::math::double3 transformed(const filament::math::double3& position) const;
    /// The URN of the transformer's target ("urn:ogc:def:crs:EPSG::3857"), or empty.
    std::string targetUrn() const;
};

/**
 * The catalog entry GeoJSON conversions use for a system: WGS 84 longitude and latitude has two
 * entries (EPSG:4326 and OGC:CRS84, the name RFC 7946 files imply), between which PROJ may pick
 * different operations from a NAD83 or other datum. Both, and a file without "crs", convert
 * through EPSG:4326, so that an export read back lands where it was. Other entries are their own.
 */
const Coord::CRS* GeoJSONConversionCRS(const Coord::CRS* crs);

} // namespace Tarn::Studio::IntegrationUI
