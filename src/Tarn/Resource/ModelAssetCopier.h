#pragma once

#include <utils/Entity.h>

#include <vector>

namespace Tarn {

class ModelAsset;

/**
 * Copies the node tree and renderables of a model whose geometry stays with the library that
 * built it (Filament's glTF loader keeps its buffers to itself): instances and clones of such a
 * model ask the copier of their source instead of rebuilding renderables from the records. The
 * copies draw with the source's buffers, textures and material instances.
 *
 * The copier outlives every copy it made.
 */
class ModelAssetCopier {
public:
    virtual ~ModelAssetCopier() = default;

    /// A new copy of the source's node tree with renderables: its root, its entities position
    /// for position the source's, and its renderables. False when no copy can be made.
    virtual bool copy(const ModelAsset& source, utils::Entity& root,
                      std::vector<utils::Entity>& entities,
                      std::vector<utils::Entity>& renderables) = 0;
    /// Takes a copy out of use for good: its entities lose their components.
    virtual void release(utils::Entity root, const std::vector<utils::Entity>& entities) = 0;
};

} // namespace Tarn
