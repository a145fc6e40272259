#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace g2g::Style {

// What a polygon style describes and a style mediator turns into glTF objects.

/// One byte buffer of a style's output: little-endian positions (float32 x 3), indices (uint32)
/// or colours (uint8 x 4).
struct BufferRecord {
    std::vector<std::uint8_t> data;
    std::int32_t count = 0;      ///< vertices, indices or colours
    std::int32_t byteStride = 0; ///< 12 positions, 4 indices and colours
    std::int32_t target = 0;     ///< 34962 vertex data, 34963 indices
    /// (min, max) per component in component order; six floats for positions, empty otherwise.
    std::vector<float> bounds;
};

/// One accessor over a buffer of the style's list; boundsFirst..boundsEnd are the components of
/// the buffer's bounds written as the accessor's min and max.
struct AccessorRecord {
    std::int32_t buffer = 0;
    std::int32_t byteOffset = 0;
    std::int32_t componentType = 0; ///< 5126 FLOAT, 5125 UNSIGNED_INT, 5121 UNSIGNED_BYTE
    std::int32_t type = 0;          ///< GltfComponent::AccessorType: 0 SCALAR, 2 VEC3, 3 VEC4
    std::int32_t boundsFirst = 0;
    std::int32_t boundsEnd = 0;
    bool normalized = false;
};

/// One mesh primitive: accessor indices into the style's accessor list (color -1 for none), a
/// material of the style's own list and the draw mode.
struct PrimitiveRecord {
    std::int32_t position = 0;
    std::int32_t color = -1;
    std::int32_t indices = 0;
    std::int32_t material = 0;
    std::int32_t mode = 4; ///< TRIANGLES; a primitive of mode 0 would draw its vertices as points
};

/// One material: metallic-roughness factors, double-sided, and whether it is unlit
/// (KHR_materials_unlit).
struct MaterialRecord {
    std::array<float, 4> baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    float metallicFactor = 0.0f;
    float roughnessFactor = 1.0f;
    bool doubleSided = true;
    bool unlit = false;
};

} // namespace g2g::Style
