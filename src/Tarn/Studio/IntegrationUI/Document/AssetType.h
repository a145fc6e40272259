#pragma once

#include <cstdint>
#include <string_view>

namespace Tarn::Studio::IntegrationUI {

/// Asset kinds, chosen by file extension. The value is stored in project files as "assetType".
enum AssetType : std::int32_t {
    kAssetUnknown = 0,
    kAssetTexture = 1,
    kAssetIBL = 2,
    kAssetModel = 3,
    kAssetPointCloud = 4,
    kAssetStreetView = 5,
    kAssetVectorMap = 6,
    kAssetAudio = 7,
    kAssetVideo = 8,
    kAssetAtlas = 9,
    kAssetHeightField = 10,
};

/// The asset type registered for a file extension (without its dot; ASCII letters are
/// lower-cased first), or kAssetUnknown when no type is registered for it.
AssetType FindAssetTypeByExtension(std::string_view extension);

} // namespace Tarn::Studio::IntegrationUI
