/*
 * Runs one frame of the program, either for a set of windows or for a single swap chain. Both
 * paths measure the time since the last frame, then run layout, resources, input, tweens, events
 * and transforms before screens update and render. They share the context's frame clock and its
 * queues, which run at fixed points between those steps. The multi-window path also publishes its
 * current phase, window and node in the render context, and lets windows sit out a frame. The
 * single-window path instead holds back normal drawing for some frames after a resize.
 */
#include "Tarn/Window/Application.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Tween/TweenManager.h"
#include "Tarn/Window/Layout.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowEventHandler.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include <filament/Renderer.h>
#include <math/vec3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace Tarn {

namespace {

// The steady clock does not go backwards, so differences between two frame starts are not
// negative.
std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

/// The frame clock's delta for a frame that started at frameStart (0 for the first frame).
float frameDelta(const Context::FrameClock& clock, std::int64_t frameStart) {
    // Before the first finished frame lastStart holds no usable time. Later, a gap of 20,000,000
    // ns gives 0.02 seconds; subtracting as integers first keeps the precision that large clock
    // values would lose in a float.
    if (clock.frameCount == 0) return 0.0f;
    return float(double(frameStart - clock.lastStart) / 1e9);
}

// Stores the start of the frame, not its end, so the next delta covers the whole time from start
// to start, including the work done in between.
void finishClock(Context::FrameClock& clock, std::int64_t frameStart) {
    clock.lastStart = frameStart;
    clock.frameCount += 1;
}

} // namespace

Application& Application::Get() {
    // Allocated once and not deleted, so no destructor runs at program exit, when other static
    // objects may already be gone.
    static Application* application = new Application();
    return *application;
}

void Application::frame(std::uint64_t vsyncTime) {
    if (isMultiWindow()) {
        frameMultiWindow(vsyncTime);
    } else {
        frameSingleWindow(vsyncTime);
    }
}

void Application::renderDefaultView() {
    if (filament::Renderer* renderer = mContext->getRenderer()) {
        renderer->render(mContext->getDefaultView());
    }
}

// Moves the world origin to the eye of the first active screen that has both a window and a
// camera, once that eye is more than kRecenterDistance from the current origin. Without such a
// screen the origin stays.
void Application::followCamera() {
    Context& context = *mContext;
    Camera* camera = nullptr;
    {
        // The inner scope releases the mutex before the second pass over the screens locks it
        // again.
        std::lock_guard lock(context.getScreenMutex());
        for (Screen* screen : context.getScreens()) {
            if (!screen || !screen->isActive()) continue;
            const WindowNode* node = screen->getWindowNode();
            if (node && node->getWindow() && screen->getCamera()) {
                camera = screen->getCamera();
                break;
            }
        }
    }
    if (!camera) return;
    // The fourth column of the model matrix is the camera's translation. It stays in double
    // precision, because the offset is a small difference between possibly large coordinates.
    const filament::math::double3 eye = camera->getModelMatrix()[3].xyz;
    const filament::math::double3 offset = eye - context.getWorldOrigin();
    // An offset of (3, 4, 0) has length 5. Writing the test as a negated "greater than" also
    // returns when the length is NaN, so a broken camera matrix cannot become the origin.
    if (!(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) >
          kRecenterDistance)) {
        return;
    }
    context.setWorldOrigin(eye);
    // Every camera hands Filament its pose relative to the origin: send them again.
    std::lock_guard lock(context.getScreenMutex());
    for (Screen* screen : context.getScreens()) {
        if (!screen) continue;
        // A screen with a group stands for all members of the group, so their cameras are updated
        // in place of its own.
        if (const std::vector<Screen*>* group = screen->getGroup()) {
            for (Screen* member : *group) {
                if (Camera* c = member->getCamera()) c->applyModelMatrix();
            }
        } else if (Camera* c = screen->getCamera()) {
            c->applyModelMatrix();
        }
    }
}

