#include "g2g/GltfComponent/MeshAttributes.h"

namespace g2g::GltfComponent {

using Builder = MeshAttributes::MeshAttributesBuilder;

Builder::~MeshAttributesBuilder() = default;

const std::string& Builder::name() const {
    static const std::string text = "MeshAttributeBuilder";
    return text;
}

Builder& Builder::setPosition(int accessor) {
    mPosition = accessor;
    return *this;
}

Builder& Builder::setNormal(int accessor) {
    mNormal = accessor;
    return *this;
}

Builder& Builder::setTangent(int accessor) {
    mTangent = accessor;
    return *this;
}

Builder& Builder::setTexcoord(int set, int accessor) {
    mTexcoord[set] = accessor;
    return *this;
}

Builder& Builder::setColor(int set, int accessor) {
    mColor[set] = accessor;
    return *this;
}

Builder& Builder::setJoints(int set, int accessor) {
    mJoints[set] = accessor;
    return *this;
}

Builder& Builder::setWeights(int set, int accessor) {
    mWeights[set] = accessor;
    return *this;
}

Builder& Builder::setCustomAttribute(const std::string& attributeName, int accessor) {
    mCustom[attributeName] = accessor;
    return *this;
}

bool Builder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    const std::pair<const std::map<int, int>*, const char*> semantics[] = {
            {&mTexcoord, "Texcoord_n"},
            {&mColor, "Color_n"},
            {&mJoints, "Joints_n"},
            {&mWeights, "Weights_n"}};
    for (const auto& [sets, label] : semantics) {
        if (sets->empty()) {
            continue;
        }
        const long long last = static_cast<long long>(sets->size()) - 1;
        if (sets->begin()->first != 0 || sets->rbegin()->first != last) {
            addError(std::string(label) + " should have consecutive n. Starting from 0");
        }
    }
    return valid();
}

MeshAttributes& Builder::build(MeshAttributes& attributes, bool check) {
    checkOrThrow(check);
    Json& json = attributes.json();
    json = Json();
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
        json["_" + attributeName] = IntJson(accessor);
    }
    return attributes;
}

} // namespace g2g::GltfComponent
