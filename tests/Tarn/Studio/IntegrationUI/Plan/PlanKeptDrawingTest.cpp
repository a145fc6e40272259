// The kept plan drawing: what an edit, its undo, a visibility or colour change, a selection
// change and the pointer do to it, and what a camera move does not.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "PlanTestSession.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/CanvasBuffer.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/ViewImage.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemAddOrRemove.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandPlanObjectTranslate.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDrawingCache.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"

using namespace Tarn::Studio::IntegrationUI;
using namespace Tarn::Studio::IntegrationUI::Testing;
using filament::math::double3;
using Tarn::InteractableNode;
using State = PlanDrawingCache::ObjectState;

namespace {

// A square room of the layer (the Shape layer by default) with its lower left corner at (x, z)
// (z northward negative).
GeometryItem* AddRoom(PlanTestSession& s, double x, double z, Layer* layer = nullptr) {
    auto* room = s.AddTo<GeometryItem>(layer != nullptr ? layer : s.shapes, "Room");
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
    data.vertices = {{x, 0, z}, {x + 2, 0, z}, {x + 2, 0, z - 2}, {x, 0, z - 2}};
    Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
    room->GetPlanShape()->markChanged();
    return room;
}

struct KeptSession : PlanTestSession {
    PlanDrawingCache& cache() { return delegator->drawingCache(); }
    State state(GeometryItem* item) { return cache().stateOf(item->GetPlanShape()); }
    std::size_t rebuilds() { return cache().counts().rebuilds; }
    Tarn::DrawList& canvas() { return *screen->getScene()->getCanvas(); }
    /// One frame drawn into an emptied canvas (the engine empties it every frame).
    void drawnFrame() {
        canvas().reset();
        frame();
    }
    /// A drawn frame whose pictures are drawn too, as the render phase of the editor's frame
    /// draws them.
    void renderedFrame() {
        drawnFrame();
        Tarn::ViewImage::RenderWaiting(plan->getContext());
    }
    void step(void (*request)()) {
        request();
        Manager().Flush();
        drawnFrame();
    }
};

} // namespace

// An edit redraws the chunk of the edited object, once; its undo gives the drawing back as it
// was; the redo gives the edited one again.
TEST(PlanKeptDrawing, AnEditAndItsUndoShowInTheKeptDrawing) {
    KeptSession s;
    GeometryItem* a = AddRoom(s, 0, 0);
    GeometryItem* b = AddRoom(s, 3, 0);
    s.drawnFrame();
    const State before = s.state(a);
    ASSERT_TRUE(before.inDrawing);
    ASSERT_NE(before.drawing, 0u);
    EXPECT_EQ(s.state(b).drawing, before.drawing); // neighbours: one chunk

    const std::size_t made = s.rebuilds();
    Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo, a->GetPlanShape(),
                                               double3(0.5, 0, 0));
    Manager().Flush();
    s.drawnFrame();
    const State moved = s.state(a);
    EXPECT_TRUE(moved.inDrawing);
    EXPECT_NE(moved.drawing, before.drawing);
    EXPECT_EQ(s.rebuilds(), made + 1);
    s.drawnFrame();
    EXPECT_EQ(s.rebuilds(), made + 1); // nothing changed since: nothing drawn again

    s.step(Tarn::Studio::RequestUndo);
    EXPECT_EQ(s.state(a).drawing, before.drawing);
    s.step(Tarn::Studio::RequestRedo);
    EXPECT_EQ(s.state(a).drawing, moved.drawing);
}

// Selecting takes the object out of its chunk's drawing (the selection is drawn over it every
// frame); deselecting puts it back, drawn as it was before.
TEST(PlanKeptDrawing, ASelectionChangeShowsInTheKeptDrawing) {
    KeptSession s;
    GeometryItem* a = AddRoom(s, 0, 0);
    AddRoom(s, 3, 0);
    s.drawnFrame();
    const State before = s.state(a);
    s.project->selection.Select(a);
    s.drawnFrame();
    const State selected = s.state(a);
    EXPECT_FALSE(selected.inDrawing);
    EXPECT_NE(selected.drawing, before.drawing);
    EXPECT_EQ(s.delegator->selection.shapes.size(), 1u);
    s.project->selection.Reset();
    s.drawnFrame();
    EXPECT_TRUE(s.state(a).inDrawing);
    EXPECT_EQ(s.state(a).drawing, before.drawing);
}