void Application::frameMultiWindow(std::uint64_t vsyncTime) {
    if (!mContext) return;
    Context& context = *mContext;
    WindowManager* manager = context.getWindowManager();
    // With no windows the frame ends before the clock is touched, so the next real frame's delta
    // includes this idle time.
    if (!manager || manager->windowCount() == 0) return;

    const std::int64_t frameStart = steadyNow();
    Context::FrameClock& clock = context.getFrameClock();
    RenderContext& rc = manager->getRenderContext();

    // BEGIN
    rc.setPhase(FramePhase::BEGIN);
    manager->setQuit(false);
    // The begin queue runs before it is known whether any window takes part, so it gets its own
    // elapsed time; clock.delta still holds the older value here.
    const float sinceLast =
            clock.lastStart == 0 ? 0.0f : float(double(frameStart - clock.lastStart) / 1e9);
    manager->getBeginQueue().run(mRunList, sinceLast);
    // Closing windows must be gone before the list is copied below, or the copy would hold
    // pointers to destroyed windows.
    manager->destroyClosingWindows();
    for (Window* window : manager->getWindows()) window->applyChanges();
    rc.setInFrame(true);
    const int savedId = manager->getCurrentWindowId();
    // This copy serves the whole frame. Positions in it are also passed to makeCurrentByIndex, so
    // the manager's list has to keep the same order until the frame ends.
    const std::vector<Window*> windows = manager->getWindows();
    // Called after each loop that switches windows, so that later steps do not run with the last
    // window of the loop still current.
    const auto restoreCurrent = [&] {
        rc.setWindowNode(nullptr);
        rc.setWindow(nullptr);
        manager->makeCurrent(savedId);
    };

    // PRE_INPUT
    rc.setPhase(FramePhase::PRE_INPUT);
    manager->clearSystemChanges();
    manager->PollAndDistributeEvent();
    for (Window* window : windows) {
        rc.setWindow(window);
        manager->makeCurrent(window->getId());
        if (WindowEventHandler* handler = window->getEventHandler()) handler->handle(*window);
    }
    restoreCurrent();

    // PRE_LAYOUT
    rc.setPhase(FramePhase::PRE_LAYOUT);
    for (Window* window : windows) window->layout();

    // WAIT_CHECK
    rc.setPhase(FramePhase::WAIT_CHECK);
    mTakingPart.clear();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        Window* window = windows[i];
        // Sorts the windows for this frame: those taking part are remembered by position, while
        // waiting ones get only the default view and skip the later steps.
        switch (window->CounterTick(0)) {
        // Taking part is not enough by itself: an inactive, hidden or closing window is left out
        // and not drawn at all in this frame.
        case WindowCounter::TAKE_PART:
            if (window->isActive() && !window->isCloseRequested() && !window->isHidden()) {
                mTakingPart.push_back(int(i));
            }
            break;
        case WindowCounter::RESET_AND_WAIT: window->getInputQueue()->reset(); [[fallthrough]];
        case WindowCounter::WAIT: {
            filament::Renderer* renderer = window->getRenderer();
            // Filament allows endFrame only after a beginFrame that returned true, so a refused
            // frame is skipped as a whole.
            if (renderer && window->getSwapChain() &&
                renderer->beginFrame(window->getSwapChain(), vsyncTime)) {
                renderer->render(context.getDefaultView());
                renderer->endFrame();
            }
            break;
        }
        default:
            std::printf("Application::frame: Window::CounterTick() returned unallowed value\n");
            break;
        }
    }
    // Nobody takes part: uploads are still reclaimed and the start time is stored, so the next
    // delta does not include this frame's wait. The total time is not advanced and the end queue
    // does not run.
    if (mTakingPart.empty()) {
        context.reclaimUploads();
        finishClock(clock, frameStart);
        rc.setInFrame(false);
        rc.setPhase(FramePhase::NONE);
        return;
    }

    const float delta = frameDelta(clock, frameStart);
    clock.delta = delta;
    clock.totalTime += delta;

    // LAYOUT
    rc.setPhase(FramePhase::LAYOUT);
    for (int i : mTakingPart) windows[std::size_t(i)]->resizeNodes();
    context.getLayoutQueue().run(mRunList, delta);

    // RESOURCE
    rc.setPhase(FramePhase::RESOURCE);
    if (ResourceRegistry* resources = context.getResourceRegistry()) resources->update();

    // SCENE_GRAPH
    rc.setPhase(FramePhase::SCENE_GRAPH);
    context.resetNodes();

    // INPUT
    rc.setPhase(FramePhase::INPUT);
    // Each window is made current before its input is dispatched with this frame's delta.
    for (int i : mTakingPart) {
        manager->makeCurrentByIndex(i);
        rc.setWindow(windows[std::size_t(i)]);
        windows[std::size_t(i)]->getInputQueue()->dispatch(delta);
    }
    restoreCurrent();

    // TWEEN
    rc.setPhase(FramePhase::TWEEN);
    if (TweenManager* tweens = context.getTweenManager()) tweens->update(delta);

    // EVENT: events may move nodes and cameras; the world transforms of this frame follow.
    rc.setPhase(FramePhase::EVENT);
    if (EventManager* events = context.getEventManager()) events->dispatch();
    followCamera();
    context.commitTransforms();

    // POST_INPUT
    rc.setPhase(FramePhase::POST_INPUT);
    context.getPostInputQueue().run(mRunList, delta);

    // PREPARE
    rc.setPhase(FramePhase::PREPARE);
    manager->notifyPrepareListeners();
    for (int i : mTakingPart) {
        Window* window = windows[std::size_t(i)];
        manager->makeCurrentByIndex(i);
        rc.setWindow(window);
        for (WindowNode* node : window->getSortedNodes(Window::ORDER_PREPARE)) {
            rc.setWindowNode(node);
            if (Screen* screen = node->getScreen()) screen->update();
        }
    }
    restoreCurrent();

    // PRE_RENDER
    rc.setPhase(FramePhase::PRE_RENDER);
    context.getPreRenderQueue().run(mRunList, delta);
    if (mFlush) context.flushAndWait();

    // RENDER
    rc.setPhase(FramePhase::RENDER);
    // A verdict of 1 or 2 ends the frame without drawing any window. The post-render queue, the
    // reclaiming of uploads and the clock are still handled, but the end queue is not run.
    if (Context::RenderHook& hook = context.getRenderHook()) {
        const std::uint8_t verdict = hook(context);
        if (verdict == 1 || verdict == 2) {
            context.getPostRenderQueue().run(mRunList, delta);
            context.reclaimUploads();
            finishClock(clock, frameStart);
            rc.setInFrame(false);
            rc.setPhase(FramePhase::NONE);
            return;
        }
    }
    // The context's render queue is shared by all windows but may run only once per frame, inside
    // the first successfully begun frame that draws nodes. If no window gets that far, it does not
    // run.
    bool renderQueueRan = false;
    for (int i : mTakingPart) {
        Window* window = windows[std::size_t(i)];
        if (window->isSkipped()) continue;
        manager->makeCurrentByIndex(i);
        rc.setWindow(window);
        std::vector<WindowNode*> nodes = window->getSortedNodes(Window::ORDER_DRAW);
        // Skipped nodes are removed before the emptiness test, so a window whose nodes are all
        // skipped counts as empty.
        std::erase_if(nodes, [](WindowNode* node) { return node->isSkipped(); });
        const std::uint8_t mode = window->CounterTick(1);
        // An empty window is passed over unless its counter asks for the default view, which needs
        // no nodes.
        if (nodes.empty() && mode != WindowCounter::DEFAULT_VIEW) continue;
        filament::Renderer* renderer = window->getRenderer();
        if (!renderer || !window->getSwapChain()) continue;
        if (!renderer->beginFrame(window->getSwapChain(), vsyncTime)) {
            // The renderer is behind: this frame is dropped and the next one draws.
            window->setRedrawPending(true);
            continue;
        }
        // Cleared only once the frame has really begun; a refused frame leaves the request
        // standing.
        window->setRedrawPending(false);
        window->redrawnAt(std::chrono::steady_clock::now());
        window->countFrameDrawn();
        if (mode == WindowCounter::DEFAULT_VIEW) {
            renderer->render(context.getDefaultView());
        } else {
            if (!renderQueueRan) {
                context.getRenderQueue().run(mRunList, delta);
                renderQueueRan = true;
            }
            window->getRunnableQueue().run(mRunList, delta);
            for (WindowNode* node : nodes) {
                rc.setWindowNode(node);
                if (Screen* screen = node->getScreen()) screen->render();
            }
        }
        renderer->endFrame();
    }
    restoreCurrent();

    // POST_RENDER
    rc.setPhase(FramePhase::POST_RENDER);
    context.getPostRenderQueue().run(mRunList, delta);

    // END
    rc.setPhase(FramePhase::END);
    // The frame counts as over before the end queue runs, although the phase is still END.
    rc.setInFrame(false);
    manager->getEndQueue().run(mRunList, delta);
    context.reclaimUploads();
    finishClock(clock, frameStart);
    rc.setPhase(FramePhase::NONE);
}

