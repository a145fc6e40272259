/*
 * Maps vertex semantics to accessor indices and writes them as one flat JSON object. No set-bits
 * are used: a single semantic counts as given when its index is 0 or more, an indexed or custom
 * one when its map has an entry. Validate looks at the numbering of the indexed sets, and build
 * turns each set number into a key suffix.
 */
#include "g2g/GltfComponent/MeshAttributes.h"

namespace g2g::GltfComponent {

using MeshAttributesBuilder = MeshAttributes::MeshAttributesBuilder;

MeshAttributesBuilder::~MeshAttributesBuilder() = default;

const std::string& MeshAttributesBuilder::name() const {
    static const std::string text = "MeshAttributeBuilder";
    return text;
}

MeshAttributesBuilder& MeshAttributesBuilder::setPosition(int accessor) {
    mPosition = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setNormal(int accessor) {
    mNormal = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setTangent(int accessor) {
    mTangent = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setTexcoord(int set, int accessor) {
    // A second call with the same set number replaces the earlier accessor.
    mTexcoord[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setColor(int set, int accessor) {
    mColor[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setJoints(int set, int accessor) {
    mJoints[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setWeights(int set, int accessor) {
    mWeights[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setCustomAttribute(const std::string& attributeName,
                                                                 int accessor) {
    mCustom[attributeName] = accessor;
    return *this;
}

bool MeshAttributesBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    const std::pair<const std::map<int, int>*, const char*> semantics[] = {
            {&mTexcoord, "Texcoord_n"},
            {&mColor, "Color_n"},
            {&mJoints, "Joints_n"},
            {&mWeights, "Weights_n"}};
    for (const auto& [sets, label] : semantics) {
        // An unused semantic is fine, and begin() and rbegin() of an empty map must not be
        // dereferenced.
        if (sets->empty()) {
            continue;
        }
        const long long last = static_cast<long long>(sets->size()) - 1;
        // Map keys are distinct and sorted, so a first key of 0 and a last key of count - 1 leave
        // no room for a gap. Sets 0 and 2 give a count of 2 and so last = 1, but the highest key
        // is 2, and the error is added.
        if (sets->begin()->first != 0 || sets->rbegin()->first != last) {
            addError(std::string(label) + " should have consecutive n. Starting from 0");
        }
    }
    return valid();
}

MeshAttributes& MeshAttributesBuilder::build(MeshAttributes& attributes, bool check) {
    checkOrThrow(check);
    Json& json = attributes.json();
    json = Json();
    // Accessor 0 is a real index, so only negative values, such as the initial -1, leave the key
    // out.
    if (mPosition >= 0) {
        json["POSITION"] = IntJson(mPosition);
    }
    if (mNormal >= 0) {
        json["NORMAL"] = IntJson(mNormal);
    }
    if (mTangent >= 0) {
        json["TANGENT"] = IntJson(mTangent);
    }
    const std::pair<const std::map<int, int>*, const char*> semantics[] = {
            {&mTexcoord, "TEXCOORD_"},
            {&mColor, "COLOR_"},
            {&mJoints, "JOINTS_"},
            {&mWeights, "WEIGHTS_"}};
    for (const auto& [sets, prefix] : semantics) {
        for (const auto& [set, accessor] : *sets) {
            json[prefix + std::to_string(set)] = IntJson(accessor);
        }
    }
    for (const auto& [attributeName, accessor] : mCustom) {
        // The underscore is added here, so callers pass the name without it: "HEAT" becomes
        // "_HEAT".
        json["_" + attributeName] = IntJson(accessor);
    }
    return attributes;
}

} // namespace g2g::GltfComponent
