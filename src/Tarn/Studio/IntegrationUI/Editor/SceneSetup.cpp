/*
 * Builds the editor's four views with their cameras, grids, skies and gizmos, and keeps them in
 * step with the project and the preferences. The order given by GetViewScreens is shared
 * throughout: the same index 0 to 3 picks the view's setup, its registered grid, sky and gizmo,
 * and its preference entry. Set-up posts the camera link to the post-input queue; the link chooses
 * one leading orbit and copies it to the others, comparing against state remembered from the run
 * before. Preference changes are driven by flags that are cleared once applied. View set-up has to
 * come before gizmo set-up, because gizmos are attached to the views' scenes.
 */
#include "Tarn/Studio/IntegrationUI/Editor/SceneSetup.h"

#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoEditSession.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoPivot.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Canvas/Grid.h"
#include "Tarn/Scene/KeptScreenFrame.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Core/RunnableQueue.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Scene/Skybox.h"
#include "Tarn/Tilemap/TileCache.h"
#include "Tarn/Input/TapRecognizer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/FramingBox.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/Editor/ScreenLayout.h"
#include "Tarn/UI/ScreenUI.h"
#include "Tarn/Window/LayoutNode.h"
#include "Tarn/Window/WindowNode.h"

#include <SDL2/SDL_clipboard.h>
#include <filament/View.h>

#include <algorithm>
#include <array>
#include <string>
#include <cmath>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;

