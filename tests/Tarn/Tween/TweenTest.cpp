#include "Tarn/Tween/Tween.h"
#include "Tarn/Tween/TweenCallback.h"
#include "Tarn/Tween/TweenComponent.h"
#include "Tarn/Tween/TweenManager.h"
#include "Tarn/Tween/TweenTimeline.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Tarn::Tween;
using Tarn::TweenCallback;
using Tarn::TweenComponent;
using Tarn::TweenManager;
using Tarn::TweenTimeline;

// A kind-0 tween of fixed duration that records what it is shown.
class RecordingTween : public Tween {
public:
    explicit RecordingTween(float duration) : Tween(KIND_BASE), mFixed(duration) {}
    bool refresh() override {
        if (!(mFlags & FLAG_DIRTY)) return false;
        mDuration = mFixed;
        mFlags &= static_cast<std::uint16_t>(~FLAG_DIRTY);
        return true;
    }
    void apply(float progress, bool) override { applied.push_back(progress); }
    std::vector<float> applied;

private:
    float mFixed;
};

// The bounce curve is four parabolic arcs of the same width factor (7.5625) whose tops lie at
// 0.75, 0.9375 and 0.984375 and which meet the value 1 where they join: a point inside each arc,
// each join, and the mirrored curves at the mirrored points.
TEST(TweenEasing, BounceArcs) {
    struct Case {
        float x;
        float y; // of the bounce-out curve
    };
    const Case cases[] = {
            {0.2f, 0.3025f},               // the first arc, 7.5625 x^2
            {0.6f, 0.7725f},               // the second, around 0.5454
            {0.85f, 0.94515625f},          // the third, around 0.8181
            {0.95f, 0.98453125f},          // the fourth, around 0.9545
            {4.0f / 11.0f, 1.0f},          // the joins: each arc ends at 1
            {0.54545456f, 0.75f},          // the second arc's lowest point
            {0.8181818f, 0.9375f},         // the third's
            {0.95454544f, 0.984375f},      // the fourth's
            {8.0f / 11.0f - 1e-6f, 1.0f},  // the end of the second
            {10.0f / 11.0f - 1e-6f, 1.0f}, // the end of the third
            {0.4f, 0.91f},                 // just past the first join: the second arc
            {0.75f, 0.97265625f},          // past the second: the third
            {0.915f, 0.99620155f},         // past the third: the fourth
    };
    constexpr int kOut = 1, kIn = 2, kInOut = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x);
        EXPECT_NEAR(Tween::ease(kOut, c.x), c.y, 2e-5f);
        EXPECT_NEAR(Tween::ease(kIn, 1.0f - c.x), 1.0f - c.y, 2e-5f);
        EXPECT_NEAR(Tween::ease(kInOut, 0.5f + 0.5f * c.x), 0.5f + 0.5f * c.y, 2e-5f);
        EXPECT_NEAR(Tween::ease(kInOut, 0.5f - 0.5f * c.x), 0.5f - 0.5f * c.y, 2e-5f);
    }
}

TEST(TweenEasing, CurvesAtFixedPoints) {
    struct Case {
        int easing;
        float x;
        float y;
    };
    const Case cases[] = {
            {13, 1.0f, 1.000488f},   {14, 0.0f, -0.000488f}, {15, 0.0f, 0.000085f},
            {15, 1.0f, 0.999915f},   {1, 0.5f, 0.765625f},   {11, 0.5f, 0.0625f},
            {20, 0.5f, -0.0876975f}, {25, 0.5f, 0.96875f},   {16, 0.5f, 0.7071068f},
            {0, 0.3f, 0.3f},         {5, 0.5f, 0.25f},       {6, 0.75f, 0.875f},
            {3, 0.25f, 0.1171875f},  {18, 0.5f, 0.5f},       {27, 0.25f, 0.015625f},
            {24, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Tween::ease(static_cast<std::uint8_t>(c.easing), c.x), c.y, 2e-6f)
                << "curve " << c.easing << " at " << c.x;
    }
    for (int easing = 0; easing < Tween::EASING_COUNT; ++easing) {
        if (easing >= 13 && easing <= 15) continue; // the elastic curves overshoot their ends
        EXPECT_NEAR(Tween::ease(static_cast<std::uint8_t>(easing), 0.0f), 0.0f, 1e-6f) << easing;
        EXPECT_NEAR(Tween::ease(static_cast<std::uint8_t>(easing), 1.0f), 1.0f, 1e-6f) << easing;
    }
}

