#pragma once

#include <optional>

#include "g2g/GltfComponent/Base.h"

namespace g2g::GltfComponent {

/**
 * Typed access to one buffer view's JSON object (the json() of a BufferView, or an element that
 * GltfModifier::getBufferView returned); holds a reference and must not outlive the object.
 * Reads take JSON integers and unsigned values as they are, booleans as 0 or 1 and reals
 * truncated; any other JSON type raises the JSON library's type error.
 */
class BufferViewJson {
public:
    explicit BufferViewJson(Json& view) : mView(view) {}

    int buffer() const;
    int byteLength() const;
    /// Absent keys read as no value instead of failing.
    std::optional<int> byteOffset() const;
    std::optional<int> byteStride() const;
    std::optional<int> target() const;

    BufferViewJson& setBuffer(int buffer);
    BufferViewJson& setByteLength(int byteLength);
    BufferViewJson& setByteOffset(int byteOffset);
    BufferViewJson& setByteStride(int byteStride);
    BufferViewJson& setTarget(int target);

private:
    std::optional<int> optional(const char* key) const;
    BufferViewJson& set(const char* key, int value);

    Json& mView;
};

} // namespace g2g::GltfComponent
