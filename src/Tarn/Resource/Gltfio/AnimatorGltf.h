#pragma once

#include "Tarn/Resource/AnimatorImpl.h"

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tsl/robin_map.h>

namespace filament {
class RenderableManager;
class TransformManager;
} // namespace filament

namespace Tarn {
class GltfDocument;
class ModelAsset;
class ModelAssetInstance;
} // namespace Tarn

namespace gltfio {

class NodeIndexMap;

/**
 * The animator of glTF model assets: the file's animations, built once from the parsed document
 * and shared read-only by the animator of the asset and the animators of its clones and
 * instances, as long as any of them lives.
 *
 * Applying an animation samples every channel at the time (wrapped by the duration) with linear,
 * step or cubic-spline interpolation and writes each animated node's local transform once, as
 * translation x rotation x scale; what the animation does not animate keeps the node's own value
 * from the file. Morph weights (the first four) go to the node's renderable. Bones are computed
 * per skin as inverse(target world) x joint world x inverse bind matrix.
 *
 * If any channel of any animation fails validation (missing sampler, output count that does not
 * fit the input count, weights on a node without a mesh), the animator has no animations.
 */
class AnimatorGltf : public Tarn::AnimatorImpl {
public:
    struct Sampler {
        std::map<float, std::uint32_t> times; // key time -> key index (an equal time: the later)
        std::vector<float> values;
        int interpolation = 0; // 0 linear, 1 step, 2 cubic spline
    };
    struct Channel {
        std::size_t sampler = 0;
        std::int32_t node = -1; // position in the entity list
        int kind = -1;          // 0 translation, 1 rotation, 2 scale, 3 weights
    };
    struct Animation {
        float duration = 0.0f;
        std::string name;
        std::vector<Sampler> samplers;
        std::vector<Channel> channels; // sorted by (node, kind)
    };
    struct RestPose {
        float translation[3] = {0.0f, 0.0f, 0.0f};
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float scale[3] = {1.0f, 1.0f, 1.0f};
    };
    struct AnimationSet {
        std::vector<std::unique_ptr<Animation>> animations;
        filament::RenderableManager* renderables = nullptr;
        filament::TransformManager* transforms = nullptr;
        tsl::robin_map<std::string, std::size_t> names;
        std::vector<RestPose> restPoses; // by entity position
        struct SkinPositions {
            std::vector<std::int64_t> joints; // entity positions, -1 when not listed
            std::vector<std::int64_t> targets;
        };
        std::vector<SkinPositions> skins; // of the model asset's skins, in order
    };

    /// Builds the animations of the document for the model asset, whose entity positions the
    /// map gives.
    AnimatorGltf(Tarn::ModelAsset* model, const NodeIndexMap& nodes,
                 const Tarn::GltfDocument& document);
    ~AnimatorGltf() override;

    AnimatorImpl* cloneForModel(Tarn::ModelAsset* model) override;
    AnimatorImpl* cloneForInstance(Tarn::ModelAssetInstance* instance) override;
    void resetPose() override;
    void applyAnimation(const std::string& name, float time) override;
    void updateBoneMatrices() override;
    float getAnimationDuration(const std::string& name) const override;
    std::size_t getAnimationCount() const override;
    void getAnimationNames(std::vector<std::string>& names) const override;
    bool hasAnimation(const std::string& name) const override;

    /// Applies animation index at time (seconds) to the bound nodes.
    void applyAnimation(std::size_t index, float time);

private:
    AnimatorGltf(Tarn::ModelAsset* model, Tarn::ModelAssetInstance* instance,
                 std::shared_ptr<const AnimationSet> set);
    void apply(const Animation& animation, float time,
               const std::vector<utils::Entity>& entities) const;
    void updateBones(const std::vector<utils::Entity>& entities, const Tarn::ModelAsset& skinsOf);
    const Animation* find(const std::string& name) const;

    Tarn::ModelAsset* mModel = nullptr;
    Tarn::ModelAssetInstance* mInstance = nullptr;
    std::vector<filament::math::mat4f> mBones;
    // Shared by every animator made from the first, which may outlive it (a placed copy that
    // outlives its model).
    std::shared_ptr<const AnimationSet> mSet;
};

} // namespace gltfio
