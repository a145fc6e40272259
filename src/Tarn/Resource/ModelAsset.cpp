/*
 * Builds a model's renderables from index-based records and makes further copies of the model.
 * addBuffers() fills the buffer lists, buildRenderables() turns the records into engine
 * renderables, and instantiate() and clone() register a copy at once but build it only when the
 * root exists; completeDerived() builds those still waiting. A copy comes either from a copier or
 * from copying the node tree and replaying the records on it. The ownership mask decides what
 * destroyOwned() destroys, and the slots in instances and clones let the asset and its copies
 * detach from each other on destruction.
 */
#include "Tarn/Resource/ModelAsset.h"

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Resource/MaterialInstanceDuplicator.h"
#include "Tarn/Resource/ModelAssetCopier.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/SkinningBuffer.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <filament/BufferObject.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <algorithm>
#include <utility>

namespace Tarn {

namespace {

struct EntityHash {
    std::size_t operator()(utils::Entity e) const noexcept { return std::hash<utils::Entity>()(e); }
};

// Destroys every object of a list through the engine and empties it.
template <typename T> void destroyAll(filament::Engine& engine, std::vector<T*>& list) {
    for (T* object : list) engine.destroy(object);
    list.clear();
}

} // namespace

void ModelAsset::destroyEntity(filament::Engine& engine, utils::NameComponentManager* names,
                               utils::Entity e) {
    if (e.isNull()) return;
    engine.destroy(e);
    if (names && names->hasComponent(e)) names->removeComponent(e);
    utils::EntityManager::get().destroy(e);
}

ModelAsset::ModelAsset(Context& context)
    : engine(context.getEngine()), nameManager(context.getNameManager()) {}

ModelAsset::ModelAsset(filament::Engine* engine) : engine(engine) {}

ModelAsset::~ModelAsset() {
    // By index, and without erasing: deleting an instance writes to its slot in this vector while
    // the loop runs.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        ModelAssetInstance* instance = instances[i];
        if (!instance) continue;
        if (instance->flags & ModelAssetInstance::HELD) {
            // Its holder deletes it; it must not draw with what goes now.
            instance->orphan();
            instances[i] = nullptr;
        } else {
            delete instance; // clears its own slot
        }
    }
    // A clone still alive draws with this asset's buffers, textures and materials: it stops
    // drawing, and must not reach back into this asset, nor this one into it.
    for (ModelAsset* clone : clones) {
        if (clone) clone->orphan();
    }
    destroyOwned(ownership);
    // Keeps the source from calling orphan() on a deleted clone later.
    if (source) source->unregisterClone(this);
}

void ModelAsset::orphan() {
    // The entities go while the copier (the source's) is still there.
    destroyOwned(OWN_ENTITIES);
    // Cleared after the entities are released, because destroyOwned() calls the copier only while
    // source is set. With source null the destructor also skips unregisterClone().
    copier = nullptr;
    source = nullptr;
    // Shared with the source, which destroys them.
    vertexBuffers.clear();
    indexBuffers.clear();
    bufferObjects.clear();
    materials.clear();
    textures.clear();
    vertexBufferDescriptors.clear();
    indexBufferDescriptors.clear();
    // Material instances duplicated for this clone stay listed, for its own destructor to destroy;
    // borrowed ones are only dropped.
    if (!(ownership & OWN_MATERIAL_INSTANCES)) materialInstances.clear();
}

// Nulls the slot instead of erasing it, so a loop over clones stays valid; the loops skip null
// slots. A clone that is not listed changes nothing.
void ModelAsset::unregisterClone(const ModelAsset* clone) noexcept {
    std::replace(clones.begin(), clones.end(), const_cast<ModelAsset*>(clone),
                 static_cast<ModelAsset*>(nullptr));
}

