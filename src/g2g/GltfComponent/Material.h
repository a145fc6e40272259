#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"
#include "g2g/GltfComponent/MaterialNormalTextureInfo.h"
#include "g2g/GltfComponent/MaterialOcclusionTextureInfo.h"
#include "g2g/GltfComponent/MaterialPbrMetallicRoughness.h"
#include "g2g/GltfComponent/TextureInfo.h"

namespace g2g::GltfComponent {

/// A glTF material: "alphaCutoff", "alphaMode", "doubleSided", "emissiveFactor", "emissiveTexture",
/// "normalTexture", "occlusionTexture", "pbrMetallicRoughness", each only when set. An alphaMode
/// outside OPAQUE, MASK and BLEND writes no "alphaMode".
class Material : public Base {
public:
    using Base::Base;
    int type() const override { return MATERIAL; }

    class MaterialBuilder;
};

/// Check: alphaCutoff only together with alphaMode.
class Material::MaterialBuilder : public BuilderBase {
public:
    ~MaterialBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    /// Takes the list over.
    MaterialBuilder& setEmissiveFactor(std::vector<float>&& factor);
    MaterialBuilder& setAlphaMode(AlphaMode mode);
    MaterialBuilder& setAlphaCutoff(float cutoff);
    MaterialBuilder& setDoubleSided(bool doubleSided);
    MaterialBuilder& setPbrMetallicRoughness(MaterialPbrMetallicRoughness&& block);
    MaterialBuilder& setNormalTexture(MaterialNormalTextureInfo&& texture);
    MaterialBuilder& setOcclusionTexture(MaterialOcclusionTextureInfo&& texture);
    MaterialBuilder& setEmissiveTexture(TextureInfo&& texture);

    Material& build(Material& material, bool check = true);

private:
    std::vector<float> mEmissiveFactor;
    AlphaMode mAlphaMode = AlphaMode::OPAQUE;
    float mAlphaCutoff = 0.5f;
    bool mDoubleSided = false;
    MaterialPbrMetallicRoughness mPbrMetallicRoughness;
    MaterialNormalTextureInfo mNormalTexture;
    MaterialOcclusionTextureInfo mOcclusionTexture;
    TextureInfo mEmissiveTexture;
};

} // namespace g2g::GltfComponent
