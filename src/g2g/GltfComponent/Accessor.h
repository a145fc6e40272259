#pragma once

#include <vector>

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A glTF accessor: "bufferView", "byteOffset", "componentType", "count", "normalized" and "type"
/// always, "max" and "min" when set.
class Accessor : public Base {
public:
    using Base::Base;
    int type() const override { return ACCESSOR; }

    class AccessorBuilder;
};

/**
 * Requires bufferView, componentType, count and type. Checks: max and min sizes against the
 * component count of the type (min only when max is set), bufferView not negative, count above 0,
 * no normalized FLOAT (5126) or UNSIGNED_INT (5125).
 */
class Accessor::AccessorBuilder : public BuilderBase {
public:
    ~AccessorBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    AccessorBuilder& setBufferView(int bufferView);
    AccessorBuilder& setComponentType(int componentType);
    AccessorBuilder& setCount(int count);
    AccessorBuilder& setType(AccessorType type);
    AccessorBuilder& setByteOffset(int byteOffset);
    AccessorBuilder& setNormalized(bool normalized);
    AccessorBuilder& setMax(const std::vector<float>& max);
    AccessorBuilder& setMin(const std::vector<float>& min);

    Accessor& build(Accessor& accessor, bool check = true);

private:
    int mBufferView = 0;
    int mComponentType = 0;
    int mCount = 0;
    AccessorType mType = AccessorType::SCALAR;
    int mByteOffset = 0;
    bool mNormalized = false;
    std::vector<float> mMax;
    std::vector<float> mMin;
};

} // namespace g2g::GltfComponent
