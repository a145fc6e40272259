#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

#include <vector>

namespace Tarn {
class Gizmo;
namespace Impl {
struct TRS;
}
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

class Item;

/**
 * One drag of a transform gizmo over the editor's selection. When a drag begins it snapshots
 * the transform of the dragged item and of every selected item; while it runs, the other items
 * follow the gizmo's delta at once; when it ends, one "Item - Transform" command per snapshotted
 * item goes into one batch, so that the history holds one entry for the whole drag.
 *
 * The dragged item always takes part, also when it is not selected or nothing is. Rotating or
 * scaling several items in world or camera axes keeps each item's own position and scale: its
 * new transform is T(t) x delta x R x S of its start translation, rotation and scale.
 *
 * One process-wide instance serves every gizmo (one drag at a time). Main thread only.
 */
class GizmoEditSession {
public:
    using mat4 = filament::math::mat4;
    using double3 = filament::math::double3;

    struct Entry {
        Item* item = nullptr; // not owned
        mat4 transform;
        mat4 rotation;
        double3 translation{0.0};
        double3 scale{1.0};
    };

    struct Computed {
        mat4 matrix;
        double3 position{0.0};
    };

    static GizmoEditSession& Instance();

    /// Installs the begin, change and end callbacks of the session on a gizmo.
    static void Install(Gizmo& gizmo);
    /// The item a gizmo target node stands for (the item of an item's scene node), or null.
    static Item* ItemOfNode(void* node);

    /**
     * Snapshots the target and the items of the current project's selection. The target's
     * transform is read from it, or taken from `targetTransform` when given: the gizmo passes
     * the transform from before its first drag step, which already rewrote the target.
     */
    void begin(Item* target, const mat4* targetTransform = nullptr);
    /// The new transform of one snapshotted item for the gizmo's operation (1 translate, else
    /// rotate or scale), space (0 target axes, 1 world, 2 camera) and delta matrix.
    void computeMatrix(int operation, int space, const Entry& entry, const mat4& delta,
                       Computed& out) const;
    /// Moves every snapshotted item but the target along with the drag so far.
    void change(const Gizmo& gizmo, const Tarn::Impl::TRS& delta);
    /// Records the drag as one batch of transform commands (the items already carry them); a
    /// drag that moved nothing (a tap on a handle) records nothing.
    void commit(const Gizmo& gizmo, const mat4& newTargetTransform, const Tarn::Impl::TRS& delta);

    const std::vector<Entry>& entries() const noexcept { return mEntries; }
    Item* target() const noexcept { return mTarget; }

private:
    GizmoEditSession() = default;

    std::vector<Entry> mEntries;
    Item* mTarget = nullptr;
    mat4 mTargetRotation;
    mat4 mInverseTargetRotation;
    double3 mTargetTranslation{0.0};
    mat4 mTargetTransform;
    mat4 mInverseTargetTransform;
};

} // namespace Tarn::Studio::IntegrationUI
