#pragma once

#include "Tarn/Gizmo/GizmoState.h"
#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <math/mat4.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tarn {

class PickGeometry;
struct GizmoImpl;
struct GizmoMesh;
namespace Impl {
struct TRS;
}

/// The look of a gizmo's handles. Lengths are in handle units (one unit is the on-screen size
/// computed every frame); colour words have red in the low byte and alpha in the top byte.
struct GizmoStyle {
    float thickness = 0.01f;
    float shaftLength = 0.9f;
    float handleSize = 0.1f;
    float length = 1.0f;
    std::uint32_t xColor = 0xff0000ffu;
    std::uint32_t yColor = 0xff00ff00u;
    std::uint32_t zColor = 0xffff0000u;
    std::uint32_t highlightColor = 0xff00ffffu;
    std::uint32_t viewColor = 0xffffffffu;
    std::uint32_t centreColor = 0xff0080ffu;
    std::uint16_t segments = 32;
    std::uint16_t reserved = 0;
    std::int32_t ringSegments = 64;
    float screenSize = 256.0f; ///< pixels
};

/**
 * The 3-D transform gizmo (engine type 30): a scene node that draws handles around a target and
 * lets the author translate (operation 1), rotate (2) or scale (3) the target by dragging them;
 * operation 0 shows nothing. The handles follow the target's own axes (space 0), the world axes
 * (1) or the camera's axes (2) and keep a constant size on screen (256 pixels, at most an eighth
 * of the viewport).
 *
 * The gizmo draws on an entity of its own, over the scene: its renderable starts with the
 * depth-clear quad. The scene's pick handler reports hits and pointer events through the
 * Pickable operations (the event data is the event's PickResult); the events only record rays
 * and set the drag bits of `state`; the next prepare computes the new target transform, writes
 * it through the target accessors and calls the callbacks: begin at the press, change in frames
 * with pointer movement, end at the release.
 *
 * The target is not owned. A target that was a live engine object when it was set is dropped
 * (and the drag cancelled) at the first prepare after it died. Main thread only.
 */
class Gizmo : public Node, public GizmoState {
public:
    using mat4 = filament::math::mat4;
    /// (gizmo, target, local transform before this step, new local transform, drag delta).
    using TransformCallback =
            std::function<void(Gizmo*, void*, const mat4&, const mat4&, const Impl::TRS&)>;
    using GetTransform = void (*)(void*, mat4&);
    using SetTransform = void (*)(void*, const mat4&);

    // Bits of `state` (see also GizmoState).
    static constexpr std::uint32_t kTargetChanged = 0x4;
    static constexpr std::uint32_t kTargetTracked = 0x10;
    static constexpr std::uint32_t kBegin = 0x10000000u;
    static constexpr std::uint32_t kChange = 0x20000000u;
    static constexpr std::uint32_t kDragging = 0x40000000u;
    static constexpr std::uint32_t kEnd = 0x80000000u;

    enum Operation : std::int32_t { None = 0, Translate = 1, Rotate = 2, Scale = 3 };

    ~Gizmo() override;

    /// Sets the target node (null for none; the gizmo itself is refused) with the node
    /// accessors. A new target cancels a drag in progress, ending it for the old target first
    /// when its begin callback already ran.
    void setTarget(void* target);
    /// The same with accessors of the caller's own for a target of any kind.
    void setTarget(void* target, GetTransform getTransform, SetTransform setTransform,
                   GetTransform getWorldTransform);
    void* getTarget() const noexcept { return mTarget; }
    void setOperation(std::int32_t op);
    /// 0 the target's axes, 1 world axes, 2 camera axes.
    void setSpace(int index);
    /// The space index of the state bits (0 when none is set).
    int getSpace() const noexcept;
    bool isDragging() const noexcept { return (state & kDragMask) != 0; }

    int getHoveredHandle() const noexcept;
    int getActiveHandle() const noexcept;
    /// Where the handles are placed this frame (world).
    const mat4& getHandleMatrix() const noexcept;
    const GizmoStyle& getStyle() const noexcept;
    /// The handle set and pick geometry of an operation (1-3), else null.
    const GizmoMesh* getHandleMesh(int op) const noexcept;
    PickGeometry* getPickGeometry(int op) const noexcept;
    /// The mesh uploaded by the last prepare.
    const GizmoMesh& getWorkingMesh() const noexcept;
    RenderableHolder& renderable() noexcept { return mRenderable; }

    // --- node operations -------------------------------------------------------------------
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    void update(float deltaSeconds, SceneVisitor& visitor) override;
    void prepare() override;
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    Box getLocalBounds() const override;
    /// The local bounds placed by the handle matrix (the transform argument is not used).
    mat4 getOrientedVolume(const mat4& transform) const override;

    // --- pickable operations ---------------------------------------------------------------
    bool hitTest(PickContext* context, const mat4* volume, float* distance) override;
    bool onPickEvent(std::uint32_t kind, void* event) override;

    TransformCallback beginCallback;
    TransformCallback changeCallback;
    TransformCallback endCallback;

private:
    friend class Context;
    explicit Gizmo(Context& context);

    void resetAccessors();
    void cancelDrag();
    void beginDrag(const mat4& world, int space);
    void dragStep(const mat4& local, const mat4& parent, const filament::math::double3& origin,
                  double width);
    void faceCamera(const filament::math::double3& origin, double handleUnit);

    RenderableHolder mRenderable;
    std::unique_ptr<GizmoImpl> mImpl;
    void* mTarget = nullptr;
    GetTransform mGetTransform = nullptr;
    SetTransform mSetTransform = nullptr;
    GetTransform mGetWorldTransform = nullptr;
};

} // namespace Tarn
