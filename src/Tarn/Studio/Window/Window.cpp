/*
 * Sets up SDL, the engine context and the editor's main window, then runs the frame loop until a
 * quit is asked for. Each pass draws through the application and then either sleeps until the
 * frame's deadline or, when nothing changes, waits longer for an event. The length of that wait
 * comes from SkipUnchangedFrame, which leaves it in the process-wide UnchangedFrameSources for run
 * to read. create has to succeed before run, and run deletes the context when it ends.
 */
#include "Tarn/Studio/Window/Window.h"

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Window/WindowEventHandlerStudio.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowOptions.h"
#include "Tarn/Window/WindowManager.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_set>

namespace Tarn::Studio {

namespace {

// The position in this table is the cursor's slot number, so reordering it changes what getCursor
// returns for a slot.
constexpr SDL_SystemCursor kSystemCursors[Window::kSystemCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,
};

// Setting the wall clock does not move this clock. The sleeps measure against the same one, so its
// values serve directly as their deadlines.
std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

/// Sleeps until the monotonic clock reaches the deadline (at once when it has passed).
void SleepUntil(std::int64_t deadline) {
    timespec until{};
    until.tv_sec = time_t(deadline / 1000000000LL);
    until.tv_nsec = long(deadline % 1000000000LL);
    // The deadline is absolute, so a sleep cut short by a signal can be repeated without
    // lengthening the frame. The function returns the error code itself instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

/// Waits until an event is queued (left in the queue for the frame) or the deadline passed.
void WaitForEventUntil(std::int64_t deadline) {
    const std::int64_t left = deadline - MonotonicNanoseconds();
    if (left <= 0) return;
    // Rounds up to whole milliseconds, so 2500000 ns waits 3 ms. Rounding down would turn the last
    // fraction into a wait of 0 and return before the deadline.
    SDL_WaitEventTimeout(nullptr, int((left + 999999) / 1000000));
}

} // namespace

Application& GetEngineHolder() { return Application::Get(); }

bool InitializeSDL() {
    // Only success is remembered; after a failure the next call tries again.
    static bool initialized = false;
    if (initialized) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Logger::Instance().Log(
                LogLevel::Fatal,
                "Initialization of SDL failed with error code {}, the error message was: {}", -1,
                SDL_GetError());
        return false;
    }
    initialized = true;
    return true;
}

std::int64_t FramePeriodNanoseconds(float targetFrameRate) {
    // The period is cut to whole microseconds: a rate of 60 gives 16666.67, then 16666, then
    // 16666000 ns. The rate must be above zero.
    const float micro = 1000000.0f / targetFrameRate;
    return std::int64_t(micro) * 1000;
}

Window::Window() {
    // The video subsystem has to be up before the system cursors below can be created.
    InitializeSDL();
    mCursors.assign(kCursorSlots, nullptr);
    for (int i = 0; i < kSystemCursorCount; ++i)
        mCursors[std::size_t(i)] = SDL_CreateSystemCursor(kSystemCursors[i]);
}

Window::~Window() { destroy(); }

bool Window::create(int width, int height, const StudioWindowOptions& options) {
    application = &GetEngineHolder();
    name = options.name;
    backend = options.backend;
    resizable = options.resizable;

    WindowOptions windowOptions;
    windowOptions.title.clear();
    windowOptions.setX(0)
            .setY(0)
            .setWidth(width)
            .setHeight(height)
            .setHidden(false)
            .setAllowHighDPI(true)
            .setResizable(resizable);

    // A close request of the window comes to the shell as a window event; SDL must not turn it
    // into a quit event of its own, which would bypass the question about unsaved changes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");

    // A context that is already set is reused. A new one is handed to the application, and run
    // deletes either kind at its end.
    if (application->getContext() == nullptr) {
        auto* context = new Context(nullptr, backend);
        application->setContext(context);
    }
    WindowManager* manager = application->getContext()->getWindowManager();
    if (manager == nullptr) {
        Logger::Instance().Log(LogLevel::Fatal, "Studio::Window::create() -> no window manager");
        return false;
    }
    const int id = manager->createWindow(&windowOptions);
    if (id < 0) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Studio::Window::create() -> window cannot be created : {}",
                               SDL_GetError());
        return false;
    }
    manager->makeCurrent(id);
    engineWindow = manager->findWindow(id);
    sdlWindow = engineWindow != nullptr ? engineWindow->getSDLWindow() : nullptr;
    if (sdlWindow == nullptr) return false;

    SDL_SetWindowMinimumSize(sdlWindow, 320, 240);
    SDL_MaximizeWindow(sdlWindow);
    // SDL reports a failed lookup as a negative index; the first display is used then.
    displayIndex = std::max(0, SDL_GetWindowDisplayIndex(sdlWindow));
    // Read back after the maximize request, since the requested size may no longer hold. The
    // window size is in window units and the drawable size in pixels, and the two differ on
    // high-DPI displays.
    SDL_GetWindowSize(sdlWindow, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(sdlWindow, &drawableWidth, &drawableHeight);
    engineWindow->setEventHandler(new WindowEventHandlerStudio(*this), true);
    return true;
}

