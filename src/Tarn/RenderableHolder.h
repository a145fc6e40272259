#pragma once

#include <utils/Entity.h>

#include <cstdint>

namespace filament {
class Engine;
class IndexBuffer;
class Material;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace Tarn {

/**
 * The parts of one renderable and what of them the holder owns. The canvas, the grid, the
 * figures and the gizmo keep their buffers here and rebuild them only when the data outgrow
 * them.
 *
 * Ownership and release masks: 1 entities, 2 vertex buffer, 4 index buffer, 0x10 material,
 * 0x20 material instance, 0x40 texture, 0x100 skinning buffer. A new holder owns everything it
 * will hold (0x3FF); a holder that draws on someone else's entity clears bit 1.
 */
struct RenderableHolder {
    static constexpr std::uint32_t kEntities = 0x1;
    static constexpr std::uint32_t kVertexBuffer = 0x2;
    static constexpr std::uint32_t kIndexBuffer = 0x4;
    static constexpr std::uint32_t kMaterial = 0x10;
    static constexpr std::uint32_t kMaterialInstance = 0x20;
    static constexpr std::uint32_t kTexture = 0x40;
    static constexpr std::uint32_t kSkinningBuffer = 0x100;
    static constexpr std::uint32_t kOwnAll = 0x3FF;

    filament::Engine* engine = nullptr;
    utils::Entity entity;
    utils::Entity renderableEntity;
    filament::VertexBuffer* vertexBuffer = nullptr;
    filament::IndexBuffer* indexBuffer = nullptr;
    void* skinningBuffer = nullptr; // Filament 1.9 has no skinning buffer object; always null
    filament::Material* material = nullptr;
    filament::MaterialInstance* materialInstance = nullptr;
    filament::Texture* texture = nullptr;
    double box[6] = {};             // centre, half extent
    std::uint32_t ownership = kOwnAll;
    std::uint32_t vertexCapacity = 0; // vertices the vertex buffer was built for
    std::uint32_t indexCapacity = 0;  // indices the index buffer was built for

    explicit RenderableHolder(filament::Engine* engine = nullptr) : engine(engine) {}
    RenderableHolder(const RenderableHolder&) = delete;
    RenderableHolder& operator=(const RenderableHolder&) = delete;
    RenderableHolder(RenderableHolder&& other) noexcept { *this = static_cast<RenderableHolder&&>(other); }
    RenderableHolder& operator=(RenderableHolder&& other) noexcept;
    ~RenderableHolder();

    /// Destroys the parts selected by the mask (whether owned or not) and clears them.
    void release(std::uint32_t mask);
    /// Forgets every part without destroying it, keeping only the engine.
    void forget() noexcept;
};

} // namespace Tarn
