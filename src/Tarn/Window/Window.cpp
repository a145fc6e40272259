/*
 * Ties one SDL window to the Filament swap chain and renderer that draw into it. Once a
 * constructor has a native window it runs initialize(), which builds the queue, layout and default
 * handler and reads the real window's state into mOptions. After that, setters only change
 * mOptions and a pending bit in mState, and applyChanges() carries them to SDL. Events wait in
 * mPendingEvents between appendEvent() and takeEvents(). Several methods use mImpl or mLayout
 * unchecked, so callers need a window for which isValid() is true.
 */
#include "Tarn/Window/Window.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/NativeWindow.h"
#include "Tarn/Window/WindowEventHandler.h"
#include "Tarn/Window/WindowEventHandlerDefault.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/Window_impl.h"
#include "Tarn/Window/WindowManager.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace Tarn {

// An early return leaves a half-built object: mImpl exists, but the queue, layout and handler stay
// null and isValid() is false. The destructor therefore has to cope with every one of these
// members being null.
Window::Window(WindowManager& manager, const WindowOptions* options) : mManager(&manager) {
    mImpl = new Window_impl(options ? *options : WindowOptions::getDefault());
    if (!mImpl->getSDLWindow()) return;
    mNativeWindow = WM_ExtractNativeWindow(&manager, mImpl->getSDLWindow());
    if (!mNativeWindow) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Failed To Extract NativeWindow from SDL Window address={}",
                               reinterpret_cast<std::uintptr_t>(mImpl->getSDLWindow()));
        return;
    }
    initialize(manager);
}

Window::Window(WindowManager& manager, void* nativeWindow)
    : mManager(&manager), mNativeWindow(nativeWindow) {
    if (!nativeWindow) {
        Logger::Instance().Log(LogLevel::Warning, "nullptr was passed as nativeWindow");
        return;
    }
    // Window_impl is told whether the engine draws with OpenGL; without an engine the answer is
    // false.
    const filament::Engine* engine = manager.getContext().getEngine();
    const bool openGL = engine && std::uint8_t(engine->getBackend()) == Context::BACKEND_OPENGL;
    mImpl = new Window_impl(manager, nativeWindow, openGL);
    if (mImpl->getSDLWindow()) initialize(manager);
}

void Window::initialize(WindowManager& manager) {
    mManager = &manager;
    mInputQueue = new InputManager();
    mLayout = new Layout(this);
    mImpl->setWindow(this);

    // Without an engine there is no swap chain or renderer, yet the window still becomes valid, so
    // users of getSwapChain() and getRenderer() must check for null.
    filament::Engine* engine = manager.getContext().getEngine();
    if (engine) {
        mSwapChain = engine->createSwapChain(mNativeWindow, 0);
        mRenderer = engine->createRenderer();
    }
    if (!mSwapChain) std::printf("Failed to Create Swapchain\n");
    if (!mRenderer) std::printf("Failed to Create Renderer\n");

    int x = 0;
    int y = 0;
    mImpl->getPosition(x, y);
    int w = 0;
    int h = 0;
    mImpl->getPrimarySize(w, h);
    // The options are filled from what SDL reports, not from what was asked for, and written
    // directly rather than through the setters, so nothing becomes pending.
    mOptions.setX(x).setY(y).setWidth(w).setHeight(h);
    mOptions.title = mImpl->getTitle();
    mOptions.setHidden(mImpl->isHidden()).setBorderless(mImpl->isBorderless());

    mEventHandler = new WindowEventHandlerDefault();
    mOwnsHandler = true;
    mState = STATE_ACTIVE;
    mCounter = WindowCounter{};
    mInitialized = true;
}

Window::~Window() {
    // Nodes stay alive (the window manager owns them); they only leave this window.
    while (!mNodes.empty()) {
        // detach() is expected to take the node out of mNodes. If the list did not shrink, the
        // entry is erased here, otherwise the loop would never end.
        const std::size_t before = mNodes.size();
        mNodes.front()->detach(true);
        if (mNodes.size() == before) mNodes.erase(mNodes.begin());
    }

    // The swap chain and renderer draw into the SDL window: they go first, once the engine has
    // executed what is queued for them.
    if (mManager && (mSwapChain || mRenderer)) {
        if (filament::Engine* engine = mManager->getContext().getEngine()) {
            engine->flushAndWait();
            mManager->getContext().forgetClearOptions(mRenderer);
            if (mRenderer) engine->destroy(mRenderer);
            if (mSwapChain) engine->destroy(mSwapChain);
            // The second wait lets the engine finish destroying the renderer and swap chain before
            // the SDL window under them goes away.
            engine->flushAndWait();
        }
    }
    mRenderer = nullptr;
    mSwapChain = nullptr;

    if (mImpl) mImpl->destroy();
    delete mImpl;
    mImpl = nullptr;
    delete mLayout;
    mLayout = nullptr;
    delete mInputQueue;
    mInputQueue = nullptr;
    if (mOwnsHandler) delete mEventHandler;
    mEventHandler = nullptr;
    // Events that no handler took may still hold text allocated by SDL, which is freed here.
    for (SDL_Event& event : mPendingEvents) ReleaseEventData(event);
    mPendingEvents.clear();
}

