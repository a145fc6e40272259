#pragma once

#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Window/RenderContext.h"

#include <cstdint>
#include <vector>

union SDL_Event;

namespace Tarn {

class Context;
class PrepareListener;
class Window;
class WindowNode;
class WindowOptions;
class Screen;
class LayoutNode;

/// Makes the process DPI-aware the first time it is called (a no-op on Linux, where the UI
/// scale comes from the drawable-to-window ratio).
void SetProcessDpiAwarenessOnce();

/// A display's bounds; all zero when SDL cannot tell.
struct DisplayBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
DisplayBounds GetDisplayBounds(int displayIndex);
int GetDisplayCount();
/// The global mouse position and button mask, as the display server has them now.
std::uint32_t GetGlobalMouseState(int& x, int& y);
/// Brings SDL's idea of the held mouse buttons in line with the mask. SDL has no public call to
/// overwrite its button state: when the mask releases buttons that SDL still holds, the mouse
/// capture is released and the pointer warped to where it is, so that SDL reads the real state
/// again from the next pointer event.
void SetSDLMouseState(std::uint32_t mask);

/**
 * The owner of the engine windows and window nodes of one context, and the only reader of
 * SDL's event queue: once per frame (PollAndDistributeEvent, at PRE_INPUT) it hands each event to
 * the window whose SDL window it names. It numbers windows and nodes (ids never reused), keeps
 * the keyboard focus order (most recent first), destroys windows that asked to close at the next
 * BEGIN (setting the quit flag when the last one goes), and binds one window at a time into the
 * context (native window, swap chain, renderer, input queue, layout). Its RenderContext tells
 * where the frame is; it also holds the frame's BEGIN and END queues.
 *
 * The context creates it in its constructor. Main thread only; no lock of its own.
 */
class WindowManager {
public:
    /// Allocates and constructs a manager. nativeWindow may be null (no window to wrap).
    static WindowManager* create(Context& context, void* nativeWindow);

    WindowManager(Context& context, void* nativeWindow);
    /// Destroys every window (which detaches its nodes), then every node.
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Context& getContext() const noexcept { return *mContext; }

    // --- windows and nodes -------------------------------------------------------------------

    /// A new window from options (default options when null); its id, or -1 when it cannot be
    /// made (SDL failure, closing). The window is focused, not current.
    int createWindow(const WindowOptions* options);
    /// The same around a native window handle.
    int createWindow(void* nativeWindow);
    /// A node for the screen (a new screen when null) filling the window's layout root (window
    /// may be null); its id.
    int createWindowNode(Window* window, Screen* screen);
    /// A node for the screen placed under a layout node; its id.
    int createWindowNode(LayoutNode* parent, Screen* screen);
    /// A window around a native handle with the next id, kept out of the manager; null when
    /// invalid. The caller owns it.
    Window* makeWindow(void* nativeWindow);
    /// Waits for the engine and removes the window; false in a frame or when no window has the id.
    bool destroyWindow(int id);
    /// As destroyWindow without the wait; returns the removed window's native handle or null.
    void* releaseWindow(int id);
    bool destroyWindowNode(int id);
    /// The BEGIN step: removes the windows that asked to close (outside a frame).
    void destroyClosingWindows();

    Window* findWindow(int id) const;
    WindowNode* findWindowNode(int id) const;
    Window* getWindow(int index) const;
    WindowNode* getWindowNode(int index) const;
    std::size_t windowCount() const noexcept { return mWindows.size(); }
    std::size_t windowNodeCount() const noexcept { return mNodes.size(); }
    std::vector<Window*> getWindows() const { return mWindows; }
    int indexOfWindow(int id) const;
    int windowIdAt(int index) const;
    int windowIdFromSDL(std::uint32_t sdlWindowId) const;
    std::int64_t windowSDLId(int id) const;
    int takeNextWindowId() noexcept { return mNextWindowId++; }
    int takeNextNodeId() noexcept { return mNextNodeId++; }
    void getBorderSizes(int& top, int& left, int& bottom, int& right) const;

    // --- current window ----------------------------------------------------------------------

    bool makeCurrent(int id);
    bool makeCurrentByIndex(int index);
    int getCurrentWindowId() const noexcept { return mCurrentWindowId; }
    int indexOfCurrentWindow() const { return indexOfWindow(mCurrentWindowId); }

    // --- focus -------------------------------------------------------------------------------

    void addToFocusOrder(int id);
    void focusWindow(int id);
    void removeFromFocusOrder(int id);
    void clearFocus(int id);
    const std::vector<int>& getFocusOrder() const noexcept { return mFocusOrder; }
    int getFocusedWindowId() const noexcept { return mFocusedId; }
    Window* getFocusedWindow() const;
    /// The first node of the focused window whose screen holds the input focus.
    WindowNode* getFocusedWindowNode() const;

    // --- mouse -------------------------------------------------------------------------------

    /// The node of the window under SDL's mouse focus whose screen (highest input order first)
    /// contains the window's pointer position; null when none.
    WindowNode* findMouseFocusWindowNode() const;
    Window* getMouseFocusWindow() const;
    bool isMouseInWindowNode(const WindowNode& node) const;
    bool isMouseInWindow(const Window& window) const;

    // --- events, quit, prepare ---------------------------------------------------------------

    /// Drains SDL's event queue into the windows' pending events (PRE_INPUT).
    void PollAndDistributeEvent();
    /// Writes SDL's window notifications back into the window's options and system changes.
    void handleWindowEvent(const SDL_Event& event);
    /// Gives the keyboard to the managed window a button went down in, when it lacks it.
    void takeKeyboardOnClick(std::uint32_t sdlWindowId);
    void clearSystemChanges();
    bool shouldQuit() const noexcept { return mQuit; }
    void setQuit(bool quit) noexcept { mQuit = quit; }
    void addPrepareListener(PrepareListener* listener);
    void removePrepareListener(PrepareListener* listener);
    void notifyPrepareListeners();

    RunnableQueue& getBeginQueue() noexcept { return mBeginQueue; }
    RunnableQueue& getEndQueue() noexcept { return mEndQueue; }
    RenderContext& getRenderContext() noexcept { return mRenderContext; }
    const RenderContext& getRenderContext() const noexcept { return mRenderContext; }

private:
    /// Numbers, appends and focuses a valid window; -1 (and the window deleted) otherwise.
    int adopt(Window* window);
    /// Removes the window at index i, fixing the current window, quit flag and focus order.
    void removeAt(int index);
    /// Binds the window into the context (null unbinds).
    void bind(Window* window);
    void unbind() { bind(nullptr); }
    /// Appends the event to the first window whose SDL window id is sdlWindowId.
    void route(SDL_Event& event, std::uint32_t sdlWindowId);

    std::vector<Window*> mWindows; // owned
    int mCurrentWindowId = -1;
    int mNextWindowId = 0;
    bool mQuit = false;
    std::vector<int> mFocusOrder;
    int mFocusedId = -1;
    std::vector<WindowNode*> mNodes; // owned
    int mNextNodeId = 0;
    std::vector<PrepareListener*> mPrepareListeners;
    Context* mContext; // not owned: the context owns the manager
    RunnableQueue mBeginQueue;
    RunnableQueue mEndQueue;
    int mBorderTop = 0;
    int mBorderLeft = 0;
    int mBorderBottom = 0;
    int mBorderRight = 0;
    RenderContext mRenderContext;
};

} // namespace Tarn
