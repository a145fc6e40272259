/*
 * Connects Filament's gltfio loader to the engine-neutral ModelAsset: it creates loader assets,
 * copies what the loader built into the model's own tables, and adds and releases further copies.
 * Nodes are matched to entities through index tags in the entity names, which Export reads and
 * replaces with the file's names. Export has to run before AddCopy, which relies on the entity
 * order and renderable records it stores, and the asset's source data must be kept until the last
 * copy is made.
 */
#include "Tarn/Resource/Gltfio/Bridge.h"

#include "Tarn/Resource/GltfDocument.h"
#include "Tarn/Resource/Gltfio/AnimatorGltf.h"
#include "Tarn/Resource/Gltfio/NodeIndexMap.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Core/Ownership.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gltfio/AssetLoader.h>
#include <gltfio/FilamentAsset.h>
#include <gltfio/FilamentInstance.h>
#include <utils/NameComponentManager.h>

#include <tsl/robin_map.h>

#include <algorithm>
#include <limits>

namespace gltfio {

namespace {

// Marks an index that refers to nothing, for buffers and for a material instance that was not
// found.
constexpr std::uint32_t kNoBuffer = std::numeric_limits<std::uint32_t>::max();

// Positions of the nodes in the entity list of an asset, found by their tags.
class NodeIndexMapImpl final : public NodeIndexMap {
public:
    // Gives -1 for a negative node, one past the end, or one that no entity was tagged with;
    // callers test for this before indexing an entity list.
    std::int32_t IndexOf(int node) const override {
        return node >= 0 && std::size_t(node) < positions.size() ? positions[std::size_t(node)]
                                                                 : -1;
    }
    std::vector<std::int32_t> positions;
};

// Finds each tagged node's entity and gives it the name the file gave it (a node without a name
// takes its mesh's, as the loader does; without either it has none).
NodeIndexMapImpl mapNodes(FilamentAsset& asset, const Tarn::GltfDocument& document,
                          utils::NameComponentManager* names) {
    NodeIndexMapImpl map;
    const auto& nodes = document.getNodes();
    map.positions.assign(nodes.size(), -1);
    const utils::Entity* entities = asset.getEntities();
    for (std::size_t i = 0; i < asset.getEntityCount(); ++i) {
        // The tag has to be read before the renaming below, which puts the file's name in its
        // place.
        const int node = Tarn::GltfDocument::taggedNodeIndex(asset.getName(entities[i]));
        if (node < 0 || std::size_t(node) >= nodes.size()) continue;
        // The position is an index into the asset's entity array, which Export copies in the same
        // order, so it is equally valid for model.entities.
        map.positions[std::size_t(node)] = std::int32_t(i);
        if (!names) continue;
        const auto& source = nodes[std::size_t(node)];
        // The last branch returns the empty source name instead of a literal, so the whole
        // expression stays a reference and no string is copied.
        const std::string& name = !source.name.empty() ? source.name
                                  : source.mesh >= 0
                                          ? document.getMeshes()[std::size_t(source.mesh)].name
                                          : source.name;
        if (name.empty()) {
            names->removeComponent(entities[i]);
        } else {
            if (!names->hasComponent(entities[i])) names->addComponent(entities[i]);
            names->setName(names->getInstance(entities[i]), name.c_str());
        }
    }
    return map;
}

// The renderables of the nodes that have a mesh, in node order.
std::vector<std::pair<int, std::int32_t>> meshNodes(const NodeIndexMapImpl& map,
                                                    const Tarn::GltfDocument& document,
                                                    const std::vector<utils::Entity>& entities,
                                                    filament::RenderableManager& rm) {
    std::vector<std::pair<int, std::int32_t>> out;
    const auto& nodes = document.getNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::int32_t position = map.IndexOf(int(i));
        if (nodes[i].mesh < 0 || position < 0) continue;
        // Entities are indexed by the map's positions, so the list must already hold the asset's
        // entities in their original order.
        if (!rm.getInstance(entities[std::size_t(position)]))
            continue; // nothing the loader could draw
        out.emplace_back(int(i), position);
    }
    return out;
}

std::uint8_t primitiveType(int mode) {
    switch (mode) {
    case 0: return 0;  // points
    case 1: return 1;  // lines
    default: return 4; // triangles
    }
}

} // namespace