// --- queries ---------------------------------------------------------------------------------

bool Window::isValid() const noexcept { return mImpl && mImpl->getSDLWindow() && mInitialized; }

bool Window::ownsSDLWindow() const noexcept { return mImpl && mImpl->isCreated(); }

// Writes the option directly, so reading the flag never marks a change pending.
bool Window::isResizable() {
    const bool resizable = (mImpl->getFlags() & SDL_WINDOW_RESIZABLE) != 0;
    mOptions.setResizable(resizable);
    return resizable;
}

void Window::getPosition(int& x, int& y) const { mImpl->getPosition(x, y); }

void Window::getSize(int& w, int& h) const { mImpl->getPrimarySize(w, h); }

void Window::getDrawableSize(int& w, int& h) const {
    // A missing engine is treated like the no-op backend and gives SDL's own drawable size.
    switch (mManager->getContext().getEngine()
                    ? std::uint8_t(mManager->getContext().getEngine()->getBackend())
                    : Context::BACKEND_NOOP) {
    case Context::BACKEND_METAL:
        SDL_Metal_GetDrawableSize(mImpl->getPrimaryWindow(), &w, &h);
        return;
    case Context::BACKEND_VULKAN:
        std::printf("Warning: Requesting Vulkan drawable when "
                    "FILAMENT_DRIVER_SUPPORT_VULKAN=undefined\n");
        return;
    case Context::BACKEND_OPENGL:
    case Context::BACKEND_NOOP: // draws nothing: the window's own pixels stand for it
        mImpl->getDrawableSize(w, h);
        return;
    default:
        std::printf("Warning: src/Tarn/Window:%d filament engine backend not resolved\n", __LINE__);
        mImpl->getDrawableSize(w, h);
        return;
    }
}

void Window::getBordersSize(int& top, int& left, int& bottom, int& right) const {
    mImpl->getBordersSize(top, left, bottom, right);
}

void Window::getMousePosition(int& x, int& y) const { mImpl->getMousePosition(x, y); }

std::uint32_t Window::getMouseButtons() {
    int x = 0, y = 0;
    return GetGlobalMouseState(x, y);
}

void Window::getGlobalMousePosition(int& x, int& y) { GetGlobalMouseState(x, y); }

SDL_Window* Window::getSDLWindow() const noexcept {
    return mImpl ? mImpl->getSDLWindow() : nullptr;
}

std::uint32_t Window::getSDLWindowID() const noexcept {
    return mImpl ? mImpl->getSDLWindowID() : 0;
}

LayoutNode* Window::getLayoutRoot() { return mLayout->getRoot(); }

std::vector<WindowNode*> Window::getSortedNodes(int order) const {
    // Sorting a copy leaves mNodes in insertion order, which also decides ties: keys 1, 3, 3 come
    // out as 3, 3, 1 with the two 3s in their order of insertion.
    std::vector<WindowNode*> nodes = mNodes;
    if (nodes.size() < 2) return nodes;
    switch (order) {
    case ORDER_SCREEN:
        std::stable_sort(nodes.begin(), nodes.end(), [](WindowNode* a, WindowNode* b) {
            return a->getScreenOrder() > b->getScreenOrder();
        });
        break;
    case ORDER_PREPARE:
        std::stable_sort(nodes.begin(), nodes.end(), [](WindowNode* a, WindowNode* b) {
            return a->getPrepareOrder() > b->getPrepareOrder();
        });
        break;
    case ORDER_DRAW:
        std::stable_sort(nodes.begin(), nodes.end(), [](WindowNode* a, WindowNode* b) {
            return a->getOrder() > b->getOrder();
        });
        break;
    default: break;
    }
    return nodes;
}

bool Window::isSkipped() { return mSkip ? mSkip(*this) : false; }

