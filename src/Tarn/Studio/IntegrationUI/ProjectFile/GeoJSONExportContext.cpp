/*
 * Converts scene coordinates into the numbers a GeoJSON file holds and hands out serial numbers
 * for one export. Points and outlines meet in convert2D, which applies the coordinate conversion,
 * if there is one, and refuses results that are not finite. The object transform is applied in
 * appendVertices but not in the point writers, whose callers pass positions already transformed.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/GeoJSONExportContext.h"

#include "Tarn/Coord/CRSRegistry.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/Coord/CRS.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::double4;

GeoJSONExportContext::GeoJSONExportContext() : serialNumbers(16) {
    serialNumbers.max_load_factor(0.5f);
}

GeoJSONExportContext::~GeoJSONExportContext() {
    if (transformer) {
        Coord::Transformer::destroy(transformer.get());
    }
}

double3 GeoJSONExportContext::transformed(const double3& position) const {
    // A default mat4 is the identity, so positions come back bit for bit. A w of 0 below gives
    // non-finite values, which convert2D refuses.
    if (transform == filament::math::mat4{}) {
        return position;
    }
    const double4 p = transform * double4(position, 1.0);
    return p.xyz / p.w;
}

bool GeoJSONExportContext::convert2D(double a, double b, double& x, double& y) const {
    // Without a transformer the input passes through; after a false result x and y must not be
    // used.
    x = a;
    y = b;
    if (transformer && !Coord::Transformer::forward2D(transformer.get(), a, b, x, y,
                                                      Coord::Transformer::KeepOrder)) {
        return false;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    // Adding 0 turns a negative zero (the -z of z = 0) into 0, which files show as 0.0.
    x += 0.0;
    y += 0.0;
    return true;
}

// The value is replaced only on success.
bool GeoJSONExportContext::writePoint2D(Value& value, double a, double b) const {
    double x = 0.0;
    double y = 0.0;
    if (!convert2D(a, b, x, y)) {
        return false;
    }
    value = Value::array({x, y});
    return true;
}

// Scene (10, 5, -20) without a conversion gives [10, 20, 5]. The height is checked first, so a bad
// one leaves the value untouched, and it is never converted.
bool GeoJSONExportContext::writePoint3D(Value& value, const double3& position) const {
    if (!std::isfinite(position.y) || !writePoint2D(value, position.x, -position.z)) {
        return false;
    }
    value.push_back(position.y + 0.0);
    return true;
}

// Numbers follow the order of first request and are keyed by UUID, so asking again for an object
// gives the same number.
std::int32_t GeoJSONExportContext::serialNumberOf(const Identifiable& object) {
    auto found = serialNumbers.find(object.GetUUID());
    if (found != serialNumbers.end()) {
        return found->second;
    }
    const std::int32_t number = ++nextSerialNumber;
    serialNumbers.emplace(object.GetUUID(), number);
    return number;
}

// Appends flat x, y pairs. On false, pairs added before the bad vertex remain in xy, and the
// caller has to discard them.
bool GeoJSONExportContext::appendVertices(std::vector<double>& xy, const Impl::FeatureD& shape,
                                          std::uint32_t first, std::uint32_t count,
                                          bool closed) const {
    const std::size_t start = xy.size();
    xy.reserve(start + 2 * (std::size_t(count) + 1));
    // Counted in 64 bits, so first + count cannot wrap past the bounds check.
    for (std::uint64_t i = first; i < std::uint64_t(first) + count; ++i) {
        if (i >= shape.vertices.size()) {
            return false;
        }
        const double3 p = transformed(shape.vertices[i]);
        double x = 0.0;
        double y = 0.0;
        if (!convert2D(p.x, -p.z, x, y)) {
            return false;
        }
        xy.push_back(x);
        xy.push_back(y);
    }
    // Copies the converted first pair, so both ends match exactly: four vertices give five pairs.
    // An empty range adds nothing.
    if (closed && xy.size() > start) {
        const double x = xy[start];
        const double y = xy[start + 1];
        xy.push_back(x);
        xy.push_back(y);
    }
    return true;
}

std::string GeoJSONExportContext::targetUrn() const {
    if (!transformer) {
        return {};
    }
    const Coord::CRS* target = Coord::Transformer::getTarget(transformer.get());
    if (target == nullptr) {
        return {};
    }
    if (target->normalized != nullptr) {
        target = target->normalized;
    }
    return target->urn;
}

// Null and both WGS 84 keys lead to the registry's EPSG:4326 entry; if that is absent, the
// argument comes back, possibly null.
const Coord::CRS* GeoJSONConversionCRS(const Coord::CRS* crs) {
    if (crs != nullptr && crs->key != "EPSG:4326" && crs->key != "OGC:CRS84") {
        return crs;
    }
    const Coord::CRS* wgs84 = Coord::CRSRegistry::find("EPSG:4326");
    return wgs84 != nullptr ? wgs84 : crs;
}

} // namespace Tarn::Studio::IntegrationUI
