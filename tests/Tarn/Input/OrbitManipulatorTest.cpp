// Orbit manipulators: axes, parameters, the lazy pose, the matrix round trip and, on a screen,
// wheel, drags, taps and the gesture lock.
#include "Tarn/Scene/Context.h"
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventHandler.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/GestureLock.h"
#include "Tarn/Input/GestureReceiver.h"
#include "Tarn/Input/GestureRecognizer.h"
#include "Tarn/Input/InputReceiver.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/Parcel.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Input/TapRecognizer.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using namespace filament::math;
constexpr double kPi = std::numbers::pi;

void expectNear(const double3& a, const double3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class OrbitTest : public ::testing::Test {
protected:
    Context context{nullptr, Context::BACKEND_NOOP};
    Camera plain{context};
};

TEST_F(OrbitTest, AxesOfTheThreeVariants) {
    struct Case {
        CameraManipulator* manipulator;
        double3 eye, right, up;
    };
    filament::Camera* component = plain.getFilamentCamera();
    std::vector<Case> cases = {
            {new OrbitManipulatorY(component), {0, 0, 8}, {1, 0, 0}, {0, 1, 0}},
            {new OrbitManipulatorZ(component), {0, -8, 0}, {1, 0, 0}, {0, 0, 1}},
            {new OrbitManipulatorX(component), {0, -8, 0}, {0, 0, -1}, {1, 0, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const mat4 m = cases[i].manipulator->getModelMatrix();
        expectNear(m[3].xyz, cases[i].eye, 1e-12);
        expectNear(m[0].xyz, cases[i].right, 1e-12);
        expectNear(m[1].xyz, cases[i].up, 1e-12);
        delete cases[i].manipulator;
    }
    // The component outlives the manipulators built over it.
    EXPECT_NE(plain.getFilamentCamera()->getEntity(), utils::Entity());
}

TEST_F(OrbitTest, ParametersRangesAndOrder) {
    OrbitManipulatorY orbit(plain.getFilamentCamera());
    double value = 0.0;
    EXPECT_TRUE(orbit.setParameter("pitchInDegrees", 45.0));
    EXPECT_DOUBLE_EQ(orbit.getPitch(), kPi / 4);
    EXPECT_TRUE(orbit.setParameter("pitch", 7.0));
    EXPECT_NEAR(orbit.getPitch(), 7.0 - 2 * kPi, 1e-12);
    EXPECT_TRUE(orbit.setParameter("pitchRange", double2(-1.0, 4.0)));
    EXPECT_EQ(orbit.getPitchRange(), double2(0.0, kPi));
    EXPECT_TRUE(orbit.setParameter("yawRange", double2(1.0, 0.0)));
    EXPECT_EQ(orbit.getYawRange(), double2(-2 * kPi, 2 * kPi));
    EXPECT_TRUE(orbit.setParameter("distanceRange", double2(5.0, 2.0)));
    EXPECT_EQ(orbit.getDistanceRange(), double2(1.0, 1000.0));
    EXPECT_TRUE(orbit.setParameter("distance", 0.5));
    EXPECT_DOUBLE_EQ(orbit.getDistance(), 1.0);
    EXPECT_TRUE(orbit.setParameter("deltaYawInDegrees", 90.0));
    EXPECT_TRUE(orbit.getParameter("yaw", value));
    EXPECT_DOUBLE_EQ(value, kPi / 2);
    EXPECT_TRUE(orbit.setParameter("useDoubleTapToCenter", true));
    EXPECT_TRUE(orbit.getUseDoubleTapToCenter());
    EXPECT_TRUE(orbit.setParameter("center", double3(1, 2, 3)));
    double3 center;
    EXPECT_TRUE(orbit.getParameter("center", center));
    EXPECT_EQ(center, double3(1, 2, 3));
    // The clamp of one displacement applies to deltaCenter.
    EXPECT_TRUE(orbit.setParameter("deltaCenterRangeMax", double3(0.5)));
    EXPECT_TRUE(orbit.setParameter("deltaCenter", double3(2, 0.25, -1)));
    EXPECT_EQ(orbit.getCenter(), double3(1.5, 2.25, 2));

    // Unknown names and the getters the orbit lacks answer false and change nothing.
    const std::uint32_t stamp = orbit.getContentHash(0);
    EXPECT_FALSE(orbit.setParameter("Pitch", 1.0));
    EXPECT_FALSE(orbit.setParameter("pitch", double2(1, 2)));
    bool flag = false;
    EXPECT_FALSE(orbit.getParameter("useDoubleTapToCenter", flag));
    EXPECT_EQ(orbit.getContentHash(0), stamp);
    // The same value again sets no flag and keeps the stamp.
    orbit.update();
    EXPECT_FALSE(orbit.isDirty());
    EXPECT_TRUE(orbit.setParameter("distance", 1.0));
    EXPECT_FALSE(orbit.isDirty());
    EXPECT_EQ(orbit.getContentHash(7), orbit.getContentHash(7));
    EXPECT_NE(orbit.getContentHash(7), orbit.getContentHash(8));

    // Ascending key order: "distance" is clamped before "distanceRange" widens the range.
    OrbitManipulatorY ordered(plain.getFilamentCamera());
    ordered.setParameter("distance", 2000.0);
    ordered.setParameter("distanceRange", double2(1.0, 5000.0));
    EXPECT_DOUBLE_EQ(ordered.getDistance(), 1000.0);
}

TEST_F(OrbitTest, BaseManipulatorAnswersFalse) {
    CameraManipulator base(plain.getFilamentCamera());
    double d = 0;
    EXPECT_FALSE(base.setParameter("pitch", 1.0));
    EXPECT_FALSE(base.getParameter("pitch", d));
    EXPECT_FALSE(base.isDirty());
    EXPECT_EQ(base.getContentHash(1234u), 1234u);
}

TEST_F(OrbitTest, OrthographicDistanceScalesTheProjection) {
    OrbitManipulatorY orbit(plain.getFilamentCamera());
    orbit.setProjection(1, -1, 1, -1, 1, 1, 100);
    orbit.setParameter("distance", 4.0);
    orbit.getModelMatrix();
    EXPECT_DOUBLE_EQ(orbit.getScaling().x, 0.25);
    orbit.setParameter("distance", 1.0);
    orbit.setParameter("distanceRange", double2(0.1, 100.0));
    orbit.setParameter("distance", 0.5);
    orbit.getModelMatrix();
    EXPECT_DOUBLE_EQ(orbit.getScaling().x, 1.0);
}

TEST_F(OrbitTest, MatrixRoundTripKeepsTheEyeAndDropsRoll) {
    // A look-at pose with some roll, looking down at the ground.
    const double3 eye{3, 5, 4};
    const double3 target{1, 0, -1};
    const double3 back = normalize(eye - target);
    const double3 rolledUp = normalize(double3(0.2, 1, 0));
    const double3 x = normalize(cross(rolledUp, back));
    const double3 y = cross(back, x);
    const mat4 lookAt(double4(x, 0), double4(y, 0), double4(back, 0), double4(eye, 1));
    for (double elevation : {0.0, 2.0, -1.5}) {
        SCOPED_TRACE(elevation);
        OrbitManipulatorY orbit(plain.getFilamentCamera());
        orbit.setParameter("elevation", elevation);
        orbit.setModelMatrix(lookAt);
        const mat4 m = orbit.getModelMatrix();
        expectNear(m[3].xyz, eye, 1e-9);
        expectNear(m[2].xyz, back, 1e-9);
        EXPECT_NEAR(dot(m[0].xyz, double3(0, 1, 0)), 0.0, 1e-12); // no roll
        // The orbit point is where the line of sight meets the plane at height elevation.
        EXPECT_NEAR(orbit.getCenter().y, 0.0, 1e-9);
        const double3 orbitPoint = orbit.getCenter() + double3(0, elevation, 0);
        EXPECT_NEAR(length(cross(orbitPoint - eye, back)), 0.0, 1e-9);
        // A second read changes nothing.
        expectNear(orbit.getModelMatrix()[3].xyz, eye, 1e-9);
    }
    // A camera looking away from the ground is turned to face it, keeping its eye.
    OrbitManipulatorY orbit(plain.getFilamentCamera());
    const mat4 upward(double4(-x, 0), double4(y, 0), double4(-back, 0), double4(eye, 1));
    orbit.setModelMatrix(upward);
    expectNear(orbit.getModelMatrix()[3].xyz, eye, 1e-9);
    expectNear(orbit.getModelMatrix()[2].xyz, back, 1e-9);
}

// A screen with an orbit manipulator, drag and tap recognizers on the no-op backend.
class OrbitScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = new Screen(context, nullptr);
        screen->setViewport(0, 0, 800, 600);
        orbit = new OrbitManipulatorY(context, screen->getFilamentCamera());
        screen->setManipulator(orbit);
        orbit->setProjection(0, -0.5, 0.5, -0.375, 0.375, 1.0, 1000.0);
        orbit->setParameter("pitch", 0.5);
        orbit->setParameter("distance", 20.0);
        screen->getGestureHandler().addRecognizer(new DragRecognizer());
        screen->getGestureHandler().addRecognizer(new TapRecognizer());
    }
    void TearDown() override { context.destroy(screen); }

    bool step(float x, float y, std::uint8_t phase,
              std::uint16_t buttons = InputSnapshot::BUTTON_LEFT, float wheel = 0.0f) {
        InputSnapshot s;
        s.pointerX = x;
        s.pointerY = y;
        if (phase) s.pointers[0] = {x, y, 0, phase};
        s.buttons = phase && phase != InputSnapshot::POINTER_UP ? buttons : 0;
        if (phase == InputSnapshot::POINTER_DOWN) s.frameEvents = InputSnapshot::FIRST_POINTER_DOWN;
        s.wheelY = wheel;
        return screen->handleInput(s, 0.04f, 0);
    }
    double3 groundUnder(float x, float y) {
        return *orbit->intersectInteractionPlane(*screen, x, y) + orbit->getModelMatrix()[3].xyz;
    }

    Context context{nullptr, Context::BACKEND_NOOP};
    Screen* screen = nullptr;
    OrbitManipulatorY* orbit = nullptr;
};

TEST_F(OrbitScreenTest, WheelZoomsWhileHovered) {
    struct Case {
        float wheel;
        std::uint16_t buttons;
        double factor;
    };
    for (const Case& c : {Case{1, 0, 1.015}, Case{1, InputSnapshot::MOD_SHIFT, 1.15},
                          Case{100, 0, 2.0}, Case{-100, 0, 0.5}}) {
        orbit->setParameter("distance", 20.0);
        InputSnapshot s;
        s.pointerX = 100;
        s.pointerY = 100;
        s.wheelY = c.wheel;
        s.buttons = c.buttons;
        EXPECT_TRUE(screen->handleInput(s, 0.016f, 0));
        EXPECT_NEAR(orbit->getDistance(), 20.0 / c.factor, 1e-9) << c.wheel << " " << c.buttons;
    }
    // Outside the viewport the screen is not hovered and the wheel does nothing.
    orbit->setParameter("distance", 20.0);
    step(900, 100, 0, 0, 1.0f);
    EXPECT_DOUBLE_EQ(orbit->getDistance(), 20.0);
}

TEST_F(OrbitScreenTest, DragsPanAndRotate) {
    const double3 grabbed = groundUnder(400, 300);
    EXPECT_NEAR(grabbed.y, 0.0, 1e-9);
    step(400, 300, InputSnapshot::POINTER_DOWN);
    step(470, 260, InputSnapshot::POINTER_MOVED);
    // The ground point under the pointer follows it.
    expectNear(groundUnder(470, 260), grabbed, 1e-6);
    step(470, 260, InputSnapshot::POINTER_UP);

    const double yaw = orbit->getYaw();
    const double pitch = orbit->getPitch();
    step(400, 300, InputSnapshot::POINTER_DOWN, InputSnapshot::BUTTON_MIDDLE);
    step(320, 330, InputSnapshot::POINTER_MOVED, InputSnapshot::BUTTON_MIDDLE);
    EXPECT_NEAR(orbit->getYaw(), yaw + 80.0 / 800.0 * 2 * kPi, 1e-6);
    EXPECT_NEAR(orbit->getPitch(), pitch + 30.0 / 600.0 * 2 * kPi, 1e-6);
}

// A unit box that takes the drags begun on it and counts the pick events it gets.
class GrabbedNode : public Node {
public:
    explicit GrabbedNode(Context& context) : Node(context) {
        addFlags(FLAG_PICKABLE | FLAG_TAKES_DRAG);
    }
    Box getLocalBounds() const override { return {double3(0.0), double3(1.0)}; }
    bool hitTest(PickContext*, const mat4*, float* distance) override {
        *distance = 1.0f;
        return true;
    }
    bool onPickEvent(std::uint32_t code, void*) override {
        if (code & PickHandler::EVENT_DRAG_MOVED) ++moves;
        return true;
    }
    int moves = 0;
};

// Picking is served before the camera: a drag that begins on a node taking drags goes to the
// node alone, with any button mask (Ctrl, which turns the camera, too); one that begins beside
// it still pans.
TEST_F(OrbitScreenTest, PickingTakesItsDragsBeforeTheCamera) {
    PickHandler& picks = screen->getPickHandler();
    picks.flags |= PickHandler::FLAG_ENABLED;
    picks.gestureTypes.insert(Gesture::DRAG);
    auto* node = new GrabbedNode(context);
    node->setParent(screen->getScene()->getRoot());
    context.commitTransforms();
    const std::uint16_t ctrlLeft = InputSnapshot::BUTTON_LEFT | InputSnapshot::MOD_CONTROL;
    for (std::uint16_t buttons : {InputSnapshot::BUTTON_LEFT, ctrlLeft}) {
        SCOPED_TRACE(buttons);
        const mat4 before = orbit->getModelMatrix();
        const int moves = node->moves;
        step(400, 300, InputSnapshot::POINTER_DOWN, buttons);
        for (int i = 1; i <= 5; ++i)
            step(400 + 14 * i, 300 - 8 * i, InputSnapshot::POINTER_MOVED, buttons);
        step(470, 260, InputSnapshot::POINTER_UP, buttons);
        EXPECT_EQ(node->moves, moves + 5);
        const mat4 after = orbit->getModelMatrix();
        for (int c = 0; c < 4; ++c) expectNear(after[c].xyz, before[c].xyz);
    }
    const double3 grabbed = groundUnder(40, 40);
    step(40, 40, InputSnapshot::POINTER_DOWN);
    step(110, 80, InputSnapshot::POINTER_MOVED);
    expectNear(groundUnder(110, 80), grabbed, 1e-6);
    step(110, 80, InputSnapshot::POINTER_UP);
}

// A node on the ground under the middle of the view that records, for every hover pick it is asked, whether picking saw the
// camera being dragged; with `takesDrags` it also takes the drags begun on it.
class HoverWitness : public Node {
public:
    HoverWitness(Context& context, Screen& screen, bool takesDrags)
        : Node(context), mScreen(&screen) {
        addFlags(FLAG_PICKABLE | (takesDrags ? FLAG_TAKES_DRAG : 0));
    }
    Box getLocalBounds() const override { return {double3(0.0), double3(5, 0.5, 5)}; }
    bool hitTest(PickContext* context, const mat4*, float* distance) override {
        if (context->eventCode & PickHandler::CODE_HOVER)
            seen.push_back(mScreen->isCameraDragged());
        *distance = 1.0f;
        return true;
    }
    bool onPickEvent(std::uint32_t, void*) override { return true; }
    std::vector<bool> seen;

private:
    Screen* mScreen;
};

// Hover picking sees the camera dragged from the step after the press until the step of the
// release (which picks again), only for drags the camera takes: not for one that picking takes,
// nor for one whose buttons neither pan nor turn the view.
TEST_F(OrbitScreenTest, PickingSeesTheCameraDraggedUntilTheDragEnds) {
    PickHandler& picks = screen->getPickHandler();
    picks.flags |= PickHandler::FLAG_ENABLED | PickHandler::FLAG_HOVER;
    picks.gestureTypes.insert(Gesture::DRAG);
    struct Case {
        const char* what;
        std::uint16_t buttons;
        bool takenByPicking;
        bool cameraStill;
        bool dragged;
    } cases[] = {{"pan", InputSnapshot::BUTTON_LEFT, false, false, true},
                 {"turn", InputSnapshot::BUTTON_MIDDLE, false, false, true},
                 {"object", InputSnapshot::BUTTON_LEFT, true, false, false},
                 {"fixed view", InputSnapshot::BUTTON_LEFT, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* witness = new HoverWitness(context, *screen, c.takenByPicking);
        witness->setParent(screen->getScene()->getRoot());
        context.commitTransforms();
        if (c.cameraStill) {
            orbit->rotatePredicate = [](const OrbitManipulatorY&, std::uint16_t) { return false; };
            orbit->panPredicate = [](const OrbitManipulatorY&, std::uint16_t) { return false; };
        }
        step(400, 300, 0, 0);
        step(400, 300, InputSnapshot::POINTER_DOWN, c.buttons);
        step(410, 300, InputSnapshot::POINTER_MOVED, c.buttons);
        step(410, 300, InputSnapshot::POINTER_HELD, c.buttons);
        step(420, 300, InputSnapshot::POINTER_MOVED, c.buttons);
        EXPECT_EQ(screen->isCameraDragged(), c.dragged);
        step(420, 300, InputSnapshot::POINTER_UP, c.buttons);
        EXPECT_FALSE(screen->isCameraDragged());
        step(425, 300, 0, 0);
        const std::vector<bool> expected = {false,     false, c.dragged, c.dragged,
                                            c.dragged, false, false};
        EXPECT_EQ(witness->seen, expected);
        context.destroy(witness);
        orbit->initialize();
    }
}

TEST_F(OrbitScreenTest, TapPostsTheGroundPointAndTheLockHoldsInput) {
    std::vector<std::pair<std::uint16_t, double3>> events;
    EventManager& manager = *context.getEventManager();
    for (std::uint16_t type : {21001, 20001, 20002}) {
        manager.addHandler(EventHandler::create([&events](void*, Event* e) {
                               const Parcel* parcel = e->getParcel();
                               events.emplace_back(e->type, parcel ? *static_cast<const double3*>(
                                                                             parcel->getData())
                                                                   : double3(0.0));
                           }),
                           0, screen, type);
    }
    const double3 expected = groundUnder(300, 200);
    step(300, 200, InputSnapshot::POINTER_DOWN);
    step(300, 200, InputSnapshot::POINTER_UP);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(step(300, 200, 0));
    manager.dispatch();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 21001);
    expectNear(events[0].second, expected, 1e-6);

    // A tap now engages the lock: that frame returns false and posts 20001, and while locked
    // the manipulator gets nothing.
    events.clear();
    screen->getGestureLock().addRule(Gesture::TAP, GestureLock::RULE_LOCK);
    step(300, 200, InputSnapshot::POINTER_DOWN);
    step(300, 200, InputSnapshot::POINTER_UP);
    EXPECT_TRUE(step(300, 200, 0));
    EXPECT_TRUE(step(300, 200, 0));
    EXPECT_FALSE(step(300, 200, 0));
    EXPECT_TRUE(screen->getGestureLock().isLocked());
    orbit->setParameter("distance", 20.0);
    step(300, 200, 0, 0, 5.0f);
    EXPECT_DOUBLE_EQ(orbit->getDistance(), 20.0);
    manager.dispatch();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, 20001);
}

