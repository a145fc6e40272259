/*
 * Ties a Filament view to a scene and a camera, and lets several such screens show one node tree
 * as a group. The group's root owns the member list and has the slot in the context's screen list;
 * members reach both through mShare. Updating or rendering the root does its own work first and
 * then passes to the members, while a call on a member stays with that member. Viewport values
 * live in the Filament view alone, and the pixel matrices are computed from them on request. Input
 * handling turns a snapshot and the flags already claimed into this screen's focus and hover
 * state.
 */
#include "Tarn/Screen.h"

#include "Tarn/Camera.h"
#include "Tarn/Context.h"
#include "Tarn/InputManager.h"
#include "Tarn/Scene.h"
#include "Tarn/ViewState.h"
#include "Tarn/Window/Window.h"
#include "Tarn/Window/WindowNode.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Tarn {

using namespace filament::math;

// Without a share the screen becomes the root of a new group. A given share must itself be a root,
// because its mGroup is dereferenced.
Screen::Screen(Context& context, Screen* share)
    : Base(context, ENGINE_TYPE_SCREEN), mShare(share ? share : this) {
    addFlags(FLAG_TAKES_INPUT);
    mScene = new Scene(context, share ? share->getScene()->getRoot() : nullptr);
    mCamera = new Camera(context);
    mFilamentCamera = mCamera->getFilamentCamera();

    filament::Engine* engine = context.getEngine();
    mView = engine->createView();
    mView->setShadowingEnabled(false);
    mView->setScreenSpaceRefractionEnabled(false);
    mView->setDithering(filament::View::Dithering::NONE);
    mView->setAntiAliasing(filament::View::AntiAliasing::NONE);
    // Translucent blending lets this view be laid over what the target already holds instead of
    // replacing it.
    mView->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    mView->setColorGrading(context.getColorGrading());
    mView->setScene(mScene->getFilamentScene());
    mView->setCamera(mFilamentCamera);

    std::lock_guard lock(context.getScreenMutex());
    if (share) {
        mScreenIndex = share->mScreenIndex;
        // The size before the push is the new member's index: the root holds 0, so the first
        // member gets 1.
        mGroupIndex = static_cast<std::int32_t>(share->mGroup->size());
        share->mGroup->push_back(this);
        // A group shown in a window takes input there: the new member joins its queue.
        if (share->mWindowNode && share->mWindowNode->getWindow()) {
            share->mWindowNode->getWindow()->getInputQueue()->addHandler(this);
        }
    } else {
        mGroup = new std::vector<Screen*>{this};
        mGroupIndex = 0;
        auto& screens = context.getScreens();
        mScreenIndex = static_cast<std::int32_t>(screens.size());
        screens.push_back(this);
    }
    // Members copied the root's screen index above, so they start with the same order as the root.
    setOrder(std::uint32_t(mScreenIndex));
}

