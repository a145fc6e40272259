#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A glTF node: "camera", "children", "matrix" (16 values, column-major), "mesh", "rotation",
/// "scale", "skin", "translation", "weights", each only when set. A node with nothing set is null.
class Node : public Base {
public:
    using Base::Base;
    int type() const override { return NODE; }

    class NodeBuilder;
};

/**
 * Checks the sizes of matrix (16), translation (3), rotation (4) and scale (3); a matrix excludes
 * translation, rotation and scale, has a last row of zeros (its m15 is not tested), no zero column
 * and orthogonal columns (no shear; values below 1e-8 in magnitude count as zero); skin and
 * weights need a mesh. A matrix of the wrong size is cut to, or filled with zeros up to, 16 values
 * by validate, and stays so.
 */
class Node::NodeBuilder : public BuilderBase {
public:
    ~NodeBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    NodeBuilder& setMatrix(const std::vector<float>& matrix);
    NodeBuilder& setRotation(const std::vector<float>& rotation);
    NodeBuilder& setScale(const std::vector<float>& scale);
    NodeBuilder& setTranslation(const std::vector<float>& translation);
    NodeBuilder& setCamera(int camera);
    NodeBuilder& setChildren(const std::vector<int>& children);
    NodeBuilder& setSkin(int skin);
    NodeBuilder& setMesh(int mesh);
    NodeBuilder& setWeights(const std::vector<float>& weights);

    Node& build(Node& node, bool check = true);

private:
    std::vector<float> mMatrix;
    std::vector<float> mRotation;
    std::vector<float> mScale;
    std::vector<float> mTranslation;
    int mCamera = 0;
    std::vector<int> mChildren;
    int mSkin = 0;
    int mMesh = 0;
    std::vector<float> mWeights;
};

} // namespace g2g::GltfComponent