TEST(TweenState, RequestsTakeEffectAtTheNextAdvanceAndTheLastOneWins) {
    RecordingTween tween(4.0f);
    tween.setAutoRelease(false);
    tween.play();
    tween.stop(); // replaces the play request
    tween.advance(1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_STOPPED);
    EXPECT_TRUE(tween.applied.empty());

    tween.play();
    EXPECT_EQ(tween.getState(), Tween::STATE_STOPPED); // not yet
    tween.advance(1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_PLAYING);
    EXPECT_FLOAT_EQ(tween.applied.back(), 0.25f);

    // Paused for one second, then resumed: time kept running.
    tween.pause();
    tween.advance(1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_PAUSED);
    EXPECT_EQ(tween.applied.size(), 1u);
    tween.resume();
    tween.advance(1.0f);
    EXPECT_FLOAT_EQ(tween.applied.back(), 0.75f);

    tween.advance(2.0f);
    EXPECT_FLOAT_EQ(tween.applied.back(), 1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_FINISHED);
    tween.advance(1.0f); // a finished tween stays finished and shows nothing
    EXPECT_EQ(tween.applied.size(), 3u);

    tween.play(); // restart from the beginning
    tween.advance(1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_PLAYING);
    EXPECT_FLOAT_EQ(tween.applied.back(), 0.25f);
}

TEST(TweenState, DelayHoldsTheStartValue) {
    RecordingTween tween(4.0f);
    tween.setDelay(2.0f);
    tween.play();
    tween.advance(1.0f);
    EXPECT_FLOAT_EQ(tween.applied.back(), 0.0f);
    EXPECT_TRUE(tween.getFlags() & Tween::FLAG_BEFORE_START);
    tween.advance(0.99f);
    EXPECT_TRUE(tween.getFlags() & Tween::FLAG_BEFORE_START);
    tween.advance(2.01f);
    EXPECT_FALSE(tween.getFlags() & Tween::FLAG_BEFORE_START);
    EXPECT_NEAR(tween.applied.back(), 0.5f, 1e-5f);
    tween.advance(2.0f);
    EXPECT_FLOAT_EQ(tween.applied.back(), 1.0f);
    EXPECT_EQ(tween.getState(), Tween::STATE_FINISHED);
}

TEST(TweenState, PlayModes) {
    RecordingTween pingPong(1.0f);
    pingPong.setPlayMode(Tween::MODE_PING_PONG).setAutoRelease(false);
    pingPong.play();
    pingPong.advance(1.25f);
    EXPECT_FLOAT_EQ(pingPong.applied.back(), 0.75f);
    EXPECT_TRUE(pingPong.getFlags() & Tween::FLAG_MIRRORED);
    pingPong.advance(1.0f);
    EXPECT_FLOAT_EQ(pingPong.applied.back(), 0.25f);
    EXPECT_FALSE(pingPong.getFlags() & Tween::FLAG_MIRRORED);
    EXPECT_EQ(pingPong.getState(), Tween::STATE_PLAYING);

    RecordingTween loop(2.0f);
    loop.setPlayMode(Tween::MODE_LOOP);
    loop.play();
    loop.advance(5.0f);
    EXPECT_FLOAT_EQ(loop.applied.back(), 0.5f);
    EXPECT_EQ(loop.getState(), Tween::STATE_PLAYING);

    RecordingTween unknown(1.0f);
    unknown.setPlayMode(9);
    unknown.play();
    unknown.advance(0.1f);
    EXPECT_FLOAT_EQ(unknown.applied.back(), 0.0f);
    EXPECT_EQ(unknown.getState(), Tween::STATE_FINISHED);
}

