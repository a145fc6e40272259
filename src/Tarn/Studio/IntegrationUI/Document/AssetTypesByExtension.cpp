/*
 * Maps file extensions to asset types through one constant table. AssetFileExtension and
 * FindAssetTypeByExtension lower-case their input the same way, so both produce keys that match
 * the table's lower-case entries.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"

namespace Tarn::Studio::IntegrationUI {

const tsl::ordered_map<std::string, std::int32_t>& AssetTypesByExtension() {
    static const tsl::ordered_map<std::string, std::int32_t> types{
            {"glb", kAssetModel},      {"gltf", kAssetModel},      {"obj", kAssetModel},
            {"dxf", kAssetModel},      {"dae", kAssetModel},       {"fbx", kAssetModel},
            {"3ds", kAssetModel},      {"jpg", kAssetTexture},     {"jpeg", kAssetTexture},
            {"png", kAssetTexture},    {"ktx", kAssetIBL},         {"h5", kAssetPointCloud},
            {"pcd", kAssetPointCloud}, {"ply", kAssetPointCloud},  {"sv", kAssetStreetView},
            {"shp", kAssetVectorMap},  {"h5shp", kAssetVectorMap}, {"sqlite", kAssetVectorMap},
            {"mp3", kAssetAudio},      {"mp4", kAssetVideo},       {"atlas", kAssetAtlas},
            {"hf", kAssetHeightField}, {"hfb", kAssetHeightField},
    };
    return types;
}

namespace {

// Changes ASCII letters only, independent of the locale; the bytes of other UTF-8 characters pass
// through untouched.
std::string LowerCased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

// "Tower.GLB" gives "glb". A name without an extension, a name ending in a dot and a dot file such
// as ".hf" give an empty string.
std::string AssetFileExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return LowerCased(std::move(extension));
}

// The extension must come without its dot: "PNG" finds the texture type, ".png" finds nothing.
AssetType FindAssetTypeByExtension(std::string_view extension) {
    const std::string key = LowerCased(std::string(extension));
    const auto& types = AssetTypesByExtension();
    auto it = types.find(key);
    return it == types.end() ? kAssetUnknown : static_cast<AssetType>(it->second);
}

} // namespace Tarn::Studio::IntegrationUI