// Hiding a layer takes its drawings out of the views, and showing it again brings the same
// drawings back without drawing them again; a colour change draws them again in the new colour,
// and the old colour gives the old drawing.
TEST(PlanKeptDrawing, VisibilityAndColourChangesShowInTheKeptDrawing) {
    KeptSession s;
    GeometryItem* a = AddRoom(s, 0, 0);
    s.drawnFrame();
    const State before = s.state(a);
    const std::size_t shown = s.canvas().keptContentCount();
    ASSERT_GT(shown, 0u);
    const std::size_t made = s.rebuilds();

    s.shapes->setHidden(true);
    s.drawnFrame();
    EXPECT_FALSE(s.state(a).indexed);
    EXPECT_EQ(s.canvas().keptContentCount(), shown - 1);
    s.shapes->setHidden(false);
    s.drawnFrame();
    EXPECT_EQ(s.canvas().keptContentCount(), shown);
    EXPECT_EQ(s.state(a).drawing, before.drawing);
    EXPECT_EQ(s.rebuilds(), made);

    const filament::math::float3 colour = s.shapes->color;
    s.shapes->color = {0.1f, 0.9f, 0.2f};
    s.drawnFrame();
    EXPECT_NE(s.state(a).drawing, before.drawing);
    EXPECT_EQ(s.rebuilds(), made + 1);
    s.shapes->color = colour;
    s.drawnFrame();
    EXPECT_EQ(s.state(a).drawing, before.drawing);
}

// The settings the delegator's source gives (the preference's, in the editor) are read every
// frame: hiding the shape layers there takes their drawing away in the next frame, and the
// renderer draws with the alpha of other stages the source gives.
TEST(PlanKeptDrawing, TheSettingsOfItsSourceReachEveryFrame) {
    KeptSession s;
    AddRoom(s, 0, 0);
    s.drawnFrame();
    const std::size_t shown = s.canvas().keptContentCount();
    ASSERT_GT(shown, 0u);
    auto* renderer = dynamic_cast<PlanRenderer*>(s.plan->renderer());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->settings.offStageAlpha, 0.5f);

    s.settings.shapeLayersVisible = false;
    s.settings.offStageAlpha = 0.25f;
    s.drawnFrame();
    EXPECT_EQ(s.canvas().keptContentCount(), shown - 1);
    EXPECT_EQ(renderer->settings.offStageAlpha, 0.25f);
    EXPECT_FALSE(s.delegator->displaySettings.shapeLayersVisible);

    s.settings = PlanDisplaySettings{};
    s.drawnFrame();
    EXPECT_EQ(s.canvas().keptContentCount(), shown);
    EXPECT_EQ(renderer->settings.offStageAlpha, 0.5f);
}

// A removed POI ends with the history entry that held it (its label's text goes first), before
// a frame saw it go or while its layer is hidden; the index forgets it then, and the layer draws
// only the POI that stays.
TEST(PlanKeptDrawing, AnObjectThatEndsLeavesTheDrawing) {
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        KeptSession s;
        POIItem* pois[2] = {};
        for (int i = 0; i < 2; ++i) {
            pois[i] = s.AddTo<POIItem>(s.symbols, i == 0 ? "Gone" : "Stays");
            pois[i]->GetLabel()->point = double3(3.0 * i, 0, 0);
            pois[i]->GetLabel()->markChanged();
        }
        const auto state = [&s](POIItem* poi) { return s.cache().stateOf(poi->GetLabel()); };
        s.drawnFrame();
        ASSERT_EQ(s.cache().counts().objects, 2u);
        ASSERT_TRUE(state(pois[1]).inDrawing);
        const std::uint32_t both = state(pois[1]).drawing;

        s.symbols->setHidden(hidden);
        s.drawnFrame();
        RunCommand<CommandItemAddOrRemove<1>>(s.project, s.symbols, pois[0]);
        Manager().Reset();
        ASSERT_FALSE(ReferenceInfo::IsAlive(pois[0]));
        s.drawnFrame();
        s.symbols->setHidden(false);
        s.drawnFrame();
        EXPECT_EQ(s.cache().counts().objects, 1u);
        EXPECT_EQ(s.cache().counts().drawnObjects, 1u);
        EXPECT_TRUE(state(pois[1]).inDrawing);
        EXPECT_NE(state(pois[1]).drawing, both);
        EXPECT_EQ(state(pois[1]).neighbours, 1u);
    }
}

