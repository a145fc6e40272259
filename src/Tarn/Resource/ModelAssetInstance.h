#pragma once

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace filament {
class Engine;
class MaterialInstance;
class VertexBuffer;
} // namespace filament

namespace utils {
class NameComponentManager;
} // namespace utils

namespace Tarn {

class AnimatorImpl;
class ModelAsset;
class ModelAssetCopier;
class SkinningBuffer;

/**
 * One instance of a model asset: a copy of the node tree with new entities and renderables over
 * the asset's geometry. Material instances and skinning buffers are the asset's own when shared
 * (ModelAsset::SHARE_MATERIALS, SHARE_ANIMATOR), else the instance's. Made by
 * ModelAsset::instantiate and owned by the asset; deleting it earlier clears its slot there.
 *
 * An instance marked HELD belongs to whoever holds it (an instance resource) instead: when the
 * asset goes first, it takes the instance out of use (orphan) and the holder deletes it later.
 * An orphaned instance has no entities and draws nothing; its animator stays usable.
 */
class ModelAssetInstance {
public:
    static constexpr std::uint32_t BUILT = 0x1;
    /// Deleted by its holder, not by the asset (flags bit beside the share flags).
    static constexpr std::uint32_t HELD = 0x8;

    explicit ModelAssetInstance(ModelAsset* source);
    /// Destroys what the instance owns and clears its slot in the asset.
    ~ModelAssetInstance();

    ModelAssetInstance(const ModelAssetInstance&) = delete;
    ModelAssetInstance& operator=(const ModelAssetInstance&) = delete;

    bool isBuilt() const noexcept { return (flags & BUILT) != 0; }
    /// Destroys what the instance draws with (entities, renderables, its own buffers and
    /// material instances) and forgets its asset, which is going; the animator stays.
    void orphan();

    filament::Engine* engine = nullptr;
    utils::NameComponentManager* nameManager = nullptr;
    utils::Entity root;
    std::vector<utils::Entity> entities;
    std::vector<utils::Entity> renderables;
    std::vector<filament::VertexBuffer*> vertexBuffers;
    std::vector<filament::MaterialInstance*> materialInstances;
    std::vector<SkinningBuffer*> skinningBuffers;
    AnimatorImpl* animator = nullptr;
    ModelAsset* source = nullptr;
    ModelAssetCopier* copier = nullptr; // made it, and takes it back (copied models only)
    std::uint32_t flags = 0;
    std::int32_t index = -1;

private:
    void releaseEngineObjects();
};

} // namespace Tarn
