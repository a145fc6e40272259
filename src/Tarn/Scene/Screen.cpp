/*
 * Ties one Filament view to a scene holder, a camera and a chain of input handlers, and lets
 * several screens form a group that shows the same node tree. The first screen of a group is its
 * root: it alone holds the member list, and the members point to it through mShare. Each step,
 * handleInput turns input into gestures and offers them in turn to the lock, picking, the camera
 * manipulator and the receivers; update then applies the camera, walks the scene and takes a
 * change stamp, and render draws the view. The root's update and render also run those of its
 * members.
 */
#include "Tarn/Scene/Screen.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/GestureLock.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Scene/PostProcessor.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Input/InputReceiver.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/ViewState.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <backend/PixelBufferDescriptor.h>
#include <filament/Renderer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Tarn {

using namespace filament::math;

// A given share must be a group root with a scene, since its root node is reused here and its
// member list is extended by registerScreen. Without one, the new scene holder makes its own root
// node and mShare points to this screen. The camera has to exist before createView, which hands
// mFilamentCamera to the view.
Screen::Screen(Context& context, Screen* share)
    : Base(context, ENGINE_TYPE_SCREEN), mShare(share ? share : this) {
    addFlags(FLAG_TAKES_INPUT);
    mScene = new Scene(context, share ? share->getScene()->getRoot() : nullptr);
    mGestureHandler = std::make_unique<GestureHandler>();
    mGestureLock = std::make_unique<GestureLock>();
    mPickHandler = std::make_unique<PickHandler>(*this);
    mCamera = new Camera(context);
    mFilamentCamera = mCamera->getFilamentCamera();

    createView();
    mView->setScene(mScene->getFilamentScene());
    registerScreen(share);
}

// Makes a group root without a scene holder or camera object, which is why update and resize test
// mScene and mCamera. The Filament camera gets an entity of its own, which the destructor destroys
// with it.
Screen::Screen(Context& context, NoScene) : Base(context, ENGINE_TYPE_SCREEN), mShare(this) {
    addFlags(FLAG_TAKES_INPUT);
    mGestureHandler = std::make_unique<GestureHandler>();
    mGestureLock = std::make_unique<GestureLock>();
    mPickHandler = std::make_unique<PickHandler>(*this);
    mFilamentCamera = context.getEngine()->createCamera(context.getEntityManager()->create());
    createView();
    registerScreen(nullptr);
}

void Screen::createView() {
    mView = mContext->getEngine()->createView();
    mView->setShadowingEnabled(false);
    mView->setScreenSpaceRefractionEnabled(false);
    mView->setDithering(filament::View::Dithering::NONE);
    mView->setAntiAliasing(filament::View::AntiAliasing::NONE);
    // Translucent blending lets the view be composited over what was already drawn, which
    // overlapping screens and group members rely on.
    mView->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    mView->setColorGrading(mContext->getColorGrading());
    mView->setCamera(mFilamentCamera);
}

// A member takes its root's screen index and the current group size as its group index: joining a
// group of two on screen 3 gives 3 and 2. SceneVisitor::begin turns that pair into mask bits 3 and
// 18, which decide the nodes the member shows.
void Screen::registerScreen(Screen* share) {
    std::lock_guard lock(mContext->getScreenMutex());
    if (share) {
        mScreenIndex = share->mScreenIndex;
        mGroupIndex = static_cast<std::int32_t>(share->mGroup->size());
        share->mGroup->push_back(this);
        // A group shown in a window takes input there: the new member joins its queue.
        if (share->mWindowNode && share->mWindowNode->getWindow()) {
            share->mWindowNode->getWindow()->getInputQueue()->addHandler(this);
        }
    } else {
        mGroup = new std::vector<Screen*>{this};
        mGroupIndex = 0;
        auto& screens = mContext->getScreens();
        // Slots are never removed from the list, only nulled by the destructor, so the list's size
        // is always an unused index.
        mScreenIndex = static_cast<std::int32_t>(screens.size());
        screens.push_back(this);
    }
    setOrder(std::uint32_t(mScreenIndex));
}

