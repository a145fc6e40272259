// Engine windows under an X server (Xvfb with Mesa in the test runs): SDL windows with their
// swap chains, the window manager's ids, focus and closing, event routing into the windows'
// input queues, the engine frame over several windows, read-backs of what it renders, and
// precision far from the origin.

#include "Scene/DisplayTestHelpers.h"
#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/NativeWindow.h"
#include "Tarn/Window/RenderContextScope.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowEventHandlerDefault.h"
#include "Tarn/Window/WindowEventHandlerGeneral.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Renderer.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <filament/View.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

// Last: the X11 headers define macros (None, Bool) that others use as names.
#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarn;
using filament::math::double3;
using filament::math::float2;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;

namespace {

/// A screen that counts its updates and renders, and reads its viewport back when asked.
class ProbeScreen : public Screen {
public:
    explicit ProbeScreen(Context& context) : Screen(context, nullptr) {
        // Read-back through the post-processing path gives black on this platform; without it
        // a translucent view has nothing to blend over and clears to transparent black.
        getView()->setPostProcessingEnabled(false);
        getView()->setBlendMode(filament::View::BlendMode::OPAQUE);
    }
    void update() override {
        ++updates;
        Screen::update();
    }
    void render() override {
        ++renders;
        Screen::render();
        if (!readBack) return;
        readBack = false;
        const float4 v = getViewport();
        width = std::uint32_t(v.z);
        height = std::uint32_t(v.w);
        TarnTest::ReadPixels(*getContext().getRenderer(), width, height, pixels, read);
    }
    /// RGBA of a pixel, y counted from the bottom.
    std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    int updates = 0;
    int renders = 0;
    bool readBack = false;
    std::atomic<bool> read{false};
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using TarnTest::SdlVideo;
const auto* const kSdlVideo = ::testing::AddGlobalTestEnvironment(new SdlVideo);

class WindowDisplay : public ::testing::Test {
protected:
    virtual std::uint8_t backend() const { return Context::BACKEND_NOOP; }

    void SetUp() override {
        ASSERT_TRUE(SdlVideo::ready) << "needs an X server: " << SDL_GetError();
        context = std::make_unique<Context>(nullptr, backend());
        manager = context->getWindowManager();
        Application::Get().setContext(context.get());
    }
    void TearDown() override {
        Application::Get().setContext(nullptr);
        context.reset();
        // Nothing of this test reaches the next one.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_SetModState(KMOD_NONE);
    }

    Window* make(int x, int y, int w, int h, const char* title = "tessary-window-test") {
        WindowOptions options;
        options.title = title;
        options.setX(x).setY(y).setWidth(w).setHeight(h);
        return manager->findWindow(manager->createWindow(&options));
    }
    WindowNode* place(Window* window, Screen* screen = nullptr) {
        return manager->findWindowNode(manager->createWindowNode(window, screen));
    }
    static void frame(int count = 1) {
        for (int i = 0; i < count; ++i) Application::Get().frame(0);
    }
    static SDL_Event mouseButton(const Window& window, bool down, std::uint8_t button, int x,
                                 int y) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window.getSDLWindowID();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    static SDL_Event key(const Window& window, bool down, SDL_Scancode code) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window.getSDLWindowID();
        event.key.keysym.scancode = code;
        return event;
    }
    static SDL_Event windowEvent(const Window& window, std::uint8_t id, int data1 = 0,
                                 int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window.getSDLWindowID();
        event.window.event = id;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }

    std::unique_ptr<Context> context;
    WindowManager* manager = nullptr;
};

class RenderDisplay : public WindowDisplay {
protected:
    std::uint8_t backend() const override { return Context::BACKEND_OPENGL; }
};

} // namespace

// --- the window --------------------------------------------------------------------------------

TEST_F(WindowDisplay, NewWindowMirrorsSDLAndAppliesPendingChangesOncePerFrame) {
    Window* window = make(20, 30, 320, 240, "first");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isValid());
    EXPECT_TRUE(window->ownsSDLWindow());
    EXPECT_NE(window->getNativeWindow(), nullptr);
    EXPECT_NE(window->getSwapChain(), nullptr);
    EXPECT_NE(window->getRenderer(), nullptr);
    EXPECT_EQ(window->getStateBits(), Window::STATE_ACTIVE);
    EXPECT_EQ(window->getTitle(), "first");
    EXPECT_EQ(window->getWidth(), 320);
    EXPECT_EQ(window->getHeight(), 240);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->getOptions().getFlags() &
                      (WindowOptions::FLAG_RESIZABLE | WindowOptions::FLAG_MAXIMIZED),
              0u);
    int dw = 0;
    int dh = 0;
    window->getDrawableSize(dw, dh);
    EXPECT_EQ(dw, 320);
    EXPECT_EQ(dh, 240);

    // Equal values mark nothing; resizable always marks.
    window->setTitle("first").setWidth(320).setHidden(false).setBorderless(false);
    EXPECT_EQ(window->getStateBits() & Window::PENDING_MASK, 0u);
    window->setResizable(false);
    EXPECT_EQ(window->getStateBits() & Window::PENDING_MASK, Window::PENDING_RESIZABLE);

    window->setHeight(200).setTitle("renamed").setWidth(70000);
    EXPECT_EQ(window->getWidth(), 4464); // 16 bits
    window->setWidth(300);
    EXPECT_EQ(window->getStateBits() & Window::PENDING_MASK,
              Window::PENDING_RESIZABLE | Window::PENDING_TITLE | Window::PENDING_SIZE);
    // Nothing reaches SDL before the frame applies it.
    EXPECT_STREQ(SDL_GetWindowTitle(window->getSDLWindow()), "first");
    frame();
    EXPECT_EQ(window->getStateBits() & Window::PENDING_MASK, 0u);
    EXPECT_STREQ(SDL_GetWindowTitle(window->getSDLWindow()), "renamed");
    int w = 0;
    int h = 0;
    window->getSize(w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    EXPECT_FALSE(window->isResizable());

    // setBorderlessNow reaches SDL at once, with what was pending before it.
    window->setTitle("now");
    window->setBorderlessNow(true);
    EXPECT_TRUE(SDL_GetWindowFlags(window->getSDLWindow()) & SDL_WINDOW_BORDERLESS);
    EXPECT_STREQ(SDL_GetWindowTitle(window->getSDLWindow()), "now");
}

