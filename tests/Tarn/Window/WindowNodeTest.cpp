// Window nodes and the application frame without a window (Filament's no-op backend).

#include "Tarn/Window/Application.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/Model.h"
#include "Tarn/Resource/Resource.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/WindowNode.h"
#include "Tarn/Window/WindowManager.h"

#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>
#include <utils/Path.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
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

TEST_F(NoWindow, FramesHandFilamentTheMovedHostsAndLeaveTheRestAsItWas) {
    // Hosts far from the origin, each with a Filament child (as a model hangs its entities on
    // its node), through the engine frame. A still frame leaves every Filament transform as it
    // was; after one host moved (handed to Filament at once) or most of them (in one Filament
    // transaction), the frame places exactly the moved ones, their children following; and no
    // frame leaves a transaction open: a transform set after it carries its children at once.
    using filament::math::double3;
    using filament::math::float3;
    using filament::math::mat4;
    using filament::math::mat4f;
    Application& application = Application::Get();
    application.setContext(&context);
    int dummy = 0;
    ASSERT_NE(context.createSwapChain(&dummy), nullptr);
    application.setDrawableSize(320, 200, 0);
    filament::TransformManager& tm = *context.getTransformManager();
    const double3 site{512345.5, 12.0, 5412345.25};
    context.setWorldOrigin(site + double3{40.0, 0.0, -30.0});
    std::vector<Node*> hosts;
    std::vector<utils::Entity> children;
    for (int i = 0; i < 64; ++i) {
        Node* host = new Node(context);
        host->setTransform(mat4::translation(site + double3{3.0 * i, 0.0, -2.0 * i}));
        host->attachTransform();
        const utils::Entity child = utils::EntityManager::get().create();
        tm.create(child, tm.getInstance(host->getEntity()), mat4f::translation(float3{0, 1, 0}));
        hosts.push_back(host);
        children.push_back(child);
    }
    const auto world = [&](utils::Entity e) { return tm.getWorldTransform(tm.getInstance(e)); };
    const auto snapshot = [&] {
        std::vector<mat4f> all;
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            all.push_back(world(hosts[i]->getEntity()));
            all.push_back(world(children[i]));
        }
        return all;
    };
    const auto expectPlaced = [&](const char* step) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const double3 at = hosts[i]->getWorldTransform()[3].xyz - context.getWorldOrigin();
            const double3 placed = double3(world(hosts[i]->getEntity())[3].xyz);
            const double3 child = double3(world(children[i])[3].xyz);
            EXPECT_LT(length(placed - at), 1e-3) << step << ", host " << i;
            EXPECT_LT(length(child - (at + double3{0, 1, 0})), 1e-3) << step << ", child " << i;
        }
    };
    application.frameSingleWindow(0);
    expectPlaced("first frame");

    std::vector<mat4f> before = snapshot();
    application.frameSingleWindow(0);
    EXPECT_EQ(snapshot(), before) << "still frame";

    struct Case {
        const char* name;
        std::size_t moved;
    };
    for (const Case& c : {Case{"one host", 1}, Case{"most hosts", 48}}) {
        for (std::size_t i = 0; i < c.moved; ++i) {
            hosts[i]->setTransform(hosts[i]->getTransform() *
                                   mat4::translation(double3{0.5, 0.25, 0}));
        }
        before = snapshot();
        application.frameSingleWindow(0);
        expectPlaced(c.name);
        const std::vector<mat4f> after = snapshot();
        for (std::size_t i = c.moved; i < hosts.size(); ++i) {
            EXPECT_EQ(after[2 * i], before[2 * i]) << c.name << ", unmoved host " << i;
            EXPECT_EQ(after[2 * i + 1], before[2 * i + 1]) << c.name << ", unmoved child " << i;
        }
        EXPECT_NE(after[0], before[0]) << c.name;

        // Nothing waits for a commit: Filament carries the child along at once.
        const auto hostInstance = tm.getInstance(hosts.back()->getEntity());
        const mat4f kept = tm.getTransform(hostInstance);
        tm.setTransform(hostInstance, kept * mat4f::translation(float3{0, 0, 4}));
        EXPECT_LT(length(double3(world(children.back())[3].xyz) -
                         double3(world(hosts.back()->getEntity())[3].xyz + float3{0, 1, 0})),
                  1e-3)
                << c.name;
        tm.setTransform(hostInstance, kept);
    }

    for (const utils::Entity child : children) {
        tm.destroy(child);
        utils::EntityManager::get().destroy(child);
    }
    for (Node* host : hosts) host->destroy();
    context.destroySwapChain();
    application.setDrawableSize(0, 0, 0);
    application.setContext(nullptr);
}

TEST_F(NoWindow, AnAnimatedModelMovesInEveryFrame) {
    // A glTF model far from the origin plays its "spin" animation in a loop through the engine
    // frame: its parts' Filament world transforms change from frame to frame and are always
    // their parent's times the pose of that frame, below the model's node where the node's
    // world transform puts it.
    using filament::math::double3;
    using filament::math::mat4;
    using filament::math::mat4f;
    Application& application = Application::Get();
    application.setContext(&context);
    int dummy = 0;
    ASSERT_NE(context.createSwapChain(&dummy), nullptr);
    application.setDrawableSize(320, 200, 0);
    auto* screen = new Screen(context, nullptr);
    screen->setViewport(0, 0, 320, 200);
    LoaderGLTF loader(context);
    Resource* resource = loader.load(
            utils::Path(std::string(TESSARY_TEST_DATA_DIR) + "/resources/animated.gltf"), nullptr);
    ASSERT_NE(resource, nullptr);
    Model* model = Model::create(context, resource);
    ASSERT_NE(model, nullptr);
    model->refresh();
    model->setParent(screen->getScene()->getRoot());
    const double3 site{512345.5, 12.0, 5412345.25};
    context.setWorldOrigin(site);
    model->setTransform(mat4::translation(site + double3{5.0, 0.0, -3.0}));
    model->play("spin", Model::PLAY_LOOP);

    // Every entity of the model with a transform: its world transform and its pose.
    filament::TransformManager& tm = *context.getTransformManager();
    std::vector<utils::Entity> parts;
    for (std::size_t i = 0; i < resource->getEntityCount(); ++i) {
        if (tm.getInstance(resource->getEntities()[i])) parts.push_back(resource->getEntities()[i]);
    }
    ASSERT_FALSE(parts.empty());
    std::vector<std::vector<mat4f>> poses;
    for (int frame = 0; frame < 5; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        application.frameSingleWindow(0);
        std::vector<mat4f> pose;
        for (const utils::Entity part : parts) {
            const auto instance = tm.getInstance(part);
            const auto parent = tm.getInstance(tm.getParent(instance));
            const mat4f world = tm.getWorldTransform(instance);
            const mat4f expected = parent ? tm.getWorldTransform(parent) * tm.getTransform(instance)
                                          : tm.getTransform(instance);
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) {
                    EXPECT_NEAR(world[c][r], expected[c][r], 1e-4) << "frame " << frame;
                }
            }
            pose.push_back(world);
        }
        const auto placed = tm.getWorldTransform(tm.getInstance(model->getEntity()))[3].xyz;
        EXPECT_LT(length(double3(placed) - double3{5.0, 0.0, -3.0}), 1e-3) << "frame " << frame;
        poses.push_back(pose);
    }
    // Each step shows the time played before it: the first two frames show the first pose.
    for (std::size_t i = 2; i < poses.size(); ++i) {
        EXPECT_NE(poses[i], poses[i - 1]) << "frame " << i;
    }

    model->destroy();
    screen->destroy();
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