// Destroys the groups named in mask and empties their lists, so that a later call with the same
// bits finds nothing to destroy. The order matters: renderables go before the buffers and
// materials they draw with, and material instances before their materials, as the engine requires.
// Without an engine it does nothing.
void ModelAsset::destroyOwned(std::uint32_t mask) {
    if (!engine) return;
    filament::Engine& e = *engine;
    if (mask & OWN_ENTITIES) {
        // Each entity once, however often the lists name it.
        tsl::robin_set<utils::Entity, EntityHash> seen(16);
        mScratchEntities.clear();
        auto gather = [&](utils::Entity entity) {
            if (!entity.isNull() && seen.insert(entity).second) mScratchEntities.push_back(entity);
        };
        gather(root);
        for (utils::Entity entity : entities) gather(entity);
        for (utils::Entity entity : renderables) gather(entity);
        // With a copier but no source, nothing is destroyed or released here and only the lists
        // are emptied.
        if (copier) {
            // The copier's library keeps the entities; a copy whose source is gone went with it.
            if (source) copier->release(root, entities);
        } else {
            for (utils::Entity entity : mScratchEntities) destroyEntity(e, nameManager, entity);
        }
        mScratchEntities.clear();
        root = {};
        entities.clear();
        renderables.clear();
    }
    if (mask & OWN_VERTEX_BUFFERS) destroyAll(e, vertexBuffers);
    if (mask & OWN_INDEX_BUFFERS) destroyAll(e, indexBuffers);
    if (mask & OWN_BUFFER_OBJECTS) destroyAll(e, bufferObjects);
    if (mask & OWN_TEXTURES) destroyAll(e, textures);
    if (mask & OWN_MATERIAL_INSTANCES) {
        for (filament::MaterialInstance* instance : materialInstances) {
            MaterialInstanceDuplicator::forget(instance);
            e.destroy(instance);
        }
        materialInstances.clear();
    }
    if (mask & OWN_MATERIALS) destroyAll(e, materials);
    if (mask & OWN_ANIMATOR) {
        delete animator;
        animator = nullptr;
    }
    if (mask & OWN_SKINNING_BUFFERS) {
        for (SkinningBuffer* buffer : skinningBuffers) delete buffer;
        skinningBuffers.clear();
    }
    if (mask & OWN_DESCRIPTORS) {
        for (VertexBufferDescriptor* descriptor : vertexBufferDescriptors) delete descriptor;
        for (IndexBufferDescriptor* descriptor : indexBufferDescriptors) delete descriptor;
        vertexBufferDescriptors.clear();
        indexBufferDescriptors.clear();
    }
}

// Registers the instance in the slot its index names before building it. While this asset has no
// root yet, buildInstance() returns at once and the instance comes back unbuilt, to be finished by
// completeDerived().
ModelAssetInstance* ModelAsset::instantiate(std::uint32_t shareFlags) {
    auto* instance = new ModelAssetInstance(this);
    instance->index = static_cast<std::int32_t>(instances.size());
    instances.push_back(instance);
    buildInstance(*instance, shareFlags);
    return instance;
}

// Works like instantiate(): the copy is registered first and stays empty until a root exists. The
// source link set here is what lets the copy's destructor unregister it.
ModelAsset* ModelAsset::clone() {
    auto* copy = new ModelAsset(engine);
    copy->source = this;
    copy->ownership = CLONE_OWNERSHIP;
    clones.push_back(copy);
    buildClone(*copy);
    return copy;
}

// Can be called repeatedly, as copies already built are skipped. shareFlags goes to each instance
// still unbuilt; the flags given to instantiate() are not remembered for them.
void ModelAsset::completeDerived(std::uint32_t shareFlags) {
    for (ModelAsset* copy : clones) {
        if (copy) buildClone(*copy);
    }
    for (ModelAssetInstance* instance : instances) {
        if (instance) buildInstance(*instance, shareFlags);
    }
}

void ModelAsset::buildInstance(ModelAssetInstance& instance, std::uint32_t shareFlags) {
    if (root.isNull() || instance.isBuilt() || !engine) return;
    // Only these two bits are kept, because shareFlags is merged into the instance's flags below.
    shareFlags &= SHARE_MATERIALS | SHARE_ANIMATOR;
    instance.engine = engine;
    instance.nameManager = nameManager;
    if (copier) {
        buildCopiedInstance(instance, shareFlags);
        return;
    }
    instance.root = utils::EntityManager::get().create();
    copyNodeTree(instance.root, instance.entities);
    if (shareFlags & SHARE_MATERIALS) {
        instance.materialInstances = materialInstances;
    } else {
        instance.materialInstances.clear();
        instance.materialInstances.reserve(materialInstances.size());
        for (filament::MaterialInstance* material : materialInstances) {
            // One entry per original, in the same order, since primitives refer to material
            // instances by index.
            instance.materialInstances.push_back(MaterialInstanceDuplicator::duplicate(material));
        }
    }
    if (!skinningBuffers.empty()) {
        // Sharing the animator means sharing its skinning buffers, so the instance's renderables
        // are attached to the same bones as the asset's; otherwise it gets buffers of its own.
        instance.skinningBuffers =
                (shareFlags & SHARE_ANIMATOR) ? skinningBuffers : duplicateSkinningBuffers();
    }
    buildRenderables(instance.entities, instance.materialInstances, instance.skinningBuffers,
                     instance.renderables);
    if (animator && !(shareFlags & SHARE_ANIMATOR)) {
        instance.animator = animator->cloneForInstance(&instance);
    }
    instance.flags =
            (instance.flags & ModelAssetInstance::HELD) | shareFlags | ModelAssetInstance::BUILT;
}

