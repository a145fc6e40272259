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
 * "Shape - Remove Vertex": records a vertex the plan view has removed from a shape, with its
 * position, its address and, when it had one, its link. Redo removes it again, undo inserts it
 * (and its link) back at its address. Each change marks the shape for rebuild and tells the
 * dependents of its owner item.
 */
class CommandPlanShapeVertexRemove : public CommandBase {
public:
    CommandPlanShapeVertexRemove(Plan::Shape* shape, Plan::Object* link,
                                 const filament::math::double3& position,
                                 const ShapePosition& address, bool hasLink);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mShape}; }

private:
    Plan::Shape* mShape; // not owned
    Plan::Object* mLink; // not owned
    filament::math::double3 mPosition;
    ShapePosition mAddress;
    bool mHasLink;
};

} // namespace Tarn::Studio::IntegrationUI
