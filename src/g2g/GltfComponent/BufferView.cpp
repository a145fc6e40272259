#include "g2g/GltfComponent/BufferView.h"

namespace g2g::GltfComponent {

namespace {
enum : std::uint32_t {
    kBuffer = 1u << 0,
    kByteLength = 1u << 1,
    kByteOffset = 1u << 2,
    kByteStride = 1u << 3,
    kTarget = 1u << 4,
};
} // namespace

BufferView::BufferViewBuilder::~BufferViewBuilder() = default;

const std::string& BufferView::BufferViewBuilder::name() const {
    static const std::string text = "BufferViewBuilder";
    return text;
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setBuffer(int buffer) {
    mBuffer = buffer;
    mark(kBuffer);
    return *this;
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteLength(int byteLength) {
    mByteLength = byteLength;
    mark(kByteLength);
    return *this;
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteOffset(int byteOffset) {
    mByteOffset = byteOffset;
    mark(kByteOffset);
    return *this;
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteStride(int byteStride) {
    mByteStride = byteStride;
    mark(kByteStride);
    return *this;
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setTarget(int target) {
    mTarget = target;
    mark(kTarget);
    return *this;
}

bool BufferView::BufferViewBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (!has(kBuffer) || !has(kByteLength)) {
        addError("Some Required Elements not filled");
    }
    return valid();
}

BufferView& BufferView::BufferViewBuilder::build(BufferView& view, bool check) {
    checkOrThrow(check);
    Json& json = view.json();
    json = Json();
    if (has(kBuffer)) {
        json["buffer"] = IntJson(mBuffer);
    }
    if (has(kByteLength)) {
        json["byteLength"] = IntJson(mByteLength);
    }
    if (has(kByteOffset)) {
        json["byteOffset"] = IntJson(mByteOffset);
    }
    if (has(kByteStride)) {
        json["byteStride"] = IntJson(mByteStride);
    }
    if (has(kTarget)) {
        json["target"] = IntJson(mTarget);
    }
    return view;
}

} // namespace g2g::GltfComponent
