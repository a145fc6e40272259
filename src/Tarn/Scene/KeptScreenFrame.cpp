#include "Tarn/Scene/KeptScreenFrame.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowManager.h"

#include "Embedded/MaterialKeptFrameEncode.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderTarget.h>
#include <filament/Renderer.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <chrono>

namespace Tarn {

KeptScreenFrame::KeptScreenFrame(Context& context)
    : PostProcessor(context, true), mContext(context) {
    filament::View* post = getPostView();
    if (post == nullptr) return;
    // The quad's material reads its texture with the rows of a loaded image (top first), a
    // render target's come bottom first: the post camera looks at the quad upside down, and
    // the quad is drawn from both sides, as its winding turns over with it.
    post->getCamera().setProjection(filament::Camera::Projection::ORTHO, -1.0, 1.0, 1.0, -1.0, 1.0,
                                    100.0);
    if (filament::MaterialInstance* instance = getMaterialInstance())
        instance->setCullingMode(filament::MaterialInstance::CullingMode::NONE);
    if (filament::Material* encode = CanvasUploader::findOrBuildMaterial(
                context, "::kept_frame_encode", Embedded::MaterialKeptFrameEncode(), 0))
        mEncode = encode->createInstance();
}

KeptScreenFrame::~KeptScreenFrame() {
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr) return;
    Screen* screen = getScreen();
    if (screen != nullptr && screen->getView() != nullptr &&
        screen->getView()->getRenderTarget() == mQuickTarget)
        screen->getView()->setRenderTarget(getRenderTarget());
    // The quad goes back to its own material before this one's instance goes.
    setQuadMaterialInstance(getMaterialInstance());
    if (mQuickTarget != nullptr) engine->destroy(mQuickTarget);
    if (mQuickTexture != nullptr) engine->destroy(mQuickTexture);
    if (mQuickDepth != nullptr) engine->destroy(mQuickDepth);
    if (mEncode != nullptr) engine->destroy(mEncode);
}

void KeptScreenFrame::prepare() {
    const filament::Texture* before = getColorTexture();
    PostProcessor::prepare();
    // A new texture comes with the quad's own material.
    if (getColorTexture() != before) mQuickShown = false;
    Screen* screen = getScreen();
    if (screen == nullptr || screen->getView() == nullptr || getPostView() == nullptr) return;
    // The picture goes back where the View lies in the window.
    const filament::Viewport& vp = screen->getView()->getViewport();
    const filament::Viewport& at = getPostView()->getViewport();
    if (at.left != vp.left || at.bottom != vp.bottom || at.width != vp.width ||
        at.height != vp.height) {
        getPostView()->setViewport(vp);
    }
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr || mEncode == nullptr || vp.width == 0 || vp.height == 0) return;
    if (mQuickTexture != nullptr && mQuickTexture->getWidth(0) == vp.width &&
        mQuickTexture->getHeight(0) == vp.height)
        return;
    if (mQuickShown) {
        setQuadMaterialInstance(getMaterialInstance());
        mQuickShown = false;
    }
    if (mQuickTarget != nullptr) engine->destroy(mQuickTarget);
    if (mQuickTexture != nullptr) engine->destroy(mQuickTexture);
    if (mQuickDepth != nullptr) engine->destroy(mQuickDepth);
    // Half floats: linear colour keeps the precision of the dark tones it is encoded from.
    mQuickTexture = filament::Texture::Builder()
                            .width(vp.width)
                            .height(vp.height)
                            .levels(1)
                            .sampler(filament::Texture::Sampler::SAMPLER_2D)
                            .format(filament::Texture::InternalFormat::RGBA16F)
                            .usage(filament::Texture::Usage::COLOR_ATTACHMENT |
                                   filament::Texture::Usage::SAMPLEABLE)
                            .build(*engine);
    // Without the pass the View draws straight into the target: it needs a depth buffer.
    mQuickDepth = filament::Texture::Builder()
                          .width(vp.width)
                          .height(vp.height)
                          .levels(1)
                          .sampler(filament::Texture::Sampler::SAMPLER_2D)
                          .format(filament::Texture::InternalFormat::DEPTH24)
                          .usage(filament::Texture::Usage::DEPTH_ATTACHMENT)
                          .build(*engine);
    mQuickTarget = filament::RenderTarget::Builder()
                           .texture(filament::RenderTarget::AttachmentPoint::COLOR, mQuickTexture)
                           .texture(filament::RenderTarget::AttachmentPoint::DEPTH, mQuickDepth)
                           .build(*engine);
    const filament::TextureSampler sampler(filament::TextureSampler::MinFilter::NEAREST,
                                           filament::TextureSampler::MagFilter::NEAREST,
                                           filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
    mEncode->setParameter("picture", mQuickTexture, sampler);
}

