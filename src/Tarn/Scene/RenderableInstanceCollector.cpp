/*
 * Gathers renderable handles by walking nodes, then applies one setting to the whole set.
 * collect() sends a visitor through the node, visit() appends the handles of each node it reaches,
 * and the finished list moves into a ModelInstance. That result is a snapshot: content added to
 * the nodes afterwards is not in it.
 */
#include "Tarn/Scene/RenderableInstanceCollector.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"

#include <filament/RenderableManager.h>

namespace Tarn {

void ModelInstance::setCastShadows(bool enable) const {
    for (const RenderableHandle instance : instances) {
        if (instance) manager->setCastShadows(instance, enable);
    }
}

void ModelInstance::setReceiveShadows(bool enable) const {
    for (const RenderableHandle instance : instances) {
        if (instance) manager->setReceiveShadows(instance, enable);
    }
}

void ModelInstance::setPriority(std::uint8_t priority) const {
    for (const RenderableHandle instance : instances) {
        if (instance) manager->setPriority(instance, priority);
    }
}

void ModelInstance::setLayerMask(std::uint8_t select, std::uint8_t values) const {
    for (const RenderableHandle instance : instances) {
        if (instance) manager->setLayerMask(instance, select, values);
    }
}

RenderableInstanceCollector::RenderableInstanceCollector(filament::RenderableManager& manager,
                                                         bool nodeOnly)
    : SceneGraphVisitor(2, 0xFFFFFFFFu, 0), nodeOnly(nodeOnly ? 1 : 0), manager(&manager) {}

// Entities without a renderable add a null handle, so the list keeps one entry per content entity,
// in content order; the setters test for null for this reason.
bool RenderableInstanceCollector::visit(Node& node) {
    const utils::Entity* content = node.getContent();
    const std::size_t count = node.getContentCount();
    instances.reserve(instances.size() + count);
    for (std::size_t i = 0; i < count; ++i) instances.push_back(manager->getInstance(content[i]));
    // The result tells the traversal whether to go on to the children: false for a node-only
    // collector, which therefore stops after the starting node.
    return nodeOnly == 0;
}

ModelInstance RenderableInstanceCollector::collect(Node& node, bool recursive) {
    filament::RenderableManager& manager = *node.getContext().getRenderableManager();
    // The flag is inverted here: recursive = false becomes nodeOnly = 1.
    RenderableInstanceCollector collector(manager, !recursive);
    node.accept(collector);
    // The collector ends with this call, so its list is moved out rather than copied. The manager
    // is only pointed to and stays the context's, so the result must not be used after it is gone.
    return {std::move(collector.instances), &manager};
}

} // namespace Tarn
