#pragma once

// A small model asset for the model tests: a root, a "body" node 2 units in front of the origin
// and a "wheel" node under it; one vertex buffer and one index buffer hold two squares, and the
// body's renderable draws them as two primitives over their own ranges of the shared index
// buffer, each with its own material instance.

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Resource/IndexBufferDescriptor.h"
#include "Tarn/Resource/MaterialInstanceDuplicator.h"
#include "Tarn/Resource/ModelAsset.h"
#include "Tarn/Resource/VertexBufferDescriptor.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Testing {

/// How often animators were cloned and deleted (outlives every copy).
struct AnimatorCounts {
    int forModel = 0;
    int forInstance = 0;
    int deleted = 0;
};

/// An animator without animations that counts its clones and deletions.
class CountingAnimator : public Tarn::AnimatorImpl {
public:
    explicit CountingAnimator(AnimatorCounts* counts) : mCounts(counts) {}
    ~CountingAnimator() override { ++mCounts->deleted; }
    AnimatorImpl* cloneForModel(Tarn::ModelAsset*) override {
        ++mCounts->forModel;
        return new CountingAnimator(mCounts);
    }
    AnimatorImpl* cloneForInstance(Tarn::ModelAssetInstance*) override {
        ++mCounts->forInstance;
        return new CountingAnimator(mCounts);
    }
    void resetPose() override {}
    void applyAnimation(const std::string&, float) override {}
    void updateBoneMatrices() override {}
    float getAnimationDuration(const std::string&) const override { return 0.0f; }
    std::size_t getAnimationCount() const override { return 0; }
    void getAnimationNames(std::vector<std::string>& names) const override { names.clear(); }
    bool hasAnimation(const std::string&) const override { return false; }

private:
    AnimatorCounts* mCounts;
};

/// Colours of the two squares (linear RGBA tints).
inline constexpr filament::math::float4 kLeftTint{1, 0, 0, 1};
inline constexpr filament::math::float4 kRightTint{0, 1, 0, 1};

/// A material instance of `material` whose tint, opacity and texture are recorded, so that its
/// duplicates draw the same.
inline filament::MaterialInstance* RecordedInstance(filament::Material* material,
                                                    filament::Texture* white,
                                                    filament::math::float4 tint) {
    filament::MaterialInstance* instance = material->createInstance("square");
    Tarn::MaterialInstanceDuplicator::record(
            instance, [tint](filament::MaterialInstance& mi) { mi.setParameter("tint", tint); });
    Tarn::MaterialInstanceDuplicator::record(
            instance, [](filament::MaterialInstance& mi) { mi.setParameter("opacity", 1.0f); });
    if (white) {
        Tarn::MaterialInstanceDuplicator::record(instance, [white](filament::MaterialInstance& mi) {
            mi.setParameter("baseColor", white, filament::TextureSampler());
        });
    }
    return instance;
}

/**
 * Fills the asset as its builder would, root last. With `wheel` the wheel node gets a renderable
 * too: the right square, skinned by skin 0 (two joints) and with two morph targets.
 */
inline void FillTwoSquares(Tarn::ModelAsset& asset, filament::Material* material,
                           filament::Texture* white, bool wheel) {
    using namespace filament::math;
    filament::Engine& engine = *asset.engine;
    filament::TransformManager& tm = engine.getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();

    auto* vertices = Tarn::createVertexBufferDescriptor(true, true);
    for (std::uint8_t a : {0, 1, 3, 4}) vertices->reserve(a, 8);
    auto* positions = vertices->getArray(Tarn::VertexAttribute<0>{});
    const float xs[2] = {-1.5f, 0.5f};
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 4; ++c) {
            positions->data[s * 4 + c] = float3(xs[s] + float(c & 1), (c & 2) ? 0.5f : -0.5f, 0.0f);
        }
    }
    positions->count = 8;
    auto* tangents = vertices->getArray(Tarn::VertexAttribute<1>{});
    for (int i = 0; i < 8; ++i) tangents->data[i] = short4(0, 0, 0, 32767);
    tangents->count = 8;
    for (auto* uv : {vertices->getArray(Tarn::VertexAttribute<3>{}),
                     vertices->getArray(Tarn::VertexAttribute<4>{})}) {
        for (int i = 0; i < 8; ++i) uv->data[i] = ushort2(0, 0);
        uv->count = 8;
    }
    auto* indices = new Tarn::IndexBufferDescriptorImpl();
    indices->reserve(12);
    const std::uint32_t list[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    for (int i = 0; i < 12; ++i) indices->getData()[i] = list[i];
    indices->getArray()->count = 12;

    asset.addBuffers(vertices, indices);
    asset.materialInstances.push_back(RecordedInstance(material, white, kLeftTint));
    asset.materialInstances.push_back(RecordedInstance(material, white, kRightTint));
    asset.primitives.push_back({0, 0, 0, 0, 6, 4});
    asset.primitives.push_back({0, 0, 1, 6, 6, 4});

    const utils::Entity root = em.create();
    const utils::Entity body = em.create();
    const utils::Entity wheelNode = em.create();
    tm.create(root);
    tm.create(body, tm.getInstance(root), mat4f::translation(float3(0, 0, -2)));
    tm.create(wheelNode, tm.getInstance(body), mat4f::translation(float3(0, 0.25f, 0)));
    if (asset.nameManager) {
        for (auto [entity, name] : {std::pair{body, "body"}, std::pair{wheelNode, "wheel"}}) {
            asset.nameManager->addComponent(entity);
            asset.nameManager->setName(asset.nameManager->getInstance(entity), name);
        }
    }
    asset.entities = {body, wheelNode};

    Tarn::ModelAsset::RenderableRecord record;
    record.entity = 0;
    record.primitives = {0, 1};
    record.box.center = {0, 0, 0};
    record.box.halfExtent = {1.5, 0.5, 0.1};
    asset.renderableRecords.push_back(record);
    if (wheel) {
        Tarn::ModelAsset::Skin skin;
        skin.name = "rig";
        skin.joints = {body, wheelNode};
        skin.inverseBindMatrices = {mat4f(), mat4f()};
        asset.skins.push_back(skin);
        Tarn::ModelAsset::RenderableRecord second;
        second.entity = 1;
        second.primitives = {1};
        second.skin = 0;
        second.morphTargetCount = 2;
        second.morphWeights[0] = 0.25f;
        second.morphWeights[1] = 0.5f;
        second.box = record.box;
        asset.renderableRecords.push_back(second);
    }
    asset.boundingBox.halfExtent = {1.5, 0.5, 0.1};
    asset.root = root;
    asset.buildRenderables();
}

} // namespace Tarn::Testing
