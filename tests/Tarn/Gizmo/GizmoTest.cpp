// The transform gizmo on the no-op backend: its states, handle sets, placement, highlighting,
// bounds and hash, and drags scripted as pick events.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Gizmo/GizmoImpl.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

using namespace filament::math;

namespace {

using Tarn::Gizmo;
using Tarn::PickHandler;

// Shared set-up for the gizmo tests: one context with a screen, a target node and a gizmo, both
// hung under the scene root. Events go straight to onPickEvent(), and their effect on the target
// is read after the next frame(). The helpers turn handle points into window points through the
// matrices of the last frame, so a test runs frame() after moving the camera or the gizmo and
// before it picks.
class GizmoTest : public ::testing::Test {
protected:
    void SetUp() override { build(400.0f); }
    void TearDown() override { context.reset(); }

    // The frustum is 0.1 to each side at a near distance of 0.1, so the view is twice as wide as
    // the distance. From z = 10 it spans 20 world units at the origin, and with 400 pixels one
    // pixel is 0.05 units; the drag tests take their numbers from this. A second call replaces the
    // context and every object, so target, operation and camera must be set again.
    void build(float viewport) {
        context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        screen = new Tarn::Screen(*context, nullptr);
        screen->setViewport(0, 0, viewport, viewport);
        screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        lookFrom(double3(0, 0, 10));
        target = new Tarn::Node(*context);
        target->setParent(screen->getScene()->getRoot());
        gizmo = context->createGizmo();
        gizmo->setParent(screen->getScene()->getRoot());
    }

    // A camera looking along -z from the eye (no rotation).
    void lookFrom(const double3& eye) {
        screen->getCamera()->setModelMatrix(mat4::translation(eye));
    }

    // Clears the prepared flags first so that the update sees target and gizmo as not yet
    // prepared. The null check serves the test that destroys its target and then runs another
    // frame.
    void frame() {
        if (target != nullptr) target->clearFlags(Tarn::Base::FLAG_PREPARED);
        gizmo->clearFlags(Tarn::Base::FLAG_PREPARED);
        screen->update();
    }

    // Asks the engine whether the gizmo's second entity has a renderable component, so the answer
    // comes from what was really built and not from the gizmo's own state.
    bool shown() const {
        return context->getEngine()->getRenderableManager().hasComponent(
                gizmo->renderable().secondEntity);
    }

    // The pick result of the window point under a point given in handle units.
    Tarn::PickResult pickAtHandle(const double3& local) const {
        // The handle matrix carries both the placement and the on-screen scale, so (1, 0, 0) is
        // the tip of the X arrow at any camera distance.
        const double3 world = (gizmo->getHandleMatrix() * double4(local, 1.0)).xyz;
        return pickAtWorld(world);
    }
    Tarn::PickResult pickAtWorld(const double3& world) const {
        const Tarn::ViewState& vs = screen->getScene()->getVisitor().viewCache.viewState;
        // The view state is the one cached by the scene's visitor; it matches the camera once a
        // frame has run after the camera was moved. The division by w below gives the window
        // point, and the depth is dropped.
        const double4 p = vs.worldToScreen * double4(world, 1.0);
        return pickAtPixel(p.x / p.w, p.y / p.w);
    }
    Tarn::PickResult pickAtPixel(double x, double y) const {
        Tarn::PickResult r;
        r.fromScreen(*screen, x, y);
        return r;
    }
    double2 pixelOf(const Tarn::PickResult& r) const { return r.ray().point; }

    // Presses at a point given in handle units (expecting the handle there), then moves the
    // pointer by the pixel offset; a frame after each event.
    void pressAndMove(const double3& local, int handle, double dx, double dy) {
        // A failed ASSERT returns from this helper only, not from the calling test. No end event
        // is sent, so the drag is still active when the caller checks the target.
        Tarn::PickResult press = pickAtHandle(local);
        ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press));
        ASSERT_EQ(gizmo->getActiveHandle(), handle);
        // Gives the begin step a prepare of its own before the move arrives.
        frame();
        const double2 p = pixelOf(press);
        Tarn::PickResult move = pickAtPixel(p.x + dx, p.y + dy);
        ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_MOVED, &move));
        frame();
    }

    std::unique_ptr<Tarn::Context> context;
    Tarn::Screen* screen = nullptr;
    // Set to null by a test that destroys the node, so that frame() does not touch it afterwards.
    Tarn::Node* target = nullptr;
    Gizmo* gizmo = nullptr;
};

