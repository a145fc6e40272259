#include "Tarn/Format/GeometryOperation.h"

#include <memory>
#include <string>

#include <geos_c.h>

#include "Tarn/Logger.h"

namespace Tarn {

namespace {

using Feature = Impl::FeatureD;
using Segment = Impl::FeatureSegment;

// The calling thread's GEOS context: made on first use, finished when the thread ends. Engine
// errors land in `lastError` so the operation that met them can log them with its own name.
struct ThreadContext {
    GEOSContextHandle_t handle = nullptr;
    std::string lastError;

    ThreadContext() {
        handle = GEOS_init_r();
        GEOSContext_setErrorMessageHandler_r(
                handle,
                [](const char* message, void* self) {
                    static_cast<ThreadContext*>(self)->lastError = message != nullptr ? message : "";
                },
                this);
    }
    ~ThreadContext() { GEOS_finish_r(handle); }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
};

ThreadContext& threadContext() {
    thread_local ThreadContext context;
    return context;
}

// Owns one geometry of a context.
struct GeometryDeleter {
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

struct Planar {
    double x;
    double y;
};

Planar toPlane(const Feature::Vertex& v, uint8_t plane) {
    switch (plane) {
    case 1: return {v.x, v.y};
    case 2: return {v.y, -v.z};
    default: return {v.x, -v.z};
    }
}

Feature::Vertex fromPlane(double x, double y, uint8_t plane) {
    switch (plane) {
    case 1: return {x, y, 0.0};
    case 2: return {0.0, x, -y};
    default: return {x, 0.0, -y};
    }
}

bool isMulti(int type) {
    return type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
           type == GEOS_GEOMETRYCOLLECTION;
}

// Appends a segment of `count` vertices (the vertices themselves are appended by the caller).
void appendSegment(Feature& feature, int32_t count, int32_t kind, int32_t parent) {
    int32_t offset = 0;
    if (!feature.segments.empty()) {
        offset = feature.segments.back().offset + feature.segments.back().count;
    }
    feature.segments.push_back(Segment{offset, count, kind, parent});
}

// Appends the coordinates of a sequence; `dropLast` leaves out a ring's closing coordinate.
// The number appended, or -1 when the sequence could not be read.
int32_t appendCoordinates(GEOSContextHandle_t context, const GEOSCoordSequence* sequence,
                          bool dropLast, uint8_t plane, Feature& feature) {
    unsigned int size = 0;
    if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0) return -1;
    if (dropLast && size > 0) --size;
    for (unsigned int i = 0; i < size; ++i) {
        double x = 0.0;
        double y = 0.0;
        if (GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y) == 0) return -1;
        feature.vertices.push_back(fromPlane(x, y, plane));
    }
    return static_cast<int32_t>(size);
}

// Appends a polygon: its shell (parent -1), then its holes with the shell's segment index.
bool appendPolygon(GEOSContextHandle_t context, const GEOSGeometry* polygon, uint8_t plane,
                   Feature& feature) {
    const auto parent = static_cast<int32_t>(feature.segments.size());
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, polygon);
    if (shell == nullptr) return false;
    int32_t count = appendCoordinates(context, GEOSGeom_getCoordSeq_r(context, shell), true,
                                      plane, feature);
    if (count < 0) return false;
    appendSegment(feature, count, Segment::Contour, -1);
    const int holes = GEOSGetNumInteriorRings_r(context, polygon);
    for (int h = 0; h < holes; ++h) {
        const GEOSGeometry* hole = GEOSGetInteriorRingN_r(context, polygon, h);
        if (hole == nullptr) return false;
        count = appendCoordinates(context, GEOSGeom_getCoordSeq_r(context, hole), true, plane,
                                  feature);
        if (count < 0) return false;
        appendSegment(feature, count, Segment::Contour, parent);
    }
    return true;
}

void setKind(Feature& feature, uint32_t kind) {
    feature.flags = (feature.flags & ~uint32_t{Feature::KindMask}) | kind;
}

// Logs the engine's last error under the operation's name.
void logFailure(const char* operation, const char* what) {
    ThreadContext& thread = threadContext();
    Logger::Instance().Log(3, "GeometryOperation::{}() -> {} : {}", operation, what,
                   thread.lastError.empty() ? "geometry engine failure" : thread.lastError);
    thread.lastError.clear();
}