TEST_F(WindowDisplay, PlacementOnADisplay) {
    const DisplayBounds bounds = GetDisplayBounds(0);
    ASSERT_GT(bounds.width, 0);
    EXPECT_EQ(GetDisplayCount(), 1);
    struct Case {
        int display;
        int x;
        int wantX;
    };
    const Case cases[] = {
            {0, -1, bounds.x + (bounds.width - 200) / 2}, // centred on the display
            {0, 100, bounds.x + 100},                     // from the display's left edge
            {5, 100, 100},                                // no such display: desktop origin
    };
    for (const Case& c : cases) {
        WindowOptions options;
        options.setDisplayIndex(c.display).setX(c.x).setY(40).setWidth(200).setHeight(100);
        Window* window = manager->findWindow(manager->createWindow(&options));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getPositionX(), c.wantX) << c.display << " " << c.x;
    }
    EXPECT_EQ(GetDisplayBounds(7).width, 0); // SDL fails: all zero
}

TEST_F(WindowDisplay, WrapsANativeWindowOfAnEarlierSDLWindow) {
    SDL_Window* own = SDL_CreateWindow("wrapped", 0, 0, 120, 80, 0);
    ASSERT_NE(own, nullptr);
    Window* first = make(0, 0, 50, 50);
    void* native = WM_ExtractNativeWindow(manager, own);
    const int id = manager->createWindow(native);
    Window* wrapped = manager->findWindow(id);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_FALSE(wrapped->ownsSDLWindow());
    EXPECT_EQ(wrapped->getNativeWindow(), native);
    // Events of the earlier SDL window reach the wrapping engine window.
    EXPECT_EQ(wrapped->getSDLWindowID(), SDL_GetWindowID(own));
    EXPECT_EQ(manager->windowIdFromSDL(SDL_GetWindowID(own)), id);
    EXPECT_EQ(wrapped->getWidth(), 120);
    EXPECT_NE(first->getSDLWindowID(), wrapped->getSDLWindowID());
    EXPECT_EQ(manager->createWindow((void*)nullptr), -1);
    EXPECT_EQ(manager->windowCount(), 2u);
    EXPECT_EQ(manager->releaseWindow(id), native);
    SDL_DestroyWindow(own);
}

TEST_F(WindowDisplay, NodesSortByOrderAndHandlersFollowOwnership) {
    Window* window = make(0, 0, 160, 120);
    ASSERT_NE(window, nullptr);
    WindowNode* low = place(window);
    WindowNode* high = place(window);
    WindowNode* same = place(window);
    high->setOrder(1000);
    same->setOrder(0);
    low->setPrepareOrder(5);
    high->setScreenOrder(7);
    EXPECT_EQ(window->getSortedNodes(Window::ORDER_DRAW),
              (std::vector<WindowNode*>{high, low, same}));
    EXPECT_EQ(window->getSortedNodes(Window::ORDER_PREPARE),
              (std::vector<WindowNode*>{low, high, same}));
    EXPECT_EQ(window->getSortedNodes(Window::ORDER_SCREEN).front(), high);
    EXPECT_EQ(window->getSortedNodes(9), (std::vector<WindowNode*>{low, high, same}));

    struct Counted : WindowEventHandler {
        explicit Counted(int& gone) : gone(gone) {}
        ~Counted() override { ++gone; }
        void handle(Window&) override {}
        int& gone;
    };
    int gone = 0;
    auto* owned = new Counted(gone);
    window->setEventHandler(owned, true);
    EXPECT_TRUE(window->ownsEventHandler());
    Counted unowned(gone);
    window->setEventHandler(&unowned, false);
    EXPECT_EQ(gone, 1); // the owned one went
    EXPECT_FALSE(window->ownsEventHandler());
    window->setEventHandler(new WindowEventHandlerDefault(), true);
    EXPECT_EQ(gone, 1); // the unowned one stays
}

