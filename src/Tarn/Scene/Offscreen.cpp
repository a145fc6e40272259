/*
 * Draws a Filament view into textures and copies the pixels back to memory without stopping the
 * engine. Both factories end with a view tied to a render target; renders draw into that target,
 * and reads then copy the viewport's rectangle out of it. Flag bits record which engine objects
 * the destructor must destroy, so borrowed views, scenes and textures survive it. Reads share a
 * small ring of buffers with their completions through a shared pointer, while the pixels callback
 * stays in the offscreen and is reached through a pointer that the destructor clears.
 */
#include "Tarn/Scene/Offscreen.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Core/TemplateRunnable.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/Texture.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <mutex>
#include <vector>

namespace Tarn {

using namespace filament;

// The ring of read-back buffers. Completions hold it alive, so an offscreen may end while a
// read is still in flight.
struct Offscreen::Buffers {
    // One slot of the ring. Setting inUse claims it, and from then until the completion clears the
    // flag the memory and size belong to that one read.
    struct Buffer {
        std::vector<std::uint8_t> memory;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool inUse = false;
    };
    // Guards inUse and the callback pointer. The memory and size are used outside the lock, which
    // works because only the read that claimed the buffer touches them.
    mutable std::mutex mutex;
    Buffer buffers[kBufferCount];
    PixelsCallback* callback = nullptr; // the offscreen's slot; null once it ended
};

namespace {

// SAMPLEABLE lets a material use the result as an input texture later. The sRGB choice changes
// only the storage format; both formats take four bytes per pixel.
Texture* makeColorTexture(Engine& engine, std::uint32_t width, std::uint32_t height, bool srgb) {
    return Texture::Builder()
            .width(width)
            .height(height)
            .levels(1)
            .sampler(Texture::Sampler::SAMPLER_2D)
            .format(srgb ? Texture::InternalFormat::SRGB8_A8 : Texture::InternalFormat::RGBA8)
            .usage(Texture::Usage::COLOR_ATTACHMENT | Texture::Usage::SAMPLEABLE)
            .build(engine);
}

} // namespace

Offscreen::Offscreen(Context& context) : mContext(context) {}

// Needs mView set and, when makeColor is false, mColor as well. It leaves mFlags alone, so the
// factories must record who owns the colour texture and the target.
void Offscreen::makeTarget(std::uint32_t width, std::uint32_t height, bool srgb, bool makeColor) {
    Engine& engine = *mContext.getEngine();
    if (makeColor) mColor = makeColorTexture(engine, width, height, srgb);
    mDepth = Texture::Builder()
                     .width(width)
                     .height(height)
                     .levels(1)
                     .sampler(Texture::Sampler::SAMPLER_2D)
                     .format(Texture::InternalFormat::DEPTH24)
                     .usage(Texture::Usage::DEPTH_ATTACHMENT)
                     .build(engine);
    // Kept apart from the flags because the depth texture is made here even when the colour
    // texture belongs to the caller.
    mOwnsDepth = true;
    mTarget = RenderTarget::Builder()
                      .texture(RenderTarget::AttachmentPoint::COLOR, mColor)
                      .texture(RenderTarget::AttachmentPoint::DEPTH, mDepth)
                      .build(engine);
    mView->setRenderTarget(mTarget);
}

// The caller owns the returned object and keeps the entities: the destructor destroys the scene
// but not what was added to it.
Offscreen* Offscreen::create(Context& context, const utils::Entity* entities, std::size_t count,
                             std::uint32_t width, std::uint32_t height, math::float4 clearColor,
                             bool srgb) {
    Engine& engine = *context.getEngine();
    auto* offscreen = new Offscreen(context);
    offscreen->mView = engine.createView();
    offscreen->mScene = engine.createScene();
    offscreen->mCamera = engine.createCamera(context.getEntityManager()->create());
    View& view = *offscreen->mView;
    // Colours reach the texture without Filament's tone mapping, which is part of post-processing.
    view.setPostProcessingEnabled(false);
    view.setScene(offscreen->mScene);
    view.setCamera(offscreen->mCamera);
    view.setViewport({0, 0, width, height});
    // A Filament scene doesn't own its skybox, so the destructor fetches it from the scene and
    // destroys it separately.
    offscreen->mScene->setSkybox(Skybox::Builder().color(clearColor).build(engine));
    if (count) offscreen->mScene->addEntities(entities, count);
    offscreen->mCameraObject = std::make_unique<Camera>(offscreen->mCamera);
    offscreen->makeTarget(width, height, srgb, true);
    offscreen->mFlags = OWNS_VIEW | OWNS_SCENE | OWNS_CAMERA | OWNS_COLOR | OWNS_RENDER_TARGET;
    return offscreen;
}

// The view and its scene stay the caller's, and the view must outlive the offscreen, whose
// destructor still reads its render target.
Offscreen* Offscreen::createForView(Context& context, View* view, Texture* color, bool srgb) {
    auto* offscreen = new Offscreen(context);
    offscreen->mView = view;
    offscreen->mScene = view->getScene();
    // A view without a camera gives no camera object.
    offscreen->mCamera = &view->getCamera();
    if (offscreen->mCamera) offscreen->mCameraObject = std::make_unique<Camera>(offscreen->mCamera);
    RenderTarget* existing = view->getRenderTarget();
    if (existing && !existing->getTexture(RenderTarget::AttachmentPoint::COLOR)) {
        context.getEngine()->destroy(existing);
        view->setRenderTarget(nullptr);
        existing = nullptr;
    }
    std::uint32_t width;
    std::uint32_t height;
    if (color) {
        offscreen->mColor = color;
        // The size comes from the texture and not from the viewport, so the depth attachment
        // matches it: a 512 x 256 colour texture gets a 512 x 256 depth texture.
        width = color->getWidth(0);
        height = color->getHeight(0);
        offscreen->mFlags |= OWNS_RENDER_TARGET;
    } else if (existing) {
        // Everything is borrowed here: no flag is set and makeTarget is not run, so the destructor
        // leaves the target and its textures alone. The depth pointer stays null if the target has
        // no depth attachment.
        offscreen->mTarget = existing;
        offscreen->mColor = existing->getTexture(RenderTarget::AttachmentPoint::COLOR);
        offscreen->mDepth = existing->getTexture(RenderTarget::AttachmentPoint::DEPTH);
        return offscreen;
    } else {
        const Viewport& v = view->getViewport();
        width = v.width;
        height = v.height;
        offscreen->mFlags |= OWNS_COLOR | OWNS_RENDER_TARGET;
    }
    offscreen->makeTarget(width, height, srgb, !color);
    return offscreen;
}

Offscreen::~Offscreen() {
    Engine& engine = *mContext.getEngine();
    // Detaches the target only if the view still uses it; a target that someone else has set since
    // stays in place.
    if (mView && (mFlags & OWNS_RENDER_TARGET) && mView->getRenderTarget() == mTarget) {
        mView->setRenderTarget(nullptr);
    }
    if (mFlags & OWNS_RENDER_TARGET) engine.destroy(mTarget);
    if (mFlags & OWNS_COLOR) engine.destroy(mColor);
    if (mFlags & OWNS_CAMERA) {
        const utils::Entity entity = mCamera->getEntity();
        engine.destroyCameraComponent(entity);
        // Destroying the camera component leaves the entity itself alive, so it is released in a
        // second step.
        mContext.getEntityManager()->destroy(entity);
    }
    if (mFlags & OWNS_SCENE) {
        if (Skybox* skybox = mScene->getSkybox()) {
            mScene->setSkybox(nullptr);
            engine.destroy(skybox);
        }
        engine.destroy(mScene);
    }
    if (mFlags & OWNS_VIEW) {
        mView->setScene(nullptr);
        mView->setCamera(nullptr);
        engine.destroy(mView);
    }
    if (mOwnsDepth) engine.destroy(mDepth);
    mCameraObject.reset();
    if (mBuffers) {
        // Completions still in flight keep the Buffers alive, find null here and skip the
        // callback, which lives in this object.
        std::lock_guard lock(mBuffers->mutex);
        mBuffers->callback = nullptr;
    }
}

void Offscreen::render() {
    if (mFlags & DONE_REQUESTED) return;
    if (Renderer* renderer = mContext.getRenderer()) renderer->renderStandaloneView(mView);
    // With this flag the first render draws and requests done; the next one returns at the check
    // above. Reading pixels does not check the done flag and still works afterwards.
    if (mFlags & DONE_AFTER_RENDER) requestDone();
}

void Offscreen::renderInFrame() {
    if (mFlags & DONE_REQUESTED) return;
    if (Renderer* renderer = mContext.getRenderer()) renderer->render(mView);
    if (mFlags & DONE_AFTER_RENDER) requestDone();
}

void Offscreen::requestDone() {
    if (mFlags & DONE_REQUESTED) return;
    // Set before posting, so that a second request cannot queue the callback again. The callback
    // is copied now: one set after this point is not run.
    mFlags |= DONE_REQUESTED;
    // The runnable keeps its own copy of the callback: it may run after the offscreen ended.
    auto* callback = new std::function<void()>(mDoneCallback);
    mContext.getPostRenderQueue().post(TemplateRunnable<>::create(
            [callback] {
                if (*callback) (*callback)();
                delete callback;
            },
            true, 0.0f));
}

std::size_t Offscreen::getReadsInFlight() const {
    // The ring is made by the first read, so before that nothing can be in flight.
    if (!mBuffers) return 0;
    std::lock_guard lock(mBuffers->mutex);
    std::size_t count = 0;
    for (const auto& buffer : mBuffers->buffers) count += buffer.inUse ? 1 : 0;
    return count;
}

// Claims a free buffer, stores the callback and queues the copy; the completion delivers the
// pixels and frees the buffer. Also returns false, without a warning, when there is no renderer or
// no render target.
bool Offscreen::readPixels(PixelsCallback callback, bool flush) {
    Renderer* renderer = mContext.getRenderer();
    if (!renderer || !mTarget) return false;
    const Viewport& v = mView->getViewport();
    if (!mBuffers) {
        mBuffers = std::make_shared<Buffers>();
        // Points at the member itself. Its address holds for the offscreen's whole life because
        // the class cannot be copied or moved.
        mBuffers->callback = &mPixelsCallback;
    }
    // Four bytes per pixel, so 256 x 256 needs 262144 bytes. The cast comes first to keep the
    // product out of 32 bits, where 65536 x 65536 would wrap to 0.
    const std::size_t size = std::size_t(v.width) * v.height * 4;
    Buffers::Buffer* buffer = nullptr;
    {
        std::lock_guard lock(mBuffers->mutex);
        for (auto& candidate : mBuffers->buffers) {
            if (candidate.inUse) continue;
            candidate.inUse = true;
            buffer = &candidate;
            break;
        }
    }
    // Leaves before the callback is stored, so a refused read does not disturb the one already
    // set.
    if (!buffer) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Offscreen::readPixels() -> there is no buffer available, skip. "
                               "m_BufferProvider->bufferCount() = {}, at frame {}",
                               kBufferCount, mContext.getFrameClock().frameCount);
        return false;
    }
    // Sized for this read: a viewport that grew since the buffer was made gets a new one.
    if (buffer->memory.size() != size) buffer->memory.assign(std::max<std::size_t>(size, 1), 0);
    buffer->width = v.width;
    buffer->height = v.height;
    mPixelsCallback = std::move(callback);

    struct Completion {
        std::shared_ptr<Buffers> buffers;
        Buffers::Buffer* buffer;
    };
    auto* completion = new Completion{mBuffers, buffer};
    // The engine writes into this memory later, so the vector must not be resized before the
    // completion runs; inUse ensures that. Alignment 1 and stride 0 mean tightly packed rows.
    backend::PixelBufferDescriptor descriptor(
            buffer->memory.data(), size, backend::PixelDataFormat::RGBA,
            backend::PixelDataType::UBYTE, 1, 0, 0, 0,
            [](void*, std::size_t, void* user) {
                auto* c = static_cast<Completion*>(user);
                PixelsCallback* slot;
                {
                    // Held only to fetch the pointer. The mutex is not recursive, so a callback
                    // that asks getReadsInFlight would deadlock if it ran under the lock.
                    std::lock_guard lock(c->buffers->mutex);
                    slot = c->buffers->callback;
                }
                if (slot && *slot) {
                    (*slot)(c->buffer->width, c->buffer->height, 4, c->buffer->memory.data(),
                            c->buffer->memory.size());
                }
                {
                    std::lock_guard lock(c->buffers->mutex);
                    // Cleared after the callback, so no other read can overwrite the pixels while
                    // it looks at them; until then this read still counts as in flight.
                    c->buffer->inUse = false;
                }
                // Must follow the release of the lock: once the offscreen has ended, this can drop
                // the last reference to the Buffers and destroy the mutex with them.
                delete c;
            },
            completion);
    renderer->readPixels(mTarget, std::uint32_t(v.left), std::uint32_t(v.bottom), v.width, v.height,
                         std::move(descriptor));
    if (flush) mContext.flushAndWait();
    return true;
}

} // namespace Tarn
