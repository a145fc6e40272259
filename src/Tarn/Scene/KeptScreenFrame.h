#pragma once

#include "Tarn/Scene/PostProcessor.h"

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
 * viewport. A frame in which the screen's change stamp, its viewport or the context's count of
 * drawn view pictures (`ViewImage`) differ from the last frame's, the first frame and one after
 * `invalidate` draw the View straight to the window, as it is drawn without a kept frame; the
 * next frame (the window being drawn is asked for it) draws the View into the texture and shows
 * it when it changes none of them, and the frames after that show the texture alone. Main
 * thread.
 */
class KeptScreenFrame : public PostProcessor {
public:
    explicit KeptScreenFrame(Context& context);

    void prepare() override;
    void render() override;

    /// The next render draws the View again whatever changed.
    void invalidate() noexcept { mSeen = false; }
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
    bool mSeen = false; // the values above are the last frame's
    bool mKept = false; // the texture holds the View as they show it
    std::uint64_t mDrawn = 0;
    std::uint64_t mTaken = 0;
    std::uint64_t mShownKept = 0;
};

} // namespace Tarn
