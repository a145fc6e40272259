// The street-view viewer on Filament's no-op backend: objects and ids, selection with off-screen
// views, transactional picking, the texture cache and uploads, marker scale and height range,
// and the markers drawn into a screen's scene canvas.

#include "Tarn/Scene/Camera.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Gizmo/GizmoHandle.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/StreetView/StreetView.h"
#include "Tarn/Scene/ViewState.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace filament::math;
using Tarn::Studio::StreetView;
using Object = StreetView::Object;

std::string FixturePath(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/streetview/" + name;
}

// A viewer and one 200 x 200 screen with a 90-degree view, the camera at the origin looking
// down -z, on a no-op context.
class StreetViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        viewer = StreetView::create(context.get());
        screen = new Tarn::Screen(*context, nullptr);
        screen->setViewport(0, 0, 200, 200);
        screen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        screen->getCamera()->setModelMatrix(mat4(mat3(1.0), double3(0.0)));
        viewer->screens.push_back(screen);
    }
    void TearDown() override {
        context->destroy(viewer);
        context->flushAndWait();
        context.reset();
    }

    // A camera object at p looking along d (its marker built like the reader's).
    Object* camera(const double3& p, const double3& d, int capture = 0) {
        Object* object = viewer->createObject();
        object->captureIndex = capture;
        Tarn::GizmoHandle::build(object->marker.shape, object->marker.pick, p, d);
        object->flags |= StreetView::kMarkerBoundsStale;
        return object;
    }

    // A pick at the ray from `from` to `to` with the given event code.
    bool pickAt(const double3& from, const double3& to, std::uint32_t code,
                Tarn::PickContext* out = nullptr) {
        Tarn::PickResult result;
        result.ray().world.start = from;
        result.ray().world.end = to;
        std::vector<Tarn::PickHit> hits;
        Tarn::PickContext pick;
        pick.result = &result;
        pick.hits = &hits;
        pick.eventCode = code;
        float distance = -1.0f;
        const bool hit = viewer->hitTest(&pick, nullptr, &distance);
        if (out) *out = pick;
        return hit;
    }

    Tarn::ViewState viewState() const {
        Tarn::ViewState view;
        Tarn::updateViewState(view, *screen);
        return view;
    }

    Tarn::DrawList& canvas() { return *screen->getScene()->getCanvas(); }

    std::unique_ptr<Tarn::Context> context;
    StreetView* viewer = nullptr;
    Tarn::Screen* screen = nullptr;
};

TEST_F(StreetViewTest, OpenNumbersObjectsAndCloseStartsAgain) {
    ASSERT_TRUE(viewer->open(FixturePath("v0.sv")));
    EXPECT_TRUE(viewer->isOpen());
    ASSERT_EQ(viewer->objectCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(viewer->objectAt(i)->id, int(i + 1));
        EXPECT_EQ(viewer->objectAt(i)->flags & StreetView::kRegistered, StreetView::kRegistered);
    }
    EXPECT_EQ(viewer->findObject(7), nullptr);
    viewer->close();
    EXPECT_FALSE(viewer->isOpen());
    EXPECT_EQ(viewer->objectCount(), 0u);
    ASSERT_TRUE(viewer->open(FixturePath("v1.sv")));
    EXPECT_EQ(viewer->objectAt(0)->id, 1);

    viewer->close();
    EXPECT_FALSE(viewer->open(FixturePath("missing.sv")));
    EXPECT_FALSE(viewer->isOpen());
    EXPECT_EQ(viewer->objectCount(), 0u);
}

TEST_F(StreetViewTest, SelectedCamerasGetAViewThroughTheirIntrinsics) {
    ASSERT_TRUE(viewer->open(FixturePath("v0.sv")));
    // Object 1 has intrinsics (100, 101, 2, 1) for its 4 x 2 image; object 2 has none.
    Object* withIntrinsics = viewer->objectAt(0);
    Object* without = viewer->objectAt(1);
    viewer->select(&without, 1);
    viewer->updateSelection();
    EXPECT_EQ(viewer->getSelectedObject(), without);
    EXPECT_EQ(viewer->getSelectedView(), nullptr);

    Object* both[] = {withIntrinsics, without};
    viewer->select(both, 2);
    viewer->updateSelection();
    ASSERT_EQ(viewer->selectedViews().size(), 2u);
    Tarn::Offscreen* view = viewer->getSelectedView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(viewer->selectedViews()[1], nullptr);
    // The camera stands at the object's position looking along its direction.
    const mat4 model = view->getCamera()->getModelMatrix();
    const double3 position = withIntrinsics->getPosition();
    EXPECT_NEAR(length(model[3].xyz - position), 0.0, 1e-9);
    EXPECT_NEAR(length(-model[2].xyz - withIntrinsics->getViewDirection()), 0.0, 1e-9);
    // left = -n cx / fx, top = n cy / fy with n = 0.01: the projection's x scale is
    // 2n / (right - left) = 2 fx / width.
    const mat4 projection = view->getCamera()->getProjectionMatrix();
    EXPECT_NEAR(projection[0][0], 2.0 * 100.0 / 4.0, 1e-6);
    EXPECT_NEAR(projection[1][1], 2.0 * 101.0 / 2.0, 1e-6);
}

