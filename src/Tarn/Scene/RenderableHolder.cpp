/*
 * Manages the lifetime of the engine objects behind one renderable. Destruction and move
 * assignment both go through release() with the ownership mask, while reset() only drops handles,
 * which is how a move leaves its source with nothing to destroy. A holder without an engine
 * releases nothing.
 */
#include "Tarn/Scene/RenderableHolder.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/MaterialInstanceDuplicator.h"
#include "Tarn/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

namespace Tarn {

RenderableHolder::RenderableHolder(Context& context) : engine(context.getEngine()) {}

// The old handles must go first, while engine and ownership still describe them. The move
// constructor arrives here with a null engine and so skips that step. The source keeps its engine
// and ownership bits, but its handles are null, so its own destructor cannot destroy what was
// handed over.
RenderableHolder& RenderableHolder::operator=(RenderableHolder&& other) noexcept {
    // Without this test a self-move would destroy the handles and then keep them.
    if (this == &other) return *this;
    if (engine) release(ownership);
    engine = other.engine;
    entity = other.entity;
    secondEntity = other.secondEntity;
    vertexBuffer = other.vertexBuffer;
    indexBuffer = other.indexBuffer;
    skinningBuffer = other.skinningBuffer;
    material = other.material;
    materialInstance = other.materialInstance;
    texture = other.texture;
    for (int i = 0; i < 6; ++i) box[i] = other.box[i];
    ownership = other.ownership;
    vertexCapacity = other.vertexCapacity;
    indexCapacity = other.indexCapacity;
    other.reset();
    return *this;
}

RenderableHolder::~RenderableHolder() {
    if (engine) release(ownership);
}

// The order follows use: the renderables go before the buffers and material instance they draw
// with, and the material instance before its material, since Filament expects a material to
// outlive its instances.
void RenderableHolder::release(std::uint32_t mask) {
    if (!engine) return;
    if (mask & OWN_ENTITIES) {
        utils::EntityManager& em = utils::EntityManager::get();
        if (!entity.isNull()) {
            // The engine drops the components attached to the entity; the entity manager then
            // frees the id itself.
            engine->destroy(entity);
            em.destroy(entity);
        }
        // Both handles may name the same entity, which must be destroyed only once.
        if (!secondEntity.isNull() && secondEntity != entity) {
            engine->destroy(secondEntity);
            em.destroy(secondEntity);
        }
        entity = secondEntity = {};
    }
    if (mask & OWN_VERTEX_BUFFERS) {
        engine->destroy(vertexBuffer);
        vertexBuffer = nullptr;
        // Capacity falls to 0 with the buffer, so a size check against it cannot take the missing
        // buffer for one that is large enough.
        vertexCapacity = 0;
    }
    if (mask & OWN_INDEX_BUFFERS) {
        engine->destroy(indexBuffer);
        indexBuffer = nullptr;
        indexCapacity = 0;
    }
    if (mask & OWN_TEXTURES) {
        engine->destroy(texture);
        texture = nullptr;
    }
    if (mask & OWN_MATERIAL_INSTANCES) {
        // Done while the pointer still names a live instance.
        MaterialInstanceDuplicator::forget(materialInstance);
        engine->destroy(materialInstance);
        materialInstance = nullptr;
    }
    if (mask & OWN_MATERIALS) {
        engine->destroy(material);
        material = nullptr;
    }
    if (mask & OWN_SKINNING_BUFFERS) {
        // This is a plain C++ object, so it is deleted directly rather than through the engine.
        delete skinningBuffer;
        skinningBuffer = nullptr;
    }
}

void RenderableHolder::reset() noexcept {
    entity = secondEntity = {};
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    skinningBuffer = nullptr;
    material = nullptr;
    materialInstance = nullptr;
    texture = nullptr;
    vertexCapacity = indexCapacity = 0;
}

} // namespace Tarn
