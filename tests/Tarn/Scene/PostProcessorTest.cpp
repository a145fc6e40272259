/*
 * Checks how a post processor redirects a screen's View into a texture of its own and gives the
 * View back afterwards. Installing it takes two calls, setPostProcessor() on the screen and
 * setScreen() on the post processor, and the texture and target appear only at the next prepare
 * step, which the screen's update runs. The tests follow that state through resizing, changing
 * screens, disabling and removal, then through creation by name from a configuration provider.
 */
#include "Tarn/Scene/ApplicationConfigProvider.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/PostProcessor.h"
#include "Tarn/Scene/Screen.h"

#include <filament/Texture.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PostProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mScreen = new Tarn::Screen(*mContext, nullptr);
        // The offset is not zero, so the test can tell that the post view starts at 0, 0 and takes
        // only the size from the screen.
        mScreen->setViewport(10, 20, 64, 48);
    }
    void TearDown() override { mContext.reset(); }
    std::unique_ptr<Tarn::Context> mContext;
    Tarn::Screen* mScreen = nullptr;
};

TEST_F(PostProcessorTest, TargetFollowsTheViewportSize) {
    auto* post = new Tarn::PostProcessor(*mContext, true);
    mScreen->setPostProcessor(post);
    post->setScreen(mScreen);
    EXPECT_EQ(post->getColorTexture(), nullptr);
    mScreen->update(); // the screen's prepare step
    ASSERT_NE(post->getColorTexture(), nullptr);
    EXPECT_EQ(post->getColorTexture()->getWidth(0), 64u);
    EXPECT_EQ(post->getColorTexture()->getHeight(0), 48u);
    EXPECT_EQ(mScreen->getView()->getRenderTarget(), post->getRenderTarget());
    const filament::Viewport& vp = post->getPostView()->getViewport();
    EXPECT_EQ(vp.left, 0);
    EXPECT_EQ(vp.bottom, 0);
    EXPECT_EQ(vp.width, 64u);
    EXPECT_EQ(vp.height, 48u);
    ASSERT_NE(post->getMaterialInstance(), nullptr);

    // The same size changes nothing; a new size makes a new texture and target.
    filament::Texture* first = post->getColorTexture();
    // Both pointers are kept because an update at an unchanged size must reuse the texture and the
    // target, not just make equal ones.
    filament::RenderTarget* firstTarget = post->getRenderTarget();
    mScreen->update();
    EXPECT_EQ(post->getColorTexture(), first);
    EXPECT_EQ(post->getRenderTarget(), firstTarget);
    mScreen->setViewport(0, 0, 32, 32);
    mScreen->update();
    EXPECT_EQ(post->getColorTexture()->getWidth(0), 32u);
    EXPECT_EQ(mScreen->getView()->getRenderTarget(), post->getRenderTarget());

    // Another screen: the first one's View gets its own target back.
    auto* other = new Tarn::Screen(*mContext, nullptr);
    other->setViewport(0, 0, 16, 16);
    // Changing screens detaches the old View at once, but the new one is attached and the texture
    // resized only by prepare(). It is called directly here because the post processor is still
    // installed on the first screen.
    post->setScreen(other);
    EXPECT_EQ(mScreen->getView()->getRenderTarget(), nullptr);
    post->prepare();
    EXPECT_EQ(other->getView()->getRenderTarget(), post->getRenderTarget());
    EXPECT_EQ(post->getColorTexture()->getWidth(0), 16u);
    post->setScreen(mScreen);
    EXPECT_EQ(other->getView()->getRenderTarget(), nullptr);

    // Disabled: no preparation; removing it gives the View its own target back.
    post->setEnabled(false);
    // The texture keeps the 16 of the other screen: no prepare has run since the switch back, and
    // the disabled update does not run one for the 8 x 8 viewport.
    mScreen->setViewport(0, 0, 8, 8);
    mScreen->update();
    EXPECT_EQ(post->getColorTexture()->getWidth(0), 16u);
    post->setEnabled(true);
    // This update attaches the target again, so the null target checked below results from the
    // removal.
    mScreen->update();
    mScreen->setPostProcessor(nullptr);
    EXPECT_EQ(mScreen->getView()->getRenderTarget(), nullptr);
}

TEST_F(PostProcessorTest, WithoutPostViewAndFromTheConfiguration) {
    auto* post = new Tarn::PostProcessor(*mContext, false);
    mScreen->setPostProcessor(post);
    post->setScreen(mScreen);
    mScreen->update();
    EXPECT_EQ(post->getPostView(), nullptr);
    EXPECT_NE(post->getColorTexture(), nullptr);
    post->render(); // draws nothing

    Tarn::ApplicationConfigProvider provider;
    // An unknown name returns false and leaves the installed post processor in place, while
    // "Default" replaces it with one that has a post view and is already bound to the screen.
    EXPECT_FALSE(provider.makePostProcessor("Bloom", *mScreen));
    EXPECT_EQ(mScreen->getPostProcessor(), post);
    EXPECT_TRUE(provider.makePostProcessor("Default", *mScreen));
    ASSERT_NE(mScreen->getPostProcessor(), nullptr);
    EXPECT_NE(mScreen->getPostProcessor()->getPostView(), nullptr);
    EXPECT_EQ(mScreen->getPostProcessor()->getScreen(), mScreen);
}

} // namespace
