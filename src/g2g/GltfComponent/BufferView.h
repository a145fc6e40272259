#pragma once

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/// A glTF buffer view: "buffer", "byteLength", "byteOffset", "byteStride" and "target", each only
/// when set. Made by its builder or by GltfModifier::append.
class BufferView : public Base {
public:
    using Base::Base;
    int type() const override { return BUFFER_VIEW; }

    class BufferViewBuilder;
};

/// Requires buffer and byteLength; nothing else is tested.
class BufferView::BufferViewBuilder : public BuilderBase {
public:
    ~BufferViewBuilder() override;
    bool validate(bool writeMessages) override;
    const std::string& name() const override;

    BufferViewBuilder& setBuffer(int buffer);
    BufferViewBuilder& setByteLength(int byteLength);
    BufferViewBuilder& setByteOffset(int byteOffset);
    BufferViewBuilder& setByteStride(int byteStride);
    BufferViewBuilder& setTarget(int target);

    BufferView& build(BufferView& view, bool check = true);

private:
    int mBuffer = 0;
    int mByteLength = 0;
    int mByteOffset = 0;
    int mByteStride = 0;
    int mTarget = 0;
};

} // namespace g2g::GltfComponent
