#pragma once

#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace filament {
class Camera;
class RenderTarget;
class Scene;
class Texture;
class View;
} // namespace filament

namespace Tarn {

class Camera;
class Context;

/**
 * Renders a Filament view into a colour and a depth texture instead of a window: either its
 * own view, scene and camera (create) or an existing view (createForView). It renders outside
 * any frame (render) or inside the current one (renderInFrame), reads its pixels back
 * asynchronously into a ring of four buffers, and can announce once that it is done: the done
 * callback then runs at the next POST_RENDER phase and later renders draw nothing.
 *
 *     Offscreen* target = Offscreen::create(context, &entity, 1, 256, 256, {0, 0, 0, 1}, false);
 *     target->render();
 *     target->readPixels([](std::uint32_t w, std::uint32_t h, std::uint32_t, const std::uint8_t* rgba,
 *             std::size_t) { ... }, true);
 *
 * A read-back buffer always matches the viewport it is read with: a buffer made for a smaller
 * viewport is made anew before a larger read. Main thread; completions arrive on it too.
 */
class Offscreen {
public:
    static constexpr std::uint32_t OWNS_VIEW = 0x1;
    static constexpr std::uint32_t OWNS_SCENE = 0x2;
    static constexpr std::uint32_t OWNS_CAMERA = 0x4;
    static constexpr std::uint32_t OWNS_COLOR = 0x8;
    static constexpr std::uint32_t OWNS_RENDER_TARGET = 0x10;
    static constexpr std::uint32_t DONE_AFTER_RENDER = 0x40;
    static constexpr std::uint32_t DONE_REQUESTED = 0x80;
    static constexpr std::size_t kBufferCount = 4;

    /// (width, height, channels, RGBA bytes, byte size) of one read-back.
    using PixelsCallback = std::function<void(std::uint32_t, std::uint32_t, std::uint32_t,
                                              const std::uint8_t*, std::size_t)>;

    /// A view, scene and camera of its own showing the given entities over a sky of the clear
    /// colour, into an RGBA8 (or sRGB) colour texture of width x height.
    static Offscreen* create(Context& context, const utils::Entity* entities, std::size_t count,
                             std::uint32_t width, std::uint32_t height,
                             filament::math::float4 clearColor, bool srgb);
    /// Renders an existing view: into the given colour texture, else into the view's render
    /// target when it has one with a colour attachment, else into a new texture of the view's
    /// viewport size.
    static Offscreen* createForView(Context& context, filament::View* view,
                                    filament::Texture* color, bool srgb);
    /// Releases what the flags say the offscreen owns, and its depth texture when it made it.
    ~Offscreen();

    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    /// Renders outside any frame (a standalone view).
    void render();
    /// Renders with the current renderer inside the current frame.
    void renderInFrame();
    /// The first call stops further renders and runs the done callback at the next
    /// POST_RENDER phase; later calls do nothing.
    void requestDone();
    /// Starts reading the render target back into a free buffer; with flush the engine runs
    /// until the read is complete. False (with a warning) when all four buffers are in flight.
    bool readPixels(PixelsCallback callback, bool flush);

    void setDoneCallback(std::function<void()> callback) { mDoneCallback = std::move(callback); }
    void setRequestDoneAfterRender(bool on) {
        mFlags = on ? (mFlags | DONE_AFTER_RENDER) : (mFlags & ~DONE_AFTER_RENDER);
    }
    std::uint32_t getFlags() const noexcept { return mFlags; }
    filament::View* getView() const noexcept { return mView; }
    filament::Scene* getScene() const noexcept { return mScene; }
    Camera* getCamera() const noexcept { return mCameraObject.get(); }
    filament::Texture* getColorTexture() const noexcept { return mColor; }
    filament::Texture* getDepthTexture() const noexcept { return mDepth; }
    filament::RenderTarget* getRenderTarget() const noexcept { return mTarget; }
    /// Read-backs started and not completed yet.
    std::size_t getReadsInFlight() const;

private:
    struct Buffers;

    explicit Offscreen(Context& context);
    void makeTarget(std::uint32_t width, std::uint32_t height, bool srgb, bool makeColor);

    Context& mContext;
    filament::View* mView = nullptr;
    filament::Scene* mScene = nullptr;
    filament::Camera* mCamera = nullptr;
    filament::Texture* mColor = nullptr;
    filament::Texture* mDepth = nullptr;
    filament::RenderTarget* mTarget = nullptr;
    std::unique_ptr<Camera> mCameraObject;
    std::function<void()> mDoneCallback;
    PixelsCallback mPixelsCallback;
    std::shared_ptr<Buffers> mBuffers; // shared with completions still in flight
    std::uint32_t mFlags = 0;
    bool mOwnsDepth = false;
};

} // namespace Tarn