// Converts every input that gives a geometry. False (logged) when an area is not valid, so that
// no operation runs on input the engine would misread.
bool convertInputs(const GeometryOperation::GeosConverter& converter,
                   const std::vector<const Feature*>& inputs, const Feature* skip,
                   const char* operation, std::vector<GeometryPtr>& geometries,
                   std::vector<const Feature*>* converted = nullptr) {
    GEOSContextHandle_t context = converter.context();
    for (const Feature* input : inputs) {
        if (input == nullptr || input == skip) continue;
        GeometryPtr geometry(converter.toGeos(*input), GeometryDeleter{context});
        if (geometry == nullptr) continue;
        if ((input->flags & Feature::KindPolygons) != 0 &&
            GEOSisValid_r(context, geometry.get()) != 1) {
            char* reason = GEOSisValidReason_r(context, geometry.get());
            Logger::Instance().Log(3, "GeometryOperation::{}() -> invalid area : {}", operation,
                           reason != nullptr ? reason : "unknown reason");
            if (reason != nullptr) GEOSFree_r(context, reason);
            return false;
        }
        geometries.push_back(std::move(geometry));
        if (converted != nullptr) converted->push_back(input);
    }
    return true;
}

// Appends one feature per component of a collection, or one for the whole geometry.
bool emit(const GeometryOperation::GeosConverter& converter, const GEOSGeometry* result,
          bool split, std::vector<Feature>& outputs) {
    GEOSContextHandle_t context = converter.context();
    std::vector<Feature> made;
    if (split) {
        const int count = GEOSGetNumGeometries_r(context, result);
        if (count < 0) return false;
        for (int i = 0; i < count; ++i) {
            made.emplace_back();
            if (!converter.fromGeos(GEOSGetGeometryN_r(context, result, i), made.back())) {
                return false;
            }
        }
    } else {
        made.emplace_back();
        if (!converter.fromGeos(result, made.back())) return false;
    }
    for (Feature& feature : made) outputs.push_back(std::move(feature));
    return true;
}

// Appends a list of result geometries (owned; consumed): one feature per entry when separate,
// else one feature for the whole list as a geometry factory builds it (a single entry stays
// itself, entries of one kind become its multi form, mixed kinds a collection, none an empty
// collection, which gives one empty feature).
bool emitList(const GeometryOperation::GeosConverter& converter, std::vector<GEOSGeometry*>& results,
              bool separate, std::vector<Feature>& outputs) {
    GEOSContextHandle_t context = converter.context();
    auto dropResults = [&] {
        for (GEOSGeometry* result : results) GEOSGeom_destroy_r(context, result);
        results.clear();
    };
    bool ok = true;
    if (separate) {
        for (GEOSGeometry* result : results) {
            outputs.emplace_back();
            ok = ok && result != nullptr && converter.fromGeos(result, outputs.back());
        }
        dropResults();
        return ok;
    }
    GeometryPtr whole(nullptr, GeometryDeleter{context});
    if (results.size() == 1) {
        whole.reset(results.front());
        results.clear();
    } else if (results.empty()) {
        whole.reset(GEOSGeom_createEmptyCollection_r(context, GEOS_GEOMETRYCOLLECTION));
    } else {
        int type = -1;
        for (const GEOSGeometry* result : results) {
            int single = GEOSGeomTypeId_r(context, result);
            if (single == GEOS_POLYGON) single = GEOS_MULTIPOLYGON;
            else if (single == GEOS_LINESTRING) single = GEOS_MULTILINESTRING;
            else if (single == GEOS_POINT) single = GEOS_MULTIPOINT;
            else single = GEOS_GEOMETRYCOLLECTION;
            type = type == -1 || type == single ? single : GEOS_GEOMETRYCOLLECTION;
        }
        whole.reset(GEOSGeom_createCollection_r(context, type, results.data(),
                                                static_cast<unsigned int>(results.size())));
        if (whole == nullptr) dropResults();
        results.clear();
    }
    outputs.emplace_back();
    return whole != nullptr && converter.fromGeos(whole.get(), outputs.back());
}

} // namespace

GeometryOperation::GeosConverter::GeosConverter(uint8_t plane)
    : mPlane(plane), mContext(threadContext().handle) {}

GEOSCoordSequence* GeometryOperation::GeosConverter::segmentSequence(const Feature& feature,
                                                                     int32_t segment,
                                                                     bool close) const {
    if (segment < 0 || segment >= static_cast<int32_t>(feature.segments.size())) return nullptr;
    const Segment& s = feature.segments[segment];
    if (s.count < 0 || s.offset < 0 ||
        static_cast<size_t>(s.offset) + static_cast<size_t>(s.count) > feature.vertices.size()) {
        return nullptr;
    }
    const bool closing = close && s.count > 0;
    const auto size = static_cast<unsigned int>(s.count + (closing ? 1 : 0));
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(mContext, size, 2);
    if (sequence == nullptr) return nullptr;
    for (unsigned int i = 0; i < size; ++i) {
        const int32_t index = s.offset + (i < static_cast<unsigned int>(s.count) ? int32_t(i) : 0);
        const Planar p = toPlane(feature.vertices[index], mPlane);
        GEOSCoordSeq_setXY_r(mContext, sequence, i, p.x, p.y);
    }
    return sequence;
}