TEST_F(OrbitScreenTest, ReceiversInOrderAndInactiveReset) {
    struct Recorder : InputReceiver, GestureReceiver {
        std::vector<std::string>* log;
        const char* name;
        bool onInput(InputHandler&, const InputSnapshot&, float) override {
            log->push_back(std::string(name) + " input");
            return true;
        }
        bool onGesture(InputHandler&, GestureHandler&, Gesture& g) override {
            log->push_back(std::string(name) + " gesture " + std::to_string(g.type));
            return true;
        }
    };
    std::vector<std::string> log;
    Recorder a;
    a.log = &log;
    a.name = "a";
    Recorder b;
    b.log = &log;
    b.name = "b";
    screen->addInputReceiver(&a);
    screen->getGestureHandler().addReceiver(&b);
    step(400, 300, InputSnapshot::POINTER_DOWN);
    EXPECT_EQ(log, (std::vector<std::string>{"a input", "b gesture 1"}));

    // An inactive screen takes no input; its input-reset request resets the gestures once.
    screen->setActive(false);
    screen->addFlags(Screen::FLAG_INPUT_RESET);
    EXPECT_TRUE(step(400, 300, InputSnapshot::POINTER_HELD));
    EXPECT_FALSE(screen->hasFlags(Screen::FLAG_INPUT_RESET));
    for (GestureRecognizer* r : screen->getGestureHandler().getRecognizers())
        EXPECT_EQ(r->getFlags(), 0);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_FALSE(screen->containsPoint(400, 300));
}

TEST_F(OrbitScreenTest, ParallelRayLeavesTheCenterAlone) {
    // Looking exactly horizontally at pitch pi/2 uses the tilted plane; a pointer ray along
    // the tilted plane does not intersect it.
    orbit->setParameter("pitch", kPi / 2);
    const double3 center = orbit->getCenter();
    // The ray through the screen point whose direction lies in the tilted plane: at 45 degrees
    // up from the view axis with a vertical half-extent of 0.375 at the near plane, no pixel
    // reaches that, so shrink the check to the predicate on a constructed ray instead.
    EXPECT_TRUE(orbit->intersectInteractionPlane(*screen, 400, 300).has_value());
    orbit->setProjection(0, -0.5, 0.5, -1.0, 1.0, 1.0, 1000.0);
    // Row 600 looks 45 degrees up: its ray is parallel to the plane tilted halfway.
    EXPECT_FALSE(orbit->intersectInteractionPlane(*screen, 400, 600).has_value());
    step(400, 300, InputSnapshot::POINTER_DOWN);
    step(400, 600, InputSnapshot::POINTER_MOVED);
    expectNear(orbit->getCenter(), center, 1e-12);
}

} // namespace