// A camera move culls the chunks again and draws nothing again; the object under the pointer is
// drawn over the kept drawing, which stays as it is.
TEST(PlanKeptDrawing, ACameraMoveAndTheHoverDrawNothingAgain) {
    KeptSession s;
    GeometryItem* a = AddRoom(s, 0, 0);
    s.drawnFrame();
    const State before = s.state(a);
    const std::size_t made = s.rebuilds();
    Tarn::Camera& camera = *s.screen->getCamera();
    const filament::math::mat4 home = camera.getModelMatrix();
    for (double x : {1.0, 3.0, -2.0}) {
        camera.setModelMatrix(filament::math::mat4::translation(double3(x, 0, 0)) * home);
        s.drawnFrame();
    }
    camera.setModelMatrix(home);
    s.drawnFrame();
    EXPECT_EQ(s.rebuilds(), made);
    EXPECT_EQ(s.state(a).drawing, before.drawing);

    // Over nothing the canvas draws no fill; over the room, the room's highlighted fill.
    const auto fills = [&s] {
        return s.canvas().buffer(1, Tarn::DrawList::Triangles)->vertexCount();
    };
    ASSERT_FALSE(s.send(InteractableNode::EVENT_HOVER_MOVED, {8, 0, 5}));
    s.drawnFrame();
    const std::size_t empty = fills();
    s.send(InteractableNode::EVENT_HOVER_MOVED, {1, 0, -1});
    ASSERT_EQ(s.delegator->hover.pick.object, a->GetPlanShape());
    s.canvas().reset();
    s.frame();
    EXPECT_GT(fills(), empty);
    EXPECT_EQ(s.rebuilds(), made);
    EXPECT_EQ(s.state(a).drawing, before.drawing);
}

// Many small objects of a layer share a few renderables (one per chunk of nearby objects), and
// every one of them is in the kept drawing.
TEST(PlanKeptDrawing, ManyObjectsShareAFewRenderables) {
    KeptSession s;
    constexpr int kNodes = 5000;
    for (int i = 0; i < kNodes; ++i) {
        auto* node = s.AddTo<GraphNodeItem>(s.route, "N");
        node->setPosition(double3(0.01 * (i % 100), 0, -0.01 * (i / 100)));
    }
    s.drawnFrame();
    const PlanDrawingCache::Counts counts = s.cache().counts();
    EXPECT_EQ(counts.objects, std::size_t(kNodes));
    EXPECT_EQ(counts.drawnObjects, std::size_t(kNodes));
    EXPECT_LE(counts.renderables, std::size_t(kNodes / 256));
    EXPECT_EQ(s.canvas().keptContentCount(), counts.renderables);
}

namespace {

/// The session's camera moved to (x, height, z) looking straight down, with a far plane that
/// reaches the ground from high up.
void LookDownFrom(KeptSession& s, double x, double height, double z) {
    s.screen->getCamera()->setProjection(0, -0.1, 0.1, -0.05, 0.05, 0.1, 100000.0);
    s.screen->getCamera()->setModelMatrix(filament::math::mat4::lookAt(
            double3(x, height, z), double3(x, 0, z), double3(0, 0, -1)));
}

void WaitForRest() {
    std::this_thread::sleep_for(
            std::chrono::duration<double>(PlanDrawingCache::kRestSeconds + 0.05));
}

} // namespace