GEOSGeometry* GeometryOperation::GeosConverter::polygonAt(const Feature& feature,
                                                          int32_t outer) const {
    GEOSCoordSequence* shellSequence = segmentSequence(feature, outer, true);
    GEOSGeometry* shell =
            shellSequence != nullptr ? GEOSGeom_createLinearRing_r(mContext, shellSequence) : nullptr;
    if (shell == nullptr) return nullptr;
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 0; i < feature.segments.size(); ++i) {
        if (feature.segments[i].parent != outer || static_cast<int32_t>(i) == outer) continue;
        GEOSCoordSequence* sequence = segmentSequence(feature, static_cast<int32_t>(i), true);
        GEOSGeometry* hole =
                sequence != nullptr ? GEOSGeom_createLinearRing_r(mContext, sequence) : nullptr;
        if (hole == nullptr) {
            for (GEOSGeometry* made : holes) GEOSGeom_destroy_r(mContext, made);
            GEOSGeom_destroy_r(mContext, shell);
            return nullptr;
        }
        holes.push_back(hole);
    }
    return GEOSGeom_createPolygon_r(mContext, shell, holes.data(),
                                    static_cast<unsigned int>(holes.size()));
}

namespace {

// One geometry of the parts `make(i)` gives for i below `count` (null parts are left out): a
// single part as itself, several as a multi-geometry of the type. Null when a part fails (the
// parts made so far are destroyed) or when there is no part.
template <class Make>
GEOSGeometry* gatherParts(GEOSContextHandle_t context, size_t count, int multiType, Make make) {
    std::vector<GEOSGeometry*> parts;
    for (size_t i = 0; i < count; ++i) {
        bool failed = false;
        GEOSGeometry* part = make(i, failed);
        if (failed) {
            for (GEOSGeometry* made : parts) GEOSGeom_destroy_r(context, made);
            return nullptr;
        }
        if (part != nullptr) parts.push_back(part);
    }
    if (parts.empty()) return nullptr;
    if (parts.size() == 1) return parts.front();
    return GEOSGeom_createCollection_r(context, multiType, parts.data(),
                                       static_cast<unsigned int>(parts.size()));
}

} // namespace

GEOSGeometry* GeometryOperation::GeosConverter::toGeos(const Feature& feature) const {
    const size_t vertexCount = feature.vertices.size();
    const size_t segmentCount = feature.segments.size();
    if ((feature.flags & Feature::KindPoints) != 0 && (vertexCount == 1 || vertexCount >= 3)) {
        return gatherParts(mContext, vertexCount, GEOS_MULTIPOINT, [&](size_t i, bool& failed) {
            const Planar p = toPlane(feature.vertices[i], mPlane);
            GEOSGeometry* point = GEOSGeom_createPointFromXY_r(mContext, p.x, p.y);
            failed = point == nullptr;
            return point;
        });
    }
    if ((feature.flags & Feature::KindLines) != 0 && segmentCount >= 1) {
        return gatherParts(mContext, segmentCount, GEOS_MULTILINESTRING,
                           [&](size_t i, bool& failed) {
                               GEOSCoordSequence* sequence =
                                       segmentSequence(feature, static_cast<int32_t>(i), false);
                               GEOSGeometry* line =
                                       sequence != nullptr
                                               ? GEOSGeom_createLineString_r(mContext, sequence)
                                               : nullptr;
                               failed = line == nullptr;
                               return line;
                           });
    }
    if ((feature.flags & Feature::KindPolygons) != 0) {
        return gatherParts(mContext, segmentCount, GEOS_MULTIPOLYGON, [&](size_t i, bool& failed) {
            if (feature.segments[i].parent != -1) return static_cast<GEOSGeometry*>(nullptr);
            GEOSGeometry* polygon = polygonAt(feature, static_cast<int32_t>(i));
            failed = polygon == nullptr;
            return polygon;
        });
    }
    return nullptr;
}

