#pragma once

#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Window/WindowCounter.h"
#include "Tarn/Window/WindowOptions.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace filament {
class Renderer;
class SwapChain;
} // namespace filament

namespace Tarn {

class InputManager;
class Layout;
class LayoutNode;
class WindowEventHandler;
class WindowManager;
class WindowNode;
class Window_impl;

/**
 * One engine window: an SDL window with the Filament swap chain and renderer that draw into it,
 * its input queue, box layout, the window nodes that place screens in it, the event handler
 * that turns its SDL events into input, and a runnable queue run when the window renders.
 * The window manager creates, numbers, routes events to and destroys windows.
 *
 * Property setters never touch SDL: they change the window's options and mark the change
 * pending; applyChanges() pushes every pending change once per frame (at BEGIN) in a fixed order
 * (hidden, title, borderless, size, position, maximized/minimized, resizable). What SDL changes
 * by itself (moves, resizes, visibility) the window manager writes back into the options and
 * marks in the per-frame system-change byte.
 *
 * Main thread only.
 */
class Window {
public:
    using SkipFunction = std::function<bool(Window&)>;

    // State word: byte 0 state, byte 1 pending changes, byte 2 system changes of this frame.
    static constexpr std::uint32_t STATE_ACTIVE = 0x1;
    static constexpr std::uint32_t STATE_CLOSE_REQUESTED = 0x2;
    static constexpr std::uint32_t PENDING_TITLE = 0x100;
    static constexpr std::uint32_t PENDING_SIZE = 0x200;
    static constexpr std::uint32_t PENDING_POSITION = 0x400;
    static constexpr std::uint32_t PENDING_HIDDEN = 0x800;
    static constexpr std::uint32_t PENDING_BORDERLESS = 0x1000;
    static constexpr std::uint32_t PENDING_WINDOW_STATE = 0x2000;
    static constexpr std::uint32_t PENDING_RESIZABLE = 0x4000;
    static constexpr std::uint32_t PENDING_MASK = 0xFF00;
    static constexpr std::uint32_t SYSTEM_MOVED = 0x10000;
    static constexpr std::uint32_t SYSTEM_RESIZED = 0x20000;
    static constexpr std::uint32_t SYSTEM_HIDDEN = 0x40000;
    static constexpr std::uint32_t SYSTEM_SHOWN = 0x80000;
    static constexpr std::uint32_t SYSTEM_MAXIMIZED = 0x100000;
    static constexpr std::uint32_t SYSTEM_MINIMIZED = 0x200000;
    static constexpr std::uint32_t SYSTEM_EXPOSED = 0x400000; ///< its pixels must be drawn again
    static constexpr std::uint32_t SYSTEM_MASK = 0xFF0000;

    // Keys of getSortedNodes.
    static constexpr int ORDER_SCREEN = 0;
    static constexpr int ORDER_PREPARE = 1;
    static constexpr int ORDER_DRAW = 2;

    /// Creates the SDL window from options (the process-wide default options when null).
    Window(WindowManager& manager, const WindowOptions* options);
    /// Wraps an existing native window.
    Window(WindowManager& manager, void* nativeWindow);
    /// Detaches the nodes, then releases the renderer and swap chain (after the engine has
    /// executed every queued command), the SDL window, the layout, the input queue and, when
    /// owned, the event handler.
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // --- queries -----------------------------------------------------------------------------

