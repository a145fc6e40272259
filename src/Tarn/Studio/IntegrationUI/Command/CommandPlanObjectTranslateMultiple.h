#pragma once

#include <cstddef>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Object;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * "Object - Translate (Multiple)": moves several plan objects by one offset (undo: back). When
 * the objects are of different kinds, graph edges and attached labels are left out (they follow
 * their nodes and anchors). Within a merge session a newer command over the same objects adds
 * its offset.
 */
class CommandPlanObjectTranslateMultiple : public CommandBase {
public:
    CommandPlanObjectTranslateMultiple(Plan::Object* const* objects, std::size_t count,
                                       const filament::math::double3& offset);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Apply(mOffset); }
    bool undo() override { return Apply(-mOffset); }
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    bool changesNothing() const override { return mOffset == filament::math::double3(0.0); }

    const filament::math::double3& GetOffset() const { return mOffset; }
    bool IsSameKind() const { return mSameKind; }

    /// Whether an object of a mixed selection takes part: not a graph edge, not an attached
    /// label.
    static bool IncludedInMixed(const Plan::Object& object);

private:
    bool Apply(const filament::math::double3& offset);

    std::vector<Plan::Object*> mObjects; // the pointers are not owned
    filament::math::double3 mOffset;
    bool mSameKind = true;
};

} // namespace Tarn::Studio::IntegrationUI
