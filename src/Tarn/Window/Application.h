#pragma once

#include "Tarn/Core/RunnableQueue.h"

#include <cstdint>
#include <vector>

namespace Tarn {

class ApplicationConfig;
class Context;
class Screen;

/**
 * The engine application: one per process, created on first use and never destroyed. One call
 * of frame() advances the engine by one frame through the fixed phases (FramePhase): it polls
 * and routes input, lays out every window, updates resources, the scene graph, input, tweens
 * and engine events, prepares and renders every window node, and runs the work posted into the
 * phase queues. The frame does no pacing; the shell's main loop does:
 *
 *     Application& app = Application::Get();
 *     while (!context->getWindowManager()->shouldQuit()) {
 *         const auto start = std::chrono::steady_clock::now();
 *         app.frame(0);
 *         std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
 *     }
 *
 * The frame also keeps the world origin near the active camera (the first active screen shown
 * in a window): once the camera is more than kRecenterDistance from it, the origin moves to the
 * camera, so that Filament's float transforms keep sub-millimetre precision in georeferenced
 * scenes far from 0. Main thread only.
 */
class Application {
public:
    /// Distance in metres between the camera and the world origin beyond which the origin moves.
    static constexpr double kRecenterDistance = 1000.0;

    static Application& Get();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// One frame; vsyncTime is a steady-clock time in nanoseconds for Filament (0: now).
    void frame(std::uint64_t vsyncTime);
    bool isMultiWindow() const noexcept { return true; }
    void frameMultiWindow(std::uint64_t vsyncTime);
    /// The frame of a context without windows, on its own swap chain, renderer and input queue.
    void frameSingleWindow(std::uint64_t vsyncTime);

    /// Stores a new drawable size; with countdown 1 the next 8 frames are wait frames.
    void setDrawableSize(std::int32_t width, std::int32_t height, std::uint8_t countdown);
    /// Parses a configuration text (JSON without comments) into the record. False, with a log
    /// line, when the text is not valid JSON or a block is malformed; the record is then
    /// incomplete and must not be set up.
    bool loadConfig(const char* text, ApplicationConfig& config);
    /// Turns a configuration into engine objects on the application's context: loaders, clear
    /// options and one new screen per configured screen (viewports given as fractions, all
    /// four at most 1, are fractions of the drawable size).
    void setup(const ApplicationConfig& config, std::int32_t drawableWidth,
               std::int32_t drawableHeight);

    /// Clear options of the current renderer.
    void setClearOptions(const float colour[4], bool clear, bool discard);
    /// Display information of the current renderer.
    void setDisplayInfo(float refreshRate, std::uint64_t presentationDeadline,
                        std::uint64_t vsyncOffset);

    Context* getContext() const noexcept { return mContext; }
    void setContext(Context* context) noexcept { mContext = context; }
    bool getFlush() const noexcept { return mFlush; }
    /// When set (the default), PRE_RENDER waits until the engine executed every queued command.
    void setFlush(bool flush) noexcept { mFlush = flush; }
    std::int32_t getDrawableWidth() const noexcept { return mDrawableWidth; }
    std::int32_t getDrawableHeight() const noexcept { return mDrawableHeight; }
    std::int32_t getResizeCountdown() const noexcept { return mResizeCountdown; }

private:
    Application() = default;

    /// Moves the world origin to the active camera when it drifted too far.
    void followCamera();
    void renderDefaultView();

    Context* mContext = nullptr;
    RunnableQueue::RunList mRunList;
    std::vector<Screen*> mScreens;
    std::int32_t mDrawableWidth = 0;
    std::int32_t mDrawableHeight = 0;
    std::int32_t mResizeCountdown = 0;
    std::int32_t mRedrawCount = 0;
    bool mFlush = true;
    std::vector<int> mTakingPart; // reused: indexes of the windows that take part
};

} // namespace Tarn
