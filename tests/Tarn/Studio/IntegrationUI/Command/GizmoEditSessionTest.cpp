// Gizmo drags over the editor's selection: scripted pointer paths on a real gizmo, the items
// that follow it, the one history entry per drag and its undo.

#include <gtest/gtest.h>

#include <cmath>

#include "CommandTestSupport.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Core/TRS.h"
#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoEditSession.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI::Testing {
namespace {

using namespace filament::math;

void ExpectMatrix(const mat4& got, const mat4& want, double eps, const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(got[c][r], want[c][r], eps) << what << " [" << c << "][" << r << "]";
}

// Plays pointer drags on a real gizmo. A test selects items, calls aim to place the gizmo, then
// drag, and checks transforms and history. The camera sits at z = 10 and its frustum is 2d wide at
// depth d, so 400 pixels span 20 units in the plane z = 0: 0.05 units per pixel.
class GizmoEditSessionTest : public ::testing::Test, public CommandFixture {
protected:
    GizmoEditSessionTest() {
        Manager().Reset();
        DocumentContext::Instance().SetCurrentProject(project);
        screen = new Screen(EngineContext(), nullptr);
        screen->setViewport(0, 0, 400, 400);
        screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(mat4::translation(double3(0, 0, 10)));
        gizmo = EngineContext().createGizmo();
        gizmo->setParent(screen->getScene()->getRoot());
        GizmoEditSession::Install(*gizmo);
        // M2 gets an offset, a turn and a scale, so that an edit multiplied in the wrong order or
        // about the wrong point gives another matrix. The matrices for the undo checks are taken
        // after this.
        m2->setTransform(mat4::translation(double3(3, 1, -2)) *
                         mat4::rotation(0.3, double3(0, 1, 0)) * mat4::scaling(double3(2, 2, 2)));
        m1Before = m1->transform();
        m2Before = m2->transform();
    }
    ~GizmoEditSessionTest() override {
        // The context is shared and outlives the test, so it must not keep pointing at this
        // fixture's project.
        DocumentContext::Instance().SetCurrentProject(nullptr);
        gizmo->destroy();
        screen->destroy();
        Manager().Reset();
    }

    void frame() {
        gizmo->clearFlags(Base::FLAG_PREPARED);
        screen->update();
    }

    // Places the gizmo on an item. Transforms are committed before the frame, and the frame has to
    // run before pickAtHandle, which reads the handle matrix and the view state.
    void aim(Item* target, int operation) {
        gizmo->setTarget(static_cast<Node*>(target->node()));
        gizmo->setOperation(operation);
        EngineContext().commitTransforms();
        frame();
    }

    // Finds the pixel over a point given in handle space: the handle matrix takes it to the world,
    // worldToScreen to homogeneous screen coordinates, and the division by w completes the
    // perspective. The view state is the one left by the last frame.
    PickResult pickAtHandle(const double3& local) const {
        const double3 world = (gizmo->getHandleMatrix() * double4(local, 1.0)).xyz;
        const ViewState& vs = screen->getScene()->getVisitor().viewCache.viewState;
        const double4 p = vs.worldToScreen * double4(world, 1.0);
        return pickAtPixel(p.x / p.w, p.y / p.w);
    }
    PickResult pickAtPixel(double x, double y) const {
        PickResult r;
        r.fromScreen(*screen, x, y);
        return r;
    }

    // Press at a handle point, move by the pixel offsets in turn, release at the last; one
    // frame after each event, then the flush that enters the drag into the history.
    void drag(const double3& handlePoint, std::initializer_list<double2> moves) {
        PickResult press = pickAtHandle(handlePoint);
        const double2 start = press.ray().point;
        ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_BEGAN, &press));
        frame();
        // With no moves the release repeats the press, which is how a tap is played.
        PickResult last = press;
        for (const double2& m : moves) {
            // Offsets count from the press, not from the previous move: {20, 0}, {40, 0} ends 40
            // pixels away, not 60.
            last = pickAtPixel(start.x + m.x, start.y + m.y);
            ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_MOVED, &last));
            frame();
        }
        ASSERT_TRUE(gizmo->onPickEvent(PickHandler::EVENT_DRAG_ENDED, &last));
        frame();
        Manager().Flush();
    }

    // The drag is one history entry: a batch of transform commands, one per item.
    void expectOneEntry(std::size_t commands) {
        // The count is absolute, so the history must have been empty before the drag.
        ASSERT_EQ(Manager().History().Size(), 1);
        // The cast gives null for a plain command, so even a drag of one item has to be a batch.
        auto* batch = dynamic_cast<CommandBatch*>(Manager().History().Current()->command);
        ASSERT_NE(batch, nullptr);
        EXPECT_EQ(batch->Children().size(), commands);
        EXPECT_STREQ(batch->name(), "Item - Transform");
    }

    // The comparison is exact, with no tolerance: undo has to put the old matrices back, where
    // multiplying by an inverse could leave rounding errors.
    void expectUndoRestores() {
        Undo();
        EXPECT_EQ(m1->transform(), m1Before);
        EXPECT_EQ(m2->transform(), m2Before);
    }

    Screen* screen = nullptr;
    Gizmo* gizmo = nullptr;
    mat4 m1Before;
    mat4 m2Before;
};