// A component whose callback appends the eased value to a list.
TweenComponent* recordingComponent(std::vector<float>* out, float start, float end,
                                   std::uint8_t easing = 0) {
    TweenComponent* component = TweenComponent::acquire();
    TweenCallback* callback = TweenCallback::acquire();
    callback->set([out](Tarn::Base*&, float& value) { out->push_back(value); });
    component->setCallback(callback).setWindow(start, end);
    component->setEasing(easing);
    return component;
}

TEST(TweenComponentTest, MapsTheWindowAndEases) {
    for (std::uint8_t easing : {std::uint8_t{0}, std::uint8_t{5}}) {
        std::vector<float> values;
        TweenComponent* component = recordingComponent(&values, 1.0f, 3.0f, easing);
        component->setAutoRelease(false);
        EXPECT_FLOAT_EQ(component->getDuration(), 3.0f);
        component->play();
        component->advance(1.0f);
        component->advance(1.0f);
        component->advance(1.0f);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_FLOAT_EQ(values[0], 0.0f);
        EXPECT_FLOAT_EQ(values[1], easing == 0 ? 0.5f : 0.25f);
        EXPECT_FLOAT_EQ(values[2], 1.0f);
        EXPECT_EQ(component->getState(), Tween::STATE_FINISHED);
        TweenComponent::release(component);
    }
}

TEST(TweenComponentTest, ReleaseReturnsTheCallbackAndRecyclesZeroed) {
    std::vector<float> values;
    TweenComponent* component = recordingComponent(&values, 0.0f, 1.0f);
    TweenCallback* callback = component->getCallback();
    TweenComponent::release(component);
    EXPECT_EQ(component->getFlags(), 0);
    EXPECT_EQ(component->getCallback(), nullptr);
    // Both come back from the tops of their free stacks, reset.
    TweenComponent* again = TweenComponent::acquire();
    TweenCallback* record = TweenCallback::acquire();
    EXPECT_EQ(again, component);
    EXPECT_EQ(record, callback);
    EXPECT_EQ(again->getFlags(), 0);
    EXPECT_TRUE(record->empty());
    EXPECT_EQ(record->flags, 0);
    TweenCallback::release(record);
    TweenComponent::release(again);
}

