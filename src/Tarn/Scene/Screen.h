#pragma once

#include "Tarn/Scene/Base.h"
#include "Tarn/Core/InputHandler.h"
#include "Tarn/Scene/ReceiverList.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace filament {
class Camera;
class View;
} // namespace filament

namespace Tarn {

class Camera;
class CameraManipulator;
class Context;
class GestureHandler;
class GestureLock;
class InputReceiver;
class PickHandler;
class PostProcessor;
class Scene;
class WindowNode;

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
 * its change stamp, its place in a window (a window node sizes it and renders it; the window's
 * input queue serves it as an input handler, keeping its hover and focus flags).
 *
 * Input of a frame goes to the gesture handler, whose gestures are offered first to the gesture
 * lock (while it is engaged nothing else sees input; engaging posts event 20001, releasing
 * 20002), then to the manipulator, the input receivers and the gesture receivers. Main thread.
 */
class Screen : public Base, public InputHandler {
public:
    /// A projection request of resize(): kind -1 keeps the camera's projection, 0 perspective,
    /// 1 orthographic; fov in degrees along fovDirection (0 vertical, 1 horizontal, 2 diagonal,
    /// 3 adaptive: horizontal when the viewport is wider than high).
    struct Projection {
        std::int32_t kind = -1;
        std::int32_t fovDirection = 0;
        double fov = 45.0;
    };

    /// Engine flag: an inactive screen resets its gesture handler at its next input step.
    static constexpr std::uint64_t FLAG_INPUT_RESET = 0x20;

    /// Half extents (x, y) at the near plane of a field of view of fov degrees spanning a
    /// viewport of the given aspect along fovDirection (0 vertical, 1 horizontal, 2 diagonal,
    /// 3 adaptive). An aspect that is not a positive finite number (a viewport not laid out
    /// yet) counts as 1.
    static filament::math::double2 fovHalfExtents(std::int32_t fovDirection, double fov,
                                                  double near, double aspect);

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

    /// A new viewport (rounded) and, unless projection.kind is -1, a new projection with the
    /// camera's near and far planes. Nothing when the rounded rectangle equals the viewport.
    virtual void resize(float left, float bottom, float width, float height,
                        const Projection& projection);

    /// Per-frame update: the scene holder's update for this screen (when active), then the
    /// other screens of the group (for a group root), then the change stamp.
    virtual void update();

    /// Renders the view with the context's current renderer (when active), then the other
    /// screens of the group (for a group root).
    virtual void render();

    /// True when active, interactable and the point lies in the viewport (edges included).
    bool containsPoint(float x, float y) override;
    /// Keeps the hover, focus and pointer-inside flags (a press inside focuses the screen, a drag
    /// that leaves it keeps the focus), feeds the gesture handler and serves the receivers: the
    /// pick handler first, then the camera manipulator with the gestures picking did not take,
    /// then the added receivers. False in the frame the gesture lock engages or releases: the screens after this one get
    /// no input in that frame.
    bool handleInput(const InputSnapshot& snapshot, float dt, std::uint32_t incomingFlags) override;

    /// True while the camera is being dragged: the manipulator moved with a gesture picking did
    /// not take in the last input step and that gesture goes on in this one (a drag not yet
    /// released). False from the step in which the drag ends, so that step's picking runs.
    bool isCameraDragged() const noexcept { return mCameraDragged; }

    /// Receives every frame's snapshot after the pick handler and the manipulator (not owned).
    void addInputReceiver(InputReceiver* receiver) { mInputReceivers.add(receiver); }
    GestureHandler& getGestureHandler() noexcept { return *mGestureHandler; }
    GestureLock& getGestureLock() noexcept { return *mGestureLock; }
    /// The screen's picking (disabled until its flags enable it).
    PickHandler& getPickHandler() noexcept { return *mPickHandler; }
    /// Installs a post processor (owned; the previous one is deleted; null removes it). While
    /// it is enabled the screen renders through it.
    void setPostProcessor(PostProcessor* postProcessor);
    PostProcessor* getPostProcessor() const noexcept { return mPostProcessor.get(); }

    /// Installs a manipulator (owned) as the screen's camera and manipulator; the previous
    /// camera object is deleted, the Filament camera component stays.
    void setManipulator(CameraManipulator* manipulator);
    CameraManipulator* getManipulator() const noexcept { return mManipulator; }

    /// (width, height, channels, RGBA bytes, byte size) of a read-back.
    using ReadPixelsCallback = std::function<void(std::uint32_t, std::uint32_t, std::uint32_t,
                                                  std::shared_ptr<std::uint8_t[]>, std::size_t)>;
    /// The next render that draws the view reads its viewport back as RGBA bytes and calls
    /// the callback once, when the engine delivers the pixels.
    void requestReadPixels(ReadPixelsCallback callback) { mReadPixels = std::move(callback); }
    bool hasReadPixelsRequest() const noexcept { return bool(mReadPixels); }

    /// The window node that shows the screen (the group root's for the group), or null.
    WindowNode* getWindowNode() const noexcept { return mWindowNode; }
    void setWindowNode(WindowNode* node) noexcept { mWindowNode = node; }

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
    /// The stamp of the last update: 0 when inactive, else the scene's change stamp (through
    /// the manipulator's content hash when there is one).
    std::uint32_t getChangeStamp() const noexcept { return mChangeStamp; }

protected:
    /// Engine events posted when the gesture lock engages and releases.
    static constexpr std::uint16_t EVENT_LOCK_ENGAGED = 20001;
    static constexpr std::uint16_t EVENT_LOCK_RELEASED = 20002;

    /// A screen whose view shows no scene of this engine's (the overlay UI): no scene holder.
    struct NoScene {};
    Screen(Context& context, NoScene);

    void setChangeStamp(std::uint32_t stamp) noexcept { mChangeStamp = stamp; }
    /// Serves a pending read-back request from the current renderer.
    void serveReadPixels();

private:
    /// The view with the screen's defaults, showing the screen's Filament camera.
    void createView();
    void registerScreen(Screen* share);

    Scene* mScene = nullptr; // owned
    std::unique_ptr<GestureHandler> mGestureHandler;
    CameraManipulator* mManipulator = nullptr; // owned as mCamera when set
    std::unique_ptr<GestureLock> mGestureLock;
    std::unique_ptr<PickHandler> mPickHandler;
    std::unique_ptr<PostProcessor> mPostProcessor;
    Camera* mCamera = nullptr;                   // owned
    filament::View* mView = nullptr;             // owned
    filament::Camera* mFilamentCamera = nullptr; // the camera object's component
    Screen* mShare = nullptr;                    // the group root (this screen for a root)
    WindowNode* mWindowNode = nullptr;           // not owned: the node owns the screen
    std::vector<Screen*>* mGroup = nullptr;      // owned by the group root
    std::int32_t mScreenIndex = -1;
    std::int32_t mGroupIndex = -1;
    float mScreenScale = 1.0f;
    std::uint32_t mChangeStamp = 0;
    bool mCameraDragged = false;
    ReadPixelsCallback mReadPixels;
    ReceiverList<InputReceiver> mInputReceivers;
};

} // namespace Tarn
