// Model resources over a model asset: named options, the animator rule, instance resources and
// progress forwarding; the loader's file reading.

#include <gtest/gtest.h>

#include "ModelAssetTestSupport.h"
#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Core/Box.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/ModelAssetInstance.h"
#include "Tarn/Resource/ModelResource.h"
#include "Tarn/Resource/ModelResourceInstance.h"
#include "Tarn/Resource/ResourceLoader.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/Path.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A model resource whose background load a test completes: the asset is filled on the step
// that reaches 1.0, as a loader's resource would do it.
class SteppedModel : public Tarn::ModelResource {
public:
    SteppedModel(Tarn::Context& context, float progress)
        : ModelResource(new Tarn::ModelAsset(context)), mProgress(progress) {
        if (progress >= 1.0f) finish();
    }
    float getProgress() const override { return mProgress; }
    float update() override {
        ++updates;
        return mProgress;
    }
    void finish() {
        Tarn::Testing::FillTwoSquares(*mAsset, mUnlitSource, nullptr, false);
        mAsset->animator = new Tarn::Testing::CountingAnimator(&animators);
        mAsset->completeDerived(getShareFlags());
        mProgress = 1.0f;
    }
    static inline filament::Material* mUnlitSource = nullptr;
    static inline Tarn::Testing::AnimatorCounts animators; // outlives the asset the base deletes
    float mProgress;
    int updates = 0;
};

class ModelResourceTest : public ::testing::Test {
protected:
    void SetUp() override { SteppedModel::mUnlitSource = mContext.findMaterial("::unlit"); }
    Tarn::Context mContext{nullptr, Tarn::Context::BACKEND_NOOP};
};

TEST_F(ModelResourceTest, NamedOptionsAreExactAndInstancesKeepTheirCopy) {
    SteppedModel model(mContext, 1.0f);
    EXPECT_EQ(model.getKind(), Tarn::ResourceKind::MODEL);
    model.setOption("Animator.share");
    model.setOption("animator.share ");
    model.setOption(nullptr);
    EXPECT_EQ(model.getFlags(), 0u);
    model.setOption("animator.share");
    model.setOption("material.share");
    EXPECT_EQ(model.getFlags(), 0x18u);
    EXPECT_TRUE(model.getOption("material.share"));
    EXPECT_FALSE(model.getOption("MATERIAL.SHARE"));
    EXPECT_EQ(model.getShareFlags(),
              Tarn::ModelAsset::SHARE_ANIMATOR | Tarn::ModelAsset::SHARE_MATERIALS);

    Tarn::Resource* made[1] = {};
    ASSERT_EQ(model.createInstances(made, 1), 1u);
    std::unique_ptr<Tarn::Resource> instance(made[0]);
    model.clearOption("material.share"); // later changes do not reach the instance
    EXPECT_FALSE(model.getOption("material.share"));
    auto* typed = static_cast<Tarn::ModelResourceInstance*>(instance.get());
    EXPECT_EQ(typed->getFlags(), 0x18u);
    ASSERT_NE(instance->getAssetInstance(), nullptr);
    EXPECT_EQ(instance->getAssetInstance()->flags,
              Tarn::ModelAsset::SHARE_ANIMATOR | Tarn::ModelAsset::SHARE_MATERIALS |
                      Tarn::ModelAssetInstance::BUILT | Tarn::ModelAssetInstance::HELD);
    EXPECT_EQ(instance->getMaterialInstances()[0], model.getMaterialInstances()[0]);

    // A texture (or any base) resource ignores the options.
    Tarn::Resource plain;
    plain.setOption("animator.share");
    EXPECT_FALSE(plain.getOption("animator.share"));
}

