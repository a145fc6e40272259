/*
 * Assembles a glTF material from optional factors, flags and nested components that other builders
 * have finished. Setters keep each part with its presence bit, validate checks the one dependency
 * between fields, and build copies the parts that are present into the material's JSON. No field
 * is required, so a default builder passes validation.
 */
#include "g2g/GltfComponent/Material.h"

namespace g2g::GltfComponent {

namespace {
// Bits for the presence set, one for each setter; validate and build rely on them because the
// stored defaults cannot show whether a setter ran.
enum : std::uint32_t {
    kEmissiveFactor = 1u << 0,
    kAlphaMode = 1u << 1,
    kAlphaCutoff = 1u << 2,
    kDoubleSided = 1u << 3,
    kPbrMetallicRoughness = 1u << 4,
    kNormalTexture = 1u << 5,
    kOcclusionTexture = 1u << 6,
    kEmissiveTexture = 1u << 7,
};
} // namespace

using Builder = Material::MaterialBuilder;

Builder::~MaterialBuilder() = default;

const std::string& Builder::name() const {
    static const std::string text = "MaterialBuilder";
    return text;
}

Builder& Builder::setEmissiveFactor(std::vector<float>&& factor) {
    return store(*this, mEmissiveFactor, std::move(factor), kEmissiveFactor);
}

Builder& Builder::setAlphaMode(AlphaMode mode) {
    return store(*this, mAlphaMode, mode, kAlphaMode);
}

Builder& Builder::setAlphaCutoff(float cutoff) {
    return store(*this, mAlphaCutoff, cutoff, kAlphaCutoff);
}

Builder& Builder::setDoubleSided(bool doubleSided) {
    return store(*this, mDoubleSided, doubleSided, kDoubleSided);
}

// Takes the block over, which leaves the caller's component with null JSON; the texture setters
// below do the same.
Builder& Builder::setPbrMetallicRoughness(MaterialPbrMetallicRoughness&& block) {
    return store(*this, mPbrMetallicRoughness, std::move(block), kPbrMetallicRoughness);
}

Builder& Builder::setNormalTexture(MaterialNormalTextureInfo&& texture) {
    return store(*this, mNormalTexture, std::move(texture), kNormalTexture);
}

Builder& Builder::setOcclusionTexture(MaterialOcclusionTextureInfo&& texture) {
    return store(*this, mOcclusionTexture, std::move(texture), kOcclusionTexture);
}

Builder& Builder::setEmissiveTexture(TextureInfo&& texture) {
    return store(*this, mEmissiveTexture, std::move(texture), kEmissiveTexture);
}

bool Builder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    // The cutoff needs an alpha mode to have been set, but which mode is not compared: a cutoff of
    // 0.5 with OPAQUE passes, and without a mode it fails.
    if (has(kAlphaCutoff) && !has(kAlphaMode)) {
        addError("alphaCutoff must not be defined when alphaMode is not defined");
    }
    return valid();
}

Material& Builder::build(Material& material, bool check) {
    checkOrThrow(check);
    Json& json = material.json();
    // Drops whatever the material held, so extra keys belong after the build. If no setter ran,
    // the value stays null and does not become an empty object.
    json = Json();
    if (has(kAlphaCutoff)) {
        json["alphaCutoff"] = FloatJson(mAlphaCutoff);
    }
    if (has(kAlphaMode)) {
        // A mode outside the enumeration has no name, and the key is then left out.
        if (const char* mode = AlphaModeName(mAlphaMode)) {
            json["alphaMode"] = mode;
        }
    }
    if (has(kDoubleSided)) {
        json["doubleSided"] = mDoubleSided;
    }
    if (has(kEmissiveFactor)) {
        json["emissiveFactor"] = FloatArrayJson(mEmissiveFactor);
    }
    if (has(kEmissiveTexture)) {
        // Nested JSON is copied, not moved, so the builder keeps its parts and can build another
        // material.
        json["emissiveTexture"] = mEmissiveTexture.json();
    }
    if (has(kNormalTexture)) {
        json["normalTexture"] = mNormalTexture.json();
    }
    if (has(kOcclusionTexture)) {
        json["occlusionTexture"] = mOcclusionTexture.json();
    }
    if (has(kPbrMetallicRoughness)) {
        json["pbrMetallicRoughness"] = mPbrMetallicRoughness.json();
    }
    return material;
}

} // namespace g2g::GltfComponent
