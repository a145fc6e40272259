/*
 * Collects a node's transform, links and weights, checks that they fit together and writes them as
 * JSON. The transform is either one matrix or separate translation, rotation and scale, and
 * validate reports a mix of the two. It runs through its checks without stopping at the first
 * error, and build then writes the values whose setters were called.
 */
#include "g2g/GltfComponent/Node.h"

#include <cmath>

namespace g2g::GltfComponent {

namespace {
enum : std::uint32_t {
    kMatrix = 1u << 0,
    kRotation = 1u << 1,
    kNodeScale = 1u << 2,
    kTranslation = 1u << 3,
    kCamera = 1u << 4,
    kChildren = 1u << 5,
    kSkin = 1u << 6,
    kMesh = 1u << 7,
    kWeights = 1u << 8,
};

constexpr float kZero = 1e-8f;

bool IsZero(float value) { return std::fabs(value) < kZero; }

// Reads three floats from each pointer, so the fourth element of a matrix column stays out of the
// product.
float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
} // namespace

using NodeBuilder = Node::NodeBuilder;

NodeBuilder::~NodeBuilder() = default;

const std::string& NodeBuilder::name() const {
    static const std::string text = "NodeBuilder";
    return text;
}

NodeBuilder& NodeBuilder::setMatrix(const std::vector<float>& matrix) {
    return store(*this, mMatrix, matrix, kMatrix);
}

NodeBuilder& NodeBuilder::setRotation(const std::vector<float>& rotation) {
    return store(*this, mRotation, rotation, kRotation);
}

NodeBuilder& NodeBuilder::setScale(const std::vector<float>& scale) {
    return store(*this, mScale, scale, kNodeScale);
}

NodeBuilder& NodeBuilder::setTranslation(const std::vector<float>& translation) {
    return store(*this, mTranslation, translation, kTranslation);
}

NodeBuilder& NodeBuilder::setCamera(int camera) { return store(*this, mCamera, camera, kCamera); }

NodeBuilder& NodeBuilder::setChildren(const std::vector<int>& children) {
    return store(*this, mChildren, children, kChildren);
}

NodeBuilder& NodeBuilder::setSkin(int skin) { return store(*this, mSkin, skin, kSkin); }

NodeBuilder& NodeBuilder::setMesh(int mesh) { return store(*this, mMesh, mesh, kMesh); }

NodeBuilder& NodeBuilder::setWeights(const std::vector<float>& weights) {
    return store(*this, mWeights, weights, kWeights);
}

bool NodeBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    const bool matrix = has(kMatrix);
    if (matrix && mMatrix.size() != 16) {
        addError("Matrix should be 16 floats");
        // The tests further down read up to m[11], so the list must hold enough values before they
        // run; without this a short matrix would be read past its end.
        mMatrix.resize(16, 0.0f);
    }
    if (has(kTranslation) && mTranslation.size() != 3) {
        addError("Translation should be 3 floats");
    }
    if (has(kRotation) && mRotation.size() != 4) {
        addError("Rotation should be 4 floats");
    }
    if (has(kNodeScale) && mScale.size() != 3) {
        addError("Scale should be 3 floats");
    }
    // Only the bits count here: a scale of 1, 1, 1 conflicts with a matrix as well.
    if (matrix && has(kNodeScale)) {
        addError("Matrix and scale cannot be both set");
    }
    if (matrix && has(kRotation)) {
        addError("Matrix and rotation cannot be both set");
    }
    if (matrix && has(kTranslation)) {
        addError("Matrix and translation cannot be both set");
    }
    if (matrix) {
        const float* m = mMatrix.data();
        // Column-major order puts the bottom row at 3, 7, 11 and 15, while the translation sits in
        // m[12] to m[14] and may hold anything.
        if (!IsZero(m[3]) || !IsZero(m[7]) || !IsZero(m[11])) {
            addError("Matrix's last row should be 0 0 0 1");
        }
        // A zero column needs its own test, because its dot products are 0 and it would pass the
        // orthogonality test.
        if (IsZero(m[0]) && IsZero(m[1]) && IsZero(m[2])) {
            addError("First column is zero");
        }
        if (IsZero(m[4]) && IsZero(m[5]) && IsZero(m[6])) {
            addError("Second column is zero");
        }
        if (IsZero(m[8]) && IsZero(m[9]) && IsZero(m[10])) {
            addError("Third column is zero");
        }
        // Compares first with second, third with second and first with third column. Lengths are
        // not compared, so a non-uniform scale passes; columns (1, 0, 0) and (0.5, 1, 0) give 0.5
        // and fail.
        if (!IsZero(Dot(m, m + 4)) || !IsZero(Dot(m + 8, m + 4)) || !IsZero(Dot(m, m + 8))) {
            addError("Matrix is not orthogonal. Shearing is not allowed in gltf");
        }
    }
    if (has(kSkin) && !has(kMesh)) {
        addError("Mesh should be set when skin is set");
    }
    if (has(kWeights) && !has(kMesh)) {
        addError("Mesh should be set when weights is set");
    }
    return valid();
}

Node& NodeBuilder::build(Node& node, bool check) {
    // Throws before the node's former JSON is dropped.
    checkOrThrow(check);
    Json& json = node.json();
    json = Json();
    if (has(kCamera)) {
        json["camera"] = IntJson(mCamera);
    }
    if (has(kChildren)) {
        Json children = Json::array();
        for (int child : mChildren) {
            children.push_back(IntJson(child));
        }
        json["children"] = std::move(children);
    }
    if (has(kMatrix)) {
        json["matrix"] = FloatArrayJson(mMatrix);
    }
    // Mesh 0 is a real index, so the bit and not the number decides whether the key is written.
    if (has(kMesh)) {
        json["mesh"] = IntJson(mMesh);
    }
    if (has(kRotation)) {
        json["rotation"] = FloatArrayJson(mRotation);
    }
    if (has(kNodeScale)) {
        json["scale"] = FloatArrayJson(mScale);
    }
    if (has(kSkin)) {
        json["skin"] = IntJson(mSkin);
    }
    if (has(kTranslation)) {
        json["translation"] = FloatArrayJson(mTranslation);
    }
    if (has(kWeights)) {
        json["weights"] = FloatArrayJson(mWeights);
    }
    return node;
}

} // namespace g2g::GltfComponent
