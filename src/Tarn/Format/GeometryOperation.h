#pragma once

#include <cstdint>
#include <vector>

#include "Tarn/Format/Feature.h"

// GEOS C handles, declared as geos_c.h declares them, so that this header stays light.
struct GEOSContextHandle_HS;
struct GEOSGeom_t;
struct GEOSCoordSeq_t;

namespace Tarn::Impl {

/// How a 3-D vertex becomes a planar coordinate for the geometry engine and back.
enum class FeaturePlane : uint8_t {
    XZ = 0, ///< (x, -z); back (X, 0, -Y): the editor's ground plane
    XY = 1, ///< (x, y); back (X, Y, 0)
    YZ = 2, ///< (y, -z); back (0, X, -Y)
};

} // namespace Tarn::Impl

namespace Tarn {

/**
 * Shape operations computed over GEOS (reentrant C interface, one context per thread): each
 * takes a request with its parameters, a list of input features and a list that receives the
 * result features (appended after what is already there).
 *
 * Failures of the geometry engine (an invalid or self-crossing area, a topology error) are
 * logged; the operation then appends nothing and answers false. Inputs that give no geometry
 * (for example a points feature of exactly two vertices) take no part. Nothing outlives a call.
 */
class GeometryOperation {
public:
    using Feature = Impl::FeatureD;

    /// Requests of the boolean operations.
    struct OverlayRequest {
        uint8_t plane = 0;     ///< `Impl::FeaturePlane`
        bool separate = false; ///< one output per part of a multi-part result
        std::vector<const Feature*> inputs; ///< not owned
        std::vector<Feature> outputs;
    };

    /// Request of `buffer`.
    struct BufferRequest {
        double distance = 0.0;
        int32_t endCapStyle = 1;   ///< 1 round, 2 flat, 3 square
        int32_t joinStyle = 1;     ///< 1 round, 2 mitre, 3 bevel
        int32_t quadrantStyle = 1; ///< segments per quadrant: 1 gives 8, 2 16, 3 32, else 0
        bool singleSided = false;
        uint8_t plane = 0;     ///< `Impl::FeaturePlane`
        bool separate = false; ///< one output per buffered input, else one output for all
        std::vector<const Feature*> inputs; ///< not owned
        std::vector<Feature> outputs;
    };

    /// Request of `divide`.
    struct DivideRequest {
        /// The line work that cuts; when null the operation picks one of the inputs (the last
        /// lines input, else the first polygons input) and stores it here.
        const Feature* cutter = nullptr;
        uint8_t plane = 0;
        bool separate = true; ///< one output per piece, else one multi-polygon output
        std::vector<const Feature*> inputs; ///< not owned
        std::vector<Feature> outputs;
    };

    /**
     * Unites all inputs into one geometry (the unary union of every part of every input) and
     * appends it: a geometry collection always as one feature per member, a multi-point,
     * -line or -polygon as one feature per part when `separate` is set, anything else as one
     * feature. An empty union appends nothing.
     */
    static bool unite(OverlayRequest& request);

    /**
     * Divides the areas and lines among the inputs (other than the cutter) by the cutter's line
     * work (its outline when the cutter is an area) and appends the pieces of the areas, in the
     * order the polygonizer gives them. Pieces formed only by lines outside every input area
     * are dropped.
     */
    static bool divide(DivideRequest& request);

    /**
     * Grows (or shrinks, with a negative distance) every input by the distance, mitre limit 5,
     * and appends the non-empty results: one feature per input when `separate`, else one
     * feature for all of them (overlapping results stay separate parts). A failure of the
     * engine appends nothing.
     */
    static bool buffer(BufferRequest& request);

    /**
     * Converts between features and GEOS geometries in one plane, with the calling thread's
     * GEOS context. Lives for one operation; geometries it makes belong to the caller.
     */
    class GeosConverter {
    public:
        explicit GeosConverter(uint8_t plane);

        GEOSContextHandle_HS* context() const { return mContext; }

        /// An owned geometry for the feature, or null (kind without geometry, or an engine
        /// failure). Points: one vertex a point, three or more a multi-point; lines: one
        /// segment a line string, more a multi-line string; polygons: one polygon per outer
        /// ring with the rings whose parent it is as holes (a multi-polygon for two or more).
        GEOSGeom_t* toGeos(const Feature& feature) const;

        /// Rebuilds the feature from a point, line string, polygon or their multi forms;
        /// rings and collections leave it as it was. False when the geometry could not be read.
        bool fromGeos(const GEOSGeom_t* geometry, Feature& feature) const;

        /// The coordinates of one segment, the first one repeated at the end when closing.
        GEOSCoordSeq_t* segmentSequence(const Feature& feature, int32_t segment,
                                        bool close) const;

    private:
        GEOSGeom_t* polygonAt(const Feature& feature, int32_t outer) const;

        uint8_t mPlane;
        GEOSContextHandle_HS* mContext; // the thread's context, not owned
    };
};

} // namespace Tarn
