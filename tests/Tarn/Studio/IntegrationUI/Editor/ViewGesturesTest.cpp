// Pointer gestures in the editor's views as the running editor routes them: the four views of
// the main screen set up as at start-up, with their pick handlers, recognizers, orbit cameras,
// gizmos and the plan view, fed by a window input queue as the window's event handler fills it,
// one engine frame at a time. A drag on what picking takes edits the document and leaves the
// camera where it was; a drag on empty ground moves the camera and records nothing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <unistd.h>


#include "Studio/IntegrationUI/Document/DocumentTestSupport.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandUndo.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/EditorState/RequestZoomTo.h"
#include "Tarn/Studio/IntegrationUI/Document/GeometryItem.h"
#include "Tarn/Studio/IntegrationUI/Document/GraphNodeItem.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/ModelItem.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanViewSetup.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;
using Testing::EngineContext;

constexpr float kSide = 600.0f; // the top view's square viewport, drawable pixels
constexpr int kSteps = 20;      // motion steps of a drag, as a hand moves

/// The editor's views and plan view on the tests' engine context, made once for the suite.
struct Views {
    Screen* main = nullptr;
    Screen* top = nullptr;
    Plan::Plan* plan = nullptr;
    InputManager queue;
};
Views* gViews = nullptr;

class ViewGestures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Context& context = EngineContext();
        GlobalContext& global = GlobalContext::Instance();
        gViews = new Views;
        gViews->main = new Screen(context, nullptr);
        global.mainScreen = gViews->main;
        global.BindEngine(&context, gViews->main->getScene(), nullptr);
        InitializeMultiViewScreen();
        InitializeGizmos();
        const std::array<Screen*, 4> views = GetViewScreens();
        gViews->plan = InitializePlanView(std::span<Screen* const>(views.data(), 2), {});
        // The 1-view top layout: the top view alone, over the whole square.
        for (Screen* view : views) view->setActive(false);
        gViews->top = views[1];
        gViews->top->setActive(true);
        gViews->top->setViewport(0, 0, kSide, kSide);
        // The window's input queue, as the plan's key state reads it.
        context.bindWindow(nullptr, nullptr, nullptr, &gViews->queue, nullptr);
        gViews->queue.addHandler(gViews->top);
    }
    static void TearDownTestSuite() {
        GlobalContext& global = GlobalContext::Instance();
        EngineContext().bindWindow(nullptr, nullptr, nullptr, nullptr, nullptr);
        global.mainScreen = nullptr;
        global.BindEngine(nullptr, nullptr, nullptr);
        delete gViews;
        gViews = nullptr;
    }

    ViewGestures() : f(kLayerShape) {
        GlobalContext& global = GlobalContext::Instance();
        global.SetFlag(GlobalFlag::LayerLock); // as the editor starts
        global.CurrentMode() = InteractionMode::Navigation;
        CommandManager::Get().Reset();
        Project* project = f.project;
        project->plan = gViews->plan;
        project->scene = gViews->main->getScene();
        project->stages.push_back(f.stage);
        f.root->node()->setParent(gViews->main->getScene()->getRoot());
        shapes = f.layer;
        symbols = AddLayer("Symbols", kLayerSymbol);
        route = AddLayer("Route", kLayerRoute);
        objects = AddLayer("Objects", kLayerObject);

        room = AddTo<GeometryItem>(shapes, "Room");
        Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
        data.vertices = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
        Tarn::ShapeData::addSegment(data, 4, Tarn::ShapeData::ClosedRing{});
        room->GetPlanShape()->flags |= Plan::Object::Changed;
        poi = AddTo<POIItem>(symbols, "POI");
        poi->setPosition(double3(-5, 0, 4));
        node = AddTo<GraphNodeItem>(route, "Node");
        node->GetPlanNode()->point = double3(5, 0, 4);
        model = AddTo<ModelItem>(objects, "Model");
        model->setTransform(mat4::translation(double3(4, 0, -5)));

        // The top view's pose of start-up, whatever an earlier test made of it.
        gViews->top->getManipulator()->setModelMatrix(
                LookAtMatrix({0, 20, 0}, {0, 2, 0}, {0, 0, -1}));
        global.SetEditorState(project);
        project->selection.currentStage = f.stage;
        project->selection.currentLayer = shapes;
        for (int i = 0; i < 3; ++i) Frame();
    }
    ~ViewGestures() override {
        GlobalContext& global = GlobalContext::Instance();
        gViews->queue.reset();
        global.CurrentMode() = InteractionMode::Navigation;
        f.project->selection.Reset();
        UpdateGizmoTargets();
        CommandManager::Get().Reset();
        global.SetEditorState(nullptr);
        f.root->node()->setParent(nullptr);
    }

    Layer* AddLayer(const char* name, std::int32_t type) {
        Layer* layer = Project::CreateItem<Layer>(f.project, name);
        Layer::ApplyLayerType(layer, type);
        layer->stage = f.stage;
        f.stage->layers.push_back(layer);
        layer->node()->setParent(f.stage->node());
        return layer;
    }
    template <class T> T* AddTo(Layer* layer, const char* name) {
        T* item = Project::CreateItem<T>(f.project, name);
        item->SetParent(layer);
        layer->items.push_back(item);
        if (item->node() != nullptr) item->node()->setParent(layer->node());
        return item;
    }
    /// Makes the item the only selected one, its layer the current one (as a click on it does).
    void Select(Item* item) {
        f.project->selection.Select(item);
        f.project->selection.currentLayer = item->GetParent();
    }

    /// One engine frame: the nodes' reset, input, events, the views' update (the plan view
    /// draws, the gizmos follow) and the next frame's flush.
    static void Frame() {
        Context& context = EngineContext();
        context.resetNodes();
        UpdateGizmoTargets();
        gViews->queue.dispatch(1.0f / 60.0f);
        context.getEventManager()->dispatch();
        gViews->main->update();
        CommandManager::Get().Flush();
    }
    /// The window pixel (bottom-left origin) where the top view shows a world point.
    static double2 PixelOf(const double3& world) {
        const Camera& camera = *gViews->top->getCamera();
        const double4 clip =
                camera.getProjectionMatrix() * (camera.computeViewMatrix() * double4(world, 1.0));
        return double2((clip.x / clip.w + 1.0) * 0.5 * kSide,
                       (clip.y / clip.w + 1.0) * 0.5 * kSide);
    }
    /// The ground point under a window pixel of the top view.
    static double3 GroundAt(const double2& pixel) {
        PickRay ray;
        ray.fromScreen(*gViews->top, pixel.x, pixel.y);
        const double3 d = ray.world.end - ray.world.start;
        return ray.world.start - d * (ray.world.start.y / d.y);
    }
    static mat4 CameraMatrix() { return gViews->top->getCamera()->getModelMatrix(); }

    /// A drag with the left button from one pixel to another in kSteps motion steps, a frame
    /// each, with the modifiers held from before the press until after the release.
    static void DragPixels(const double2& a, const double2& b, std::uint16_t modifiers = 0) {
        InputManager& q = gViews->queue;
        q.pushPointerPosition(float(a.x), float(a.y));
        Frame();
        if (modifiers != 0) {
            q.pushPressed(modifiers);
            Frame();
        }
        q.pushPressed(InputSnapshot::BUTTON_LEFT);
        q.pushPointer(0, float(a.x), float(a.y), InputManager::PHASE_DOWN);
        Frame();
        for (int s = 1; s <= kSteps; ++s) {
            const double2 p = a + (b - a) * (double(s) / kSteps);
            q.pushPointerPosition(float(p.x), float(p.y));
            q.pushPointer(0, float(p.x), float(p.y), InputManager::PHASE_MOVED);
            Frame();
        }
        q.pushReleased(InputSnapshot::BUTTON_LEFT);
        q.pushPointer(0, float(b.x), float(b.y), InputManager::PHASE_UP);
        Frame();
        if (modifiers != 0) q.pushReleased(modifiers);
        Frame();
        Frame();
    }
    static void Drag(const double3& from, const double3& to, std::uint16_t modifiers = 0) {
        DragPixels(PixelOf(from), PixelOf(to), modifiers);
    }

    static std::string CurrentEntry() {
        const CommandHistory::Entry* entry = CommandManager::Get().History().Current();
        return entry != nullptr ? entry->command->name() : std::string();
    }
    static int Entries() { return CommandManager::Get().History().Size(); }

    Testing::ProjectFixture f;
    Layer* shapes = nullptr;
    Layer* symbols = nullptr;
    Layer* route = nullptr;
    Layer* objects = nullptr;
    GeometryItem* room = nullptr;
    POIItem* poi = nullptr;
    GraphNodeItem* node = nullptr;
    ModelItem* model = nullptr;
};