void Window::applyTitle() {
    // The buffer has room for the three printed parts and the terminator, so snprintf does not cut
    // the title.
    titleBuffer.assign(titleMiddle.size() + titleFormat.size() + titleSuffix.size() +
                               titlePrefix.size() + 1,
                       '\0');
    std::snprintf(titleBuffer.data(), titleBuffer.size(), "%s%s%s", titlePrefix.c_str(),
                  titleMiddle.c_str(), titleSuffix.c_str());
    if (sdlWindow != nullptr) SDL_SetWindowTitle(sdlWindow, titleBuffer.data());
}

std::string Window::composeTitle() const { return titlePrefix + titleMiddle + titleSuffix; }

void Window::setTitlePrefix(std::string prefix) {
    titlePrefix = std::move(prefix);
    // The title is only marked here. run applies it before the next frame, so several changes
    // within one frame cost a single SDL call.
    titleDirty = true;
}

void Window::setTitleSuffix(std::string suffix) {
    titleSuffix = std::move(suffix);
    titleDirty = true;
}

void Window::onCloseRequested() {
    // A callback takes over the decision completely, and the program keeps running unless it asks
    // for the quit itself. Without one, the manager's quit flag ends the loop in run.
    if (closeRequestCallback) {
        closeRequestCallback(*this);
        return;
    }
    Context* context = application != nullptr ? application->getContext() : nullptr;
    if (context != nullptr && context->getWindowManager() != nullptr)
        context->getWindowManager()->setQuit(true);
}

int Window::run() {
    titleMiddle = name;
    // Text input stays on while the editor has the keyboard (the text controller stops it only
    // while the window is hidden or unfocused): keys typed while a field is still being clicked
    // or shown must keep their text until the field takes it.
    SDL_StartTextInput();
    collectIsolatedScreens();
    Context* context = application != nullptr ? application->getContext() : nullptr;
    WindowManager* manager = context != nullptr ? context->getWindowManager() : nullptr;

    UnchangedFrameSources& sources = GetUnchangedFrameSources();
    while (!quitRequested) {
        const std::int64_t start = MonotonicNanoseconds();
        if (titleDirty) {
            titleDirty = false;
            applyTitle();
        }
        if (manager == nullptr || manager->shouldQuit()) break;
        // Cleared before each frame so that a wait left by an earlier frame is not used again when
        // this one sets none.
        sources.idleWait = 0.0;
        application->frame(0);
        // Computed on every pass, so a changed target rate takes effect with the next frame.
        const std::int64_t period = FramePeriodNanoseconds(targetFrameRate);
        // Nothing shown changed: no frame runs until an event comes or the next check is due
        // (input, a timer, a transfer or an animation shows at that check). Windows of their
        // own (panels taken out of the main window) draw every frame, so they keep the pace.
        const auto wait = std::int64_t(sources.idleWait * 1e9);
        // At 60 frames per second the period is about 16.7 ms. An idleWait of 0.199 s exceeds it,
        // so the loop waits up to 199 ms from the frame's start; an idleWait of 0 keeps the normal
        // pace.
        if (wait > period && manager->windowCount() == 1) {
            WaitForEventUntil(start + wait);
        } else {
            SleepUntil(start + period);
        }
    }

    // Runs while the context and the window still exist, so the callback can use both.
    if (exitCallback) exitCallback(*this);
    if (application != nullptr && application->getContext() != nullptr) {
        Context* ending = application->getContext();
        // Both pointers refer to a window made by the context's manager, so they are cleared
        // before the context goes; the null checks in the other methods then cover calls made
        // afterwards.
        engineWindow = nullptr;
        sdlWindow = nullptr;
        delete ending;
        application->setContext(nullptr);
    }
    return 0;
}

bool Window::requestDisplayResolution(int& width, int& height) {
    int index = sdlWindow != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow) : 0;
    if (index < 0) index = 0;
    displayIndex = index;
    SDL_DisplayMode mode{};
    // The desktop mode is asked for only when the current mode cannot be read. If both fail, width
    // and height keep the caller's values.
    if (SDL_GetCurrentDisplayMode(index, &mode) == 0 ||
        SDL_GetDesktopDisplayMode(index, &mode) == 0) {
        width = mode.w;
        height = mode.h;
        Logger::Instance().Log(
                LogLevel::Debug,
                "Studio::Window::requestDisplayResolution() -> index : {}, width : {}, height : {}",
                index, width, height);
        return true;
    }
    Logger::Instance().Log(LogLevel::Debug,
                           "Studio::Window::requestDisplayResolution() -> not found, index : {}",
                           index);
    return false;
}

