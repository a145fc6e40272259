/*
 * Moves, destroys and clears the engine objects of one renderable. Assignment and destruction pass
 * the ownership mask to release, so borrowed parts are left alive, while forget empties a holder
 * whose parts now belong to another. The engine must outlive a holder that still owns parts.
 */
#include "Tarn/RenderableHolder.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <utility>

namespace Tarn {

RenderableHolder& RenderableHolder::operator=(RenderableHolder&& other) noexcept {
    // Without this check, self-assignment would destroy the very parts it is about to keep.
    if (this == &other) return *this;
    // Must run before the pointers are overwritten; a mask of 0x3FE, for example, spares the
    // borrowed entity.
    if (engine) release(ownership);
    engine = other.engine;
    entity = other.entity;
    renderableEntity = other.renderableEntity;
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
    // Leaves the source's destructor nothing to destroy a second time.
    other.forget();
    return *this;
}

RenderableHolder::~RenderableHolder() {
    if (engine) release(ownership);
}

void RenderableHolder::release(std::uint32_t mask) {
    if (!engine) return;
    if ((mask & kEntities) && renderableEntity) {
        // Components go first and the entity id last, since they are looked up by that id.
        engine->getRenderableManager().destroy(renderableEntity);
        engine->destroy(renderableEntity);
        utils::EntityManager::get().destroy(renderableEntity);
        renderableEntity = {};
        entity = {};
    }
    if ((mask & kVertexBuffer) && vertexBuffer) {
        engine->destroy(vertexBuffer);
        vertexBuffer = nullptr;
        // Capacity falls with the buffer, so a null buffer never claims room.
        vertexCapacity = 0;
    }
    if ((mask & kIndexBuffer) && indexBuffer) {
        engine->destroy(indexBuffer);
        indexBuffer = nullptr;
        indexCapacity = 0;
    }
    // Instances go before their material, which Filament requires.
    if ((mask & kMaterialInstance) && materialInstance) {
        engine->destroy(materialInstance);
        materialInstance = nullptr;
    }
    if ((mask & kMaterial) && material) {
        engine->destroy(material);
        material = nullptr;
    }
    if ((mask & kTexture) && texture) {
        engine->destroy(texture);
        texture = nullptr;
    }
}

void RenderableHolder::forget() noexcept {
    filament::Engine* keep = engine;
    entity = renderableEntity = {};
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    skinningBuffer = nullptr;
    material = nullptr;
    materialInstance = nullptr;
    texture = nullptr;
    for (double& v : box) v = 0.0;
    // The full mask is harmless here because every part is already null.
    ownership = kOwnAll;
    vertexCapacity = indexCapacity = 0;
    engine = keep;
}

} // namespace Tarn