// A copied model's instance draws with the model's own material instances, whatever the share
// flags ask: the copier's renderables use them.
void ModelAsset::buildCopiedInstance(ModelAssetInstance& instance, std::uint32_t shareFlags) {
    if (!copier->copy(*this, instance.root, instance.entities, instance.renderables)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ModelAsset::instantiate() -> the model cannot be copied");
        return;
    }
    instance.copier = copier;
    instance.materialInstances = materialInstances;
    // Recorded whatever was asked, so the flags say that the material instances are borrowed.
    shareFlags |= SHARE_MATERIALS;
    if (!skinningBuffers.empty()) {
        instance.skinningBuffers =
                (shareFlags & SHARE_ANIMATOR) ? skinningBuffers : duplicateSkinningBuffers();
    }
    if (animator && !(shareFlags & SHARE_ANIMATOR)) {
        instance.animator = animator->cloneForInstance(&instance);
    }
    instance.flags =
            (instance.flags & ModelAssetInstance::HELD) | shareFlags | ModelAssetInstance::BUILT;
}

// Does nothing while this asset has no root, or once the copy has one. Vertex and index buffers,
// textures and materials are listed in the copy but stay the source's; entities, material
// instances, skinning buffers and the animator are made anew. In the copier branch the material
// instances are shared as well.
void ModelAsset::buildClone(ModelAsset& copy) {
    if (root.isNull() || !copy.root.isNull() || !engine) return;
    copy.engine = engine;
    copy.nameManager = nameManager;
    if (copier) {
        if (!copier->copy(*this, copy.root, copy.entities, copy.renderables)) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "ModelAsset::clone() -> the model cannot be copied");
            return;
        }
        copy.copier = copier;
        copy.materialInstances = materialInstances; // the copier's renderables draw with these
        copy.skins = skins;
        copy.primitives = primitives;
        copy.renderableRecords = renderableRecords;
        copy.boundingBox = boundingBox;
        copy.skinningBuffers = duplicateSkinningBuffers();
        if (animator) copy.animator = animator->cloneForModel(&copy);
        // Without this the copy's destructor would destroy the source's material instances.
        copy.ownership = CLONE_OWNERSHIP & ~OWN_MATERIAL_INSTANCES;
        return;
    }
    copy.root = utils::EntityManager::get().create();
    copyNodeTree(copy.root, copy.entities);
    copy.materials = materials;
    copy.materialInstances.clear();
    for (filament::MaterialInstance* material : materialInstances) {
        copy.materialInstances.push_back(MaterialInstanceDuplicator::duplicate(material));
    }
    copy.vertexBuffers = vertexBuffers;
    copy.indexBuffers = indexBuffers;
    copy.textures = textures;
    copy.skins = skins;
    copy.primitives = primitives;
    copy.renderableRecords = renderableRecords;
    copy.boundingBox = boundingBox;
    copy.skinningBuffers = duplicateSkinningBuffers();
    buildRenderables(copy.entities, copy.materialInstances, copy.skinningBuffers, copy.renderables);
    if (animator) copy.animator = animator->cloneForModel(&copy);
    copy.ownership = CLONE_OWNERSHIP;
}

