#pragma once

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace filament {
class Engine;
} // namespace filament

namespace Tarn {
class GltfDocument;
class ModelAsset;
class ModelAssetInstance;
} // namespace Tarn

namespace gltfio {

class AssetLoader;
class FilamentAsset;
class FilamentInstance;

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
    /// Builds the loader's asset from the bytes GltfDocument::write made; null on failure. An
    /// instanced asset has a single instance, so that copies of it can be added (AddCopy) over
    /// the same buffers, textures and material instances; the loader makes instanced assets
    /// only of documents that list a scene (without one it ends the program).
    static FilamentAsset* CreateAsset(AssetLoader& loader, const std::vector<std::uint8_t>& bytes,
                                      bool binary, bool instanced);
    /// Adds a copy of the asset's node tree and renderables, detached from the asset's root, and
    /// lists its root, entities (position for position those of the model asset that Export
    /// filled, with the same names) and renderables. False when the loader cannot add one (the
    /// asset's source data must still be held). The loader must be the one that built the
    /// asset and no other since: it keeps the material instances and buffers it built last for
    /// the copies, and makes new ones, which nothing fills, for another asset's copies.
    static bool AddCopy(AssetLoader& loader, FilamentAsset* asset, const Tarn::ModelAsset& model,
                        utils::Entity& root, std::vector<utils::Entity>& entities,
                        std::vector<utils::Entity>& renderables);
    /// Fills a freshly constructed model asset from the asset: entities, root, material
    /// instances, renderables with their records, skins, box and (when the document has
    /// animations) a gltfio::AnimatorGltf. The model asset owns only its animator.
    static void Export(FilamentAsset* asset, const Tarn::GltfDocument& document,
                       Tarn::ModelAsset& model);
    /// Drops the asset's parsed source data once its resources are loaded; no copy can be
    /// added after that.
    static void Release(FilamentAsset* asset);
    /// Takes a copy out of use: its entities lose their components (the asset destroys the
    /// entities themselves with it).
    static void Release(filament::Engine* engine, utils::Entity root,
                        const std::vector<utils::Entity>& entities);
};

} // namespace gltfio
