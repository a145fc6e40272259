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
 * viewport. The View is drawn again when the screen's change stamp, its viewport or the
 * context's count of drawn view pictures (`ViewImage`) differ from those of the frame kept, and
 * at the first frame; `invalidate` asks for it otherwise. Main thread.
 */
class KeptScreenFrame : public PostProcessor {
public:
    explicit KeptScreenFrame(Context& context);

    void prepare() override;
    void render() override;

    /// The next render draws the View again whatever changed.
    void invalidate() noexcept { mKept = false; }
    /// Frames in which the View was drawn, and frames in which the kept picture was shown alone.
    std::uint64_t drawnFrames() const noexcept { return mDrawn; }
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
    bool mKept = false;
    std::uint64_t mDrawn = 0;
    std::uint64_t mShownKept = 0;
};

} // namespace Tarn
