/*
 * Runs GEOS operations on features by flattening them to a plane, computing there and lifting the
 * result back. Each operation makes its own GeosConverter, whose context must outlive the
 * geometries made with it, so the converter is declared first and destroyed last. Inputs pass
 * through convertInputs or lineWorkOf, the engine does its work, and appendList or appendResult
 * turns the outcome into features. These are collected in a local list and moved to the outputs
 * only when all could be read, so a false return leaves the outputs unchanged and has logged a
 * warning.
 */
#include "Tarn/Format/GeometryOperation.h"

#include <memory>
#include <string>

#include <geos_c.h>

#include "Tarn/Core/Logger.h"

namespace Tarn {

namespace {

using Segment = Impl::FeatureSegment;
using Converter = GeometryOperation::GeosConverter;

// Owns one geometry of a context.
struct GeometryDeleter {
    // The reentrant GEOS functions need the context for destruction too, so each pointer carries
    // the handle; the context must still be open when the pointer dies.
    GEOSContextHandle_t context;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

struct Planar {
    double x;
    double y;
};

// The coordinate across the plane is dropped here. An unknown plane number is treated like 0.
template <typename V> Planar toPlane(const V& v, uint8_t plane) {
    switch (plane) {
    case 1: return {double(v.x), double(v.y)};
    case 2: return {double(v.y), -double(v.z)};
    default: return {double(v.x), -double(v.z)};
    }
}

// The inverse of toPlane, except that the dropped coordinate returns as 0: in plane 0 the vertex
// (2, 5, -3) becomes (2, 3) and comes back as (2, 0, -3).
template <typename V> V fromPlane(double x, double y, uint8_t plane) {
    using S = decltype(V{}.x);
    switch (plane) {
    case 1: return {S(x), S(y), S(0)};
    case 2: return {S(0), S(x), S(-y)};
    default: return {S(x), S(0), S(-y)};
    }
}

bool isMulti(int type) {
    return type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
           type == GEOS_GEOMETRYCOLLECTION;
}

// Appends a segment of `count` vertices (the vertices themselves are appended by the caller).
template <typename F> void appendSegment(F& feature, int32_t count, int32_t kind, int32_t parent) {
    // The offset is derived from the last segment, not from the vertex list, so segments must be
    // appended in the order of their vertices and without gaps. After a segment with offset 4 and
    // count 3 the next starts at 7.
    int32_t offset = 0;
    if (!feature.segments.empty()) {
        offset = feature.segments.back().offset + feature.segments.back().count;
    }
    feature.segments.push_back(Segment{offset, count, kind, parent});
}

// Appends the coordinates of a sequence; `dropLast` leaves out a ring's closing coordinate.
// The number appended, or -1 when the sequence could not be read.
template <typename F> int32_t appendCoordinates(GEOSContextHandle_t context,
                                                const GEOSCoordSequence* sequence, bool dropLast,
                                                uint8_t plane, F& feature) {
    unsigned int size = 0;
    if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0) return -1;
    // GEOS rings repeat their first coordinate at the end, while contours are stored open here;
    // sequenceT adds the repetition again on the way back.
    if (dropLast && size > 0) --size;
    for (unsigned int i = 0; i < size; ++i) {
        double x = 0.0;
        double y = 0.0;
        // On a failure the vertices read so far stay in the feature; the operations discard the
        // whole feature in that case.
        if (GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y) == 0) return -1;
        feature.vertices.push_back(fromPlane<typename F::Vertex>(x, y, plane));
    }
    return static_cast<int32_t>(size);
}

// Appends a polygon: its shell (parent -1), then its holes with the shell's segment index.
template <typename F> bool appendPolygon(GEOSContextHandle_t context, const GEOSGeometry* polygon,
                                         uint8_t plane, F& feature) {
    // Taken before the shell is appended, so it is the index the shell is about to get. If a
    // multi-polygon has already produced 2 segments, the next shell is segment 2 and its holes
    // name 2 as parent.
    const auto parent = static_cast<int32_t>(feature.segments.size());
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, polygon);
    if (shell == nullptr) return false;
    int32_t count = appendCoordinates(context, GEOSGeom_getCoordSeq_r(context, shell), true, plane,
                                      feature);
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

template <typename F> void setKind(F& feature, uint32_t kind) {
    // Only the kind bits are replaced; the other flags of the feature survive.
    feature.flags = (feature.flags & ~uint32_t{F::KindMask}) | kind;
}

// Logs the engine's last error under the operation's name.
void logFailure(Converter& converter, const char* operation, const char* what) {
    Logger::Instance().Log(LogLevel::Warning, "GeometryOperation::{}() -> {} : {}", operation, what,
                           converter.lastError().empty() ? "geometry engine failure"
                                                         : converter.lastError());
    // Cleared so that a later failure is not logged with this text, and because convertInputs
    // reads an empty error as no failure.
    converter.clearError();
}

// Converts every input that gives a geometry. False (logged) when an area is not valid, so that
// no operation runs on input the engine would misread.
template <typename F> bool convertInputs(Converter& converter, const std::vector<const F*>& inputs,
                                         const F* skip, const char* operation,
                                         std::vector<GeometryPtr>& geometries,
                                         std::vector<const F*>* converted = nullptr) {
    GEOSContextHandle_t context = converter.context();
    for (const F* input : inputs) {
        // The skip pointer lets divide leave its cutter out of the inputs.
        if (input == nullptr || input == skip) continue;
        GeometryPtr geometry(converter.toGeos(*input), GeometryDeleter{context});
        // A null geometry has two meanings: with an engine error the operation stops, without one
        // the feature held nothing convertible, such as only segments that are too short, and is
        // passed over.
        if (geometry == nullptr) {
            if (!converter.lastError().empty()) {
                logFailure(converter, operation, "an input cannot be converted");
                return false;
            }
            continue;
        }
        // Only areas are checked. The test is against 1 because GEOS answers 0 for invalid and 2
        // when the check itself failed.
        if ((input->flags & F::KindPolygons) != 0 && GEOSisValid_r(context, geometry.get()) != 1) {
            char* reason = GEOSisValidReason_r(context, geometry.get());
            Logger::Instance().Log(LogLevel::Warning,
                                   "GeometryOperation::{}() -> invalid area : {}", operation,
                                   reason != nullptr ? reason : "unknown reason");
            // The reason text is allocated by GEOS and must be released through the same context.
            if (reason != nullptr) GEOSFree_r(context, reason);
            return false;
        }
        // Both lists grow together, so geometries[i] belongs to converted[i]; callers read the
        // flags of the feature by that index.
        geometries.push_back(std::move(geometry));
        if (converted != nullptr) converted->push_back(input);
    }
    return true;
}

// Converts a geometry into a new feature appended to `made`.
template <typename F> bool appendConverted(const Converter& converter, const GEOSGeometry* geometry,
                                           std::vector<F>& made) {
    // The entry is added before the conversion, so a failure leaves an unfinished feature at the
    // end of the list, which the caller throws away with the list.
    made.emplace_back();
    return geometry != nullptr && converter.fromGeos(geometry, made.back());
}

// The result of an overlay: one feature per component of a collection (and of a multi-part
// result when `separate` is set), or one feature for the whole geometry.
template <typename F> bool emitResult(const Converter& converter, const GEOSGeometry* result,
                                      bool separate, std::vector<F>& made) {
    GEOSContextHandle_t context = converter.context();
    const int type = GEOSGeomTypeId_r(context, result);
    if (type < 0) return false;
    // A collection is split whatever the caller asked for, since fromGeosT takes nothing from one
    // as a whole. A multi-polygon of 3 parts gives 3 features with separate set and one feature
    // otherwise.
    if (type == GEOS_GEOMETRYCOLLECTION || (separate && isMulti(type))) {
        const int count = GEOSGetNumGeometries_r(context, result);
        if (count < 0) return false;
        for (int i = 0; i < count; ++i) {
            // The component still belongs to the result, so it is only read here and not
            // destroyed.
            if (!appendConverted(converter, GEOSGetGeometryN_r(context, result, i), made)) {
                return false;
            }
        }
        return true;
    }
    return appendConverted(converter, result, made);
}

// One geometry for a list of results, as a geometry factory builds one: a single entry stays
// itself, entries that are all areas (or all lines, or all points) form one multi-geometry of
// their parts, anything else a geometry collection; an empty list gives an empty collection.
// Areas that are already multi-polygons are taken apart, so that several of them still make
// one multi-polygon instead of a collection (which would convert to an empty feature).
GeometryPtr buildGeometry(GEOSContextHandle_t context, std::vector<GeometryPtr>& list) {
    // With this, an empty list emitted without separate still yields one feature, which stays as
    // constructed; with separate set it yields none.
    if (list.empty()) {
        return GeometryPtr(GEOSGeom_createEmptyCollection_r(context, GEOS_GEOMETRYCOLLECTION),
                           GeometryDeleter{context});
    }
    if (list.size() == 1) return std::move(list.front());
    auto baseOf = [](int type) {
        switch (type) {
        case GEOS_POINT:
        case GEOS_MULTIPOINT: return GEOS_MULTIPOINT;
        case GEOS_LINESTRING:
        case GEOS_MULTILINESTRING: return GEOS_MULTILINESTRING;
        case GEOS_POLYGON:
        case GEOS_MULTIPOLYGON: return GEOS_MULTIPOLYGON;
        default: return GEOS_GEOMETRYCOLLECTION;
        }
    };
    // The first entry proposes the type, and one entry of another family turns the whole into a
    // collection.
    int multiType = baseOf(GEOSGeomTypeId_r(context, list.front().get()));
    for (const GeometryPtr& g : list) {
        if (baseOf(GEOSGeomTypeId_r(context, g.get())) != multiType) {
            multiType = GEOS_GEOMETRYCOLLECTION;
        }
    }
    std::vector<GEOSGeometry*> parts;
    for (GeometryPtr& g : list) {
        const int type = GEOSGeomTypeId_r(context, g.get());
        if (multiType != GEOS_GEOMETRYCOLLECTION && isMulti(type)) {
            const int n = GEOSGetNumGeometries_r(context, g.get());
            for (int i = 0; i < n; ++i) {
                // A part inside a multi-geometry is owned by it, so it is cloned before the
                // container is destroyed. A polygon and a multi-polygon of 2 parts end as one
                // multi-polygon of 3.
                parts.push_back(GEOSGeom_clone_r(context, GEOSGetGeometryN_r(context, g.get(), i)));
            }
            g.reset();
        } else {
            parts.push_back(g.release());
        }
    }
    list.clear();
    GEOSGeometry* whole = nullptr;
    bool complete = true;
    // A failed clone shows up as null. In that case the engine never gets the parts, and since
    // they are raw pointers by now they have to be destroyed by hand.
    for (GEOSGeometry* part : parts) complete = complete && part != nullptr;
    if (complete) {
        // The engine owns the parts from this call on, also when it fails.
        whole = GEOSGeom_createCollection_r(context, multiType, parts.data(),
                                            static_cast<unsigned int>(parts.size()));
    } else {
        for (GEOSGeometry* part : parts) {
            if (part != nullptr) GEOSGeom_destroy_r(context, part);
        }
    }
    return GeometryPtr(whole, GeometryDeleter{context});
}

// Appends a list of results: one feature per entry when `separate` is set, else one feature for
// the geometry built from the whole list.
template <typename F> bool emitList(const Converter& converter, std::vector<GeometryPtr>& list,
                                    bool separate, std::vector<F>& made) {
    if (separate) {
        for (const GeometryPtr& g : list) {
            if (!appendConverted(converter, g.get(), made)) return false;
        }
        return true;
    }
    // Building the whole empties the list, so the entries cannot be used afterwards. If it fails,
    // the null pointer makes appendConverted return false.
    GeometryPtr whole = buildGeometry(converter.context(), list);
    return appendConverted(converter, whole.get(), made);
}

// Moves the features made by an operation to its outputs (only after the whole operation
// succeeded, so a failure appends nothing).
template <typename F> void commit(std::vector<F>& made, std::vector<F>& outputs) {
    for (F& feature : made) outputs.push_back(std::move(feature));
}

// Appends the features of a result list (see emitList), or nothing and a log line when one of
// them cannot be read.
template <typename F> bool appendList(Converter& converter, std::vector<GeometryPtr>& results,
                                      bool separate, std::vector<F>& outputs,
                                      const char* operation) {
    // Features gather here first, so an entry that fails halfway through leaves the outputs as
    // they were.
    std::vector<F> made;
    if (!emitList(converter, results, separate, made)) {
        logFailure(converter, operation, "could not read the result");
        return false;
    }
    commit(made, outputs);
    return true;
}

// Appends the features of one result geometry (see emitResult), or nothing and a log line.
template <typename F> bool appendResult(Converter& converter, const GEOSGeometry* result,
                                        bool separate, std::vector<F>& outputs,
                                        const char* operation) {
    std::vector<F> made;
    if (!emitResult(converter, result, separate, made)) {
        logFailure(converter, operation, "could not read the result");
        return false;
    }
    commit(made, outputs);
    return true;
}

// The components of a geometry, each cloned, in order.
bool takeComponents(GEOSContextHandle_t context, const GEOSGeometry* geometry,
                    std::vector<GeometryPtr>& list) {
    // GEOS reports a single geometry as having one component, itself, so this also serves results
    // that are not collections.
    const int count = GEOSGetNumGeometries_r(context, geometry);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(context, geometry, i);
        // Empty components are dropped and so never become features; the others are cloned because
        // they die with the geometry they came from.
        if (part == nullptr || GEOSisEmpty_r(context, part) == 1) continue;
        GeometryPtr copy(GEOSGeom_clone_r(context, part), GeometryDeleter{context});
        if (copy == nullptr) return false;
        list.push_back(std::move(copy));
    }
    return true;
}

