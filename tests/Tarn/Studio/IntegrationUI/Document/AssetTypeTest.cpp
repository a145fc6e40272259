/*
 * Checks the table that maps file extensions to asset types: its full contents in order, and the
 * lookup by extension.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"

using namespace Tarn::Studio::IntegrationUI;

// Every model format the engine loads is importable (COLLADA, FBX and 3DS were missing: the
// file dialog hid them and Import Asset File(s) ignored them).
TEST(AssetTypesByExtension, HoldsTheExtensionsInOrder) {
    // The order is part of the check, so an extension added to the table has to be added here at
    // the same place.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
            {"glb", kAssetModel},      {"gltf", kAssetModel},      {"obj", kAssetModel},
            {"dxf", kAssetModel},      {"dae", kAssetModel},       {"fbx", kAssetModel},
            {"3ds", kAssetModel},      {"jpg", kAssetTexture},     {"jpeg", kAssetTexture},
            {"png", kAssetTexture},    {"ktx", kAssetIBL},         {"h5", kAssetPointCloud},
            {"pcd", kAssetPointCloud}, {"ply", kAssetPointCloud},  {"sv", kAssetStreetView},
            {"shp", kAssetVectorMap},  {"h5shp", kAssetVectorMap}, {"sqlite", kAssetVectorMap},
            {"mp3", kAssetAudio},      {"mp4", kAssetVideo},       {"atlas", kAssetAtlas},
            {"hf", kAssetHeightField}, {"hfb", kAssetHeightField},
    };
    // Copied into a vector of the expected type, so that the comparison covers order and length
    // whatever container the table uses.
    std::vector<std::pair<std::string, std::int32_t>> actual(AssetTypesByExtension().begin(),
                                                             AssetTypesByExtension().end());
    EXPECT_EQ(actual, expected);
}

TEST(AssetTypesByExtension, LookupLowerCasesAndMissesGiveUnknown) {
    // Capitals are accepted, but nothing is trimmed: ".glb" and "glb " give unknown. A caller that
    // has the result of std::filesystem::path::extension() must therefore take off the dot first.
    const std::pair<const char*, AssetType> cases[] = {
            {"GLB", kAssetModel},       {"Png", kAssetTexture},  {"sv", kAssetStreetView},
            {"DAE", kAssetModel},       {"fbx", kAssetModel},    {"3DS", kAssetModel},
            {"H5SHP", kAssetVectorMap}, {"txt", kAssetUnknown},  {"", kAssetUnknown},
            {".glb", kAssetUnknown},    {"glb ", kAssetUnknown},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(FindAssetTypeByExtension(extension), type) << "'" << extension << "'";
    }
}