// Returns null for empty input and for sizes beyond 32 bits, because the loader takes a 32-bit
// length and the cast would otherwise cut it: 2^32 + 10 bytes would be passed as 10.
FilamentAsset* Bridge::CreateAsset(AssetLoader& loader, const std::vector<std::uint8_t>& bytes,
                                   bool binary, bool instanced) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    if (!instanced) {
        return binary ? loader.createAssetFromBinary(bytes.data(), std::uint32_t(bytes.size()))
                      : loader.createAssetFromJson(bytes.data(), std::uint32_t(bytes.size()));
    }
    // The loader tells GLB from JSON by the container's magic.
    FilamentInstance* first = nullptr;
    // The call needs room for the instance pointers it creates; the one written to first is not
    // used further. Later instances come from AddCopy.
    return loader.createInstancedAsset(bytes.data(), std::uint32_t(bytes.size()), &first, 1);
}

// Adds one more instance of the asset and reports its root, entities and renderables. If the first
// checks or the loader fail, the output arguments are left as they were; if the entity count
// differs, root and entities are emptied.
bool Bridge::AddCopy(AssetLoader& loader, FilamentAsset* asset, const Tarn::ModelAsset& model,
                     utils::Entity& root, std::vector<utils::Entity>& entities,
                     std::vector<utils::Entity>& renderables) {
    // The loader builds a copy from the source data, which is gone once Release(asset) has been
    // called.
    if (!asset || !model.engine || !asset->getSourceAsset()) return false;
    FilamentInstance* copy = loader.createInstance(asset);
    if (!copy) return false;
    filament::TransformManager& tm = model.engine->getTransformManager();
    filament::RenderableManager& rm = model.engine->getRenderableManager();
    // The loader makes every copy's entities in the order of the first one's, which Export
    // listed; a copy that differs is not used.
    entities.assign(copy->getEntities(), copy->getEntities() + copy->getEntityCount());
    root = copy->getRoot();
    // Names, renderables and shared animations are carried over by position, so a list of another
    // length cannot be used. The components of the rejected copy are destroyed at once, while the
    // entities stay with the loader's asset.
    if (entities.size() != model.entities.size()) {
        Release(model.engine, root, entities);
        root = {};
        entities.clear();
        return false;
    }
    // An empty parent makes the copy's root a top-level transform, so it can be placed
    // independently.
    tm.setParent(tm.getInstance(root), {});
    // Takes the names from the model's entities, which Export has already given their real names.
    // A source entity without a name removes the copy's name as well, so no tag is left behind.
    if (utils::NameComponentManager* names = model.nameManager) {
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const utils::Entity from = model.entities[i];
            const char* name =
                    names->hasComponent(from) ? names->getName(names->getInstance(from)) : nullptr;
            if (!name) {
                names->removeComponent(entities[i]);
                continue;
            }
            if (!names->hasComponent(entities[i])) names->addComponent(entities[i]);
            names->setName(names->getInstance(entities[i]), name);
        }
    }
    renderables.clear();
    renderables.reserve(model.renderableRecords.size());
    // Keeps the order of the records, but leaves out those whose copied entity has no renderable,
    // so the result can be shorter than the record list.
    for (const auto& record : model.renderableRecords) {
        if (record.entity < entities.size() && rm.getInstance(entities[record.entity])) {
            renderables.push_back(entities[record.entity]);
        }
    }
    return true;
}

void Bridge::Release(filament::Engine* engine, utils::Entity root,
                     const std::vector<utils::Entity>& entities) {
    // Destroying an entity through the engine removes its Filament components, such as transform
    // and renderable, and leaves the entity id itself alive.
    if (!engine) return;
    // The loader's asset destroys the entities themselves when it goes.
    engine->destroy(root);
    for (utils::Entity entity : entities) engine->destroy(entity);
}

