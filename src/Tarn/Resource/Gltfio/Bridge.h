#pragma once

#include <cstdint>
#include <vector>

namespace Tarn {
class GltfDocument;
class ModelAsset;
class ModelAssetInstance;
} // namespace Tarn

namespace gltfio {

class AssetLoader;
class FilamentAsset;

/**
 * Carries what Filament's glTF loader builds into the engine's model assets.
 *
 * The loader is used through its public interface only: it receives the document as rewritten
 * by GltfDocument (every node tagged with its index), and the bridge finds each node's entity
 * again by its tag, then gives the entity its own name back. The loader's asset keeps owning
 * what its interface does not hand out (entities, buffers, textures and material instances);
 * the model asset lists the entities, renderables and material instances, describes the
 * renderables, skins and box, and owns the animator it gets here.
 */
class Bridge {
public:
    /// Builds the loader's asset from the bytes GltfDocument::write made; null on failure.
    static FilamentAsset* CreateAsset(AssetLoader& loader, const std::vector<std::uint8_t>& bytes,
                                      bool binary);
    /// Fills a freshly constructed model asset from the asset: entities, root, material
    /// instances, renderables with their records, skins, box and (when the document has
    /// animations) a gltfio::AnimatorGltf. The model asset owns only its animator.
    static void Export(FilamentAsset* asset, const Tarn::GltfDocument& document,
                       Tarn::ModelAsset& model);
    /// Fills an instance of a model asset from a second asset built from the same bytes: its
    /// entity list is parallel to the model asset's. The instance is marked built.
    static void ExportInstance(FilamentAsset* asset, const Tarn::GltfDocument& document,
                               Tarn::ModelAssetInstance& instance);
    /// Drops the asset's parsed source data once its resources are loaded.
    static void Release(FilamentAsset* asset);
};

} // namespace gltfio