Screen::~Screen() {
    mPostProcessor.reset(); // it gives the View its own render target back
    // Out of the window that shows it, so that its input queue keeps no pointer to the group.
    if (mWindowNode) {
        mWindowNode->releaseScreen(this);
        mWindowNode = nullptr;
    } else if (mShare != this && mShare->mWindowNode && mShare->mWindowNode->getWindow()) {
        mShare->mWindowNode->getWindow()->getInputQueue()->removeHandler(this);
    }
    // Members are only collected under the lock and destroyed after its release, because a
    // member's destructor takes the same mutex.
    std::vector<Screen*> members;
    {
        std::lock_guard lock(mContext->getScreenMutex());
        auto& screens = mContext->getScreens();
        if (mScreenIndex >= 0 && static_cast<std::size_t>(mScreenIndex) < screens.size() &&
            screens[mScreenIndex] == this) {
            // The slot stays, so the indices of the other screens remain valid.
            screens[mScreenIndex] = nullptr;
        }
        if (mGroup) {
            // A group root: its members show its tree and go with it.
            for (Screen* member : *mGroup) {
                if (member != this) {
                    // Makes the member its own root, so that its destructor does not reach through
                    // mShare into this half-destroyed screen for a window or a member list.
                    member->mShare = member;
                    members.push_back(member);
                }
            }
            delete mGroup;
            mGroup = nullptr;
        } else if (mShare != this && mShare->mGroup) {
            auto& group = *mShare->mGroup;
            group.erase(std::remove(group.begin(), group.end(), this), group.end());
        }
    }
    for (Screen* member : members) mContext->destroy(member);

    filament::Engine* engine = mContext->getEngine();
    mView->setCamera(nullptr);
    mView->setScene(nullptr);
    engine->destroy(mView);
    // The entity is read first because destroying the component invalidates mFilamentCamera.
    const utils::Entity cameraEntity = mFilamentCamera->getEntity();
    engine->destroyCameraComponent(cameraEntity);
    mContext->getEntityManager()->destroy(cameraEntity);
    mGestureHandler.reset();
    mGestureLock.reset();
    delete mScene;
    delete mCamera;
}

// Takes ownership: the previous camera is deleted unless it is the same object, and the destructor
// deletes the new one through mCamera. Null leaves the screen with neither camera nor manipulator.
void Screen::setManipulator(CameraManipulator* manipulator) {
    if (mCamera != manipulator) delete mCamera;
    mCamera = manipulator;
    mManipulator = manipulator;
}

// Passes mShare rather than this, so a screen made from a member joins the same root and groups
// never nest.
Screen* Screen::createShared() { return new Screen(*mContext, mShare); }

float4 Screen::getViewport() const {
    const filament::Viewport& v = mView->getViewport();
    return {float(v.left), float(v.bottom), float(v.width), float(v.height)};
}

void Screen::getViewportValues(float& left, float& bottom, float& width, float& height) const {
    const float4 v = getViewport();
    left = v.x;
    bottom = v.y;
    width = v.z;
    height = v.w;
}

float Screen::getViewportWidth() const { return float(mView->getViewport().width); }

float Screen::getViewportHeight() const { return float(mView->getViewport().height); }

void Screen::setViewport(float left, float bottom, float width, float height) {
    // Sizes are clamped before the cast because converting a negative float to an unsigned integer
    // is undefined: 99.6 becomes 100 and -3 becomes 0. The left and bottom edges may stay
    // negative.
    mView->setViewport({std::int32_t(std::roundf(left)), std::int32_t(std::roundf(bottom)),
                        std::uint32_t(std::max(0.0f, std::roundf(width))),
                        std::uint32_t(std::max(0.0f, std::roundf(height)))});
}

mat4f Screen::getScreenToClip() const {
    const float4 v = getViewport();
    return ScreenToClipMatrix(v.x, v.y, v.z, v.w);
}

mat4f Screen::getClipToScreen() const {
    const float4 v = getViewport();
    return ClipToScreenMatrix(v.x, v.y, v.z, v.w);
}

void Screen::resize(float left, float bottom, float width, float height,
                    const Projection& projection) {
    const filament::Viewport& current = mView->getViewport();
    const auto rounded = [](float value) { return std::int64_t(value + 0.5f); };
    // Compares whole pixels, so a width of 1079.6 matches a viewport of 1080. An unchanged
    // viewport also leaves the projection untouched.
    if (rounded(left) == current.left && rounded(bottom) == current.bottom &&
        rounded(width) == std::int64_t(current.width) &&
        rounded(height) == std::int64_t(current.height)) {
        return;
    }
    if (projection.kind != -1 && mCamera) {
        // Recovers the near and far planes from the current matrix, so that only the side extents
        // change. The matrix is indexed by column, then row, and p[3][3] is 1 for an orthographic
        // projection and 0 for a perspective one. With near 1 and far 3, a perspective matrix has
        // p[2][2] = -2 and p[3][2] = -3, giving -3 / -3 = 1 and -3 / -1 = 3.
        const mat4 p = mCamera->getProjectionMatrix();
        double near;
        double far;
        if (p[3][3] > 0.0) {
            near = (p[3][2] + 1.0) / p[2][2];
            far = (p[3][2] - 1.0) / p[2][2];
        } else {
            near = p[3][2] / (p[2][2] - 1.0);
            far = p[3][2] / (p[2][2] + 1.0);
        }
        const double2 half = fovHalfExtents(projection.fovDirection, projection.fov, near,
                                            double(width) / double(height));
        double x = half.x;
        double y = half.y;
        // Kind 1 takes its extents at distance 1 instead of at the near plane: a 90 degree field
        // with near 0.1 gives 0.1, which becomes 1.
        if (projection.kind == 1) {
            x /= near;
            y /= near;
        }
        mCamera->setProjection(projection.kind, -x, x, -y, y, near, far);
    }
    setViewport(left, bottom, width, height);
}