void ExpectNear(const double3& actual, const double3& expected, double tolerance) {
    EXPECT_LT(length(actual - expected), tolerance)
            << actual.x << ", " << actual.y << ", " << actual.z;
}

void ExpectSameMatrix(const mat4& actual, const mat4& expected) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-9) << c << r;
}

// What the pointer lands on moves with it, in one history entry; the view stays, and Undo puts
// the item back.
TEST_F(ViewGestures, DraggingWhatIsPickedMovesItAndNotTheView) {
    const double3 east5(5, 0, 0);
    const Tarn::Impl::FeatureD& shape = GeometryItem::GetShapeData(*room);
    struct Case {
        const char* what;
        int mode;
        Item* selected; // null: nothing is selected
        double3 from;   // where the pointer takes hold
        const char* entry;
        std::function<double3()> point; // a point of what is dragged
    } cases[] = {
            {"a room",
             InteractionMode::Navigation,
             room,
             {0, 0, 0},
             "Object - Translate",
             [&] { return shape.vertices[0]; }},
            {"a POI",
             InteractionMode::Navigation,
             poi,
             {-5, 0, 4},
             "Object - Translate",
             [&] { return poi->worldPosition(); }},
            {"a graph node",
             InteractionMode::Navigation,
             node,
             {5, 0, 4},
             "Graph - Move Node",
             [&] { return node->worldPosition(); }},
            {"a vertex",
             InteractionMode::ShapeEditing,
             nullptr,
             {2, 0, 2},
             "Shape - Translate Vertex",
             [&] { return shape.vertices[2]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandManager::Get().Reset();
        f.project->selection.Reset();
        f.project->selection.currentLayer = shapes;
        if (c.selected != nullptr) Select(c.selected);
        GlobalContext::Instance().CurrentMode() = c.mode;
        for (int i = 0; i < 2; ++i) Frame();
        const double3 before = c.point();
        const mat4 camera = CameraMatrix();
        const int entries = Entries();
        Drag(c.from, c.from + east5);
        EXPECT_EQ(Entries(), entries + 1);
        EXPECT_EQ(CurrentEntry(), c.entry);
        ExpectSameMatrix(CameraMatrix(), camera);
        ExpectNear(c.point(), before + east5, 1e-3);
        RequestUndo();
        Frame();
        ExpectNear(c.point(), before, 1e-9);
    }
}

// A drag that starts on no selected object turns to the view: the ground under the pointer
// follows the pointer, and nothing is recorded or moved.
TEST_F(ViewGestures, ADragOnEmptyGroundPans) {
    Select(room);
    Frame();
    const double2 a = PixelOf({6, 0, -6});
    const double2 b = a + double2(-120, 60);
    const double3 grabbed = GroundAt(a);
    const mat4 camera = CameraMatrix();
    const int entries = Entries();
    DragPixels(a, b);
    EXPECT_EQ(Entries(), entries);
    EXPECT_GT(length(CameraMatrix()[3].xyz - camera[3].xyz), 1.0);
    ExpectNear(GroundAt(b), grabbed, 0.05);
    ExpectNear(GeometryItem::GetShapeData(*room).vertices[0], {-2, 0, -2}, 1e-9);
}

// Space and a drag select what the rectangle holds: the view stays and the selection is the
// room's, not emptied by a rectangle that panned away from it.
TEST_F(ViewGestures, SpaceDragSelectsInARectangleWithoutPanning) {
    InputManager& q = gViews->queue;
    q.pushKey(PlanStateHandler::kSpaceKey, InputManager::KEY_ACTION_DOWN);
    Frame();
    const mat4 camera = CameraMatrix();
    Drag({-3, 0, -3}, {3, 0, 3});
    q.pushKey(PlanStateHandler::kSpaceKey, InputManager::KEY_ACTION_UP);
    Frame();
    ExpectSameMatrix(CameraMatrix(), camera);
    const Selection& selection = f.project->selection;
    EXPECT_EQ(selection.Count(), 1u);
    EXPECT_TRUE(selection.selected.contains(room));
}

// Ctrl and a drag on a selected room leave it in place and put a copy where the pointer let go.
TEST_F(ViewGestures, ACtrlDragCloneLandsUnderThePointer) {
    Select(room);
    Frame();
    const mat4 camera = CameraMatrix();
    Drag({0, 0, 0}, {6, 0, 3}, InputSnapshot::MOD_CONTROL);
    ExpectSameMatrix(CameraMatrix(), camera);
    EXPECT_EQ(CurrentEntry(), "Object(s) - Clone");
    ASSERT_EQ(shapes->items.size(), 2u);
    ExpectNear(GeometryItem::GetShapeData(*room).vertices[0], {-2, 0, -2}, 1e-9);
    auto* clone = dynamic_cast<GeometryItem*>(shapes->items[1]);
    ASSERT_NE(clone, nullptr);
    ExpectNear(GeometryItem::GetShapeData(*clone).vertices[0], {4, 0, 1}, 1e-3);
}

// The gizmo's move handle moves the model along its axis, plainly or with Ctrl held (Ctrl also
// turns the camera when it drags the ground), in one entry; the view stays.
TEST_F(ViewGestures, TheGizmoMovesTheModelAndNotTheView) {
    Select(model);
    for (int i = 0; i < 2; ++i) Frame();
    Gizmo* gizmo = GlobalContext::Instance().FindIndexedObject<Gizmo>(1);
    ASSERT_NE(gizmo, nullptr);
    ASSERT_EQ(gizmo->getTarget(), static_cast<void*>(model->node()));
    // A pixel on the x handle: walking left from far right of the model's pixel, the first the
    // gizmo takes (the arrow's tip reaches farthest).
    const auto handleOfX = [&] {
        const double2 centre = PixelOf(model->transform()[3].xyz);
        const mat4 volume = gizmo->getOrientedVolume(mat4());
        for (int dx = 300; dx > 0; dx -= 2) {
            PickResult pick;
            pick.fromScreen(*gViews->top, centre.x + dx, centre.y);
            PickContext context;
            context.result = &pick;
            context.eventCode = PickHandler::EVENT_DRAG_BEGAN;
            float distance = 0.0f;
            if (gizmo->hitTest(&context, &volume, &distance)) return centre + double2(dx - 4, 0);
        }
        return double2(0.0);
    };
    // Right, then back left with Ctrl.
    const std::pair<std::uint16_t, double> drags[] = {{0, 60.0},
                                                      {InputSnapshot::MOD_CONTROL, -60.0}};
    for (const auto& [modifiers, dx] : drags) {
        SCOPED_TRACE(modifiers);
        const double2 handle = handleOfX();
        ASSERT_NE(handle.x, 0.0) << "no pixel of the x handle found";
        const double x = model->transform()[3].x;
        const mat4 camera = CameraMatrix();
        const int entries = Entries();
        DragPixels(handle, handle + double2(dx, 0), modifiers);
        const double3 moved = model->transform()[3].xyz;
        EXPECT_GT((moved.x - x) * dx, 60.0); // more than a metre along the drag
        EXPECT_NEAR(moved.z, -5.0, 1e-6);
        ExpectSameMatrix(CameraMatrix(), camera);
        EXPECT_EQ(Entries(), entries + 1);
        EXPECT_EQ(CurrentEntry(), "Item - Transform");
    }
}

// Zoom to Layer and Zoom to All in the top view: a room far from the origin (E 500,000 N
// 4,000,000) comes whole into view, the camera stays finite, and the pointer's ground point in
// the middle of the view is the room's; an empty layer leaves the view as it was.
TEST_F(ViewGestures, ZoomToLayerFramesARoomFarFromTheOrigin) {
    // A focus request that an earlier test of the program left, its object gone since.
    GlobalContext::Instance().TakeRequest(GlobalRequest::Focus);
    Tarn::Impl::FeatureD& data = GeometryItem::GetShapeData(*room);
    for (double3& p : data.vertices) p += double3(500000, 0, -4000000);
    room->GetPlanShape()->flags |= Plan::Object::Changed;
    // The other layers' items near the origin stay out of the layer's box.
    const std::uint32_t stamp = gViews->top->getChangeStamp();
    ASSERT_TRUE(RequestZoomTo(ZoomScope::Layer));
    SyncViewCameras();
    Frame();
    // The view's change stamp moved: the window draws the zoomed view, however idle it was.
    EXPECT_NE(gViews->top->getChangeStamp(), stamp);
    const mat4 camera = CameraMatrix();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(camera[3][i])) << i;
    for (const double3& corner : data.vertices) {
        const double2 pixel = PixelOf(corner);
        EXPECT_GT(pixel.x, 0.0);
        EXPECT_LT(pixel.x, kSide);
        EXPECT_GT(pixel.y, 0.0);
        EXPECT_LT(pixel.y, kSide);
    }
    ExpectNear(GroundAt({kSide / 2, kSide / 2}), {500000, 0, -4000000}, 0.5);
    // The room fills much of the view: its 4 m side spans more than a tenth of it.
    EXPECT_GT(length(PixelOf(data.vertices[1]) - PixelOf(data.vertices[0])), kSide / 10);

    // An empty layer: nothing is asked, and the view stays.
    Layer* empty = AddLayer("Empty", kLayerShape);
    f.project->selection.currentLayer = empty;
    Frame();
    const std::uint32_t zoomed = gViews->top->getChangeStamp();
    EXPECT_FALSE(RequestZoomTo(ZoomScope::Layer));
    SyncViewCameras();
    Frame();
    EXPECT_EQ(CameraMatrix(), camera);
    EXPECT_EQ(gViews->top->getChangeStamp(), zoomed);
    // A layer that no stage holds (one removed after the request was posted) frames nothing.
    Layer* detached = Project::CreateItem<Layer>(f.project, "Detached");
    detached->items.push_back(poi);
    GlobalContext::Instance().PostRequest(GlobalRequest::Zoom, detached, 0);
    SyncViewCameras();
    Frame();
    EXPECT_EQ(CameraMatrix(), camera);
    detached->items.clear();

    // All: the room and the items near the origin, half a world apart; the centre lies between
    // them and the camera stays finite, however far it then stands.
    ASSERT_TRUE(RequestZoomTo(ZoomScope::All));
    SyncViewCameras();
    Frame();
    const mat4 all = CameraMatrix();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(all[3][i])) << i;
    const double3 middle = GroundAt({kSide / 2, kSide / 2});
    EXPECT_NEAR(middle.x, 250000, 10.0);
    EXPECT_NEAR(middle.z, -2000000, 10.0);
}