// A chunk's detail in a picture follows its size on the screen: as drawn when large, its
// objects' outlines when small, its box when a few pixels across, nothing below a pixel.
TEST(PlanKeptDrawing, ChunkDetailFollowsItsSizeOnTheScreen) {
    using Detail = PlanDrawingCache::ChunkDetail;
    const struct {
        double pixels;
        Detail detail;
    } table[] = {{0.0, Detail::None},
                 {0.99, Detail::None},
                 {1.0, Detail::Box},
                 {11.9, Detail::Box},
                 {12.0, Detail::Outline},
                 {47.9, Detail::Outline},
                 {48.0, Detail::Full},
                 {5000.0, Detail::Full},
                 {std::numeric_limits<double>::infinity(), Detail::Full},
                 {std::numeric_limits<double>::quiet_NaN(), Detail::Full}};
    for (const auto& row : table) {
        EXPECT_EQ(PlanDrawingCache::detailFor(row.pixels), row.detail) << row.pixels << " px";
    }

    // The session's screen: 200 x 100 pixels over 20 x 10 m of ground from 10 m up.
    KeptSession s;
    const filament::math::mat4 clip = s.screen->getCamera()->getProjectionMatrix() *
                                      s.screen->getCamera()->computeViewMatrix();
    EXPECT_NEAR(PlanDrawingCache::pixelsAcross({0, 0, 0}, {1, 0, 0.5}, clip, 200, 100), 20.0, 1e-6);
    EXPECT_NEAR(PlanDrawingCache::pixelsAcross({3, 0, -2}, {0.5, 0, 2}, clip, 200, 100), 40.0,
                1e-6);
    EXPECT_TRUE(std::isinf(PlanDrawingCache::pixelsAcross({0, 10, 0}, {1, 1, 1}, clip, 200, 100)))
            << "partly behind the camera";
}

/// Pictures taken whole or in the part that changed.
static std::size_t Retakes(const PlanDrawingCache::Counts& counts) {
    return counts.pictures + counts.partPictures;
}

// With pictures, the view's canvas shows one picture of the kept drawings; while the camera
// moves the picture only moves, and it is taken again once the camera has rested, or at once
// when what it shows changed while the camera rests.
TEST(PlanKeptDrawing, APictureIsTakenAgainWhenTheCameraRests) {
    KeptSession s;
    s.cache().setPictures(true);
    GeometryItem* a = AddRoom(s, 0, 0);
    AddRoom(s, 3, 0);
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().pictures, 1u);
    EXPECT_EQ(s.canvas().keptContentCount(), 1u) << "the picture, not the chunks";
    EXPECT_EQ(s.cache().counts().pictured, s.cache().counts().renderables);

    LookDownFrom(s, 1, 10, 0);
    s.drawnFrame();
    LookDownFrom(s, 2, 10, 0);
    s.drawnFrame();
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().pictures, 1u) << "moved, not taken";
    WaitForRest();
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().pictures, 2u) << "taken when the camera rests";
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().pictures, 2u);

    // An edit at rest shows at once; one while the camera moves once it rests.
    Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo, a->GetPlanShape(),
                                               double3(0.5, 0, 0));
    Manager().Flush();
    s.drawnFrame();
    EXPECT_EQ(Retakes(s.cache().counts()), 3u);
    const std::size_t parts = s.cache().counts().partPictures;
    LookDownFrom(s, 3, 10, 0);
    s.step(Tarn::Studio::RequestUndo);
    EXPECT_EQ(Retakes(s.cache().counts()), 3u);
    WaitForRest();
    s.drawnFrame();
    EXPECT_EQ(Retakes(s.cache().counts()), 4u);
    EXPECT_EQ(s.cache().counts().partPictures, parts) << "a moved camera takes it whole";

    s.cache().setPictures(false);
    s.drawnFrame();
    EXPECT_EQ(s.canvas().keptContentCount(), s.cache().counts().renderables);
}