void Application::frameSingleWindow(std::uint64_t vsyncTime) {
    if (!mContext || !mContext->getSwapChain()) return;
    Context& context = *mContext;
    Context::FrameClock& clock = context.getFrameClock();
    const std::int64_t frameStart = steadyNow();

    // Layout comes before the resize countdown, so nodes follow the new size even in frames that
    // return early.
    if (Layout* layout = context.getLayout()) {
        layout->clearChanged();
        if (LayoutNode* root = layout->peekRoot()) {
            root->layout({0.0f, 0.0f, float(mDrawableWidth), float(mDrawableHeight)});
        }
    }
    filament::Renderer* renderer = context.getRenderer();
    // Example for a countdown of 8: the first frame resets input, frames one to six draw the
    // default view, the seventh draws nothing, and the eighth goes on as a full frame. From 16,
    // input is reset only in the ninth frame.
    if (mResizeCountdown > 0) {
        const std::int32_t was = mResizeCountdown--;
        if (was == 8 && context.getInputQueue()) context.getInputQueue()->reset();
        if (was != 1) {
            if (mResizeCountdown > 1 && renderer &&
                renderer->beginFrame(context.getSwapChain(), vsyncTime)) {
                renderDefaultView();
                renderer->endFrame();
            }
            // Keeps the start time fresh during the countdown, so the first full frame sees one
            // frame's delta rather than the length of the whole wait.
            clock.lastStart = frameStart;
            return;
        }
        // The next two frames that Filament accepts show the default view instead of the screens.
        mRedrawCount = 2;
    }

    const float delta = frameDelta(clock, frameStart);
    clock.delta = delta;
    clock.totalTime += delta;
    context.getLayoutQueue().run(mRunList, delta);
    {
        std::lock_guard lock(context.getScreenMutex());
        // The list is copied under the lock so that the updates and renders below can run without
        // holding it.
        mScreens = context.getScreens();
    }

    if (ResourceRegistry* resources = context.getResourceRegistry()) resources->update();
    context.resetNodes();
    if (InputManager* input = context.getInputQueue()) input->dispatch(delta);
    if (TweenManager* tweens = context.getTweenManager()) tweens->update(delta);
    if (EventManager* events = context.getEventManager()) events->dispatch();
    context.commitTransforms();
    context.getPostInputQueue().run(mRunList, delta);
    for (Screen* screen : mScreens) {
        if (screen) screen->update();
    }

    context.getPreRenderQueue().run(mRunList, delta);
    if (mFlush) context.flushAndWait();
    bool skip = false;
    if (Context::RenderHook& hook = context.getRenderHook()) {
        const std::uint8_t verdict = hook(context);
        // Here the verdict suppresses only the drawing; the post-render queue and the clock follow
        // the normal path.
        skip = verdict == 1 || verdict == 2;
    }
    if (!skip && renderer && renderer->beginFrame(context.getSwapChain(), vsyncTime)) {
        // Counted down only after a successful beginFrame, so refused frames do not use up a
        // redraw. The render queue does not run in these frames.
        if (mRedrawCount > 0) {
            --mRedrawCount;
            renderDefaultView();
        } else {
            context.getRenderQueue().run(mRunList, delta);
            for (Screen* screen : mScreens) {
                if (screen) screen->render();
            }
        }
        renderer->endFrame();
    }
    context.getPostRenderQueue().run(mRunList, delta);
    context.reclaimUploads();
    finishClock(clock, frameStart);
}

