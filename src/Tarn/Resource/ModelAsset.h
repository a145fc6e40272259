#pragma once

#include "Tarn/Core/Box.h"
#include "Tarn/Core/Ownership.h"

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class BufferObject;
class Engine;
class IndexBuffer;
class Material;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace utils {
class NameComponentManager;
} // namespace utils

namespace Tarn {

class AnimatorImpl;
class Context;
class IndexBufferDescriptor;
class ModelAssetCopier;
class ModelAssetInstance;
class SkinningBuffer;
class VertexBufferDescriptor;

/**
 * The engine-side form of one loaded model: the entities of its node tree, its renderables, the
 * Filament objects that draw them, the records needed to rebuild the renderables, the model's
 * box and its animator. Builders (the model loaders, the shape layers) write the fields directly
 * and set `root` last; the asset destroys exactly what its ownership mask names.
 *
 * An asset shows itself again without loading anything twice: instantiate() copies the node tree
 * with new entities and builds new renderables over the asset's geometry, clone() makes a second
 * asset that shares the geometry, materials and textures. Both stay unbuilt until the asset is
 * built; completeDerived() builds them then.
 *
 * A model whose geometry another library keeps has a copier: its instances and clones are copies
 * the copier makes, drawing with the model's material instances.
 *
 * The asset owns its instances (destroying it destroys those still registered, but for those
 * marked ModelAssetInstance::HELD, which it takes out of use for their holder to delete). Clones
 * are registered, not owned: a clone that outlives its source is taken out of use with it (it
 * draws nothing from then on) and its owner still deletes it. Main thread only; destroyOwned
 * reuses one scratch set and is not re-entrant.
 */
class ModelAsset {
public:
    /// Share flags of instantiate and completeDerived.
    static constexpr std::uint32_t SHARE_MATERIALS = 0x2; // the asset's material instances
    static constexpr std::uint32_t SHARE_ANIMATOR =
            0x4; // the asset's skinning buffers, no animator
    /// What a clone owns: entities, material instances, animator and skinning buffers.
    static constexpr std::uint32_t CLONE_OWNERSHIP = 0x1A1;

    struct Skin {
        std::string name;
        std::vector<filament::math::mat4f> inverseBindMatrices;
        std::vector<utils::Entity> joints;
        std::vector<utils::Entity> targets;
    };

    /// One drawable part: buffers and material by index, a range of the index buffer, and
    /// Filament's primitive type (points 0, lines 1, triangles 4). An index count of 0 draws the
    /// whole index buffer.
    struct Primitive {
        std::uint32_t vertexBuffer = 0;
        std::uint32_t indexBuffer = 0;
        std::uint32_t materialInstance = 0;
        std::uint32_t indexOffset = 0;
        std::uint32_t indexCount = 0;
        std::uint8_t type = 4;
    };

    /// What builds one renderable: its entity (index into entities), its primitives, its skin
    /// (-1 for none) and morph weights, and its box.
    struct RenderableRecord {
        std::uint32_t entity = 0;
        std::vector<std::uint32_t> primitives;
        std::int32_t skin = -1;
        std::uint32_t morphTargetCount = 0;
        float morphWeights[4] = {};
        Box box;
    };

    /// Engine and name manager of the context; owns everything (OWN_ALL).
    explicit ModelAsset(Context& context);
    /// Engine only: no names are copied.
    explicit ModelAsset(filament::Engine* engine);
    /// Destroys the instances still registered, then what the ownership mask names.
    ~ModelAsset();

    ModelAsset(const ModelAsset&) = delete;
    ModelAsset& operator=(const ModelAsset&) = delete;

    /// Destroys the objects the mask selects and empties their lists.
    void destroyOwned(std::uint32_t mask);
    /// A new instance, registered and built when the asset is; the asset owns it.
    ModelAssetInstance* instantiate(std::uint32_t shareFlags);
    /// A new asset sharing this one's geometry, registered and built when this one is; the
    /// caller owns it and deletes it before this asset.
    ModelAsset* clone();
    /// Builds every registered clone and every registered, unbuilt instance.
    void completeDerived(std::uint32_t shareFlags);
    /// Builds and uploads the buffers of a vertex and an index descriptor and keeps all four (the
    /// descriptors back the buffers without a copy until the asset dies). False when a buffer
    /// cannot be built (no positions or no indices): the descriptors are deleted, nothing kept.
    bool addBuffers(VertexBufferDescriptor* vertices, IndexBufferDescriptor* indices);
    /// Builds the asset's own renderables from its records (builders call it once the lists are
    /// filled): the entities of the records get renderable components, listed in renderables.
    void buildRenderables();
    bool isBuilt() const noexcept { return !root.isNull(); }

    filament::Engine* engine = nullptr;
    utils::NameComponentManager* nameManager = nullptr;
    utils::Entity root;
    std::vector<utils::Entity> entities;
    std::vector<utils::Entity> renderables;
    std::vector<filament::VertexBuffer*> vertexBuffers;
    std::vector<filament::IndexBuffer*> indexBuffers;
    std::vector<filament::BufferObject*> bufferObjects;
    std::vector<SkinningBuffer*> skinningBuffers; // one slot per skin; a slot may be null
    std::vector<filament::Material*> materials;
    std::vector<filament::MaterialInstance*> materialInstances;
    std::vector<filament::Texture*> textures;
    Box boundingBox;
    std::vector<Skin> skins;
    std::vector<Primitive> primitives;
    std::vector<RenderableRecord> renderableRecords;
    std::vector<VertexBufferDescriptor*> vertexBufferDescriptors;
    std::vector<IndexBufferDescriptor*> indexBufferDescriptors;
    AnimatorImpl* animator = nullptr;
    std::vector<ModelAsset*> clones;
    std::vector<ModelAssetInstance*> instances;
    ModelAsset* source = nullptr;
    std::uint32_t ownership = OWN_ALL;
    /// Makes the instances and clones of a model whose buffers are not in the lists above
    /// (not owned; null for models built from records).
    ModelAssetCopier* copier = nullptr;

private:
    friend class ModelAssetInstance;

    void buildClone(ModelAsset& clone);
    void buildInstance(ModelAssetInstance& instance, std::uint32_t shareFlags);
    void buildCopiedInstance(ModelAssetInstance& instance, std::uint32_t shareFlags);
    /// Copies the node tree under a new root into target, position for position.
    void copyNodeTree(utils::Entity newRoot, std::vector<utils::Entity>& target) const;
    /// Builds one renderable per record over the target entities.
    void buildRenderables(const std::vector<utils::Entity>& targetEntities,
                          const std::vector<filament::MaterialInstance*>& targetMaterials,
                          const std::vector<SkinningBuffer*>& targetSkinning,
                          std::vector<utils::Entity>& out) const;
    /// Gives a clone or instance its own skinning buffer for each non-null slot.
    std::vector<SkinningBuffer*> duplicateSkinningBuffers() const;
    /// Destroys an entity's components, its name and the entity itself.
    static void destroyEntity(filament::Engine& engine, utils::NameComponentManager* names,
                              utils::Entity e);
    /// Forgets a clone deleted before this asset.
    void unregisterClone(const ModelAsset* clone) noexcept;
    /// Takes a clone whose source goes out of use: its entities go and it forgets what it
    /// shared; its owner deletes it later.
    void orphan();

    std::vector<utils::Entity> mScratchEntities; // destroyOwned's gather set
};

} // namespace Tarn
