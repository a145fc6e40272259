#pragma once

#include <array>
#include <cstddef>

namespace Tarn {
struct InputSnapshot;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * What the input probe (TESSARY_INPUT_PROBE) counts as reaching the screen during a drag. Each
 * frame of the main window gives it what its input step left (takeInput) and then whether the
 * frame reached the screen and the change values of the main screen's views (takeDrawing).
 *
 * A drag frame is a frame on the screen, with the left button held, in which the held pointer
 * (the one a drag follows) stands elsewhere and a view shows something else than in the last
 * frame on the screen. The comparison is with that frame, not with the frame just before: the
 * pointer's position may come a frame ahead of its motion event, and the frame between, with
 * nothing moved yet, is skipped as unchanged or dropped by a renderer that is behind.
 */
class InputProbe {
public:
    static constexpr std::size_t kViewCount = 4;
    using ViewValues = std::array<int, kViewCount>;

    enum class Frame {
        NOT_SHOWN, ///< nothing of it reached the screen (skipped, or dropped by the renderer)
        SHOWN,     ///< on the screen, not a drag frame
        DRAG,      ///< on the screen, a drag frame
    };

    /// The frame's input: whether the left button is held and where the held pointer is.
    void takeInput(const InputSnapshot& snapshot);
    /// The frame's drawing: whether it reached the screen and the views' change values then.
    Frame takeDrawing(bool onScreen, const ViewValues& views);

private:
    bool mHeld = false; // the left button and a pointer held
    float mX = 0.0f, mY = 0.0f;
    // Where the held pointer was in the last frame on the screen, or where it went down after it.
    bool mHeldBefore = false;
    float mShownX = 0.0f, mShownY = 0.0f;
    // The views in the last frame on the screen.
    bool mShownOnce = false;
    ViewValues mShownViews{};
};

} // namespace Tarn::Studio::IntegrationUI
