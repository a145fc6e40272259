#pragma once

#include <cstdint>
#include <vector>

#include "g2g/GltfComponent/Base.h"

namespace g2g {

/**
 * What one conversion produces: the glTF JSON (null at construction) and the one binary buffer,
 * the future BIN chunk. Edited only through GltfModifier, which keeps the buffer's length a
 * multiple of 4 and "buffers"[0]."byteLength" equal to it; written by WriteGlb.
 */
struct GltfDocument {
    std::vector<std::uint8_t> buffer;
    Json gltf;
};

} // namespace g2g
