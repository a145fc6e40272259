#pragma once

#include <map>
#include <string>

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A primitive's "attributes": "POSITION", "NORMAL", "TANGENT" when their accessor is 0 or more,
/// "TEXCOORD_n", "COLOR_n", "JOINTS_n", "WEIGHTS_n" per set, "_<name>" per custom attribute.
class MeshAttributes : public Base {
public:
    using Base::Base;
    int type() const override { return MESH_ATTRIBUTES; }

    class MeshAttributesBuilder;
};

/// Check: the sets of each indexed semantic are numbered 0 to count - 1. POSITION is not required.
class MeshAttributes::MeshAttributesBuilder : public BuilderBase {
public:
    ~MeshAttributesBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    MeshAttributesBuilder& setPosition(int accessor);
    MeshAttributesBuilder& setNormal(int accessor);
    MeshAttributesBuilder& setTangent(int accessor);
    MeshAttributesBuilder& setTexcoord(int set, int accessor);
    MeshAttributesBuilder& setColor(int set, int accessor);
    MeshAttributesBuilder& setJoints(int set, int accessor);
    MeshAttributesBuilder& setWeights(int set, int accessor);
    /// Written under "_" followed by the name.
    MeshAttributesBuilder& setCustomAttribute(const std::string& attributeName, int accessor);

    MeshAttributes& build(MeshAttributes& attributes, bool check = true);

private:
    int mPosition = -1;
    int mNormal = -1;
    int mTangent = -1;
    std::map<int, int> mTexcoord;
    std::map<int, int> mColor;
    std::map<int, int> mJoints;
    std::map<int, int> mWeights;
    std::map<std::string, int> mCustom;
};

} // namespace g2g::GltfComponent