    /// True when the SDL window exists and initialisation ran.
    bool isValid() const noexcept;
    bool ownsSDLWindow() const noexcept;
    bool isActive() const noexcept { return (mState & STATE_ACTIVE) != 0; }
    bool isCloseRequested() const noexcept { return (mState & STATE_CLOSE_REQUESTED) != 0; }
    std::uint32_t getStateBits() const noexcept { return mState; }
    bool isHidden() const noexcept { return mOptions.isHidden(); }
    bool isBorderless() const noexcept { return mOptions.isBorderless(); }
    /// Reads SDL's resizable flag into the options and returns it.
    bool isResizable();
    int getPositionX() const noexcept { return mOptions.getX(); }
    int getPositionY() const noexcept { return mOptions.getY(); }
    int getWidth() const noexcept { return mOptions.getWidth(); }
    int getHeight() const noexcept { return mOptions.getHeight(); }
    const std::string& getTitle() const noexcept { return mOptions.title; }
    WindowOptions& getOptions() noexcept { return mOptions; }
    const WindowOptions& getOptions() const noexcept { return mOptions; }
    void getPosition(int& x, int& y) const;
    /// Size in screen units.
    void getSize(int& w, int& h) const;
    /// Size in pixels.
    void getDrawableSize(int& w, int& h) const;
    void getBordersSize(int& top, int& left, int& bottom, int& right) const;
    /// The mouse position relative to the window's top-left corner, in screen units; may lie
    /// outside the window.
    void getMousePosition(int& x, int& y) const;
    static std::uint32_t getMouseButtons();
    static void getGlobalMousePosition(int& x, int& y);
    SDL_Window* getSDLWindow() const noexcept;
    std::uint32_t getSDLWindowID() const noexcept;
    void* getNativeWindow() const noexcept { return mNativeWindow; }
    WindowEventHandler* getEventHandler() const noexcept { return mEventHandler; }
    bool ownsEventHandler() const noexcept { return mOwnsHandler; }
    InputManager* getInputQueue() const noexcept { return mInputQueue; }
    Layout* getLayout() const noexcept { return mLayout; }
    /// The layout's root, created on first use.
    LayoutNode* getLayoutRoot();
    filament::SwapChain* getSwapChain() const noexcept { return mSwapChain; }
    filament::Renderer* getRenderer() const noexcept { return mRenderer; }
    WindowManager& getManager() const noexcept { return *mManager; }
    RunnableQueue& getRunnableQueue() noexcept { return mQueue; }
    int getId() const noexcept { return mId; }
    void setId(int id) noexcept { mId = id; }
    const std::vector<WindowNode*>& getNodes() const noexcept { return mNodes; }
    /// A copy of the node list sorted stably, highest key first, by ORDER_SCREEN (the screen's
    /// input order), ORDER_PREPARE or ORDER_DRAW; other values leave it unsorted.
    std::vector<WindowNode*> getSortedNodes(int order) const;
    /// The skip function's verdict; false when none is installed.
    bool isSkipped();
    /// Whether the last frame meant for the window was not drawn: the renderer was still busy
    /// with earlier frames and dropped it (`Renderer::beginFrame` said no). A skip function must
    /// not skip the next frame then, or what changed would never reach the screen.
    bool isRedrawPending() const noexcept { return mRedrawPending; }
    void setRedrawPending(bool pending) noexcept { mRedrawPending = pending; }
    /// How many frames the renderer took for the window: a frame that leaves the count as it was
    /// put nothing new on the screen (skipped as unchanged, nothing to draw, or dropped).
    std::uint64_t getFramesDrawn() const noexcept { return mFramesDrawn; }
    void countFrameDrawn() noexcept { ++mFramesDrawn; }
    /// A frame wanted at a later time although nothing changes before it (a view's picture
    /// drawn again at full quality once it rested): the earliest time asked for is kept until
    /// a frame is drawn at or after it. A skip function must not skip a frame once it passed.
    void requestRedrawAt(std::chrono::steady_clock::time_point at) noexcept {
        if (!mRedrawDue || at < *mRedrawDue) mRedrawDue = at;
    }
    std::optional<std::chrono::steady_clock::time_point> getRedrawDue() const noexcept {
        return mRedrawDue;
    }
    /// Forgets the time asked for once a frame is drawn at or after it.
    void redrawnAt(std::chrono::steady_clock::time_point now) noexcept {
        if (mRedrawDue && *mRedrawDue <= now) mRedrawDue.reset();
    }

