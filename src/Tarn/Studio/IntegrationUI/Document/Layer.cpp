/*
 * Keeps a layer's state tied to its stage and its type tied to its scene node. Enabled, hidden and
 * in-document answers combine the layer's own state with the stage's, and a layer without a stage
 * counts as disabled, hidden and outside the document. A type can be set before the node exists,
 * since initialize applies the stored one later.
 */
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"

#include <algorithm>
#include <cmath>

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"
#include "Tarn/Studio/IntegrationUI/Document/ExpansionRegistry.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

Layer::Layer() { itemType = kItemTypeLayer; }

std::uint32_t PackedLayerColor(const Layer* layer) {
    const filament::math::float3 c = layer->color;
    const auto byte = [](float v) {
        // Clamping keeps a channel from spilling into its neighbour: 0.5 gives 127.5, rounded to
        // 128, and 1.2 gives 306, cut to 255.
        return static_cast<std::uint32_t>(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
    };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | 0xFF000000u;
}

bool Layer::isEnabledInHierarchy() const {
    return isEnabled() && stage != nullptr && stage->isEnabledInHierarchy();
}

bool Layer::isHidden() const {
    return (state & kHidden) != 0 || stage == nullptr || (stage->state & kHidden) != 0;
}

bool Layer::isInDocument() const {
    return Statable::isInDocument() && stage != nullptr && stage->isInDocument();
}

void Layer::initialize() {
    // A second call finds the node and leaves its mask alone.
    if (mNode == nullptr && CreateNode()) {
        ApplyLayerType(this, layerType);
    }
}

Statable* Layer::VisitParent() const { return stage; }

void Layer::update() {
    if ((pending & kPendingRefresh) != 0) {
        pending &= ~kPendingRefresh;
        MarkChanged();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] != nullptr) {
                // Null slots are skipped but still counted, so an item's index stays its position
                // in the vector.
                items[i]->SetIndex(static_cast<std::int32_t>(i));
            }
        }
    }
}

void Layer::ApplyLayerType(Layer* layer, std::int32_t type) {
    layer->layerType = type;
    ItemNode* node = layer->mNode;
    if (node == nullptr || type < 0) {
        return;
    }
    if (type <= kLayerLabeling) {
        const std::uint32_t mask = node->getVisibilityMask();
        // Type 3 turns mask 0x01000005 into 0x08000005: the old layer bit goes, the low 24 bits
        // stay.
        node->setVisibilityMask((mask & 0x00FFFFFFu) | ((std::uint32_t{1} << type) << 24));
        return;
    }
    for (ExpansionBase* expansion : ExpansionRegistry::Instance().Expansions()) {
        if (expansion->isEnabled() && expansion->applyLayerType(layer)) {
            return;
        }
    }
}

} // namespace Tarn::Studio::IntegrationUI
