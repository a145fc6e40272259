/*
 * Declares a mesh primitive and the builder that fills it. The setters return the builder so that
 * calls can be chained, and build writes the collected parts into a primitive owned by the caller.
 */
#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"
#include "g2g/GltfComponent/MeshAttributes.h"

namespace g2g::GltfComponent {

/// One element of a mesh's "primitives": "attributes", "indices", "material", "mode", "targets",
/// each only when set.
class MeshPrimitive : public Base {
public:
    using Base::Base;
    int type() const override { return MESH_PRIMITIVE; }

    class MeshPrimitiveBuilder;
};

/// Requires the attributes.
class MeshPrimitive::MeshPrimitiveBuilder : public BuilderBase {
public:
    ~MeshPrimitiveBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    MeshPrimitiveBuilder& setAttributes(MeshAttributes&& attributes);
    MeshPrimitiveBuilder& setMode(int mode);
    MeshPrimitiveBuilder& setIndices(int accessor);
    MeshPrimitiveBuilder& setMaterial(int material);
    MeshPrimitiveBuilder& setTargets(const std::vector<Json>& targets);

    MeshPrimitive& build(MeshPrimitive& primitive, bool check = true);

private:
    MeshAttributes mAttributes;
    // The starting values of mode, indices and material do not reach the JSON by themselves,
    // because build writes each only after its setter has run.
    int mMode = 4;
    int mIndices = 0;
    int mMaterial = 0;
    std::vector<Json> mTargets;
};

} // namespace g2g::GltfComponent
