#pragma once

#include "Tarn/Base.h"

#include <math/mat4.h>
#include <math/vec4.h>

#include <cstdint>
#include <vector>

namespace filament {
class Camera;
class View;
} // namespace filament

namespace Tarn {

class Camera;
class Context;
class Scene;

/**
 * One view into a scene (engine type 1): a Filament view with its own camera and viewport.
 *
 * A screen either has a scene of its own or shares the scene of a group root (a screen made
 * without a share screen); the group root updates the whole group. The screen's index in the
 * context's screen list (the group root's index for a shared screen) and its index within its
 * group select the nodes it shows (bits 0-15 and 16-23 of a node's visibility mask).
 *
 * This holds what scenes and cameras need of a screen: the scene holder, the camera, the view,
 * the viewport with its matrices, the indices, the display scale and the per-frame update with
 * its change stamp. Input, gestures, picking and rendering join it with the window layer.
 * Main thread only.
 */
class Screen : public Base {
public:
    /// share may be null; when given it must be a group root.
    Screen(Context& context, Screen* share);
    /// Empties the screen's slot in the context's screen list (the other screens keep their
    /// indices); a group root also ends the other members of its group, which show its tree.
    ~Screen() override;

    /// A new member of this screen's group.
    Screen* createShared();

    /// The viewport as (left, bottom, width, height).
    filament::math::float4 getViewport() const;
    void getViewportValues(float& left, float& bottom, float& width, float& height) const;
    float getViewportWidth() const;
    float getViewportHeight() const;
    /// Rounds each value to the nearest integer.
    void setViewport(float left, float bottom, float width, float height);

    /// Window pixels to clip space for the current viewport (clip z = -z), and its inverse.
    filament::math::mat4f getScreenToClip() const;
    filament::math::mat4f getClipToScreen() const;

    /// Per-frame update: the scene holder's update for this screen (when active), then the
    /// other screens of the group (for a group root), then the change stamp.
    virtual void update();

    Scene* getScene() const noexcept { return mScene; }
    Camera* getCamera() const noexcept { return mCamera; }
    filament::View* getView() const noexcept { return mView; }
    filament::Camera* getFilamentCamera() const noexcept { return mFilamentCamera; }
    Screen* getShareScreen() const noexcept { return mShare; }
    /// The group's screens (root first) on the group root; null on the other members.
    const std::vector<Screen*>* getGroup() const noexcept { return mGroup; }
    std::int32_t getScreenIndex() const noexcept { return mScreenIndex; }
    std::int32_t getGroupIndex() const noexcept { return mGroupIndex; }
    float getScreenScale() const noexcept { return mScreenScale; }
    void setScreenScale(float scale) noexcept { mScreenScale = scale; }
    /// The stamp of the last update: 0 when inactive, else the scene's change stamp.
    std::uint32_t getChangeStamp() const noexcept { return mChangeStamp; }

private:
    Scene* mScene = nullptr;                    // owned
    Camera* mCamera = nullptr;                  // owned
    filament::View* mView = nullptr;            // owned
    filament::Camera* mFilamentCamera = nullptr; // the camera object's component
    Screen* mShare = nullptr;                   // the group root (this screen for a root)
    std::vector<Screen*>* mGroup = nullptr;     // owned by the group root
    std::int32_t mScreenIndex = -1;
    std::int32_t mGroupIndex = -1;
    float mScreenScale = 1.0f;
    std::uint32_t mChangeStamp = 0;
};

} // namespace Tarn
