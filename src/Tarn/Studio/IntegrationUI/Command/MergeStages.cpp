/*
 * Merges two stages by pairing their layers first and editing afterwards. The pairing is complete
 * before the first command runs, so layers created later in the target take no part in it. Paired
 * layers are merged directly; the others get a new target layer and then go through the same merge
 * command. The source stage is detached last, and one batch holds all of it.
 */
#include "Tarn/Studio/IntegrationUI/Command/MergeStages.h"

#include <vector>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandLayerMerge.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandStageGroupableAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/DocumentEditHelpers.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

bool LayersMatch(const Layer& target, const Layer& source) {
    if (target.layerType != source.layerType) return false;
    switch (target.layerType) {
    case kLayerObject:
    case kLayerReference:
    case kLayerSymbol:
    case kLayerRoute:
    case kLayerArrow:
    case kLayerLabeling: return true;
    case kLayerShape: return target.GetName() == source.GetName();
    default: return false; // General, expansion and invalid types never merge
    }
}

} // namespace

void MergeStages(Stage* target, Stage* source) {
    // A stage merged into itself would have its own layers paired and then be removed from its
    // group.
    if (target == nullptr || source == nullptr || target == source) return;
    Project* project = source->GetOwner();

    // The target layer of each source layer, in source order (null: no match).
    const std::vector<Layer*> sourceLayers = source->layers;
    std::vector<Layer*> matches(sourceLayers.size(), nullptr);
    for (Layer* targetLayer : target->layers) {
        if (targetLayer == nullptr) continue;
        for (std::size_t i = 0; i < sourceLayers.size(); ++i) {
            if (matches[i] == nullptr && sourceLayers[i] != nullptr &&
                LayersMatch(*targetLayer, *sourceLayers[i])) {
                // A target layer takes at most one source layer. With one Object layer in the
                // target and two in the source, the first is merged into it and the second gets a
                // layer of its own.
                matches[i] = targetLayer;
                break;
            }
        }
    }

    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch(Localize("Stage -> Merge"), kIconStageMerge);
    for (std::size_t i = 0; i < sourceLayers.size(); ++i) {
        if (matches[i] != nullptr) {
            QueueEdit<CommandLayerMerge>(true, project, matches[i], sourceLayers[i]);
        }
    }
    for (std::size_t i = 0; i < sourceLayers.size(); ++i) {
        Layer* from = sourceLayers[i];
        if (from == nullptr || matches[i] != nullptr) continue;
        // Source layers keep their places during the merge: i is the layer's position.
        Layer* created = CreateLayer(target, from->GetName(), i, true);
        if (created == nullptr) continue;
        created->color = from->color;
        created->layerType = from->layerType;
        // Only the immutable bit comes from the source; the other bits stay as CreateLayer left
        // them.
        created->state =
                (created->state & ~Statable::kImmutable) | (from->state & Statable::kImmutable);
        QueueEdit<CommandLayerMerge>(true, project, created, from);
    }
    if (source->stageGroup != nullptr) {
        QueueEdit<CommandStageGroupableAddOrRemove<1>>(true, source, source->stageGroup);
    }
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
