#pragma once

#include <string>
#include <vector>

namespace Tarn {

class ModelAsset;
class ModelAssetInstance;

/**
 * The animator interface of model assets: named animations that can be applied to a model's
 * nodes at a given time, and the update of the skinning bone matrices. Loaders implement it
 * (glTF); the model node drives it every frame and decides looping and direction itself.
 */
class AnimatorImpl {
public:
    virtual ~AnimatorImpl() = default;

    /// An animator bound to another model asset, sharing this one's animations; caller owns it.
    virtual AnimatorImpl* cloneForModel(ModelAsset* model) = 0;
    /// An animator bound to one instance, sharing this one's animations; caller owns it.
    virtual AnimatorImpl* cloneForInstance(ModelAssetInstance* instance) = 0;
    /// Applies every animation at time 0, in index order.
    virtual void resetPose() = 0;
    /// Poses the bound nodes at the given time (seconds) of the named animation.
    virtual void applyAnimation(const std::string& name, float time) = 0;
    /// Recomputes and uploads the skinning bones of the bound nodes.
    virtual void updateBoneMatrices() = 0;
    /// The duration in seconds of the named animation, 0 when there is none.
    virtual float getAnimationDuration(const std::string& name) const = 0;
    virtual std::size_t getAnimationCount() const = 0;
    /// Resizes the list to the animation count and fills it with the names in index order.
    virtual void getAnimationNames(std::vector<std::string>& names) const = 0;
    virtual bool hasAnimation(const std::string& name) const = 0;
};

} // namespace Tarn
