#pragma once

#include <cstdint>

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Object;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Shape - Translate Edge": moves both vertices of an edge of a plan object by an offset (undo:
 * back). Within a merge session a newer translate of the same edge adds its offset.
 */
class CommandPlanShapeEdgeTranslate : public CommandBase {
public:
    CommandPlanShapeEdgeTranslate(Plan::Object* object, const filament::math::double3& offset,
                                  std::uint32_t edge);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mObject, -1, mEdge}; }
    bool changesNothing() const override { return mOffset == filament::math::double3(0.0); }

    const filament::math::double3& GetOffset() const { return mOffset; }

private:
    Plan::Object* mObject; // not owned
    filament::math::double3 mOffset;
    std::uint32_t mEdge;
};

} // namespace Tarn::Studio::IntegrationUI
