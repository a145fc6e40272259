/*
 * Owns the windows and window nodes of a context and keeps track of two separate things: the
 * current window, whose renderer, queue and layout are bound to the context, and the window with
 * the keyboard focus. PollAndDistributeEvent drains SDL's queue, updates focus and window options
 * from window events, and appends each event that has a managed window to that window, where it
 * waits for its handler. Destroying or releasing a window goes through removeAt, which keeps the
 * binding, the current id and the focus order in step with the list. Both are refused inside a
 * frame, and removing the last window raises mQuit.
 */
#include "Tarn/Window/WindowManager.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Window/NativeWindow.h"
#include "Tarn/Window/PrepareListener.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowEventHandler.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/X11Pointer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace Tarn {

namespace {

/// Event types without a window id (devices, displays, clipboard and the like).
bool carriesNoWindowId(std::uint32_t type) {
    // The answer only selects the wording of a log line; the poll drops the event either way.
    // SDL_USEREVENT matches that one type, not the higher numbers a program may register.
    switch (type) {
    case SDL_LOCALECHANGED:
    case SDL_DISPLAYEVENT:
    case SDL_SYSWMEVENT:
    case SDL_CLIPBOARDUPDATE:
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
    case SDL_SENSORUPDATE:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
    case SDL_USEREVENT: return true;
    default:
        return (type >= 0x600 && type <= 0x606) || (type >= 0x650 && type <= 0x659) ||
               (type >= 0x800 && type <= 0x802);
    }
}

// Serves two cases: an event routed with window id 0, and a type the poll does not recognise.
void logIdNotSet(std::uint32_t type) {
    Logger::Instance().Log(
            LogLevel::Debug,
            "WARNING: PollAndDistributeEvent: event was passed with id not set. Event type is {} \n",
            type);
}

} // namespace

// --- free functions --------------------------------------------------------------------------

void SetProcessDpiAwarenessOnce() {
    // Later calls from any thread wait for the first to finish and then do nothing.
    static std::once_flag once;
    std::call_once(once, [] { SetupProcessDpiAwareness(); });
}

DisplayBounds GetDisplayBounds(int displayIndex) {
    SDL_Rect rect;
    // SDL answers 0 on success; for a bad index the caller gets default-constructed bounds instead
    // of an error.
    if (SDL_GetDisplayBounds(displayIndex, &rect) != 0) return {};
    return {rect.x, rect.y, rect.w, rect.h};
}

// SDL reports a failure as a negative number, which is passed on, so callers should not test for
// zero alone.
int GetDisplayCount() { return SDL_GetNumVideoDisplays(); }

std::uint32_t GetGlobalMouseState(int& x, int& y) {
    // SDL's X11 driver answers from a cache that only raw input events refresh, and the X server
    // sends none of those while a button is held (the window holds the pointer grab): during a
    // drag the position would stay where the button was pressed. The server is asked directly.
    std::uint32_t buttons = 0;
    if (QueryX11Pointer(x, y, buttons)) return buttons;
    return SDL_GetGlobalMouseState(&x, &y);
}

void SetSDLMouseState(std::uint32_t mask) {
    const std::uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    // Goes on only if SDL believes a button is held that the mask lacks: held 0b101 with mask
    // 0b001 leaves 0b100. Buttons in the mask that SDL does not hold change nothing.
    if ((held & ~mask) == 0) return;
    SDL_CaptureMouse(SDL_FALSE);
    if (SDL_Window* focus = SDL_GetMouseFocus()) {
        int gx = 0;
        int gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        int wx = 0;
        int wy = 0;
        SDL_GetWindowPosition(focus, &wx, &wy);
        // The target is the place where the pointer already is, in the window's coordinates:
        // global x 500 with the window at 120 gives 380. The pointer therefore should not visibly
        // jump.
        SDL_WarpMouseInWindow(focus, gx - wx, gy - wy);
    }
}

// --- life ------------------------------------------------------------------------------------

WindowManager* WindowManager::create(Context& context, void* nativeWindow) {
    return new WindowManager(context, nativeWindow);
}