// The renderable exists only while there is both a target and an operation other than None. Each
// condition is taken away in turn, with a frame in between because the setters alone do not change
// what is shown.
TEST_F(GizmoTest, ShowsOnlyWithTargetAndOperation) {
    EXPECT_EQ(gizmo->getTypeId(), Tarn::ENGINE_TYPE_GIZMO);
    // Compared with the mask itself, so all five of its bits must be set; a test for non-zero
    // would pass with one.
    EXPECT_EQ(gizmo->getFlags() & 0x7c000u, 0x7c000u);
    EXPECT_EQ(gizmo->state, Tarn::GizmoState::SpaceBit(1) | Gizmo::kTargetChanged |
                                    Tarn::GizmoState::kSpaceChanged |
                                    Tarn::GizmoState::kOperationChanged);
    EXPECT_EQ(gizmo->operation, 0);
    EXPECT_EQ(gizmo->getSpace(), 1);
    frame();
    EXPECT_FALSE(shown());

    gizmo->setTarget(target);
    // Checked before any frame: setTarget() raises this bit itself and does not leave it to
    // prepare.
    EXPECT_NE(gizmo->state & Gizmo::kTargetTracked, 0u);
    frame();
    EXPECT_FALSE(shown()) << "operation 0";
    gizmo->setOperation(Gizmo::Translate);
    frame();
    EXPECT_TRUE(shown());
    gizmo->setOperation(Gizmo::None);
    frame();
    EXPECT_FALSE(shown());
    gizmo->setOperation(Gizmo::Rotate);
    frame();
    EXPECT_TRUE(shown());

    gizmo->setTarget(gizmo); // refused
    EXPECT_EQ(gizmo->getTarget(), target);

    // The target destroyed through the context: dropped at the next prepare.
    target->destroy();
    // The node is gone, and frame() would otherwise clear flags on it.
    target = nullptr;
    frame();
    EXPECT_EQ(gizmo->getTarget(), nullptr);
    EXPECT_FALSE(shown());
}

TEST_F(GizmoTest, SpaceBitsAreOneHot) {
    // A new gizmo starts with this flag raised, so it is cleared first; otherwise the check after
    // setSpace(1) could not tell an ignored call from a real change.
    gizmo->state &= ~Tarn::GizmoState::kSpaceChanged;
    gizmo->setSpace(1);
    EXPECT_EQ(gizmo->state & Tarn::GizmoState::kSpaceChanged, 0u)
            << "unchanged space raises nothing";
    for (int space : {0, 2, 1}) {
        // Starting from space 1, the order 0, 2, 1 makes each call a real change. Comparing the
        // whole mask also catches a bit left over from the space before.
        gizmo->setSpace(space);
        EXPECT_EQ(gizmo->state & Tarn::GizmoState::kSpaceMask, Tarn::GizmoState::SpaceBit(space));
        EXPECT_EQ(gizmo->getSpace(), space);
    }
    EXPECT_NE(gizmo->state & Tarn::GizmoState::kSpaceChanged, 0u);
}

