#pragma once

#include <string>

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Item;
class ItemAssetable;
class Layer;

/**
 * The common part of copying an AR item that shows an asset: a new item made from the
 * source's asset (whose record must be live and the asset valid and not hidden) in the layer,
 * else the source's own, and made the only selected object; every pending bit set; named after
 * `name`, else the source, else the asset; placed at the source's local transform. Null, with
 * nothing created, when any of that fails or the new item is not of the source's class.
 */
ItemAssetable* CopyAssetItem(Identifiable& source, Layer* layer, const std::string& name);

} // namespace Tarn::Studio::IntegrationUI
