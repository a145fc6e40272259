#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Shape;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Shape - Cancel" (the only instance, Cancel = 1): empties a shape that was being drawn. The
 * command copies the shape when it is made; redo clears the shape, undo copies every vertex,
 * segment and link back. The copy is owned by the command.
 */
template <int Cancel> class CommandPlanShapeConfirmOrCancel : public CommandBase {
    static_assert(Cancel == 1, "only the cancel is a command");

public:
    explicit CommandPlanShapeConfirmOrCancel(Plan::Shape* shape);
    ~CommandPlanShapeConfirmOrCancel() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mShape}; }
    /// The shape is a drawing that is not an item yet.
    bool changesDocument() const override { return false; }

private:
    Plan::Shape* mShape; // not owned
    Plan::Shape* mSaved; // owned
};

extern template class CommandPlanShapeConfirmOrCancel<1>;

} // namespace Tarn::Studio::IntegrationUI