// While the camera rests, a change of the kept drawings that leaves the picture's own as they
// were (an edit far out of the view) takes no picture; an edit in the view takes one, at once.
TEST(PlanKeptDrawing, AChangeOutOfThePictureTakesNoPicture) {
    KeptSession s;
    s.cache().setPictures(true);
    // A room in the view, another 100 m east in a layer of its own (so in a chunk of its own).
    Layer* far = s.AddLayer(s.s1, "Far");
    Layer::ApplyLayerType(far, kLayerShape);
    GeometryItem* near = AddRoom(s, 0, 0);
    GeometryItem* away = AddRoom(s, 100, 0, far);
    LookDownFrom(s, 1, 10, -1);
    s.renderedFrame();
    WaitForRest();
    s.renderedFrame();
    const PlanDrawingCache::Counts atRest = s.cache().counts();
    ASSERT_EQ(atRest.pictured, 1u) << "the far room is not in the picture";

    const auto move = [&](GeometryItem* item) {
        Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo,
                                                   item->GetPlanShape(), double3(0.5, 0, 0));
        Manager().Flush();
        s.renderedFrame();
    };
    move(away);
    EXPECT_EQ(s.cache().counts().pictures, atRest.pictures) << "nothing it shows changed";
    EXPECT_EQ(s.cache().counts().unchangedPictures, atRest.unchangedPictures + 1);
    move(near);
    EXPECT_EQ(Retakes(s.cache().counts()), Retakes(atRest) + 1) << "shown at once";
    s.renderedFrame();
    EXPECT_EQ(Retakes(s.cache().counts()), Retakes(atRest) + 1) << "taken once";
}

// While the camera rests, an edit of one chunk among several in the view draws again only the
// part of the picture it changed; an edit whose rectangle is most of the picture takes it whole.
TEST(PlanKeptDrawing, AnEditAtRestRetakesOnlyThePartItChanged) {
    KeptSession s;
    s.cache().setPictures(true);
    // Rooms in layers of their own (chunks of their own) across the view.
    std::vector<GeometryItem*> rooms;
    for (int i = 0; i < 4; ++i) {
        Layer* layer = s.AddLayer(s.s1, ("Row " + std::to_string(i)).c_str());
        Layer::ApplyLayerType(layer, kLayerShape);
        rooms.push_back(AddRoom(s, -6.0 + 4.0 * i, -1.0, layer));
    }
    LookDownFrom(s, 0, 10, -1);
    s.renderedFrame();
    WaitForRest();
    s.renderedFrame();
    const PlanDrawingCache::Counts atRest = s.cache().counts();
    ASSERT_EQ(atRest.pictured, 4u);

    Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo,
                                               rooms[1]->GetPlanShape(), double3(0.3, 0, 0));
    Manager().Flush();
    s.renderedFrame();
    EXPECT_EQ(s.cache().counts().partPictures, atRest.partPictures + 1) << "its part";
    EXPECT_EQ(s.cache().counts().pictures, atRest.pictures) << "not the whole picture";

    // Seen from close above, the room's chunk is most of the picture.
    LookDownFrom(s, -1, 1.0, -2);
    s.renderedFrame();
    WaitForRest();
    s.renderedFrame();
    const PlanDrawingCache::Counts close = s.cache().counts();
    Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo,
                                               rooms[1]->GetPlanShape(), double3(0.1, 0, 0));
    Manager().Flush();
    s.renderedFrame();
    EXPECT_EQ(s.cache().counts().pictures, close.pictures + 1) << "whole";
    EXPECT_EQ(s.cache().counts().partPictures, close.partPictures);
}

// A view's picture keeps its points relative to the world origin: when the origin moved while
// the view was not shown (another view went far), the picture is laid out again as soon as the
// view shows, though its camera did not move; a view at rest is not laid out again otherwise.
TEST(PlanKeptDrawing, APictureIsPlacedAgainWhenTheOriginMovedWhileItsViewWasHidden) {
    KeptSession s;
    s.cache().setPictures(true);
    AddRoom(s, 0, 0);
    s.drawnFrame();
    s.drawnFrame();
    const std::size_t placed = s.cache().counts().placings;
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().placings, placed) << "at rest, the picture stays laid out";

    Tarn::Context& context = s.plan->getContext();
    const double3 before = context.getWorldOrigin();
    s.screen->setActive(false);
    context.setWorldOrigin(double3(250000.0, 0.0, -2000000.0));
    s.drawnFrame();
    s.screen->setActive(true);
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().placings, placed + 1) << "laid out around the new origin";
    s.drawnFrame();
    EXPECT_EQ(s.cache().counts().placings, placed + 1);
    context.setWorldOrigin(before);
}