TEST_F(GizmoTest, HandleSetsAndPickGeometries) {
    // Draw commands and pick primitives are counted apart because they need not match: translate
    // and scale draw eight pieces but offer seven handles. The centre disc, for example, is
    // command 7 while the centre's pick id is 6.
    const struct {
        int op;
        std::size_t commands;
        std::size_t picks;
    } sets[] = {{Gizmo::Translate, 8, 7}, {Gizmo::Rotate, 4, 4}, {Gizmo::Scale, 8, 7}};
    for (const auto& s : sets) {
        ASSERT_NE(gizmo->getHandleMesh(s.op), nullptr);
        EXPECT_EQ(gizmo->getHandleMesh(s.op)->commands.count, s.commands) << s.op;
        EXPECT_EQ(gizmo->getPickGeometry(s.op)->primitiveCount(), s.picks) << s.op;
    }
    EXPECT_EQ(gizmo->getHandleMesh(0), nullptr);

    // The X arrow: x from 0.1 to 1.0, shaft of radius 0.01 and a cone of base radius 0.04,
    // in the processed X colour.
    const Tarn::GizmoMesh& translate = *gizmo->getHandleMesh(Gizmo::Translate);
    const Tarn::CanvasDrawCommand& arrow = translate.commands[0];
    // maxVertex is the last vertex of the command and not one past it, hence the + 1 here and the
    // <= in the loop below.
    EXPECT_EQ(arrow.maxVertex - arrow.minVertex + 1, 64u + 129u);
    // The start values lie outside the arrow's range of 0.1 to 1.0, so the first vertex replaces
    // both. The radius is measured from the x axis, and its maximum is the cone's base.
    float lo = 10, hi = -10, radius = 0;
    for (std::size_t v = arrow.minVertex; v <= arrow.maxVertex; ++v) {
        const float3 p = translate.vertices[v].position;
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
        radius = std::max(radius, std::sqrt(p.y * p.y + p.z * p.z));
        EXPECT_EQ(translate.vertices[v].color, 0xcc00009cu);
    }
    EXPECT_NEAR(lo, 0.1f, 1e-6f);
    EXPECT_NEAR(hi, 1.0f, 1e-6f);
    EXPECT_NEAR(radius, 0.04f, 1e-6f);
    EXPECT_EQ(translate.vertices[translate.commands[7].minVertex].color,
              0xcc00229cu); // centre disc
    EXPECT_EQ(translate.vertices[translate.commands[3].minVertex].color,
              0xcc9c0000u); // XY plane: Z colour

    // Pick ids follow the handles; tolerances in single precision.
    const auto& picks = gizmo->getPickGeometry(Gizmo::Translate)->primitives();
    for (int k = 0; k < 7; ++k) EXPECT_EQ(picks[k].id, k);
    EXPECT_EQ(picks[0].kind, Tarn::PickPrimitive::Segment);
    // The literal is 0.08f widened to double and then squared in double. The comparison is exact,
    // so 0.08 * 0.08 written in double would not match; the 0.26f of the centre point below works
    // the same way.
    EXPECT_EQ(picks[0].segment.squaredTolerance, 0.07999999821186066 * 0.07999999821186066);
    EXPECT_EQ(picks[0].segment.a, double3(0.1f, 0, 0));
    EXPECT_EQ(picks[3].kind, Tarn::PickPrimitive::Rectangle);
    EXPECT_EQ(picks[6].kind, Tarn::PickPrimitive::Point);
    EXPECT_EQ(picks[6].point.squaredTolerance, 0.25999999046325684 * 0.25999999046325684);
    const auto& rings = gizmo->getPickGeometry(Gizmo::Rotate)->primitives();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rings[k].kind, Tarn::PickPrimitive::Mesh);
}

TEST_F(GizmoTest, LocalBoundsAndBoundsBox) {
    EXPECT_EQ(gizmo->getLocalBounds().halfExtent, double3(0.0)) << "no target";
    const mat4 empty = gizmo->getOrientedVolume(mat4());
    // An empty box: the three axis columns are the half extents, here zero, the centre is the
    // origin, and only the homogeneous 1 remains.
    mat4 expected(0.0);
    expected[3][3] = 1.0;
    EXPECT_EQ(empty, expected);
    gizmo->setTarget(target);
    // Centre and half extent are the same on all three axes. Translate and scale reach from 0.5 -
    // 0.6 = -0.1 to 1.1, which leaves 0.1 beyond the arrow tips; rotate reaches from -0.9 to 0.9
    // about the target. Operation 0 gives an empty box although a target is set.
    const struct {
        int op;
        double centre;
        double half;
    } cases[] = {{Gizmo::Translate, 0.5, 0.6},
                 {Gizmo::Scale, 0.5, 0.6},
                 {Gizmo::Rotate, 0.0, 0.9},
                 {0, 0, 0}};
    for (const auto& c : cases) {
        gizmo->setOperation(c.op);
        EXPECT_EQ(gizmo->getLocalBounds().center, double3(c.centre)) << c.op;
        EXPECT_EQ(gizmo->getLocalBounds().halfExtent, double3(c.half)) << c.op;
    }
    // The box follows the handle matrix.
    gizmo->setOperation(Gizmo::Translate);
    // The handle matrix is worked out during the frame, so the box is read after it.
    frame();
    const mat4 box = gizmo->getOrientedVolume(mat4());
    const mat4& H = gizmo->getHandleMatrix();
    // Column 0 is the handle x axis times the half extent 0.6, and column 3 is the centre 0.5
    // carried through the matrix. With an unturned target at the origin, only H[0][0] contributes
    // to either x value.
    EXPECT_NEAR(box[0][0], 0.6 * H[0][0], 1e-12);
    EXPECT_NEAR(box[3][0], 0.5 * H[0][0], 1e-12);
}

