#pragma once

#include "Tarn/Scene/PostProcessor.h"

#include <chrono>
#include <cstdint>

namespace filament {
class MaterialInstance;
class RenderTarget;
class Texture;
class View;
} // namespace filament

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
 * the first frame and one after `invalidate`.
 *
 * A changed frame draws the View quickly, as a map canvas draws while it moves: with one sample
 * and without the post-processing pass, into a texture of linear colour that the quad encodes
 * for the screen as the pass would (the View's colour grading maps linearly; its
 * multisampling, anti-aliasing and dithering are left out). Once the View has rested
 * `refineAfter` (no change since; the window is asked for a frame then), one frame draws it
 * with its own settings, and that picture is shown from then on: at rest the window shows
 * exactly what the View draws. A View without the post-processing pass has no quicker
 * drawing: a change draws it as it is. Main thread.
 */
class KeptScreenFrame : public PostProcessor {
public:
    explicit KeptScreenFrame(Context& context);
    ~KeptScreenFrame() override;

    void prepare() override;
    void render() override;

    /// The next render draws the View again whatever changed.
    void invalidate() noexcept { mSeen = false; }
    /// How long the View rests on a quick drawing before it is drawn with its own settings.
    static constexpr std::chrono::milliseconds kRefineAfter{300};
    void setRefineAfter(std::chrono::milliseconds after) noexcept { mRefineAfter = after; }

    /// Pictures taken of the View with its own settings, quick pictures of it, and frames that
    /// showed the picture alone.
    std::uint64_t takenPictures() const noexcept { return mTaken; }
    std::uint64_t quickPictures() const noexcept { return mQuick; }
    std::uint64_t keptFrames() const noexcept { return mShownKept; }
    /// The picture shown is a quick one, to be drawn again with the View's settings at rest.
    bool isQuick() const noexcept { return mQuickShown; }

private:
    /// Draws the View quickly into the quick texture; false when it has no quicker drawing.
    bool renderQuickly(filament::View& view);
    /// Draws the View with its own settings into the texture.
    void renderOwn(filament::View& view);
    void askForFrameAt(std::chrono::steady_clock::time_point at);

    Context& mContext;
    std::uint32_t mStamp = 0;
    std::uint64_t mPictures = 0;
    std::int32_t mLeft = 0;
    std::int32_t mBottom = 0;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    const void* mTexture = nullptr;
    bool mSeen = false;                                 // the values above are the last frame's
    bool mQuickShown = false;                           // the quad shows the quick texture
    std::chrono::steady_clock::time_point mChangedAt{}; // the last changed frame
    std::chrono::milliseconds mRefineAfter = kRefineAfter;
    filament::Texture* mQuickTexture = nullptr;     // owned: linear colour
    filament::Texture* mQuickDepth = nullptr;       // owned
    filament::RenderTarget* mQuickTarget = nullptr; // owned
    filament::MaterialInstance* mEncode = nullptr;  // owned: the quad over it
    std::uint64_t mTaken = 0;
    std::uint64_t mQuick = 0;
    std::uint64_t mShownKept = 0;
};

} // namespace Tarn
