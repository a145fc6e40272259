#pragma once

#include <cstdint>
#include <functional>

#include <math/mat4.h>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class ItemAssetable;

/**
 * The rows the inspectors of asset items share. Main thread, inside the editor frame.
 */

/**
 * The asset row: a combo (and drop target) over the project's assets of the one kind the item
 * can show, with a none row "-". Picking another asset is one "Item - Asset" history entry that
 * points the item at it (none detaches it) and makes the item reload at its next update;
 * picking the current one does nothing. An item that cannot show its asset gets the warning
 * "Unable to load asset" below.
 */
void RenderAssetRow(ItemAssetable* item, std::int32_t assetKind);

/**
 * The full-width "Paste Transform" button. A press opens the paste-transform box bound to the
 * target (a later opening rebinds it); when the box is confirmed and the target is still alive,
 * apply gets the pasted matrix.
 */
void PasteTransformButton(Identifiable* target,
                          std::function<void(const filament::math::mat4&)> apply);

/// `PasteTransformButton` of an item: the confirmed matrix becomes its transform through one
/// "Item - Transform" command.
void PasteItemTransformButton(ItemAssetable* item);

} // namespace Tarn::Studio::IntegrationUI