bool GeometryOperation::GeosConverter::fromGeos(const GEOSGeometry* geometry,
                                                Feature& feature) const {
    if (geometry == nullptr) return false;
    const int type = GEOSGeomTypeId_r(mContext, geometry);
    if (type == GEOS_LINEARRING || type == GEOS_GEOMETRYCOLLECTION) return true;
    if (type < 0) return false;
    feature.vertices.clear();
    feature.indices.clear();
    feature.segments.clear();
    switch (type) {
    case GEOS_POINT: {
        setKind(feature, Feature::KindPoints);
        const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, geometry),
                                            false, mPlane, feature);
        if (n < 0) return false;
        appendSegment(feature, n, Segment::Points, -1);
        return true;
    }
    case GEOS_LINESTRING: {
        setKind(feature, Feature::KindLines);
        const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, geometry),
                                            false, mPlane, feature);
        if (n < 0) return false;
        appendSegment(feature, n, Segment::LineStrip, -1);
        return true;
    }
    case GEOS_POLYGON:
        setKind(feature, Feature::KindPolygons);
        return appendPolygon(mContext, geometry, mPlane, feature);
    case GEOS_MULTIPOINT: {
        setKind(feature, Feature::KindPoints);
        const int count = GEOSGetNumGeometries_r(mContext, geometry);
        int32_t total = 0;
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry* point = GEOSGetGeometryN_r(mContext, geometry, i);
            const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, point),
                                                false, mPlane, feature);
            if (n < 0) return false;
            total += n;
        }
        appendSegment(feature, total, Segment::Points, -1);
        return true;
    }
    case GEOS_MULTILINESTRING: {
        setKind(feature, Feature::KindLines);
        const int count = GEOSGetNumGeometries_r(mContext, geometry);
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry* line = GEOSGetGeometryN_r(mContext, geometry, i);
            const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, line),
                                                false, mPlane, feature);
            if (n < 0) return false;
            appendSegment(feature, n, Segment::LineStrip, -1);
        }
        return true;
    }
    case GEOS_MULTIPOLYGON: {
        setKind(feature, Feature::KindPolygons);
        const int count = GEOSGetNumGeometries_r(mContext, geometry);
        for (int i = 0; i < count; ++i) {
            if (!appendPolygon(mContext, GEOSGetGeometryN_r(mContext, geometry, i), mPlane,
                               feature)) {
                return false;
            }
        }
        return true;
    }
    default: return true;
    }
}

bool GeometryOperation::unite(OverlayRequest& request) {
    GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    threadContext().lastError.clear();
    std::vector<GeometryPtr> geometries;
    if (!convertInputs(converter, request.inputs, nullptr, "unite", geometries)) return false;
    if (geometries.empty()) return true;
    std::vector<GEOSGeometry*> members;
    for (GeometryPtr& geometry : geometries) members.push_back(geometry.release());
    GeometryPtr all(GEOSGeom_createCollection_r(context, GEOS_GEOMETRYCOLLECTION, members.data(),
                                                static_cast<unsigned int>(members.size())),
                    GeometryDeleter{context});
    if (all == nullptr) {
        for (GEOSGeometry* member : members) GEOSGeom_destroy_r(context, member);
        logFailure("unite", "could not gather the inputs");
        return false;
    }
    GeometryPtr united(GEOSUnaryUnion_r(context, all.get()), GeometryDeleter{context});
    if (united == nullptr) {
        logFailure("unite", "union failed");
        return false;
    }
    if (GEOSisEmpty_r(context, united.get()) == 1) return true;
    const int type = GEOSGeomTypeId_r(context, united.get());
    const bool split = type == GEOS_GEOMETRYCOLLECTION || (request.separate && isMulti(type));
    if (!emit(converter, united.get(), split, request.outputs)) {
        logFailure("unite", "could not read the result");
        return false;
    }
    return true;
}

