#pragma once

#include <string>

#include <tsl/robin_map.h>

struct aiMaterial;

namespace filament {
class MaterialInstance;
} // namespace filament

namespace Tarn {

class ModelAsset;

/// What one AssimpConverter::convert keeps while it runs: the texture-coordinate encodings, the
/// importer's material path, the folder textures are found in and the instances made so far.
struct AssimpLoadState {
    bool uv0Normalized = false; // set 0 of the whole model fits [-1, 1]: normalised int16
    bool uv1Normalized = false;
    bool generatedMaterials = false; // generated materials instead of "::ai_default"
    std::string modelFolder;         // empty for a load from memory
    bool forceUnlit = false;
    ModelAsset* asset = nullptr; // receives the textures of the materials (not owned)
    /// The instance made for each Assimp material, keyed by its address.
    tsl::robin_map<const aiMaterial*, filament::MaterialInstance*> materials{16};

    AssimpLoadState() { materials.max_load_factor(0.5f); }
};

} // namespace Tarn