// A geometry collection that takes over the geometries of the list.
GeometryPtr collect(GEOSContextHandle_t context, std::vector<GeometryPtr>& list) {
    std::vector<GEOSGeometry*> members;
    // Ownership leaves the smart pointers here, and nothing may return between this loop and the
    // call that hands the members to the engine.
    for (GeometryPtr& g : list) members.push_back(g.release());
    list.clear();
    // The engine owns the members from this call on, also when it fails.
    GEOSGeometry* all =
            GEOSGeom_createCollection_r(context, GEOS_GEOMETRYCOLLECTION, members.data(),
                                        static_cast<unsigned int>(members.size()));
    return GeometryPtr(all, GeometryDeleter{context});
}

// The line work of the inputs: lines as they are, the outlines of areas; other kinds nothing.
template <typename F> bool lineWorkOf(Converter& converter, const std::vector<const F*>& inputs,
                                      const char* operation, std::vector<GeometryPtr>& lineWork) {
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> geometries;
    std::vector<const F*> features;
    // The features are asked for as well, since the flags, not the type of the geometry, decide
    // below what counts as a line or an area.
    if (!convertInputs(converter, inputs, static_cast<const F*>(nullptr), operation, geometries,
                       &features)) {
        return false;
    }
    for (size_t i = 0; i < geometries.size(); ++i) {
        if ((features[i]->flags & F::KindLines) != 0) {
            lineWork.push_back(std::move(geometries[i]));
        } else if ((features[i]->flags & F::KindPolygons) != 0) {
            // The boundary of an area holds its shell and its holes as lines, so holes take part
            // in merging and polygonizing too.
            GeometryPtr boundary(GEOSBoundary_r(context, geometries[i].get()),
                                 GeometryDeleter{context});
            if (boundary == nullptr) {
                logFailure(converter, operation, "no outline of an area");
                return false;
            }
            lineWork.push_back(std::move(boundary));
        }
    }
    return true;
}