TEST_F(WindowDisplay, NodeFillsItsWindowAndMovesBetweenWindows) {
    Window* a = make(0, 0, 200, 100);
    Window* b = make(0, 0, 300, 150);
    ASSERT_TRUE(a && b);
    WindowNode* node = place(a);
    EXPECT_EQ(node->getWindow(), a);
    EXPECT_EQ(node->getScreen()->getViewport(), (float4{0, 0, 200, 100}));
    EXPECT_EQ(node->getScreen()->getWindowNode(), node);
    EXPECT_EQ(a->getInputQueue()->getHandlers(), (std::vector<InputHandler*>{node->getScreen()}));

    // A second node placed below the first; a shared screen of its group joins the queue.
    const int childId = manager->createWindowNode(node->getLayoutNode(), nullptr);
    WindowNode* child = manager->findWindowNode(childId);
    EXPECT_EQ(child->getWindow(), a);
    Screen* member = child->getScreen()->createShared();
    EXPECT_EQ(a->getInputQueue()->getHandlers().size(), 3u);

    // Moving the parent to another window takes the child along, breadth-first.
    node->attach(b->getLayoutRoot());
    EXPECT_TRUE(a->getNodes().empty());
    EXPECT_EQ(b->getNodes(), (std::vector<WindowNode*>{node, child}));
    EXPECT_TRUE(a->getInputQueue()->getHandlers().empty());
    EXPECT_EQ(b->getInputQueue()->getHandlers(),
              (std::vector<InputHandler*>{node->getScreen(), child->getScreen(), member}));
    frame();
    EXPECT_EQ(node->getScreen()->getViewport(), (float4{0, 0, 300, 150}));

    // Inside one window only the layout parent changes.
    node->attach(b->getLayoutRoot());
    EXPECT_EQ(b->getNodes(), (std::vector<WindowNode*>{node, child}));

    // A node made without a window is in none.
    WindowNode* loose =
            manager->findWindowNode(manager->createWindowNode((Window*)nullptr, nullptr));
    EXPECT_TRUE(loose->isDetached());
    EXPECT_EQ(loose->getLayoutNode()->getLayout(), nullptr);

    // Ending a screen takes it out of the queue; ending the node ends its screen.
    context->destroy(member);
    EXPECT_EQ(b->getInputQueue()->getHandlers().size(), 2u);
    EXPECT_TRUE(manager->destroyWindowNode(childId));
    EXPECT_EQ(b->getNodes(), (std::vector<WindowNode*>{node}));
    EXPECT_EQ(b->getInputQueue()->getHandlers(), (std::vector<InputHandler*>{node->getScreen()}));
}

// --- the window manager ------------------------------------------------------------------------

