/*
 * Wraps one entity's entry in Filament's renderable manager so that callers need not test for a
 * missing renderable. The constructor looks the handle up once and every method reuses it, so a
 * renderable given to the entity later is not seen by an existing wrapper.
 */
#include "Tarn/Scene/RenderableInstance.h"

#include "Tarn/Scene/Context.h"

#include <filament/Box.h>
#include <filament/RenderableManager.h>

namespace Tarn {

RenderableInstance::RenderableInstance(Context& context, utils::Entity entity)
    : manager(context.getRenderableManager()) {
    // Assigned in the body because instance is declared before manager: in the initializer list it
    // would be set first, from a manager not yet stored.
    instance = manager->getInstance(entity);
}

Box RenderableInstance::getBounds() const {
    if (!instance) return {};
    const filament::Box& box = manager->getAxisAlignedBoundingBox(instance);
    return {filament::math::double3(box.center), filament::math::double3(box.halfExtent)};
}

filament::MaterialInstance* RenderableInstance::getMaterialInstanceAt(std::size_t index) const {
    // The handle is tested first, so the manager is never asked about a null one. With two
    // primitives, index 2 already answers null.
    if (!instance || index >= manager->getPrimitiveCount(instance)) return nullptr;
    return manager->getMaterialInstanceAt(instance, index);
}

std::size_t RenderableInstance::getPrimitiveCount() const {
    return instance ? manager->getPrimitiveCount(instance) : 0;
}

bool RenderableInstance::isShadowCaster() const {
    return instance && manager->isShadowCaster(instance);
}

bool RenderableInstance::isShadowReceiver() const {
    return instance && manager->isShadowReceiver(instance);
}

void RenderableInstance::setCastShadows(bool enable) const {
    if (instance) manager->setCastShadows(instance, enable);
}

void RenderableInstance::setReceiveShadows(bool enable) const {
    if (instance) manager->setReceiveShadows(instance, enable);
}

void RenderableInstance::setPriority(std::uint8_t priority) const {
    if (instance) manager->setPriority(instance, priority);
}

// Only the selected bits change: select 0x03 with values 0x01 turns a mask of 0x06 into 0x05.
void RenderableInstance::setLayerMask(std::uint8_t select, std::uint8_t values) const {
    if (instance) manager->setLayerMask(instance, select, values);
}

} // namespace Tarn
