#pragma once

#include <cstdint>

namespace Tarn {

/// What an engine object bundle (ModelAsset, RenderableHolder) owns and destroys.
enum Ownership : std::uint32_t {
    OWN_ENTITIES = 0x1,
    OWN_VERTEX_BUFFERS = 0x2,
    OWN_INDEX_BUFFERS = 0x4,
    OWN_BUFFER_OBJECTS = 0x8,
    OWN_MATERIALS = 0x10,
    OWN_MATERIAL_INSTANCES = 0x20,
    OWN_TEXTURES = 0x40,
    OWN_ANIMATOR = 0x80,
    OWN_SKINNING_BUFFERS = 0x100,
    OWN_DESCRIPTORS = 0x200,
    OWN_ALL = 0x3FF,
};

} // namespace Tarn