WindowManager::WindowManager(Context& context, void* nativeWindow) : mContext(&context) {
    // Without a native window the manager starts empty and the context unbound. An invalid window
    // is deleted before it takes an id, so it never enters the list.
    Window* window = nativeWindow ? new Window(*this, nativeWindow) : nullptr;
    if (window && window->isValid()) {
        window->setId(takeNextWindowId());
        mWindows.push_back(window);
        addToFocusOrder(window->getId());
        mCurrentWindowId = window->getId();
        bind(window);
    } else {
        delete window;
        unbind();
    }

    // Without this hint SDL swallows the click that brings a window to the front; with it the
    // click also arrives as a button event.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Measuring the frame of a decorated window needs the video system; a context made without
    // one (tests, tools) does not start it for this.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Flags of 0 give a decorated window, whose frame can be measured. If it cannot be
        // created, the border members keep their initial values.
        if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, 0)) {
            // The frame is put on by the window manager after the creation, hence the pause before
            // the sizes are read.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            SDL_GetWindowBordersSize(probe, &mBorderTop, &mBorderLeft, &mBorderBottom,
                                     &mBorderRight);
            SDL_DestroyWindow(probe);
        }
    }
}

WindowManager::~WindowManager() {
    // Set first, so that createWindow answers -1 if anything asks for a window during the
    // teardown. The context is unbound next, before the renderers and queues it points to go away.
    // The windows are deleted directly, as removeAt would bind each neighbour in turn only to
    // delete it too.
    mRenderContext.setClosing(true);
    unbind();
    for (Window* window : mWindows) delete window;
    mWindows.clear();
    // Nodes delete their screens through the context, which may already have ended them.
    for (WindowNode* node : mNodes) delete node;
    mNodes.clear();
}

// --- windows and nodes -----------------------------------------------------------------------

int WindowManager::adopt(Window* window) {
    // Takes ownership in both outcomes: a valid window joins the list, an invalid one is deleted
    // and reported as -1. The new window gets the focus through addToFocusOrder but does not
    // become current; that takes a makeCurrent call.
    if (!window->isValid()) {
        delete window;
        return -1;
    }
    window->setId(takeNextWindowId());
    mWindows.push_back(window);
    addToFocusOrder(window->getId());
    return window->getId();
}

int WindowManager::createWindow(const WindowOptions* options) {
    if (mRenderContext.isClosing()) return -1;
    return adopt(new Window(*this, options));
}

int WindowManager::createWindow(void* nativeWindow) {
    if (mRenderContext.isClosing()) return -1;
    return adopt(new Window(*this, nativeWindow));
}

int WindowManager::createWindowNode(Window* window, Screen* screen) {
    auto* node = new WindowNode(*mContext, window, screen);
    node->setId(std::uint32_t(takeNextNodeId()));
    mNodes.push_back(node);
    return int(node->getId());
}

int WindowManager::createWindowNode(LayoutNode* parent, Screen* screen) {
    // The node starts without a window and gets its place from the parent it is attached to. The
    // manager owns it all the same, and destroyWindowNode or the destructor deletes it.
    auto* node = new WindowNode(*mContext, nullptr, screen);
    node->attach(parent);
    node->setId(std::uint32_t(takeNextNodeId()));
    mNodes.push_back(node);
    return int(node->getId());
}

// The window gets an id but does not enter mWindows: lookups by id, event routing and the
// destructor do not know it, so the caller has to delete it.
Window* WindowManager::makeWindow(void* nativeWindow) {
    auto* window = new Window(*this, nativeWindow);
    if (!window->isValid()) {
        delete window;
        return nullptr;
    }
    window->setId(takeNextWindowId());
    return window;
}