// Fills the model in dependency order: entities and materials first, then renderables, skins and
// the animator, which refer to them. With a null asset or no engine the model is left untouched,
// its root included.
void Bridge::Export(FilamentAsset* asset, const Tarn::GltfDocument& document,
                    Tarn::ModelAsset& model) {
    if (!asset || !model.engine) return;
    filament::RenderableManager& rm = model.engine->getRenderableManager();
    const NodeIndexMapImpl map = mapNodes(*asset, document, model.nameManager);

    model.entities.assign(asset->getEntities(), asset->getEntities() + asset->getEntityCount());
    model.materialInstances.assign(asset->getMaterialInstances(),
                                   asset->getMaterialInstances() +
                                           asset->getMaterialInstanceCount());

    // Maps a material instance pointer to its index in model.materialInstances, so primitives can
    // store a number instead of a pointer.
    tsl::robin_map<const filament::MaterialInstance*, std::uint32_t> materials(16);
    materials.max_load_factor(0.5f);
    for (std::size_t i = 0; i < model.materialInstances.size(); ++i) {
        materials.emplace(model.materialInstances[i], std::uint32_t(i));
    }

    const auto& nodes = document.getNodes();
    const auto drawn = meshNodes(map, document, model.entities, rm);
    model.renderables.reserve(drawn.size());
    model.renderableRecords.reserve(drawn.size());
    for (const auto& [node, position] : drawn) {
        const utils::Entity entity = model.entities[std::size_t(position)];
        const auto instance = rm.getInstance(entity);
        const auto& mesh = document.getMeshes()[std::size_t(nodes[std::size_t(node)].mesh)];
        Tarn::ModelAsset::RenderableRecord record;
        record.entity = std::uint32_t(position);
        // Primitive j of the renderable is paired with primitive j of the document's mesh; one
        // beyond the mesh's list counts as triangles.
        for (std::size_t j = 0; j < rm.getPrimitiveCount(instance); ++j) {
            Tarn::ModelAsset::Primitive primitive;
            // The loader keeps its buffers to itself.
            primitive.vertexBuffer = kNoBuffer;
            primitive.indexBuffer = kNoBuffer;
            const auto found = materials.find(rm.getMaterialInstanceAt(instance, j));
            primitive.materialInstance = found == materials.end() ? kNoBuffer : found->second;
            primitive.type =
                    primitiveType(j < mesh.primitives.size() ? mesh.primitives[j].mode : 4);
            // The index is taken before the push, so it is that of the new entry: with 3
            // primitives stored, a renderable with two more records 3 and 4.
            record.primitives.push_back(std::uint32_t(model.primitives.size()));
            model.primitives.push_back(primitive);
        }
        record.skin = nodes[std::size_t(node)].skin;
        const auto& weights = nodes[std::size_t(node)].weights;
        // At most four weights are kept, the same limit the animator applies: a node with 6
        // weights records 4.
        record.morphTargetCount = std::uint32_t(std::min<std::size_t>(weights.size(), 4));
        std::copy_n(weights.begin(), record.morphTargetCount, record.morphWeights);
        const filament::Box& box = rm.getAxisAlignedBoundingBox(instance);
        record.box.center = filament::math::double3(box.center);
        record.box.halfExtent = filament::math::double3(box.halfExtent);
        model.renderableRecords.push_back(std::move(record));
        model.renderables.push_back(entity);
    }

    const auto& skins = document.getSkins();
    model.skins.reserve(skins.size());
    std::vector<float> matrices;
    for (std::size_t s = 0; s < skins.size(); ++s) {
        Tarn::ModelAsset::Skin skin;
        skin.name = skins[s].name;
        document.readFloats(skins[s].inverseBindMatrices, matrices);
        // Starts with the identity for each joint, so a skin with missing or too few matrices
        // still has one per joint. With 40 floats and 3 joints, two matrices are read and the
        // third stays identity.
        skin.inverseBindMatrices.assign(skins[s].joints.size(), filament::math::mat4f());
        for (std::size_t j = 0; j < skins[s].joints.size() && (j + 1) * 16 <= matrices.size();
             ++j) {
            // glTF and mat4f both store matrices by column, so the 16 floats are copied without
            // transposing.
            std::copy_n(&matrices[j * 16], 16, &skin.inverseBindMatrices[j][0][0]);
        }
        for (int joint : skins[s].joints) {
            const std::int32_t position = map.IndexOf(joint);
            // An unmapped joint is stored as a null entity rather than dropped, because joints and
            // inverse bind matrices are matched by index.
            skin.joints.push_back(position < 0 ? utils::Entity()
                                               : model.entities[std::size_t(position)]);
        }
        // Targets are the drawn nodes that name this skin; nodes without a renderable have nothing
        // to receive bones.
        for (const auto& [node, position] : drawn) {
            if (nodes[std::size_t(node)].skin == int(s))
                skin.targets.push_back(model.entities[std::size_t(position)]);
        }
        model.skins.push_back(std::move(skin));
    }

    // Has to come after the entities and skins are complete, since the constructor turns them into
    // positions. A document without animations gets no animator here.
    if (!document.getAnimations().empty()) model.animator = new AnimatorGltf(&model, map, document);

    const filament::Aabb box = asset->getBoundingBox();
    const filament::math::double3 low(box.min);
    const filament::math::double3 high(box.max);
    // Turns corners into center and half size: -1 and 3 on an axis become center 1 and half extent
    // 2. The corners are widened to double before the arithmetic.
    model.boundingBox.center = (low + high) * 0.5;
    model.boundingBox.halfExtent = (high - low) * 0.5;
    model.ownership = Tarn::OWN_ANIMATOR;
    model.root = asset->getRoot(); // last: the asset counts as built from here on
}

// Frees the source data the loader keeps for making instances; the asset and its entities remain,
// but AddCopy returns false from then on.
void Bridge::Release(FilamentAsset* asset) {
    if (asset) asset->releaseSourceData();
}

} // namespace gltfio
