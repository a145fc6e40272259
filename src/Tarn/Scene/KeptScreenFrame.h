#pragma once

#include "Tarn/Scene/PostProcessor.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace filament {
class MaterialInstance;
class RenderTarget;
class Texture;
class View;
} // namespace filament

namespace Tarn {

class Context;
class FrameCostMeter;

/**
 * A screen's last drawn frame kept as a picture and shown again while nothing the screen shows
 * changed: a frame in which only the panels around a view changed (a row of the Hierarchy, a
 * selection's properties) costs the view one textured quad instead of its whole scene with its
 * post-processing, which on a software renderer is most of a frame.
 *
 * The screen's View draws into the post processor's texture (at the texture's origin, however
 * the viewport lies in the window), and the post view lays the texture back at the screen's
 * viewport. A frame changes the View when the screen's change stamp, its viewport or the
 * context's count of drawn view pictures (`ViewImage`) differ from the last frame's, and so do
 * the first frame and one after `invalidate`. The first two changed frames in a row draw the
 * View into the texture and show it from there, so that an edit costs the View one drawing
 * (the frames after show the texture alone); a frame drawn `kRest` or longer after the one
 * before begins a new run. From the third on (a drag, an animation) the View
 * is drawn straight to the window, as it is drawn without a kept frame, and the first frame
 * that changes nothing after them (the window being drawn is asked for it) draws the View into
 * the texture again.
 *
 * Each drawing of the View into the texture with its own settings is measured
 * (`FrameCostMeter`: the renderer's time for it and for the quad that reads it). While what it
 * costs on this machine exceeds the frame budget (`kBudget`: a person sees a lag), a changed
 * frame draws the View quickly, as a map canvas draws while it moves: with one sample and
 * without the post-processing pass, into a texture of linear colour that the quad encodes for
 * the screen as the pass would (the View's colour grading, the context's, maps linearly; its
 * multisampling and anti-aliasing are left out). Once the View has rested `refineAfter` (no
 * change since; the window is asked for a frame then), one frame draws it with its own
 * settings, and that picture is shown from then on: at rest the window shows what the View
 * draws. Where the View is drawn within the budget, or has no post-processing pass or a colour
 * grading of its own, no frame is drawn quickly. Main thread.
 */
class KeptScreenFrame : public PostProcessor {
public:
    explicit KeptScreenFrame(Context& context);
    ~KeptScreenFrame() override;

    void prepare() override;
    void render() override;

    /// The next render draws the View again whatever changed.
    void invalidate() noexcept { mSeen = false; }
    /// Changed frames in a row that draw the View into the texture rather than straight to
    /// the window.
    static constexpr std::uint32_t kTakenChanges = 2;
    static constexpr std::chrono::milliseconds kRest{250};
    /// What a drawing of the View with its own settings may cost before changes are drawn
    /// quickly.
    static constexpr std::chrono::milliseconds kBudget{33};
    /// How long the View rests on a quick drawing before it is drawn with its own settings.
    static constexpr std::chrono::milliseconds kRefineAfter{300};
    void setRefineAfter(std::chrono::milliseconds after) noexcept { mRefineAfter = after; }

    /// Frames that drew the View straight to the window, pictures taken of it with its own
    /// settings, quick pictures of it, and frames that showed the picture alone.
    std::uint64_t drawnFrames() const noexcept { return mDrawn; }
    std::uint64_t takenPictures() const noexcept { return mTaken; }
    std::uint64_t quickPictures() const noexcept { return mQuick; }
    std::uint64_t keptFrames() const noexcept { return mShownKept; }
    /// The picture shown is a quick one, to be drawn again with the View's settings at rest.
    bool isQuick() const noexcept { return mQuickShown; }
    /// What the View's drawings with its own settings cost (null without an engine).
    FrameCostMeter* frameCostMeter() const noexcept { return mMeter.get(); }

private:
    /// Whether a change is to be drawn quickly: the View's drawing costs more than the budget
    /// and it has a quicker one.
    bool drawsQuickly(const filament::View& view);
    /// Draws the View quickly into the quick texture.
    void renderQuickly(filament::View& view);
    void askForFrameAt(std::chrono::steady_clock::time_point at);

    Context& mContext;
    std::unique_ptr<FrameCostMeter> mMeter;
    std::uint32_t mStamp = 0;
    std::uint64_t mPictures = 0;
    std::int32_t mLeft = 0;
    std::int32_t mBottom = 0;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    const void* mTexture = nullptr;
    bool mSeen = false;            // the values above are the last frame's
    bool mKept = false;            // the texture holds the View as they show it
    bool mQuickShown = false;      // the quad shows the quick texture
    std::uint32_t mChangedRun = 0; // changed frames in a row up to the last one
    std::chrono::steady_clock::time_point mLastRender{};
    std::chrono::steady_clock::time_point mChangedAt{}; // the last quick drawing
    std::chrono::milliseconds mRefineAfter = kRefineAfter;
    filament::Texture* mQuickTexture = nullptr;     // owned: linear colour
    filament::Texture* mQuickDepth = nullptr;       // owned
    filament::RenderTarget* mQuickTarget = nullptr; // owned
    filament::MaterialInstance* mEncode = nullptr;  // owned: the quad over it
    std::uint64_t mDrawn = 0;
    std::uint64_t mTaken = 0;
    std::uint64_t mQuick = 0;
    std::uint64_t mShownKept = 0;
};

} // namespace Tarn
