/*
 * Collects the textures and factors of a pbrMetallicRoughness block and turns them into JSON. Each
 * setter stores its value together with a bit, and both validate and build go by the bits to tell
 * a value that was given from one left alone. Build runs the check first, then rebuilds the
 * target's JSON from nothing.
 */
#include "g2g/GltfComponent/MaterialPbrMetallicRoughness.h"

namespace g2g::GltfComponent {

namespace {
// One bit per setter. The values must stay distinct powers of two, since two setters sharing a bit
// would make a call to one look like a call to both.
enum : std::uint32_t {
    kBaseColorTexture = 1u << 0,
    kMetallicRoughnessTexture = 1u << 1,
    kBaseColorFactor = 1u << 2,
    kMetallicFactor = 1u << 3,
    kRoughnessFactor = 1u << 4,
};

// Two comparisons, so that NaN passes as the glTF schema's own range test would.
bool OutsideUnitRange(float value) { return value < 0.0f || value > 1.0f; }
} // namespace

using MaterialPbrMetallicRoughnessBuilder =
        MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder;

MaterialPbrMetallicRoughnessBuilder::~MaterialPbrMetallicRoughnessBuilder() = default;

const std::string& MaterialPbrMetallicRoughnessBuilder::name() const {
    static const std::string text = "MaterialPbrMetallicRoughnessBuilder";
    return text;
}

MaterialPbrMetallicRoughnessBuilder&
MaterialPbrMetallicRoughnessBuilder::setBaseColorTexture(TextureInfo&& texture) {
    return store(*this, mBaseColorTexture, std::move(texture), kBaseColorTexture);
}

MaterialPbrMetallicRoughnessBuilder&
MaterialPbrMetallicRoughnessBuilder::setMetallicRoughnessTexture(TextureInfo&& texture) {
    return store(*this, mMetallicRoughnessTexture, std::move(texture), kMetallicRoughnessTexture);
}

MaterialPbrMetallicRoughnessBuilder&
MaterialPbrMetallicRoughnessBuilder::setBaseColorFactor(const std::vector<float>& factor) {
    return store(*this, mBaseColorFactor, factor, kBaseColorFactor);
}

MaterialPbrMetallicRoughnessBuilder&
MaterialPbrMetallicRoughnessBuilder::setMetallicFactor(float factor) {
    return store(*this, mMetallicFactor, factor, kMetallicFactor);
}

MaterialPbrMetallicRoughnessBuilder&
MaterialPbrMetallicRoughnessBuilder::setRoughnessFactor(float factor) {
    return store(*this, mRoughnessFactor, factor, kRoughnessFactor);
}

bool MaterialPbrMetallicRoughnessBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (has(kBaseColorFactor)) {
        // The range loop runs only for exactly four values, so a list of three yields the size
        // error alone.
        if (mBaseColorFactor.size() != 4) {
            addError("Size of baseColorFactor should be 4");
        } else {
            // Gathers the result over all four values, so a factor such as {1.2, -0.1, 0, 1} is
            // reported once, not twice.
            bool outside = false;
            for (float value : mBaseColorFactor) {
                outside = outside || OutsideUnitRange(value);
            }
            if (outside) {
                addError("Value of baseColorFactor out of range");
            }
        }
    }
    // Both bounds are allowed: 0 and 1 pass, 1.01 fails. A factor that was not set is not tested.
    if (has(kRoughnessFactor) && OutsideUnitRange(mRoughnessFactor)) {
        addError("Value of roughnessFactor should be inside [0.0f. 1.0f]");
    }
    if (has(kMetallicFactor) && OutsideUnitRange(mMetallicFactor)) {
        addError("Value of metallicFactor should be inside [0.0f. 1.0f]");
    }
    return valid();
}

MaterialPbrMetallicRoughness&
MaterialPbrMetallicRoughnessBuilder::build(MaterialPbrMetallicRoughness& block, bool check) {
    // Has to come before the reset, so that a failed check throws while the block still holds its
    // former JSON.
    checkOrThrow(check);
    Json& json = block.json();
    json = Json();
    if (has(kBaseColorFactor)) {
        json["baseColorFactor"] = FloatArrayJson(mBaseColorFactor);
    }
    if (has(kBaseColorTexture)) {
        json["baseColorTexture"] = mBaseColorTexture.json();
    }
    // Goes by the bit, not the value: setMetallicFactor(1.0f) writes the key although 1.0f is also
    // the member's initial value.
    if (has(kMetallicFactor)) {
        json["metallicFactor"] = FloatJson(mMetallicFactor);
    }
    if (has(kMetallicRoughnessTexture)) {
        json["metallicRoughnessTexture"] = mMetallicRoughnessTexture.json();
    }
    if (has(kRoughnessFactor)) {
        json["roughnessFactor"] = FloatJson(mRoughnessFactor);
    }
    return block;
}

} // namespace g2g::GltfComponent