TEST_F(GizmoTest, HandlesKeepTheirSizeOnScreen) {
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    // 400 pixels: 256 pixels exceed an eighth of the viewport, so the arrows span 50 pixels.
    for (double distance : {10.0, 100.0, 1000.0 * 0.5}) {
        // The view widens with the distance, so the handles have to grow in world units to stay at
        // 400 / 8 = 50 pixels.
        lookFrom(double3(0, 0, distance));
        frame();
        const double2 a = pixelOf(pickAtHandle(double3(0.0)));
        const double2 b = pixelOf(pickAtHandle(double3(1, 0, 0)));
        EXPECT_NEAR(b.x - a.x, 50.0, 1e-6) << distance;
    }
    // An eighth of 4096 pixels is 512, which is more than 256, so here the fixed size of 256
    // pixels applies. Together with the loop above this covers both sides of the smaller-of-two
    // rule.
    build(4096.0f);
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    lookFrom(double3(0, 0, 30));
    frame();
    const double2 a = pixelOf(pickAtHandle(double3(0.0)));
    const double2 b = pixelOf(pickAtHandle(double3(1, 0, 0)));
    EXPECT_NEAR(b.x - a.x, 256.0, 1e-6);
}

// Space 0 takes the axes of the target and space 1 those of the world. The target is moved and
// given a quarter turn about z, so the two spaces give clearly different x axes while the position
// stays the target's.
TEST_F(GizmoTest, SpacesOrientTheHandles) {
    target->setTransform(mat4::translation(double3(1, 2, 3)) *
                         mat4::rotation(M_PI / 2, double3(0, 0, 1)));
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    gizmo->setSpace(0);
    frame(); // the world transform follows the commit of this frame's walk
    frame();
    const mat4& H = gizmo->getHandleMatrix();
    EXPECT_NEAR(H[3].x, 1.0, 1e-12);
    EXPECT_NEAR(H[3].z, 3.0, 1e-12);
    EXPECT_NEAR(H[0].y / H[0].x, 1e300, 1e300) << "x axis turned to y";
    EXPECT_NEAR(H[0].x, 0.0, 1e-9);
    gizmo->setSpace(1);
    frame();
    // With the world axes the x handle has no y part, although the target is still turned.
    EXPECT_NEAR(gizmo->getHandleMatrix()[0].y, 0.0, 1e-12);
}

TEST_F(GizmoTest, HoverHighlightsAndDragDimsTheOthers) {
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    Tarn::PickResult overX = pickAtHandle(double3(0.5, 0, 0));
    // The hit test takes pointer events only, and a hit claims the pointer.
    Tarn::PickContext query;
    query.result = &overX;
    // The point lies on the X arrow, so only the event code can be the reason for the refusal; the
    // same query with a hover event is accepted below.
    query.eventCode = PickHandler::EVENT_TARGET_ACQUIRED;
    const mat4 box = gizmo->getOrientedVolume(mat4());
    float distance = 0;
    EXPECT_FALSE(gizmo->hitTest(&query, &box, &distance));
    query.eventCode = PickHandler::EVENT_HOVER_MOVE;
    EXPECT_TRUE(gizmo->hitTest(&query, &box, &distance));
    EXPECT_TRUE(query.stop);
    // The handles start at the middle of the window, pixel 200, and are 50 pixels long, so a point
    // near the corner misses them all.
    Tarn::PickResult nowhere = pickAtPixel(5, 5);
    query.result = &nowhere;
    // The hit before this left the flag set.
    query.stop = false;
    EXPECT_FALSE(gizmo->hitTest(&query, &box, &distance));

    EXPECT_FALSE(gizmo->onPickEvent(PickHandler::EVENT_HOVER_MOVE, &overX))
            << "hovering is not a drag";
    // The event was answered with false and still recorded the handle: the return value tells
    // whether a drag takes the event, not whether it had an effect.
    EXPECT_EQ(gizmo->getHoveredHandle(), 0);
    frame();
    // Held by reference, so the checks after later frames read the recoloured vertices and not a
    // copy from this frame.
    const Tarn::GizmoMesh& w = gizmo->getWorkingMesh();
    const std::uint32_t highlight = gizmo->getStyle().highlightColor;
    EXPECT_EQ(w.vertices[w.commands[0].minVertex].color, highlight);
    // Hovering leaves the other arrows in their own colour. Only the drag below dims them, to a
    // quarter.
    EXPECT_EQ(w.vertices[w.commands[1].minVertex].color, 0xcc009c00u);

    EXPECT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &overX));
    frame();
    EXPECT_EQ(w.vertices[w.commands[0].minVertex].color, highlight);
    EXPECT_EQ(w.vertices[w.commands[1].minVertex].color, Tarn::scaleColorWord(0xcc009c00u, 0.25f));
    EXPECT_TRUE(gizmo->isDragging());
    EXPECT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_ENDED, &overX));
    frame();
    EXPECT_FALSE(gizmo->isDragging());
    // No handle is active, which is written as -1 because 0 is the X arrow.
    EXPECT_EQ(gizmo->getActiveHandle(), -1);
}