// Expects a valid index. The id and the position of the current window are read first, since the
// window is gone and the positions have shifted by the time they are used.
void WindowManager::removeAt(int index) {
    Window* window = mWindows[std::size_t(index)];
    const int id = window->getId();
    const int current = indexOfWindow(mCurrentWindowId);
    // The context must let go of the renderer, queue and layout before the window that supplies
    // them is deleted.
    if (current == index) unbind();
    delete window;
    mWindows.erase(mWindows.begin() + index);
    if (current == index) {
        if (mWindows.empty()) {
            mCurrentWindowId = -1;
        } else {
            // The follower slides into the freed place and becomes current; if the last one was
            // removed, its predecessor does. Of three windows, removing index 1 picks the former
            // index 2, and removing index 2 picks min(2, 1) = 1.
            Window* next = mWindows[std::min<std::size_t>(std::size_t(index), mWindows.size() - 1)];
            mCurrentWindowId = next->getId();
            bind(next);
        }
    }
    if (mWindows.empty()) mQuit = true;
    removeFromFocusOrder(id);
}

bool WindowManager::destroyWindow(int id) {
    // The frame under way may still use the window, so the caller has to try again after it. The
    // same false also stands for an unknown id.
    if (mRenderContext.isInFrame()) return false;
    mContext->flushAndWait();
    const int index = indexOfWindow(id);
    if (index < 0) return false;
    removeAt(index);
    return true;
}

void* WindowManager::releaseWindow(int id) {
    if (mRenderContext.isInFrame()) return nullptr;
    const int index = indexOfWindow(id);
    if (index < 0) return nullptr;
    // Read before removeAt deletes the Window that holds the handle. A null result means either a
    // frame under way or an unknown id.
    void* native = mWindows[std::size_t(index)]->getNativeWindow();
    removeAt(index);
    return native;
}

bool WindowManager::destroyWindowNode(int id) {
    auto it = std::find_if(mNodes.begin(), mNodes.end(),
                           [id](const WindowNode* node) { return int(node->getId()) == id; });
    if (it == mNodes.end()) return false;
    WindowNode* node = *it;
    mNodes.erase(it);
    // Unlike a window, a node may be destroyed inside a frame, so the render context has to forget
    // it before the delete; otherwise it would keep a dangling pointer.
    if (mRenderContext.getWindowNode() == node) mRenderContext.setWindowNode(nullptr);
    delete node;
    return true;
}

void WindowManager::destroyClosingWindows() {
    // Ids are collected first because removeAt changes mWindows, which would break a loop over it.
    // An id also stays harmless if its window has gone in the meantime: the lookup then gives -1
    // and the window is skipped.
    std::vector<int> closing;
    for (const Window* window : mWindows) {
        if (window->isCloseRequested()) closing.push_back(window->getId());
    }
    if (closing.empty()) return;
    mContext->flushAndWait();
    for (int id : closing) {
        if (mRenderContext.isInFrame()) {
            // Inside a frame the request is withdrawn, not postponed: the window stays open until
            // a close is asked for again.
            if (Window* window = findWindow(id)) window->requestClose(false);
            continue;
        }
        mContext->flushAndWait();
        const int index = indexOfWindow(id);
        if (index >= 0) removeAt(index);
    }
}

Window* WindowManager::findWindow(int id) const {
    const int index = indexOfWindow(id);
    return index >= 0 ? mWindows[std::size_t(index)] : nullptr;
}

WindowNode* WindowManager::findWindowNode(int id) const {
    for (WindowNode* node : mNodes) {
        if (int(node->getId()) == id) return node;
    }
    return nullptr;
}

// An index is a position in the list and shifts when an earlier window is removed; the id stays
// the same. Code that remembers a window should keep its id.
Window* WindowManager::getWindow(int index) const {
    return index >= 0 && std::size_t(index) < mWindows.size() ? mWindows[std::size_t(index)]
                                                              : nullptr;
}

WindowNode* WindowManager::getWindowNode(int index) const {
    return index >= 0 && std::size_t(index) < mNodes.size() ? mNodes[std::size_t(index)] : nullptr;
}

int WindowManager::indexOfWindow(int id) const {
    // -1 stands for no window, in mCurrentWindowId and mFocusedId among others, so a negative id
    // must never match an entry.
    if (id < 0) return -1;
    for (std::size_t i = 0; i < mWindows.size(); ++i) {
        if (mWindows[i]->getId() == id) return int(i);
    }
    return -1;
}

int WindowManager::windowIdAt(int index) const {
    const Window* window = getWindow(index);
    return window ? window->getId() : -1;
}