// Takes over both descriptors: they are deleted on failure and kept in the lists on success, so
// the caller must not touch them after a false. Both buffers are built before either upload
// starts, so a failure has at most one unfilled buffer to destroy.
bool ModelAsset::addBuffers(VertexBufferDescriptor* vertices, IndexBufferDescriptor* indices) {
    filament::VertexBuffer* vb = engine && vertices ? vertices->build(*engine) : nullptr;
    filament::IndexBuffer* ib = engine && indices ? indices->build(*engine) : nullptr;
    if (!vb || !ib) {
        Logger::Instance().Log(LogLevel::Warning, "ModelAsset::addBuffers() -> {}",
                               vb ? "no indices" : "no vertex positions");
        if (vb) engine->destroy(vb);
        if (ib) engine->destroy(ib);
        delete vertices;
        delete indices;
        return false;
    }
    vertices->upload(*engine, vb);
    indices->upload(*engine, ib);
    vertexBuffers.push_back(vb);
    indexBuffers.push_back(ib);
    vertexBufferDescriptors.push_back(vertices);
    indexBufferDescriptors.push_back(indices);
    return true;
}

void ModelAsset::buildRenderables() {
    if (!engine) return;
    buildRenderables(entities, materialInstances, skinningBuffers, renderables);
}

// The result has the same length, with null where the source has null, so a skin's index still
// finds its buffer. Only the bone count is handed on, not the bones' current values. Needs a
// non-null engine, which the callers check.
std::vector<SkinningBuffer*> ModelAsset::duplicateSkinningBuffers() const {
    std::vector<SkinningBuffer*> out(skinningBuffers.size(), nullptr);
    for (std::size_t i = 0; i < skinningBuffers.size(); ++i) {
        if (skinningBuffers[i]) {
            out[i] = new SkinningBuffer(*engine, skinningBuffers[i]->getBoneCount(), true);
        }
    }
    return out;
}

// Walks the source tree with an explicit stack and makes one new entity per listed node, so that
// target[i] is the copy of entities[i]. With A a child of the root, B a child of A and entities
// {A, B}, the stack yields (-1, -1), then (0, -1), then (1, 0), and B's copy hangs under
// target[0]. A node that cannot be reached from the root keeps a null entry, and
// buildRenderables() skips a record that names it.
void ModelAsset::copyNodeTree(utils::Entity newRoot, std::vector<utils::Entity>& target) const {
    filament::TransformManager& tm = engine->getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();
    tsl::robin_map<utils::Entity, std::int64_t, EntityHash> positions(16);
    positions.max_load_factor(0.5f);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        // A repeated entity keeps its first position; its later entries in target stay null.
        positions.emplace(entities[i], static_cast<std::int64_t>(i));
    }
    target.assign(entities.size(), utils::Entity());

    // Pairs of a node's position and its parent's position in entities; -1 stands for the root.
    std::vector<std::pair<std::int64_t, std::int64_t>> stack{{-1, -1}};
    std::vector<utils::Entity> children;
    while (!stack.empty()) {
        const auto [position, parent] = stack.back();
        stack.pop_back();
        utils::Entity from;
        utils::Entity to;
        if (position < 0) {
            from = root;
            to = newRoot;
            // The new root starts with the identity transform and no parent, whatever the source
            // root has.
            tm.create(to);
        } else {
            from = entities[std::size_t(position)];
            if (!target[std::size_t(position)].isNull()) continue;
            to = em.create();
            target[std::size_t(position)] = to;
            // The parent's copy exists by now, because children are pushed only after their parent
            // was made.
            const utils::Entity parentEntity = parent < 0 ? newRoot : target[std::size_t(parent)];
            const auto fromInstance = tm.getInstance(from);
            // The transform is local, relative to the parent, so it can be taken over unchanged.
            tm.create(to, tm.getInstance(parentEntity),
                      fromInstance ? tm.getTransform(fromInstance) : filament::math::mat4f());
        }
        if (nameManager && nameManager->hasComponent(from) && !nameManager->hasComponent(to)) {
            if (const char* name = nameManager->getName(nameManager->getInstance(from))) {
                nameManager->addComponent(to);
                nameManager->setName(nameManager->getInstance(to), name);
            }
        }
        const auto fromInstance = tm.getInstance(from);
        if (!fromInstance) continue;
        children.resize(tm.getChildCount(fromInstance));
        if (children.empty()) continue;
        tm.getChildren(fromInstance, children.data(), children.size());
        for (utils::Entity child : children) {
            const auto it = positions.find(child);
            // Children that are not among entities are left out, and their subtrees with them.
            if (it != positions.end()) stack.emplace_back(it->second, position);
        }
    }
}