bool KeptScreenFrame::renderQuickly(filament::View& view) {
    if (mQuickTarget == nullptr || !view.isPostProcessingEnabled()) return false;
    // The renderer reads the View's options when it records the drawing: they are the View's
    // own again right after. (One sample with the pass is no quicker way: Filament 1.9 with
    // Mesa then leaves the colours unencoded, or the picture unwritten with FXAA.)
    const std::uint8_t samples = view.getSampleCount();
    view.setRenderTarget(mQuickTarget);
    view.setPostProcessingEnabled(false);
    view.setSampleCount(1);
    mContext.getRenderer()->render(&view);
    view.setSampleCount(samples);
    view.setPostProcessingEnabled(true);
    view.setRenderTarget(getRenderTarget());
    if (!mQuickShown) setQuadMaterialInstance(mEncode);
    mQuickShown = true;
    ++mQuick;
    return true;
}

void KeptScreenFrame::renderOwn(filament::View& view) {
    mContext.getRenderer()->render(&view);
    if (mQuickShown) setQuadMaterialInstance(getMaterialInstance());
    mQuickShown = false;
    ++mTaken;
}

void KeptScreenFrame::askForFrameAt(std::chrono::steady_clock::time_point at) {
    if (WindowManager* windows = mContext.getWindowManager()) {
        if (Window* window = windows->getRenderContext().getWindow()) window->requestRedrawAt(at);
    }
}

void KeptScreenFrame::render() {
    Screen* screen = getScreen();
    filament::Renderer* renderer = mContext.getRenderer();
    if (screen == nullptr || !isEnabled() || getPostView() == nullptr || renderer == nullptr)
        return;
    filament::View* view = screen->getView();
    if (view == nullptr || getColorTexture() == nullptr ||
        view->getRenderTarget() != getRenderTarget())
        return;
    const filament::Viewport vp = view->getViewport();
    const std::uint32_t stamp = screen->getChangeStamp();
    const std::uint64_t pictures = ViewImage::DrawnPictures(mContext);
    const bool same = mSeen && stamp == mStamp && pictures == mPictures && vp.left == mLeft &&
                      vp.bottom == mBottom && vp.width == mWidth && vp.height == mHeight &&
                      getColorTexture() == mTexture;
    const auto now = std::chrono::steady_clock::now();
    // The texture holds the View alone: drawn at its origin, then the viewport given back (the
    // frame's commands already hold the one it was drawn with).
    view->setViewport({0, 0, vp.width, vp.height});
    if (!same) {
        mStamp = stamp;
        mPictures = pictures;
        mLeft = vp.left;
        mBottom = vp.bottom;
        mWidth = vp.width;
        mHeight = vp.height;
        mTexture = getColorTexture();
        mSeen = true;
        mChangedAt = now;
        // A change (an edit, a selection, a drag's step) is drawn quickly and shown at once;
        // the frames after it show that picture until the View rested.
        if (renderQuickly(*view)) askForFrameAt(now + mRefineAfter);
        else renderOwn(*view);
    } else if (mQuickShown && now - mChangedAt >= mRefineAfter) {
        renderOwn(*view);
    } else {
        if (mQuickShown) askForFrameAt(mChangedAt + mRefineAfter);
        ++mShownKept;
    }
    view->setViewport(vp);
    renderer->render(getPostView());
}

} // namespace Tarn
