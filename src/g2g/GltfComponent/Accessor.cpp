/*
 * Collects the fields of a glTF accessor, checks them against each other and writes them as JSON.
 * Setters store a value and mark its bit through the base class's store; validate reads those bits
 * to tell a field that was set from one still at its default. build validates first unless told
 * not to, then replaces the target's JSON.
 */
#include "g2g/GltfComponent/Accessor.h"

#include <string>

namespace g2g::GltfComponent {

namespace {
// Bits of this builder's own presence set. They must differ from each other, but may repeat values
// used by other builders, since each builder object has its own set.
enum : std::uint32_t {
    kBufferView = 1u << 0,
    kComponentType = 1u << 1,
    kCount = 1u << 2,
    kType = 1u << 3,
    kAccessorByteOffset = 1u << 4,
    kNormalized = 1u << 5,
    kMax = 1u << 6,
    kMin = 1u << 7,
};
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;
} // namespace

Accessor::AccessorBuilder::~AccessorBuilder() = default;

const std::string& Accessor::AccessorBuilder::name() const {
    static const std::string text = "AccessorBuilder";
    return text;
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setBufferView(int bufferView) {
    return store(*this, mBufferView, bufferView, kBufferView);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setComponentType(int componentType) {
    return store(*this, mComponentType, componentType, kComponentType);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setCount(int count) {
    return store(*this, mCount, count, kCount);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setType(AccessorType type) {
    return store(*this, mType, type, kType);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setByteOffset(int byteOffset) {
    return store(*this, mByteOffset, byteOffset, kAccessorByteOffset);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setNormalized(bool normalized) {
    return store(*this, mNormalized, normalized, kNormalized);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setMax(const std::vector<float>& max) {
    return store(*this, mMax, max, kMax);
}

Accessor::AccessorBuilder& Accessor::AccessorBuilder::setMin(const std::vector<float>& min) {
    return store(*this, mMin, min, kMin);
}

bool Accessor::AccessorBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (!has(kBufferView) || !has(kComponentType) || !has(kCount) || !has(kType)) {
        addError("Some Required Elements not filled");
    }
    // An element type outside the enumeration gives 0 here, so any non-empty max then fails.
    const int expected = AccessorComponentCount(mType);
    if (has(kMax)) {
        if (static_cast<int>(mMax.size()) != expected) {
            addError("Max array.size() is " + std::to_string(mMax.size()) + ", when it should be " +
                     std::to_string(expected));
        }
        // Setting max makes min compulsory: for a VEC3 with 3 max values and no min, minSize is 0
        // and the report says 0 when it should be 3.
        const std::size_t minSize = has(kMin) ? mMin.size() : 0;
        if (static_cast<int>(minSize) != expected) {
            addError("Min array.size() is " + std::to_string(minSize) + ", when it should be " +
                     std::to_string(expected));
        }
    }
    if (has(kBufferView) && mBufferView < 0) {
        addError("Buffer view is " + std::to_string(mBufferView));
    }
    // The presence test keeps an unset count, whose default of 0 would fail here, from being
    // reported a second time after the required-fields error.
    if (has(kCount) && mCount <= 0) {
        addError("Count is " + std::to_string(mCount));
    }
    if (mNormalized && mComponentType == kFloat) {
        addError("Component Type Float is not allowed when normalized");
    }
    if (mNormalized && mComponentType == kUnsignedInt) {
        addError("Component Type UNSIGNED_INT is not allowed when normalized");
    }
    return valid();
}

// A failed check throws before the accessor is touched, so it keeps its earlier JSON. Keys added
// by hand must be set after this call, because the old value is discarded.
Accessor& Accessor::AccessorBuilder::build(Accessor& accessor, bool check) {
    checkOrThrow(check);
    Json& json = accessor.json();
    json = Json();
    json["bufferView"] = IntJson(mBufferView);
    // Written even when never set, as the default 0; "normalized" likewise appears as false.
    json["byteOffset"] = IntJson(mByteOffset);
    json["componentType"] = IntJson(mComponentType);
    json["count"] = IntJson(mCount);
    if (has(kMax)) {
        json["max"] = FloatArrayJson(mMax);
    }
    if (has(kMin)) {
        json["min"] = FloatArrayJson(mMin);
    }
    json["normalized"] = mNormalized;
    if (const char* typeName = AccessorTypeName(mType)) {
        json["type"] = typeName;
    }
    return accessor;
}

} // namespace g2g::GltfComponent
