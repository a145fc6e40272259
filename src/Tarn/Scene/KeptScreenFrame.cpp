#include "Tarn/Scene/KeptScreenFrame.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowManager.h"

#include <filament/Renderer.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <chrono>

namespace Tarn {

KeptScreenFrame::KeptScreenFrame(Context& context)
    : PostProcessor(context, true), mContext(context) {}

void KeptScreenFrame::prepare() {
    PostProcessor::prepare();
    Screen* screen = getScreen();
    if (screen == nullptr || screen->getView() == nullptr || getPostView() == nullptr) return;
    // The picture goes back where the View lies in the window.
    const filament::Viewport& vp = screen->getView()->getViewport();
    const filament::Viewport& at = getPostView()->getViewport();
    if (at.left != vp.left || at.bottom != vp.bottom || at.width != vp.width ||
        at.height != vp.height) {
        getPostView()->setViewport(vp);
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
    if (same) {
        mChangedRun = 0;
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
    if (!mKept) {
        // The texture holds the View alone: drawn at its origin, then the viewport given back
        // (the frame's commands already hold the one it was drawn with).
        view->setViewport({0, 0, vp.width, vp.height});
        renderer->render(view);
        view->setViewport(vp);
        mKept = true;
        ++mTaken;
    } else {
        ++mShownKept;
    }
    renderer->render(getPostView());
}

} // namespace Tarn