TEST_F(StreetViewTest, SelectionIsRolledBackUnlessCommitted) {
    Object* a = camera({0, 0, -5}, {1, 0, 0});
    Object* b = camera({2, 0, -5}, {1, 0, 0});
    viewer->select(&a, 1);
    viewer->updateSelection();
    viewer->pickFlags |= StreetView::kCommitPick;
    viewer->prepare();
    EXPECT_EQ(viewer->getSelectedObject(), a);

    viewer->select(&b, 1);
    viewer->updateSelection();
    EXPECT_EQ(viewer->getSelectedObject(), b);
    viewer->prepare(); // not committed: back to a
    EXPECT_EQ(viewer->getSelectedObject(), a);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(viewer->getContentHash(7),
              Tarn::computeCrc32(7, viewer->selectedObjects().data(), sizeof(Object*)));
}

TEST_F(StreetViewTest, TapSelectsTheMarkerAndHandsOnToTheAnchor) {
    Tarn::Node* anchor = new Tarn::Node(*context); // an engine object of the context
    viewer->anchor = anchor;
    Object* a = camera({0, 0, -5}, {1, 0, 0});
    viewer->updateSelection();
    // The arrow lies in the plane y = 0 from x 0.4 to 1.4, drawn at half size about its
    // camera (0.2 to 0.7): a vertical ray through both.
    const double3 above(0.5, 5.0, -5.0), below(0.5, -5.0, -5.0);
    Tarn::PickContext pick;
    ASSERT_TRUE(pickAt(above, below, Tarn::InteractableNode::EVENT_TAP, &pick));
    EXPECT_EQ(pick.delegate, anchor);
    EXPECT_EQ(viewer->getSelectedObject(), a);
    viewer->prepare(); // nobody accepted the tap
    EXPECT_EQ(viewer->getSelectedObject(), nullptr);

    ASSERT_TRUE(pickAt(above, below, Tarn::InteractableNode::EVENT_TAP));
    viewer->onPickEvent(Tarn::InteractableNode::EVENT_TAP, nullptr);
    viewer->prepare();
    EXPECT_EQ(viewer->getSelectedObject(), a);

    // Hover marks the object for the frame and changes no selection; a miss is no hit.
    EXPECT_FALSE(pickAt({5, 5, -5}, {5, -5, -5}, 31));
    ASSERT_TRUE(pickAt(above, below, 31));
    viewer->onPickEvent(Tarn::InteractableNode::EVENT_HOVER_BEGAN, nullptr);
    EXPECT_EQ(viewer->getSelectedObject(), a);
    context->destroy(anchor);
}

TEST_F(StreetViewTest, NoPickInAnotherGroupOrOutsideTheHeightRange) {
    camera({0, 0, -5}, {1, 0, 0});
    viewer->updateSelection();
    const double3 above(1.0, 5.0, -5.0), below(1.0, -5.0, -5.0);
    viewer->activeGroupCallback = [](StreetView*) { return 3; }; // own group stays -1
    EXPECT_FALSE(pickAt(above, below, Tarn::InteractableNode::EVENT_TAP));
    viewer->activeGroupCallback = [](StreetView*) { return -1; };
    viewer->heightRange = float2(10.0f, 20.0f);
    EXPECT_FALSE(pickAt(above, below, Tarn::InteractableNode::EVENT_TAP));
    viewer->heightRange = float2(20.0f, -20.0f); // either order
    EXPECT_TRUE(pickAt(above, below, Tarn::InteractableNode::EVENT_TAP));
}

TEST_F(StreetViewTest, MarkerScaleKeepsAUnitBetweenTwoAndFivePercent) {
    struct Case {
        double distance;
        double scale;
    } cases[] = {{50.0, 2.0}, {5.0, 0.5}, {20.0, 1.0}};
    for (const Case& c : cases) {
        Object* object = camera({0, 0, -c.distance}, {1, 0, 0});
        viewer->updateSelection();
        // One unit to the right at the bounds centre spans 1 / distance in device x.
        const double3 centre = object->marker.boundsCentre;
        const double unit = 1.0 / -centre.z / 2.0;
        EXPECT_NEAR(viewer->markerScale(*object, viewState()), std::clamp(unit, 0.02, 0.05) / unit,
                    1e-6)
                << c.distance;
        EXPECT_NEAR(viewer->markerScale(*object, viewState()), c.scale, 0.05) << c.distance;
        viewer->removeObject(object);
    }
    EXPECT_FALSE(viewer->removeObject(nullptr));
}

