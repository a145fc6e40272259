#pragma once

#include <vector>

#include "g2g/Geojson/Items.h"
#include "g2g/Style/StyleBase.h"
#include "g2g/Style/StyleRecords.h"
#include "g2g/StyleMeshBuilders.h"

namespace g2g::Style {

/**
 * Turns one polygon of a layer into glTF-ready geometry: byte buffers with their counts, strides,
 * targets and bounds (buildBuffers), and the materials, accessors and primitives over them, which
 * are the same for every polygon of the style (so that many polygons can be merged into one set
 * of buffers). A style knows nothing of the glTF document. Flat geometry lies at depthOffset along
 * the basis's third column.
 */
class PolygonStyle : public StyleBase {
public:
    virtual std::vector<MaterialRecord> materials() const = 0;
    virtual std::vector<BufferRecord> buildBuffers(const Geojson::Polygon& polygon) const = 0;
    virtual std::vector<AccessorRecord> accessors() const = 0;
    virtual std::vector<PrimitiveRecord> primitives() const = 0;
    virtual int materialCount() const = 0;
    virtual int bufferCount() const = 0;
    virtual int accessorCount() const = 0;
    virtual int primitiveCount() const = 0;

    void setBasis(const Basis& basis) { mBasis = basis; }
    const Basis& basis() const { return mBasis; }
    void setDepthOffset(float depthOffset) { mDepthOffset = depthOffset; }
    float depthOffset() const { return mDepthOffset; }

protected:
    /// A material of the colour under the published metallic, roughness and unlit settings.
    static MaterialRecord Material(const Colour& colour);
    static AccessorRecord PositionAccessor(std::int32_t buffer);
    static AccessorRecord IndexAccessor(std::int32_t buffer);
    static AccessorRecord ColourAccessor(std::int32_t buffer);
    static BufferRecord PositionBuffer(Bytes&& bytes, const Bounds& bounds);
    static BufferRecord IndexBuffer(Bytes&& bytes);
    static BufferRecord ColourBuffer(Bytes&& bytes);
    /// Elements of 4 bytes (indices or colours) for the target.
    static BufferRecord FourByteBuffer(Bytes&& bytes, std::int32_t target);

    Basis mBasis{};
    float mDepthOffset = 0.0f;
};

} // namespace g2g::Style