TEST_F(GizmoTest, ContentHashFollowsOperationTargetAndVertices) {
    const std::uint32_t empty = gizmo->getContentHash(0);
    gizmo->setTarget(target);
    // Differs before any frame has run, so the target itself enters the hash and not only the
    // vertices built from it.
    EXPECT_NE(gizmo->getContentHash(0), empty);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    const std::uint32_t a = gizmo->getContentHash(0);
    frame();
    EXPECT_EQ(gizmo->getContentHash(0), a) << "identical frames";
    // The camera turns: so do the handles that face it.
    screen->getCamera()->setModelMatrix(mat4::translation(double3(0, 0, 10)) *
                                        mat4::rotation(0.1, double3(0, 1, 0)));
    frame();
    EXPECT_NE(gizmo->getContentHash(0), a);
    gizmo->setOperation(Gizmo::Rotate);
    frame();
    EXPECT_NE(gizmo->getContentHash(0), a);
}

// --- drags ---------------------------------------------------------------------------------

struct Recorded {
    // One letter for each callback in the order they came: b for begin, c for change, e for end.
    // The other two fields keep the values of the latest call only.
    std::vector<char> calls;
    mat4 lastNew;
    Tarn::Impl::TRS lastDelta;
};

// Installs all three callbacks. They hold r by reference, so it has to outlive the events sent to
// this gizmo.
void Record(Gizmo& gizmo, Recorded& r) {
    gizmo.beginCallback = [&r](Gizmo*, void*, const mat4&, const mat4& n,
                               const Tarn::Impl::TRS& d) {
        r.calls.push_back('b');
        r.lastNew = n;
        r.lastDelta = d;
    };
    gizmo.changeCallback = [&r](Gizmo*, void*, const mat4&, const mat4& n,
                                const Tarn::Impl::TRS& d) {
        r.calls.push_back('c');
        r.lastNew = n;
        r.lastDelta = d;
    };
    gizmo.endCallback = [&r](Gizmo*, void*, const mat4&, const mat4& n, const Tarn::Impl::TRS& d) {
        r.calls.push_back('e');
        r.lastNew = n;
        r.lastDelta = d;
    };
}