namespace {

constexpr double kFar = 10000.0;

struct ViewSetup {
    double nearPlane;
    std::uint8_t gridOrientation;
    bool automaticCells;
};
// One row for each view in GetViewScreens order: perspective, top, then the two side views. The
// near planes may differ without changing the field of view, because the projection's half extent
// grows with them.
constexpr std::array<ViewSetup, 4> kViews = {
        {{2.5, 0, false}, {1.0, 0, false}, {1.0, 1, true}, {1.0, 2, true}}};

/// What the camera link remembers between frames.
struct ViewCameraLink {
    // Project and stage are only compared by address here and never read through, so they may
    // outlast the objects they pointed to.
    const Project* project = nullptr;
    const Stage* stage = nullptr;
    // The stage elevation last taken over. It stays in force while no stage is current, so the
    // grid and the orbits do not jump.
    double elevation = 0.0;
    // Each orbit's content hash at the end of the last sync. A different hash at the next sync
    // shows that the view was moved in between.
    std::array<std::uint32_t, 4> hashes{};
};
ViewCameraLink gLink;

// Gives null for a missing view and for a view with another kind of manipulator, so callers have
// to test the result.
OrbitManipulatorY* Manipulator(Screen* view) {
    return view != nullptr ? dynamic_cast<OrbitManipulatorY*>(view->getManipulator()) : nullptr;
}

// Builds a mask with all bits set except in bits 16 to 23, where only the group's own bit stays.
// Group 2 gives 0xFF04FFFF. The index must lie in 0 to 7, or the bit falls outside that byte.
std::uint32_t VisibilityWord(int groupIndex) {
    std::uint32_t word = 0xFFFFFFFFu;
    word &= ~(0xFFu << 16);
    word |= (1u << groupIndex) << 16;
    return word;
}

bool SameColour(const filament::math::float4& a, const filament::math::float4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

/// Frames a "zoom" request's layer, stage or project in the orbit: its box's centre, from as far
/// as the views' field needs (the orbit keeps its direction and clamps the distance to its range).
bool FrameZoomRequest(OrbitManipulatorY& orbit, const Project& project, const NamedSlot& zoom) {
    // The object is looked up by address among the project, its stages and their layers before
    // it is used: one removed since the request was posted frames nothing.
    const Identifiable* target = zoom.object == &project ? &project : nullptr;
    for (const Stage* stage : project.stages) {
        if (stage == zoom.object) target = stage;
        for (const Layer* layer : stage->layers) {
            if (layer == zoom.object) target = layer;
        }
    }
    const FramingBox box = FramingBox::OfObject(target);
    if (box.empty) return false;
    const double nearPlane = kViews[0].nearPlane;
    orbit.setCenter(box.center());
    // The half extent divided by the near plane cancels the near plane and leaves tan(22.5°),
    // about 0.414, which is the same for all views. The second argument is the orbit's smallest
    // allowed distance.
    orbit.setDistance(
            box.viewDistance(ViewHalfExtent(nearPlane) / nearPlane, orbit.getDistanceRange().x));
    return true;
}

int gWindowWidth = 0, gWindowHeight = 0;
// Set by InitializeScreenUI and multiplied into the pixel density on every later resize.
float gUiScale = 1.0f;

} // namespace

// Builds a camera-to-world matrix whose columns are right, up, backward and the eye position. The
// eye and the target must differ, since their difference is normalised.
filament::math::mat4 LookAtMatrix(float3 eye, float3 target, float3 up) {
    float3 d = normalize(target - eye);
    float3 v = normalize(up);
    // With the up vector almost parallel to the view direction, the cross product below would come
    // close to zero. Rotating its components gives another axis: (0, 1, 0) becomes (0, 0, 1).
    if (std::fabs(dot(d, v)) > 0.999f) v = float3(v.z, v.x, v.y);
    const float3 s = normalize(cross(d, v));
    // Both inputs are unit vectors at right angles to each other, so the result needs no
    // normalising.
    const float3 u = cross(s, d);
    filament::math::mat4 m;
    m[0] = {s.x, s.y, s.z, 0.0};
    m[1] = {u.x, u.y, u.z, 0.0};
    m[2] = {-d.x, -d.y, -d.z, 0.0};
    m[3] = {eye.x, eye.y, eye.z, 1.0};
    return m;
}

// Half the height of the near plane for a 45 degree field of view: the tangent of 22.5 degrees
// times the distance. A near plane of 2.5 gives about 1.036, one of 1.0 about 0.414.
double ViewHalfExtent(double nearPlane) { return std::tan(M_PI / 8.0) * nearPlane; }

// Type t takes bit t, while its flag sits at index t - 1, so bit 0 stays clear. Only the first two
// types visible gives 0x06; all seven give 0xFE.
unsigned char VisibleLayerMask(const bool visible[7]) {
    unsigned char mask = 0;
    for (int type = 1; type <= 7; ++type) {
        if (visible[type - 1]) mask |= static_cast<unsigned char>(1u << type);
    }
    return mask;
}

void InitializeMultiViewScreen() {
    GlobalContext& global = GlobalContext::Instance();
    Context* context = global.GetEngineContext();
    Screen* main = global.GetMainScreen();
    if (context == nullptr || main == nullptr) return;
    global.RegisterNamePattern(typeid(Grid), "grid.0$%d");
    global.RegisterNamePattern(typeid(Skybox), "skybox.0$%d");
    // Three shared screens and the main one make four. They are created before GetViewScreens is
    // asked for the views below.
    for (int i = 0; i < 3; ++i) main->createShared();
    // The main scene's image-based light is handed to every view's scene further down, so the
    // views are lit alike. Without one, the scenes keep what they have.
    IBL* ibl = main->getScene() != nullptr ? main->getScene()->getIBL() : nullptr;

    const std::array<Screen*, 4> views = GetViewScreens();
    for (std::size_t i = 0; i < views.size(); ++i) {
        Screen* view = views[i];
        if (view == nullptr) continue;
        auto* sky = new Skybox(*context);
        sky->setColor(0.2f, 0.2f, 0.2f, 1.0f);

        // The view's picks: enabled, with hover, posting its events; drags and taps are picked.
        PickHandler& picks = view->getPickHandler();
        picks.flags |=
                PickHandler::FLAG_ENABLED | PickHandler::FLAG_HOVER | PickHandler::FLAG_POST_EVENTS;
        picks.gestureTypes.insert(Gesture::TAP);
        picks.gestureTypes.insert(Gesture::DRAG);

        GestureHandler& gestures = view->getGestureHandler();
        gestures.addRecognizer(new TapRecognizer(256.0f, 0.1f, 0.2f));
        gestures.addRecognizer(new DragRecognizer());

        auto* orbit = new OrbitManipulatorY(*context, view->getFilamentCamera());
        view->setManipulator(orbit);
        // The view's last frame is shown again while nothing in it changed: a change in the
        // panels around it leaves it undrawn.
        auto* kept = new KeptScreenFrame(*context);
        view->setPostProcessor(kept);
        kept->setScreen(view);
        // The two side views answer every request to rotate or pan with no. Their centre and
        // distance still follow the leading view through SyncViewCameras.
        if (i >= 2) {
            orbit->rotatePredicate = [](const OrbitManipulatorY&, std::uint16_t) { return false; };
            orbit->panPredicate = [](const OrbitManipulatorY&, std::uint16_t) { return false; };
        }
        const double n = kViews[i].nearPlane;
        const double c = ViewHalfExtent(n);
        // Equal extents on both axes describe a square frustum; the view's aspect ratio plays no
        // part at this point.
        view->getCamera()->setProjection(0, -c, c, -c, c, n, kFar);
        // The largest distance of 5000 stays below the far plane at 10000, so the orbit's centre
        // is not clipped when zoomed fully out.
        orbit->setParameter("distanceRange", filament::math::double2(5.0, 5000.0));
        switch (i) {
        case 0:
            orbit->setParameter("yawInDegrees", 45.0);
            orbit->setParameter("pitchInDegrees", 45.0);
            orbit->setParameter("distance", 20.0);
            orbit->setParameter("useDoubleTapToCenter", true);
            break;
        case 1:
            // Looks straight down with -z towards the top of the picture and +x to the right. The
            // up vector is perpendicular to the view direction, so LookAtMatrix uses it unchanged.
            // A pitch range of 0 to 0 leaves the view no tilt.
            orbit->setModelMatrix(LookAtMatrix({0, 20, 0}, {0, 2, 0}, {0, 0, -1}));
            orbit->setParameter("pitchRangeInDegrees", filament::math::double2(0.0, 0.0));
            orbit->setParameter("useDoubleTapToCenter", true);
            break;
        case 2:
            // Looks from +z towards the centre. Ranges holding a single value pin the pitch at 90
            // and the yaw at 0 degrees.
            orbit->setModelMatrix(LookAtMatrix({0, 1, 20}, {0, 2, 0}, {0, 1, 0}));
            orbit->setParameter("pitchRangeInDegrees", filament::math::double2(90.0, 90.0));
            orbit->setParameter("yawRangeInDegrees", filament::math::double2(0.0, 0.0));
            break;
        default:
            // Looks from +x, so its yaw is pinned at 90 degrees where the view before has 0.
            orbit->setModelMatrix(LookAtMatrix({20, 1, 0}, {0, 2, 0}, {0, 1, 0}));
            orbit->setParameter("pitchRangeInDegrees", filament::math::double2(90.0, 90.0));
            orbit->setParameter("yawRangeInDegrees", filament::math::double2(90.0, 90.0));
            break;
        }

        Grid* grid = Grid::create(*context, kViews[i].gridOrientation, 0.0f);
        const filament::math::float4 gridColour{0.2f, 0.2f, 0.2f, 0.2f};
        // The dirty bit is raised only for a real change of colour, so an equal colour causes no
        // update.
        if (!SameColour(grid->lineColor, gridColour)) {
            grid->lineColor = gridColour;
            grid->dirty |= 0x8;
        }
        // Limits the grid to its own view. A view without a group, shown by a negative index, uses
        // its position among the views instead.
        grid->setVisibilityMask(VisibilityWord(view->getGroupIndex() < 0 ? static_cast<int>(i)
                                                                         : view->getGroupIndex()));
        if (kViews[i].automaticCells) {
            grid->useViewDomain = true;
            grid->dirty |= 0x40;
            // Reads the distance at each call, so the grid follows zooming. The lambda holds a
            // plain pointer to the orbit, which therefore has to exist for as long as the grid may
            // call it.
            grid->distanceProvider = [orbit] { return static_cast<float>(orbit->getDistance()); };
        }
        if (Scene* scene = view->getScene()) {
            grid->setParent(scene->getRoot());
            scene->setSkybox(sky);
            if (ibl != nullptr) scene->setIBL(ibl);
        }
        // Registered under the view's index even when the view has no scene; the camera link and
        // the preference code look them up by that index.
        global.RegisterIndexedObject(grid, static_cast<int>(i));
        global.RegisterIndexedObject(sky, static_cast<int>(i));
    }
    // The link finds a moved view by comparing hashes, so it belongs after the input that moves
    // the orbits; a user's change then reaches the other views in the same pass.
    context->getPostInputQueue().post(TemplateRunnable<>::create([] { SyncViewCameras(); }));
    global.SetFlag(GlobalFlag::ScreenLayoutDirty);
}

namespace {

// Aims all registered gizmos at the same node, and null takes their target away. Before
// InitializeGizmos has registered any, the lookups find nothing and the call has no effect.
void SetGizmoTargets(Node* target) {
    GlobalContext& global = GlobalContext::Instance();
    // A model turns and scales about its box centre unless its own origin was chosen.
    for (int i = 0; i < 4; ++i) {
        if (Gizmo* gizmo = global.FindIndexedObject<Gizmo>(i))
            GizmoPivot::Instance().aim(*gizmo, target);
    }
}

} // namespace

void InitializeGizmos() {
    GlobalContext& global = GlobalContext::Instance();
    Context* context = global.GetEngineContext();
    if (context == nullptr) return;
    global.RegisterNamePattern(typeid(Gizmo), "gizmo.0$%d");
    const std::array<Screen*, 4> views = GetViewScreens();
    std::array<Gizmo*, 4> gizmos{};
    for (std::size_t i = 0; i < gizmos.size(); ++i) {
        gizmos[i] = context->createGizmo();
        if (gizmos[i] != nullptr) global.RegisterIndexedObject(gizmos[i], static_cast<int>(i));
    }
    // Each view's gizmo shows in that view only; a drag on any of them is one edit session over
    // the selection, recorded as commands when it ends.
    for (std::size_t i = 0; i < gizmos.size(); ++i) {
        Gizmo* gizmo = gizmos[i];
        if (gizmo == nullptr) continue;
        Screen* view = views[i];
        // Uses the same fallback as the grids, so a view's gizmo and grid end up with the same
        // visibility word.
        gizmo->setVisibilityMask(VisibilityWord(view != nullptr && view->getGroupIndex() >= 0
                                                        ? view->getGroupIndex()
                                                        : static_cast<int>(i)));
        gizmo->setOperation(1);
        gizmo->setSpace(0);
        GizmoEditSession::Install(*gizmo);
        if (view != nullptr && view->getScene() != nullptr)
            gizmo->setParent(view->getScene()->getRoot());
    }
    // The targets are nodes of the project's items. Dropping them on disposal keeps the gizmos
    // from holding nodes of a project that is gone.
    DocumentContext::Instance().OnProjectDisposed([](Project*) { SetGizmoTargets(nullptr); });
}

// Only the front object of the selection counts, and only in navigation mode. No project, an empty
// selection, an object that is no item, or one that cannot be transformed leaves the target null,
// which clears the gizmos.
void UpdateGizmoTargets() {
    GlobalContext& global = GlobalContext::Instance();
    Node* target = nullptr;
    const Project* project = global.GetEditorState();
    if (project != nullptr && global.CurrentMode() == InteractionMode::Navigation) {
        Identifiable* first = project->selection.Front();
        Item* item = first != nullptr ? first->asItem() : nullptr;
        if (item != nullptr && item->isTransformable()) target = item->node();
    }
    SetGizmoTargets(target);
}

void UpdateUIScaleOnResize(int windowWidth, int windowHeight, int drawableWidth,
                           int drawableHeight) {
    gWindowWidth = windowWidth;
    gWindowHeight = windowHeight;
    GlobalContext& global = GlobalContext::Instance();
    // Drawable pixels per window point, times the UI scale: a window 1000 wide with 2000 pixels
    // and a UI scale of 1.25 gives 2.5. A width of zero would divide by zero, so the UI scale is
    // used alone. Heights do not enter into it.
    const float scale = windowWidth > 0 ? static_cast<float>(drawableWidth) /
                                                  static_cast<float>(windowWidth) * gUiScale
                                        : gUiScale;
    for (Screen* view : GetViewScreens()) {
        if (view != nullptr) view->setScreenScale(scale);
    }
    if (global.uiScreen != nullptr) global.uiScreen->setScreenScale(scale);
    // The shared draw list draws each view with that view's scale (pushed by its visit).
}

// Copies the window layout's outer rectangle into the screen's viewport, and touches the viewport
// only when one of the four values differs.
void FollowWindowWithScreenUI(WindowNode& node) {
    Screen* screen = node.getScreen();
    const LayoutNode* layout = node.getLayoutNode();
    if (screen == nullptr || layout == nullptr) return;
    const LayoutNode::Rect& r = layout->getOuter();
    if (r.width <= 0.0f || r.height <= 0.0f) return; // minimised: keep the last layout
    float left = 0, bottom = 0, width = 0, height = 0;
    screen->getViewportValues(left, bottom, width, height);
    if (left != r.x || bottom != r.y || width != r.width || height != r.height)
        screen->setViewport(r.x, r.y, r.width, r.height);
}

void InitializeScreenUI(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight,
                        float uiScale) {
    GlobalContext& global = GlobalContext::Instance();
    // Has to be stored before the call to UpdateUIScaleOnResize below, which reads it.
    gUiScale = uiScale;
    if (global.uiScreen != nullptr) {
        global.uiScreen->setViewport(0, 0, static_cast<float>(drawableWidth),
                                     static_cast<float>(drawableHeight));
    }
    UpdateUIScaleOnResize(windowWidth, windowHeight, drawableWidth, drawableHeight);
    UI::ScreenUI::setClipboardGetter([](void*) -> const char* {
        // The static string owns the text after SDL's buffer is freed, so the returned pointer
        // stays valid until the next call. A failed read gives an empty text.
        static std::string text;
        char* clip = SDL_GetClipboardText();
        text = clip != nullptr ? clip : "";
        SDL_free(clip);
        return text.c_str();
    });
    UI::ScreenUI::setClipboardSetter([](void*, const char* text) { SDL_SetClipboardText(text); });
}

void TurnTopViewsNorthUp() {
    if (OrbitManipulatorY* top = Manipulator(GetViewScreens()[1])) top->setYaw(0.0);
}

// Chooses at most one leading orbit and copies its centre, elevation, distance and yaw to the
// others. A zoom request wins over a focus request, then comes a change of project, stage or
// elevation, and last the first view that was moved. Without a project it returns before taking
// any request.
void SyncViewCameras() {
    GlobalContext& global = GlobalContext::Instance();
    Project* project = global.GetEditorState();
    if (project == nullptr) return;
    const std::array<Screen*, 4> views = GetViewScreens();
    // The link starts with a null project, so the first run with a project counts as a change.
    bool changed = project != gLink.project;
    gLink.project = project;
    const Stage* stage = project->selection.currentStage;
    if (stage != gLink.stage) {
        gLink.stage = stage;
        changed = true;
    }
    // Requests hold document objects (single inheritance from Identifiable).
    const NamedSlot focus = global.TakeRequest(GlobalRequest::Focus);
    auto* focused = static_cast<Identifiable*>(focus.object);
    // A cross-cast, since an Identifiable need not be Locatable. A null request object simply
    // gives null again.
    auto* target = dynamic_cast<Locatable*>(focused);
    OrbitManipulatorY* source = nullptr;
    if (focused != nullptr) {
        project->selection.focus = focused;
        // A focus request outranks a project or stage change seen in the same run, which would
        // move the centre to height 0. The remembered elevation is not updated on this path, so a
        // new stage elevation is still noticed in the next run without a focus request.
        changed = false;
        if (target != nullptr && target->canFocus()) {
            if (OrbitManipulatorY* main = Manipulator(views[0])) {
                main->setCenter(target->worldCenter());
                source = main;
            }
        }
    } else {
        // Without a new request the focus is cleared, so it lasts from one sync to the next.
        project->selection.focus = nullptr;
        if (stage != nullptr && stage->elevation != gLink.elevation) {
            gLink.elevation = stage->elevation;
            changed = true;
        }
    }
    if (const NamedSlot zoom = global.TakeRequest(GlobalRequest::Zoom); zoom.object != nullptr) {
        if (OrbitManipulatorY* main = Manipulator(views[0]);
            main != nullptr && FrameZoomRequest(*main, *project, zoom))
            source = main;
    }
    if (source != nullptr) {
        // The focused object's centre, or the zoomed box, leads this frame.
    } else if (changed) {
        source = Manipulator(views[0]);
        if (source != nullptr) {
            // Only the height is dropped, because the elevation carries the stage's level from
            // here on. With a centre of (3, 5, -2) and a stage at 4, the centre becomes (3, 0, -2)
            // and the elevation 4.
            double3 centre = source->getCenter();
            centre.y = 0.0;
            source->setCenter(centre);
            source->setElevation(gLink.elevation);
        }
    } else {
        // The lowest index wins. If views 0 and 2 both moved since the last run, view 0 leads and
        // the change in view 2 is overwritten.
        for (std::size_t i = 0; i < views.size() && source == nullptr; ++i) {
            OrbitManipulatorY* orbit = Manipulator(views[i]);
            if (orbit == nullptr) continue;
            const std::uint32_t hash = orbit->getContentHash(0);
            if (hash != gLink.hashes[i]) source = orbit;
        }
    }
    // Only the perspective view's grid is raised to the stage. The comparison is made in float,
    // because a double such as 0.1 would differ from its stored float each time and mark the grid
    // dirty on every run.
    if (Grid* grid = global.FindIndexedObject<Grid>(0);
        grid != nullptr && grid->elevation != static_cast<float>(gLink.elevation)) {
        grid->elevation = static_cast<float>(gLink.elevation);
        grid->dirty |= 0x4;
    }
    // With "Top views north-up" the top view keeps yaw 0 and its yaw leads no other view.
    const Preference* preference = global.GetPreference();
    const bool northUp = preference != nullptr && preference->topViewsNorthUp;
    OrbitManipulatorY* top = Manipulator(views[1]);
    if (source != nullptr) {
        const double3 centre = source->getCenter();
        const double elevation = source->getElevation();
        const double distance = source->getDistance();
        const double yaw = source->getYaw();
        // With north-up on, a turned top view still passes on its centre, elevation and distance,
        // but not its yaw.
        const bool yawLeads = !(northUp && source == top);
        for (Screen* view : views) {
            OrbitManipulatorY* orbit = Manipulator(view);
            if (orbit == nullptr || orbit == source) continue;
            orbit->setCenter(centre);
            orbit->setElevation(elevation);
            orbit->setDistance(distance);
            if (yawLeads && !(northUp && orbit == top)) orbit->setYaw(yaw);
        }
    }
    // Also covers the top view as the leader, which the loop above skips, and a run without any
    // leader.
    if (northUp && top != nullptr && top->getYaw() != 0.0) top->setYaw(0.0);
    // Stored after all the changes above. Hashes taken earlier would make the link's own copying
    // look like user movement in the next run.
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (OrbitManipulatorY* orbit = Manipulator(views[i]))
            gLink.hashes[i] = orbit->getContentHash(0);
    }
}

