/*
 * Tears down one model instance, either in its destructor or earlier through orphan(). Both run
 * releaseEngineObjects, which empties every list it has worked through, so a destructor that
 * follows orphan() finds no buffer or material to free twice. The share flags decide which objects
 * are the asset's and stay alive.
 */
#include "Tarn/Resource/ModelAssetInstance.h"

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Resource/MaterialInstanceDuplicator.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetCopier.h"
#include "Tarn/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/MaterialInstance.h>
#include <filament/VertexBuffer.h>

namespace Tarn {

ModelAssetInstance::ModelAssetInstance(ModelAsset* source)
    : engine(source ? source->engine : nullptr),
      nameManager(source ? source->nameManager : nullptr), source(source) {}

ModelAssetInstance::~ModelAssetInstance() {
    releaseEngineObjects();
    delete animator;
    // The slot is set to null rather than erased, so the indices stored in the other instances
    // stay valid.
    if (source && index >= 0 && std::size_t(index) < source->instances.size() &&
        source->instances[std::size_t(index)] == this) {
        source->instances[std::size_t(index)] = nullptr;
    }
}

void ModelAssetInstance::orphan() {
    releaseEngineObjects();
    source = nullptr;
    index = -1;
    // Only BUILT is cleared; HELD and the share flags remain.
    flags &= ~BUILT;
}

void ModelAssetInstance::releaseEngineObjects() {
    if (engine) {
        // Shared buffers outlive the instance: they must stop feeding its renderables.
        for (SkinningBuffer* buffer : skinningBuffers) {
            if (!buffer) continue;
            for (utils::Entity renderable : renderables) buffer->detach(renderable);
        }
        if (copier) {
            copier->release(root, entities);
        } else {
            // Renderables go before the vertex buffers and material instances they draw with, as
            // Filament requires.
            ModelAsset::destroyEntity(*engine, nameManager, root);
            for (utils::Entity e : entities) ModelAsset::destroyEntity(*engine, nameManager, e);
        }
        for (filament::VertexBuffer* buffer : vertexBuffers) engine->destroy(buffer);
        if (!(flags & ModelAsset::SHARE_MATERIALS)) {
            for (filament::MaterialInstance* material : materialInstances) {
                MaterialInstanceDuplicator::forget(material);
                engine->destroy(material);
            }
        }
    }
    // Outside the engine check, so unshared skinning buffers are deleted even without an engine.
    if (!(flags & ModelAsset::SHARE_ANIMATOR)) {
        for (SkinningBuffer* buffer : skinningBuffers) delete buffer;
    }
    copier = nullptr;
    root = {};
    entities.clear();
    renderables.clear();
    vertexBuffers.clear();
    materialInstances.clear();
    skinningBuffers.clear();
}

} // namespace Tarn