std::size_t Window::pendingEventCount() const noexcept { return mPendingEvents.size(); }

// --- changes ---------------------------------------------------------------------------------

void Window::setActive(bool active) noexcept {
    mState = active ? (mState | STATE_ACTIVE) : (mState & ~STATE_ACTIVE);
}

// Only records the wish in mState; nothing is closed or destroyed here.
void Window::requestClose(bool close) noexcept {
    mState = close ? (mState | STATE_CLOSE_REQUESTED) : (mState & ~STATE_CLOSE_REQUESTED);
}

Window& Window::setTitle(const std::string& title) {
    if (title != mOptions.title) {
        mOptions.title = title;
        markPending(PENDING_TITLE);
    }
    return *this;
}

Window& Window::setWidth(int width) {
    // The value is narrowed to 16 bits before it is compared. A width of 66336 (65536 + 800)
    // counts as 800, so on a window 800 wide it changes nothing. Height and position are compared
    // the same way.
    if (std::int16_t(width) != mOptions.getWidth()) {
        mOptions.setWidth(width);
        markPending(PENDING_SIZE);
    }
    return *this;
}

Window& Window::setHeight(int height) {
    if (std::int16_t(height) != mOptions.getHeight()) {
        mOptions.setHeight(height);
        // Width and height share one bit because SDL takes them together; setting both in a frame
        // gives a single setSize() call.
        markPending(PENDING_SIZE);
    }
    return *this;
}

Window& Window::setPositionX(int x) {
    if (std::int16_t(x) != mOptions.getX()) {
        mOptions.setX(x);
        markPending(PENDING_POSITION);
    }
    return *this;
}

Window& Window::setPositionY(int y) {
    if (std::int16_t(y) != mOptions.getY()) {
        mOptions.setY(y);
        markPending(PENDING_POSITION);
    }
    return *this;
}

Window& Window::setHidden(bool hidden) {
    if (hidden != mOptions.isHidden()) {
        mOptions.setHidden(hidden);
        markPending(PENDING_HIDDEN);
    }
    return *this;
}

Window& Window::setBorderless(bool borderless) {
    if (borderless != mOptions.isBorderless()) {
        mOptions.setBorderless(borderless);
        markPending(PENDING_BORDERLESS);
    }
    return *this;
}

Window& Window::setMaximized(bool maximized) {
    if (maximized != mOptions.isMaximized()) {
        mOptions.setMaximized(maximized);
        // Shared with setMinimized(): applyChanges() passes both flags on together, and neither
        // setter clears the other's flag.
        markPending(PENDING_WINDOW_STATE);
    }
    return *this;
}

Window& Window::setMinimized(bool minimized) {
    if (minimized != mOptions.isMinimized()) {
        mOptions.setMinimized(minimized);
        markPending(PENDING_WINDOW_STATE);
    }
    return *this;
}

Window& Window::setResizable(bool resizable) {
    mOptions.setResizable(resizable);
    // No comparison here, because initialize() does not read this flag from SDL and the option may
    // differ from the real window until isResizable() is called.
    markPending(PENDING_RESIZABLE);
    return *this;
}

// Nothing reaches SDL until the next applyChanges(). Going through the setters keeps unchanged
// values from being sent again, resizable excepted.
void Window::setOptions(const WindowOptions& options) {
    setTitle(options.title);
    setWidth(options.getWidth());
    setHeight(options.getHeight());
    setPositionX(options.getX());
    setPositionY(options.getY());
    setHidden(options.isHidden());
    setBorderless(options.isBorderless());
    setMinimized(options.isMinimized());
    setMaximized(options.isMaximized());
    setResizable(options.isResizable());
}

void Window::setBorderlessNow(bool borderless) {
    // Flushing first keeps the order of earlier changes. If a pending change already asked for the
    // same border, this call applies it and the test below finds nothing left to do.
    applyChanges();
    if (borderless != mOptions.isBorderless()) {
        setBorderless(borderless);
        applyChanges();
    }
}

