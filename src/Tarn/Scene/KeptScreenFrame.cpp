#include "Tarn/Scene/KeptScreenFrame.h"

#include "Tarn/Canvas/CanvasUploader.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/FrameCostMeter.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowManager.h"

#include "Embedded/MaterialKeptFrameEncode.h"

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
    filament::Engine* engine = context.getEngine();
    if (engine == nullptr || getPostView() == nullptr) return;
    mMeter = std::make_unique<FrameCostMeter>(*engine);
    if (filament::Material* encode = CanvasUploader::findOrBuildMaterial(
                context, "::kept_frame_encode", Embedded::MaterialKeptFrameEncode(), 0))
        mEncode = encode->createInstance();
}

KeptScreenFrame::~KeptScreenFrame() {
    mMeter.reset();
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr) return;
    Screen* screen = getScreen();
    if (screen != nullptr && screen->getView() != nullptr &&
        screen->getView()->getRenderTarget() == mQuickTarget)
        screen->getView()->setRenderTarget(getRenderTarget());
    // The quad goes back to its own material before this one's instance goes.
    if (mQuickShown) setQuadMaterialInstance(getMaterialInstance());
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
    // The quick texture is made the first time a change is to be drawn quickly, at the
    // viewport's size: a View drawn within the budget never has one.
    if (mQuickTexture == nullptr && !mQuickShown) {
        const auto cost = mMeter ? mMeter->cost() : std::nullopt;
        if (!cost || *cost <= kBudget) return;
    }
    filament::Engine* engine = mContext.getEngine();
    if (engine == nullptr || mEncode == nullptr || vp.width == 0 || vp.height == 0) return;
    if (mQuickTexture != nullptr && mQuickTexture->getWidth(0) == vp.width &&
        mQuickTexture->getHeight(0) == vp.height)
        return;
    if (mQuickShown) {
        setQuadMaterialInstance(getMaterialInstance());
        mQuickShown = false;
        mKept = false;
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

bool KeptScreenFrame::drawsQuickly(const filament::View& view) {
    if (mMeter == nullptr || mQuickTarget == nullptr || !view.isPostProcessingEnabled() ||
        view.getColorGrading() != mContext.getColorGrading())
        return false;
    const auto cost = mMeter->cost();
    return cost && *cost > kBudget;
}

void KeptScreenFrame::renderQuickly(filament::View& view) {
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
    // A frame long after the last one (the editor draws nothing at rest) begins a new run.
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastRender > kRest) mChangedRun = 0;
    mLastRender = now;
    // The texture holds the View alone: drawn at its origin, then the viewport given back (the
    // frame's commands already hold the one it was drawn with).
    const filament::Viewport origin{0, 0, vp.width, vp.height};
    if (same) {
        mChangedRun = 0;
        if (mQuickShown && now - mChangedAt < mRefineAfter) {
            askForFrameAt(mChangedAt + mRefineAfter);
            ++mShownKept;
            renderer->render(getPostView());
            return;
        }
    } else {
        mStamp = stamp;
        mPictures = pictures;
        mLeft = vp.left;
        mBottom = vp.bottom;
        mWidth = vp.width;
        mHeight = vp.height;
        mTexture = getColorTexture();
        mSeen = true;
        mKept = false;
        if (drawsQuickly(*view)) {
            // This machine draws the View slower than a person waits: a change (an edit, a
            // selection, a drag's step) is drawn quickly and shown at once, and the frames
            // after it show that picture until the View rested.
            view->setViewport(origin);
            renderQuickly(*view);
            view->setViewport(vp);
            mChangedAt = now;
            askForFrameAt(now + mRefineAfter);
            renderer->render(getPostView());
            return;
        }
        if (mChangedRun < kTakenChanges) {
            // A change after the View rested (an edit, a selection: it shows in its own frame
            // and in the next, which brings the plan's new picture) is drawn into the texture
            // and shown from it: the frames after it show the picture as it is, and no frame
            // has to draw the View again to take it.
            ++mChangedRun;
        } else {
            // A frame in a run of changes (a drag, an animation) draws the View straight to
            // the window: a picture of it pays off only once it stays as it is.
            view->setRenderTarget(nullptr);
            renderer->render(view);
            view->setRenderTarget(getRenderTarget());
            ++mDrawn;
            // The picture is taken in the next frame, while nobody waits for it, rather than
            // in the frame of the next key.
            if (WindowManager* windows = mContext.getWindowManager()) {
                if (Window* window = windows->getRenderContext().getWindow())
                    window->setRedrawPending(true);
            }
            return;
        }
    }
    if (mKept) {
        ++mShownKept;
        renderer->render(getPostView());
        return;
    }
    // The View with its own settings: measured up to the quad that reads what it drew (the
    // renderer waits for the drawing there).
    if (mMeter) mMeter->begin();
    view->setViewport(origin);
    renderer->render(view);
    view->setViewport(vp);
    if (mQuickShown) setQuadMaterialInstance(getMaterialInstance());
    mQuickShown = false;
    mKept = true;
    ++mTaken;
    renderer->render(getPostView());
    if (mMeter) mMeter->end();
}

} // namespace Tarn