void Window::getDrawableSize(int& width, int& height) const {
    // Without a window the outputs stay untouched, so callers should initialize them.
    if (sdlWindow != nullptr) SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
}

void Window::getWindowSize(int& width, int& height) const {
    if (sdlWindow != nullptr) SDL_GetWindowSize(sdlWindow, &width, &height);
}

SDL_Cursor* Window::getCursor(int slot) const {
    return slot >= 0 && std::size_t(slot) < mCursors.size() ? mCursors[std::size_t(slot)] : nullptr;
}

void Window::setCursorImage(int slot, const std::uint8_t* pixels, int width, int height, int hotX,
                            int hotY) {
    if (slot < 0) return;
    // The table grows to reach the slot: slot 40 needs 41 entries, and new entries in between are
    // null, which getCursor returns as no cursor.
    if (std::size_t(slot) >= mCursors.size()) mCursors.resize(std::size_t(slot) + 1, nullptr);
    // The slot owns its cursor, system cursors included, so the old one is freed before it is
    // replaced.
    if (mCursors[std::size_t(slot)] != nullptr) SDL_FreeCursor(mCursors[std::size_t(slot)]);
    mCursors[std::size_t(slot)] = nullptr;
    // The masks put red in the lowest byte, which on a little-endian machine is the byte order R,
    // G, B, A. The caller supplies four bytes per pixel.
    SDL_Surface* surface = SDL_CreateRGBSurface(0, width, height, 32, 0x000000FFu, 0x0000FF00u,
                                                0x00FF0000u, 0xFF000000u);
    if (surface == nullptr) {
        std::printf("SDL_CreateRGBSurface() failed: %s", SDL_GetError());
        std::exit(1);
    }
    SDL_SetSurfaceRLE(surface, 1);
    SDL_LockSurface(surface);
    for (int row = 0; row < height; ++row) {
        // Copied row by row because the surface's pitch may be larger than a row of pixels, while
        // the source rows follow each other without padding.
        std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                            std::size_t(row) * std::size_t(surface->pitch),
                    pixels + std::size_t(row) * std::size_t(width) * 4, std::size_t(width) * 4);
    }
    SDL_UnlockSurface(surface);
    mCursors[std::size_t(slot)] = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
}

// Gives each screen that no window node shows a node in the main window. Without an engine window
// or a context it does nothing.
void Window::collectIsolatedScreens() {
    Context* context = application != nullptr ? application->getContext() : nullptr;
    if (context == nullptr || engineWindow == nullptr) return;
    WindowManager* manager = context->getWindowManager();
    std::unordered_set<Screen*> shown;
    for (std::size_t i = 0; i < manager->windowNodeCount(); ++i) {
        if (WindowNode* node = manager->getWindowNode(int(i))) shown.insert(node->getScreen());
    }
    std::vector<Screen*> isolated;
    {
        // The lock covers only the reading of the screen list. The nodes are created after its
        // release, so createWindowNode does not run with this mutex held.
        std::lock_guard<std::mutex> lock(context->getScreenMutex());
        for (Screen* screen : context->getScreens()) {
            if (screen != nullptr && shown.count(screen) == 0) isolated.push_back(screen);
        }
    }
    for (Screen* screen : isolated) manager->createWindowNode(engineWindow, screen);
}

void Window::refreshDrawableSize() {
    if (sdlWindow == nullptr || application == nullptr) return;
    TarnStudio_GetNativeWindow(sdlWindow);
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(sdlWindow, &width, &height);
    application->setDrawableSize(width, height, 1);
}