enum class Fold { Difference, Intersection, SymmetricDifference };

// Applies the operation from left to right over the usable inputs: for a difference of A, B and C
// it computes A minus B, then takes C from that. The order of the inputs therefore matters for a
// difference.
template <typename F>
bool fold(GeometryOperation::BasicOverlayRequest<F>& request, Fold op, const char* name) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> geometries;
    if (!convertInputs(converter, request.inputs, static_cast<const F*>(nullptr), name,
                       geometries)) {
        return false;
    }
    // One usable input has no partner to be combined with: the call succeeds and adds nothing, not
    // even a copy of that input.
    if (geometries.size() < 2) return true;
    GeometryPtr result(nullptr, GeometryDeleter{context});
    // A borrowed pointer, first into the converted inputs and later to the running result.
    const GEOSGeometry* left = geometries[0].get();
    for (size_t i = 1; i < geometries.size(); ++i) {
        GEOSGeometry* next = nullptr;
        switch (op) {
        case Fold::Difference: next = GEOSDifference_r(context, left, geometries[i].get()); break;
        case Fold::Intersection:
            next = GEOSIntersection_r(context, left, geometries[i].get());
            break;
        case Fold::SymmetricDifference:
            next = GEOSSymDifference_r(context, left, geometries[i].get());
            break;
        }
        if (next == nullptr) {
            logFailure(converter, name, "overlay failed");
            return false;
        }
        // Replacing the result destroys the previous one, which left still points to, so this must
        // come after the engine call and left must be updated right away.
        result.reset(next);
        left = next;
        if (GEOSisEmpty_r(context, next) == 1) return true; // nothing left to fold
    }
    return appendResult(converter, result.get(), request.separate, request.outputs, name);
}