TEST_F(ModelResourceTest, InstancesAnswerForTheirOwnEntitiesAndTheParentsBoundsAndProgress) {
    SteppedModel model(mContext, 0.5f);
    Tarn::Resource* made[3] = {nullptr, nullptr, nullptr};
    EXPECT_EQ(model.createInstances(made, 0), 0u);
    EXPECT_EQ(made[0], nullptr);
    EXPECT_EQ(model.updates, 0);
    ASSERT_EQ(model.createInstances(made, 2), 2u);
    EXPECT_EQ(made[2], nullptr);
    EXPECT_EQ(model.updates, 1); // one update step per call
    EXPECT_EQ(model.getInstanceCount(), 2u);
    EXPECT_TRUE(model.hasInstances());
    std::unique_ptr<Tarn::Resource> first(made[0]), second(made[1]);
    EXPECT_TRUE(first->isInstance());
    EXPECT_TRUE(first->isInstanceOf(&model));
    SteppedModel other(mContext, 1.0f);
    EXPECT_FALSE(first->isInstanceOf(&other));
    EXPECT_FALSE(model.isInstance());
    EXPECT_EQ(static_cast<Tarn::ModelResourceInstance*>(second.get())->getIndex(), 1u);

    // Before the parent completes: its progress, no entities yet.
    EXPECT_EQ(first->getProgress(), 0.5f);
    EXPECT_EQ(first->update(), 0.5f);
    EXPECT_TRUE(first->getRootEntity().isNull());
    EXPECT_EQ(first->getRenderableCount(), 0u);

    model.finish();
    EXPECT_EQ(first->getProgress(), 1.0f);
    ASSERT_FALSE(first->getRootEntity().isNull());
    EXPECT_NE(first->getRootEntity(), model.getRootEntity());
    EXPECT_EQ(first->getEntityCount(), 2u);
    EXPECT_EQ(first->getRenderableCount(), 1u);
    EXPECT_NE(first->getRenderables()[0], model.getRenderables()[0]);
    Tarn::Box box;
    ASSERT_TRUE(first->getBoundingBox(box));
    EXPECT_EQ(box.halfExtent.x, 1.5);
    EXPECT_EQ(first->getMaterialInstanceCount(), 2u);
    EXPECT_NE(first->getMaterialInstances()[0], model.getMaterialInstances()[0]); // duplicates

    // The animator rule: each instance has its own unless the animator is shared.
    EXPECT_EQ(model.getAnimator(), nullptr);
    ASSERT_NE(first->getAnimator(), nullptr);
    EXPECT_NE(first->getAnimator(), second->getAnimator());
    model.setOption("animator.share");
    EXPECT_EQ(model.getAnimator(), model.getAsset()->animator);
    first.reset();
    EXPECT_EQ(model.getAsset()->instances[0], nullptr);
}

TEST_F(ModelResourceTest, AnimatorOfAModelWithoutInstancesIsTheAssets) {
    SteppedModel model(mContext, 1.0f);
    EXPECT_EQ(model.getAnimator(), model.getAsset()->animator);
    EXPECT_NE(model.getAnimator(), nullptr);
    Tarn::ModelResource empty(nullptr);
    Tarn::Box box;
    EXPECT_FALSE(empty.getBoundingBox(box));
    EXPECT_EQ(empty.getAnimator(), nullptr);
    EXPECT_EQ(empty.getEntities(), nullptr);
}

// A loader that keeps the bytes its data load was given.
class BytesLoader : public Tarn::ResourceLoader {
public:
    Tarn::Resource* load(const void* data, std::size_t size,
                         const Tarn::ResourceOptions*) override {
        ++calls;
        if (!data) return nullptr;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        seen.assign(bytes, bytes + size);
        return new Tarn::Resource();
    }
    Tarn::Resource* load(const utils::Path& path, const Tarn::ResourceOptions* options) override {
        return loadFile(path, options);
    }
    Tarn::Resource* loadAsync(const utils::Path& path,
                              const Tarn::ResourceOptions* options) override {
        return load(path, options);
    }
    std::vector<std::uint8_t> seen;
    int calls = 0;
};

