#pragma once

#include <cstddef>

#include <math/vec3.h>

#include "Tarn/Core/Box.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Item;
class Layer;
class Project;
struct AssetDrop;

/**
 * Turns an asset into the item that shows it, in the layer: a texture into an image item, a
 * model into a model item, an asset type registered in the ItemKindTable (point clouds, street
 * views, vector maps) into the item of its kind
 * (named after the asset, added by an "Item - Add" command that runs at once, its scene content
 * built before the call returns). Other asset types are offered to the enabled expansions in
 * registration order. Null, and no command, when the layer refuses the kind or nobody makes
 * an item.
 */
Item* CreateItemFromAsset(Asset* asset, Layer* layer);
/// CreateItemFromAsset, then the new item becomes the only selected object.
Item* CreateItemFromAssetAndSelect(Asset* asset, Layer* layer);

/**
 * One item for every selected asset of the project that has a target layer in the current
 * stage (`Stage::FindLayerForAssetType`, looked up once per asset type), inside one command
 * batch; the new items become the selection. Nothing (no batch) when the selection holds no
 * asset.
 */
void CreateItemsFromSelectedAssets(Project* project);
/**
 * One item in the layer for every selected asset whose type the layer accepts, inside one
 * command batch (opened and closed even when nothing is made); the new items become the
 * selection. Nothing (no batch) when the selection holds no asset.
 */
void ExportSelectedAssetsToLayer(Project* project, Layer* layer);
/// The number of distinct types among the selected assets that have a target layer in the
/// current stage; 0 when the selection holds no asset.
std::size_t CountSelectedAssetKinds(Project* project);
/// Some selected asset has a target layer in the current stage.
bool CanCreateItemsFromSelectedAssets(Project* project);

/**
 * The step of an asset released over the main view: an item in the drop's layer, made the only
 * selected object and, when its kind is placed by drops (images, models, ...), moved to the
 * drop point at height 0. A model lands with what it shows at the pointer: its box centred
 * over the drop point, however far its geometry lies from its own origin (DropOffsetOfModel).
 * Nothing without asset or layer.
 */
Item* CreateItemAtDrop(const AssetDrop& drop, Asset* asset);

/**
 * How far a dropped model's item is set off the drop point so that its box (in the item's own
 * frame) lies centred over the point: the box centre across, and up or down only for a box
 * that lies wholly above or below its origin's level (which then sits on the drop plane). Zero
 * for an empty box (nothing shown).
 */
filament::math::double3 DropOffsetOfModel(const Box& box);

} // namespace Tarn::Studio::IntegrationUI
