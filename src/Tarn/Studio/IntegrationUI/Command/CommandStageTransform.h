#pragma once

#include <math/mat4.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Stage;

/**
 * Transforms every item of a stage (graph edges follow their nodes and are skipped): redo sets
 * each item's transform to N x its transform, undo does the same with the inverse of N. The
 * history row has no text or icon of its own.
 */
class CommandStageTransform : public CommandBase {
public:
    CommandStageTransform(Stage* stage, const filament::math::mat4& matrix)
        : mStage(stage), mMatrix(matrix) {}

    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

private:
    void Apply(const filament::math::mat4& matrix);

    Stage* mStage; // not owned
    filament::math::mat4 mMatrix;
};

} // namespace Tarn::Studio::IntegrationUI
