/*
 * Builds the JSON of a glTF buffer view from the fields that were set. Setters record value and
 * presence together, validate demands the two required fields, and build writes a key for each
 * field whose bit is present.
 */
#include "g2g/GltfComponent/BufferView.h"

namespace g2g::GltfComponent {

namespace {
// One distinct bit per field; a shared bit would make setting one field also write the other's
// default.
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
    return store(*this, mBuffer, buffer, kBuffer);
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteLength(int byteLength) {
    return store(*this, mByteLength, byteLength, kByteLength);
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteOffset(int byteOffset) {
    return store(*this, mByteOffset, byteOffset, kByteOffset);
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setByteStride(int byteStride) {
    return store(*this, mByteStride, byteStride, kByteStride);
}

BufferView::BufferViewBuilder& BufferView::BufferViewBuilder::setTarget(int target) {
    return store(*this, mTarget, target, kTarget);
}

// Only presence is tested here, so a buffer index of 0 that was set explicitly passes, while an
// untouched one fails although it holds the same 0.
bool BufferView::BufferViewBuilder::validate(bool writeMessages) {
    beginValidation(writeMessages);
    if (!has(kBuffer) || !has(kByteLength)) {
        addError("Some Required Elements not filled");
    }
    return valid();
}

// Throws before changing the view when the check fails. With check off, a missing required field
// is left out of the JSON, not written as 0.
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
    // Presence decides, not the value: setByteOffset(0) writes "byteOffset": 0, while no call
    // writes no key.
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