TEST(TweenCallbackTest, OwningFunctionObjectsAreDestroyedOnRelease) {
    auto alive = std::make_shared<int>(7);
    std::weak_ptr<int> watch = alive;
    std::string big(100, 'x'); // captured by value: lives on the heap, outside the storage
    {
        TweenCallback* small = TweenCallback::acquire();
        TweenCallback* large = TweenCallback::acquire();
        small->set(
                [keep = alive](Tarn::Base*&, float& value) { value += static_cast<float>(*keep); });
        large->set([big, keep = alive](Tarn::Base*&, float& value) {
            value += static_cast<float>(big.size());
        });
        alive.reset();
        EXPECT_EQ(small->flags, TweenCallback::FLAG_OWNING);
        Tarn::Base* target = nullptr;
        float value = 1.0f;
        small->invoke(target, value);
        large->invoke(target, value);
        EXPECT_FLOAT_EQ(value, 108.0f);
        TweenCallback::release(small);
        EXPECT_FALSE(watch.expired());
        TweenCallback::release(large);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(TweenTimelineTest, ChildrenInTheirWindows) {
    std::vector<float> first;
    std::vector<float> second;
    TweenTimeline* timeline = TweenTimeline::acquire();
    timeline->addChild(recordingComponent(&second, 1.0f, 3.0f));
    timeline->addChild(recordingComponent(&first, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(timeline->getDuration(), 3.0f);
    ASSERT_EQ(timeline->getChildren().size(), 2u);
    EXPECT_FLOAT_EQ(timeline->getChildren()[0]->getEnd(), 1.0f);

    timeline->apply(1.5f / 3.0f, true);
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FLOAT_EQ(second[0], 0.25f);

    timeline->apply(1.0f / 3.0f, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(second.back(), 0.0f);

    // A child whose whole window falls between two frames is never applied.
    std::vector<float> brief;
    TweenTimeline* skipping = TweenTimeline::acquire();
    skipping->addChild(recordingComponent(&brief, 0.4f, 0.5f));
    skipping->addChild(recordingComponent(&first, 0.0f, 2.0f));
    skipping->setAutoRelease(false);
    skipping->play();
    skipping->advance(0.3f);
    skipping->advance(0.3f);
    EXPECT_TRUE(brief.empty());

    // Reset returns every child to the component pool and keeps an empty list.
    TweenComponent* child = timeline->getChildren()[1];
    TweenTimeline::release(timeline);
    EXPECT_TRUE(timeline->getChildren().empty());
    EXPECT_EQ(child->getCallback(), nullptr);
    skipping->removeChild(0);
    EXPECT_EQ(skipping->getChildren().size(), 1u);
    EXPECT_TRUE(skipping->getFlags() & Tween::FLAG_DIRTY);
    TweenTimeline::release(skipping);
}

TEST(TweenManagerTest, IdsChainsAndRemovals) {
    TweenManager manager;
    int objectA = 0;
    int objectB = 0;
    RecordingTween a0(1.0f), a5(1.0f), b(1.0f);
    for (RecordingTween* t : {&a0, &a5, &b}) {
        t->setAutoRelease(false);
        t->play();
    }
    EXPECT_EQ(manager.registerTween(&a0, &objectA, 0), 1u);
    EXPECT_EQ(manager.registerTween(&a5, &objectA, 5), 2u);
    EXPECT_EQ(manager.registerTween(&b, &objectB, 0), 3u);
    EXPECT_EQ(manager.size(), 0u); // registered at the next update
    manager.update(0.5f);
    EXPECT_EQ(manager.size(), 3u);
    EXPECT_EQ(manager.headOf(&objectA), 2u); // the order-5 node leads
    EXPECT_EQ(manager.getNode(2).next, 1u);
    EXPECT_EQ(manager.getNode(1).previous, 2u);
    EXPECT_EQ(a0.applied.size(), 1u);

    // Destroying A removes both of its tweens at the next update; B keeps its id.
    manager.notifyDestroyed(&objectA);
    manager.update(0.1f);
    EXPECT_EQ(manager.getTween(1), nullptr);
    EXPECT_EQ(manager.getTween(2), nullptr);
    EXPECT_EQ(manager.getTween(3), &b);
    EXPECT_EQ(manager.headOf(&objectA), 0u);
    EXPECT_EQ(a0.applied.size(), 1u);
    EXPECT_EQ(b.applied.size(), 2u);
    // Freed head first, so the chain's last node's id comes back first.
    EXPECT_EQ(manager.allocateId(), 1u);
    EXPECT_EQ(manager.allocateId(), 2u);
    EXPECT_EQ(manager.allocateId(), 4u);

    // Discarding an unknown or freed id does nothing.
    manager.discard(99);
    manager.discard(1);
    manager.update(0.1f);
    EXPECT_EQ(manager.getTween(3), &b);
}

TEST(TweenManagerTest, SameFrameAddAndDiscardNeverAdvances) {
    TweenManager manager;
    int object = 0;
    RecordingTween tween(1.0f);
    tween.play();
    manager.discard(manager.registerTween(&tween, &object));
    manager.update(0.1f);
    EXPECT_TRUE(tween.applied.empty());
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_EQ(manager.headOf(&object), 0u);
}

TEST(TweenManagerTest, FinishedAutoReleaseTweensLeaveAfterTheNextSwap) {
    TweenManager manager;
    int object = 0;
    std::vector<float> values;
    TweenComponent* released = recordingComponent(&values, 0.0f, 1.0f);
    released->setAutoRelease(true);
    released->play();
    RecordingTween kept(1.0f);
    kept.setAutoRelease(false);
    kept.play();
    const std::uint32_t id = manager.registerTween(released, &object);
    manager.registerTween(&kept, &object);
    manager.update(1.0f); // both finish in this frame
    EXPECT_EQ(released->getState(), Tween::STATE_FINISHED);
    EXPECT_EQ(manager.getTween(id), released);
    manager.update(1.0f);
    EXPECT_EQ(manager.getTween(id), nullptr);
    EXPECT_EQ(released->getFlags(), 0); // reset by its pool
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_EQ(kept.getState(), Tween::STATE_FINISHED);
}

} // namespace
