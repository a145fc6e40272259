#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tarn/Core/Feature.h"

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
 * Shape operations computed over GEOS (reentrant C interface, one GEOS context per call): each
 * takes a request with its parameters, a list of input features and a list that receives the
 * result features (appended after what is already there). Every operation exists for double and
 * for float features; the float variant computes in double.
 *
 * Failures of the geometry engine (an invalid or self-crossing area, a topology error) are
 * logged; the operation then appends nothing and answers false, so the shapes stay as they were.
 * Inputs that give no geometry (for example a points feature of exactly two vertices, a ring of
 * fewer than three corners) never reach the engine and take no part. Nothing outlives a call.
 */
class GeometryOperation {
public:
    using Feature = Impl::FeatureD;
    using FeatureF = Impl::FeatureF;

    /// Request of `buffer`.
    template <typename F> struct BasicBufferRequest {
        typename F::Scalar distance = 0;
        int32_t endCapStyle = 1;   ///< GEOS numbers: 1 round, 2 flat, 3 square
        int32_t joinStyle = 1;     ///< GEOS numbers: 1 round, 2 mitre, 3 bevel
        int32_t quadrantStyle = 1; ///< segments per quadrant: 1 gives 8, 2 16, 3 32, others 0
        bool singleSided = false;
        uint8_t plane = 0;     ///< `Impl::FeaturePlane`
        bool separate = false; ///< one output per buffered input instead of one combined output
        std::vector<const F*> inputs; ///< not owned
        std::vector<F> outputs;
    };

    /// Request of the boolean operations, `unite`, `lineMerge` and `polygonizeUnion`.
    template <typename F> struct BasicOverlayRequest {
        uint8_t plane = 0;            ///< `Impl::FeaturePlane`
        bool separate = false;        ///< one output per part of a multi-part result
        std::vector<const F*> inputs; ///< not owned
        std::vector<F> outputs;
    };

    /// Request of `divide`.
    template <typename F> struct BasicDivideRequest {
        /// The line work that cuts; when null the operation picks one of the inputs (the last
        /// lines input, else the first polygons input) and stores it here.
        const F* cutter = nullptr;
        uint8_t plane = 0;
        bool separate = true;         ///< one output per piece, else one multi-polygon output
        std::vector<const F*> inputs; ///< not owned
        std::vector<F> outputs;
    };

    using BufferRequest = BasicBufferRequest<Feature>;
    using OverlayRequest = BasicOverlayRequest<Feature>;
    using DivideRequest = BasicDivideRequest<Feature>;
    using BufferRequestF = BasicBufferRequest<FeatureF>;
    using OverlayRequestF = BasicOverlayRequest<FeatureF>;
    using DivideRequestF = BasicDivideRequest<FeatureF>;

    /**
     * Buffers every input by `distance` (mitre limit 5) and appends the non-empty results: one
     * output per result when `separate` is set, else one output for all of them (overlapping
     * buffers stay separate outer contours of that output).
     */
    static bool buffer(BufferRequest& request);
    static bool buffer(BufferRequestF& request);

    /**
     * Folds the inputs from left to right: the first minus all others, the part common to all,
     * or the symmetric difference. Fewer than two inputs with geometry do nothing; folding stops
     * at the first empty intermediate result, and an empty result appends nothing. A geometry
     * collection result always appends one feature per member, a multi-part result one per part
     * when `separate` is set.
     */
    static bool difference(OverlayRequest& request);
    static bool difference(OverlayRequestF& request);
    static bool intersection(OverlayRequest& request);
    static bool intersection(OverlayRequestF& request);
    static bool symmetricDifference(OverlayRequest& request);
    static bool symmetricDifference(OverlayRequestF& request);

    /**
     * Unites all inputs into one geometry (the unary union of every part of every input) and
     * appends it as the boolean operations do. An empty union appends nothing.
     */
    static bool unite(OverlayRequest& request);
    static bool unite(OverlayRequestF& request);

    /// Merges the line work of the inputs (lines, and the outlines of areas) into the longest
    /// possible lines.
    static bool lineMerge(OverlayRequest& request);
    static bool lineMerge(OverlayRequestF& request);

    /// Nodes the line work of the inputs and forms the areas it encloses (valid polygons only).
    static bool polygonizeUnion(OverlayRequest& request);
    static bool polygonizeUnion(OverlayRequestF& request);

    /**
     * Divides the areas and lines among the inputs (other than the cutter) by the cutter's line
     * work (its outline when the cutter is an area) and appends the pieces of the areas, in the
     * order the polygonizer gives them. Pieces formed only by lines outside every input area
     * are dropped.
     */
    static bool divide(DivideRequest& request);
    static bool divide(DivideRequestF& request);

    /**
     * Converts between features and GEOS geometries in one plane. Owns a GEOS context of its own
     * for the life of one operation; geometries it makes belong to the caller and must be
     * destroyed before the converter.
     */
    class GeosConverter {
    public:
        explicit GeosConverter(uint8_t plane);
        ~GeosConverter();
        GeosConverter(const GeosConverter&) = delete;
        GeosConverter& operator=(const GeosConverter&) = delete;

        GEOSContextHandle_HS* context() const { return mContext; }

        /// The engine's last error message since `clearError` (empty when none).
        const std::string& lastError() const { return mLastError; }
        void clearError() { mLastError.clear(); }

        /// An owned geometry for the feature, or null (kind without geometry, or an engine
        /// failure). Points: one vertex a point, three or more a multi-point; lines: one
        /// segment a line string, more a multi-line string; polygons: one polygon per outer
        /// ring with the rings whose parent it is as holes (a multi-polygon for two or more).
        /// Rings of fewer than three corners and lines of fewer than two vertices are left out.
        GEOSGeom_t* toGeos(const Feature& feature) const;
        GEOSGeom_t* toGeos(const FeatureF& feature) const;

        /// Rebuilds the feature from a point, line string, polygon or their multi forms;
        /// rings and collections leave it as it was. False when the geometry could not be read.
        bool fromGeos(const GEOSGeom_t* geometry, Feature& feature) const;
        bool fromGeos(const GEOSGeom_t* geometry, FeatureF& feature) const;

        /// The coordinates of one segment, the first one repeated at the end when closing.
        GEOSCoordSeq_t* segmentSequence(const Feature& feature, int32_t segment, bool close) const;
        GEOSCoordSeq_t* segmentSequence(const FeatureF& feature, int32_t segment, bool close) const;

    private:
        template <typename F> GEOSGeom_t* toGeosT(const F& feature) const;
        template <typename F> bool fromGeosT(const GEOSGeom_t* geometry, F& feature) const;
        template <typename F>
        GEOSCoordSeq_t* sequenceT(const F& feature, int32_t segment, bool close) const;
        template <typename F> GEOSGeom_t* polygonAt(const F& feature, int32_t outer) const;

        uint8_t mPlane;
        GEOSContextHandle_HS* mContext; // owned
        std::string mLastError;
    };
};

} // namespace Tarn
