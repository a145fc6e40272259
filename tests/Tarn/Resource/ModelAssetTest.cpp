// Model assets: what each ownership mask destroys, instances and clones over shared geometry,
// building them once the asset is built, and renderable holders.

#include <gtest/gtest.h>

#include "ModelAssetTestSupport.h"
#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Scene/RenderableHolder.h"
#include "Tarn/Resource/SkinningBuffer.h"

#include "Embedded/MaterialUnlit.h"

#include <filament/BufferObject.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <cstring>
#include <memory>
#include <string>

using namespace filament::math;

namespace {

using Tarn::Testing::AnimatorCounts;
using Tarn::Testing::CountingAnimator;

// Whether an engine object was destroyed before: destroying it again is refused (the engine
// throws or answers false), while a live object is destroyed now. Not for material instances,
// whose destruction reads the object.
template <typename T> bool destroyedBefore(filament::Engine& engine, T* object) {
    // The check has a side effect: a live object answers false here and is gone afterwards, so
    // asking twice about the same pointer gives false, then true. Ask once per object, and after
    // that do not use it.
    try {
        return !engine.destroy(object);
    } catch (...) {
        return true;
    }
}

// Material instances with recorded settings: the owners forget the record when they destroy one.
bool materialInstanceDestroyed(filament::MaterialInstance* instance) {
    // The record is looked up by pointer, so this also works after the instance itself is gone. An
    // instance that had no settings recorded would count as destroyed too, so use it with
    // instances whose settings were recorded.
    return Tarn::MaterialInstanceDuplicator::getRecordedCount(instance) == 0;
}

// Each test gets a fresh context on the no-op backend, so engine objects are created and destroyed
// without a GPU or a window.
class ModelAssetTest : public ::testing::Test {
protected:
    // Builds a separate material from the embedded package, which a test can hand to an asset to
    // destroy. In contrast, unlit() looks up the material the context already holds.
    filament::Material* buildMaterial() {
        const auto package = Tarn::Embedded::MaterialUnlit();
        return filament::Material::Builder().package(package.data(), package.size()).build(mEngine);
    }
    filament::Material* unlit() { return mContext.findMaterial("::unlit"); }
    bool alive(utils::Entity e) { return utils::EntityManager::get().isAlive(e); }
    std::string nameOf(utils::Entity e) {
        utils::NameComponentManager& names = *mContext.getNameManager();
        // An entity without a name component, or with a null name, gives an empty string, so
        // callers can compare the result directly without a null check.
        const char* name = names.hasComponent(e) ? names.getName(names.getInstance(e)) : nullptr;
        return name ? name : "";
    }