TEST_F(GizmoEditSessionTest, ArrowDragMovesEverySelectedItemByOneWorldOffset) {
    project->selection.Select(m1);
    project->selection.Add(m2);
    aim(m1, Gizmo::Translate);
    // Two moves show that each one is applied to the start transforms: 20 pixels give 1.0 and 40
    // give 2.0, where adding them up would end at 3.0.
    drag({0.5, 0, 0}, {{20, 0}, {40, 0}});
    // 40 pixels at 0.05 world units each.
    const double3 offset(2.0, 0.0, 0.0);
    ExpectMatrix(m1->transform(), mat4::translation(offset) * m1Before, 1e-6, "M1");
    ExpectMatrix(m2->transform(), mat4::translation(offset) * m2Before, 1e-6, "M2");
    expectOneEntry(2);
    expectUndoRestores();
    Redo();
    ExpectMatrix(m2->transform(), mat4::translation(offset) * m2Before, 1e-6, "M2 redone");
}

TEST_F(GizmoEditSessionTest, RingTurnKeepsEachItemsPositionAndScale) {
    project->selection.Select(m1);
    project->selection.Add(m2);
    aim(m1, Gizmo::Rotate);
    // Ring 1 (about z) from 225 to 315 degrees: a quarter turn.
    const double r = 0.675;
    // In handle space the points are about (-0.477, -0.477) and (0.477, -0.477), so the pointer
    // runs along the chord below the centre. Both pixels come from the same frame, before the drag
    // turns anything.
    PickResult from = pickAtHandle({r * std::cos(1.25 * M_PI), r * std::sin(1.25 * M_PI), 0});
    PickResult to = pickAtHandle({r * std::cos(1.75 * M_PI), r * std::sin(1.75 * M_PI), 0});
    const double2 d = to.ray().point - from.ray().point;
    drag({r * std::cos(1.25 * M_PI), r * std::sin(1.25 * M_PI), 0}, {{d.x, d.y}});
    const mat4 turn = mat4::rotation(M_PI / 2, double3(0, 0, 1));
    ExpectMatrix(m1->transform(), turn, 1e-6, "M1");
    // M2 turns about its own origin and keeps its scale of 2.
    const mat4 m2Want = mat4::translation(double3(3, 1, -2)) * turn *
                        mat4::rotation(0.3, double3(0, 1, 0)) * mat4::scaling(double3(2, 2, 2));
    ExpectMatrix(m2->transform(), m2Want, 1e-6, "M2");
    expectOneEntry(2);
    expectUndoRestores();
}

TEST_F(GizmoEditSessionTest, PlaneScaleScalesEveryItemOnce) {
    project->selection.Select(m1);
    project->selection.Add(m2);
    aim(m1, Gizmo::Scale);
    // The XY plane handle dragged 25 pixels right: 1.25 world units, factor 1 + 1.25 x 16 / 20.
    drag({0.5, 0.5, 0}, {{25, 0}});
    // The pointer moves along x only, so y keeps factor 1 although the handle spans both axes.
    // Applying the factor twice would give 4.
    ExpectMatrix(m1->transform(), mat4::scaling(double3(2, 1, 1)), 1e-6, "M1");
    // The factor stands between translation and rotation: it leaves M2's position alone and
    // stretches along the fixed axes, not along M2's turned ones.
    const mat4 m2Want = mat4::translation(double3(3, 1, -2)) * mat4::scaling(double3(2, 1, 1)) *
                        mat4::rotation(0.3, double3(0, 1, 0)) * mat4::scaling(double3(2, 2, 2));
    ExpectMatrix(m2->transform(), m2Want, 1e-6, "M2");
    expectOneEntry(2);
    expectUndoRestores();
}

