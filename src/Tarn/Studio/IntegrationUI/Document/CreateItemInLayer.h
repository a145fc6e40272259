#pragma once

#include <cstdint>
#include <string>
#include <typeindex>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;

/**
 * Creates an item of the kind in the layer's project and adds it to the layer with an
 * "Item - Add" command. With `executeNow` the command runs at once and is queued for the
 * history only; otherwise the next flush runs it. Null, and no command, when the layer refuses
 * the item type, has no project, or the kind cannot be created.
 */
Item* CreateItemInLayer(Layer* layer, std::type_index type, std::int32_t itemType,
                        const std::string& name, bool executeNow);

/// Where a copy of the source goes: the layer given, else the source's own layer (null when
/// neither exists).
Layer* CloneTargetLayer(Identifiable& source, Layer* layer);

} // namespace Tarn::Studio::IntegrationUI