    // Must stay the first member: the references below are initialised from it in declaration
    // order.
    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
    filament::Engine& mEngine = *mContext.getEngine();
    filament::RenderableManager& mRm = mEngine.getRenderableManager();
    filament::TransformManager& mTm = mEngine.getTransformManager();
};

// Runs the same steps for each mask: fill an asset with one or more objects of every kind, save
// the handles, set the mask, delete the asset, then compare each object's fate with its bit.
TEST_F(ModelAssetTest, OwnershipMaskSelectsWhatDies) {
    // Each mask on a fully filled asset: afterwards exactly the owned objects are gone (destroyed
    // once, with the asset: a second destruction would have failed it) and the others alive.
    struct Case {
        const char* name;
        std::uint32_t mask;
    };
    // In 0x3EF the bit 0x10 is clear and the other nine of the low ten are set. The masks thus
    // cover full, nearly full, partial and empty ownership.
    const Case cases[] = {{"everything", Tarn::OWN_ALL},
                          {"all but materials", 0x3EF},
                          {"what a clone owns", Tarn::ModelAsset::CLONE_OWNERSHIP},
                          {"nothing", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the asset because the animator reports its deletion through this
        // pointer, and the counts are read after the asset is gone.
        AnimatorCounts counts;
        auto* asset = new Tarn::ModelAsset(mContext);
        EXPECT_EQ(asset->ownership, Tarn::OWN_ALL);
        // A new material for every case, since the case ends with it destroyed, either by the
        // asset or by the check further down.
        filament::Material* material = buildMaterial();
        ASSERT_NE(material, nullptr);
        Tarn::Testing::FillTwoSquares(*asset, material, nullptr, true);
        asset->materials.push_back(material);
        filament::Texture* texture = filament::Texture::Builder().width(1).height(1).build(mEngine);
        asset->textures.push_back(texture);
        filament::BufferObject* object = filament::BufferObject::Builder().size(16).build(mEngine);
        asset->bufferObjects.push_back(object);
        auto* animator = new CountingAnimator(&counts);
        asset->animator = animator;
        asset->skinningBuffers.push_back(new Tarn::SkinningBuffer(mEngine, 2, true));
        asset->renderables.push_back(asset->entities[0]); // listed twice: still destroyed once
        // Handles and lists are copied out before the delete, because the asset's own vectors
        // disappear with it.
        const utils::Entity root = asset->root;
        const std::vector<utils::Entity> entities = asset->entities;
        const std::vector<filament::MaterialInstance*> instances = asset->materialInstances;
        filament::VertexBuffer* vb = asset->vertexBuffers[0];
        filament::IndexBuffer* ib = asset->indexBuffers[0];
        Tarn::SkinningBuffer* skinning = asset->skinningBuffers[0];
        Tarn::VertexBufferDescriptor* vertexDescriptor = asset->vertexBufferDescriptors[0];
        Tarn::IndexBufferDescriptor* indexDescriptor = asset->indexBufferDescriptors[0];
        // The mask is changed after filling, so all cases build the same asset and differ just in
        // what its destruction takes along.
        asset->ownership = c.mask;
        delete asset;

        auto owned = [&](std::uint32_t bit) { return (c.mask & bit) != 0; };
        // An entity handle includes a generation, so asking about a destroyed one is valid and
        // answers false.
        EXPECT_EQ(alive(root), !owned(Tarn::OWN_ENTITIES));
        for (utils::Entity e : entities) EXPECT_EQ(alive(e), !owned(Tarn::OWN_ENTITIES));
        EXPECT_EQ(counts.deleted, owned(Tarn::OWN_ANIMATOR) ? 1 : 0);
        // Release what survived in a valid order: instances before their material.
        for (filament::MaterialInstance* mi : instances) {
            EXPECT_EQ(materialInstanceDestroyed(mi), owned(Tarn::OWN_MATERIAL_INSTANCES));
            if (!owned(Tarn::OWN_MATERIAL_INSTANCES)) {
                // The record lives outside the instance, so destroying the instance through the
                // engine alone would leave it behind, and a later instance at the same address
                // could seem to have settings.
                Tarn::MaterialInstanceDuplicator::forget(mi);
                mEngine.destroy(mi);
            }
        }
        // These checks double as cleanup. With the mask 0, for example, each one finds a live
        // object, answers false as expected and destroys it, so nothing is carried into the next
        // case.
        EXPECT_EQ(destroyedBefore(mEngine, material), owned(Tarn::OWN_MATERIALS));
        EXPECT_EQ(destroyedBefore(mEngine, texture), owned(Tarn::OWN_TEXTURES));
        EXPECT_EQ(destroyedBefore(mEngine, object), owned(Tarn::OWN_BUFFER_OBJECTS));
        EXPECT_EQ(destroyedBefore(mEngine, vb), owned(Tarn::OWN_VERTEX_BUFFERS));
        EXPECT_EQ(destroyedBefore(mEngine, ib), owned(Tarn::OWN_INDEX_BUFFERS));
        if (!owned(Tarn::OWN_ANIMATOR)) delete animator;
        if (!owned(Tarn::OWN_SKINNING_BUFFERS)) delete skinning;
        // A single bit covers both descriptors, so they are either both gone with the asset or
        // both deleted here.
        if (!owned(Tarn::OWN_DESCRIPTORS)) {
            delete vertexDescriptor;
            delete indexDescriptor;
        }
        if (!owned(Tarn::OWN_ENTITIES)) {
            // Two steps are needed: the engine removes the components attached to the entity, then
            // the entity manager gives up the entity itself. The other order would leave
            // components on a dead entity.
            for (utils::Entity e : entities) mEngine.destroy(e);
            utils::EntityManager::get().destroy(entities.size(),
                                                const_cast<utils::Entity*>(entities.data()));
            mEngine.destroy(root);
            utils::EntityManager::get().destroy(root);
        }
    }
    // A new asset owns nothing yet and ends quietly.
    delete new Tarn::ModelAsset(&mEngine);
}

// Instantiates an asset that is already built, once for each combination of the two share flags,
// and checks the copied tree, the materials and the animation parts before and after deleting the
// instance.
TEST_F(ModelAssetTest, InstancesCopyTheTreeAndShareWhatTheFlagsSay) {
    struct Case {
        const char* name;
        std::uint32_t share;
    };
    const Case cases[] = {
            {"own everything", 0},
            {"shared materials", Tarn::ModelAsset::SHARE_MATERIALS},
            {"shared animator", Tarn::ModelAsset::SHARE_ANIMATOR},
            {"both shared", Tarn::ModelAsset::SHARE_MATERIALS | Tarn::ModelAsset::SHARE_ANIMATOR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimatorCounts counts;
        Tarn::ModelAsset asset(mContext);
        // The last argument true yields two renderables, one on the body and one on the wheel;
        // with false there is just one.
        Tarn::Testing::FillTwoSquares(asset, unlit(), nullptr, true);
        asset.animator = new CountingAnimator(&counts);
        asset.skinningBuffers.push_back(new Tarn::SkinningBuffer(mEngine, 2, true));
        const bool shareMaterials = c.share & Tarn::ModelAsset::SHARE_MATERIALS;
        const bool shareAnimator = c.share & Tarn::ModelAsset::SHARE_ANIMATOR;

        Tarn::ModelAssetInstance* instance = asset.instantiate(c.share);
        ASSERT_TRUE(instance->isBuilt());
        // The share flags given to instantiate are kept, and BUILT is added to them once the tree
        // exists.
        EXPECT_EQ(instance->flags, c.share | Tarn::ModelAssetInstance::BUILT);
        // The index is the instance's slot in the asset's list. Deletion sets that slot to null
        // and does not shorten the list.
        EXPECT_EQ(instance->index, 0);
        ASSERT_EQ(asset.instances.size(), 1u);

        // The node tree: new entities, names and local transforms copied, an identity root.
        ASSERT_EQ(instance->entities.size(), 2u);
        const utils::Entity body = instance->entities[0], wheel = instance->entities[1];
        EXPECT_NE(body, asset.entities[0]);
        EXPECT_EQ(nameOf(body), "body");
        EXPECT_EQ(nameOf(wheel), "wheel");
        // Parent links must point into the copy: the body hangs from the instance's root and the
        // wheel from the copied body, not from the asset's nodes.
        EXPECT_EQ(mTm.getParent(mTm.getInstance(body)), instance->root);
        EXPECT_EQ(mTm.getParent(mTm.getInstance(wheel)), body);
        // Matrices are stored by column, so element 3 is the translation; the body keeps its local
        // z of -2.
        EXPECT_EQ(mTm.getTransform(mTm.getInstance(body))[3].z, -2.0f);
        EXPECT_EQ(mTm.getTransform(mTm.getInstance(instance->root)), mat4f());
        EXPECT_TRUE(mTm.getParent(mTm.getInstance(instance->root)).isNull());

        // Renderables over the asset's geometry with shared or duplicated material instances.
        ASSERT_EQ(instance->renderables.size(), 2u);
        const auto r = mRm.getInstance(body);
        ASSERT_TRUE(r);
        EXPECT_EQ(mRm.getPrimitiveCount(r), 2u);
        ASSERT_EQ(instance->materialInstances.size(), 2u);
        EXPECT_EQ(mRm.getMaterialInstanceAt(r, 1), instance->materialInstances[1]);
        EXPECT_EQ(instance->materialInstances[0] == asset.materialInstances[0], shareMaterials);
        if (!shareMaterials) {
            EXPECT_EQ(instance->materialInstances[0]->getMaterial(), unlit());
            // A duplicate carries a record of its own with two settings, which also lets
            // materialInstanceDestroyed follow it after the instance is deleted.
            EXPECT_EQ(Tarn::MaterialInstanceDuplicator::getRecordedCount(
                              instance->materialInstances[0]),
                      2u);
        }
        // Skinning buffers and the animator.
        ASSERT_EQ(instance->skinningBuffers.size(), 1u);
        EXPECT_EQ(instance->skinningBuffers[0] == asset.skinningBuffers[0], shareAnimator);
        EXPECT_EQ(instance->skinningBuffers[0]->getBoneCount(), 2u);
        // One attachment in either case. The asset's buffer was added after its renderables were
        // built, so when it is shared the single attachment is the instance's, and it drops to
        // zero below.
        EXPECT_EQ(instance->skinningBuffers[0]->getAttachmentCount(), 1u);
        // With a shared animator the instance's own pointer stays null, so code using an instance
        // must be ready for that and turn to the asset's animator.
        EXPECT_EQ(instance->animator != nullptr, !shareAnimator);
        EXPECT_EQ(counts.forInstance, shareAnimator ? 0 : 1);

        const std::vector<filament::MaterialInstance*> used = instance->materialInstances;
        delete instance;
        EXPECT_EQ(asset.instances[0], nullptr);
        EXPECT_FALSE(alive(body));
        // Counts the instance's own animator at most; the asset's is still alive at this point.
        EXPECT_EQ(counts.deleted, shareAnimator ? 0 : 1);
        EXPECT_EQ(asset.skinningBuffers[0]->getAttachmentCount(), 0u); // a shared buffer lets go
        // Shared instances survive the instance (the asset still owns them), duplicates do not.
        for (filament::MaterialInstance* mi : used)
            EXPECT_EQ(materialInstanceDestroyed(mi), !shareMaterials);
        for (filament::MaterialInstance* mi : asset.materialInstances)
            EXPECT_FALSE(materialInstanceDestroyed(mi));
        asset.completeDerived(0); // skips the destroyed instance
    }
}

// Derives two instances and two clones from an asset that has no root yet, drops one of each, then
// fills the asset and completes the rest twice.
TEST_F(ModelAssetTest, DerivedModelsWaitForTheRootAndBuildOnce) {
    AnimatorCounts counts;
    Tarn::ModelAsset asset(mContext);
    // Without a root there is no tree to copy, so instantiate returns a registered but unbuilt
    // instance whose root is null until completeDerived runs.
    Tarn::ModelAssetInstance* early = asset.instantiate(Tarn::ModelAsset::SHARE_MATERIALS);
    Tarn::ModelAssetInstance* dropped = asset.instantiate(0);
    // Held in pointers declared after the asset, so clones still alive at the end of the test are
    // destroyed before their source.
    std::unique_ptr<Tarn::ModelAsset> clone(asset.clone());
    std::unique_ptr<Tarn::ModelAsset> droppedClone(asset.clone());
    EXPECT_FALSE(early->isBuilt());
    EXPECT_TRUE(early->root.isNull());
    EXPECT_TRUE(clone->root.isNull());
    EXPECT_EQ(clone->source, &asset);
    ASSERT_EQ(asset.clones.size(), 2u);
    // Dropped before it was ever built, so its deletion has to cope with a null root, and
    // completeDerived has to pass over its empty slot.
    delete dropped;
    droppedClone.reset(); // leaves the source's list
    EXPECT_EQ(asset.clones[1], nullptr);

    // The loader finishes: the asset is built and the derived models follow.
    Tarn::Testing::FillTwoSquares(asset, unlit(), nullptr, false);
    // Set before completeDerived, because the clone's animator is made from this one during that
    // call.
    asset.animator = new CountingAnimator(&counts);
    asset.completeDerived(Tarn::ModelAsset::SHARE_MATERIALS);
    ASSERT_TRUE(early->isBuilt());
    EXPECT_EQ(early->renderables.size(), 1u);
    EXPECT_EQ(early->materialInstances, asset.materialInstances);
    ASSERT_FALSE(clone->root.isNull());
    const utils::Entity earlyRoot = early->root, cloneRoot = clone->root;
    // A repeated call, even with other flags, must leave built models alone. The roots stay equal
    // and the count for clones stays at 1; a second build would raise it to 2.
    asset.completeDerived(0);
    EXPECT_EQ(early->root, earlyRoot);
    EXPECT_EQ(clone->root, cloneRoot);
    EXPECT_EQ(counts.forModel, 1);

    // The clone shares geometry and materials, owns its entities and duplicated instances.
    EXPECT_EQ(clone->ownership, 0x1A1u);
    EXPECT_EQ(clone->vertexBuffers, asset.vertexBuffers);
    EXPECT_EQ(clone->indexBuffers, asset.indexBuffers);
    EXPECT_EQ(clone->primitives.size(), 2u);
    ASSERT_EQ(clone->materialInstances.size(), 2u);
    // The clone has duplicates although completeDerived was given SHARE_MATERIALS, while the early
    // instance, created with that flag, uses the asset's own.
    EXPECT_NE(clone->materialInstances[0], asset.materialInstances[0]);
    ASSERT_EQ(clone->renderables.size(), 1u);
    EXPECT_NE(clone->renderables[0], asset.renderables[0]);
    EXPECT_EQ(nameOf(clone->entities[1]), "wheel");
    EXPECT_NE(clone->animator, nullptr);

    // A clone destroyed first leaves the source's buffers alive; its own parts die.
    const utils::Entity cloneBody = clone->entities[0];
    filament::MaterialInstance* cloneMaterial = clone->materialInstances[0];
    clone.reset();
    EXPECT_FALSE(alive(cloneBody));
    EXPECT_EQ(counts.deleted, 1);
    // Clearing these bits hands the buffers to the test. Otherwise the asset would destroy them a
    // second time when it goes out of scope. The engine answering true shows that the clone had
    // left them alive.
    asset.ownership &= ~(Tarn::OWN_VERTEX_BUFFERS | Tarn::OWN_INDEX_BUFFERS);
    EXPECT_TRUE(mEngine.destroy(asset.vertexBuffers[0]));
    EXPECT_TRUE(mEngine.destroy(asset.indexBuffers[0]));
    EXPECT_TRUE(materialInstanceDestroyed(cloneMaterial));
}

TEST_F(ModelAssetTest, RecordsBuildRenderablesWithRangesSkinsAndMorphTargets) {
    Tarn::ModelAsset asset(mContext);
    Tarn::Testing::FillTwoSquares(asset, unlit(), nullptr, true);
    ASSERT_EQ(asset.renderables.size(), 2u);
    const auto body = mRm.getInstance(asset.entities[0]);
    const auto wheel = mRm.getInstance(asset.entities[1]);
    ASSERT_TRUE(body && wheel);
    EXPECT_EQ(mRm.getPrimitiveCount(body), 2u);
    EXPECT_EQ(mRm.getMaterialInstanceAt(body, 0), asset.materialInstances[0]);
    EXPECT_TRUE(mRm.isShadowCaster(body));
    EXPECT_TRUE(mRm.isShadowReceiver(body));
    // The box encloses both squares: x runs from -1.5 to 1.5, giving a half extent of 1.5, and y
    // from -0.5 to 0.5, giving 0.5.
    EXPECT_EQ(mRm.getAxisAlignedBoundingBox(body).halfExtent, float3(1.5f, 0.5f, 0.1f));
    EXPECT_EQ(mRm.getPrimitiveCount(wheel), 1u);

    // A record naming a missing primitive builds nothing and is left out.
    Tarn::ModelAsset broken(mContext);
    Tarn::Testing::FillTwoSquares(broken, unlit(), nullptr, false);
    // The asset has two primitives, so 0 and 1 are the valid indices. One bad index drops the
    // whole record, even though its other entries are valid.
    broken.renderableRecords[0].primitives.push_back(9);
    // Filling has already built renderables, so the list is emptied first; otherwise the earlier
    // entries would hide the result of the second build.
    broken.renderables.clear();
    broken.buildRenderables();
    EXPECT_TRUE(broken.renderables.empty());

    // Descriptors without data make no buffers: the asset keeps none of them.
    Tarn::ModelAsset empty(mContext);
    EXPECT_FALSE(empty.addBuffers(Tarn::createVertexBufferDescriptor(true, true),
                                  new Tarn::IndexBufferDescriptorImpl()));
    EXPECT_TRUE(empty.vertexBuffers.empty());
    EXPECT_TRUE(empty.vertexBufferDescriptors.empty());
    EXPECT_TRUE(empty.indexBufferDescriptors.empty());
}

// Two holders are tried: the first releases by bit, by move and by destructor, the second forgets
// its handles with reset and then releases a doubled entity.
TEST_F(ModelAssetTest, RenderableHolderReleasesBySelectedBits) {
    filament::Material* material = unlit();
    // Gives a holder one object of each kind and two distinct entities, all created by the test,
    // so whatever the holder does not release must be destroyed here.
    auto fill = [&](Tarn::RenderableHolder& holder) {
        holder.entity = utils::EntityManager::get().create();
        holder.secondEntity = utils::EntityManager::get().create();
        holder.vertexBuffer = filament::VertexBuffer::Builder()
                                      .vertexCount(3)
                                      .bufferCount(1)
                                      .attribute(filament::VertexAttribute::POSITION, 0,
                                                 filament::VertexBuffer::AttributeType::FLOAT3)
                                      .build(mEngine);
        holder.indexBuffer = filament::IndexBuffer::Builder().indexCount(3).build(mEngine);
        holder.materialInstance = material->createInstance();
        holder.texture = filament::Texture::Builder().width(1).height(1).build(mEngine);
    };
    {
        Tarn::RenderableHolder holder(mContext);
        EXPECT_EQ(holder.ownership, Tarn::OWN_ALL);
        fill(holder);
        // Saved first, because release sets the holder's handle to null.
        filament::VertexBuffer* vb = holder.vertexBuffer;
        holder.release(Tarn::OWN_VERTEX_BUFFERS);
        holder.release(Tarn::OWN_VERTEX_BUFFERS); // harmless once the handle is null
        EXPECT_EQ(holder.vertexBuffer, nullptr);
        EXPECT_TRUE(destroyedBefore(mEngine, vb));
        EXPECT_NE(holder.indexBuffer, nullptr);
        EXPECT_TRUE(alive(holder.entity));
        // The destructor releases what the holder owns: all but the material instance.
        holder.ownership &= ~Tarn::OWN_MATERIAL_INSTANCES;
        filament::MaterialInstance* mi = holder.materialInstance;
        filament::IndexBuffer* ib = holder.indexBuffer;
        const utils::Entity a = holder.entity, b = holder.secondEntity;
        {
            // The move empties the source, so each object is destroyed once, at the end of this
            // block. The mask has to move along as well: the material instance is still alive
            // afterwards, as its destruction below shows.
            Tarn::RenderableHolder moved(std::move(holder));
            EXPECT_TRUE(holder.entity.isNull());
        }
        EXPECT_FALSE(alive(a));
        EXPECT_FALSE(alive(b));
        EXPECT_TRUE(destroyedBefore(mEngine, ib));
        EXPECT_TRUE(mEngine.destroy(mi));
    }
    {
        // reset forgets the handles and destroys nothing; equal entities die once.
        Tarn::RenderableHolder holder(mContext);
        fill(holder);
        filament::VertexBuffer* vb = holder.vertexBuffer;
        filament::IndexBuffer* ib = holder.indexBuffer;
        filament::MaterialInstance* mi = holder.materialInstance;
        filament::Texture* texture = holder.texture;
        const utils::Entity a = holder.entity;
        // Destroyed by hand because reset will drop the handle without destroying the entity. The
        // first entity is kept alive for the last check.
        utils::EntityManager::get().destroy(holder.secondEntity);
        holder.box[0] = 4.0;
        holder.reset();
        EXPECT_EQ(holder.vertexBuffer, nullptr);
        EXPECT_TRUE(holder.entity.isNull());
        // The box is plain data, not a handle, and keeps its value through reset.
        EXPECT_EQ(holder.box[0], 4.0);
        EXPECT_EQ(holder.ownership, Tarn::OWN_ALL);
        // The engine answers true for an object that was still alive, so these four lines both
        // prove that reset destroyed nothing and clean up after it.
        EXPECT_TRUE(mEngine.destroy(vb));
        EXPECT_TRUE(mEngine.destroy(ib));
        EXPECT_TRUE(mEngine.destroy(mi));
        EXPECT_TRUE(mEngine.destroy(texture));
        // Both handles name the entity that survived reset. Release must notice that they are
        // equal, destroy it once and set both to null.
        holder.entity = holder.secondEntity = a;
        holder.release(Tarn::OWN_ENTITIES);
        EXPECT_FALSE(alive(a));
        EXPECT_TRUE(holder.secondEntity.isNull());
    }
}

} // namespace