// Widens or shrinks each input by the distance on its own; the grown shapes are not united, so
// neighbours that come to overlap remain separate parts.
template <typename F> bool bufferT(GeometryOperation::BasicBufferRequest<F>& request) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> geometries;
    if (!convertInputs(converter, request.inputs, static_cast<const F*>(nullptr), "buffer",
                       geometries)) {
        return false;
    }
    // The number of straight pieces that stand for a quarter circle in round corners: style 1
    // gives 8, so a full circle has 32 edges. Other styles than 1 to 3 pass 0.
    int quadrantSegments = 0;
    switch (request.quadrantStyle) {
    case 1: quadrantSegments = 8; break;
    case 2: quadrantSegments = 16; break;
    case 3: quadrantSegments = 32; break;
    default: break;
    }
    GEOSBufferParams* raw = GEOSBufferParams_create_r(context);
    if (raw == nullptr) {
        logFailure(converter, "buffer", "no buffer parameters");
        return false;
    }
    // Frees the parameters on each way out below. It is declared after the converter, so it runs
    // while the context is still open.
    struct ParamsKeeper {
        GEOSContextHandle_t context;
        GEOSBufferParams* params;
        ~ParamsKeeper() { GEOSBufferParams_destroy_r(context, params); }
    } keeper{context, raw};
    // Each setter returns 0 when it fails, for instance on a style value the engine does not know,
    // and the chain stops at the first one that does.
    if (GEOSBufferParams_setEndCapStyle_r(context, raw, request.endCapStyle) == 0 ||
        GEOSBufferParams_setJoinStyle_r(context, raw, request.joinStyle) == 0 ||
        GEOSBufferParams_setMitreLimit_r(context, raw, 5.0) == 0 ||
        GEOSBufferParams_setQuadrantSegments_r(context, raw, quadrantSegments) == 0 ||
        GEOSBufferParams_setSingleSided_r(context, raw, request.singleSided ? 1 : 0) == 0) {
        logFailure(converter, "buffer", "invalid buffer parameters");
        return false;
    }
    std::vector<GeometryPtr> results;
    for (const GeometryPtr& g : geometries) {
        GeometryPtr grown(GEOSBufferWithParams_r(context, g.get(), raw, double(request.distance)),
                          GeometryDeleter{context});
        if (grown == nullptr) {
            logFailure(converter, "buffer", "buffering failed");
            return false;
        }
        // A negative distance can make an area vanish; such empty shapes are left out instead of
        // becoming empty features.
        if (GEOSisEmpty_r(context, grown.get()) != 1) results.push_back(std::move(grown));
    }
    return appendList(converter, results, request.separate, request.outputs, "buffer");
}

template <typename F> bool uniteT(GeometryOperation::BasicOverlayRequest<F>& request) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> geometries;
    if (!convertInputs(converter, request.inputs, static_cast<const F*>(nullptr), "unite",
                       geometries)) {
        return false;
    }
    if (geometries.empty()) return true;
    // The list is emptied by this call; from here the collection owns the geometries.
    GeometryPtr all = collect(context, geometries);
    if (all == nullptr) {
        logFailure(converter, "unite", "could not gather the inputs");
        return false;
    }
    // A unary union dissolves all members in one step, where folding pairs would compute every
    // intermediate shape.
    GeometryPtr united(GEOSUnaryUnion_r(context, all.get()), GeometryDeleter{context});
    if (united == nullptr) {
        logFailure(converter, "unite", "union failed");
        return false;
    }
    // An empty union counts as success and adds no feature.
    if (GEOSisEmpty_r(context, united.get()) == 1) return true;
    return appendResult(converter, united.get(), request.separate, request.outputs, "unite");
}