// Returns the half width and half height at the near plane. The field of view is a full angle in
// degrees, so dividing by 360 yields the half angle in radians. A zero, negative, NaN or infinite
// aspect, as from a viewport of no height, counts as square. For 90 degrees, near 1 and aspect 2,
// vertical gives (2, 1) and horizontal (1, 0.5).
double2 Screen::fovHalfExtents(std::int32_t fovDirection, double fov, double near, double aspect) {
    if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
    const double h = std::tan(fov * M_PI / 360.0) * near;
    switch (fovDirection) {
    case 1: // horizontal
        return {h, h / aspect};
    case 2: { // diagonal: the field of view spans the viewport's diagonal
        const double diagonal = std::sqrt(1.0 + aspect * aspect);
        // The two halves form a diagonal of length h: aspect 4/3 with h = 1 gives (0.8, 0.6).
        return {h * aspect / diagonal, h / diagonal};
    }
    case 3: // adaptive: along the longer side
        return aspect > 1.0 ? double2(h, h / aspect) : double2(h * aspect, h);
    default: // vertical
        return {h * aspect, h};
    }
}

void Screen::setPostProcessor(PostProcessor* postProcessor) {
    // Resetting the owning pointer to the object it already holds would delete that object and
    // keep a dangling pointer.
    if (mPostProcessor.get() == postProcessor) return;
    mPostProcessor.reset(postProcessor);
}

void Screen::render() {
    if (isActive()) {
        if (filament::Renderer* renderer = mContext->getRenderer()) {
            if (mPostProcessor && mPostProcessor->isEnabled()) mPostProcessor->render();
            else renderer->render(mView);
            // Runs right after this screen's own drawing and before its members draw.
            serveReadPixels();
        }
    }
    // Outside the activity test, so an inactive root still renders its active members. A member's
    // mShare is not itself, which ends the recursion.
    if (mShare == this && mGroup) {
        for (Screen* member : *mGroup) {
            if (member != this) member->render();
        }
    }
}

void Screen::serveReadPixels() {
    filament::Renderer* renderer = mContext->getRenderer();
    if (!mReadPixels || !renderer) return;
    const filament::Viewport& v = mView->getViewport();
    struct Request {
        std::uint32_t width;
        std::uint32_t height;
        std::size_t size;
        std::shared_ptr<std::uint8_t[]> pixels;
        ReadPixelsCallback callback;
    };
    // Four bytes per RGBA pixel, widened before multiplying so that a large viewport cannot
    // overflow 32 bits: 640 by 360 needs 921600 bytes.
    const std::size_t size = std::size_t(v.width) * v.height * 4;
    auto* request = new Request{
            v.width, v.height, size,
            std::shared_ptr<std::uint8_t[]>(new std::uint8_t[std::max<std::size_t>(size, 1)]),
            std::move(mReadPixels)};
    // One request is served once; a moved-from callback need not be empty, so it is cleared
    // explicitly.
    mReadPixels = nullptr;
    filament::backend::PixelBufferDescriptor buffer(
            request->pixels.get(), size, filament::backend::PixelDataFormat::RGBA,
            filament::backend::PixelDataType::UBYTE,
            [](void*, std::size_t, void* user) {
                auto* r = static_cast<Request*>(user);
                // Filament calls this after the transfer, long after serveReadPixels may have
                // returned, so the request lives on the heap and is deleted here. The shared
                // pointer lets the receiver keep the pixels beyond that.
                r->callback(r->width, r->height, 4, r->pixels, r->size);
                delete r;
            },
            request);
    renderer->readPixels(std::uint32_t(std::max(0, v.left)), std::uint32_t(std::max(0, v.bottom)),
                         v.width, v.height, std::move(buffer));
}

bool Screen::containsPoint(float x, float y) {
    if (!isActive() || !hasFlags(FLAG_TAKES_INPUT)) return false;
    const float4 v = getViewport();
    // Both edges are inclusive: with left 0 and width 100, x = 100 is inside, so a point on the
    // border of two adjacent screens belongs to both.
    return v.x <= x && x <= v.x + v.z && v.y <= y && y <= v.y + v.w;
}

