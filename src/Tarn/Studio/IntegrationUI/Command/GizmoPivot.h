#pragma once

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn {
class Context;
class Gizmo;
class Node;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * Where the view gizmos turn and scale a model: about the centre of its box (the default) or
 * about its own origin (the choice of the gizmo's menu). For the box centre the gizmos hold this
 * object as their target: a frame at the node's box centre with the node's axes, so that the
 * handles are drawn there and what the gizmo does to the frame is done to the node about that
 * point. The node local transform is the frame's times a translation by minus the centre.
 * One process-wide instance (the four gizmos share the target). Main thread only.
 */
class GizmoPivot {
public:
    using mat4 = filament::math::mat4;
    using double3 = filament::math::double3;

    static GizmoPivot& Instance();

    /// Aims the gizmo at the node (null for none): through the pivot frame while the choice is
    /// the box centre and the node's box has one, else at the node itself.
    void aim(Gizmo& gizmo, Node* node);
    /// The node a gizmo target stands for: the pivot's node for the pivot, else the target.
    static Node* NodeOfTarget(void* target);
    /// The node local transform of a frame local transform the gizmo reported for a target (the
    /// transform itself for a node target).
    static mat4 NodeTransformOf(void* target, const mat4& reported);

    /// The model's own origin instead of its box centre.
    bool atOrigin = false;
    Node* node = nullptr; ///< not owned; checked alive before every use
    double3 centre{0.0};  ///< the box centre in the node's frame
    Context* context = nullptr;

private:
    bool alive() const;
    static void GetTransform(void* pivot, mat4& out);
    static void SetTransform(void* pivot, const mat4& m);
    static void GetWorldTransform(void* pivot, mat4& out);
};

} // namespace Tarn::Studio::IntegrationUI