// Builds one renderable per valid record. Records and primitives name entities, materials and
// skins by index, so the target lists must be in the order of the asset's own; the vertex and
// index buffers come from this asset whatever the target. A record that fails a check is logged
// and skipped, and out lists only the entities that passed.
void ModelAsset::buildRenderables(const std::vector<utils::Entity>& targetEntities,
                                  const std::vector<filament::MaterialInstance*>& targetMaterials,
                                  const std::vector<SkinningBuffer*>& targetSkinning,
                                  std::vector<utils::Entity>& out) const {
    using filament::RenderableManager;
    RenderableManager& rm = engine->getRenderableManager();
    out.clear();
    out.reserve(renderableRecords.size());
    for (const RenderableRecord& record : renderableRecords) {
        if (record.entity >= targetEntities.size() || targetEntities[record.entity].isNull()) {
            Logger::Instance().Log(LogLevel::Warning,
                                   "ModelAsset::buildRenderables() -> no entity {} in the copy",
                                   record.entity);
            continue;
        }
        const utils::Entity entity = targetEntities[record.entity];
        RenderableManager::Builder builder(record.primitives.size());
        bool valid = true;
        for (std::size_t i = 0; i < record.primitives.size() && valid; ++i) {
            const std::uint32_t p = record.primitives[i];
            valid = p < primitives.size();
            if (!valid) break;
            const Primitive& primitive = primitives[p];
            valid = primitive.vertexBuffer < vertexBuffers.size() &&
                    primitive.indexBuffer < indexBuffers.size() &&
                    primitive.materialInstance < targetMaterials.size() &&
                    vertexBuffers[primitive.vertexBuffer] && indexBuffers[primitive.indexBuffer];
            if (!valid) break;
            const auto type = static_cast<RenderableManager::PrimitiveType>(primitive.type);
            filament::VertexBuffer* vertices = vertexBuffers[primitive.vertexBuffer];
            filament::IndexBuffer* indices = indexBuffers[primitive.indexBuffer];
            // Several primitives may share one index buffer: each draws its own range.
            if (primitive.indexCount > 0) {
                builder.geometry(i, type, vertices, indices, primitive.indexOffset,
                                 primitive.indexCount);
            } else {
                builder.geometry(i, type, vertices, indices);
            }
            builder.material(i, targetMaterials[primitive.materialInstance]);
        }
        if (!valid) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "ModelAsset::buildRenderables() -> renderable of entity {} names a missing "
                    "primitive, buffer or material",
                    record.entity);
            continue;
        }
        SkinningBuffer* skinning = nullptr;
        std::size_t jointCount = 0;
        if (record.skin >= 0 && std::size_t(record.skin) < skins.size()) {
            jointCount = skins[std::size_t(record.skin)].joints.size();
            // With no skinning buffers at all the renderable keeps bones of its own. Otherwise it
            // is skinned only if its skin has a buffer, which is attached after the build.
            if (targetSkinning.empty()) {
                if (jointCount) builder.skinning(jointCount);
            } else if (std::size_t(record.skin) < targetSkinning.size() &&
                       targetSkinning[std::size_t(record.skin)] && jointCount) {
                skinning = targetSkinning[std::size_t(record.skin)];
                builder.skinning(jointCount);
            }
        }
        if (record.morphTargetCount) builder.morphing(true);
        const Box& box = record.box;
        const filament::Box engineBox{filament::math::float3(box.center),
                                      filament::math::float3(box.halfExtent)};
        builder.boundingBox(engineBox);
        // A mesh whose corners all coincide has an empty box, which the engine accepts only
        // from a renderable that is never culled and takes no part in shadows (it draws
        // nothing either way). Empty as the engine judges it, in single precision: a box a few
        // billionths of a millimetre wide in double precision is empty there too.
        const bool empty = engineBox.isEmpty();
        builder.culling(!empty).castShadows(!empty).receiveShadows(!empty);
        builder.build(*engine, entity);
        // Has to follow build(), which creates the renderable component that the buffer is
        // attached to; the morph weights below need it for the same reason.
        if (skinning) skinning->attach(entity, jointCount, 0);
        if (record.morphTargetCount) {
            const auto instance = rm.getInstance(entity);
            if (instance) {
                rm.setMorphWeights(instance, {record.morphWeights[0], record.morphWeights[1],
                                              record.morphWeights[2], record.morphWeights[3]});
            }
        }
        out.push_back(entity);
    }
}

} // namespace Tarn
