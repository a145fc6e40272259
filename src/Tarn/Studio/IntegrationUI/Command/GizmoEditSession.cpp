/*
 * Carries a gizmo drag from the handle to the whole selection and then into the undo history. The
 * gizmo's three callbacks drive one shared session: begin stores the start transforms, change
 * repositions the followers, and commit turns the result into commands. Followers are computed
 * from the stored start state and the delta, by the same function during the drag and at its end,
 * so what is recorded matches what was shown. The calls must therefore come in that order, since
 * begin alone refills the snapshots.
 */
#include "Tarn/Studio/IntegrationUI/Command/GizmoEditSession.h"

#include "Tarn/Gizmo/Gizmo.h"
#include "Tarn/Core/TRS.h"
#include "Tarn/Core/TransformMath.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Command/GizmoPivot.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

#include <algorithm>

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::double4;
using filament::math::mat4;

namespace {

// The rotation, translation and scale of a transform; identity, zero and one when it cannot be
// split.
void Split(const mat4& m, mat4& rotation, double3& translation, double3& scale) {
    double3 shear;
    double4 perspective;
    rotation = mat4();
    translation = double3(0.0);
    scale = double3(1.0);
    Impl::DecomposeTransform(m, rotation, scale, translation, shear, perspective);
}

// The comparison is exact, so a delta that differs from identity by a single rounding step counts
// as an edit.
bool IsIdentity(const Impl::TRS& delta) {
    return delta.translation == double3(0.0) && delta.scale == double3(1.0) &&
           delta.rotation == filament::math::quat(1.0, 0.0, 0.0, 0.0);
}

mat4 DeltaMatrix(const Impl::TRS& delta) {
    Impl::TRS copy = delta;
    return copy.matrix(true);
}

} // namespace

GizmoEditSession& GizmoEditSession::Instance() {
    static GizmoEditSession session;
    return session;
}

Item* GizmoEditSession::ItemOfNode(void* node) {
    // The pivot frame of a model turned about its box centre stands for the model's node.
    auto* itemNode = dynamic_cast<ItemNode*>(GizmoPivot::NodeOfTarget(node));
    if (itemNode == nullptr || itemNode->getItem() == nullptr) return nullptr;
    return itemNode->getItem()->asItem();
}

void GizmoEditSession::Install(Gizmo& gizmo) {
    using TRS = Impl::TRS;
    gizmo.beginCallback = [](Gizmo*, void* node, const mat4& previousLocal, const mat4&,
                             const TRS&) {
        // Converts from the target's frame to the node's own, as the end callback does, so the
        // before and after values of the command describe the same node.
        const mat4 before = GizmoPivot::NodeTransformOf(node, previousLocal);
        Instance().begin(ItemOfNode(node), &before);
    };
    gizmo.changeCallback = [](Gizmo* g, void*, const mat4&, const mat4&, const TRS& delta) {
        Instance().change(*g, delta);
    };
    gizmo.endCallback = [](Gizmo* g, void* node, const mat4&, const mat4& newLocal,
                           const TRS& delta) {
        Instance().commit(*g, GizmoPivot::NodeTransformOf(node, newLocal), delta);
    };
}

void GizmoEditSession::begin(Item* target, const mat4* targetTransform) {
    mTarget = target;
    mTargetTransform = targetTransform != nullptr ? *targetTransform
                       : target != nullptr        ? target->transform()
                                                  : mat4();
    // The inverses are computed once here because every drag step needs them for each follower.
    // The transpose below serves as the inverse because the matrix is a pure rotation, or
    // identity.
    mInverseTargetTransform = inverse(mTargetTransform);
    double3 scale;
    Split(mTargetTransform, mTargetRotation, mTargetTranslation, scale);
    mInverseTargetRotation = transpose(mTargetRotation);

    const auto snapshot = [this](Item* item) {
        Entry entry;
        entry.item = item;
        // By now the target may already carry the first drag step, so its start value comes from
        // the stored matrix and not from the item.
        entry.transform = item == mTarget ? mTargetTransform : item->transform();
        Split(entry.transform, entry.rotation, entry.translation, entry.scale);
        return entry;
    };
    // Entries hold bare item pointers until the next begin, so the items must outlive the drag.
    mEntries.clear();
    if (Project* project = DocumentContext::Instance().GetCurrentProject()) {
        for (Identifiable* object : project->selection.selected) {
            if (Item* item = object != nullptr ? object->asItem() : nullptr)
                mEntries.push_back(snapshot(item));
        }
    }
    // What the gizmo moves is always recorded, selected or not.
    if (target != nullptr && std::none_of(mEntries.begin(), mEntries.end(),
                                          [target](const Entry& e) { return e.item == target; })) {
        mEntries.push_back(snapshot(target));
    }
}

void GizmoEditSession::computeMatrix(int operation, int space, const Entry& entry,
                                     const mat4& delta, Computed& out) const {
    // Callers reuse one result object across items, so the position is cleared for the branches
    // that do not set it.
    out.position = double3(0.0);
    if (operation == Gizmo::Translate) {
        // In target axes the delta is re-expressed in the target's local frame, then applied in
        // the item's. With a target scaled by 2 and an unscaled item, both unrotated, dragging 2
        // units is 1 local unit, so the item moves 1.
        out.matrix = space == 0
                             ? entry.transform * mInverseTargetTransform * delta * mTargetTransform
                             : delta * entry.transform;
        return;
    }
    if (space == 0) {
        out.matrix = entry.transform * mInverseTargetRotation * delta * mTargetRotation;
        return;
    }
    // Placing the delta inside the translation turns the item about its own position. Multiplying
    // from the left instead would swing an item at (5,0,0) to (0,5,0) on a 90 degree turn about z.
    out.matrix = mat4::translation(entry.translation) * delta * entry.rotation *
                 mat4::scaling(entry.scale);
    out.position = entry.translation;
}

void GizmoEditSession::change(const Gizmo& gizmo, const Impl::TRS& delta) {
    if (mEntries.empty()) return;
    const mat4 d = DeltaMatrix(delta);
    Computed computed;
    for (const Entry& entry : mEntries) {
        // The gizmo moves the target itself; applying the delta here would overwrite its result.
        if (entry.item == mTarget) continue;
        // The delta counts from the start of the drag, so steps of 1 and then 3 leave an item 3
        // from its start, not 4.
        computeMatrix(gizmo.operation, gizmo.getSpace(), entry, d, computed);
        entry.item->setTransform(computed.matrix);
    }
}

void GizmoEditSession::commit(const Gizmo& gizmo, const mat4& newTargetTransform,
                              const Impl::TRS& delta) {
    if (mEntries.empty()) return;
    // A press on a handle that moved nothing (a tap) is no edit: the items get back the very
    // transforms they had (the drag steps rewrote them, which may differ in the last bits).
    if (IsIdentity(delta)) {
        for (const Entry& entry : mEntries) {
            if (entry.item->transform() != entry.transform)
                entry.item->setTransform(entry.transform);
        }
        return;
    }
    const mat4 d = DeltaMatrix(delta);
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    Computed computed;
    for (const Entry& entry : mEntries) {
        mat4 after = newTargetTransform;
        if (entry.item != mTarget) {
            computeMatrix(gizmo.operation, gizmo.getSpace(), entry, d, computed);
            after = computed.matrix;
        }
        // Pushed as applied, because the items already stand at their final transforms from the
        // last change.
        manager.Push<CommandItemTransform>(CommandAction::Applied, entry.item, entry.transform,
                                           after);
    }
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
