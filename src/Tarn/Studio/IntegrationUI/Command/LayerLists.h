#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Item;
class Layer;
class Stage;

// Layer lists and current-layer navigation. A layer fits when the editor's mode kind (the kind
// the active tool mode creates, -1 for none) is -1 or accepted by the layer, and the layer
// accepts the given item's kind (any layer when no item is given). "Position" is a layer's
// position index, as last renumbered by its stage. The current layer is the project's. Lists
// come from the project's sixteen rotating scratch lists: use them at once, never keep them.
// Main thread only.

/// The stage's fitting layers, in stage order.
std::vector<Layer*>& CollectLayersAcceptingItem(Stage* stage, const Item* item);
/// The stage's layers that fit the mode kind and accept the kind, in stage order.
std::vector<Layer*>& CollectLayersAcceptingKind(Stage* stage, std::int32_t kind);
/// The same into the caller's array, which has room for every layer of the stage.
void CollectLayersAcceptingItemInto(Stage* stage, const Item* item, Layer** out,
                                    std::size_t& count);
void CollectLayersAcceptingKindInto(Stage* stage, std::int32_t kind, Layer** out,
                                    std::size_t& count);

/**
 * The current layer when it exists and no item is given or it accepts the item; otherwise the
 * fitting layer nearest in position to the current layer (to 0 without one), the earlier on a
 * tie; null when none fits.
 */
Layer* FindNearestAcceptingLayer(Stage* stage, const Item* item);
/// FindNearestAcceptingLayer with a kind in place of the item's kind.
Layer* FindNearestLayerAcceptingKind(Stage* stage, std::int32_t kind);
/// FindNearestAcceptingLayer, whose result (when not null) becomes the current layer; with
/// `clearSelection` the selection is emptied first.
Layer* ChooseNearestAcceptingLayer(Stage* stage, const Item* item, bool clearSelection);
/**
 * The first fitting layer after the current one's position (from the first without a current
 * layer); with wrap then from the first layer up to the current one, and last the current layer
 * itself when it fits. Null when none.
 */
Layer* FindNextAcceptingLayer(Stage* stage, const Item* item, bool wrap);
/// The same backwards (from the last layer without a current layer).
Layer* FindPreviousAcceptingLayer(Stage* stage, const Item* item, bool wrap);
/// FindNext/FindPreviousAcceptingLayer with wrap, whose result (when not null) becomes the
/// current layer; with `clearSelection` the selection is emptied first.
Layer* SelectNextLayer(Stage* stage, const Item* item, bool clearSelection);
Layer* SelectPreviousLayer(Stage* stage, const Item* item, bool clearSelection);
/// The next and previous fitting layer of the current project's current stage ("," and ".").
Layer* SelectNextLayerInCurrentStage();
Layer* SelectPreviousLayerInCurrentStage();

} // namespace Tarn::Studio::IntegrationUI