// A press and release on a handle that moves nothing is no edit: no entry, and what could be
// redone still can.
TEST_F(GizmoEditSessionTest, ATapOnAHandleRecordsNothing) {
    struct Case {
        int operation;
        double3 handle;
    } cases[] = {{Gizmo::Translate, {0.5, 0, 0}},
                 {Gizmo::Rotate, {0.675 * std::cos(1.25 * M_PI), 0.675 * std::sin(1.25 * M_PI), 0}},
                 {Gizmo::Scale, {0.5, 0.5, 0}}};
    project->selection.Select(m1);
    project->selection.Add(m2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // Each case starts with an empty history, then makes and undoes one real drag, which
        // leaves one entry waiting to be redone.
        Manager().Reset();
        aim(m1, Gizmo::Translate);
        drag({0.5, 0, 0}, {{40, 0}});
        expectOneEntry(2);
        expectUndoRestores();
        ASSERT_TRUE(Manager().CanRedo());

        aim(m1, c.operation);
        drag(c.handle, {});
        // An entry put in place of the undone one would leave the size at 1 as well, so CanRedo is
        // checked too.
        EXPECT_EQ(Manager().History().Size(), 1);
        EXPECT_TRUE(Manager().CanRedo());
        EXPECT_EQ(m1->transform(), m1Before);
        EXPECT_EQ(m2->transform(), m2Before);
    }
}

TEST_F(GizmoEditSessionTest, TargetOutsideTheSelectionIsRecordedToo) {
    // Nothing selected, and then only a POI: the dragged item still lands in the history, and
    // the POI (a plan item, whose transform reads as the identity) follows it.
    aim(m2, Gizmo::Translate);
    drag({0.5, 0, 0}, {{40, 0}});
    expectOneEntry(1);
    // M2 lies 12 units deep: 0.06 world units per pixel.
    ExpectMatrix(m2->transform(), mat4::translation(double3(2.4, 0, 0)) * m2Before, 1e-6, "M2");
    expectUndoRestores();
    Manager().Reset();

    project->selection.Select(p1);
    aim(m2, Gizmo::Translate);
    // Aiming at M2 has not selected it, so it can enter the drag only as the gizmo's target.
    ASSERT_EQ(project->selection.Count(), 1u);
    drag({0.5, 0, 0}, {{40, 0}});
    expectOneEntry(2);
    // The entries can still be read after the drag: the selected item first, the target from
    // outside the selection last.
    const auto& entries = GizmoEditSession::Instance().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].item, p1);
    EXPECT_EQ(entries[0].transform, mat4());
    EXPECT_EQ(entries[1].item, m2);
}

TEST_F(GizmoEditSessionTest, ComputedMatricesPerOperationAndSpace) {
    GizmoEditSession& session = GizmoEditSession::Instance();
    m1->setTransform(mat4::translation(double3(1, 0, 0)) *
                     mat4::rotation(M_PI / 2, double3(0, 0, 1)));
    project->selection.Select(m1);
    project->selection.Add(m2);
    session.begin(m1);
    ASSERT_EQ(session.entries().size(), 2u);
    const GizmoEditSession::Entry& e = session.entries()[1];
    const mat4 T = mat4::translation(double3(0, 1, 0));
    const mat4 R = mat4::rotation(0.5, double3(0, 1, 0));
    GizmoEditSession::Computed out;
    // The second argument is the space: 1 for the world, 0 for the target's own, 2 for the
    // camera's.
    session.computeMatrix(Gizmo::Translate, 1, e, T, out);
    ExpectMatrix(out.matrix, T * e.transform, 1e-12, "translate, world");
    session.computeMatrix(Gizmo::Translate, 0, e, T, out);
    // Conjugating by M1 drops its position and turns the offset: (0, 1, 0) in the world is (1, 0,
    // 0) in M1's axes. M2 then moves one unit along its own x, which its scale of 2 makes two
    // world units.
    ExpectMatrix(out.matrix, e.transform * inverse(m1->transform()) * T * m1->transform(), 1e-12,
                 "translate, own");
    session.computeMatrix(Gizmo::Rotate, 0, e, R, out);
    const mat4 Q = mat4::rotation(M_PI / 2, double3(0, 0, 1));
    // In the same way the turn about world y becomes one about M2's own x axis; the transpose
    // serves as the inverse of a pure rotation.
    ExpectMatrix(out.matrix, e.transform * transpose(Q) * R * Q, 1e-12, "rotate, own");
    session.computeMatrix(Gizmo::Rotate, 2, e, R, out);
    EXPECT_EQ(out.position, double3(3, 1, -2));
    // Both rotations are about y, so they add up to 0.8 radians while position and scale stay.
    ExpectMatrix(out.matrix,
                 mat4::translation(double3(3, 1, -2)) * R * mat4::rotation(0.3, double3(0, 1, 0)) *
                         mat4::scaling(double3(2)),
                 1e-12, "rotate, camera");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI::Testing