int WindowManager::windowIdFromSDL(std::uint32_t sdlWindowId) const {
    for (const Window* window : mWindows) {
        if (window->getSDLWindowID() == sdlWindowId) return window->getId();
    }
    return -1;
}

// The 64-bit result holds every unsigned 32-bit SDL id and still leaves -1 free for an unknown
// window.
std::int64_t WindowManager::windowSDLId(int id) const {
    const Window* window = findWindow(id);
    return window ? std::int64_t(window->getSDLWindowID()) : -1;
}

void WindowManager::getBorderSizes(int& top, int& left, int& bottom, int& right) const {
    // Measured once, in the constructor, and not refreshed if the desktop's decorations change
    // later.
    top = mBorderTop;
    left = mBorderLeft;
    bottom = mBorderBottom;
    right = mBorderRight;
}

// --- current window --------------------------------------------------------------------------

void WindowManager::bind(Window* window) {
    // All five pointers change together, so the context never mixes parts of two windows.
    // mCurrentWindowId is left alone; the callers set it themselves.
    if (window) {
        mContext->bindWindow(window->getNativeWindow(), window->getSwapChain(),
                             window->getRenderer(), window->getInputQueue(), window->getLayout());
    } else {
        mContext->bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

bool WindowManager::makeCurrent(int id) {
    Window* window = findWindow(id);
    // An unknown id leaves the current window and its binding as they were. Asking for the window
    // that is already current binds it again.
    if (!window) return false;
    mCurrentWindowId = id;
    bind(window);
    return true;
}

bool WindowManager::makeCurrentByIndex(int index) {
    Window* window = getWindow(index);
    if (!window) return false;
    mCurrentWindowId = window->getId();
    bind(window);
    return true;
}

// --- focus -----------------------------------------------------------------------------------

void WindowManager::addToFocusOrder(int id) {
    // An id already listed is ignored altogether: it is neither added twice nor moved to the
    // front.
    if (std::find(mFocusOrder.begin(), mFocusOrder.end(), id) != mFocusOrder.end()) return;
    mFocusOrder.push_back(id);
    focusWindow(id);
}

void WindowManager::focusWindow(int id) {
    auto it = std::find(mFocusOrder.begin(), mFocusOrder.end(), id);
    if (it == mFocusOrder.end()) return;
    // Moves the id to the front and keeps the order of the rest: focusing 3 in [1, 2, 3] gives [3,
    // 1, 2]. The list thus runs from the latest focused window to the earliest.
    std::rotate(mFocusOrder.begin(), it, it + 1);
    mFocusedId = id;
}

void WindowManager::removeFromFocusOrder(int id) {
    auto it = std::find(mFocusOrder.begin(), mFocusOrder.end(), id);
    if (it == mFocusOrder.end()) return;
    mFocusOrder.erase(it);
    // The focus does not pass to the next window in the order; there is none until focusWindow
    // runs again, for instance on a focus-gained event.
    if (mFocusedId == id) mFocusedId = -1;
}

void WindowManager::clearFocus(int id) {
    // The comparison matters when the loss of one window is reported after the gain of another:
    // the late event must not clear the newer focus.
    if (mFocusedId == id) mFocusedId = -1;
}

Window* WindowManager::getFocusedWindow() const {
    return mFocusedId < 0 ? nullptr : findWindow(mFocusedId);
}

WindowNode* WindowManager::getFocusedWindowNode() const {
    const Window* window = getFocusedWindow();
    if (!window) return nullptr;
    for (WindowNode* node : window->getNodes()) {
        const Screen* screen = node->getScreen();
        // Nodes without a screen are passed over, and the first screen with the flag wins.
        if (screen && (screen->getInputFlags() & InputHandler::INPUT_FOCUSED)) return node;
    }
    return nullptr;
}

// --- mouse -----------------------------------------------------------------------------------

Window* WindowManager::getMouseFocusWindow() const {
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus) return nullptr;
    // SDL may name a window that this manager does not own, and the result is then null as well.
    for (Window* window : mWindows) {
        if (window->getSDLWindow() == focus) return window;
    }
    return nullptr;
}

WindowNode* WindowManager::findMouseFocusWindowNode() const {
    Window* window = getMouseFocusWindow();
    if (!window) return nullptr;
    // Uses the position recorded in the window's input queue, not the live mouse, so the answer
    // agrees with the input the screens see. The first node in ORDER_SCREEN that contains the
    // point wins.
    const InputSnapshot& snapshot = window->getInputQueue()->getSnapshot();
    for (WindowNode* node : window->getSortedNodes(Window::ORDER_SCREEN)) {
        Screen* screen = node->getScreen();
        if (screen && screen->containsPoint(snapshot.pointerX, snapshot.pointerY)) return node;
    }
    return nullptr;
}

bool WindowManager::isMouseInWindowNode(const WindowNode& node) const {
    const Window* window = node.getWindow();
    if (!window || !node.getScreen()) return false;
    // The viewport is in drawable pixels from the bottom-left corner: the mouse position (screen
    // units from the top-left corner) is converted before the comparison.
    int mx = 0;
    int my = 0;
    window->getMousePosition(mx, my);
    DrawableConverter::of (*window)(mx, my);
    float vx;
    float vy;
    float vw;
    float vh;
    node.getScreen()->getViewportValues(vx, vy, vw, vh);
    const float x = float(mx);
    const float y = float(my);
    // Both edges count: with vx 0 and vw 400 an x of 400 is inside, and also inside a neighbour
    // that starts at 400. More than one node can therefore answer true.
    return vx <= x && x <= vx + vw && vy <= y && y <= vy + vh;
}

bool WindowManager::isMouseInWindow(const Window& window) const {
    int mx = 0;
    int my = 0;
    window.getMousePosition(mx, my);
    int w = 0;
    int h = 0;
    window.getSize(w, h);
    // The far edges count too: in a window 800 wide, 800 is still inside.
    return 0 <= mx && mx <= w && 0 <= my && my <= h;
}

// --- events ----------------------------------------------------------------------------------

void WindowManager::route(SDL_Event& event, std::uint32_t sdlWindowId) {
    // From here on the event's data has exactly one keeper: the window it is appended to, whose
    // handler frees it later, or this method, which frees it when no window takes it. SDL never
    // gives a window the id 0.
    if (sdlWindowId == 0) {
        logIdNotSet(event.type);
        ReleaseEventData(event);
        return;
    }
    for (Window* window : mWindows) {
        if (window->getSDLWindowID() == sdlWindowId) {
            window->appendEvent(event);
            return;
        }
    }
    // Window events of unknown windows are dropped without a log line; other types are worth
    // reporting.
    if (event.type != SDL_WINDOWEVENT) {
        Logger::Instance().Log(
                LogLevel::Debug,
                "Warning: WindowManager received Event passed to a SDL_Window not managed by "
                "WindowManager! Event Type is {} and SDL_WindowId is {}\n",
                event.type, sdlWindowId);
    }
    ReleaseEventData(event);
}

void WindowManager::PollAndDistributeEvent() {
    // While the left button is held, the capture lets SDL report motion outside the window too, so
    // a drag goes on beyond the border.
    const bool capture = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
    if (capture) SDL_CaptureMouse(SDL_TRUE);

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        const std::uint32_t type = event.type;
        switch (type) {
        // Only raises the flag; the quit event is not appended to any window here.
        case SDL_QUIT: mQuit = true; break;
        case SDL_WINDOWEVENT:
            // The manager updates its own record of the window first; the same event then travels
            // on to the window for its handler.
            handleWindowEvent(event);
            route(event, event.window.windowID);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: route(event, event.key.windowID); break;
        case SDL_TEXTEDITING: route(event, event.edit.windowID); break;
        case SDL_TEXTINPUT: route(event, event.text.windowID); break;
        case SDL_MOUSEMOTION: route(event, event.motion.windowID); break;
        case SDL_MOUSEBUTTONDOWN:
            // The keyboard is handed over before the press is queued.
            takeKeyboardOnClick(event.button.windowID);
            route(event, event.button.windowID);
            break;
        case SDL_MOUSEBUTTONUP: route(event, event.button.windowID); break;
        case SDL_MOUSEWHEEL: route(event, event.wheel.windowID); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: route(event, event.tfinger.windowID); break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: route(event, event.drop.windowID); break;
        case SDL_KEYMAPCHANGED: break;
        default:
            if (carriesNoWindowId(type)) {
                Logger::Instance().Log(
                        LogLevel::Debug,
                        "WARNING: PollAndDistributeEvent: Received Events that do not provide "
                        "Window ID. Event Type is {} \n",
                        type);
            } else {
                logIdNotSet(type);
            }
            break;
        }
    }

    // Tests the state from before the loop, so the capture is released even if the button came up
    // while polling.
    if (capture) SDL_CaptureMouse(SDL_FALSE);
}

