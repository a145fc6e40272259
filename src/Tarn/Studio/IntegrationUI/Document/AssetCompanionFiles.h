#pragma once

#include <filesystem>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// One file that an asset file names and needs beside it.
struct AssetCompanion {
    /// Where the file is looked for, as the asset's loader looks (lexically normal).
    std::filesystem::path path;
    /// The same relative to the asset file's folder; empty when the name leads out of that
    /// folder (an absolute path, or one that climbs above it).
    std::filesystem::path relative;
    /// The file that names it: the asset file or one of its companions.
    std::filesystem::path namedBy;
    /// Whether a regular file is there.
    bool found = false;
};

/**
 * The files an asset file names, which travel with it wherever it goes (copied into a project
 * folder, uploaded, listed for download): a glTF or GLB model's external images and buffers
 * (relative URIs, percent-escapes decoded), an OBJ model's material files and the texture maps
 * they name (found as the loader finds them, next to the model), a COLLADA model's image files,
 * the texture files an FBX or 3DS model's materials name (as Assimp imports them), the hierarchy and octree files of a Potree folder (its "metadata.json" is the asset) and a
 * shapefile's index, attribute, projection and code page files. URIs of other schemes (web
 * addresses) and embedded data name no file.
 *
 * What a file names is read once and kept while the file keeps its size and time (a save lists
 * every asset again); whether the named files are there is looked up at every call. Main thread
 * and worker threads alike: the kept names are guarded.
 */
class AssetCompanionFiles {
public:
    /// The files the asset file names and those they name in turn, each once, in the order
    /// named. Empty for a file that names none or cannot be read.
    static std::vector<AssetCompanion> Find(const std::filesystem::path& file);
};

} // namespace Tarn::Studio::IntegrationUI
