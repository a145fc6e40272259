#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Plan {
class Object;
}

namespace Tarn::Studio::IntegrationUI {

class Item;

/// About which point `CommandPlanObjectTransformMultiple` turns and scales its objects.
enum PlanPivotMode : std::int32_t {
    kPivotOwnPosition = 0,  ///< each object about its own position
    kPivotMeanPosition = 1, ///< all about the mean of their positions
    kPivotBoundsCenter = 2, ///< all about the centre of their common bounds
};

/**
 * "Object - Transform (Multiple)": transforms the plan objects of the selected plan items by a
 * matrix about a pivot (T(p) · M · T(−p)); undo applies the inverse. Items without a plan
 * object are skipped; when the items are of different classes, graph edges and attached labels
 * are left out. The pivots are taken at construction. Within a merge session a newer command
 * over the same objects is composed after this one (newer × this), keeping this one's pivots.
 */
class CommandPlanObjectTransformMultiple : public CommandBase {
public:
    struct Entry {
        Plan::Object* object; // not owned
        filament::math::double3 pivot;
    };

    CommandPlanObjectTransformMultiple(Item* const* items, std::size_t count,
                                       const filament::math::mat4& matrix, std::int32_t pivotMode);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool merge(CommandBase* newer) override;
    bool isUndoable() const override { return true; }
    bool changesNothing() const override {
        return mEntries.empty() || mMatrix == filament::math::mat4();
    }

    const std::vector<Entry>& GetEntries() const { return mEntries; }
    const filament::math::mat4& GetMatrix() const { return mMatrix; }
    bool IsSameClass() const { return mSameClass; }

private:
    void Apply(const filament::math::mat4& matrix);

    std::vector<Entry> mEntries;
    filament::math::mat4 mMatrix;
    [[maybe_unused]] std::int32_t mPivotMode;
    bool mSameClass = true;
};

} // namespace Tarn::Studio::IntegrationUI