void ApplyViewEffects(Screen& view, const ViewEffects& effects) {
    filament::View* v = view.getView();
    if (v == nullptr) return;
    // The view's options are no part of its change stamp: its kept frame is drawn again.
    if (auto* kept = dynamic_cast<KeptScreenFrame*>(view.getPostProcessor())) kept->invalidate();
    // The scene's sun casts the shadows and its shadow plane receives them; the view decides
    // whether shadow maps are drawn at all.
    v->setShadowingEnabled(effects.shadows);
    // Without Filament's pass the view would write linear light to the window: much darker, its
    // grid all but gone.
    v->setPostProcessingEnabled(true);
    // Filament's pass without multisampling leaves the view's colour buffer unwritten on
    // Mesa (the window shows whatever the buffer held: coloured noise), so a view keeps at
    // least two samples whatever else is switched.
    v->setSampleCount(std::uint8_t(std::clamp(effects.msaaSamples, 2, 16)));
    // FXAA needs both switches: the view's post-processing and the global setting.
    v->setAntiAliasing(effects.postProcessing && effects.fxaa ? filament::View::AntiAliasing::FXAA
                                                              : filament::View::AntiAliasing::NONE);
    if (effects.postProcessing) return;
    v->setDithering(filament::View::Dithering::NONE);
    // The options are read, changed in one field and written back, so the other bloom settings
    // keep their values.
    filament::View::BloomOptions bloom = v->getBloomOptions();
    bloom.enabled = false;
    v->setBloomOptions(bloom);
}