// The border is changed before size and position, so those are applied to a window that already
// has its final frame.
void Window::applyChanges() {
    if (mImpl && mImpl->getSDLWindow()) {
        if (mState & PENDING_HIDDEN) mImpl->setHidden(mOptions.isHidden());
        if (mState & PENDING_TITLE) mImpl->setTitle(mOptions.title);
        if (mState & PENDING_BORDERLESS) mImpl->setBorderless(mOptions.isBorderless());
        if (mState & PENDING_SIZE) mImpl->setSize(mOptions.getWidth(), mOptions.getHeight());
        if (mState & PENDING_POSITION) mImpl->setPosition(mOptions.getX(), mOptions.getY());
        if (mState & PENDING_WINDOW_STATE) {
            mImpl->setWindowState(mOptions.isMinimized(), mOptions.isMaximized());
        }
        if (mState & PENDING_RESIZABLE) mImpl->setResizable(mOptions.isResizable());
    }
    // Clears only byte 1 and keeps the state and system-change bytes: 0x20301 (active, title and
    // size pending, resized) becomes 0x20001. The bits go even without an SDL window, so such
    // changes are not retried later.
    mState &= ~PENDING_MASK;
}

void Window::raise(bool withKeyboard) {
    if (mImpl) mImpl->raise(withKeyboard);
}

void Window::setClearOptions(const float colour[4], bool clear, bool discard) {
    // Clear options are kept in the context for each renderer, so without a renderer the call is
    // ignored.
    if (!mRenderer || !mManager) return;
    mManager->getContext().setClearOptions(
            *mRenderer, {{colour[0], colour[1], colour[2], colour[3]}, clear, discard});
}

void Window::setEventHandler(WindowEventHandler* handler, bool takeOwnership) {
    // Installing the same handler again must not delete it; that call only changes who owns it. An
    // owned handler that replaces itself from inside handle() is destroyed while still running.
    if (mOwnsHandler && mEventHandler != handler) delete mEventHandler;
    mEventHandler = handler;
    mOwnsHandler = takeOwnership;
}

void Window::registerSkip(SkipFunction skip) {
    if (skip) {
        mSkip = std::move(skip);
        return;
    }
    // Draw when a screen's change stamp moved; otherwise once every 16 frames, on the frames
    // whose count modulo 16 is the window's id modulo 16 (ids are never reused, so every window
    // must still find its frame).
    auto stamps = std::make_shared<std::unordered_map<std::uint32_t, std::uint32_t>>();
    mSkip = [stamps](Window& window) {
        bool changed = false;
        // The loop does not stop at the first change: all stamps must be recorded in one pass, or
        // a second changed screen would cause another draw on the next frame.
        for (WindowNode* node : window.mNodes) {
            const Screen* screen = node->getScreen();
            const std::uint32_t stamp = screen ? screen->getChangeStamp() : 0;
            std::uint32_t& seen = (*stamps)[node->getId()];
            if (stamp != seen) {
                seen = stamp;
                changed = true;
            }
        }
        if (changed) return false;
        const std::uint64_t frame = window.mManager->getContext().getFrameClock().frameCount;
        // True means skip. A window with id 3 is drawn on frames 3, 19, 35 and so on when nothing
        // changes.
        return frame % 16 != std::uint64_t(window.mId) % 16;
    };
}

// The swap empties the queue, and the caller takes over the duty to pass each event to
// ReleaseEventData().
std::vector<SDL_Event> Window::takeEvents() {
    std::vector<SDL_Event> events;
    events.swap(mPendingEvents);
    return events;
}

// The copy shares the text pointer of a drop event with the original, so whoever appends an event
// must not free that text as well.
void Window::appendEvent(const SDL_Event& event) { mPendingEvents.push_back(event); }

// Ends a running wait at once. With frames at 2, the next two render ticks give DEFAULT_VIEW and
// the third gives DRAW_NODES.
void Window::requestRedraw(int frames) noexcept {
    mCounter.wait = 0;
    mCounter.redraw = frames;
}

void Window::layout() {
    int w = 0;
    int h = 0;
    getDrawableSize(w, h);
    // Flags are cleared before the pass so that those set during it survive for later readers.
    mLayout->clearChanged();
    // peekRoot() is used because getLayoutRoot() would create a root for a window that has no
    // layout.
    if (LayoutNode* root = mLayout->peekRoot()) root->layout({0.0f, 0.0f, float(w), float(h)});
}

void Window::resizeNodes() {
    // A resize hook may add or remove nodes, which would break a loop over mNodes itself.
    const std::vector<WindowNode*> nodes = mNodes;
    for (WindowNode* node : nodes) node->resize();
}

// Duplicates are not checked, and removeNode() erases only the first match, so a node must be
// added once. Removing an absent node does nothing.
void Window::addNode(WindowNode* node) { mNodes.push_back(node); }

void Window::removeNode(WindowNode* node) {
    auto it = std::find(mNodes.begin(), mNodes.end(), node);
    if (it != mNodes.end()) mNodes.erase(it);
}

} // namespace Tarn
