#pragma once

#include <math/vec3.h>

#include "Tarn/Plan/ShapeData.h"
#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Object;
class Shape;
} // namespace Tarn::Plan

namespace Tarn::Studio::IntegrationUI {

/**
 * "Shape - Add Vertex": records a vertex the plan view has inserted into a shape just after the
 * vertex at `address` (global, local and segment index), so at global + 1 and local + 1. The
 * new vertex's position and, when the link list reaches it, its link are kept; undo removes the
 * vertex (and that link), redo inserts them at the same place again. Each change marks the
 * shape for rebuild and tells the dependents of its owner item.
 */
class CommandPlanShapeVertexAdd : public CommandBase {
public:
    CommandPlanShapeVertexAdd(Plan::Shape* shape, const ShapePosition& address);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mShape}; }

    const filament::math::double3& GetPosition() const { return mPosition; }
    bool HasLink() const { return mHasLink; }

private:
    Plan::Shape* mShape;           // not owned
    Plan::Object* mLink = nullptr; // not owned
    filament::math::double3 mPosition{0.0};
    ShapePosition mAddress;
    bool mHasLink = false;
};

} // namespace Tarn::Studio::IntegrationUI
