#pragma once

#include "Tarn/Core/TemplateBlockPool.h"
#include "Tarn/Tween/Tween.h"

#include <cstddef>
#include <vector>

namespace Tarn {

class TweenComponent;

/**
 * A tween (kind 2) that plays components side by side, each in its own time window of the pass.
 * Its duration is the latest end among the children; after a refresh the children are ordered
 * by end. Its own easing is not used: each child eases its own value.
 *
 * The timeline owns its children (components from TweenComponent::acquire) and gives them back
 * to their pool when it is reset, destroyed or told to remove one.
 */
class TweenTimeline : public Tween {
public:
    TweenTimeline();
    ~TweenTimeline() override;
    TweenTimeline(const TweenTimeline&) = delete;
    TweenTimeline& operator=(const TweenTimeline&) = delete;

    bool refresh() override;
    void apply(float progress, bool remap) override;
    void reset() override;

    /// Takes ownership of a component and marks the timeline dirty.
    void addChild(TweenComponent* child);
    /// Gives the child at the index back to its pool and marks the timeline dirty; an index
    /// beyond the list is ignored.
    void removeChild(std::size_t index);

    const std::vector<TweenComponent*>& getChildren() const noexcept { return mChildren; }

    /// A timeline from the process-wide pool.
    static TweenTimeline* acquire() { return Pool().acquire(); }
    /// Gives a timeline back (reset, children returned). Elements not handed out are ignored.
    static void release(TweenTimeline* timeline) { Pool().release(timeline); }

protected:
    friend class TweenManager;
    static TemplateBlockPool<TweenTimeline>& Pool();

    void releaseChildren();

    std::vector<TweenComponent*> mChildren; // owned, from TweenComponent's pool
};

} // namespace Tarn
