#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Item;
class Layer;

// Items made from assets: the asset browser's Export entries and its drops onto the views.
// Each item is added with "Item - Add" and run at once; several items are one history entry.
// Main thread only.

/// The item kind (`ItemType`) that shows an asset of the type: textures as images, models,
/// point clouds, street views and vector maps as their own kinds; -1 for the others.
std::int32_t ItemKindForAssetType(std::int32_t assetType);

/**
 * A new item showing the asset in the layer, named after the asset: the built-in kind for
 * the asset's type when the layer takes it, else the first enabled expansion that makes one.
 * Null, with nothing recorded, when no item fits.
 */
Item* CreateItemFromAsset(Asset* asset, Layer* layer);

/// One item per selected asset in the current layer, in one batch; the new items become the
/// selection. The number of items made.
std::size_t CreateItemsFromSelectedAssets();

/// Items for the selected assets whose type the layer accepts, in one batch; the new items
/// become the selection. The number of items made.
std::size_t ExportSelectedAssetsToLayer(Layer* layer);

/// The number of distinct asset types among the selected assets of the current project.
std::size_t CountSelectedAssetKinds();

} // namespace Tarn::Studio::IntegrationUI
