#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <tsl/ordered_map.h>

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The asset type of each file extension the editor adds as an asset (lower case, without the
 * dot), in a fixed order: "glb", "gltf", "obj", "dxf", "dae", "fbx", "3ds" Model (the formats
 * the engine's model loaders read); "jpg", "jpeg", "png" Texture;
 * "ktx" IBL; "h5", "pcd", "ply" PointCloud; "sv" StreetView; "shp", "h5shp", "sqlite"
 * VectorMap; "mp3" Audio; "mp4" Video; "atlas" Atlas; "hf", "hfb" HeightField. An absent
 * extension means Unknown. Built on first use, never changed.
 */
const tsl::ordered_map<std::string, std::int32_t>& AssetTypesByExtension();

/// A file's extension as the table keys it: without the dot, ASCII letters lower-cased.
std::string AssetFileExtension(const std::filesystem::path& path);

} // namespace Tarn::Studio::IntegrationUI
