#pragma once

#include "Tarn/Scene/SceneGraphVisitor.h"

#include <utils/EntityInstance.h>

#include <cstdint>
#include <vector>

namespace filament {
class RenderableManager;
} // namespace filament

namespace Tarn {

class Node;

/// The renderable instance handle of Filament's renderable manager.
using RenderableHandle = utils::EntityInstance<filament::RenderableManager>;

/**
 * A set of Filament renderable instances with their manager, as gathered from a subtree; its
 * setters apply to every instance (null instances, from entities without a renderable, are
 * skipped).
 */
struct ModelInstance {
    std::vector<RenderableHandle> instances;
    filament::RenderableManager* manager = nullptr;

    void setCastShadows(bool enable) const;
    void setReceiveShadows(bool enable) const;
    /// Priority 0 (first) to 7 (last).
    void setPriority(std::uint8_t priority) const;
    /// new mask = (select & values) | (~select & old), 8 bits.
    void setLayerMask(std::uint8_t select, std::uint8_t values) const;
};

/**
 * Gathers the renderable instances of a node's content, and with `recursive` of its whole
 * subtree (active or not), so that an owner can switch shadows or layers on all of them.
 */
struct RenderableInstanceCollector : public SceneGraphVisitor {
    RenderableInstanceCollector(filament::RenderableManager& manager, bool nodeOnly);

    bool visit(Node& node) override;

    /// Runs a collector from the node and hands over what it gathered.
    static ModelInstance collect(Node& node, bool recursive);

    std::uint8_t nodeOnly;
    filament::RenderableManager* manager;
    std::vector<RenderableHandle> instances;
};

} // namespace Tarn