TEST_F(WindowDisplay, IdsFocusCurrentWindowAndClosing) {
    Window* w0 = make(0, 0, 100, 80);
    Window* w1 = make(0, 0, 100, 80);
    Window* w2 = make(0, 0, 100, 80);
    ASSERT_TRUE(w0 && w1 && w2);
    EXPECT_EQ(w0->getId(), 0);
    EXPECT_EQ(w2->getId(), 2);
    EXPECT_EQ(manager->getFocusOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(manager->getFocusedWindowId(), 2);
    EXPECT_EQ(manager->getCurrentWindowId(), -1); // new windows are not made current
    EXPECT_EQ(manager->windowIdFromSDL(w1->getSDLWindowID()), 1);
    EXPECT_EQ(manager->windowSDLId(1), std::int64_t(w1->getSDLWindowID()));

    manager->handleWindowEvent(windowEvent(*w0, SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(manager->getFocusOrder(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(manager->getFocusedWindow(), w0);
    manager->handleWindowEvent(windowEvent(*w1, SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(manager->getFocusedWindowId(), 0);

    // Binding: the current window's swap chain and queue are the context's.
    EXPECT_TRUE(manager->makeCurrent(1));
    EXPECT_EQ(context->getSwapChain(), w1->getSwapChain());
    EXPECT_EQ(context->getInputQueue(), w1->getInputQueue());
    EXPECT_FALSE(manager->makeCurrent(7));
    EXPECT_FALSE(manager->makeCurrentByIndex(3));
    EXPECT_EQ(manager->getCurrentWindowId(), 1);

    // Removing the current window in the middle makes the next one current.
    EXPECT_TRUE(manager->destroyWindow(1));
    EXPECT_EQ(manager->getCurrentWindowId(), 2);
    EXPECT_EQ(context->getSwapChain(), w2->getSwapChain());
    EXPECT_EQ(manager->getFocusOrder(), (std::vector<int>{0, 2}));
    Window* w3 = make(0, 0, 100, 80);
    EXPECT_EQ(w3->getId(), 3); // ids are never reused

    // Removing the current window at the end makes the one before it current.
    manager->makeCurrent(3);
    EXPECT_TRUE(manager->destroyWindow(3));
    EXPECT_EQ(manager->getCurrentWindowId(), 2);
    EXPECT_FALSE(manager->destroyWindow(3));

    // A close request raised in a frame takes effect at the next BEGIN; the last window sets quit.
    w2->requestClose(true);
    SDL_Event close = windowEvent(*w0, SDL_WINDOWEVENT_CLOSE);
    SDL_PushEvent(&close);
    frame();
    EXPECT_EQ(manager->windowCount(), 1u); // w2 went at BEGIN, w0 asked during PRE_INPUT
    EXPECT_TRUE(w0->isCloseRequested());
    EXPECT_FALSE(manager->shouldQuit());
    frame();
    EXPECT_EQ(manager->windowCount(), 0u);
    EXPECT_TRUE(manager->shouldQuit());
    EXPECT_EQ(manager->getCurrentWindowId(), -1);
    EXPECT_EQ(context->getSwapChain(), nullptr);
    EXPECT_TRUE(manager->getFocusOrder().empty());
}

TEST_F(WindowDisplay, ResizedWindowLaysItsNodesOutAgain) {
    Window* window = make(0, 0, 240, 160);
    WindowNode* node = place(window);
    auto* right = new LayoutNode(window->getLayout(), "right");
    right->setOffset(0.5f, 0.0f);
    right->setFlags(LayoutNode::REL_OFFSET_X | LayoutNode::REL_OFFSET_Y, true);
    right->setSize(0.5f, 1.0f);
    right->setParent(window->getLayoutRoot());
    node->attach(window->getLayout()->find("right"));
    frame();
    EXPECT_EQ(node->getScreen()->getViewport(), (float4{120, 0, 120, 160}));

    window->setWidth(400).setHeight(300);
    for (int i = 0; i < 5 && window->getWidth() != 400; ++i) frame();
    frame();
    int dw = 0;
    int dh = 0;
    window->getDrawableSize(dw, dh);
    EXPECT_EQ(dw, 400);
    EXPECT_EQ(dh, 300);
    EXPECT_EQ(node->getScreen()->getViewport(), (float4{200, 0, 200, 300}));
}

// --- events ------------------------------------------------------------------------------------

TEST_F(WindowDisplay, PushedEventsReachTheRightWindowInDrawablePixels) {
    Window* a = make(0, 0, 320, 240);
    Window* b = make(400, 0, 200, 100);
    ASSERT_TRUE(a && b);
    place(a);
    place(b);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    SDL_Event down = mouseButton(*b, true, SDL_BUTTON_LEFT, 30, 40);
    SDL_Event press = key(*a, true, SDL_SCANCODE_A);
    SDL_Event stray = mouseButton(*a, true, SDL_BUTTON_LEFT, 1, 1);
    stray.button.windowID = 0; // no window had the focus: dropped with a log line
    SDL_Event unknown = windowEvent(*a, SDL_WINDOWEVENT_MOVED, 5, 5);
    unknown.window.windowID = 999; // no such window: dropped silently
    for (SDL_Event* event : {&down, &press, &stray, &unknown}) SDL_PushEvent(event);
    frame();

    const InputSnapshot& sb = b->getInputQueue()->getSnapshot();
    EXPECT_EQ(sb.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(sb.pointers[0].x, 30.0f);
    EXPECT_EQ(sb.pointers[0].y, 60.0f); // 100 - 40, origin at the bottom
    EXPECT_EQ(sb.buttons & 0x1, 0x1);
    const InputSnapshot& sa = a->getInputQueue()->getSnapshot();
    EXPECT_EQ(sa.pointers[0].state, 0);
    EXPECT_EQ(sa.keys[0].code, SDL_SCANCODE_A);
    EXPECT_EQ(sa.keys[0].state, InputSnapshot::KEY_DOWN | InputSnapshot::STATE_CHANGED);

    SDL_Event up = mouseButton(*b, false, SDL_BUTTON_LEFT, 35, 45);
    SDL_PushEvent(&up);
    frame();
    EXPECT_EQ(sb.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_UP);
    EXPECT_EQ(sb.pointers[0].y, 55.0f);
    EXPECT_EQ(sb.frameEvents, InputSnapshot::LAST_POINTER_UP);
}

namespace {

class CaptureLogger : public Logger {
public:
    std::vector<std::string> lines;
    void Write(const char* line) override { lines.emplace_back(line); }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos;
        return n;
    }
};

} // namespace

TEST_F(WindowDisplay, PumpLogsEventsItCannotRouteAndKeepsGoing) {
    Window* window = make(0, 0, 100, 80);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto* capture = new CaptureLogger();
    Logger::Install(capture);

    SDL_Event clipboard{};
    clipboard.type = SDL_CLIPBOARDUPDATE;
    SDL_Event noId = mouseButton(*window, true, SDL_BUTTON_LEFT, 1, 1);
    noId.button.windowID = 0;
    SDL_Event elsewhere = key(*window, true, SDL_SCANCODE_E);
    elsewhere.key.windowID = 4242;
    SDL_Event unknownWindow = windowEvent(*window, SDL_WINDOWEVENT_EXPOSED);
    unknownWindow.window.windowID = 4242;
    SDL_Event routed = key(*window, true, SDL_SCANCODE_F);
    for (SDL_Event* event : {&clipboard, &noId, &elsewhere, &unknownWindow, &routed}) {
        SDL_PushEvent(event);
    }
    manager->PollAndDistributeEvent();
    Logger::Install(new Logger());

    EXPECT_EQ(capture->count("Received Events that do not provide Window ID. Event Type is " +
                             std::to_string(SDL_CLIPBOARDUPDATE)),
              1);
    EXPECT_EQ(capture->count("event was passed with id not set. Event type is " +
                             std::to_string(SDL_MOUSEBUTTONDOWN)),
              1);
    EXPECT_EQ(capture->count("SDL_Window not managed by WindowManager! Event Type is " +
                             std::to_string(SDL_KEYDOWN) + " and SDL_WindowId is 4242"),
              1);
    EXPECT_EQ(capture->count(std::to_string(SDL_WINDOWEVENT)), 0); // dropped silently
    // The pump went on to the last event: the key reached the window. The X server may still
    // hand the new window an event of its own (an expose, a focus change) in the same pump, so
    // the window's other events are not counted.
    int keys = 0;
    for (const SDL_Event& event : window->takeEvents()) {
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
        ++keys;
        EXPECT_EQ(event.key.keysym.scancode, SDL_SCANCODE_F);
    }
    EXPECT_EQ(keys, 1);
}

TEST_F(WindowDisplay, DefaultHandlerRules) {
    Window* window = make(0, 0, 200, 100);
    InputManager& queue = *window->getInputQueue();
    WindowEventHandler& handler = *window->getEventHandler();

    // A motion without a held button pushes nothing; a press then a later motion do.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    window->appendEvent(motion);
    handler.handle(*window);
    EXPECT_EQ(queue.update().pointers[0].state, 0);
    window->appendEvent(mouseButton(*window, true, SDL_BUTTON_LEFT, 10, 20));
    handler.handle(*window);
    EXPECT_EQ(queue.update().pointers[0].state,
              InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_DOWN);
    window->appendEvent(motion);
    // The right button while the left is held: only its bit.
    window->appendEvent(mouseButton(*window, true, SDL_BUTTON_RIGHT, 50, 50));
    handler.handle(*window);
    const InputSnapshot& moved = queue.update();
    EXPECT_EQ(moved.pointers[0].state, InputSnapshot::STATE_CHANGED | InputSnapshot::POINTER_MOVED);
    EXPECT_EQ(moved.pointers[0].y, 80.0f);
    EXPECT_EQ(moved.buttons & 0x7, 0x3);
    // Releasing the left while the right is held: no pointer up.
    window->appendEvent(mouseButton(*window, false, SDL_BUTTON_LEFT, 50, 50));
    handler.handle(*window);
    const InputSnapshot& released = queue.update();
    EXPECT_EQ(released.pointers[0].state, InputSnapshot::POINTER_HELD);
    EXPECT_EQ(released.buttons & 0x7, 0x2);

    // A key with shift held: the modifier masks, then the key.
    SDL_SetModState(KMOD_LSHIFT);
    window->appendEvent(key(*window, true, SDL_SCANCODE_B));
    handler.handle(*window);
    const InputSnapshot& shifted = queue.update();
    EXPECT_EQ(shifted.keys[0].code, SDL_SCANCODE_B);
    EXPECT_EQ(shifted.buttons & InputSnapshot::MOD_ALL, InputSnapshot::MOD_SHIFT);
    SDL_SetModState(KMOD_NONE);

    // Quit: the close is requested and the rest of the frame's events are dropped.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    window->appendEvent(quit);
    window->appendEvent(key(*window, true, SDL_SCANCODE_C));
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/dropped"); // freed although it is dropped
    window->appendEvent(drop);
    handler.handle(*window);
    EXPECT_TRUE(window->isCloseRequested());
    for (const auto& k : queue.update().keys) EXPECT_NE(k.code, SDL_SCANCODE_C);
}

TEST_F(WindowDisplay, GeneralHandlerHooksAndMask) {
    struct Hooks : WindowEventHandlerGeneral {
        void onKeyDown(std::uint8_t key) override {
            keys.push_back(key);
            WindowEventHandlerGeneral::onKeyDown(key);
        }
        void onDropFile(const char* file) override { files.push_back(file); }
        void onWindowMoved(int x, int y) override { moves.push_back(x * 1000 + y); }
        void onFrameEnd() override { ++ends; }
        std::vector<int> keys;
        std::vector<std::string> files;
        std::vector<int> moves;
        int ends = 0;
    };
    Window* window = make(0, 0, 200, 100);
    auto* hooks = new Hooks();
    window->setEventHandler(hooks, true);
    InputManager& queue = *window->getInputQueue();

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/data/a.geojson");
    window->appendEvent(quit);
    window->appendEvent(key(*window, true, SDL_SCANCODE_D));
    window->appendEvent(drop);
    window->appendEvent(windowEvent(*window, SDL_WINDOWEVENT_MOVED, 3, 4));
    hooks->handle(*window);
    EXPECT_TRUE(window->isCloseRequested()); // and the loop went on
    EXPECT_EQ(hooks->keys, (std::vector<int>{SDL_SCANCODE_D}));
    EXPECT_EQ(hooks->files, (std::vector<std::string>{"/data/a.geojson"}));
    EXPECT_EQ(hooks->moves, (std::vector<int>{3004}));
    EXPECT_EQ(hooks->ends, 1);
    EXPECT_EQ(queue.update().keys[0].code, SDL_SCANCODE_D);

    // Disabled hooks see nothing; the pointer position still comes every frame.
    hooks->disableHooks(
            WindowEventHandlerGeneral::HOOK_MOUSE_MOTION |
            WindowEventHandlerGeneral::HOOK_DROP_FILE |
            (WindowEventHandlerGeneral::HOOK_WINDOW_FIRST << (SDL_WINDOWEVENT_MOVED - 1)));
    window->appendEvent(mouseButton(*window, true, SDL_BUTTON_LEFT, 5, 5));
    hooks->handle(*window);
    queue.update();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 50;
    motion.motion.y = 50;
    window->appendEvent(motion);
    drop.drop.file = SDL_strdup("/data/b.geojson"); // no hook: still freed
    window->appendEvent(drop);
    window->appendEvent(windowEvent(*window, SDL_WINDOWEVENT_MOVED, 7, 7));
    hooks->handle(*window);
    const InputSnapshot& s = queue.update();
    EXPECT_EQ(s.pointers[0].state, InputSnapshot::POINTER_HELD); // the motion was ignored
    EXPECT_NE(s.pointerX, -FLT_MAX);
    EXPECT_EQ(hooks->files.size(), 1u);
    EXPECT_EQ(hooks->moves.size(), 1u);
}

TEST_F(WindowDisplay, MouseOverWindowsAndNodes) {
    Window* window = make(0, 0, 200, 100);
    Window* other = make(300, 0, 100, 100);
    WindowNode* top = place(window);
    WindowNode* over = place(window);
    over->setScreenOrder(50); // both fill the window: the higher order wins
    auto* upper = new LayoutNode(window->getLayout(), "upper");
    upper->setOffset(0.0f, 0.5f);
    upper->setFlags(LayoutNode::REL_OFFSET_X | LayoutNode::REL_OFFSET_Y, true);
    upper->setSize(1.0f, 0.5f);
    upper->setParent(window->getLayoutRoot());
    top->attach(upper);
    frame();
    EXPECT_EQ(top->getScreen()->getViewport(), (float4{0, 50, 200, 50}));

    SDL_WarpMouseInWindow(window->getSDLWindow(), 10, 10); // near the top-left corner
    frame(3);
    EXPECT_TRUE(manager->isMouseInWindow(*window));
    EXPECT_FALSE(manager->isMouseInWindow(*other));
    EXPECT_TRUE(manager->isMouseInWindowNode(*top));
    EXPECT_EQ(manager->getMouseFocusWindow(), window);
    EXPECT_EQ(manager->findMouseFocusWindowNode(), over);
    over->getScreen()->setActive(false); // an inactive screen contains no point
    EXPECT_EQ(manager->findMouseFocusWindowNode(), top);

    SDL_WarpMouseInWindow(window->getSDLWindow(), 10, 90); // bottom half
    frame(3);
    EXPECT_FALSE(manager->isMouseInWindowNode(*top));
    EXPECT_EQ(manager->findMouseFocusWindowNode(), nullptr);
}

TEST_F(WindowDisplay, XdotoolClickReachesTheWindowUnderThePointer) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    }
    Window* a = make(0, 0, 120, 90);
    Window* b = make(1000, 800, 200, 150); // away from where other tests put windows
    ASSERT_TRUE(a && b);
    place(a);
    place(b);
    frame(2);
    int bx = 0;
    int by = 0;
    b->getPosition(bx, by);
    char command[128];
    // From a spot away from both windows: a move with --sync to where the pointer already is
    // (a test run before this one in the same process) waits for a motion that never comes.
    std::snprintf(command, sizeof(command),
                  "xdotool mousemove --sync 600 400 mousemove --sync %d %d mousedown 1", bx + 50,
                  by + 60);
    ASSERT_EQ(std::system(command), 0);
    const InputSnapshot& s = b->getInputQueue()->getSnapshot();
    for (int i = 0; i < 50 && s.pointers[0].state == 0; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto pressed = s.pointers[0];
    const float pointerX = s.pointerX;
    const auto otherState = a->getInputQueue()->getSnapshot().pointers[0].state;
    // The release reaches SDL while the window is still there: SDL keeps one button state for the
    // whole program and would drop a later press of the same button as one it has already seen.
    std::system("xdotool mouseup 1");
    for (int i = 0; i < 50 && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK, 0u);
    EXPECT_EQ(pressed.state & InputSnapshot::STATE_VALUE_MASK, InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(pressed.x, 50.0f);
    EXPECT_EQ(pressed.y, 90.0f); // 150 - 60
    EXPECT_EQ(pointerX, 50.0f);
    EXPECT_EQ(otherState, 0);
}

// --- the frame ---------------------------------------------------------------------------------

TEST_F(WindowDisplay, FrameWithoutWindowsOrTakingPartWindows) {
    const auto& clock = context->getFrameClock();
    frame();
    EXPECT_EQ(clock.frameCount, 0u); // no window: nothing happens

    int layoutRuns = 0;
    int* counter = &layoutRuns;
    context->getLayoutQueue().post(TemplateRunnable<>::create([counter] { ++*counter; }));
    Window* window = make(0, 0, 100, 80);
    ProbeScreen* screen = new ProbeScreen(*context);
    place(window, screen);
    window->setActive(false);
    frame(2);
    EXPECT_EQ(clock.frameCount, 2u);
    EXPECT_EQ(layoutRuns, 0);
    EXPECT_EQ(screen->updates, 0);
    EXPECT_EQ(manager->getRenderContext().getPhase(), FramePhase::NONE);
    EXPECT_FALSE(manager->getRenderContext().isInFrame());

    window->setActive(true);
    const float total = clock.totalTime;
    frame();
    EXPECT_EQ(layoutRuns, 1);
    EXPECT_EQ(screen->updates, 1);
    EXPECT_EQ(screen->renders, 1);
    EXPECT_GT(clock.delta, 0.0f);
    EXPECT_FLOAT_EQ(clock.totalTime, total + clock.delta);
}

TEST_F(WindowDisplay, FirstFrameHasNoDeltaAndWindowsMadeMidFrameJoinTheNext) {
    Window* first = make(0, 0, 100, 80);
    place(first);
    struct Made {
        WindowManager* manager;
        int id = -1;
        int skipCalls = 0;
        FramePhase phaseSeen = FramePhase::NONE;
    } made{manager};
    Made* out = &made;
    context->getLayoutQueue().post(TemplateRunnable<>::create(
            [out] {
                out->phaseSeen = out->manager->getRenderContext().getPhase();
                WindowOptions options;
                options.setWidth(90).setHeight(70);
                out->id = out->manager->createWindow(&options);
                out->manager->findWindow(out->id)->registerSkip([out](Window&) {
                    ++out->skipCalls;
                    return true;
                });
            },
            true));
    frame();
    EXPECT_EQ(context->getFrameClock().delta, 0.0f);
    EXPECT_EQ(made.phaseSeen, FramePhase::LAYOUT);
    ASSERT_GE(made.id, 0);
    EXPECT_EQ(made.skipCalls, 0);
    frame();
    EXPECT_EQ(made.skipCalls, 1);
}

TEST_F(WindowDisplay, SkipsQueuesAndPhasesOfTheRenderPass) {
    Window* a = make(0, 0, 100, 80);
    Window* b = make(0, 0, 100, 80);
    auto* shown = new ProbeScreen(*context);
    auto* skipped = new ProbeScreen(*context);
    auto* other = new ProbeScreen(*context);
    place(a, shown);
    place(a, skipped)->registerSkip([](WindowNode&) { return true; });
    place(b, other);

    struct Counts {
        int render = 0;
        int windowA = 0;
        int windowB = 0;
        int postRender = 0;
        RunnableQueue* post = nullptr;
    } counts;
    Counts* c = &counts;
    counts.post = &context->getPostRenderQueue();
    context->getRenderQueue().post(TemplateRunnable<>::create([c] {
        ++c->render;
        // Posted during RENDER into POST_RENDER: runs in this very frame.
        c->post->post(TemplateRunnable<>::create([c] { ++c->postRender; }, true));
    }));
    a->getRunnableQueue().post(TemplateRunnable<>::create([c] { ++c->windowA; }));
    b->getRunnableQueue().post(TemplateRunnable<>::create([c] { ++c->windowB; }));

    frame();
    EXPECT_EQ(counts.render, 1); // once per frame, whatever the window count
    EXPECT_EQ(counts.postRender, 1);
    EXPECT_EQ(counts.windowA, 1);
    EXPECT_EQ(counts.windowB, 1);
    EXPECT_EQ(shown->renders, 1);
    EXPECT_EQ(skipped->updates, 1); // prepared all the same
    EXPECT_EQ(skipped->renders, 0);
    // Each window counts the frames its renderer took (what may have reached the screen).
    EXPECT_EQ(a->getFramesDrawn(), 1u);
    EXPECT_EQ(b->getFramesDrawn(), 1u);

    // A skipped window is prepared, not rendered, and its queue does not run.
    b->registerSkip([](Window&) { return true; });
    frame();
    EXPECT_EQ(other->updates, 2);
    EXPECT_EQ(other->renders, 1);
    EXPECT_EQ(counts.windowB, 1);
    EXPECT_EQ(counts.windowA, 2);
    EXPECT_EQ(a->getFramesDrawn(), 2u);
    EXPECT_EQ(b->getFramesDrawn(), 1u);

    // The render hook skips the whole render pass.
    context->setRenderHook([](Context&) -> std::uint8_t { return 1; });
    frame();
    EXPECT_EQ(shown->renders, 2);
    EXPECT_EQ(counts.render, 2);
    EXPECT_EQ(a->getFramesDrawn(), 2u);
    context->setRenderHook(nullptr);

    // Periodic redraw of unchanged windows: window ids from 16 up still get their frame.
    for (int i = 0; i < 15; ++i) make(0, 0, 10, 10);
    Window* late = make(0, 0, 64, 48);
    ASSERT_GE(late->getId(), 16);
    late->registerSkip(nullptr);
    auto* lateScreen = new ProbeScreen(*context);
    place(late, lateScreen);
    late->setHidden(false);
    frame(20);
    EXPECT_GE(lateScreen->renders, 2);
}

namespace {

/// Counts its preparations and reads its world position during the scene walk.
class WatchingNode : public Node {
public:
    explicit WatchingNode(Context& context) : Node(context) {}
    void update(float, SceneVisitor&) override { seen = getWorldTransform()[3].xyz; }
    void prepare() override { ++prepares; }
    double3 seen{0.0};
    int prepares = 0;
};

} // namespace

// A frame asked for at a time: the earliest time asked for is kept, a drawn frame forgets it
// once it has come and keeps one still to come.
TEST_F(WindowDisplay, AFrameAskedForAtATimeIsForgottenOnceDrawnAfterIt) {
    Window* window = make(0, 0, 100, 80);
    place(window, new ProbeScreen(*context));
    frame();
    EXPECT_FALSE(window->getRedrawDue());
    const auto now = std::chrono::steady_clock::now();
    window->requestRedrawAt(now + std::chrono::hours(1));
    window->requestRedrawAt(now - std::chrono::milliseconds(1));
    window->requestRedrawAt(now + std::chrono::hours(2));
    ASSERT_TRUE(window->getRedrawDue());
    EXPECT_EQ(*window->getRedrawDue(), now - std::chrono::milliseconds(1));
    frame();
    EXPECT_FALSE(window->getRedrawDue());
    window->requestRedrawAt(now + std::chrono::hours(1));
    frame();
    ASSERT_TRUE(window->getRedrawDue());
    EXPECT_EQ(*window->getRedrawDue(), now + std::chrono::hours(1));
}

TEST_F(WindowDisplay, FrameResetsNodesAndCommitsMovesBeforeTheWalk) {
    Window* window = make(0, 0, 100, 80);
    WindowNode* node = place(window);
    auto* watched = new WatchingNode(*context);
    watched->setParent(node->getScreen()->getScene()->getRoot());
    frame();
    EXPECT_EQ(watched->prepares, 1);
    frame();
    EXPECT_EQ(watched->prepares, 2); // reset at SCENE_GRAPH: prepared again in every frame

    // A move posted before the walk is seen by the walk of the same frame.
    WatchingNode* target = watched;
    context->getLayoutQueue().post(TemplateRunnable<>::create(
            [target] {
                target->setTransform(mat4::translation(double3{1234567.891, 2.0, 7654321.123}));
            },
            true));
    frame();
    EXPECT_EQ(watched->seen, (double3{1234567.891, 2.0, 7654321.123}));
}

TEST_F(WindowDisplay, RenderContextScopeRestores) {
    Window* a = make(0, 0, 100, 80);
    Window* b = make(0, 0, 100, 80);
    WindowNode* node = place(b);
    manager->makeCurrent(a->getId());
    {
        RenderContextScope scope(*node);
        EXPECT_EQ(manager->getCurrentWindowId(), b->getId());
        EXPECT_EQ(manager->getRenderContext().getWindow(), b);
        EXPECT_EQ(manager->getRenderContext().getWindowNode(), node);
    }
    EXPECT_EQ(manager->getCurrentWindowId(), a->getId());
    EXPECT_EQ(manager->getRenderContext().getWindow(), nullptr);
}

// --- rendering ---------------------------------------------------------------------------------

TEST_F(RenderDisplay, EachWindowShowsItsClearColour) {
    Window* red = make(0, 0, 64, 48);
    Window* blue = make(100, 0, 80, 40);
    ASSERT_TRUE(red && blue);
    auto* redScreen = new ProbeScreen(*context);
    auto* blueScreen = new ProbeScreen(*context);
    place(red, redScreen);
    place(blue, blueScreen);
    const float redColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blueColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    red->setClearOptions(redColour, true, false);
    blue->setClearOptions(blueColour, true, false);
    redScreen->readBack = true;
    blueScreen->readBack = true;
    frame();
    context->flushAndWait();
    ASSERT_TRUE(redScreen->read && blueScreen->read);
    EXPECT_EQ(redScreen->width, 64u);
    EXPECT_EQ(blueScreen->width, 80u);
    EXPECT_EQ(redScreen->at(32, 24), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(blueScreen->at(40, 20), (std::array<int, 4>{0, 0, 255, 255}));
}

namespace {

/// A 2 x 2 mm red square around its node.
class SquareNode : public Node {
public:
    SquareNode(Context& context, filament::VertexBuffer* vertices, filament::MaterialInstance* red)
        : Node(context) {
        attachTransform(); // the square hangs on the node entity
        filament::Engine& engine = *context.getEngine();
        mEntity = utils::EntityManager::get().create();
        filament::RenderableManager::Builder(1)
                .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, vertices,
                          context.getQuadIndexBuffer())
                .material(0, red)
                .boundingBox({{0.0f, 0.0f, 0.0f}, {0.001f, 0.001f, 0.001f}})
                .culling(false)
                .build(engine, mEntity);
        filament::TransformManager& tm = *context.getTransformManager();
        tm.create(mEntity, tm.getInstance(getEntity()));
    }
    ~SquareNode() override {
        getContext().getTransformManager()->destroy(mEntity);
        getContext().getRenderableManager()->destroy(mEntity);
        utils::EntityManager::get().destroy(mEntity);
    }
    const utils::Entity* getContent() const override { return &mEntity; }
    std::size_t getContentCount() const override { return 1; }

private:
    utils::Entity mEntity;
};

} // namespace

TEST_F(RenderDisplay, SquaresTwoMillimetresApartFarFromTheOriginRenderApart) {
    constexpr int kSize = 100;
    Window* window = make(0, 0, kSize, kSize);
    ASSERT_NE(window, nullptr);
    auto* screen = new ProbeScreen(*context);
    place(window, screen);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    window->setClearOptions(black, true, false);

    filament::Engine& engine = *context->getEngine();
    filament::VertexBuffer* buffer = TarnTest::CreateQuadVertices(engine, 0.001f);
    filament::MaterialInstance* red = context->findMaterial("::unlit")->createInstance();
    red->setParameter("tint", float4(1.0f, 0.0f, 0.0f, 1.0f));
    red->setParameter("opacity", 1.0f);

    // Centres 4 mm apart: 2 mm squares with a 2 mm gap between them.
    const double3 centre{1234567.891, 0.0, 7654321.123};
    auto* left = new SquareNode(*context, buffer, red);
    auto* right = new SquareNode(*context, buffer, red);
    left->setParent(screen->getScene()->getRoot());
    right->setParent(screen->getScene()->getRoot());
    left->setTransform(mat4::translation(centre + double3{-0.002, 0.0, 0.0}));
    right->setTransform(mat4::translation(centre + double3{0.002, 0.0, 0.0}));

    // One metre away, 1 cm across the window: 10 pixels per millimetre.
    screen->getCamera()->setProjection(1, -0.005, 0.005, -0.005, 0.005, 0.1, 10.0);
    screen->getCamera()->setModelMatrix(mat4::translation(centre + double3{0.0, 0.0, 1.0}));
    screen->readBack = true;
    frame();
    context->flushAndWait();
    ASSERT_TRUE(screen->read);

    // The frame moved the world origin next to the camera.
    const double3 origin = context->getWorldOrigin();
    EXPECT_LT(std::abs(origin.x - centre.x) + std::abs(origin.z - (centre.z + 1.0)), 1e-9);
    // The double world transforms stay exact.
    EXPECT_EQ(left->getWorldTransform()[3].xyz, (centre + double3{-0.002, 0.0, 0.0}));
    EXPECT_EQ(right->getWorldTransform()[3].xyz, (centre + double3{0.002, 0.0, 0.0}));

    // Along the middle row: black, red (left square), black gap, red (right square), black.
    const std::uint32_t y = kSize / 2;
    const auto isRed = [&](std::uint32_t x) { return screen->at(x, y)[0] > 200; };
    for (std::uint32_t x : {5u, 15u, 50u, 85u, 95u}) EXPECT_FALSE(isRed(x)) << x;
    for (std::uint32_t x : {22u, 28u, 72u, 78u}) EXPECT_TRUE(isRed(x)) << x;

    context->destroy(left);
    context->destroy(right);
    engine.destroy(red);
    engine.destroy(buffer);
}
