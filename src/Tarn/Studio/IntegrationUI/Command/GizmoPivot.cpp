/*
 * Puts a movable frame at a node's box centre between a gizmo and the node, so that edits turn and
 * scale about that point. aim stores the node, its context and the centre, then hands the gizmo
 * three callbacks. Reads multiply the node's transform by a translation to the centre and writes
 * multiply by the opposite one, so reading and writing back leaves the node in place.
 */
#include "Tarn/Studio/IntegrationUI/Command/GizmoPivot.h"

#include "Tarn/Core/Box.h"
#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Node.h"

namespace Tarn::Studio::IntegrationUI {

GizmoPivot& GizmoPivot::Instance() {
    static GizmoPivot pivot;
    return pivot;
}

bool GizmoPivot::alive() const {
    // Once the node is gone, reads through the callbacks give the identity and writes do nothing.
    return node != nullptr && context != nullptr && context->isAlive(node);
}

void GizmoPivot::aim(Gizmo& gizmo, Node* target) {
    const Box box = target != nullptr ? target->getLocalBounds() : Box{};
    const bool empty = box.halfExtent == double3(0.0) && box.center == double3(0.0);
    // A centre at zero needs no pivot, since the frame would equal the node's own.
    if (target == nullptr || atOrigin || empty || box.center == double3(0.0)) {
        gizmo.setTarget(target);
        return;
    }
    // The centre is read again each frame: a model whose file loads later gets its box then.
    node = target;
    centre = box.center;
    context = &target->getContext();
    gizmo.setTarget(this, GetTransform, SetTransform, GetWorldTransform);
}

Node* GizmoPivot::NodeOfTarget(void* target) {
    GizmoPivot& pivot = Instance();
    if (target == &pivot) return pivot.alive() ? pivot.node : nullptr;
    return static_cast<Node*>(target);
}

GizmoPivot::mat4 GizmoPivot::NodeTransformOf(void* target, const mat4& reported) {
    GizmoPivot& pivot = Instance();
    if (target != &pivot) return reported;
    // For an unrotated frame reported at (5, 0, 0) and a centre of (2, 0, 0), the node itself sits
    // at (3, 0, 0).
    return reported * mat4::translation(-pivot.centre);
}

void GizmoPivot::GetTransform(void* p, mat4& out) {
    auto* pivot = static_cast<GizmoPivot*>(p);
    out = pivot->alive() ? pivot->node->getTransform() * mat4::translation(pivot->centre) : mat4();
}

void GizmoPivot::SetTransform(void* p, const mat4& m) {
    auto* pivot = static_cast<GizmoPivot*>(p);
    if (pivot->alive()) pivot->node->setTransform(m * mat4::translation(-pivot->centre));
}

void GizmoPivot::GetWorldTransform(void* p, mat4& out) {
    auto* pivot = static_cast<GizmoPivot*>(p);
    out = pivot->alive() ? pivot->node->getWorldTransform() * mat4::translation(pivot->centre)
                         : mat4();
}

} // namespace Tarn::Studio::IntegrationUI