template <typename F> bool lineMergeT(GeometryOperation::BasicOverlayRequest<F>& request) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> lineWork;
    if (!lineWorkOf(converter, request.inputs, "lineMerge", lineWork)) return false;
    std::vector<GeometryPtr> results;
    // Without any line work the engine is not called, and the empty result list goes straight to
    // appendList.
    if (!lineWork.empty()) {
        // The merger reads only the lines of a multi-line string (a general collection gives
        // nothing), so the line work is taken apart into one.
        std::vector<GeometryPtr> lines;
        for (const GeometryPtr& work : lineWork) {
            if (GEOSGeomTypeId_r(context, work.get()) == GEOS_LINESTRING) {
                lines.emplace_back(GEOSGeom_clone_r(context, work.get()), GeometryDeleter{context});
            } else if (!takeComponents(context, work.get(), lines)) {
                // A null entry records that the parts could not be taken out, so that the check
                // below reports it together with failed clones.
                lines.emplace_back(nullptr, GeometryDeleter{context});
            }
        }
        // Stays null when a line is missing. The merge is then skipped and the single failure
        // branch below handles a missing line, a failed collection and a failed merge alike.
        GeometryPtr all(nullptr, GeometryDeleter{context});
        bool complete = true;
        for (const GeometryPtr& line : lines) complete = complete && line != nullptr;
        if (complete) {
            std::vector<GEOSGeometry*> members;
            for (GeometryPtr& line : lines) members.push_back(line.release());
            // The engine owns the members from this call on, also when it fails.
            all.reset(GEOSGeom_createCollection_r(context, GEOS_MULTILINESTRING, members.data(),
                                                  static_cast<unsigned int>(members.size())));
        }
        // Lines are joined where exactly two of them meet at an end point: (0, 0)-(1, 0) and (1,
        // 0)-(2, 0) become one line, whereas a junction of three stays a junction.
        GeometryPtr merged(all != nullptr ? GEOSLineMerge_r(context, all.get()) : nullptr,
                           GeometryDeleter{context});
        if (merged == nullptr || !takeComponents(context, merged.get(), results)) {
            logFailure(converter, "lineMerge", "merging failed");
            return false;
        }
    }
    return appendList(converter, results, request.separate, request.outputs, "lineMerge");
}

template <typename F> bool polygonizeUnionT(GeometryOperation::BasicOverlayRequest<F>& request) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    std::vector<GeometryPtr> lineWork;
    if (!lineWorkOf(converter, request.inputs, "polygonizeUnion", lineWork)) return false;
    std::vector<GeometryPtr> results;
    if (!lineWork.empty()) {
        GeometryPtr all = collect(context, lineWork);
        // The union splits lines at their crossings and removes doubled stretches. The polygonizer
        // needs this, as it connects edges only at shared end points: two lines crossing in the
        // middle must arrive as four.
        GeometryPtr noded(all != nullptr ? GEOSUnaryUnion_r(context, all.get()) : nullptr,
                          GeometryDeleter{context});
        if (noded == nullptr) {
            logFailure(converter, "polygonizeUnion", "noding failed");
            return false;
        }
        const GEOSGeometry* pieces[] = {noded.get()};
        GeometryPtr polygons(GEOSPolygonize_valid_r(context, pieces, 1), GeometryDeleter{context});
        // The answer may be a single polygon or several; takeComponents handles both and skips an
        // empty one.
        if (polygons == nullptr || !takeComponents(context, polygons.get(), results)) {
            logFailure(converter, "polygonizeUnion", "polygonizing failed");
            return false;
        }
    }
    return appendList(converter, results, request.separate, request.outputs, "polygonizeUnion");
}

