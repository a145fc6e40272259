#pragma once

#include <cstdint>

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Shape;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Shape - Translate Vertex": moves one vertex of a shape by an offset (undo: back) and marks
 * the shape for rebuild. Within a merge session a newer translate of the same vertex adds its
 * offset, so a vertex drag is one history entry.
 */
class CommandPlanShapeVertexTranslate : public CommandBase {
public:
    CommandPlanShapeVertexTranslate(Plan::Shape* shape, const filament::math::double3& offset,
                                    std::uint32_t vertex);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Apply(mOffset); }
    bool undo() override { return Apply(-mOffset); }
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override { return {mShape, mVertex, -1}; }
    bool changesNothing() const override { return mOffset == filament::math::double3(0.0); }

    const filament::math::double3& GetOffset() const { return mOffset; }

private:
    bool Apply(const filament::math::double3& offset);

    Plan::Shape* mShape; // not owned
    filament::math::double3 mOffset;
    std::uint32_t mVertex;
};

} // namespace Tarn::Studio::IntegrationUI
