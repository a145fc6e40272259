#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"
#include "g2g/GltfComponent/MeshPrimitive.h"

namespace g2g::GltfComponent {

/// A glTF mesh: "primitives" and "weights", each only when set.
class Mesh : public Base {
public:
    using Base::Base;
    int type() const override { return MESH; }

    class MeshBuilder;
};

/// Requires the primitives. Its build validates without listing errors, so a failure carries only
/// "MeshBuilder failed build: Writing Error Messages is Disabled.".
class Mesh::MeshBuilder : public BuilderBase {
public:
    ~MeshBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    /// Takes the list over.
    MeshBuilder& setPrimitives(std::vector<MeshPrimitive>&& primitives);
    MeshBuilder& setWeights(const std::vector<float>& weights);

    Mesh& build(Mesh& mesh, bool check = true);

private:
    std::vector<MeshPrimitive> mPrimitives;
    std::vector<float> mWeights;
};

} // namespace g2g::GltfComponent