TEST(ResourceLoaderFiles, PathLoadsReadTheWholeFile) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("tessary-loader-" + std::to_string(::getpid()) + ".bin");
    std::vector<std::uint8_t> bytes(10000); // more than two 4096-byte blocks
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    BytesLoader loader;
    std::unique_ptr<Tarn::Resource> resource(loader.loadAsync(utils::Path(file.string()), nullptr));
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(loader.seen, bytes);
    EXPECT_EQ(resource->getOwner(), nullptr); // a synchronous loader tracks nothing
    EXPECT_TRUE(loader.getTracked().empty());

    std::filesystem::remove(file);
    EXPECT_EQ(loader.load(utils::Path(file.string()), nullptr), nullptr);
    EXPECT_EQ(loader.load(utils::Path(file.parent_path().string()), nullptr), nullptr);
    EXPECT_EQ(loader.calls, 1); // the data load is not reached for a missing file or a folder
}

} // namespace

// A placed copy (an instance resource) or a clone that outlives its model is taken out of use
// and stays safe to ask and to delete: the model's destruction used to free the copy's entities
// twice (glTF) or leave it pointing into freed memory (Assimp). Run under the sanitizers.
TEST_F(ModelResourceTest, CopiesThatOutliveTheirModelAreSafe) {
    Tarn::LoaderGLTF gltf(mContext);
    Tarn::LoaderAssimp assimp(mContext);
    const std::string data = TESSARY_TEST_DATA_DIR;
    const struct {
        Tarn::ResourceLoader* loader;
        std::string file;
    } cases[] = {
            {&gltf, data + "/resources/animated.gltf"},
            {&gltf, data + "/resources/skinned.gltf"},
            {&gltf, data + "/resources/textured_quad.gltf"},
            {&assimp, data + "/Assimp/two_colours.obj"},
    };
    filament::RenderableManager& rm = mContext.getEngine()->getRenderableManager();
    filament::TransformManager& tm = mContext.getEngine()->getTransformManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Tarn::Resource> model(c.loader->load(utils::Path(c.file), nullptr));
        ASSERT_TRUE(model);
        Tarn::Resource* made[2] = {};
        ASSERT_EQ(model->createInstances(made, 2), 2u);
        std::unique_ptr<Tarn::Resource> first(made[0]);
        std::unique_ptr<Tarn::Resource> second(made[1]);
        std::unique_ptr<Tarn::ModelAsset> clone(model->getAsset()->clone());
        ASSERT_GT(first->getRenderableCount(), 0u);
        const utils::Entity drawn = first->getRenderables()[0];
        const utils::Entity cloned = clone->renderables.at(0);
        Tarn::AnimatorImpl* animator = first->getAnimator();
        second.reset(); // one copy goes before the model, as ever

        model.reset();
        // What is left draws nothing and answers as a copy without a model.
        EXPECT_FALSE(rm.getInstance(drawn));
        EXPECT_FALSE(tm.getInstance(drawn));
        EXPECT_FALSE(rm.getInstance(cloned));
        EXPECT_EQ(first->getRenderableCount(), 0u);
        EXPECT_EQ(first->getEntityCount(), 0u);
        EXPECT_TRUE(first->getRootEntity().isNull());
        Tarn::Box box;
        EXPECT_FALSE(first->getBoundingBox(box));
        EXPECT_FALSE(first->isInstanceOf(nullptr));
        EXPECT_TRUE(clone->renderables.empty());
        // An animator handed out before stays usable.
        EXPECT_EQ(first->getAnimator(), animator);
        if (animator) {
            animator->resetPose();
            std::vector<std::string> names;
            animator->getAnimationNames(names);
            for (const std::string& name : names) animator->applyAnimation(name, 0.25f);
            animator->updateBoneMatrices();
        }
        if (clone->animator) clone->animator->resetPose();
        first.reset();
        clone.reset();
    }
}
