#pragma once

#include "Tarn/Core/Ownership.h"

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

class Context;
class SkinningBuffer;

/**
 * The handles of one renderable and what of them the holder owns (Ownership bits; a holder has
 * no buffer objects, animator or descriptors). The canvas, the grid, the figures and the gizmo
 * keep their buffers here and rebuild them only when the data outgrow them.
 *
 * A new holder owns everything it will hold (OWN_ALL); a holder that draws on someone else's
 * entity clears OWN_ENTITIES.
 */
struct RenderableHolder {
    filament::Engine* engine = nullptr;
    utils::Entity entity;
    utils::Entity secondEntity; // the renderable of holders whose first entity is a node's
    filament::VertexBuffer* vertexBuffer = nullptr;
    filament::IndexBuffer* indexBuffer = nullptr;
    SkinningBuffer* skinningBuffer = nullptr;
    filament::Material* material = nullptr;
    filament::MaterialInstance* materialInstance = nullptr;
    filament::Texture* texture = nullptr;
    double box[6] = {}; // centre, half extent
    std::uint32_t ownership = OWN_ALL;
    std::uint32_t vertexCapacity = 0; // vertices the vertex buffer was built for
    std::uint32_t indexCapacity = 0;  // indices the index buffer was built for

    explicit RenderableHolder(filament::Engine* engine = nullptr) : engine(engine) {}
    explicit RenderableHolder(Context& context);
    RenderableHolder(const RenderableHolder&) = delete;
    RenderableHolder& operator=(const RenderableHolder&) = delete;
    RenderableHolder(RenderableHolder&& other) noexcept {
        *this = static_cast<RenderableHolder&&>(other);
    }
    /// Releases what this holder owns, then takes the other's handles (the other is reset).
    RenderableHolder& operator=(RenderableHolder&& other) noexcept;
    /// release(ownership).
    ~RenderableHolder();

    /// Destroys the parts the mask selects (whether owned or not) and clears their handles;
    /// entities: the first, and the second when it differs.
    void release(std::uint32_t mask);
    /// Forgets every handle without destroying anything; the engine, the box and the ownership
    /// stay.
    void reset() noexcept;
};

} // namespace Tarn
