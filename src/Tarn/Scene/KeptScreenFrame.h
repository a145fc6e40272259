#pragma once

#include "Tarn/Scene/PostProcessor.h"

#include <chrono>
#include <cstdint>

namespace Tarn {

class Context;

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
 * the texture again. Main thread.
 */
class KeptScreenFrame : public PostProcessor {
public:
    explicit KeptScreenFrame(Context& context);

    void prepare() override;
    void render() override;

    /// The next render draws the View again whatever changed.
    void invalidate() noexcept { mSeen = false; }
    /// Changed frames in a row that draw the View into the texture rather than straight to
    /// the window.
    static constexpr std::uint32_t kTakenChanges = 2;
    static constexpr std::chrono::milliseconds kRest{250};

    /// Frames that drew the View straight to the window, pictures taken of it, and frames that
    /// showed the picture alone.
    std::uint64_t drawnFrames() const noexcept { return mDrawn; }
    std::uint64_t takenPictures() const noexcept { return mTaken; }
    std::uint64_t keptFrames() const noexcept { return mShownKept; }

private:
    Context& mContext;
    std::uint32_t mStamp = 0;
    std::uint64_t mPictures = 0;
    std::int32_t mLeft = 0;
    std::int32_t mBottom = 0;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    const void* mTexture = nullptr;
    bool mSeen = false;            // the values above are the last frame's
    bool mKept = false;            // the texture holds the View as they show it
    std::uint32_t mChangedRun = 0; // changed frames in a row up to the last one
    std::chrono::steady_clock::time_point mLastRender{};
    std::uint64_t mDrawn = 0;
    std::uint64_t mTaken = 0;
    std::uint64_t mShownKept = 0;
};

} // namespace Tarn