TEST_F(StreetViewTest, HeightRangeCountsABoxTouchingWithinATolerance) {
    Object* object = camera({0, 0, -5}, {0, 0, -1});
    viewer->updateSelection();
    // A flat arrow: its box is the plane y = 0.
    viewer->heightRange = float2(0.00005f, 1.0f);
    EXPECT_TRUE(viewer->passesHeightRange(*object, 1.0));
    viewer->heightRange = float2(0.001f, 1.0f);
    EXPECT_FALSE(viewer->passesHeightRange(*object, 1.0));
    viewer->heightRange = float2(-1.0f, -0.001f);
    EXPECT_FALSE(viewer->passesHeightRange(*object, 1.0));
}

TEST_F(StreetViewTest, TextureCacheEvictsUnselectedAndGrowsWhenAllAreSelected) {
    ASSERT_TRUE(viewer->open(FixturePath("v0.sv")));
    // Nine objects naming the one image the file holds.
    std::vector<Object*> objects;
    for (int i = 0; i < 9; ++i) {
        Object* object = viewer->createObject();
        object->width = 4;
        object->height = 2;
        object->imageName = "cam_a";
        object->captureName = "t1";
        objects.push_back(object);
    }
    for (int i = 0; i < 8; ++i) {
        objects[i]->prepareTexture();
        ASSERT_NE(objects[i]->getTexture(), nullptr);
        EXPECT_EQ(objects[i]->pixels, nullptr); // handed to the upload
    }
    objects[1]->prepareTexture(); // has a texture: nothing happens
    EXPECT_EQ(viewer->textureCache().front(), objects[0]);
    objects[8]->prepareTexture(); // evicts the oldest unselected
    EXPECT_EQ(objects[0]->getTexture(), nullptr);
    EXPECT_EQ(viewer->textureCache().size(), 8u);
    EXPECT_EQ(viewer->textureCacheCapacity(), 8u);

    Object* selected[8];
    for (int i = 0; i < 8; ++i) selected[i] = objects[i + 1];
    viewer->select(selected, 8);
    objects[0]->prepareTexture();
    EXPECT_EQ(viewer->textureCacheCapacity(), 16u);
    EXPECT_EQ(viewer->textureCache().size(), 9u);
    for (Object* object : selected) EXPECT_NE(object->getTexture(), nullptr);

    // An object whose image cannot be read gets no texture.
    Object* missing = viewer->createObject();
    missing->width = 4;
    missing->height = 2;
    missing->imageName = "cam_b";
    missing->captureName = "t1";
    missing->prepareTexture();
    EXPECT_EQ(missing->getTexture(), nullptr);
}

TEST_F(StreetViewTest, ReleasingOrClosingWhileUploadsArePendingFreesNothingTwice) {
    ASSERT_TRUE(viewer->open(FixturePath("v0.sv")));
    Object* object = viewer->createObject();
    object->width = 4;
    object->height = 2;
    object->imageName = "cam_a";
    object->captureName = "t1";
    object->prepareTexture();
    ASSERT_NE(object->getTexture(), nullptr);
    object->releaseTexture(); // the upload is still in flight
    EXPECT_EQ(object->getTexture(), nullptr);
    object->prepareTexture(); // reads the image anew
    EXPECT_NE(object->getTexture(), nullptr);
    viewer->close(); // destroys the object with its upload pending
    context->flushAndWait();
    EXPECT_EQ(viewer->objectCount(), 0u);
}

// --- markers on the scene canvas ----------------------------------------------------------

TEST_F(StreetViewTest, MarkersUseTheDefaultStyleOnEnabledScreensOnly) {
    camera({0, 0, -5}, {1, 0, 0});
    viewer->updateSelection();
    viewer->prepare();
    Tarn::CanvasBuffer* lines = canvas().buffer(canvas().layer(), Tarn::DrawList::Lines);
    ASSERT_GT(lines->vertexCount(), 0u);
    EXPECT_EQ(lines->vertexAt<Tarn::CanvasLineVertex>(0)->color,
              Tarn::canvasColorCode(0xff0000ffu)); // red outline
    EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Triangles)->vertexCount(),
              0u);                            // not selected
    EXPECT_EQ(canvas().styleStackSize(), 0u); // every push popped
    canvas().reset();

    canvas().setActive(false);
    viewer->prepare();
    canvas().setActive(true);
    EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Lines)->vertexCount(), 0u);
    screen->setActive(false);
    viewer->prepare();
    EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Lines)->vertexCount(), 0u);
}