bool GeometryOperation::divide(DivideRequest& request) {
    GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    threadContext().lastError.clear();
    if (request.cutter == nullptr) {
        if (request.inputs.size() < 2) return true;
        for (const Feature* input : request.inputs) {
            if (input != nullptr && (input->flags & Feature::KindLines) != 0) {
                request.cutter = input;
            }
        }
        if (request.cutter == nullptr) {
            for (const Feature* input : request.inputs) {
                if (input != nullptr && (input->flags & Feature::KindPolygons) != 0) {
                    request.cutter = input;
                    break;
                }
            }
        }
        if (request.cutter == nullptr) return true;
    }
    const Feature& cutter = *request.cutter;
    GeometryPtr cutterGeometry(converter.toGeos(cutter), GeometryDeleter{context});
    if (cutterGeometry == nullptr) return true;
    GeometryPtr cut((cutter.flags & Feature::KindLines) != 0
                            ? GEOSGeom_clone_r(context, cutterGeometry.get())
                            : GEOSBoundary_r(context, cutterGeometry.get()),
                    GeometryDeleter{context});
    if (cut == nullptr) {
        logFailure("divide", "no line work in the cutter");
        return false;
    }

    std::vector<GeometryPtr> inputs;
    std::vector<const Feature*> features;
    if (!convertInputs(converter, request.inputs, request.cutter, "divide", inputs, &features)) {
        return false;
    }
    std::vector<GeometryPtr> lineWork;
    std::vector<const GEOSGeometry*> areas;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const uint32_t flags = features[i]->flags;
        GeometryPtr noded(nullptr, GeometryDeleter{context});
        if ((flags & Feature::KindLines) != 0) {
            noded.reset(GEOSUnion_r(context, inputs[i].get(), cut.get()));
        } else if ((flags & Feature::KindPolygons) != 0) {
            GeometryPtr boundary(GEOSBoundary_r(context, inputs[i].get()), GeometryDeleter{context});
            if (boundary != nullptr) noded.reset(GEOSUnion_r(context, boundary.get(), cut.get()));
            areas.push_back(inputs[i].get());
        } else {
            continue;
        }
        if (noded == nullptr) {
            logFailure("divide", "could not node the line work");
            return false;
        }
        lineWork.push_back(std::move(noded));
    }
    std::vector<const GEOSGeometry*> pieces;
    for (const GeometryPtr& work : lineWork) pieces.push_back(work.get());
    GeometryPtr polygons(
            pieces.empty() ? GEOSGeom_createEmptyCollection_r(context, GEOS_GEOMETRYCOLLECTION)
                           : GEOSPolygonize_r(context, pieces.data(),
                                              static_cast<unsigned int>(pieces.size())),
            GeometryDeleter{context});
    if (polygons == nullptr) {
        logFailure("divide", "polygonizing failed");
        return false;
    }

    std::vector<GEOSGeometry*> results; // clones, owned until handed on
    const int count = GEOSGetNumGeometries_r(context, polygons.get());
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(context, polygons.get(), i);
        GeometryPtr inside(GEOSPointOnSurface_r(context, polygon), GeometryDeleter{context});
        if (inside == nullptr || GEOSisEmpty_r(context, inside.get()) == 1) continue;
        for (const GEOSGeometry* area : areas) {
            if (GEOSContains_r(context, area, inside.get()) == 1) {
                results.push_back(GEOSGeom_clone_r(context, polygon));
                break;
            }
        }
    }

    const bool ok = emitList(converter, results, request.separate, request.outputs);
    if (!ok) logFailure("divide", "could not read the result");
    return ok;
}

bool GeometryOperation::buffer(BufferRequest& request) {
    GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    threadContext().lastError.clear();
    GEOSBufferParams* parameters = GEOSBufferParams_create_r(context);
    if (parameters == nullptr) {
        logFailure("buffer", "no buffer parameters");
        return false;
    }
    const int quadrants = request.quadrantStyle == 1   ? 8
                          : request.quadrantStyle == 2 ? 16
                          : request.quadrantStyle == 3 ? 32
                                                       : 0;
    GEOSBufferParams_setEndCapStyle_r(context, parameters, request.endCapStyle);
    GEOSBufferParams_setJoinStyle_r(context, parameters, request.joinStyle);
    GEOSBufferParams_setMitreLimit_r(context, parameters, 5.0);
    GEOSBufferParams_setQuadrantSegments_r(context, parameters, quadrants);
    GEOSBufferParams_setSingleSided_r(context, parameters, request.singleSided ? 1 : 0);

    std::vector<GEOSGeometry*> results; // owned until handed on
    bool ok = true;
    for (const Feature* input : request.inputs) {
        if (input == nullptr) continue;
        GeometryPtr geometry(converter.toGeos(*input), GeometryDeleter{context});
        if (geometry == nullptr) continue;
        GEOSGeometry* grown = GEOSBufferWithParams_r(context, geometry.get(), parameters, request.distance);
        if (grown == nullptr) {
            ok = false;
            break;
        }
        if (GEOSisEmpty_r(context, grown) == 1) {
            GEOSGeom_destroy_r(context, grown);
            continue;
        }
        results.push_back(grown);
    }
    GEOSBufferParams_destroy_r(context, parameters);
    if (!ok) {
        for (GEOSGeometry* result : results) GEOSGeom_destroy_r(context, result);
        logFailure("buffer", "buffer failed");
        return false;
    }
    if (!emitList(converter, results, request.separate, request.outputs)) {
        logFailure("buffer", "could not read the result");
        return false;
    }
    return true;
}

} // namespace Tarn