// Cuts the input areas along a cutter: outlines and cutter are noded together, the faces they
// enclose are built, and the faces lying inside an input area are kept.
template <typename F> bool divideT(GeometryOperation::BasicDivideRequest<F>& request) {
    GeometryOperation::GeosConverter converter(request.plane);
    GEOSContextHandle_t context = converter.context();
    if (request.cutter == nullptr) {
        if (request.inputs.size() < 2) return true;
        // There is no break here, so of several line inputs the last becomes the cutter. The
        // choice is written to the request and is still there after the call.
        for (const F* input : request.inputs) {
            if (input != nullptr && (input->flags & F::KindLines) != 0) request.cutter = input;
        }
        // Only when no line was found does the first area serve as cutter; its outline then does
        // the cutting.
        if (request.cutter == nullptr) {
            for (const F* input : request.inputs) {
                if (input != nullptr && (input->flags & F::KindPolygons) != 0) {
                    request.cutter = input;
                    break;
                }
            }
        }
        if (request.cutter == nullptr) return true;
    }
    const F& cutter = *request.cutter;
    GeometryPtr cutterGeometry(converter.toGeos(cutter), GeometryDeleter{context});
    if (cutterGeometry == nullptr) {
        // No geometry and no error means the cutter holds nothing to cut with, which is a success
        // without output.
        if (converter.lastError().empty()) return true;
        logFailure(converter, "divide", "the cutter cannot be converted");
        return false;
    }
    // A line cutter is used as it stands, an area only through its outline, so the inside of a
    // cutting area is not removed from the inputs.
    GeometryPtr cut((cutter.flags & F::KindLines) != 0
                            ? GEOSGeom_clone_r(context, cutterGeometry.get())
                            : GEOSBoundary_r(context, cutterGeometry.get()),
                    GeometryDeleter{context});
    if (cut == nullptr) {
        logFailure(converter, "divide", "no line work in the cutter");
        return false;
    }

    std::vector<GeometryPtr> inputs;
    std::vector<const F*> features;
    // The cutter is passed as the one to skip, otherwise it would be divided by itself and its own
    // area would be among those that keep faces.
    if (!convertInputs(converter, request.inputs, request.cutter, "divide", inputs, &features)) {
        return false;
    }
    std::vector<GeometryPtr> lineWork;
    std::vector<const GEOSGeometry*> areas;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const uint32_t flags = features[i]->flags;
        GeometryPtr noded(nullptr, GeometryDeleter{context});
        if ((flags & F::KindLines) != 0) {
            // The union splits the input and the cutter where they cross. Line inputs add edges
            // that can bound a face, but no area that would keep one.
            noded.reset(GEOSUnion_r(context, inputs[i].get(), cut.get()));
        } else if ((flags & F::KindPolygons) != 0) {
            GeometryPtr boundary(GEOSBoundary_r(context, inputs[i].get()),
                                 GeometryDeleter{context});
            // A missing outline leaves noded null, so it is reported by the same check as a failed
            // union.
            if (boundary != nullptr) noded.reset(GEOSUnion_r(context, boundary.get(), cut.get()));
            // Borrowed from inputs, which must stay unchanged until the faces have been tested.
            areas.push_back(inputs[i].get());
        } else {
            continue;
        }
        if (noded == nullptr) {
            logFailure(converter, "divide", "could not node the line work");
            return false;
        }
        lineWork.push_back(std::move(noded));
    }
    std::vector<const GEOSGeometry*> pieces;
    for (const GeometryPtr& work : lineWork) pieces.push_back(work.get());
    // Unlike the two unions before it, this reads all line work at once. A square from 0 to 2 with
    // a cutter along x = 1 from y = -1 to 3 gives two faces; the cutter's loose ends enclose
    // nothing and drop out.
    GeometryPtr polygons(
            pieces.empty() ? GEOSGeom_createEmptyCollection_r(context, GEOS_GEOMETRYCOLLECTION)
                           : GEOSPolygonize_r(context, pieces.data(),
                                              static_cast<unsigned int>(pieces.size())),
            GeometryDeleter{context});
    if (polygons == nullptr) {
        logFailure(converter, "divide", "polygonizing failed");
        return false;
    }

    std::vector<GeometryPtr> results;
    const int count = GEOSGetNumGeometries_r(context, polygons.get());
    for (int i = 0; i < count; ++i) {
        const GEOSGeometry* polygon = GEOSGetGeometryN_r(context, polygons.get(), i);
        // A point guaranteed to lie in the face decides for all of it, because the outline of an
        // area is among the edges that bound the faces. The centroid would not do, as it can fall
        // outside a bent shape.
        GeometryPtr inside(GEOSPointOnSurface_r(context, polygon), GeometryDeleter{context});
        if (inside == nullptr || GEOSisEmpty_r(context, inside.get()) == 1) continue;
        for (const GEOSGeometry* area : areas) {
            // This also removes the face that fills a hole: its point lies in no area, although
            // the rings around it do enclose a face.
            if (GEOSContains_r(context, area, inside.get()) == 1) {
                GeometryPtr copy(GEOSGeom_clone_r(context, polygon), GeometryDeleter{context});
                if (copy == nullptr) {
                    logFailure(converter, "divide", "could not copy a piece");
                    return false;
                }
                results.push_back(std::move(copy));
                // A face inside several overlapping areas is added once.
                break;
            }
        }
    }
    return appendList(converter, results, request.separate, request.outputs, "divide");
}

} // namespace

// --- converter ---------------------------------------------------------------------------------

GeometryOperation::GeosConverter::GeosConverter(uint8_t plane)
    : mPlane(plane), mContext(GEOS_init_r()) {
    // Engine errors land in mLastError, so that the operation that met them logs them under its
    // own name; notices are not failures and stay silent.
    GEOSContext_setErrorMessageHandler_r(
            mContext,
            [](const char* message, void* self) {
                // The engine keeps the address of this converter, so the object must not be moved
                // to another place while the context is open. A later message replaces an earlier
                // one.
                static_cast<GeosConverter*>(self)->mLastError = message != nullptr ? message : "";
            },
            this);
}

// Closes the context, so each geometry made with it has to be gone by now.
GeometryOperation::GeosConverter::~GeosConverter() { GEOS_finish_r(mContext); }

template <typename F> GEOSCoordSequence*
GeometryOperation::GeosConverter::sequenceT(const F& feature, int32_t segment, bool close) const {
    if (segment < 0 || segment >= static_cast<int32_t>(feature.segments.size())) return nullptr;
    const Segment& s = feature.segments[segment];
    // A segment outside the vertex list gives null without an engine message, so convertInputs
    // passes over the feature instead of failing. The sum is made in size_t to keep it from
    // overflowing.
    if (s.count < 0 || s.offset < 0 ||
        static_cast<size_t>(s.offset) + static_cast<size_t>(s.count) > feature.vertices.size()) {
        return nullptr;
    }
    const bool closing = close && s.count > 0;
    // A ring needs its first coordinate again at the end: a contour of 4 corners becomes 5
    // coordinates. Lines are written without the extra one.
    const auto size = static_cast<unsigned int>(s.count + (closing ? 1 : 0));
    GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(mContext, size, 2);
    if (sequence == nullptr) return nullptr;
    for (unsigned int i = 0; i < size; ++i) {
        // Only the added closing coordinate has an index at or beyond count, and it takes the
        // first vertex of the segment.
        const int32_t index = s.offset + (i < static_cast<unsigned int>(s.count) ? int32_t(i) : 0);
        const Planar p = toPlane(feature.vertices[index], mPlane);
        GEOSCoordSeq_setXY_r(mContext, sequence, i, p.x, p.y);
    }
    return sequence;
}