// Can be called more than once, as the destructor calls it too: the cursor table is empty after
// the first time. Clearing the callbacks also releases whatever they captured. The context is not
// touched here.
void Window::destroy() {
    for (SDL_Cursor*& cursor : mCursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    mCursors.clear();
    resizeCallback = nullptr;
    fileDropCallback = nullptr;
    exitCallback = nullptr;
    closeRequestCallback = nullptr;
    titleMiddle.clear();
    titlePrefix.clear();
    titleSuffix.clear();
    titleBuffer.clear();
}

bool IdleFrameThrottle::shouldSkip(double frameSeconds, bool shown,
                                   const std::function<std::array<int, kValueCount>()>& readValues,
                                   bool inputArrived, bool exposed) {
    accumulated += frameSeconds;
    // What a key or click changes may show in its own frame or in the next ones (a shortcut acts
    // after the panels are drawn): those frames are checked at once.
    if (inputArrived) inputFrames = 3;
    const bool urgent = inputFrames > 0;
    if (urgent) --inputFrames;
    // Uncovered pixels (a window moved off this one) hold whatever covered them: drawn again
    // even when nothing in the editor changed.
    if (!urgent && !exposed && 1.0 / checkRate > accumulated + 0.001) return true;
    accumulated = 0.0;
    bool changed = false;
    // Without a reader the values are all zero, so no change is found after the first check.
    const std::array<int, kValueCount> values =
            readValues ? readValues() : std::array<int, kValueCount>{};
    for (std::size_t i = 0; i < kValueCount; ++i) {
        // The loop does not stop at the first difference. A value left unstored would be reported
        // as a change again at the next check.
        if (values[i] != lastValues[i]) {
            lastValues[i] = values[i];
            changed = true;
        }
    }
    if (changed) unchangedChecks = 0;
    else ++unchangedChecks;
    // While the window is shown, the rate falls the longer nothing changes: 60 after a change, 30
    // for unchanged checks 1 to 9, 15 for 10 to 59, and 5 from the 60th on. A hidden window stays
    // at 5.
    if (!shown) checkRate = 5.0;
    else if (changed) checkRate = 60.0;
    else if (unchangedChecks < 10) checkRate = 30.0;
    else if (unchangedChecks < 60) checkRate = 15.0;
    else checkRate = 5.0;
    return !changed && !exposed;
}

double IdleFrameThrottle::secondsUntilCheck() const {
    // Urgent frames remain, so the loop must not wait for an event.
    if (inputFrames > 0) return 0.0;
    // Subtracts the same millisecond that shouldSkip allows, so a wait of this length ends when
    // the check is due. Right after a check at rate 5 this gives 0.199 s.
    return std::max(0.0, 1.0 / checkRate - accumulated - 0.001);
}

UnchangedFrameSources& GetUnchangedFrameSources() {
    static UnchangedFrameSources sources;
    return sources;
}

bool SkipUnchangedFrame(Tarn::Window& window) {
    // One throttle serves the whole process and adds up time on each call, so calling this for
    // several windows in a frame would count that frame more than once.
    static IdleFrameThrottle throttle;
    UnchangedFrameSources& sources = GetUnchangedFrameSources();
    Context* context = GetEngineHolder().getContext();
    const double frameSeconds = context != nullptr ? double(context->getFrameClock().delta) : 0.0;
    // With no studio window registered, the window counts as shown and the slower hidden rate does
    // not apply.
    const bool shown = sources.studioWindow == nullptr ||
                       (sources.studioWindow->stateFlags & Window::STATE_SHOWN) != 0;
    const InputManager* queue = window.getInputQueue();
    // A frame asked for at a time (a view's full-quality picture once it rested) is drawn once
    // that time has come, and the wait for events ends then.
    const auto now = std::chrono::steady_clock::now();
    const auto due = window.getRedrawDue();
    // Any one of three reasons forces a draw: uncovered pixels, a pending redraw, or a requested
    // time that has come.
    const bool exposed = (window.getStateBits() & Tarn::Window::SYSTEM_EXPOSED) != 0 ||
                         window.isRedrawPending() || (due && *due <= now);
    sources.lastSkipped = throttle.shouldSkip(frameSeconds, shown, sources.readValues,
                                              queue != nullptr && queue->inputArrived(), exposed);
    sources.idleWait = sources.lastSkipped ? throttle.secondsUntilCheck() : 0.0;
    // A skipped frame means the requested time still lies ahead, so the difference is positive and
    // can only shorten the wait. With 0.05 s to go, a wait of 0.199 s becomes 0.05 s.
    if (sources.lastSkipped && due)
        sources.idleWait =
                std::min(sources.idleWait, std::chrono::duration<double>(*due - now).count());
    return sources.lastSkipped;
}

void* TarnStudio_GetNativeWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the struct to learn which layout the caller expects, so it has to
    // be filled in before the query. The fixed numbers replace those set by the macro.
    SDL_VERSION(&info.version);
    info.version.major = 2;
    info.version.minor = 0;
    info.version.patch = 16;
    if (!SDL_GetWindowWMInfo(window, &info)) {
        std::fprintf(stderr, "SDL version unsupported!\n");
        std::exit(1);
    }
    // The X11 window id is a number carried in a pointer, not an address to dereference. Other
    // window systems give null.
    if (info.subsystem == SDL_SYSWM_X11) return reinterpret_cast<void*>(info.info.x11.window);
    return nullptr;
}

} // namespace Tarn::Studio
