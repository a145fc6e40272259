#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"
#include "g2g/GltfComponent/TextureInfo.h"

namespace g2g::GltfComponent {

/// A material's "pbrMetallicRoughness" block, nested in a material: "baseColorFactor",
/// "baseColorTexture", "metallicFactor", "metallicRoughnessTexture", "roughnessFactor", each only when set.
class MaterialPbrMetallicRoughness : public Base {
public:
    using Base::Base;
    int type() const override { return MATERIAL_PBR_METALLIC_ROUGHNESS; }

    class MaterialPbrMetallicRoughnessBuilder;
};

/// Checks: baseColorFactor has 4 values, all in [0, 1]; roughness and metallic factors in [0, 1].
class MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder : public BuilderBase {
public:
    ~MaterialPbrMetallicRoughnessBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    MaterialPbrMetallicRoughnessBuilder& setBaseColorTexture(TextureInfo&& texture);
    MaterialPbrMetallicRoughnessBuilder& setMetallicRoughnessTexture(TextureInfo&& texture);
    MaterialPbrMetallicRoughnessBuilder& setBaseColorFactor(const std::vector<float>& factor);
    MaterialPbrMetallicRoughnessBuilder& setMetallicFactor(float factor);
    MaterialPbrMetallicRoughnessBuilder& setRoughnessFactor(float factor);

    MaterialPbrMetallicRoughness& build(MaterialPbrMetallicRoughness& block, bool check = true);

private:
    TextureInfo mBaseColorTexture;
    TextureInfo mMetallicRoughnessTexture;
    std::vector<float> mBaseColorFactor;
    float mMetallicFactor = 1.0f;
    float mRoughnessFactor = 1.0f;
};

} // namespace g2g::GltfComponent