// Follows one drag from press to release and then a click without movement. The target's shift is
// measured from the press and not from the previous event: the second move is 100 pixels from the
// press, which gives 100 x 0.05 = 5, and does not add to the 2 already reached.
TEST_F(GizmoTest, TranslateArrowFollowsThePointerAlongItsAxis) {
    Recorded rec;
    Record(*gizmo, rec);
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    Tarn::PickResult press = pickAtHandle(double3(0.5, 0, 0));
    const double2 p = pixelOf(press);
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press));
    frame();
    EXPECT_EQ(target->getTransform(), mat4()) << "the begin step changes nothing";
    // 40 pixels right; the view is 20 world units wide at the target's depth: 0.05 per pixel.
    Tarn::PickResult move = pickAtPixel(p.x + 40, p.y);
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_MOVED, &move));
    frame();
    EXPECT_NEAR(target->getTransform()[3].x, 2.0, 1e-6);
    EXPECT_NEAR(target->getTransform()[3].y, 0.0, 1e-6);
    // The arrows follow the target during the drag.
    EXPECT_NEAR(gizmo->getHandleMatrix()[3].x, 2.0, 1e-6);
    // The pointer leaves the handle: the drag keeps following it.
    Tarn::PickResult far = pickAtPixel(p.x + 100, p.y);
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_MOVED, &far));
    // Move and end arrive before the same prepare. The last movement must still be applied, which
    // is why a c precedes the e in the recorded calls.
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_ENDED, &far));
    frame();
    EXPECT_NEAR(target->getTransform()[3].x, 5.0, 1e-6);
    // The delta covers the whole drag; the last step alone would be 3.
    EXPECT_NEAR(rec.lastDelta.translation.x, 5.0, 1e-6);
    EXPECT_EQ(rec.calls, (std::vector<char>{'b', 'c', 'c', 'e'}));
    EXPECT_EQ(rec.lastNew, target->getTransform());

    // A press and its release before one prepare (a quick click): the begin step runs, so
    // the previous drag is not replayed and the target stays.
    frame();
    // Leaves only the calls of the click. The pick below goes through the current handle matrix,
    // so it lands on the arrow at its new place around x = 5.
    rec.calls.clear();
    Tarn::PickResult click = pickAtHandle(double3(0.5, 0, 0));
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &click));
    ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_ENDED, &click));
    frame();
    EXPECT_NEAR(target->getTransform()[3].x, 5.0, 1e-6);
    EXPECT_EQ(rec.calls, (std::vector<char>{'b', 'e'}));
}

// An axis that points at the camera has almost no length on screen, so the pointer cannot be
// projected onto it. The vertical travel is used instead: 20 pixels x 0.05 x -1 gives z = -1.
TEST_F(GizmoTest, ArrowSeenEndOnMovesByPixelsOfVerticalTravel) {
    lookFrom(double3(0, -2, 10));
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    // The Z arrow points at the camera: it is grabbed near its tip and dragged 20 pixels up.
    const mat4 H = gizmo->getHandleMatrix();
    pressAndMove(double3(0.0, 0.0, 0.9), 2, 0, 20);
    // One pixel at the target's depth is 0.05; toward the camera the sign is -1.
    EXPECT_NEAR(target->getTransform()[3].z, -1.0, 1e-6);
    EXPECT_NEAR(target->getTransform()[3].x, 0.0, 1e-12);
    // H is a copy taken before the drag. The comparison is exact and covers the length of the axis
    // as well as its direction.
    EXPECT_EQ(gizmo->getHandleMatrix()[2].xyz, H[2].xyz) << "the axes keep their direction";
}

TEST_F(GizmoTest, PlaneHandleMovesInItsPlane) {
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    // Handle 3 is the XY plane. The offset gives -20 x 0.05 = -1 in x and 10 x 0.05 = 0.5 in y,
    // and z must not change.
    pressAndMove(double3(0.5, 0.5, 0.0), 3, -20, 10);
    EXPECT_NEAR(target->getTransform()[3].x, -1.0, 1e-6);
    EXPECT_NEAR(target->getTransform()[3].y, 0.5, 1e-6);
    EXPECT_NEAR(target->getTransform()[3].z, 0.0, 1e-6);
}

// Both points are given on the ring in handle units, so the test does not depend on its size in
// pixels. From 225 to 315 degrees is a positive quarter turn about z, the rotation expected below.
TEST_F(GizmoTest, RingTurnsTheTargetAboutItsAxis) {
    Recorded rec;
    Record(*gizmo, rec);
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Rotate);
    frame();
    // Ring 1 turns about z and faces the camera; grab it at 225 degrees and go to 315.
    const double r = 0.675;
    Tarn::PickResult press =
            pickAtHandle(double3(r * std::cos(1.25 * M_PI), r * std::sin(1.25 * M_PI), 0));
    gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press);
    ASSERT_EQ(gizmo->getActiveHandle(), 1);
    frame();
    Tarn::PickResult move =
            pickAtHandle(double3(r * std::cos(1.75 * M_PI), r * std::sin(1.75 * M_PI), 0));
    gizmo->onPickEvent(PickHandler::EVENT_DRAG_MOVED, &move);
    gizmo->onPickEvent(PickHandler::EVENT_DRAG_ENDED, &move);
    frame();
    const mat4 want = mat4::rotation(M_PI / 2, double3(0, 0, 1));
    const mat4 got = target->getTransform();
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) EXPECT_NEAR(got[c][row], want[c][row], 1e-6) << c << row;
    // A rotation must not report any shift, not even a rounding error, so this is compared
    // exactly.
    EXPECT_EQ(rec.lastDelta.translation, double3(0.0));
}