GEOSCoordSequence* GeometryOperation::GeosConverter::segmentSequence(const Feature& feature,
                                                                     int32_t segment,
                                                                     bool close) const {
    return sequenceT(feature, segment, close);
}

GEOSCoordSequence* GeometryOperation::GeosConverter::segmentSequence(const FeatureF& feature,
                                                                     int32_t segment,
                                                                     bool close) const {
    return sequenceT(feature, segment, close);
}

namespace {

// A ring needs three corners and a line two vertices; shorter ones never reach the engine
// (it refuses them by throwing).
bool segmentUsable(const Segment& s, int32_t least) { return s.count >= least; }

} // namespace

template <typename F>
GEOSGeometry* GeometryOperation::GeosConverter::polygonAt(const F& feature, int32_t outer) const {
    // Creating the ring hands the sequence over to the engine, so it is not destroyed here. The
    // caller has already made sure the shell has at least three vertices.
    GEOSCoordSequence* shellSequence = sequenceT(feature, outer, true);
    GEOSGeometry* shell = shellSequence != nullptr
                                  ? GEOSGeom_createLinearRing_r(mContext, shellSequence)
                                  : nullptr;
    if (shell == nullptr) return nullptr;
    std::vector<GEOSGeometry*> holes;
    for (size_t i = 0; i < feature.segments.size(); ++i) {
        // Holes are found by their parent index and may stand anywhere in the list. The second
        // test keeps a segment that names itself as parent from becoming its own hole.
        if (feature.segments[i].parent != outer || static_cast<int32_t>(i) == outer) continue;
        // A hole that is too short is left out and the polygon is still made, while one that the
        // engine refuses makes the whole polygon fail.
        if (!segmentUsable(feature.segments[i], 3)) continue;
        GEOSCoordSequence* sequence = sequenceT(feature, static_cast<int32_t>(i), true);
        GEOSGeometry* hole =
                sequence != nullptr ? GEOSGeom_createLinearRing_r(mContext, sequence) : nullptr;
        if (hole == nullptr) {
            // These are raw pointers that no polygon owns yet, so the holes made so far and the
            // shell are released by hand.
            for (GEOSGeometry* made : holes) GEOSGeom_destroy_r(mContext, made);
            GEOSGeom_destroy_r(mContext, shell);
            return nullptr;
        }
        holes.push_back(hole);
    }
    // The polygon takes over the shell and the holes.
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
        // Tells the two kinds of null apart: a part left out on purpose keeps this false, a part
        // that could not be made sets it.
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
    // The engine owns the parts from this call on, also when it fails.
    return GEOSGeom_createCollection_r(context, multiType, parts.data(),
                                       static_cast<unsigned int>(parts.size()));
}

} // namespace

template <typename F>
GEOSGeometry* GeometryOperation::GeosConverter::toGeosT(const F& feature) const {
    const size_t vertexCount = feature.vertices.size();
    const size_t segmentCount = feature.segments.size();
    if ((feature.flags & F::KindPoints) != 0 && (vertexCount == 1 || vertexCount >= 3)) {
        // Each vertex becomes a point of its own; the segments are not consulted for this kind.
        return gatherParts(mContext, vertexCount, GEOS_MULTIPOINT, [&](size_t i, bool& failed) {
            const Planar p = toPlane(feature.vertices[i], mPlane);
            GEOSGeometry* point = GEOSGeom_createPointFromXY_r(mContext, p.x, p.y);
            failed = point == nullptr;
            return point;
        });
    }
    if ((feature.flags & F::KindLines) != 0 && segmentCount >= 1) {
        return gatherParts(
                mContext, segmentCount, GEOS_MULTILINESTRING, [&](size_t i, bool& failed) {
                    // A line of fewer than two vertices is skipped without setting failed, so the
                    // other lines of the feature still convert.
                    if (!segmentUsable(feature.segments[i], 2)) {
                        return static_cast<GEOSGeometry*>(nullptr);
                    }
                    GEOSCoordSequence* sequence =
                            sequenceT(feature, static_cast<int32_t>(i), false);
                    GEOSGeometry* line = sequence != nullptr
                                                 ? GEOSGeom_createLineString_r(mContext, sequence)
                                                 : nullptr;
                    failed = line == nullptr;
                    return line;
                });
    }
    if ((feature.flags & F::KindPolygons) != 0) {
        return gatherParts(mContext, segmentCount, GEOS_MULTIPOLYGON, [&](size_t i, bool& failed) {
            // Only segments without a parent start a polygon; polygonAt collects the others as
            // holes. Parents -1, 0, -1 give a multi-polygon of two, the first with one hole.
            if (feature.segments[i].parent != -1 || !segmentUsable(feature.segments[i], 3)) {
                return static_cast<GEOSGeometry*>(nullptr);
            }
            GEOSGeometry* polygon = polygonAt(feature, static_cast<int32_t>(i));
            failed = polygon == nullptr;
            return polygon;
        });
    }
    // Reached without an engine error, which convertInputs and divide take to mean that there is
    // nothing to convert.
    return nullptr;
}

GEOSGeometry* GeometryOperation::GeosConverter::toGeos(const Feature& feature) const {
    return toGeosT(feature);
}

GEOSGeometry* GeometryOperation::GeosConverter::toGeos(const FeatureF& feature) const {
    return toGeosT(feature);
}

