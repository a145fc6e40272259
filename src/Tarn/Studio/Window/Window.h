#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Cursor;
struct SDL_Window;

namespace Tarn {
class Application;
class Window;
} // namespace Tarn

namespace Tarn::Studio {

/// What the editor's main window is made with.
struct StudioWindowOptions {
    std::string name = "Tessary";
    std::uint8_t backend = 1;
    bool resizable = true;
};

/**
 * The editor's main window: one engine window with its SDL window, the process's SDL cursors,
 * the composed window title, the callbacks the shell hangs on window events (resize, dropped
 * files, close request, exit) and the paced main loop that runs one engine frame at a time.
 *
 * One instance exists (main creates it on its stack). Main thread only.
 *
 *     Studio::Window window;
 *     window.create(1280, 800, StudioWindowOptions{});
 *     window.targetFrameRate = 60.0f;
 *     return window.run();
 */
class Window {
public:
    static constexpr std::uint32_t STATE_SIZE_CHANGED = 0x1;
    static constexpr std::uint32_t STATE_FILES_DROPPED = 0x2;
    static constexpr std::uint32_t STATE_FOCUSED = 0x4;
    static constexpr std::uint32_t STATE_SHOWN = 0x8;
    static constexpr int kSystemCursorCount = 9;
    static constexpr int kCursorSlots = 23;

    using ResizeCallback = std::function<void(Window&, int width, int height, int drawableWidth,
                                              int drawableHeight)>;
    using FileDropCallback = std::function<void(Window&, const char* path)>;
    using WindowCallback = std::function<void(Window&)>;

    /// Defaults, SDL video (once per process) and the nine system cursors in slots 0-8.
    Window();
    virtual ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /**
     * Makes the engine context when the application has none, then the engine window (minimum
     * 320 x 240, maximised) and installs the main event handler. False when the engine window
     * cannot be made.
     */
    bool create(int width, int height, const StudioWindowOptions& options);
    /// The main loop; returns 0 after the exit callback and the engine context are gone.
    virtual int run();

    /// The size of the display the window is on (its current, else its desktop mode).
    bool requestDisplayResolution(int& width, int& height);
    void getDrawableSize(int& width, int& height) const;
    void getWindowSize(int& width, int& height) const;
    /// Stores a colour cursor made from RGBA pixels in a slot (the list grows as needed).
    void setCursorImage(int slot, const std::uint8_t* pixels, int width, int height, int hotX,
                        int hotY);
    /// Gives every screen of the context that no window node shows a node in this window.
    void collectIsolatedScreens();
    /// Hands the present drawable size to the engine application.
    void refreshDrawableSize();
    /// Releases the cursors, the callbacks and the texts.
    void destroy();

    // --- title -------------------------------------------------------------------------------
    void setTitlePrefix(std::string prefix);
    void setTitleSuffix(std::string suffix);
    /// prefix + middle + suffix, as the window shows it once the loop refreshed it.
    std::string composeTitle() const;
    bool isTitleDirty() const noexcept { return titleDirty; }

    // --- quit --------------------------------------------------------------------------------
    /// Ends the loop before its next turn.
    void requestQuit() noexcept { quitRequested = true; }
    bool isQuitRequested() const noexcept { return quitRequested; }
    /**
     * What a close request of the window does: the close-request callback when one is set (the
     * shell asks about unsaved changes there), else the window manager's quit flag.
     */
    void onCloseRequested();

    Tarn::Window* getEngineWindow() const noexcept { return engineWindow; }
    SDL_Window* getSDLWindow() const noexcept { return sdlWindow; }
    Application* getApplication() const noexcept { return application; }
    SDL_Cursor* getCursor(int slot) const;

    // Fields (main thread only).
    Tarn::Window* engineWindow = nullptr;
    SDL_Window* sdlWindow = nullptr;
    Application* application = nullptr;
    std::string name = "Tarn::Studio";
    std::uint8_t backend = 1;
    bool resizable = true;
    std::string titleMiddle;
    std::string titlePrefix;
    std::string titleSuffix;
    std::string titleFormat = "%s%s%s";
    std::vector<char> titleBuffer;
    bool titleDirty = true;
    bool quitRequested = false;
    std::uint32_t stateFlags = 0;
    int displayIndex = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int drawableWidth = 0;
    int drawableHeight = 0;
    int cursorSlot = 0;
    bool mouseInside = false;
    float targetFrameRate = 30.0f;
    ResizeCallback resizeCallback;
    FileDropCallback fileDropCallback;
    WindowCallback exitCallback;
    WindowCallback closeRequestCallback;

private:
    /// Formats the title into the buffer and gives it to SDL.
    void applyTitle();

    std::vector<SDL_Cursor*> mCursors; // owned
};

/// The process-wide engine application (its context is null until a window makes one).
Application& GetEngineHolder();

/// Initialises SDL's video subsystem once per process; a failure is logged and retried on the
/// next call.
bool InitializeSDL();

/// The frame period of a target frame rate in nanoseconds: 10^6 / rate in single precision,
/// truncated to whole microseconds (60 gives 16 666 000).
std::int64_t FramePeriodNanoseconds(float targetFrameRate);

/**
 * The idle-frame throttle: it checks whether anything shown changed at a rate that falls from 30
 * to 15 to 5 checks a second while nothing changes (5 while the window is hidden) and goes back
 * to 60 at the first change. A skipped check or an unchanged one skips the frame.
 */
class IdleFrameThrottle {
public:
    static constexpr std::size_t kValueCount = 6;

    /// Adds the frame time; true when the window's frame is to be skipped. Reads the values only
    /// when a check is due, or at once in a frame that received input: what a key or click
    /// changes shows in that frame, not a slow check later. A frame whose window was uncovered
    /// (exposed) is never skipped: its pixels hold whatever covered them.
    bool shouldSkip(double frameSeconds, bool shown,
                    const std::function<std::array<int, kValueCount>()>& readValues,
                    bool inputArrived = false, bool exposed = false);
    /// Seconds until the next check is due (0 while frames after input are checked at once).
    double secondsUntilCheck() const;

    double accumulated = 1.0;
    double checkRate = 60.0;
    std::array<int, kValueCount> lastValues{};
    int unchangedChecks = 0;
    int inputFrames = 0; // frames still checked at once after input
};

/// The main engine window's skip callback: the process-wide throttle over the change values of
/// the main screen's first four views, the UI screen and the size of the selection.
bool SkipUnchangedFrame(Tarn::Window& window);

/// What SkipUnchangedFrame reads: installed by the shell (the main window, the two screens and
/// the selection count live there).
struct UnchangedFrameSources {
    Window* studioWindow = nullptr;
    std::function<std::array<int, IdleFrameThrottle::kValueCount>()> readValues;
    /// Whether the last frame of the main window was skipped (nothing it shows changed).
    bool lastSkipped = false;
    /// After a skipped frame: how long the main loop may wait for an event before the next
    /// check is due (seconds); 0 after a drawn frame, and before every frame.
    double idleWait = 0.0;
};
UnchangedFrameSources& GetUnchangedFrameSources();

/// The main window's native handle (the X11 window); stops the process with "SDL version
/// unsupported!" when SDL cannot tell it.
void* TarnStudio_GetNativeWindow(SDL_Window* window);

} // namespace Tarn::Studio
