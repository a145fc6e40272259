// Window nodes and the application frame without a window (Filament's no-op backend).

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tarn;

namespace {

struct NoWindow : ::testing::Test {
    Context context{nullptr, Context::BACKEND_NOOP};
    WindowManager& manager = *context.getWindowManager();
};

} // namespace

TEST_F(NoWindow, NodeWithoutWindowHoldsTheGroupRootAndItsHooks) {
    auto* root = new Screen(context, nullptr);
    Screen* member = root->createShared();
    const int id = manager.createWindowNode((Window*)nullptr, member);
    WindowNode* node = manager.findWindowNode(id);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isDetached());
    EXPECT_EQ(node->getScreen(), root); // a shared screen's node holds its group root
    EXPECT_EQ(root->getWindowNode(), node);
    EXPECT_EQ(node->getLayoutNode()->getOwner(), node);
    EXPECT_EQ(node->getLayoutNode()->getLayout(), nullptr);

    node->setScreenOrder(0xFFFFFFFFu);
    EXPECT_EQ(root->getOrder(), 0xFFFFFFFFu);
    node->setOrder(-3);
    node->setPrepareOrder(9);
    EXPECT_EQ(node->getOrder(), -3);
    EXPECT_EQ(node->getPrepareOrder(), 9);

    std::vector<int> calls;
    node->registerResize([&calls](WindowNode&) { calls.push_back(1); });
    node->registerClose([&calls](WindowNode&) { calls.push_back(2); });
    node->resize();
    node->notifyClose();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    node->registerClose(nullptr); // an empty close hook leaves none
    node->notifyClose();
    EXPECT_EQ(calls.size(), 2u);

    // The default resize hook gives the screen the layout node's outer rectangle.
    node->registerResize(nullptr);
    node->getLayoutNode()->layout({10, 20, 300, 200});
    node->resize();
    EXPECT_EQ(root->getViewport(), (filament::math::float4{10, 20, 300, 200}));

    // Without a skip hook nothing is skipped; the default one skips while the stamp stays.
    EXPECT_FALSE(node->isSkipped());
    node->registerSkip(nullptr);
    root->update();
    const bool first = node->isSkipped();
    EXPECT_EQ(first, root->getChangeStamp() == 0);
    root->update();
    EXPECT_TRUE(node->isSkipped());

    // Letting go of the screen: the node no longer holds it.
    node->setScreen(nullptr);
    EXPECT_EQ(root->getWindowNode(), nullptr);
    EXPECT_EQ(node->getScreen(), nullptr);
    EXPECT_TRUE(manager.destroyWindowNode(id));
    EXPECT_TRUE(context.isAlive(root)); // not the node's any more
}

TEST_F(NoWindow, FrameWithoutWindowsChangesNothing) {
    Application& application = Application::Get();
    application.setContext(nullptr);
    application.frame(0); // no context: nothing to do
    application.setContext(&context);
    application.frame(0);
    EXPECT_EQ(context.getFrameClock().frameCount, 0u);
    EXPECT_EQ(manager.getRenderContext().getPhase(), FramePhase::NONE);
    application.setContext(nullptr);
}

TEST(Application, DrawableSizeArmsTheCountdown) {
    Application& application = Application::Get();
    application.setDrawableSize(640, 480, 1);
    EXPECT_EQ(application.getResizeCountdown(), 8);
    application.setDrawableSize(640, 480, 0); // the same size: nothing changes
    EXPECT_EQ(application.getResizeCountdown(), 8);
    application.setDrawableSize(800, 600, 0);
    EXPECT_EQ(application.getResizeCountdown(), 0);
    EXPECT_EQ(application.getDrawableWidth(), 800);
    EXPECT_EQ(application.getDrawableHeight(), 600);
}

