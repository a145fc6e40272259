/*
 * Reads and writes the integer members of a buffer view's JSON in place, with required members
 * read through at() and the others through a lookup that may find nothing.
 */
#include "g2g/GltfComponent/BufferViewJson.h"

namespace g2g::GltfComponent {

// at() throws the JSON library's error when the key is missing or the value is not an object.
int BufferViewJson::buffer() const { return mView.at("buffer").get<int>(); }

int BufferViewJson::byteLength() const { return mView.at("byteLength").get<int>(); }

std::optional<int> BufferViewJson::byteOffset() const { return optional("byteOffset"); }

std::optional<int> BufferViewJson::byteStride() const { return optional("byteStride"); }

std::optional<int> BufferViewJson::target() const { return optional("target"); }

// Only an absent key or a non-object gives no value; a key present with a null value still raises
// the type error.
std::optional<int> BufferViewJson::optional(const char* key) const {
    if (!mView.is_object()) {
        return std::nullopt;
    }
    const auto found = mView.find(key);
    if (found == mView.end()) {
        return std::nullopt;
    }
    return found->get<int>();
}

BufferViewJson& BufferViewJson::set(const char* key, int value) {
    // Adds the key or overwrites it; a null value becomes an object here, while other non-object
    // values make the library throw.
    mView[key] = IntJson(value);
    return *this;
}

BufferViewJson& BufferViewJson::setBuffer(int buffer) { return set("buffer", buffer); }

BufferViewJson& BufferViewJson::setByteLength(int byteLength) {
    return set("byteLength", byteLength);
}

BufferViewJson& BufferViewJson::setByteOffset(int byteOffset) {
    return set("byteOffset", byteOffset);
}

BufferViewJson& BufferViewJson::setByteStride(int byteStride) {
    return set("byteStride", byteStride);
}

BufferViewJson& BufferViewJson::setTarget(int target) { return set("target", target); }

} // namespace g2g::GltfComponent