// The pointer moves to the left and the target still grows: the distance counts and not its
// direction. The window is 2 wide in clip space, so 40 / 400 x 2 = 0.2 and the factor is 2.6 on
// all three axes.
TEST_F(GizmoTest, CentreScalesUniformlyAndNeverShrinks) {
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Scale);
    frame();
    // 40 pixels of 400 are 0.2 in clip space: factor 1 + 8 x 0.2.
    pressAndMove(double3(0.0), 6, -40, 0);
    const mat4 m = target->getTransform();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k][k], 2.6, 1e-6);
    EXPECT_NEAR(gizmo->getHandleMatrix()[3].x, 0.0, 1e-12) << "scale handles stay in place";
}

// The gizmo is left in its initial world space, so handle 0 pulls along world x whatever the
// target's rotation. The quarter turn about z puts local y on that line, and the scale has to end
// up there.
TEST_F(GizmoTest, WorldAxisScaleOfATurnedTargetChangesItsLocalY) {
    target->setTransform(mat4::rotation(M_PI / 2, double3(0, 0, 1)));
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Scale);
    // Two frames, because the target's world transform is ready only after the first one.
    frame();
    frame();
    // Local y lies along world -x: 25 pixels (1.25 world units, 1.0 at k = 16 / 20) to the left
    // double it.
    pressAndMove(double3(0.5, 0, 0), 0, -25, 0);
    const mat4 m = target->getTransform();
    // The length of a column is the scale of that local axis whatever the rotation, so the turned
    // matrix can be checked directly.
    EXPECT_NEAR(length(m[0].xyz), 1.0, 1e-9);
    EXPECT_NEAR(length(m[1].xyz), 2.0, 1e-6);
    EXPECT_NEAR(length(m[2].xyz), 1.0, 1e-9);
}

TEST_F(GizmoTest, NewTargetEndsTheDragOfTheOldOne) {
    Recorded rec;
    Record(*gizmo, rec);
    gizmo->setTarget(target);
    gizmo->setOperation(Gizmo::Translate);
    frame();
    Tarn::PickResult press = pickAtHandle(double3(0.5, 0, 0));
    gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press);
    frame();
    auto* other = new Tarn::Node(*context);
    // Ends the running drag inside the call: the e is recorded with no frame in between, so the
    // old target's drag is closed before the new target takes over.
    gizmo->setTarget(other);
    EXPECT_FALSE(gizmo->isDragging());
    EXPECT_EQ(rec.calls, (std::vector<char>{'b', 'e'}));
    // A dead target mid-drag: the drag is dropped with it.
    frame();
    // The first press result still fits, since neither node was ever moved and the handles are
    // where they were.
    gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press);
    other->destroy();
    frame();
    EXPECT_FALSE(gizmo->isDragging());
    EXPECT_EQ(gizmo->getTarget(), nullptr);
}

// The arguments are a point of the plane, its normal and the two ends of the segment. The result
// is 1 when the segment crosses the plane, 0 when only its extension does, 2 when it lies in the
// plane and -1 when it runs parallel beside it.
TEST(GizmoMath, SegmentAgainstPlane) {
    double3 out(0.0);
    using Tarn::Impl::intersectSegmentPlane;
    EXPECT_EQ(intersectSegmentPlane({0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, out), 1);
    EXPECT_EQ(out, double3(0.0));
    EXPECT_EQ(intersectSegmentPlane({0, 0, 5}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, out), 0);
    // The crossing point is given even though z = 5 lies beyond the ends at 1 and -1.
    EXPECT_EQ(out, double3(0, 0, 5));
    EXPECT_EQ(intersectSegmentPlane({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, out), 2);
    EXPECT_EQ(intersectSegmentPlane({0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, out), -1);
    const mat4 camera;
    // An unturned camera looks along -z, so the z axis points towards it and gives -1, the x axis
    // lies across the view and gives 0, and a mirrored z axis points away and gives 1.
    EXPECT_EQ(Tarn::Impl::axisFacing(2, mat4(), camera), -1);
    EXPECT_EQ(Tarn::Impl::axisFacing(0, mat4(), camera), 0);
    EXPECT_EQ(Tarn::Impl::axisFacing(2, mat4::scaling(double3(1, 1, -1)), camera), 1);
}

} // namespace