TEST_F(NoWindow, SingleWindowFrameOnTheContextsOwnSwapChain) {
    Application& application = Application::Get();
    application.setContext(&context);
    application.frameSingleWindow(0); // no swap chain of its own: nothing
    EXPECT_EQ(context.getFrameClock().frameCount, 0u);

    int dummy = 0;
    ASSERT_NE(context.createSwapChain(&dummy), nullptr); // the no-op backend draws nowhere
    auto* screen = new Screen(context, nullptr);
    application.setDrawableSize(320, 200, 0);
    application.frameSingleWindow(0);
    EXPECT_EQ(context.getFrameClock().frameCount, 1u);
    EXPECT_EQ(context.getFrameClock().delta, 0.0f);

    // A drawable-size change with a countdown: seven wait frames that are not counted.
    application.setDrawableSize(640, 400, 1);
    for (int i = 0; i < 7; ++i) application.frameSingleWindow(0);
    EXPECT_EQ(context.getFrameClock().frameCount, 1u);
    application.frameSingleWindow(0);
    EXPECT_EQ(context.getFrameClock().frameCount, 2u);
    EXPECT_EQ(application.getResizeCountdown(), 0);
    EXPECT_TRUE(context.isAlive(screen));
    context.destroySwapChain();
    application.setDrawableSize(0, 0, 0);
    application.setContext(nullptr);
}

TEST_F(NoWindow, ScreenResizeRoundsAndKeepsOrChangesTheProjection) {
    auto* screen = new Screen(context, nullptr);
    screen->resize(0.4f, 0.6f, 99.5f, 100.49f, Screen::Projection{});
    EXPECT_EQ(screen->getViewport(), (filament::math::float4{0, 1, 100, 100}));
    const filament::math::mat4 before = screen->getCamera()->getProjectionMatrix();

    // Rounds to the same viewport: nothing changes, whatever projection is asked for.
    Screen::Projection perspective;
    perspective.kind = 0;
    perspective.fov = 60.0;
    screen->resize(0.3f, 0.7f, 99.6f, 100.2f, perspective);
    EXPECT_EQ(screen->getCamera()->getProjectionMatrix(), before);

    // A new size with a projection request: the aspect follows the rectangle.
    screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 100.0);
    screen->resize(0.0f, 0.0f, 200.0f, 100.0f, perspective);
    const filament::math::mat4 p = screen->getCamera()->getProjectionMatrix();
    EXPECT_NEAR(p[1][1] / p[0][0], 2.0, 1e-9);                       // aspect 2
    EXPECT_NEAR(p[1][1], 1.0 / std::tan(60.0 * M_PI / 360.0), 1e-6); // vertical fov
    EXPECT_EQ(screen->getViewport(), (filament::math::float4{0, 0, 200, 100}));
}

TEST_F(NoWindow, ScreenFocusFollowsPressesAndSurvivesDrags) {
    auto* a = new Screen(context, nullptr);
    auto* b = new Screen(context, nullptr);
    a->setViewport(0, 0, 100, 100);
    b->setViewport(100, 0, 100, 100);
    EXPECT_TRUE(a->containsPoint(100.0f, 100.0f)); // edges are inside
    EXPECT_FALSE(a->containsPoint(100.5f, 50.0f));

    const auto feed = [](Screen& screen, float x, float y, bool press) {
        InputSnapshot snapshot;
        snapshot.pointerX = x;
        snapshot.pointerY = y;
        snapshot.frameEvents = press ? InputSnapshot::FIRST_POINTER_DOWN : 0;
        EXPECT_TRUE(screen.handleInput(snapshot, 0.0f, 0));
        return screen.getInputFlags();
    };
    EXPECT_EQ(feed(*a, 50, 50, true), InputHandler::INPUT_FOCUSED | InputHandler::INPUT_HOVERED |
                                              InputHandler::INPUT_INSIDE);
    EXPECT_EQ(feed(*a, 150, 50, false), InputHandler::INPUT_FOCUSED); // dragged out: kept
    EXPECT_EQ(feed(*a, 150, 50, true), 0u);                           // a press elsewhere
    EXPECT_EQ(feed(*b, 150, 50, true) & InputHandler::INPUT_FOCUSED, InputHandler::INPUT_FOCUSED);
    EXPECT_EQ(feed(*a, 50, 50, false), InputHandler::INPUT_HOVERED | InputHandler::INPUT_INSIDE);

    a->setActive(false);
    EXPECT_FALSE(a->containsPoint(50.0f, 50.0f));
    EXPECT_EQ(feed(*a, 50, 50, true), 0u);
}