TEST_F(StreetViewTest, GroupColourInactiveFadeAndSelectedFill) {
    Object* object = camera({0, 0, -5}, {1, 0, 0});
    viewer->updateSelection();
    viewer->ownGroupCallback = [](StreetView*) { return 4; };
    viewer->styleCallback = [](int group, Tarn::DrawListStyle& style) {
        if (group == 4) style.setColor(Tarn::DrawListStyle::pointColor, 0xff00ff00u);
    };
    viewer->select(&object, 1);
    viewer->pickFlags |= StreetView::kCommitPick;
    viewer->prepare();
    Tarn::CanvasBuffer* lines = canvas().buffer(canvas().layer(), Tarn::DrawList::Lines);
    ASSERT_GT(lines->vertexCount(), 0u);
    EXPECT_EQ(lines->vertexAt<Tarn::CanvasLineVertex>(0)->color,
              Tarn::canvasColorCode(0xff00ff00u));
    // Both faces of the three triangles, filled with half the group colour's alpha (vertex
    // colours are stored linear and premultiplied).
    Tarn::CanvasBuffer* triangles = canvas().buffer(canvas().layer(), Tarn::DrawList::Triangles);
    ASSERT_EQ(triangles->commands.count, 2u);
    EXPECT_EQ(triangles->vertexAt<Tarn::CanvasTriangleVertex>(0)->color,
              Tarn::canvasColorCode(0x7f00ff00u));
    EXPECT_EQ(canvas().styleStackSize(), 0u);
    canvas().reset();

    viewer->activeGroupCallback = [](StreetView*) { return 9; }; // another group is active
    viewer->prepare();
    lines = canvas().buffer(canvas().layer(), Tarn::DrawList::Lines);
    ASSERT_GT(lines->vertexCount(), 0u);
    EXPECT_EQ(lines->vertexAt<Tarn::CanvasLineVertex>(0)->color,
              Tarn::canvasColorCode(0x3f00ff00u));
    EXPECT_EQ(canvas().styleStackSize(), 0u);
}

TEST_F(StreetViewTest, MarkersOutsideTheViewOrHeightRangeAreNotDrawn) {
    camera({0, 0, 5}, {1, 0, 0}); // behind the camera
    viewer->updateSelection();
    viewer->prepare();
    EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Lines)->vertexCount(), 0u);
    viewer->close();
    camera({0, 0, -5}, {1, 0, 0});
    viewer->updateSelection();
    viewer->heightRange = float2(3.0f, 4.0f);
    viewer->prepare();
    EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Lines)->vertexCount(), 0u);
}

TEST_F(StreetViewTest, HoveredMarkerShowsItsImageOnTheSideItLooksTo) {
    ASSERT_TRUE(viewer->open(FixturePath("v0.sv"))); // the reader of the image; its own cameras go
    while (viewer->objectCount() > 0) viewer->removeObject(viewer->objectAt(0));
    struct Case {
        double3 direction;
        bool right;
    } cases[] = {{{1, 0, 0}, true}, {{-1, 0, 0}, false}};
    for (const Case& c : cases) {
        Object* object = camera({0, 0, -5}, c.direction);
        object->width = 4;
        object->height = 2;
        object->imageName = "cam_a";
        object->captureName = "t1";
        viewer->updateSelection();
        // A hover pick straight down through the arrow's shaft.
        const double x = c.right ? 0.5 : -0.5;
        ASSERT_TRUE(pickAt({x, 5, -5}, {x, -5, -5}, 31));
        viewer->onPickEvent(Tarn::InteractableNode::EVENT_HOVER_MOVED, nullptr);
        viewer->prepare();
        Tarn::CanvasBuffer* images =
                canvas().buffer(canvas().layer(), Tarn::DrawList::ImagesInFront);
        ASSERT_EQ(images->vertexCount(), 4u);
        float minX = 10.0f, maxX = -10.0f;
        for (std::size_t i = 0; i < 4; ++i) {
            minX = std::min(minX, images->vertexAt<Tarn::CanvasImageVertex>(i)->position[0]);
            maxX = std::max(maxX, images->vertexAt<Tarn::CanvasImageVertex>(i)->position[0]);
        }
        EXPECT_NEAR(maxX - minX, 0.3f, 1e-5);
        // Drawn at half size: the tip at 0.7 / 5, position + 2 direction at 1 / 5 (mirrored
        // to the left).
        EXPECT_NEAR(c.right ? minX : maxX, c.right ? 0.2f : -0.2f, 1e-5);
        // Hovered outlines are brightened: red 0xff0000ff becomes 0xff5454ff.
        EXPECT_EQ(canvas().buffer(canvas().layer(), Tarn::DrawList::Lines)
                          ->vertexAt<Tarn::CanvasLineVertex>(0)
                          ->color,
                  Tarn::canvasColorCode(0xff5454ffu));
        EXPECT_EQ(canvas().styleStackSize(), 0u);
        canvas().reset();
        viewer->removeObject(object);
    }
}

} // namespace
