#include "g2g/GltfComponent/Mesh.h"

namespace g2g::GltfComponent {

namespace {
enum : std::uint32_t {
    kPrimitives = 1u << 0,
    kWeights = 1u << 1,
};
} // namespace

using Builder = Mesh::MeshBuilder;

Builder::~MeshBuilder() = default;

const std::string& Builder::name() const {
    static const std::string text = "MeshBuilder";
    return text;
}

Builder& Builder::setPrimitives(std::vector<MeshPrimitive>&& primitives) {
    return store(*this, mPrimitives, std::move(primitives), kPrimitives);
}

Builder& Builder::setWeights(const std::vector<float>& weights) {
    return store(*this, mWeights, weights, kWeights);
}

bool Builder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (!has(kPrimitives)) {
        addError("Some Required Elements not filled");
    }
    return valid();
}

Mesh& Builder::build(Mesh& mesh, bool check) {
    checkOrThrow(check, false);
    Json& json = mesh.json();
    json = Json();
    if (has(kPrimitives)) {
        Json primitives = Json::array();
        for (const MeshPrimitive& primitive : mPrimitives) {
            primitives.push_back(primitive.json());
        }
        json["primitives"] = std::move(primitives);
    }
    if (has(kWeights)) {
        json["weights"] = FloatArrayJson(mWeights);
    }
    return mesh;
}

} // namespace g2g::GltfComponent
