// Info-panel animations: the content entity scaled in and out over 0.8 s on the context's tweens,
// or set at once.
#include "Tarn/Carto/InfoPanel.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Tween/TweenCallback.h"
#include "Tarn/Tween/TweenComponent.h"
#include "Tarn/Tween/TweenManager.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>

#include <cmath>
#include <numbers>

namespace Tarn::Carto {

namespace {

constexpr float kDuration = 0.8f;

void SetScale(filament::TransformManager& transforms, utils::Entity entity, float s) {
    const auto instance = transforms.getInstance(entity);
    if (instance)
        transforms.setTransform(instance,
                                filament::math::mat4f::scaling(filament::math::float3{s}));
}

// The callable a timed animation hands its eased progress to: a plain record (no ownership).
struct ScaleCallback {
    filament::TransformManager* transforms;
    utils::Entity entity;
    bool disappearing;
    void operator()(Base*&, float& progress) const {
        const float p = disappearing ? 1.0f - progress : progress;
        SetScale(*transforms, entity, std::sin(p * std::numbers::pi_v<float> / 2.0f));
    }
};

} // namespace

void InfoPanel::getAnimationNames(std::vector<std::string>& names) {
    names = {"Idle", "Appearance", "Looping", "Disappearance"};
}

void InfoPanel::releaseTween() {
    if (!mTween) return;
    if (TweenManager* manager = mContext->getTweenManager()) {
        // The tween goes back with its target's end too; its id may then serve another tween,
        // which must not be removed in its place.
        const Tween* registered = manager->getTween(mTweenId);
        if (!registered || registered == mTween) manager->discard(mTweenId);
    }
    mTween = nullptr;
    mTweenId = 0;
}

void InfoPanel::play(const std::string& name, std::uint8_t playMode) {
    releaseTween();
    filament::TransformManager* transforms = mContext->getTransformManager();
    if (!transforms) return;
    const bool appearing = name == "Appearance";
    const bool disappearing = name == "Disappearance";
    if (name == "Looping") {
        SetScale(*transforms, mRenderable.entity, 1.0f);
        return;
    }
    if (name == "Idle") {
        SetScale(*transforms, mRenderable.entity, 0.0001f);
        return;
    }
    TweenManager* manager = mContext->getTweenManager();
    if (!(appearing || disappearing) || !manager) return;

    TweenComponent* tween = TweenComponent::acquire();
    tween->setTarget(getParent());
    tween->setWindow(0.0f, kDuration); // the next advance takes the window's end as duration
    TweenCallback* callback = TweenCallback::acquire();
    callback->set(ScaleCallback{transforms, mRenderable.entity, disappearing});
    tween->setCallback(callback);
    mTweenId = manager->registerTween(tween, tween->getTarget());
    mTween = tween;
    tween->setPlayMode(playMode);
    tween->setAutoRelease(false); // the panel keeps pointing at it until the next play
    tween->play();
}

} // namespace Tarn::Carto