template <typename F>
bool GeometryOperation::GeosConverter::fromGeosT(const GEOSGeometry* geometry, F& feature) const {
    if (geometry == nullptr) return false;
    const int type = GEOSGeomTypeId_r(mContext, geometry);
    // Returns before anything is cleared, so the feature stays as it was and the call still counts
    // as a success.
    if (type == GEOS_LINEARRING || type == GEOS_GEOMETRYCOLLECTION) return true;
    if (type < 0) return false;
    // Everything tied to the former shape is dropped, the indices included, because they would
    // refer to vertices that no longer exist.
    feature.vertices.clear();
    feature.indices.clear();
    feature.addedVertices.clear();
    feature.segments.clear();
    switch (type) {
    case GEOS_POINT: {
        setKind(feature, F::KindPoints);
        // The closing coordinate is dropped only for polygon rings; a line that ends where it
        // began keeps its last vertex and so remains closed.
        const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, geometry),
                                            false, mPlane, feature);
        if (n < 0) return false;
        appendSegment(feature, n, Segment::Points, -1);
        return true;
    }
    case GEOS_LINESTRING: {
        setKind(feature, F::KindLines);
        const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, geometry),
                                            false, mPlane, feature);
        if (n < 0) return false;
        appendSegment(feature, n, Segment::LineStrip, -1);
        return true;
    }
    case GEOS_POLYGON:
        setKind(feature, F::KindPolygons);
        return appendPolygon(mContext, geometry, mPlane, feature);
    case GEOS_MULTIPOINT: {
        setKind(feature, F::KindPoints);
        const int count = GEOSGetNumGeometries_r(mContext, geometry);
        int32_t total = 0;
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry* point = GEOSGetGeometryN_r(mContext, geometry, i);
            const int32_t n = appendCoordinates(mContext, GEOSGeom_getCoordSeq_r(mContext, point),
                                                false, mPlane, feature);
            if (n < 0) return false;
            total += n;
        }
        // All points share one segment, added after the loop with the total: 3 points give one
        // segment of count 3, whereas a multi-line string gets a segment for each line.
        appendSegment(feature, total, Segment::Points, -1);
        return true;
    }
    case GEOS_MULTILINESTRING: {
        setKind(feature, F::KindLines);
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
        setKind(feature, F::KindPolygons);
        const int count = GEOSGetNumGeometries_r(mContext, geometry);
        for (int i = 0; i < count; ++i) {
            // The shells of all parts land in one feature; appendPolygon links each hole to its
            // shell through the running segment count.
            if (!appendPolygon(mContext, GEOSGetGeometryN_r(mContext, geometry, i), mPlane,
                               feature)) {
                return false;
            }
        }
        return true;
    }
    // Other geometry types leave the feature emptied, with its old flags, and are no failure.
    default: return true;
    }
}

bool GeometryOperation::GeosConverter::fromGeos(const GEOSGeometry* geometry,
                                                Feature& feature) const {
    return fromGeosT(geometry, feature);
}

bool GeometryOperation::GeosConverter::fromGeos(const GEOSGeometry* geometry,
                                                FeatureF& feature) const {
    return fromGeosT(geometry, feature);
}

// --- operations --------------------------------------------------------------------------------

bool GeometryOperation::buffer(BufferRequest& request) { return bufferT(request); }
bool GeometryOperation::buffer(BufferRequestF& request) { return bufferT(request); }

// The first usable input is what the later ones are taken away from.
bool GeometryOperation::difference(OverlayRequest& request) {
    return fold(request, Fold::Difference, "difference");
}
bool GeometryOperation::difference(OverlayRequestF& request) {
    return fold(request, Fold::Difference, "difference");
}
// Keeps what all usable inputs share; the fold ends early, without output, once nothing is shared.
bool GeometryOperation::intersection(OverlayRequest& request) {
    return fold(request, Fold::Intersection, "intersection");
}
bool GeometryOperation::intersection(OverlayRequestF& request) {
    return fold(request, Fold::Intersection, "intersection");
}
bool GeometryOperation::symmetricDifference(OverlayRequest& request) {
    return fold(request, Fold::SymmetricDifference, "symmetricDifference");
}
bool GeometryOperation::symmetricDifference(OverlayRequestF& request) {
    return fold(request, Fold::SymmetricDifference, "symmetricDifference");
}

// Unlike the folds above, a single usable input is enough here and comes back as the result of the
// union.
bool GeometryOperation::unite(OverlayRequest& request) { return uniteT(request); }
bool GeometryOperation::unite(OverlayRequestF& request) { return uniteT(request); }

bool GeometryOperation::lineMerge(OverlayRequest& request) { return lineMergeT(request); }
bool GeometryOperation::lineMerge(OverlayRequestF& request) { return lineMergeT(request); }

// Areas take part through their outlines, so the faces come from lines and areas together, and a
// face that fills a hole can be among the results.
bool GeometryOperation::polygonizeUnion(OverlayRequest& request) {
    return polygonizeUnionT(request);
}
bool GeometryOperation::polygonizeUnion(OverlayRequestF& request) {
    return polygonizeUnionT(request);
}

// If the request has no cutter, one is picked from its inputs and stored in it, so a request used
// again keeps that cutter.
bool GeometryOperation::divide(DivideRequest& request) { return divideT(request); }
bool GeometryOperation::divide(DivideRequestF& request) { return divideT(request); }

} // namespace Tarn
