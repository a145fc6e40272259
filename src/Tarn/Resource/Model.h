#pragma once

#include "Tarn/Scene/Node.h"

#include <cstdint>
#include <string>

namespace Tarn {

class AnimatorImpl;
class Context;
class Resource;

/**
 * The scene node that shows a model resource (engine type 17), possibly still loading.
 *
 * After Model::refresh, the first update in which the resource reports full progress hangs the
 * resource's root entity under the node entity, contributes the resource's renderables and
 * bounds, and posts engine event EVENT_CONTENT_ATTACHED once. The owner plays one named
 * animation of the resource's animator at a time by writing the playback record and a command
 * bit; commands take effect at the next animation step in the priority play > pause > resume >
 * stop.
 *
 * The resource is released with the model unless the shared-resource flag is set.
 * Main thread only.
 */
class Model : public Node {
public:
    static constexpr std::uint16_t EVENT_CONTENT_ATTACHED = 31001;

    enum PlayMode : std::uint8_t { PLAY_ONCE = 0, PLAY_LOOP = 1, PLAY_PING_PONG = 2 };

    // Playback flags.
    static constexpr std::uint16_t PLAYBACK_PLAYING = 0x1;
    static constexpr std::uint16_t PLAYBACK_PAUSED = 0x2;
    static constexpr std::uint16_t PLAYBACK_STOPPED = 0x4;
    static constexpr std::uint16_t PLAYBACK_STATE_MASK = 0x7;
    static constexpr std::uint16_t PLAYBACK_BACKWARDS = 0x40; // ping-pong running backwards
    static constexpr std::uint16_t PLAYBACK_WHEN_INACTIVE = 0x80;
    static constexpr std::uint16_t PLAYBACK_FROZEN = 0x100; // no step, no pose update
    static constexpr std::uint16_t COMMAND_PLAY = 0x1000;
    static constexpr std::uint16_t COMMAND_PAUSE = 0x2000;
    static constexpr std::uint16_t COMMAND_RESUME = 0x4000;
    static constexpr std::uint16_t COMMAND_STOP = 0x8000;
    static constexpr std::uint16_t COMMAND_MASK = 0xF000;

    /// A once-mode animation holds its pose this long before its end.
    static constexpr float kEndHold = 1.0f / 1024.0f;

    /// What is played: the animation's name, the time played so far and the mode.
    struct Playback {
        std::string name;
        float elapsed = 0.0f; // seconds
        std::uint8_t mode = PLAY_ONCE;
    };

    explicit Model(Context& context);
    ~Model() override;

    /// A new model holding the resource; null (the resource untouched) when the resource is
    /// null or not a model.
    static Model* create(Context& context, Resource* resource);

    /// Takes the resource's animator (clearing the playback record without one), requests the
    /// content and runs one update with no time step.
    void refresh();

    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    void prepare() override;
    /// The node's hash continued over the playback record, so that a change of animation, time
    /// or mode changes the scene's stamp.
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    Box getLocalBounds() const override;

    bool isContentAttached() const noexcept { return hasFlags(FLAG_MODEL_CONTENT); }
    Resource* getResource() const noexcept { return mResource; }
    AnimatorImpl* getAnimator() const noexcept { return mAnimator; }

    Playback& getPlayback() noexcept { return mPlayback; }
    const Playback& getPlayback() const noexcept { return mPlayback; }
    std::uint16_t getPlaybackFlags() const noexcept { return mPlaybackFlags; }
    void setPlaybackFlags(std::uint16_t flags) noexcept { mPlaybackFlags = flags; }
    void addPlaybackFlags(std::uint16_t flags) noexcept { mPlaybackFlags |= flags; }
    void clearPlaybackFlags(std::uint16_t flags) noexcept { mPlaybackFlags &= ~flags; }

    /// Sets the playback record and the play command in one step.
    void play(const std::string& name, std::uint8_t mode);

private:
    void step(float deltaSeconds);
    void animate(float deltaSeconds);
    void setState(std::uint16_t state);

    Resource* mResource = nullptr;     // owned unless FLAG_SHARED_RESOURCE
    AnimatorImpl* mAnimator = nullptr; // the resource's
    Playback mPlayback;
    std::uint16_t mPlaybackFlags = 0;
};

} // namespace Tarn