// The top view follows the perspective view's turn; View > North Up (Shift+N) turns it north-up,
// and the linked perspective view with it.
TEST_F(ViewGestures, NorthUpTurnsTheTopViewAndTheLinkedPerspective) {
    const std::array<Screen*, 4> views = GetViewScreens();
    auto* perspective = dynamic_cast<OrbitManipulatorY*>(views[0]->getManipulator());
    auto* top = dynamic_cast<OrbitManipulatorY*>(views[1]->getManipulator());
    ASSERT_NE(perspective, nullptr);
    ASSERT_NE(top, nullptr);
    // A focus request another test left holds an object that is gone by now.
    GlobalContext::Instance().TakeRequest(GlobalRequest::Focus);
    SyncViewCameras();
    perspective->setYaw(0.8);
    SyncViewCameras();
    EXPECT_NEAR(top->getYaw(), 0.8, 1e-9);
    TurnTopViewsNorthUp();
    SyncViewCameras();
    EXPECT_EQ(top->getYaw(), 0.0);
    EXPECT_NEAR(perspective->getYaw(), 0.0, 1e-9);
}

// With the preference "Top Views North-Up" the top view keeps north up whatever turns: the
// perspective view's turn no longer reaches it, and its own turn is undone and leads no other view.
TEST_F(ViewGestures, TheNorthUpPreferenceKeepsTheTopViewNorthUp) {
    const std::array<Screen*, 4> views = GetViewScreens();
    auto* perspective = dynamic_cast<OrbitManipulatorY*>(views[0]->getManipulator());
    auto* top = dynamic_cast<OrbitManipulatorY*>(views[1]->getManipulator());
    ASSERT_NE(perspective, nullptr);
    ASSERT_NE(top, nullptr);
    // The editor's preference, read from a folder of the test's own (none there: the defaults).
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessary-north-up-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const bool hadNone = GlobalContext::Instance().GetPreference() == nullptr;
    if (hadNone)
        GlobalContext::Instance().LoadPreference("north-up.preference", folder.string() + "/");
    Preference* preference = GlobalContext::Instance().GetPreference();
    ASSERT_NE(preference, nullptr);
    GlobalContext::Instance().TakeRequest(GlobalRequest::Focus);
    const bool before = preference->topViewsNorthUp;
    preference->topViewsNorthUp = true;
    SyncViewCameras();
    EXPECT_EQ(top->getYaw(), 0.0);
    perspective->setYaw(0.8);
    SyncViewCameras();
    EXPECT_EQ(top->getYaw(), 0.0);
    EXPECT_NEAR(perspective->getYaw(), 0.8, 1e-9);
    top->setYaw(0.5);
    SyncViewCameras();
    EXPECT_EQ(top->getYaw(), 0.0);
    EXPECT_NEAR(perspective->getYaw(), 0.8, 1e-9);
    // Switched off, the views are linked again.
    preference->topViewsNorthUp = false;
    perspective->setYaw(0.3);
    SyncViewCameras();
    EXPECT_NEAR(top->getYaw(), 0.3, 1e-9);
    preference->topViewsNorthUp = before;
    if (hadNone) GlobalContext::Instance().ResetSettings();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
