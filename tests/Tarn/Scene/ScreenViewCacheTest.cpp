// The screen view cache: recomputed only when the camera, the viewport or the scale changed.

#include "Tarn/Scene/BoundedItemList.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ScreenViewCache.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace filament::math;

// GoogleTest builds this fixture anew for each test, so every test starts with a cache that has
// never been updated.
class ScreenViewCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = new Tarn::Screen(context, nullptr);
        screen->setViewport(0, 0, 200, 100);
        screen->getCamera()->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100.0);
    }
    Tarn::Context context{nullptr, Tarn::Context::BACKEND_NOOP};
    Tarn::Screen* screen = nullptr;
    Tarn::ScreenViewCache cache;
};

// Updates come in pairs: the first after a change must report it, the second, with the same
// inputs, must not. This catches both a missed change and a flag that stays set.
TEST_F(ScreenViewCacheTest, RefreshesOnlyWhenTheViewChanged) {
    cache.update(*screen);
    EXPECT_TRUE(cache.changed);
    EXPECT_EQ(cache.viewport[2], 200.0);
    EXPECT_EQ(cache.invWidth, 1.0 / 200.0);
    // Height over width: 100 / 200.
    EXPECT_EQ(cache.aspect, 0.5);
    EXPECT_EQ(cache.distance, 0.0); // no manipulator
    const mat4 viewProjection = cache.viewState.viewProjection;

    cache.update(*screen);
    EXPECT_FALSE(cache.changed);
    EXPECT_EQ(cache.viewState.viewProjection, viewProjection);

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
            {"camera moved",
             [&] { screen->getCamera()->setModelMatrix(mat4::translation(double3(1, 2, 3))); }},
            {"viewport resized", [&] { screen->setViewport(0, 0, 300, 100); }},
            {"scale", [&] { screen->setScreenScale(2.0f); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        cache.update(*screen);
        EXPECT_TRUE(cache.changed);
        cache.update(*screen);
        EXPECT_FALSE(cache.changed);
    }
    // The changes add up, as none is undone. The width reads 300 and not 600, so the viewport is
    // kept without the scale applied.
    EXPECT_EQ(cache.scale, 2.0);
    EXPECT_EQ(cache.viewport[2], 300.0);

    // A NaN never compares equal: every update refreshes.
    screen->getCamera()->setModelMatrix(mat4::translation(double3(std::nan(""), 0, 0)));
    cache.update(*screen);
    // The first update would refresh anyway, because the camera moved; only this second one, with
    // the same matrix, shows the effect of the NaN.
    cache.update(*screen);
    EXPECT_TRUE(cache.changed);
}

TEST_F(ScreenViewCacheTest, DistanceComesFromTheManipulator) {
    Tarn::Camera component(context);
    auto* orbit = new Tarn::OrbitManipulatorY(context, component.getFilamentCamera());
    orbit->setParameter("distance", 42.0);
    // The manipulator takes in its new parameter before the cache reads it. Without a manipulator
    // the distance is 0, so 42 can only come from here.
    orbit->update();
    screen->setManipulator(orbit);
    cache.update(*screen);
    EXPECT_TRUE(cache.changed);
    EXPECT_DOUBLE_EQ(cache.distance, 42.0);
}

TEST(BoundedItemList, NamesClearsAndReleases) {
    Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    Tarn::BoundedItemList list;
    EXPECT_EQ(list.object, nullptr);
    // Min above max marks an empty box.
    EXPECT_GT(list.min.x, list.max.x);
    EXPECT_EQ(list.index, -1);
    EXPECT_EQ(list.distance, 8.0);

    auto* node = new Tarn::Node(context);
    // The mask has to be set before name(), which puts these flags on the node; clear() takes them
    // off again.
    list.mask = 0x80000;
    list.name(node);
    EXPECT_TRUE(node->hasFlags(0x80000));
    list.hit = 1;
    list.entries = {1, 2};
    list.index = 3;
    list.clear();
    EXPECT_FALSE(node->hasFlags(0x80000));
    EXPECT_EQ(list.object, nullptr);
    EXPECT_EQ(list.hit, 0);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.index, -1);
    // The mask survives clear(), unlike the node, the hit and the entries.
    EXPECT_EQ(list.mask, 0x80000u);
    list.secondEntries = {4};
    list.release();
    // Checks capacity, not size: release() must give the memory back as well as empty the vector.
    EXPECT_EQ(list.secondEntries.capacity(), 0u);
    context.destroy(node);
}

} // namespace
