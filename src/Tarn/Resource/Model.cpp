/*
 * Steps a model node through two stages: attaching the resource's entities once loading is
 * complete, then playing an animation on them. refresh() switches stepping on and fetches the
 * animator; update() then calls step(), which attaches the content once and hands the time step to
 * animate(). animate() first turns pending command bits into one state bit, then poses the model
 * from the playback record and advances its time. prepare() has the animator update the bone
 * matrices afterwards.
 */
#include "Tarn/Resource/Model.h"

#include "Tarn/Resource/AnimatorImpl.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Resource/ResourceRegistry.h"

#include <filament/TransformManager.h>

#include <cmath>

namespace Tarn {

Model::Model(Context& context) : Node(context, ENGINE_TYPE_MODEL) {}

Model::~Model() {
    if (mResource && !hasFlags(FLAG_SHARED_RESOURCE)) mContext->releaseResource(mResource);
}

Model* Model::create(Context& context, Resource* resource) {
    if (!resource || resource->getKind() != ResourceKind::MODEL) return nullptr;
    Model* model = new Model(context);
    model->mResource = resource;
    return model;
}

Model* Context::createModel(const std::string& path, bool alternate) {
    ResourceRegistry& registry = *getResourceRegistry();
    Resource* resource = alternate ? registry.loadAsync(path) : registry.load(path);
    if (Model* model = Model::create(*this, resource)) return model;
    releaseResource(resource);
    return nullptr;
}

void Model::refresh() {
    mAnimator = mResource ? mResource->getAnimator() : nullptr;
    if (!mAnimator) mPlayback = Playback{};
    addFlags(FLAG_MODEL_REFRESH);
    step(0.0f);
}

// Rewinds to 0 here; setting COMMAND_PLAY through the flags alone plays on from the elapsed time
// already in the record.
void Model::play(const std::string& name, std::uint8_t mode) {
    mPlayback.name = name;
    mPlayback.elapsed = 0.0f;
    mPlayback.mode = mode;
    mPlaybackFlags |= COMMAND_PLAY;
}

const utils::Entity* Model::getContent() const {
    return isContentAttached() ? mResource->getRenderables() : nullptr;
}

std::size_t Model::getContentCount() const {
    return isContentAttached() ? mResource->getRenderableCount() : 0;
}

Box Model::getLocalBounds() const {
    Box box;
    if (isContentAttached()) mResource->getBoundingBox(box);
    return box;
}

void Model::update(float deltaSeconds, SceneVisitor& visitor) { step(deltaSeconds); }

void Model::step(float deltaSeconds) {
    if (!hasFlags(FLAG_MODEL_REFRESH) || !mResource) return;
    if (!isContentAttached() && mResource->getProgress() >= 1.0f) {
        filament::TransformManager& tm = *mContext->getTransformManager();
        const auto root = tm.getInstance(mResource->getRootEntity());
        if (root) {
            attachTransform();
            tm.setParent(root, tm.getInstance(getEntity()));
        }
        // Set before the event is posted, so a listener finds the content attached; the content
        // flag also keeps this block from running again.
        addFlags(FLAG_MODEL_CONTENT | FLAG_TRANSFORM_CHANGED);
        mContext->getEventManager()->post(EVENT_CONTENT_ATTACHED, this, this, 0);
    }
    if (isContentAttached() && (isActive() || (mPlaybackFlags & PLAYBACK_WHEN_INACTIVE)) &&
        !(mPlaybackFlags & PLAYBACK_FROZEN) && mAnimator) {
        animate(deltaSeconds);
    }
}

void Model::setState(std::uint16_t state) {
    mPlaybackFlags = (mPlaybackFlags & ~PLAYBACK_STATE_MASK) | state;
}

void Model::animate(float dt) {
    if (const std::uint16_t command = mPlaybackFlags & COMMAND_MASK) {
        // All command bits go at once: when several are set, the lower-ranked ones are dropped,
        // not queued.
        mPlaybackFlags &= ~(PLAYBACK_STATE_MASK | COMMAND_MASK);
        if (command & COMMAND_PLAY) {
            setState(PLAYBACK_PLAYING);
            mAnimator->resetPose();
        } else if (command & COMMAND_PAUSE) {
            // The elapsed time is kept, which is where a resume continues.
            setState(PLAYBACK_PAUSED);
        } else if (command & COMMAND_RESUME) {
            setState(PLAYBACK_PLAYING);
        } else {
            setState(PLAYBACK_STOPPED);
            mAnimator->resetPose();
        }
    }
    if (!(mPlaybackFlags & PLAYBACK_PLAYING)) return;

    if (mPlayback.name.empty() || !mAnimator->hasAnimation(mPlayback.name)) {
        mPlayback = Playback{};
        setState(PLAYBACK_STOPPED);
        mAnimator->resetPose();
        return;
    }

    const float d = mAnimator->getAnimationDuration(mPlayback.name);
    const float e = mPlayback.elapsed;
    // Written as a negated test so that a NaN duration stops here too.
    if (!(d > 0.0f)) {
        // Nothing to play through: show the first pose and stop.
        mAnimator->applyAnimation(mPlayback.name, 0.0f);
        setState(PLAYBACK_STOPPED);
        return;
    }
    switch (mPlayback.mode) {
    case PLAY_ONCE:
        if (d > e) {
            mAnimator->applyAnimation(mPlayback.name, e);
            mPlaybackFlags &= ~PLAYBACK_BACKWARDS;
        } else {
            // Just short of the end: a 2 second animation holds its pose at about 1.999 s.
            mAnimator->applyAnimation(mPlayback.name, d - kEndHold);
            setState(PLAYBACK_STOPPED);
        }
        break;
    case PLAY_LOOP:
        // With d = 2, e = 5 shows the pose at 1 s.
        mAnimator->applyAnimation(mPlayback.name, std::fmod(e, d));
        mPlaybackFlags &= ~PLAYBACK_BACKWARDS;
        break;
    case PLAY_PING_PONG: {
        const float r = std::fmod(e, d);
        // Odd passes run backwards. With d = 2 and e = 2.5, e / d truncates to 1 and r is 0.5, so
        // the pose at 1.5 s is shown; at e = 4.5 the pass is 2 and the pose is the one at 0.5 s.
        if (static_cast<long long>(e / d) % 2 != 0) {
            mAnimator->applyAnimation(mPlayback.name, d - r);
            mPlaybackFlags |= PLAYBACK_BACKWARDS;
        } else {
            mAnimator->applyAnimation(mPlayback.name, r);
            mPlaybackFlags &= ~PLAYBACK_BACKWARDS;
        }
        break;
    }
    default:
        mAnimator->applyAnimation(mPlayback.name, 0.0f);
        setState(PLAYBACK_STOPPED);
        break;
    }
    // Advanced after posing, so the first step after play() shows the pose at 0.
    mPlayback.elapsed += dt;
}

void Model::prepare() {
    if ((isActive() || (mPlaybackFlags & PLAYBACK_WHEN_INACTIVE)) &&
        !(mPlaybackFlags & PLAYBACK_FROZEN) && mAnimator) {
        mAnimator->updateBoneMatrices();
    }
}

std::uint32_t Model::getContentHash(std::uint32_t seed) const {
    std::uint32_t h = Node::getContentHash(seed);
    h = computeCrc32(h, mPlayback.name.data(), mPlayback.name.size());
    h = computeCrc32(h, &mPlayback.elapsed, sizeof(mPlayback.elapsed));
    return computeCrc32(h, &mPlayback.mode, sizeof(mPlayback.mode));
}

} // namespace Tarn
