// Offscreen rendering on the no-op backend: ownership, the done request and the read-back ring.
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Core/RunnableQueue.h"

#include "Tarn/Scene/Camera.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <utils/EntityManager.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Texture.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace Tarn;

// Each test gets its own Context on the no-op backend, so the expectations concern sizes, flags,
// pointers and callbacks rather than drawn pixels. The renderer is made from the context's engine,
// so it has to be destroyed in TearDown, while that engine still exists.
class OffscreenTest : public ::testing::Test {
protected:
    // Offscreens render and read back with the current window's renderer.
    void SetUp() override {
        renderer = context.getEngine()->createRenderer();
        context.bindWindow(nullptr, nullptr, renderer, context.getInputQueue(),
                           context.getLayout());
    }
    void TearDown() override {
        // Unbinding comes first, so that the context no longer holds the renderer when it is
        // destroyed.
        context.bindWindow(nullptr, nullptr, nullptr, context.getInputQueue(), context.getLayout());
        context.getEngine()->destroy(renderer);
    }
    void runPostRender() {
        RunnableQueue::RunList list;
        context.getPostRenderQueue().run(list, 0.016f);
    }
    Context context{nullptr, Context::BACKEND_NOOP};
    filament::Renderer* renderer = nullptr;
};

TEST_F(OffscreenTest, OwnershipFlagsOfBothFactories) {
    std::unique_ptr<Offscreen> own(
            Offscreen::create(context, nullptr, 0, 64, 32, {0, 0, 0, 1}, true));
    // All five low bits are set, because create() made everything itself. The cases below separate
    // them: 0x10 goes with an owned render target, 0x08 with an owned colour texture, and the
    // remaining 0x07 stays clear when the caller supplies the view.
    EXPECT_EQ(own->getFlags(), 0x1Fu);
    EXPECT_EQ(own->getColorTexture()->getWidth(0), 64u);
    EXPECT_EQ(own->getColorTexture()->getFormat(), filament::Texture::InternalFormat::SRGB8_A8);
    EXPECT_EQ(own->getView()->getRenderTarget(), own->getRenderTarget());

    filament::Engine& engine = *context.getEngine();
    filament::View* view = engine.createView();
    // The viewport must be set before createForView(), which sizes its texture from it: 40 wide
    // here.
    view->setViewport({0, 0, 40, 30});
    filament::Camera* camera = engine.createCamera(context.getEntityManager()->create());
    view->setCamera(camera);
    {
        std::unique_ptr<Offscreen> fresh(Offscreen::createForView(context, view, nullptr, false));
        EXPECT_EQ(fresh->getFlags(), 0x18u);
        EXPECT_EQ(fresh->getCamera()->getFilamentCamera(), camera);
        EXPECT_EQ(fresh->getColorTexture()->getWidth(0), 40u);
        EXPECT_EQ(fresh->getColorTexture()->getFormat(), filament::Texture::InternalFormat::RGBA8);
    }
    EXPECT_EQ(view->getRenderTarget(), nullptr); // the owned target left with it

    filament::Texture* texture = filament::Texture::Builder()
                                         .width(16)
                                         .height(8)
                                         .usage(filament::Texture::Usage::COLOR_ATTACHMENT)
                                         .build(engine);
    {
        // Only the target is made around the supplied texture, hence 0x10 without 0x08. This
        // object is declared before the one that reuses its target, so it is destroyed after it
        // and the target outlives its borrower.
        std::unique_ptr<Offscreen> given(Offscreen::createForView(context, view, texture, false));
        EXPECT_EQ(given->getFlags(), 0x10u);
        EXPECT_EQ(given->getColorTexture(), texture);
        // A view that already renders into a target is taken as it is, owning nothing.
        std::unique_ptr<Offscreen> reuse(Offscreen::createForView(context, view, nullptr, false));
        EXPECT_EQ(reuse->getFlags(), 0u);
        EXPECT_EQ(reuse->getColorTexture(), texture);
    }
    // The texture is still the caller's to destroy, and this waits until the block has ended the
    // render target that refers to it.
    engine.destroy(texture);
    engine.destroy(view);
}

TEST_F(OffscreenTest, DoneIsRequestedOnceAndRunsAtPostRender) {
    std::unique_ptr<Offscreen> offscreen(Offscreen::create(context, nullptr, 0, 8, 8, {}, false));
    int done = 0;
    offscreen->setDoneCallback([&] { ++done; });
    offscreen->setRequestDoneAfterRender(true);
    offscreen->render();
    EXPECT_TRUE(offscreen->getFlags() & Offscreen::DONE_REQUESTED);
    EXPECT_EQ(context.getPostRenderQueue().size(), 1u);
    // Neither a second render nor an explicit request adds an entry while one is pending, so the
    // queue stays at 1 and the callback has not run yet.
    offscreen->render();
    offscreen->requestDone();
    EXPECT_EQ(context.getPostRenderQueue().size(), 1u);
    EXPECT_EQ(done, 0);
    runPostRender();
    EXPECT_EQ(done, 1);
    // The first run used up the request, so a second run leaves the count at 1.
    runPostRender();
    EXPECT_EQ(done, 1);
}

TEST_F(OffscreenTest, FourReadsInFlightAndBuffersFollowTheViewport) {
    std::unique_ptr<Offscreen> offscreen(Offscreen::create(context, nullptr, 0, 8, 4, {}, false));
    // The warning checked below prints the frame number, so it is fixed here.
    context.getFrameClock().frameCount = 77;
    int completed = 0;
    std::uint32_t lastWidth = 0;
    std::size_t lastSize = 0;
    const auto callback = [&](std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                              const std::uint8_t* bytes, std::size_t size) {
        ++completed;
        lastWidth = w;
        lastSize = size;
        EXPECT_EQ(channels, 4u);
        EXPECT_EQ(size, std::size_t(w) * h * 4);
        EXPECT_NE(bytes, nullptr);
    };
    // With false the calls return without waiting, so four reads of 8 x 4 x 4 = 128 bytes stay
    // pending and occupy all four buffers.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(offscreen->readPixels(callback, false));
    EXPECT_EQ(offscreen->getReadsInFlight(), 4u);
    testing::internal::CaptureStdout();
    // The fifth read is refused, not queued: it returns false, and its callback never runs, which
    // is why the count after the flush is 4 and not 5.
    EXPECT_FALSE(offscreen->readPixels(callback, false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WARN] Offscreen::readPixels() -> there is no buffer available, skip. "
              "m_BufferProvider->bufferCount() = 4, at frame 77\n");
    context.flushAndWait();
    EXPECT_EQ(offscreen->getReadsInFlight(), 0u);
    EXPECT_EQ(completed, 4);

    // A larger viewport reads into a buffer of its own size.
    offscreen->getView()->setViewport({0, 0, 32, 16});
    // With true the read has finished when the call returns, so the count is 5 without a flush.
    // The size grows from 128 to 32 x 16 x 4 = 2048 bytes.
    EXPECT_TRUE(offscreen->readPixels(callback, true));
    EXPECT_EQ(completed, 5);
    EXPECT_EQ(lastWidth, 32u);
    EXPECT_EQ(lastSize, 32u * 16u * 4u);
}

} // namespace