void Application::setDrawableSize(std::int32_t width, std::int32_t height, std::uint8_t countdown) {
    // Repeating the current size must not restart the countdown.
    if (width == mDrawableWidth && height == mDrawableHeight) return;
    // Each unit of the argument stands for 8 frames: 1 gives 8 and 2 gives 16, while 0 lets the
    // next frame draw normally at once.
    mResizeCountdown = std::int32_t(countdown) * 8;
    mDrawableWidth = width;
    mDrawableHeight = height;
    mRedrawCount = 0;
}

void Application::setClearOptions(const float colour[4], bool clear, bool discard) {
    // Without a context or renderer the options are dropped, not stored for later, so the call has
    // to come after both exist.
    if (!mContext || !mContext->getRenderer()) return;
    mContext->setClearOptions(*mContext->getRenderer(),
                              {{colour[0], colour[1], colour[2], colour[3]}, clear, discard});
}

void Application::setDisplayInfo(float refreshRate, std::uint64_t presentationDeadline,
                                 std::uint64_t vsyncOffset) {
    // Ignored in the same way while there is no renderer. The deadline and the offset are in
    // nanoseconds.
    if (!mContext || !mContext->getRenderer()) return;
    filament::Renderer::DisplayInfo info;
    info.refreshRate = refreshRate;
    info.presentationDeadlineNanos = presentationDeadline;
    info.vsyncOffsetNanos = vsyncOffset;
    mContext->getRenderer()->setDisplayInfo(info);
}

} // namespace Tarn