Screen::~Screen() {
    // Out of the window that shows it, so that its input queue keeps no pointer to the group.
    if (mWindowNode) {
        mWindowNode->releaseScreen(this);
        mWindowNode = nullptr;
    } else if (mShare != this && mShare->mWindowNode && mShare->mWindowNode->getWindow()) {
        mShare->mWindowNode->getWindow()->getInputQueue()->removeHandler(this);
    }
    std::vector<Screen*> members;
    {
        std::lock_guard lock(mContext->getScreenMutex());
        auto& screens = mContext->getScreens();
        // Members carry the root's index too; comparing the slot with this keeps a dying member
        // from clearing the root's entry.
        if (mScreenIndex >= 0 && static_cast<std::size_t>(mScreenIndex) < screens.size() &&
                screens[mScreenIndex] == this) {
            // The slot stays, so the indices of the other screens remain valid.
            screens[mScreenIndex] = nullptr;
        }
        if (mGroup) {
            // A group root: its members show its tree and go with it.
            for (Screen* member : *mGroup) {
                if (member != this) {
                    // Pointing the member at itself keeps its destructor away from this root and
                    // the group list deleted below.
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
    // Runs after the lock is released, because a member's destructor locks the same mutex.
    for (Screen* member : members) mContext->destroy(member);

    filament::Engine* engine = mContext->getEngine();
    // The view lets go of camera and scene before any of them is destroyed.
    mView->setCamera(nullptr);
    mView->setScene(nullptr);
    engine->destroy(mView);
    // The entity is read first, since the Filament camera is gone once its component is destroyed.
    const utils::Entity cameraEntity = mFilamentCamera->getEntity();
    engine->destroyCameraComponent(cameraEntity);
    mContext->getEntityManager()->destroy(cameraEntity);
    delete mScene;
    delete mCamera;
}

// Passing mShare rather than this makes a screen created from a member join the root's group.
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
    // Halves round away from zero, so 10.5 becomes 11. Sizes are clamped to 0 before the cast, as
    // a negative float has no defined unsigned value; left and bottom may be negative.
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

// Does nothing when the rounded rectangle equals the present viewport, so a changed projection
// alone is not applied. A projection kind of -1 keeps the camera's projection and changes only the
// viewport.
void Screen::resize(float left, float bottom, float width, float height,
                    const Projection& projection) {
    const filament::Viewport& current = mView->getViewport();
    const auto rounded = [](float value) { return std::int64_t(value + 0.5f); };
    if (rounded(left) == current.left && rounded(bottom) == current.bottom &&
            rounded(width) == std::int64_t(current.width) &&
            rounded(height) == std::int64_t(current.height)) {
        return;
    }
    if (projection.kind != -1) {
        const mat4 p = mCamera->getProjectionMatrix();
        double near;
        double far;
        // Near and far are recovered from the present matrix, so a resize preserves them. An
        // orthographic matrix has 1 at [3][3], a perspective one 0. For near 1 and far 3 the
        // orthographic terms are -1 and -2, giving -1 / -1 = 1 and -3 / -1 = 3; the perspective
        // terms are -2 and -3, giving -3 / -3 = 1 and -3 / -1 = 3.
        if (p[3][3] > 0.0) {
            near = (p[3][2] + 1.0) / p[2][2];
            far = (p[3][2] - 1.0) / p[2][2];
        } else {
            near = p[3][2] / (p[2][2] - 1.0);
            far = p[3][2] / (p[2][2] + 1.0);
        }
        const double aspect = double(width) / double(height);
        // The angle is the full one in degrees, so dividing by 360 yields half of it in radians;
        // at 90 degrees h equals near.
        const double h = std::tan(projection.fov * M_PI / 360.0) * near;
        double x = h * aspect;
        double y = h;
        // Direction 3 puts the angle across the longer side. At 1600 x 800 the aspect is 2, so x =
        // h and y = h / 2; at 800 x 1600 y stays h and x = h / 2.
        const bool horizontal = projection.fovDirection == 1 ||
                                (projection.fovDirection == 3 && aspect > 1.0);
        if (horizontal) {
            x = h;
            y = h / aspect;
        }
        // Kind 1 takes the extents at distance 1 instead of at the near plane, so they do not
        // depend on near.
        if (projection.kind == 1) {
            x /= near;
            y /= near;
        }
        mCamera->setProjection(projection.kind, -x, x, -y, y, near, far);
    }
    setViewport(left, bottom, width, height);
}

void Screen::render() {
    if (isActive()) {
        if (filament::Renderer* renderer = mContext->getRenderer()) renderer->render(mView);
    }
    // Members are visited even when the root is inactive, and each checks its own activity. They
    // follow in the order they joined.
    if (mShare == this && mGroup) {
        for (Screen* member : *mGroup) {
            if (member != this) member->render();
        }
    }
}

bool Screen::containsPoint(float x, float y) {
    if (!isActive() || !hasFlags(FLAG_TAKES_INPUT)) return false;
    const float4 v = getViewport();
    // Both edges count as inside: left 100 and width 800 accept x from 100 to 900.
    return v.x <= x && x <= v.x + v.z && v.y <= y && y <= v.y + v.w;
}

bool Screen::handleInput(const InputSnapshot& snapshot, float, std::uint32_t incomingFlags) {
    const std::uint32_t previous = mInputFlags;
    mInputFlags = 0;
    // Focus from the previous call carries over unless the incoming flags show it already claimed.
    const bool keep = !(incomingFlags & INPUT_FOCUSED) && (previous & INPUT_FOCUSED);
    // The flags were cleared above, so an inactive screen loses its focus and hover.
    if (!isActive()) return true;
    const bool pressed = (snapshot.frameEvents & InputSnapshot::FIRST_POINTER_DOWN) != 0;
    if (containsPoint(snapshot.pointerX, snapshot.pointerY)) {
        // Hovering alone gives no focus; it takes a press inside or focus held before.
        if (!(incomingFlags & INPUT_FOCUSED) && (keep || pressed)) mInputFlags |= INPUT_FOCUSED;
        if (!(incomingFlags & INPUT_HOVERED)) mInputFlags |= INPUT_HOVERED;
        mInputFlags |= INPUT_INSIDE;
    } else if (keep && !pressed) {
        mInputFlags |= INPUT_FOCUSED;
    }
    return true;
}

void Screen::update() {
    if (isActive()) mScene->update(*this);
    if (mShare == this && mGroup) {
        for (Screen* member : *mGroup) {
            if (member != this) member->update();
        }
    }
    // Read after the scene and the members have updated; an inactive screen reports 0.
    mChangeStamp = isActive() ? mScene->getChangeStamp() : 0;
}

} // namespace Tarn