// A picture from far away shows the chunk with less detail, and nothing of it once it is
// smaller than a pixel.
TEST(PlanKeptDrawing, APictureFromFarAwayShowsChunksWithLessDetail) {
    KeptSession s;
    s.cache().setPictures(true);
    AddRoom(s, 0, 0);
    AddRoom(s, 3, 0);
    // The chunk is 5 m across: 50 px from 10 m up, 25 px from 20 m, 5 px from 100 m, under a
    // pixel from 1 km.
    const struct {
        double height;
        std::size_t coarse;
        std::size_t shown;
    } table[] = {{10, 0, 1}, {20, 1, 1}, {100, 1, 1}, {1000, 0, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.height);
        LookDownFrom(s, 2.5, row.height, -1);
        s.drawnFrame();
        WaitForRest();
        s.drawnFrame();
        EXPECT_EQ(s.cache().counts().pictured, row.shown);
        EXPECT_EQ(s.cache().counts().picturedCoarse, row.coarse);
    }
}

// Many layers at rest: a frame looks at a few of them in turn, not at all of them (each layer
// holds a room and its neighbour, in one chunk). An edit by a
// command draws again the one chunk it changed, in the next frame; a change nothing told of (a
// colour written in place) still shows once its layer's turn came.
TEST(PlanKeptDrawing, AFrameAtRestLooksAtAFewLayersAndAnEditedOneIsRedrawn) {
    KeptSession s;
    constexpr int kLayers = 200;
    std::vector<GeometryItem*> rooms;
    std::vector<Layer*> layers;
    for (int i = 0; i < kLayers; ++i) {
        Layer* layer = s.AddLayer(s.s1, "Floor part " + std::to_string(i));
        Layer::ApplyLayerType(layer, kLayerShape);
        layers.push_back(layer);
        rooms.push_back(AddRoom(s, 0.2 * (i % 20), -0.2 * (i / 20), layer));
        AddRoom(s, 0.2 * (i % 20) + 3.0, -0.2 * (i / 20), layer); // a neighbour in its chunk
    }
    s.drawnFrame();
    s.drawnFrame();
    const PlanDrawingCache::Counts atRest = s.cache().counts();
    ASSERT_EQ(atRest.objects, std::size_t(2 * kLayers));
    EXPECT_LE(atRest.layersLooked, std::size_t(64));

    GeometryItem* edited = rooms[150];
    const State before = s.state(edited);
    ASSERT_TRUE(before.inDrawing);
    Manager().Push<CommandPlanObjectTranslate>(Tarn::Studio::CommandAction::Redo,
                                               edited->GetPlanShape(), double3(0.5, 0, 0));
    Manager().Flush();
    s.drawnFrame();
    EXPECT_NE(s.state(edited).drawing, before.drawing);
    EXPECT_TRUE(s.state(edited).inDrawing);
    EXPECT_EQ(s.rebuilds(), atRest.rebuilds + 1);
    s.drawnFrame();
    EXPECT_EQ(s.rebuilds(), atRest.rebuilds + 1);
    EXPECT_LE(s.cache().counts().layersLooked, std::size_t(64));

    const State coloured = s.state(rooms[40]);
    layers[40]->color = {0.9f, 0.1f, 0.1f};
    for (int i = 0; i < 6 && s.state(rooms[40]).drawing == coloured.drawing; ++i) s.drawnFrame();
    EXPECT_NE(s.state(rooms[40]).drawing, coloured.drawing);
    EXPECT_EQ(s.rebuilds(), atRest.rebuilds + 2);
}
