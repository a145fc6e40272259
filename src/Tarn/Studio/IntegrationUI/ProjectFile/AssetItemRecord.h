#pragma once

// The members every item that shows an asset writes and reads in the project file: the asset
// reference under "asset" and the scene node's local transform under "transform". The models'
// and images' records (AssetItemJson.cpp) and the survey items' records use them.

#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

class ItemAssetable;
class Provider;

namespace Json {
class RecordWriter;
}

/// Writes "asset": the reference text of the shown asset, or the empty reference without one.
void WriteAsset(const ItemAssetable& item, Json::RecordWriter& out);
/// Writes "transform": the item node's local transform (identity without node).
void WriteTransform(ItemAssetable& item, Json::RecordWriter& out);
/// Points the reference at the asset the member names; the same asset changes nothing (no
/// reload), anything else forces the next update to look again. No member, no change.
void ReadAsset(ItemAssetable& item, const nlohmann::json& value, Provider* provider);
/// Sets the item's transform from "transform" when present.
void ReadTransform(ItemAssetable& item, const nlohmann::json& value, Provider* provider,
                   void* options);

} // namespace Tarn::Studio::IntegrationUI
