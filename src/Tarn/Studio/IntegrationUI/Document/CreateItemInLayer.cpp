/*
 * Creates an item in a layer's project and adds it to the layer through an undoable command. The
 * layer's acceptance and the project are checked before anything is created, so a refusal leaves
 * no stray object. A second helper picks the layer that receives a copy.
 */
#include "Tarn/Studio/IntegrationUI/Document/CreateItemInLayer.h"

#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

Item* CreateItemInLayer(Layer* layer, std::type_index type, std::int32_t itemType,
                        const std::string& name, bool executeNow) {
    if (layer == nullptr || !Layer::AcceptsItemKind(layer, itemType)) return nullptr;
    Project* project = layer->GetOwner();
    if (project == nullptr) return nullptr;
    Statable* object = Project::CreateItem(project, type, name, -1, UUID{});
    Identifiable* identifiable = object != nullptr ? object->asIdentifiable() : nullptr;
    Item* item = identifiable != nullptr ? identifiable->asItem() : nullptr;
    if (item == nullptr) return nullptr;
    // Applied goes with the redo call below, while Redo leaves the running to the flush. The index
    // -1 appends the item.
    auto* command = CommandManager::Get().Push<CommandItemAddOrRemove<0>>(
            executeNow ? CommandAction::Applied : CommandAction::Redo, project, layer, item, -1);
    if (command == nullptr) {
        // No room for the command: add the item all the same, so nothing is left half made.
        CommandItemAddOrRemove<0>(project, layer, item, -1).redo();
    } else if (executeNow) {
        command->redo();
    }
    return item;
}

Layer* CloneTargetLayer(Identifiable& source, Layer* layer) {
    if (layer != nullptr) return layer;
    Item* item = source.asItem();
    // A source that is not an item has no layer of its own to fall back on.
    return item != nullptr ? item->GetParent() : nullptr;
}

} // namespace Tarn::Studio::IntegrationUI