    // --- changes -----------------------------------------------------------------------------

    void setActive(bool active) noexcept;
    void requestClose(bool close) noexcept;
    Window& setTitle(const std::string& title);
    Window& setWidth(int width);
    Window& setHeight(int height);
    Window& setPositionX(int x);
    Window& setPositionY(int y);
    Window& setHidden(bool hidden);
    Window& setBorderless(bool borderless);
    Window& setMaximized(bool maximized);
    Window& setMinimized(bool minimized);
    /// Marks the resizable change pending even when the value does not change.
    Window& setResizable(bool resizable);
    /// Compares and copies title, size, position, hidden, borderless, minimized and maximized,
    /// then copies resizable (always pending).
    void setOptions(const WindowOptions& options);
    /// Applies what is pending, then the borderless change at once.
    void setBorderlessNow(bool borderless);
    /// Pushes every pending change to SDL (BEGIN of every frame).
    void applyChanges();
    /// Brings the window above the others and, unless told otherwise, gives it the keyboard.
    void raise(bool withKeyboard = true);
    void setClearOptions(const float colour[4], bool clear, bool discard);
    /// Installs a handler; the current one is destroyed first when the window owns it.
    void setEventHandler(WindowEventHandler* handler, bool takeOwnership);
    void setOwnsEventHandler(bool owns) noexcept { mOwnsHandler = owns; }
    /// Installs the skip function; an empty one installs the default (redraw when a screen
    /// changed, and otherwise once every 16 frames).
    void registerSkip(SkipFunction skip);

    /// The events the window manager routed here since the last call.
    std::vector<SDL_Event> takeEvents();
    void appendEvent(const SDL_Event& event);
    std::size_t pendingEventCount() const noexcept;

    void requestRedraw(int frames) noexcept;
    /// Advances the frame countdown (WindowCounter) in mode 0 or 1.
    std::uint8_t CounterTick(int mode) noexcept { return mCounter.tick(mode); }
    WindowCounter& getCounter() noexcept { return mCounter; }
    /// Lays the layout out to the drawable size (changed flags cleared first).
    void layout();
    /// Calls the resize hook of every node, in node-list order.
    void resizeNodes();
    /// Called after the window manager stored a size from SDL.
    void onResized() {}
    /// Clears the system-change byte.
    void clearSystemChanges() noexcept { mState &= ~SYSTEM_MASK; }
    /// Marks system changes (the window manager's window-event handling).
    void addSystemChanges(std::uint32_t bits) noexcept { mState |= (bits & SYSTEM_MASK); }

    /// Node-list bookkeeping of window nodes.
    void addNode(WindowNode* node);
    void removeNode(WindowNode* node);

private:
    void initialize(WindowManager& manager);
    void markPending(std::uint32_t bit) noexcept { mState |= bit; }

    InputManager* mInputQueue = nullptr; // owned
    Layout* mLayout = nullptr;           // owned
    WindowManager* mManager = nullptr;
    WindowEventHandler* mEventHandler = nullptr; // owned when mOwnsHandler
    filament::SwapChain* mSwapChain = nullptr;
    filament::Renderer* mRenderer = nullptr;
    std::vector<SDL_Event> mPendingEvents;
    bool mOwnsHandler = false;
    bool mInitialized = false;
    bool mRedrawPending = false;
    std::uint64_t mFramesDrawn = 0;
    std::optional<std::chrono::steady_clock::time_point> mRedrawDue;
    SkipFunction mSkip;
    RunnableQueue mQueue;
    int mId = -1;
    std::uint32_t mState = 0;
    WindowOptions mOptions;
    void* mNativeWindow = nullptr;
    Window_impl* mImpl = nullptr;    // owned
    std::vector<WindowNode*> mNodes; // not owned
    WindowCounter mCounter;
};

} // namespace Tarn
