/*
 * Spreads one pass of a timeline over the components it owns, handing a child its own 0 to 1
 * progress while the pass is inside that child's window. Adding or removing a child just marks the
 * timeline dirty; refresh() must run before apply() works with the new duration. Children go back
 * to the component pool on removal, reset and destruction.
 */
#include "Tarn/Tween/TweenTimeline.h"

#include "Tarn/Tween/TweenComponent.h"

#include <algorithm>
#include <new>
#include <vector>

namespace Tarn {

TweenTimeline::TweenTimeline() : Tween(KIND_TIMELINE) {}

TweenTimeline::~TweenTimeline() { releaseChildren(); }

void TweenTimeline::releaseChildren() {
    for (TweenComponent* child : mChildren) TweenComponent::release(child);
    mChildren.clear();
}

bool TweenTimeline::refresh() {
    bool changed = false;
    for (TweenComponent* child : mChildren) {
        // The loop goes on after a first change, so later dirty children are refreshed as well.
        if ((child->getFlags() & FLAG_DIRTY) && child->refresh()) changed = true;
    }
    if (!changed && !(mFlags & FLAG_DIRTY)) return false;
    std::sort(mChildren.begin(), mChildren.end(),
              [](const TweenComponent* a, const TweenComponent* b) {
                  return a->getEnd() < b->getEnd();
              });
    // The sort puts the latest end last: ends of 2, 5 and 3 give a duration of 5.
    mDuration = mChildren.empty() ? 0.0f : mChildren.back()->getEnd();
    mFlags &= static_cast<std::uint16_t>(~FLAG_DIRTY);
    return true;
}

void TweenTimeline::apply(float progress, bool) {
    const float time = progress * mDuration;
    for (TweenComponent* child : mChildren) {
        // With a duration of 8, progress 0.375 is time 3, and a child from 2 to 4 gets (3 - 2) / 2
        // = 0.5. At time 5 it would get 1.5 and is skipped. An empty window avoids the division: 1
        // at its exact time, otherwise -1, which fails the range test.
        const float window = child->getEnd() - child->getStart();
        const float value = window > 0.0f ? (time - child->getStart()) / window
                                          : (time == child->getStart() ? 1.0f : -1.0f);
        if (value >= 0.0f && value <= 1.0f) child->apply(value, false);
    }
}

void TweenTimeline::reset() {
    Tween::reset();
    releaseChildren();
}

void TweenTimeline::addChild(TweenComponent* child) {
    if (!child) return;
    mChildren.push_back(child);
    markDirty();
}

void TweenTimeline::removeChild(std::size_t index) {
    if (index >= mChildren.size()) return;
    TweenComponent::release(mChildren[index]);
    mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(index));
    markDirty();
}

TemplateBlockPool<TweenTimeline>& TweenTimeline::Pool() {
    // The component pool must outlive this one: its destroy hook gives children back there.
    TweenComponent::Pool();
    static TemplateBlockPool<TweenTimeline> pool(
            [](TweenTimeline* record) { ::new (static_cast<void*>(record)) TweenTimeline(); },
            nullptr,
            [](TweenTimeline* record) {
                // A free record holds no memory: the pool frees its blocks without destroying
                // the records that are not handed out.
                record->reset();
                // reset() clears the list but keeps its capacity; the swap with an empty vector
                // gives the memory up.
                std::vector<TweenComponent*>().swap(record->mChildren);
            },
            [](TweenTimeline* record) { record->~TweenTimeline(); });
    return pool;
}

} // namespace Tarn
