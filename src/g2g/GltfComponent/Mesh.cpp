/*
 * Gathers a mesh's primitives and weights and writes them as JSON. Each primitive has to be built
 * before it is handed over, because build here only copies the JSON that the primitive already
 * carries.
 */
#include "g2g/GltfComponent/Mesh.h"

namespace g2g::GltfComponent {

namespace {
enum : std::uint32_t {
    kPrimitives = 1u << 0,
    kMeshWeights = 1u << 1,
};
} // namespace

using MeshBuilder = Mesh::MeshBuilder;

MeshBuilder::~MeshBuilder() = default;

const std::string& MeshBuilder::name() const {
    static const std::string text = "MeshBuilder";
    return text;
}

MeshBuilder& MeshBuilder::setPrimitives(std::vector<MeshPrimitive>&& primitives) {
    return store(*this, mPrimitives, std::move(primitives), kPrimitives);
}

MeshBuilder& MeshBuilder::setWeights(const std::vector<float>& weights) {
    return store(*this, mWeights, weights, kMeshWeights);
}

bool MeshBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    // Asks only whether setPrimitives was called; the weights are optional.
    if (!has(kPrimitives)) {
        addError("Some Required Elements not filled");
    }
    return valid();
}

Mesh& MeshBuilder::build(Mesh& mesh, bool check) {
    checkOrThrow(check, false);
    Json& json = mesh.json();
    json = Json();
    if (has(kPrimitives)) {
        Json primitives = Json::array();
        for (const MeshPrimitive& primitive : mPrimitives) {
            // Copies instead of moving, so the builder's own primitives are still intact after
            // build.
            primitives.push_back(primitive.json());
        }
        json["primitives"] = std::move(primitives);
    }
    if (has(kMeshWeights)) {
        json["weights"] = FloatArrayJson(mWeights);
    }
    return mesh;
}

} // namespace g2g::GltfComponent