// The values are matched by position, so their order must follow the field order of ViewEffects.
// Shadows and post-processing come from the view's entry, FXAA and the sample count from the
// global preferences.
ViewEffects ViewEffectsOf(const Preference& preference, const Preference::ScreenEntry& entry) {
    return {entry.shadows, entry.postProcessing, preference.fxaa, preference.msaaSamples};
}

// Works on two levels of flags. An entry's own flag updates that view's sky and grid, while the
// global flag covers layer visibility, the tile cache and the locale. Either one renews the view's
// effects, since these mix settings of both levels.
void ApplyPreferenceChanges() {
    GlobalContext& global = GlobalContext::Instance();
    Preference* preference = global.GetPreference();
    if (preference == nullptr) return;
    // Bounded by the stored entries as well as by the four views, so a shorter or longer list is
    // accepted.
    for (std::size_t i = 0; i < preference->screens.size() && i < 4; ++i) {
        Preference::ScreenEntry& entry = preference->screens[i];
        if (Screen* view = GetViewScreens()[i]; view && (entry.changed || preference->changed))
            ApplyViewEffects(*view, ViewEffectsOf(*preference, entry));
        if (!entry.changed) continue;
        if (Skybox* sky = global.FindIndexedObject<Skybox>(static_cast<int>(i))) {
            sky->setColor(entry.skyboxColor.r, entry.skyboxColor.g, entry.skyboxColor.b,
                          entry.skyboxColor.a);
        }
        if (Grid* grid = global.FindIndexedObject<Grid>(static_cast<int>(i))) {
            if (!SameColour(grid->lineColor, entry.gridLineColor)) {
                grid->lineColor = entry.gridLineColor;
                grid->dirty |= 0x8;
            }
            grid->setActive(entry.gridVisible);
        }
        entry.changed = false;
    }
    if (!preference->changed) return;
    const bool visible[7] = {preference->objectLayersVisible,  preference->referenceLayersVisible,
                             preference->shapeLayersVisible,   preference->symbolLayersVisible,
                             preference->routeLayersVisible,   preference->arrowLayersVisible,
                             preference->labelingLayersVisible};
    // The order of the array above fixes which bit each layer type gets: objects take bit 1 and
    // labelling bit 7.
    const unsigned char mask = VisibleLayerMask(visible);
    for (Screen* view : GetViewScreens()) {
        if (view == nullptr) continue;
        if (view->getScene() != nullptr) view->getScene()->setVisibleLayers(mask, 0xFF);
        // Hidden or newly shown layers have to be drawn afresh, or the kept frame could still show
        // the old set.
        if (auto* kept = dynamic_cast<KeptScreenFrame*>(view->getPostProcessor()))
            kept->invalidate();
    }
    if (global.uiScreen != nullptr && global.uiScreen->getView() != nullptr) {
        global.uiScreen->getView()->setSampleCount(2);
    }
    // Converts MiB to bytes, so 512 becomes 536870912. A negative limit counts as 0, and widening
    // to 64 bits before the shift keeps limits of 4096 MiB and more from overflowing.
    TileCache::setLimit(std::uint64_t(std::max(preference->tileCacheLimitMiB, 0)) << 20);
    if (preference->localeCallback) preference->localeCallback(preference->locale);
    preference->changed = false;
}

} // namespace Tarn::Studio::IntegrationUI