// The incoming flags hold what is already claimed; the screen claims focus or hover only if they
// are still free. Returns false only in a step where the gesture lock engages or releases, and
// true otherwise, even when inactive.
bool Screen::handleInput(const InputSnapshot& snapshot, float dt, std::uint32_t incomingFlags) {
    const std::uint32_t previous = mInputFlags;
    mInputFlags = 0;
    const bool wasDragged = mCameraDragged;
    mCameraDragged = false;
    // Focus held from the last step survives unless it is claimed elsewhere. A drag that leaves
    // the viewport therefore keeps focus without hover or inside, while a new press outside drops
    // it.
    const bool keep = !(incomingFlags & INPUT_FOCUSED) && (previous & INPUT_FOCUSED);
    if (!isActive()) {
        if (hasFlags(FLAG_INPUT_RESET)) {
            clearFlags(FLAG_INPUT_RESET);
            mGestureHandler->reset();
        }
        return true;
    }
    const bool pressed = (snapshot.frameEvents & InputSnapshot::FIRST_POINTER_DOWN) != 0;
    if (containsPoint(snapshot.pointerX, snapshot.pointerY)) {
        if (!(incomingFlags & INPUT_FOCUSED) && (keep || pressed)) mInputFlags |= INPUT_FOCUSED;
        if (!(incomingFlags & INPUT_HOVERED)) mInputFlags |= INPUT_HOVERED;
        mInputFlags |= INPUT_INSIDE;
    } else if (keep && !pressed) {
        mInputFlags |= INPUT_FOCUSED;
    }

    // Gestures are recognised even while locked, since the lock needs them to release. Picking,
    // camera and receivers get nothing while it is locked or in the step that changes it.
    mGestureHandler->onInput(*this, snapshot, dt);
    const bool lockChanged = mGestureHandler->dispatchTo(*this, *mGestureLock);
    EventManager* events = mContext->getEventManager();
    if (mGestureLock->isLocked()) {
        if (!lockChanged) return true;
        if (events) events->post(EVENT_LOCK_ENGAGED, this, this, 0);
        return false;
    }
    if (lockChanged) {
        if (events) events->post(EVENT_LOCK_RELEASED, this, this, 0);
        return false;
    }

    // A camera drag of the last step that goes on in this one: picking of this step sees it (a
    // hover under a view that moves is worth nothing). Picking decides at a drag's beginning
    // whether it takes it, so the gestures of the last step tell whether the camera has it.
    const auto cameraGesture = [this] {
        for (const Gesture& gesture : mGestureHandler->getGestures()) {
            // Dereferences the manipulator without a test, so callers check it first.
            if (!gesture.consumed && mManipulator->movesCamera(gesture)) return true;
        }
        return false;
    };
    mCameraDragged = wasDragged && mManipulator && cameraGesture();

    // Picking sees every input first, then the gestures recognised from it: a gesture it takes
    // (a drag on the object it picked, a tap that picks) is consumed, and the camera gets only
    // what picking left, so dragging an object moves the object and not the view.
    mPickHandler->onInput(*this, snapshot, dt);
    mGestureHandler->dispatchTo(*this, *mPickHandler);
    if (mManipulator) {
        mManipulator->onInput(*this, snapshot, dt);
        mGestureHandler->dispatchTo(*this, *mManipulator);
        // Evaluated again because picking may have consumed the gesture in the meantime.
        mCameraDragged = cameraGesture();
    }
    std::vector<InputReceiver*> receivers;
    // Iterates over a copy, so a receiver can change the registered list from its own onInput.
    mInputReceivers.copyForDispatch(receivers);
    for (InputReceiver* receiver : receivers) receiver->onInput(*this, snapshot, dt);
    mGestureHandler->dispatchToReceivers(*this);
    return true;
}

void Screen::update() {
    if (isActive()) {
        // Must precede the scene update, whose visitor reads the camera's pose to refresh the view
        // cache and turn facing nodes.
        if (mManipulator) mManipulator->applyModelMatrix();
        if (mScene) mScene->update(*this);
        if (mPostProcessor) mPostProcessor->prepare();
    }
    if (mShare == this && mGroup) {
        // Members walk the shared tree after the root, so nodes the root's pass prepared are not
        // prepared again in this frame.
        for (Screen* member : *mGroup) {
            if (member != this) member->update();
        }
    }
    if (!isActive() || !mScene) {
        mChangeStamp = 0;
    } else {
        mChangeStamp = mScene->getChangeStamp();
        // The scene's stamp seeds the manipulator's hash, so the result covers both. Members keep
        // stamps of their own, and 0 stands for a screen that is inactive or has no scene.
        if (mManipulator) mChangeStamp = mManipulator->getContentHash(mChangeStamp);
    }
}

} // namespace Tarn