void WindowManager::takeKeyboardOnClick(std::uint32_t sdlWindowId) {
    // A window manager gives the keyboard to the window clicked; without one (a bare X server)
    // the keyboard stays where it was and the keys typed into a window of its own reach another
    // window as shortcuts. The click hands it over itself.
    SDL_Window* clicked = SDL_GetWindowFromID(sdlWindowId);
    if (clicked == nullptr || SDL_GetKeyboardFocus() == clicked) return;
    // Only a managed window may take the keyboard; a click in another SDL window of the program
    // changes nothing.
    for (Window* window : mWindows) {
        if (window->getSDLWindowID() == sdlWindowId) {
            SDL_SetWindowInputFocus(clicked);
            return;
        }
    }
}

void WindowManager::handleWindowEvent(const SDL_Event& event) {
    Window* window = nullptr;
    for (Window* candidate : mWindows) {
        if (candidate->getSDLWindowID() == event.window.windowID) {
            window = candidate;
            break;
        }
    }
    if (!window) return;
    // The options are written to follow what the system did, so they describe the window as it is
    // now and not just as it was requested.
    WindowOptions& options = window->getOptions();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
        window->addSystemChanges(Window::SYSTEM_SHOWN);
        options.setHidden(false);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        window->addSystemChanges(Window::SYSTEM_HIDDEN);
        options.setHidden(true);
        break;
    case SDL_WINDOWEVENT_MOVED:
        window->addSystemChanges(Window::SYSTEM_MOVED);
        options.setX(event.window.data1).setY(event.window.data2);
        break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window->addSystemChanges(Window::SYSTEM_RESIZED);
        options.setWidth(event.window.data1).setHeight(event.window.data2);
        // SDL can report one resize as both kinds, so onResized may run twice with the same size
        // and has to tolerate it.
        window->onResized();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->addSystemChanges(Window::SYSTEM_MINIMIZED);
        options.setMinimized(true);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->addSystemChanges(Window::SYSTEM_MAXIMIZED);
        options.setMaximized(true);
        break;
    case SDL_WINDOWEVENT_EXPOSED: window->addSystemChanges(Window::SYSTEM_EXPOSED); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focusWindow(window->getId()); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: clearFocus(window->getId()); break;
    default: break;
    }
}

void WindowManager::clearSystemChanges() {
    // The flags set by handleWindowEvent have to be read before this call.
    for (Window* window : mWindows) window->clearSystemChanges();
}

void WindowManager::addPrepareListener(PrepareListener* listener) {
    // Listeners are not owned and must be removed before they are destroyed. One added twice is
    // called twice, and each removal takes off a single entry.
    mPrepareListeners.push_back(listener);
}

void WindowManager::removePrepareListener(PrepareListener* listener) {
    auto it = std::find(mPrepareListeners.begin(), mPrepareListeners.end(), listener);
    if (it != mPrepareListeners.end()) mPrepareListeners.erase(it);
}

void WindowManager::notifyPrepareListeners() {
    // Walks a copy, so prepare() may add or remove listeners without breaking the loop. One added
    // now is first called next time; one removed now may still be called in this round, so it has
    // to stay alive until the loop ends.
    const std::vector<PrepareListener*> listeners = mPrepareListeners;
    for (PrepareListener* listener : listeners) listener->prepare();
}

} // namespace Tarn
