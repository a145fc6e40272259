#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"

namespace Tarn::Studio::IntegrationUI {

const tsl::ordered_map<std::string, std::int32_t>& AssetTypesByExtension() {
    static const tsl::ordered_map<std::string, std::int32_t> types{
            {"glb", kAssetModel},      {"gltf", kAssetModel},      {"obj", kAssetModel},
            {"dxf", kAssetModel},      {"jpg", kAssetTexture},     {"jpeg", kAssetTexture},
            {"png", kAssetTexture},    {"ktx", kAssetIBL},         {"h5", kAssetPointCloud},
            {"pcd", kAssetPointCloud}, {"ply", kAssetPointCloud},  {"sv", kAssetStreetView},
            {"shp", kAssetVectorMap},  {"h5shp", kAssetVectorMap}, {"sqlite", kAssetVectorMap},
            {"mp3", kAssetAudio},      {"mp4", kAssetVideo},       {"atlas", kAssetAtlas},
            {"hf", kAssetHeightField}, {"hfb", kAssetHeightField},
    };
    return types;
}

AssetType FindAssetTypeByExtension(std::string_view extension) {
    std::string key(extension);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const auto& types = AssetTypesByExtension();
    auto it = types.find(key);
    return it == types.end() ? kAssetUnknown : static_cast<AssetType>(it->second);
}

} // namespace Tarn::Studio::IntegrationUI
