#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "g2g/GltfModifier.h"
#include "g2g/LayerMeshSource.h"
#include "g2g/Style/PolygonStyle.h"

namespace g2g::Style {

/**
 * Stands between one polygon style (owned; may be null) and the glTF document being built: asks
 * the style for its materials, buffers, accessors and primitives and writes them as glTF
 * materials, buffer views (with their bytes), accessors and one mesh, whose index it returns.
 * Empty buffers get no view, and accessors and primitives over them are left out. Components are
 * named after the name of the emission ("<name>_material", "_accessor", "_mesh"). This mediator
 * writes one mesh per polygon (emit); the aggregate gathers a layer into one.
 */
class PolygonStyleMediator : public LayerMeshSource {
public:
    PolygonStyleMediator(GltfModifier document, std::unique_ptr<PolygonStyle> style);
    ~PolygonStyleMediator() override;
    PolygonStyleMediator(const PolygonStyleMediator&) = delete;
    PolygonStyleMediator& operator=(const PolygonStyleMediator&) = delete;

    /// The mesh of one polygon, or -1 without a style or when the polygon yields nothing. The
    /// style's materials are written on the first call only.
    int emit(const Geojson::Polygon& polygon, const std::string& name) override;

    const PolygonStyle* style() const { return mStyle.get(); }
    int materialBase() const { return mMaterialBase; }
    int meshIndex() const { return mMeshIndex; }

    /// Whether a primitive can be written: its position and index accessors (and its colour
    /// accessor, when it has one) were written in the last emission.
    bool primitiveUsable(const PrimitiveRecord& primitive) const;
    bool accessorEmitted(std::int32_t accessor) const;
    bool bufferEmitted(std::int32_t buffer) const;

protected:
    void reset(const std::string& name);
    void emitMaterials();
    /// Writes the non-empty records as buffer views; their bounds are moved out.
    void emitBuffers(std::vector<BufferRecord>& records);
    void emitAccessors();
    void emitMesh();

    GltfModifier mDocument;
    std::unique_ptr<PolygonStyle> mStyle;
    int mMaterialBase = -1;
    std::vector<std::int32_t> mBufferViews;
    std::vector<std::int32_t> mBufferCounts;
    std::vector<std::vector<float>> mBufferBounds;
    std::vector<std::int32_t> mAccessorIndices;
    int mMeshIndex = -1;
    std::string mName;
};

} // namespace g2g::Style
