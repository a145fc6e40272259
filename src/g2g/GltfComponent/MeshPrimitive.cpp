/*
 * Assembles one mesh primitive from its attributes, accessor and material indices, mode and
 * targets. The setters record each value with its bit, validate insists on the attributes bit, and
 * build copies the recorded parts into a fresh JSON value.
 */
#include "g2g/GltfComponent/MeshPrimitive.h"

namespace g2g::GltfComponent {

namespace {
// The bits are needed because 0 is a real index: setMaterial(0) writes "material": 0, while an
// untouched material writes nothing.
enum : std::uint32_t {
    kAttributes = 1u << 0,
    kMode = 1u << 1,
    kIndices = 1u << 2,
    kMaterial = 1u << 3,
    kTargets = 1u << 4,
};
} // namespace

using MeshPrimitiveBuilder = MeshPrimitive::MeshPrimitiveBuilder;

MeshPrimitiveBuilder::~MeshPrimitiveBuilder() = default;

const std::string& MeshPrimitiveBuilder::name() const {
    static const std::string text = "MeshPrimitiveBuilder";
    return text;
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setAttributes(MeshAttributes&& attributes) {
    return store(*this, mAttributes, std::move(attributes), kAttributes);
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setMode(int mode) {
    return store(*this, mMode, mode, kMode);
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setIndices(int accessor) {
    return store(*this, mIndices, accessor, kIndices);
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setMaterial(int material) {
    return store(*this, mMaterial, material, kMaterial);
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setTargets(const std::vector<Json>& targets) {
    return store(*this, mTargets, targets, kTargets);
}

bool MeshPrimitiveBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (!has(kAttributes)) {
        addError("Some Required Elements not filled");
    }
    return valid();
}

MeshPrimitive& MeshPrimitiveBuilder::build(MeshPrimitive& primitive, bool check) {
    checkOrThrow(check);
    Json& json = primitive.json();
    // Drops the old content, so that keys from an earlier build do not survive in a reused
    // primitive.
    json = Json();
    if (has(kAttributes)) {
        // Copies the JSON the attributes held when setAttributes took them, so they must have been
        // built before that call.
        json["attributes"] = mAttributes.json();
    }
    if (has(kIndices)) {
        json["indices"] = IntJson(mIndices);
    }
    if (has(kMaterial)) {
        json["material"] = IntJson(mMaterial);
    }
    if (has(kMode)) {
        json["mode"] = IntJson(mMode);
    }
    if (has(kTargets)) {
        Json targets = Json::array();
        for (const Json& target : mTargets) {
            targets.push_back(target);
        }
        json["targets"] = std::move(targets);
    }
    return primitive;
}

} // namespace g2g::GltfComponent
